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

// The program's start of the window: loads the window module and runs its face
// (Linux), or runs the linked-in face (Windows). When the module cannot be
// loaded, one sentence on standard error says why and the result is 1.
int start_window_face(const std::vector<std::string>& arguments);

}  // namespace morvanta
