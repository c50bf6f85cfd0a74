#include "packages/embedded.h"

// The build passes each archive's absolute path (MORVANTA_SOURCE_KIT,
// MORVANTA_SDK_ARCHIVE, MORVANTA_TOOLCHAIN_ARCHIVE) and the assembler copies
// the bytes in with .incbin: megabytes of data cost no compile time, unlike a
// generated array. The build also marks this file as depending on the archives,
// since no depfile records an .incbin.
#if defined(_WIN32)
#define MORVANTA_RODATA_SECTION ".section .rdata,\"dr\"\n"
#define MORVANTA_SYMBOL_TYPE(name)
#define MORVANTA_PREVIOUS_SECTION ".text\n"
#else
#define MORVANTA_RODATA_SECTION ".section .rodata\n"
#define MORVANTA_SYMBOL_TYPE(name) ".type " name ", @object\n"
#define MORVANTA_PREVIOUS_SECTION ".previous\n"
#endif

#define MORVANTA_EMBED(symbol, path)                 \
  asm(MORVANTA_RODATA_SECTION                        \
      ".balign 16\n"                                 \
      ".globl " symbol "_begin\n"                    \
      MORVANTA_SYMBOL_TYPE(symbol "_begin")          \
      symbol "_begin:\n"                             \
      ".incbin \"" path "\"\n"                       \
      ".globl " symbol "_end\n"                      \
      symbol "_end:\n"                               \
      ".byte 0\n"                                    \
      MORVANTA_PREVIOUS_SECTION)

MORVANTA_EMBED("morvanta_embedded_source_kit", MORVANTA_SOURCE_KIT);
MORVANTA_EMBED("morvanta_embedded_sdk_archive", MORVANTA_SDK_ARCHIVE);
MORVANTA_EMBED("morvanta_embedded_toolchain_archive", MORVANTA_TOOLCHAIN_ARCHIVE);

extern "C" {
extern const char morvanta_embedded_source_kit_begin[];
extern const char morvanta_embedded_source_kit_end[];
extern const char morvanta_embedded_sdk_archive_begin[];
extern const char morvanta_embedded_sdk_archive_end[];
extern const char morvanta_embedded_toolchain_archive_begin[];
extern const char morvanta_embedded_toolchain_archive_end[];
}

namespace morvanta {
namespace {

std::string_view span(const char* begin, const char* end) {
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

}  // namespace

std::string_view embedded_source_kit() {
  return span(morvanta_embedded_source_kit_begin, morvanta_embedded_source_kit_end);
}

std::string_view embedded_sdk_archive() {
  return span(morvanta_embedded_sdk_archive_begin, morvanta_embedded_sdk_archive_end);
}

std::string_view embedded_toolchain_archive() {
  return span(morvanta_embedded_toolchain_archive_begin, morvanta_embedded_toolchain_archive_end);
}

}  // namespace morvanta
