// The archive entry path rule: a name it accepts, joined onto a destination,
// never leaves it, neither by POSIX rules nor by Windows rules (both
// separators, drive and device prefixes, trailing dots and blanks dropped
// from a component, device names).
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "packages/archive.h"

using namespace morvanta;

namespace {

std::vector<std::string> split(std::string_view path, std::string_view separators) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find_first_of(separators, start);
    parts.emplace_back(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Depth below the destination after each component; false once it would go above.
bool stays_inside(const std::vector<std::string>& components) {
  long depth = 0;
  for (const std::string& c : components) {
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (--depth < 0) return false;
      continue;
    }
    ++depth;
  }
  return true;
}

// What Windows makes of a component: trailing dots and blanks dropped (so
// ". ." and "..." name the parent or the folder itself).
std::string windows_component(std::string c) {
  while (!c.empty() && (c.back() == '.' || c.back() == ' ')) c.pop_back();
  if (c.empty()) return ".";
  return c;
}

bool is_device(const std::string& c) {
  std::string base = c.substr(0, c.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& ch : base) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' && base[3] <= '9';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name = fuzz::text_of(data, size);
  auto accepted = check_archive_entry_path(name);
  if (!accepted) return 0;
  const std::string& path = *accepted;
  FUZZ_CHECK(path.find('\\') == std::string::npos);
  FUZZ_CHECK(path.size() == name.size());

  // POSIX: only "/" separates; a leading "/" is the root.
  FUZZ_CHECK(!path.empty() && path.front() != '/');
  FUZZ_CHECK(path.find('\0') == std::string::npos);
  FUZZ_CHECK(stays_inside(split(path, "/")));

  // Windows: the original name with either separator, no drive, UNC or device
  // prefix, and every component as Windows reads it.
  FUZZ_CHECK(name.front() != '/' && name.front() != '\\');
  FUZZ_CHECK(name.find(':') == std::string_view::npos);
  std::vector<std::string> components;
  for (const std::string& c : split(name, "/\\")) {
    if (c.empty()) continue;
    components.push_back(windows_component(c));
    FUZZ_CHECK(!is_device(c));
  }
  FUZZ_CHECK(stays_inside(components));
  return 0;
}
