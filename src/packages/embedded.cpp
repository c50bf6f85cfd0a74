/*
 * Places three archives in the program's read-only data, hands each out as a view of its bytes,
 * and gives the unpack functions short forms that pass the embedded bytes on to the fuller
 * overloads.
 */
#include "packages/embedded.h"

#include "core/build_values.h"
#include "packages/embed.h"
#include "packages/kits.h"

// The build passes each archive's path (MORVANTA_SOURCE_KIT, MORVANTA_SDK_ARCHIVE,
// MORVANTA_TOOLCHAIN_ARCHIVE; cmake/devkit_kits.cmake).
MORVANTA_EMBED(morvanta_embedded_source_kit, MORVANTA_SOURCE_KIT);
MORVANTA_EMBED(morvanta_embedded_sdk_archive, MORVANTA_SDK_ARCHIVE);
MORVANTA_EMBED(morvanta_embedded_toolchain_archive, MORVANTA_TOOLCHAIN_ARCHIVE);

namespace morvanta {

std::string_view embedded_source_kit() { return MORVANTA_EMBEDDED(morvanta_embedded_source_kit); }

std::string_view embedded_sdk_archive() { return MORVANTA_EMBEDDED(morvanta_embedded_sdk_archive); }

std::string_view embedded_toolchain_archive() { return MORVANTA_EMBEDDED(morvanta_embedded_toolchain_archive); }

Result<fs::path> unpack_source_kit(const fs::path& parent) {
  return unpack_source_kit(parent, embedded_source_kit());
}

Result<fs::path> unpack_sdk(const fs::path& kit_folder, const fs::path& root) {
  // The commit goes along because a kit whose patches/sdk.json names a different one is refused.
  return unpack_sdk(kit_folder, root, embedded_sdk_archive(), build_values::kSdkCommit);
}

}  // namespace morvanta
