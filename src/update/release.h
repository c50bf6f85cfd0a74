#pragma once
// The latest release as the release web API describes it, its version tag, the
// choice of the launcher download among its assets and the wording of request
// failures. Everything here is pure apart from reading the installed version file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/semver.h"

namespace morvanta {

struct Asset {
  std::string name;
  std::string browser_download_url;
  std::optional<std::string> digest;  // "sha256:" + 64 hex digits when well formed
  std::uint64_t size = 0;
};

struct Release {
  std::string tag_name;
  std::optional<std::string> body;  // release notes in Markdown
  bool draft = false;
  bool prerelease = false;
  std::vector<Asset> assets;
};

// Build-time settings (CMake cache variables of the same names).
std::string_view release_api_base();       // MORVANTA_RELEASE_API_BASE, no trailing slash
std::string_view repository_owner();       // MORVANTA_REPO_OWNER
std::string_view repository_name();        // MORVANTA_REPO_NAME
std::string_view repository_web_address(); // MORVANTA_REPO_WEB_URL, no trailing slash

// <api base>/repos/<owner>/<name>/releases/latest
std::string latest_release_address();
// "Morvanta-Brisquel-Tarvex-Launcher/" + the launcher version, without line breaks.
std::string release_user_agent();
inline constexpr std::string_view kReleaseAcceptHeader = "application/vnd.github+json";

// The release download that holds the launcher for this platform.
std::string launcher_asset_name();

// Reads the answer to the latest-release request. Unreadable JSON, drafts,
// pre-releases and unusable version tags are errors.
Result<Release> parse_latest_release(std::string_view body);

// A release tag: one optional leading lower-case "v", then a plain version
// without pre-release or build part.
Result<SemVer> parse_release_version(std::string_view tag);

// True when the tag's version is strictly higher than `version` (which may
// carry one leading "v" and a pre-release or build part).
Result<bool> is_release_newer(std::string_view tag, std::string_view version);

struct ChosenLauncherAsset {
  Asset asset;
  std::string sha256;  // 64 lower-case hex digits
};
// The single launcher asset of a release, with a well-formed digest, a size and
// the download address the repository itself publishes for the tag.
Result<ChosenLauncherAsset> choose_launcher_asset(const Release& release);

// What went wrong with the request, as the network client saw it.
// The sentence alone: the client's description (which names the address) is
// not chained to it.
struct ReleaseRequestFailure {
  std::optional<int> http_status;  // set when an answer with an error status arrived
};
Error describe_release_request_error(const ReleaseRequestFailure& failure);

inline constexpr std::string_view kUnknownGameVersion = "Unknown (older installation)";
// The version text of the published build in an installation folder, or
// kUnknownGameVersion when it cannot be read or does not look like one word.
std::string read_installed_game_version(const std::filesystem::path& installation_folder);

}  // namespace morvanta
