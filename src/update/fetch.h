#pragma once
// The request for the latest release, and the check of a finished launcher download.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "update/release.h"

namespace morvanta {

// A verified launcher download.
struct LauncherDownload {
  std::filesystem::path path;
  std::string sha256;  // 64 lower-case hex digits
  bool operator==(const LauncherDownload&) const = default;
};

// The whole request, answer included, ends after this long.
inline constexpr std::chrono::milliseconds kReleaseCheckTimeout{15000};
// A latest-release answer is a few kilobytes; a larger one is refused unread
// rather than held in memory.
inline constexpr std::size_t kMaxReleaseAnswerBytes = 8u << 20;

// The latest published release; none for a repository without one (404) and
// for a managed installation, which sends no request at all.
Result<std::optional<Release>> fetch_latest_release();
// The same request to `address`, whatever the managed state (tests, diagnostics).
Result<std::optional<Release>> fetch_release_from(std::string_view address);

// The download must have exactly the asset's size and the expected SHA-256.
Status verify_launcher_download(const std::filesystem::path& path, const Asset& asset,
                                std::string_view expected_sha256);

}  // namespace morvanta
