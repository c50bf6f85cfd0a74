// Stands in for the game's DLC tool in the install tests:
//   fake_dlc_tool prepare <package> <output folder>
// writes <output>/content.header (content type 2 at 0x004, the package's
// UTF-16BE name at 0x008, title ID at 0x140; the same bytes for the same
// package) and a folder <output>/content holding the package's payload.
// Exits non-zero for a package it cannot read.
//
// FAKE_DLC_TOOL_LOG names a file that gets one line per run.
// FAKE_DLC_TOOL_MODE makes it misbehave the ways a broken tool could:
//   fail          exit 3 without output
//   no-content    exit 0 with only content.header
//   no-header     exit 0 with only the content folder
//   content-link  exit 0 with content as a link to a folder elsewhere
// FAKE_DLC_TOOL_SQUAT=<content ID> also creates that pack's installed content
// folder (relative to the working folder, which is the installation), as
// another program might while the install runs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kHeaderSize = 38682;
constexpr std::uintmax_t kMaxSize = 64ull * 1024 * 1024;

std::uint32_t be32(const std::string& b, std::size_t at) {
  return (std::uint32_t(static_cast<unsigned char>(b[at])) << 24) |
         (std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 16) |
         (std::uint32_t(static_cast<unsigned char>(b[at + 2])) << 8) | static_cast<unsigned char>(b[at + 3]);
}

void put_be32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * (3 - i)));
}

bool write_file(const fs::path& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  return static_cast<bool>(out);
}

int refuse(const std::string& why) {
  std::fprintf(stderr, "fake_dlc_tool: %s\n", why.c_str());
  return 1;
}

int prepare(const fs::path& package, const fs::path& output) {
  const char* mode_env = std::getenv("FAKE_DLC_TOOL_MODE");
  const std::string mode = mode_env ? mode_env : "";
  if (const char* log = std::getenv("FAKE_DLC_TOOL_LOG")) {
    std::ofstream(log, std::ios::app) << "prepare " << package.filename().string() << '\n';
  }
  if (mode == "fail") return 3;

  std::error_code ec;
  const std::uintmax_t size = fs::file_size(package, ec);
  if (ec || size < kHeaderSize || size > kMaxSize) return refuse("cannot read the package");
  std::ifstream in(package, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != size) return refuse("cannot read the package");
  const std::string magic = bytes.substr(0, 4);
  if (magic != "CON " && magic != "LIVE" && magic != "PIRS") return refuse("not a content package");
  const std::uint32_t header_size = be32(bytes, 0x340);
  if (header_size < kHeaderSize || header_size > size) return refuse("bad header size");

  std::string header(0x150, '\0');
  header.replace(0, 4, magic);
  put_be32(header, 0x004, 2);
  for (std::size_t unit = 0; unit < 128; ++unit) {
    const char hi = bytes[0x411 + 2 * unit], lo = bytes[0x411 + 2 * unit + 1];
    if (hi == 0 && lo == 0) break;
    header[0x008 + 2 * unit] = hi;
    header[0x008 + 2 * unit + 1] = lo;
  }
  header.replace(0x108, 20, bytes.substr(0x32C, 20));
  put_be32(header, 0x140, 0x565707D0u);

  fs::create_directories(output, ec);
  if (ec) return refuse("cannot create the output folder");
  if (mode != "no-header" && !write_file(output / "content.header", header)) return refuse("cannot write");
  if (mode == "content-link") {
    const fs::path elsewhere = output.parent_path() / (output.filename().string() + "-elsewhere");
    fs::create_directories(elsewhere, ec);
    fs::create_directory_symlink(elsewhere, output / "content", ec);
    if (ec) return refuse("cannot link");
  } else if (mode != "no-content") {
    fs::create_directories(output / "content", ec);
    if (ec || !write_file(output / "content" / "payload.bin", std::string_view(bytes).substr(header_size))) {
      return refuse("cannot write the content");
    }
  }
  const char* squat = std::getenv("FAKE_DLC_TOOL_SQUAT");
  if (squat && output.filename() == squat) {
    fs::create_directories(fs::path("user/0000000000000000/565707D0/00000002") / squat, ec);
  }
  std::printf("prepared %s\n", package.filename().string().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "prepare") return prepare(argv[2], argv[3]);
  std::fputs("usage: fake_dlc_tool prepare <package> <output folder>\n", stderr);
  return 2;
}
