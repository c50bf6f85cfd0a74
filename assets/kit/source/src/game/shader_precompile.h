#pragma once
#include <filesystem>
#include <functional>
#include <string>

namespace morvanta::devkit {

struct PrecompileOptions {
  std::filesystem::path progress_file;
  std::filesystem::path cache_root;
  bool store_shaders = false;
  int step_milliseconds = 10;
  bool fail = false;  // development switch: stop halfway with a failure line
};

// Compiles the pipeline set into the shader cache, writing one progress line
// "<done> <total> <failed> <stage>" per step and "N N 0 Complete" at the end.
// Returns false when the progress file or the cache cannot be written.
bool precompile_shaders(const PrecompileOptions& options, const std::function<void(const std::string&)>& log);

}  // namespace morvanta::devkit
