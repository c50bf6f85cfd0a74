// The program's side of the window. On Linux the window face is a module that
// the program carries and loads only here, so that no headless start binds
// Qt's libraries; Windows builds link the face into the program.
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/window_face.h"
#include "core/files.h"
#include "platform/platform.h"

#if MORVANTA_WINDOW_MODULE
#include "packages/embed.h"

// The module's bytes (the build passes its path).
MORVANTA_EMBED(morvanta_window_module, MORVANTA_WINDOW_MODULE_FILE);
#endif

namespace morvanta {

#if MORVANTA_WINDOW_MODULE
namespace {

// A memory file first; where memory files may not hold code, a file in the
// temporary folder; where that is mounted noexec too, a file beside the program
// (where its launcher-data folder lies by default), whose folder runs code.
platform::ModulePlaces window_module_places() {
  const auto tmpdir = platform::get_environment("TMPDIR");
  const auto program = platform::current_executable_path();
  bool memory = true, temporary = true, beside_program = program.has_value();
#ifdef MORVANTA_TEST_HOOKS
  // MORVANTA_TEST_MODULE_PLACES keeps only the places it names: "memory",
  // "temporary", "program" ("none" for none).
  if (const auto only = platform::get_environment("MORVANTA_TEST_MODULE_PLACES")) {
    memory = only->contains("memory");
    temporary = only->contains("temporary");
    beside_program = beside_program && only->contains("program");
  }
#endif
  platform::ModulePlaces places{.memory_file = memory, .folders = {}};
  if (temporary) places.folders.push_back(tmpdir && tmpdir->starts_with('/') ? *tmpdir : "/tmp");
  if (beside_program) places.folders.push_back(program->parent_path());
  return places;
}

Result<void*> window_module_entry(const char* entry) {
  return platform::load_module_entry(MORVANTA_EMBEDDED(morvanta_window_module), "morvanta-window", entry,
                                     window_module_places());
}

}  // namespace
#endif

int start_window_face(const std::vector<std::string>& arguments) {
  if (auto executable = platform::current_executable_path()) remove_interrupted_swaps(*executable);
#if MORVANTA_WINDOW_MODULE
  auto entry = window_module_entry("morvanta_run_window_face");
  if (!entry) return report_startup_error(Error("The window could not be started: " + entry.error().full_text() + "."), arguments);
  using Run = int (*)(const std::vector<std::string>*);
  return reinterpret_cast<Run>(*entry)(&arguments);
#else
  return run_window_face(arguments);
#endif
}

void show_error_box_without_window(const std::string& caption, const std::string& text) {
#if MORVANTA_WINDOW_MODULE
  auto entry = window_module_entry("morvanta_show_error_box");
  if (!entry) return;
  using Show = void (*)(const std::string*, const std::string*);
  reinterpret_cast<Show>(*entry)(&caption, &text);
#else
  run_error_box(caption, text);
#endif
}

}  // namespace morvanta
