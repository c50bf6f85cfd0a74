// rexglue codegen <manifest>
//
// The development kit's code generator. It reads the three paths of a
// code-generation manifest (game_root, file_path, out_directory_path), checks
// the game image, and writes C++ derived from the image's bytes into the output
// folder: a table of block digests the game verifies its files against at start,
// and one small function per image block. So the game build really depends on
// the game copy it was generated from, and the output is the same for the same
// image and manifest. Standard library only: it ships inside the SDK.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kVersion = "rexglue 0.1.25-devkit";
constexpr std::uint32_t kBlockSize = 4096;
constexpr std::size_t kMaxFunctions = 256;
constexpr std::uint32_t kImageBase = 0x82000000u;

struct Failure {
  std::string message;
};

std::uint64_t fnv1a(const unsigned char* data, std::size_t size, std::uint64_t hash = 0xcbf29ce484222325ull) {
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// One manifest value: section + key -> text. Only what the generator needs of
// TOML: [sections], key = "basic string" | 'literal string' | bare value.
using Manifest = std::map<std::string, std::string>;

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Parses a value at the start of `text`; the rest may only be blanks or a comment.
std::optional<std::string> parse_value(std::string_view text, std::string& error) {
  std::string value;
  std::size_t end = 0;
  if (!text.empty() && text[0] == '"') {
    std::size_t i = 1;
    for (;; ++i) {
      if (i >= text.size()) {
        error = "unterminated string";
        return std::nullopt;
      }
      const char c = text[i];
      if (c == '"') break;
      if (c != '\\') {
        value += c;
        continue;
      }
      if (++i >= text.size()) {
        error = "unterminated string";
        return std::nullopt;
      }
      switch (text[i]) {
        case '"': value += '"'; break;
        case '\\': value += '\\'; break;
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'r': value += '\r'; break;
        case 'b': value += '\b'; break;
        case 'f': value += '\f'; break;
        default: error = "unsupported escape in string"; return std::nullopt;
      }
    }
    end = i + 1;
  } else if (!text.empty() && text[0] == '\'') {
    const auto close = text.find('\'', 1);
    if (close == std::string_view::npos) {
      error = "unterminated string";
      return std::nullopt;
    }
    value = std::string(text.substr(1, close - 1));
    end = close + 1;
  } else {
    const auto hash = text.find('#');
    value = trim(text.substr(0, hash));
    if (value.empty()) {
      error = "missing value";
      return std::nullopt;
    }
    return value;
  }
  const std::string rest = trim(text.substr(end));
  if (!rest.empty() && rest[0] != '#') {
    error = "unexpected text after value";
    return std::nullopt;
  }
  return value;
}

Manifest parse_manifest(const std::string& text) {
  Manifest manifest;
  std::string section;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    const std::string stripped = trim(line);
    if (stripped.empty() || stripped[0] == '#') continue;
    const auto where = [&](std::string_view what) {
      return Failure{"manifest line " + std::to_string(number) + ": " + std::string(what)};
    };
    if (stripped[0] == '[') {
      const auto close = stripped.find(']');
      if (close == std::string::npos) throw where("unterminated section header");
      section = trim(std::string_view(stripped).substr(1, close - 1));
      continue;
    }
    const auto eq = stripped.find('=');
    if (eq == std::string::npos) throw where("expected key = value");
    const std::string key = trim(std::string_view(stripped).substr(0, eq));
    if (key.empty()) throw where("empty key");
    std::string error;
    const auto value = parse_value(trim(std::string_view(stripped).substr(eq + 1)), error);
    if (!value) throw where(error);
    manifest[section + "." + key] = *value;
  }
  return manifest;
}

std::string required(const Manifest& manifest, const std::string& section, const std::string& key) {
  const auto it = manifest.find(section + "." + key);
  if (it == manifest.end() || it->second.empty())
    throw Failure{"manifest has no " + key + " in section [" + section + "]"};
  return it->second;
}

fs::path resolve(const fs::path& manifest_folder, const std::string& value) {
  const fs::path path = fs::u8path(value);  // manifests are UTF-8 text
  return path.is_absolute() ? path : manifest_folder / path;
}

std::string read_file(const fs::path& path, const char* what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{std::string("cannot read ") + what + ": " + path.string()};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Failure{std::string("cannot read ") + what + ": " + path.string()};
  return bytes;
}

std::string hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08Xu", value);
  return text;
}

std::string hex64(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llXull", static_cast<unsigned long long>(value));
  return text;
}

// A C++ string literal; octal escapes cannot run into the next character.
std::string cpp_literal(std::string_view text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\%03o", c);
      out += esc;
    }
  }
  return out + "\"";
}

std::uint32_t word_at(const std::string& image, std::size_t offset) {
  std::uint32_t w = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t at = offset + i;
    w = (w << 8) | (at < image.size() ? static_cast<unsigned char>(image[at]) : 0u);
  }
  return w;
}

constexpr std::string_view kHeader = R"(#pragma once
// Written by rexglue codegen. Do not edit: the next code generation replaces it.
#include <cstddef>
#include <cstdint>

namespace morvanta::generated {

inline constexpr std::uint32_t kBlockSize = 4096;

extern const char* const kEdition;
extern const std::uint64_t kImageSize;
extern const std::uint64_t kImageHash;  // FNV-1a 64 of the whole image
extern const std::size_t kBlockCount;
extern const std::uint64_t kBlockHashes[];  // FNV-1a 64 of each kBlockSize block
extern const std::size_t kFunctionCount;

// Runs the translated function at `index` (below kFunctionCount).
std::uint32_t call_function(std::size_t index, std::uint32_t r3);

}  // namespace morvanta::generated
)";

std::string image_source(const std::string& image, const std::string& edition) {
  std::ostringstream out;
  out << "// Written by rexglue codegen from the game image. Do not edit.\n"
      << "#include \"morvanta_generated.h\"\n\n"
      << "namespace morvanta::generated {\n\n"
      << "const char* const kEdition = " << cpp_literal(edition) << ";\n"
      << "const std::uint64_t kImageSize = " << image.size() << "ull;\n"
      << "const std::uint64_t kImageHash = "
      << hex64(fnv1a(reinterpret_cast<const unsigned char*>(image.data()), image.size())) << ";\n";
  const std::size_t blocks = (image.size() + kBlockSize - 1) / kBlockSize;
  out << "const std::size_t kBlockCount = " << blocks << ";\n"
      << "const std::uint64_t kBlockHashes[] = {\n";
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t start = b * kBlockSize;
    const std::size_t size = std::min<std::size_t>(kBlockSize, image.size() - start);
    out << "    " << hex64(fnv1a(reinterpret_cast<const unsigned char*>(image.data()) + start, size)) << ",\n";
  }
  out << "};\n\n}  // namespace morvanta::generated\n";
  return out.str();
}

std::string functions_source(const std::string& image) {
  const std::size_t blocks = (image.size() + kBlockSize - 1) / kBlockSize;
  const std::size_t count = std::min(blocks, kMaxFunctions);
  std::ostringstream out;
  out << "// Written by rexglue codegen from the game image. Do not edit.\n"
      << "#include \"morvanta_generated.h\"\n\n"
      << "namespace morvanta::generated {\nnamespace {\n\n"
      << "constexpr std::uint32_t rotl(std::uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }\n\n";
  for (std::size_t f = 0; f < count; ++f) {
    const std::size_t at = f * kBlockSize;
    const std::uint32_t address = kImageBase + static_cast<std::uint32_t>(at);
    out << "std::uint32_t fn_" << hex32(address).substr(2, 8) << "(std::uint32_t r3) {\n"
        << "  std::uint32_t r = r3 ^ " << hex32(word_at(image, at)) << ";\n"
        << "  r = rotl(r, 5) + " << hex32(word_at(image, at + 4)) << ";\n"
        << "  r ^= " << hex32(word_at(image, at + 8)) << ";\n"
        << "  r = rotl(r, 11) * (" << hex32(word_at(image, at + 12)) << " | 1u);\n"
        << "  return r;\n}\n\n";
  }
  out << "using Function = std::uint32_t (*)(std::uint32_t);\n"
      << "const Function kFunctions[] = {\n";
  for (std::size_t f = 0; f < count; ++f)
    out << "    fn_" << hex32(kImageBase + static_cast<std::uint32_t>(f * kBlockSize)).substr(2, 8) << ",\n";
  out << "};\n\n}  // namespace\n\n"
      << "const std::size_t kFunctionCount = " << count << ";\n\n"
      << "std::uint32_t call_function(std::size_t index, std::uint32_t r3) {\n"
      << "  return index < kFunctionCount ? kFunctions[index](r3) : r3;\n}\n\n"
      << "}  // namespace morvanta::generated\n";
  return out.str();
}

// Rewrites a file only when its content changes, so an unchanged game copy
// costs no recompilation.
bool write_if_changed(const fs::path& path, const std::string& content) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (old == content) return false;
    }
  }
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) throw Failure{"cannot write " + temporary.string()};
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    fs::remove(temporary, ec);
    throw Failure{"cannot write " + path.string()};
  }
  return true;
}

int codegen(const fs::path& manifest_path) {
  const Manifest manifest = parse_manifest(read_file(manifest_path, "manifest"));
  const fs::path folder = manifest_path.parent_path();
  const fs::path game_root = resolve(folder, required(manifest, "project", "game_root"));
  const fs::path image_path = resolve(folder, required(manifest, "entrypoint", "file_path"));
  const fs::path out_dir = resolve(folder, required(manifest, "entrypoint", "out_directory_path"));
  const auto edition = manifest.find("project.edition");

  std::error_code ec;
  if (!fs::is_regular_file(image_path, ec)) throw Failure{"file_path does not exist: " + image_path.string()};
  std::printf("rexglue: game root %s\n", game_root.string().c_str());
  std::printf("rexglue: reading %s\n", image_path.string().c_str());
  std::fflush(stdout);
  const std::string image = read_file(image_path, "game image");
  if (image.size() < 4 || image.compare(0, 4, "XEX2") != 0)
    throw Failure{"not an XEX2 image: " + image_path.string()};

  fs::create_directories(out_dir, ec);
  if (ec) throw Failure{"cannot create " + out_dir.string() + ": " + ec.message()};
  const std::array<std::pair<const char*, std::string>, 3> files{{
      {"morvanta_generated.h", std::string(kHeader)},
      {"morvanta_image.cpp", image_source(image, edition == manifest.end() ? "" : edition->second)},
      {"morvanta_functions.cpp", functions_source(image)},
  }};
  int written = 0;
  for (const auto& [name, content] : files) written += write_if_changed(out_dir / name, content) ? 1 : 0;
  std::printf("rexglue: %zu blocks, %d of %zu files updated in %s\n", (image.size() + kBlockSize - 1) / kBlockSize,
              written, files.size(), out_dir.string().c_str());
  return 0;
}

int usage() {
  std::fputs("usage: rexglue codegen <manifest>\n       rexglue --version\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("%s\n", kVersion.data());
    return 0;
  }
  if (argc != 3 || std::string_view(argv[1]) != "codegen") return usage();
  try {
    return codegen(fs::u8path(argv[2]));
  } catch (const Failure& failure) {
    std::fprintf(stderr, "rexglue: %s\n", failure.message.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rexglue: %s\n", e.what());
  }
  return 1;
}
