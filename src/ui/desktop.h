#pragma once
// Everything the controller asks of the desktop and of the window's platform
// handle, behind one interface: the real one (Qt) in the launcher, a fake in
// the controller tests.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "view/window_geometry.h"

namespace morvanta {

struct FileTypeFilter {
  std::string name;                     // "Xbox 360 disc image"
  std::vector<std::string> extensions;  // without the dot: "iso"
};

class Desktop {
public:
  virtual ~Desktop() = default;

  // Native pickers. They block (a nested event loop) until the user answers;
  // cancel and failure both give none or an empty list.
  virtual std::optional<std::filesystem::path> choose_folder(const std::string& title,
                                                             const std::optional<std::filesystem::path>& start) = 0;
  virtual std::optional<std::filesystem::path> choose_file(const std::string& title, const FileTypeFilter& filter) = 0;
  virtual std::vector<std::filesystem::path> choose_files(const std::string& title, const FileTypeFilter& filter) = 0;

  // The system's default handler for a folder or file, or for a web address
  // that has already been checked to be http or https.
  virtual Status open_path(const std::filesystem::path& path) = 0;
  virtual Status open_web_address(const std::string& address) = 0;

  // The window's platform handle, in physical pixels.
  virtual PhysicalPoint window_position() = 0;
  virtual PhysicalSize window_size() = 0;
  virtual double window_scale() = 0;  // physical pixels per logical pixel
  virtual void set_window_position(PhysicalPoint position) = 0;
  virtual void set_window_size(PhysicalSize size) = 0;
  virtual void minimize_window() = 0;
  virtual bool window_maximized() = 0;
  virtual void set_window_maximized(bool maximized) = 0;
  // Ends the event loop: the window's run returns.
  virtual void quit_event_loop() = 0;

  // Runs `body` on a new thread that is never joined.
  virtual Status start_worker(std::function<void()> body) = 0;
  // The second stage of a launcher update is running: end this process now
  // with exit code 0, without closing the window first.
  virtual void exit_after_launcher_update() = 0;
};

}  // namespace morvanta
