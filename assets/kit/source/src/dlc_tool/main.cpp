// morvanta_dlc_tool prepare <package> <output folder>
//
// Converts one Xbox 360 costume package into the game's layout: the output
// folder receives content.header (the fields the game and the launcher read)
// and a folder content with the package's payload. The same package always
// gives the same bytes, so an interrupted install can compare digests.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The furthest fixed offset read below is the last name byte, 0x411 + 255 = 0x510, so a file of at
// least this length covers each of them.
constexpr std::size_t kPackageHeaderSize = 38682;
constexpr std::uint64_t kMaxPackageSize = 64ull * 1024 * 1024;
constexpr std::uint32_t kTitleId = 0x565707D0u;
constexpr std::uint32_t kCostumeContentType = 2;
// The fields end exactly here: the last one starts at 0x14C and takes 4 bytes. Bytes 0x11C to
// 0x13F, between the content ID and the title ID, stay zero.
constexpr std::size_t kContentHeaderSize = 0x150;

// Has no bounds check: the caller must know that at + 3 lies inside b. Building the value from
// single bytes lets it read odd offsets such as 0x3A9.
std::uint32_t be32(const std::vector<unsigned char>& b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// Writes the lowest `bytes` bytes of value, highest first: value 2 with 4 bytes becomes 00 00 00
// 02.
void put_be(std::vector<unsigned char>& b, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<unsigned char>(value >> (8 * (bytes - 1 - i)));
}

int refuse(const std::string& message) {
  std::fprintf(stderr, "morvanta_dlc_tool: %s\n", message.c_str());
  return 1;
}

// The result is taken after close, because buffered data may only be written out there. A failed
// open also gives false, as the stream stays in its failed state.
bool write_file(const fs::path& path, const unsigned char* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  return static_cast<bool>(out);
}

// The checks of the package itself all come before the first change to the output folder, so a
// rejected package leaves an earlier result untouched.
int prepare(const fs::path& package, const fs::path& output) {
  std::error_code ec;
  const auto size = fs::file_size(package, ec);
  if (ec) return refuse("cannot read " + package.string() + ": " + ec.message());
  if (size < kPackageHeaderSize) return refuse("the package is shorter than its header");
  if (size > kMaxPackageSize) return refuse("the package is larger than 64 MiB");
  std::ifstream in(package, std::ios::binary);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in || static_cast<std::uint64_t>(in.gcount()) != size) return refuse("cannot read " + package.string());

  const std::string_view magic(reinterpret_cast<const char*>(bytes.data()), 4);
  if (magic != "CON " && magic != "LIVE" && magic != "PIRS") return refuse("not an Xbox 360 content package");
  const std::uint32_t header_size = be32(bytes, 0x340);
  // A header size above the file size would make the payload length below wrap around, as it is an
  // unsigned subtraction. A header size equal to the file size passes and gives an empty payload.
  if (header_size < kPackageHeaderSize || header_size > size) return refuse("the package header size is invalid");
  if (be32(bytes, 0x344) != kCostumeContentType) return refuse("the package is not costume content");
  if (be32(bytes, 0x360) != kTitleId) return refuse("the package belongs to another title");
  if (be32(bytes, 0x3A9) != 0) return refuse("the package has an unsupported descriptor");
  bool zero_id = true;
  for (std::size_t i = 0; i < 20; ++i) zero_id = zero_id && bytes[0x32C + i] == 0;
  if (zero_id) return refuse("the package has no content ID");

  std::vector<unsigned char> header(kContentHeaderSize, 0);
  std::copy(bytes.begin(), bytes.begin() + 4, header.begin());
  put_be(header, 0x004, kCostumeContentType, 4);
  // Display name: UTF-16BE units up to the first zero unit, at most 128.
  for (std::size_t unit = 0; unit < 128; ++unit) {
    // Only a pair of zero bytes ends the name: "A" is 00 41, so a zero high byte alone must not
    // stop the loop. Unit 127 lands at 0x106 and 0x107, right before the content ID, so a full
    // name has no terminator.
    const unsigned char hi = bytes[0x411 + 2 * unit], lo = bytes[0x411 + 2 * unit + 1];
    if (hi == 0 && lo == 0) break;
    header[0x008 + 2 * unit] = hi;
    header[0x008 + 2 * unit + 1] = lo;
  }
  std::copy(bytes.begin() + 0x32C, bytes.begin() + 0x32C + 20, header.begin() + 0x108);
  put_be(header, 0x140, kTitleId, 4);
  // The size of the whole package, header included; the payload is shorter by header_size.
  put_be(header, 0x144, size, 8);
  put_be(header, 0x14C, header_size, 4);

  const fs::path content = output / "content";
  fs::create_directories(output, ec);
  if (ec) return refuse("cannot create " + output.string() + ": " + ec.message());
  // A missing folder is no error for remove_all, so a first run passes too.
  fs::remove_all(content, ec);  // a folder left by an earlier run of the same package
  if (ec) return refuse("cannot replace " + content.string() + ": " + ec.message());
  fs::create_directory(content, ec);
  if (ec) return refuse("cannot create " + content.string() + ": " + ec.message());
  if (!write_file(content / "package.data", bytes.data() + header_size, bytes.size() - header_size))
    return refuse("cannot write " + (content / "package.data").string());
  if (!write_file(output / "content.header", header.data(), header.size()))
    return refuse("cannot write " + (output / "content.header").string());
  std::printf("prepared %s\n", package.filename().string().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "prepare") return prepare(argv[2], argv[3]);
  std::fputs("usage: morvanta_dlc_tool prepare <package> <output folder>\n", stderr);
  return 2;
}
