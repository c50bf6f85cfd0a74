#pragma once
// The DLC scan: finds costume packages among the chosen files, folders and
// ZIPs, stages a private copy of each and checks it against the game. Nothing
// is written into the installation's user folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/files.h"
#include "dlc/package.h"
#include "platform/platform.h"

namespace morvanta {

// Limits of one scan; a candidate is every file found and every ZIP entry
// that is not a folder, package or not.
inline constexpr std::uint64_t kMaxDlcCandidates = 4'096;
inline constexpr std::uint64_t kMaxDlcSelectionSize = 268'435'456;
inline constexpr std::uint64_t kMaxDlcZipEntries = 4'096;
// Folders are walked this many levels deep; links inside them are not followed.
inline constexpr int kDlcFolderDepth = 16;

// The packs of one scan, in content-ID order, and the folder holding their
// staged copies. The folder goes with the selection: share it through
// SharedDlcSelection, and the last holder to let go removes it.
class DlcSelection {
public:
  DlcSelection(std::vector<DlcPackage> packages, TempFolder staging, platform::File staging_lock = {});
  DlcSelection(const DlcSelection&) = delete;
  DlcSelection& operator=(const DlcSelection&) = delete;

  const std::vector<DlcPackage> packages;
  const std::filesystem::path staging_folder;

private:
  TempFolder staging_;
  // Held while the selection lives (closed before the folder goes): a later
  // scan removes only staging folders whose lock is free, those a crashed or
  // killed launcher left behind.
  platform::File staging_lock_;
};

// The lock file inside a staging folder.
inline constexpr std::string_view kDlcStagingLock = "staging.lock";
using SharedDlcSelection = std::shared_ptr<const DlcSelection>;

// A candidate's bytes: a file or a decompressed ZIP entry.
class ByteSource {
public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes; 0 at the end.
  virtual Result<std::size_t> read(char* buffer, std::size_t size) = 0;
};

// The running state of one scan.
struct DlcScanState {
  std::uint64_t candidate_count = 0;
  std::uint64_t total_size = 0;
  std::filesystem::path staging_folder;
  std::map<std::string, DlcPackage> packages;  // by content ID
};

// One candidate: counted against the limits, skipped unless it starts with a
// package magic, otherwise copied (bounded) into the staging folder, checked
// and added unless the same package was found before.
Status scan_dlc_candidate(DlcScanState& state, ByteSource& stream, std::uint64_t declared_size,
                          const std::filesystem::path& source);

// Scans the chosen files and folders, staging into a new folder inside
// `staging_parent`. A failed scan leaves no staging folder behind.
Result<SharedDlcSelection> scan_dlc_selection(const std::vector<std::filesystem::path>& chosen,
                                              const std::filesystem::path& staging_parent);

// The number of entries a ZIP's end-of-central-directory record declares, or
// none when the record cannot be found (the ZIP reader then reports the fault).
std::optional<std::uint64_t> zip_declared_entry_count(const std::filesystem::path& zip);

}  // namespace morvanta
