/*
 * Works through a numbered set of pipelines, reporting each step to the log and to a small
 * progress file. A cache file of the expected size ends the run early; otherwise the entries are
 * computed in memory, and the file is written in one go after the last one, if storing is on. The
 * cache name carries the image hash, so a build for another image looks for another file.
 */
#include "shader_precompile.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "image_check.h"
#include "morvanta_generated.h"

namespace morvanta::devkit {
namespace {

namespace fs = std::filesystem;

// The progress file is replaced in one rename so a reader never sees half a line.
bool write_progress(const fs::path& path, std::uint64_t done, std::uint64_t total, int failed,
                    const std::string& stage) {
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << done << ' ' << total << ' ' << failed << ' ' << stage << '\n';
    out.close();
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  return !ec;
}

std::string cache_name() {
  char name[48];
  std::snprintf(name, sizeof name, "pipelines-%016llx.bin", static_cast<unsigned long long>(generated::kImageHash));
  return name;
}

}  // namespace

bool precompile_shaders(const PrecompileOptions& options, const std::function<void(const std::string&)>& log) {
  const std::uint64_t total = 8 + generated::kFunctionCount;
  const fs::path cache_file = options.cache_root / "shaders" / cache_name();
  const auto step = [&](std::uint64_t done, int failed, const std::string& stage) {
    log("shader progress: " + std::to_string(done) + " of " + std::to_string(total) + ": " + stage);
    return write_progress(options.progress_file, done, total, failed, stage);
  };

  if (!step(0, 0, "Checking shader cache")) return false;
  std::error_code ec;
  const auto cached_size = fs::file_size(cache_file, ec);
  // An entry takes 16 bytes: 8 of key, 4 of value, 4 of index. With 12 functions the total is 20
  // and a current file has 320 bytes; only the size is compared, not the content.
  if (!ec && cached_size == total * 16) {
    log("shader cache is current: " + cache_file.string());
    return step(total, 0, "Complete");
  }

  std::vector<unsigned char> cache;
  for (std::uint64_t i = 1; i <= total; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(options.step_milliseconds));
    // With a total of 20, entries 1 to 10 pass and entry 11 fails. The run then leaves before the
    // cache is written, and returns true if the failure line was.
    if (options.fail && i > total / 2) {
      log("pipeline " + std::to_string(i) + " failed to compile");
      return write_progress(options.progress_file, 0, 0, 1, "Pipeline creation failed");
    }
    // A pipeline "blob": the translated function's result over the pipeline index.
    const std::uint32_t value =
        generated::call_function(static_cast<std::size_t>(i % generated::kFunctionCount), static_cast<std::uint32_t>(i));
    // The index is the start value of the hash, so equal results at different indexes still get
    // different keys.
    const std::uint64_t key = fnv1a(reinterpret_cast<const unsigned char*>(&value), sizeof value, i);
    for (int b = 0; b < 8; ++b) cache.push_back(static_cast<unsigned char>(key >> (8 * b)));
    for (int b = 0; b < 4; ++b) cache.push_back(static_cast<unsigned char>(value >> (8 * b)));
    for (int b = 0; b < 4; ++b) cache.push_back(static_cast<unsigned char>(i >> (8 * b)));
    if (!step(i, 0, "Creating graphics pipelines")) return false;
  }

  if (options.store_shaders) {
    fs::create_directories(cache_file.parent_path(), ec);
    std::ofstream out(cache_file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(cache.data()), static_cast<std::streamsize>(cache.size()));
    out.close();
    // Also catches a folder that could not be created, as the open then fails.
    if (!out) {
      log("cannot write the shader cache " + cache_file.string());
      return false;
    }
  }
  // The last loop step already reported total of total, so the stage word alone marks the end.
  return step(total, 0, "Complete");
}

}  // namespace morvanta::devkit
