/*
 * Builds launch specs for the scripted child, looked up in the folder of the running test
 * executable; failing to find that executable throws.
 */
#include "support.h"

#include <stdexcept>

namespace morvanta::platform_test {

fs::path child_program() {
  auto self = platform::current_executable_path();
  if (!self) throw std::runtime_error(self.error().full_text());
  return self->parent_path() / platform::program_name("platform_child");
}

platform::ProcessSpec child(std::vector<std::string> arguments) {
  platform::ProcessSpec launch;
  launch.program = child_program();
  launch.arguments = std::move(arguments);
  return launch;
}

}  // namespace morvanta::platform_test
