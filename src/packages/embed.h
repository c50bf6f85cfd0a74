#pragma once
// Bytes of a build-time file carried inside the program. The build hands each
// file's absolute path in as a macro (cmake/embed.cmake) and the assembler copies
// the bytes in with .incbin: megabytes of data cost no compile time, unlike a
// generated array.
//
//   MORVANTA_EMBED(my_bytes, MY_FILE_PATH)   // at namespace scope, once per file
//   std::string_view bytes = MORVANTA_EMBEDDED(my_bytes);
#include <cstddef>
#include <string_view>

#if defined(_WIN32)
#define MORVANTA_EMBED_RODATA ".section .rdata,\"dr\"\n"
#define MORVANTA_EMBED_TYPE(name)
#define MORVANTA_EMBED_PREVIOUS ".text\n"
#else
#define MORVANTA_EMBED_RODATA ".section .rodata\n"
#define MORVANTA_EMBED_TYPE(name) ".type " name ", @object\n"
#define MORVANTA_EMBED_PREVIOUS ".previous\n"
#endif

#define MORVANTA_EMBED(symbol, path)                            \
  asm(MORVANTA_EMBED_RODATA                                     \
      ".balign 64\n"                                            \
      ".globl " #symbol "_begin\n"                              \
      MORVANTA_EMBED_TYPE(#symbol "_begin")                     \
      #symbol "_begin:\n"                                       \
      ".incbin \"" path "\"\n"                                  \
      ".globl " #symbol "_end\n"                                \
      #symbol "_end:\n"                                         \
      ".byte 0\n"                                               \
      MORVANTA_EMBED_PREVIOUS);                                 \
  extern "C" const char symbol##_begin[];                       \
  extern "C" const char symbol##_end[]

#define MORVANTA_EMBEDDED(symbol) \
  std::string_view(symbol##_begin, static_cast<std::size_t>(symbol##_end - symbol##_begin))
