// morvanta_shader_tool info <cache root>
//
// Lists the pipeline caches of a cache folder with their entry counts; the
// cache belongs to the game image the build was generated from.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "morvanta_generated.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 3 || std::string_view(argv[1]) != "info") {
    std::fputs("usage: morvanta_shader_tool info <cache root>\n", stderr);
    return 2;
  }
  const fs::path folder = fs::path(argv[2]) / "shaders";
  std::error_code ec;
  std::printf("image %016llx, %zu translated functions\n",
              static_cast<unsigned long long>(morvanta::generated::kImageHash), morvanta::generated::kFunctionCount);
  if (!fs::is_directory(folder, ec)) {
    std::printf("no shader cache\n");
    return 0;
  }
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::printf("%s: %llu pipelines\n", it->path().filename().string().c_str(),
                static_cast<unsigned long long>(it->file_size(ec) / 16));
  }
  if (ec) {
    std::fprintf(stderr, "morvanta_shader_tool: cannot list %s: %s\n", folder.string().c_str(), ec.message().c_str());
    return 1;
  }
  return 0;
}
