// UTF-8 <-> UTF-16 conversion through the system's converters. Input is made
// valid first, so the result does not depend on how a Windows version treats
// invalid sequences (replacement, dropping, or CESU-style output).
#include <climits>

#include "base/text.h"
#include "platform/windows/win32.h"

namespace morvanta::platform::windows {

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Unpaired surrogates replaced; returns the input untouched when there are none.
std::wstring_view paired_only(std::wstring_view text, std::wstring& storage) {
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    if (is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      ++i;
    } else if (is_high_surrogate(text[i]) || is_low_surrogate(text[i])) {
      break;
    }
  }
  if (i == text.size()) return text;
  storage.assign(text);
  for (; i < storage.size(); ++i) {
    if (is_high_surrogate(storage[i]) && i + 1 < storage.size() && is_low_surrogate(storage[i + 1])) {
      ++i;
    } else if (is_high_surrogate(storage[i]) || is_low_surrogate(storage[i])) {
      storage[i] = kReplacement;
    }
  }
  return storage;
}

}  // namespace

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  std::string storage;
  if (!is_valid_utf8(utf8)) {
    storage = utf8_lossy(utf8);
    utf8 = storage;
  }
  // The converters count in int; nothing the launcher converts comes near that.
  if (utf8.size() > static_cast<std::size_t>(INT_MAX)) return std::wstring(1, kReplacement);
  const int size = static_cast<int>(utf8.size());
  const int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (needed <= 0) return std::wstring(1, kReplacement);
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  const int written = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), needed);
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  std::wstring storage;
  utf16 = paired_only(utf16, storage);
  if (utf16.size() > static_cast<std::size_t>(INT_MAX / 3)) return "\xEF\xBF\xBD";
  const int size = static_cast<int>(utf16.size());
  const int needed = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return "\xEF\xBF\xBD";
  std::string out(static_cast<std::size_t>(needed), '\0');
  const int written =
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), needed, nullptr, nullptr);
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

std::wstring system_path(const fs::path& path) {
  const std::wstring& text = path.native();
  // Below this length every API takes the path as it is (CreateDirectoryW stops at MAX_PATH - 12).
  constexpr std::size_t kShortEnough = MAX_PATH - 12;
  if (text.size() < kShortEnough) return text;
  if (text.starts_with(LR"(\\?\)") || text.starts_with(LR"(\\.\)")) return text;
  // Extended-length paths are taken literally: no "." or "..", no "/" and no
  // relative part, so the system's own full form is prefixed.
  const DWORD needed = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return text;
  std::wstring full(needed, L'\0');
  const DWORD written = ::GetFullPathNameW(text.c_str(), needed, full.data(), nullptr);
  if (written == 0 || written >= needed) return text;
  full.resize(written);
  if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

}  // namespace morvanta::platform::windows
