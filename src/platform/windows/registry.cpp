// The Windows Kits root from the registry.
#include <vector>

#include "platform/windows/win32.h"

namespace morvanta::platform {

namespace {

// Strict conversion: a root that is not valid UTF-16 could not be turned back
// into the same path, so it is treated as absent.
std::optional<std::string> utf8_of(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()), text.data(),
                            size, nullptr, nullptr) != size)
    return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> read_windows_kits_root() {
  constexpr const wchar_t* kKey = L"SOFTWARE\\Microsoft\\Windows Kits\\Installed Roots";
  constexpr const wchar_t* kValue = L"KitsRoot10";
  // The 64-bit view whatever this program's own bitness: the SDK registers there.
  constexpr DWORD kFlags = RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY;
  // The value may change between the two calls; a few rounds settle it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD bytes = 0;
    LSTATUS status = ::RegGetValueW(HKEY_LOCAL_MACHINE, kKey, kValue, kFlags, nullptr, nullptr, &bytes);
    if (status != ERROR_SUCCESS) return std::nullopt;
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    status = ::RegGetValueW(HKEY_LOCAL_MACHINE, kKey, kValue, kFlags, nullptr, buffer.data(), &size);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return std::nullopt;
    // RegGetValueW ends the text with its terminator; the size counts it.
    return utf8_of(std::wstring(buffer.data()));
  }
  return std::nullopt;
}

}  // namespace morvanta::platform
