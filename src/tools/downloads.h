#pragma once
// Pinned tool packages: download with resume, verify against the pinned
// digest, unpack, and move into place only when complete.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/job.h"

namespace morvanta {

struct ToolPackage {
  std::string name;
  std::string url;
  std::string sha256;
  std::string layout_path;
};

inline constexpr std::string_view kDownloadUserAgent = "MorvantaBrisquelTarvex-Launcher";

// Returns the full path of the layout file inside the ready package folder.
// With `bytes` given nothing is downloaded: the bytes are the package file.
Result<std::filesystem::path> ensure_tool_package(JobContext& context, std::string_view name, std::string_view url,
                                                  std::string_view sha256, std::string_view layout_path,
                                                  const std::filesystem::path& root,
                                                  std::optional<std::string_view> bytes = std::nullopt);
Result<std::filesystem::path> ensure_listed_tool_package(JobContext& context, const ToolPackage& row,
                                                         const std::filesystem::path& root);

// Leaves the complete file at `destination`, or a partial file a later call resumes.
Status download_resumable(JobContext& context, std::string_view url, const std::filesystem::path& destination,
                          std::string_view name);

// A package that is one program rather than an archive: on Windows its address
// ends with ".exe"; elsewhere programs carry no suffix, so its last path
// segment has no extension.
bool is_single_file_address(std::string_view url);

}  // namespace morvanta
