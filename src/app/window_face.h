#pragma once
// The window face of the launcher: everything a start without a command-line
// mode does. Only this face creates a Qt application object.
#include <string>
#include <vector>

namespace morvanta {

// Runs the window until it closes; returns the exit code. `arguments` exclude
// the program path and are only used to decide whether an error box is shown.
// On Linux it lives in the window module (morvanta_run_window_face is its entry).
int run_window_face(const std::vector<std::string>& arguments);

// The start-up error box of a start without a window (the updater's): a Qt
// application made for it alone. The module's entry morvanta_show_error_box.
void run_error_box(const std::string& caption, const std::string& text);

// The program's start of the window: loads the window module and runs its face
// (Linux), or runs the linked-in face (Windows). When the module cannot be
// loaded, one sentence on standard error says why and the result is 1.
// Before the window, it removes what an interrupted self-update left beside
// the launcher (remove_interrupted_swaps).
int start_window_face(const std::vector<std::string>& arguments);

// The program's side of run_error_box, a StartupErrorBox: loads the window
// module for the box alone (Linux). When the module cannot be loaded no box is
// shown; the error's line on standard error stays the report.
void show_error_box_without_window(const std::string& caption, const std::string& text);

}  // namespace morvanta
