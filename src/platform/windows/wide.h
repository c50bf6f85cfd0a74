#pragma once
// UTF-8 <-> UTF-16 at the boundary of the Win32 layer. Both directions are
// total: undecodable input becomes U+FFFD instead of failing, since the system
// hands out names (files, variables) that need not be valid UTF-16.
#include <string>
#include <string_view>

namespace morvanta::platform::windows {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace morvanta::platform::windows
