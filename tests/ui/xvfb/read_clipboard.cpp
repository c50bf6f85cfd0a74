// Prints the text of the CLIPBOARD selection as UTF-8, as a paste would get
// it (xdotool cannot read it).
//   read_clipboard
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <thread>

// Asks the selection's owner to convert its text into a property on a window of this process,
// waits for the reply, then copies the property's bytes to stdout. Exit code 0 means the property
// was read, 1 that no text came within five seconds, 3 that no display opened.
int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open display\n");
    return 3;
  }
  // Never mapped: it only gives the owner a place to put the text and receives the
  // SelectionNotify.
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom property = XInternAtom(display, "MORVANTA_PASTE", False);
  XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
  XFlush(display);

  int code = 1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    // XNextEvent blocks on an empty queue, so polling first keeps the deadline in force.
    if (!XPending(display)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != SelectionNotify) continue;
    if (event.xselection.property == None) break;  // no owner, or no text
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so 1 << 20 reads up to 4 MiB.
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success && data) {
      std::fwrite(data, 1, count, stdout);
      XFree(data);
      code = 0;
    }
    break;
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return code;
}
