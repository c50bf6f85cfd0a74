#pragma once
// Unpacking of the embedded kits, the downloaded tool packages and the compiler
// toolchain. Every entry name is judged by Windows path rules on every platform,
// links are refused (tar hard links become hard links or copies), and nothing
// is written outside the destination folder.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/platform.h"

namespace morvanta {

inline constexpr std::string_view kArchivePathEscapes = "Archive path escapes its destination.";
inline constexpr std::string_view kArchiveUnsafeWindowsName =
    "Archive path uses an unsafe Windows filename.";
inline constexpr std::string_view kArchiveLinksNotAllowed = "Archive links are not allowed.";
// An entry whose name the reader could not decode: never taken for an empty path.
inline constexpr std::string_view kArchivePathUnreadable = "Archive path cannot be read.";
inline constexpr std::string_view kUnsupportedCompilerEntry = "Unsupported compiler archive entry.";
inline constexpr std::string_view kCompilerHardLinkNoTarget =
    "Compiler archive hard link has no regular target.";
inline constexpr std::string_view kDuplicateCompilerEntry = "Duplicate compiler archive entry.";

// The entry name with every backslash turned into "/", otherwise unchanged, or
// an error when it could leave the destination or names something Windows
// treats specially (device names, trailing dot or space, control characters).
// The name is UTF-8 text.
Result<std::string> check_archive_entry_path(std::string_view name);

// Extracts a ZIP archive held in memory (an embedded kit) into `destination`.
Status extract_embedded_zip(std::string_view archive, const std::filesystem::path& destination);

// Extracts a ZIP archive read from an open file (a tool package); the file is
// closed when the call ends.
Status extract_zip_package(platform::File archive, const std::filesystem::path& destination);

// Extracts a gzip-compressed tar archive (the compiler toolchain). Only
// regular files, folders and hard links to earlier regular files are accepted.
Status extract_compiler_tarball(const std::filesystem::path& archive,
                                const std::filesystem::path& destination);

}  // namespace morvanta
