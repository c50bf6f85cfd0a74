#include <string>
#include <string_view>
#include <vector>

#include "app/cli.h"
#include "app/window_face.h"
#include "platform/platform.h"

// The window module's bytes, copied in by the assembler (see CMakeLists.txt).
asm(".section .rodata\n"
    ".balign 64\n"
    ".globl morvanta_window_module_begin\n"
    ".type morvanta_window_module_begin, @object\n"
    "morvanta_window_module_begin:\n"
    ".incbin \"" MORVANTA_WINDOW_MODULE_FILE "\"\n"
    ".globl morvanta_window_module_end\n"
    "morvanta_window_module_end:\n"
    ".byte 0\n"
    ".previous\n");

extern "C" {
extern const char morvanta_window_module_begin[];
extern const char morvanta_window_module_end[];
}

namespace morvanta {

int run_window_face(const std::vector<std::string>& arguments) {
  const std::string_view bytes(morvanta_window_module_begin,
                               static_cast<std::size_t>(morvanta_window_module_end - morvanta_window_module_begin));
  auto entry = platform::load_module_entry(bytes, "morvanta-window", "morvanta_run_window_face");
  if (!entry) return report_startup_error(entry.error(), arguments);
  using Run = int (*)(const std::vector<std::string>*);
  return reinterpret_cast<Run>(*entry)(&arguments);
}

}  // namespace morvanta
