#pragma once
// The archives carried inside the launcher executable: the source kit ZIP, the
// SDK ZIP and the compiler toolchain tar.gz. Read-only bytes that live as long
// as the program.
#include <string_view>

namespace morvanta {

std::string_view embedded_source_kit();
std::string_view embedded_sdk_archive();
std::string_view embedded_toolchain_archive();

}  // namespace morvanta
