#pragma once
// Publishing a staged build over the release folder with two folder renames,
// made safe against a crash at any point by the recovery record
// out/launcher/publish.pending.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace morvanta {

namespace fs = std::filesystem;

// The release folder's state when a publish began.
enum class PublishState { new_build, incomplete, ready };

std::string_view publish_state_word(PublishState state);
std::optional<PublishState> parse_publish_state(std::string_view word);

// The recovery record: a 32-character lowercase hexadecimal token and the
// state; a record without a state (or with an empty one) counts as incomplete.
struct PublishRecord {
  std::string token;
  std::optional<PublishState> state;
};
std::string format_publish_record(const PublishRecord& record);
std::optional<PublishRecord> parse_publish_record(std::string_view text);

Status publish_staged_build(const fs::path& root, bool was_complete);
Status recover_interrupted_publish(const fs::path& root);

// Points between the steps of a publish; a test stops there to leave the disk
// as a crash would.
enum class PublishStep {
  record_written,    // the record is on disk, nothing moved yet
  release_moved,     // the previous build sits in out/launcher/<token>
  staging_moved,     // the new build is the release folder, not yet recovered
};
// Runs publish_staged_build but returns "crashed" right after `stop`.
Status publish_staged_build_until(const fs::path& root, bool was_complete, PublishStep stop);

}  // namespace morvanta
