#pragma once
// The embedded source kit and SDK: unpacked into folders named by their
// content, the SDK proved to match the kit, plus the two copy operations used
// around the build (mirroring a tree, copying the C++ runtime files).
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace morvanta {

namespace fs = std::filesystem;

// The patch files patches/sdk.json must list, in application order.
inline constexpr std::array<std::string_view, 18> kSdkPatchNames = {
    "rexglue-fixes.patch",          "rexglue-shader-precompile.patch",  "rexglue-live-settings.patch",
    "rexglue-input.patch",          "rexglue-game.patch",               "rexglue-unicode.patch",
    "rexglue-shader-cancel.patch",  "rexglue-readback-lifetime.patch",  "rexglue-descriptor-heaps.patch",
    "rexglue-dred.patch",           "rexglue-dxbc-bounds.patch",        "rexglue-achievement-toast.patch",
    "rexglue-native-pso-cache.patch", "rexglue-shader-validation.patch", "rexglue-shader-packets.patch",
    "rexglue-memexport-ranges.patch", "rexglue-copy-export-readback.patch", "rexglue-render-failures.patch",
};

inline constexpr std::array<std::string_view, 4> kRequiredCppRuntimeFiles = {
    "msvcp140.dll", "msvcp140_atomic_wait.dll", "vcruntime140.dll", "vcruntime140_1.dll"};
inline constexpr std::array<std::string_view, 5> kOptionalCppRuntimeFiles = {
    "msvcp140_1.dll", "msvcp140_2.dll", "msvcp140_codecvt_ids.dll", "vcruntime140_threads.dll", "concrt140.dll"};

inline constexpr std::string_view kSdkIdentityFile = "morvanta-sdk.id";

// The first 16 lowercase hexadecimal characters of the archive's SHA-256.
std::string archive_identifier(std::string_view archive);

// The kit folder (parent / identifier). Existing kit folders are reused unchecked.
// The forms without an archive take the embedded one (packages/embedded.cpp,
// library morvanta_kits).
Result<fs::path> unpack_source_kit(const fs::path& parent);
Result<fs::path> unpack_source_kit(const fs::path& parent, std::string_view kit_archive);

// The SDK folder under out/tools/sdk (cache/tools/sdk when managed), checked against the kit.
Result<fs::path> unpack_sdk(const fs::path& kit_folder, const fs::path& root);
Result<fs::path> unpack_sdk(const fs::path& kit_folder, const fs::path& root, std::string_view sdk_archive,
                            std::string_view sdk_commit);

// The SDK identity the kit expects (16 characters).
Result<std::string> check_sdk_patch_manifest(const fs::path& kit_folder);
Result<std::string> check_sdk_patch_manifest(const fs::path& kit_folder, std::string_view sdk_commit);

Status check_sdk_folder(const fs::path& sdk_folder, std::string_view expected_identity);

Status copy_cpp_runtime_files(const fs::path& from, const fs::path& to);

// Makes `destination` a mirror of the files of `source`, rewriting only files
// whose content differs and deleting files found only in the destination.
Status sync_source_tree(const fs::path& source, const fs::path& destination);

}  // namespace morvanta
