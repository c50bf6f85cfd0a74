/* The launcher's own version in the four-number form of a Windows version
 * resource, kept in an ELF note so that a launcher copy can be compared with
 * the running one where executables carry no version resource. Linked into
 * the launcher program itself (not the core library, where nothing would
 * reference it and the linker would leave it out). */
#include <stdint.h>

#ifndef MORVANTA_VERSION_MAJOR
#define MORVANTA_VERSION_MAJOR 0
#define MORVANTA_VERSION_MINOR 2
#define MORVANTA_VERSION_PATCH 28
#endif

#if defined(__ELF__)
struct morvanta_version_note {
  uint32_t name_size;
  uint32_t desc_size;
  uint32_t type;
  char name[12];      /* "Morvanta" and its terminating zero, padded to 4 bytes */
  uint32_t fixed[13]; /* shaped like VS_FIXEDFILEINFO */
};

#define MORVANTA_VERSION_MS (((uint32_t)MORVANTA_VERSION_MAJOR << 16) | (uint32_t)MORVANTA_VERSION_MINOR)
#define MORVANTA_VERSION_LS ((uint32_t)MORVANTA_VERSION_PATCH << 16)

__attribute__((section(".note.morvanta.version"), used, aligned(4)))
static const struct morvanta_version_note morvanta_version_note = {
    9, 52, 1, "Morvanta",
    {
        0xFEEF04BDu,          /* signature */
        0x00010000u,          /* structure version */
        MORVANTA_VERSION_MS,  /* file version */
        MORVANTA_VERSION_LS,
        MORVANTA_VERSION_MS,  /* product version */
        MORVANTA_VERSION_LS,
        0x3Fu, 0u, 0u, 1u /* application */, 0u, 0u, 0u,
    },
};
#endif
