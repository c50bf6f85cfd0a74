#pragma once
// Installing staged costume packages into the game's user folder with the
// game's DLC tool, listing installed packs and making the DLC page's rows.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/job.h"
#include "dlc/package.h"
#include "dlc/scan.h"

namespace morvanta {

// ---- installed layout (inside the installation folder)

// user/0000000000000000/565707D0/00000002/<ID>
std::filesystem::path dlc_content_path(const std::filesystem::path& root, std::string_view content_id);
// user/0000000000000000/565707D0/Headers/00000002/<ID>.header
std::filesystem::path dlc_header_path(const std::filesystem::path& root, std::string_view content_id);
// user/0000000000000000/565707D0/Headers/00000002
std::filesystem::path dlc_headers_folder(const std::filesystem::path& root);
// out/launcher/dlc/<ID>.pending: present only while a header is being placed;
// holds that header's SHA-256 (64 lower-case digits, no line end).
std::filesystem::path dlc_pending_marker_path(const std::filesystem::path& root, std::string_view content_id);
// out/build/win-amd64-release/morvanta_dlc_tool (with the platform's suffix)
std::filesystem::path dlc_tool_path(const std::filesystem::path& root);

// An installed header file: only its first 328 bytes are read.
inline constexpr std::size_t kInstalledHeaderSize = 328;

// 40 to 42 ASCII hexadecimal digits (either case): the only IDs ever joined into a path.
bool is_valid_dlc_content_id(std::string_view content_id);

// The content folder is a folder and the header file is a file.
bool is_dlc_installed(const std::filesystem::path& root, std::string_view content_id);
std::vector<DlcPackage> select_uninstalled_packages(const std::vector<DlcPackage>& packages,
                                                    const std::filesystem::path& root);
// Installed packs, sorted by display name (stable).
Result<std::vector<DlcPackage>> list_installed_dlc(const std::filesystem::path& root);

struct DlcPackRow {
  std::string detail;
  std::string name;
  bool operator==(const DlcPackRow&) const = default;
};
// "{origin} / {size} MiB" with " / Already installed" when installed in the chosen folder.
std::vector<DlcPackRow> make_selected_dlc_rows(const std::vector<DlcPackage>& packages,
                                               const std::optional<std::filesystem::path>& game_folder);
// The size in MiB with one digit after the point, ties to the even digit.
std::string format_mib(std::uint64_t bytes);

// The checks every change of an installation makes first, under the lock.
struct InstallationGuards {
  // Fails while the game or another launcher copy of the installation runs.
  std::function<Status(const std::filesystem::path& root, const std::filesystem::path& running_launcher)>
      ensure_game_files_not_in_use;
  // Finishes or rolls back an interrupted publish.
  std::function<Status(const std::filesystem::path& root)> recover_interrupted_publish;
};

// Runs the game's DLC tool for every pack of the selection not yet installed,
// then places header and content in a crash-safe order that the next install
// finishes if this one is stopped. Holds the installation lock throughout and
// first runs the installation's in-use test and publish recovery.
Status install_dlc_packages(const DlcSelection& selection, const std::filesystem::path& root,
                            const std::filesystem::path& running_launcher, const JobContext& context);
// The same with the two checks given (a seam for tests); an empty one is skipped.
Status install_dlc_packages(const DlcSelection& selection, const std::filesystem::path& root,
                            const std::filesystem::path& running_launcher, const JobContext& context,
                            const InstallationGuards& guards);

}  // namespace morvanta
