#pragma once
// The window face of the launcher: everything a start without a command-line
// mode does. Only this face creates a Qt application object.
#include <string>
#include <vector>

namespace morvanta {

// Runs the window until it closes; returns the exit code. `arguments` exclude
// the program path and are only used to decide whether an error box is shown.
int run_window_face(const std::vector<std::string>& arguments);

}  // namespace morvanta
