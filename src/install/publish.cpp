/*
 * Swaps a staged game build into the place of the release folder and repairs what an interrupted
 * swap left behind. Staging is first checked and completed, then a record with a random token is
 * written, the old release is renamed to a folder named by that token, and staging is renamed to
 * release. Recovery, which is the last step of a publish and can also be called alone, decides
 * from the record and from which folders exist whether to roll back or to finish. The record must
 * be on disk before the first rename, since nothing else names the backup.
 */
#include "install/publish.h"

#include <system_error>

#include "base/text.h"
#include "core/build_values.h"
#include "core/files.h"
#include "core/test_hooks.h"
#include "install/checks.h"
#include "install/layout.h"
#include "platform/platform.h"

namespace morvanta {

namespace {

constexpr std::string_view kIncompleteBuild = "The updated game is incomplete. The previous build was kept.";
constexpr std::string_view kInvalidRecord =
    "The update recovery record is invalid. Keep your user folder; details are in the setup log.";
constexpr std::string_view kNotRecovered =
    "The previous game build could not be recovered. Choose Repair game again.";

Error folder_error(const std::error_code& ec, const fs::path& path) {
  return platform::os_error(ec.value()).context(fill("Create {}", {path_text(path)}));
}

Status create_folders(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return fail(folder_error(ec, path));
  return {};
}

// A plain rename of a folder. The destination's folder entry is made durable by
// replace_file; the source's folder is synced too so the old name does not come back.
Status move_folder(const fs::path& from, const fs::path& to) {
  if (auto moved = platform::replace_file(from, to); !moved)
    return fail(std::move(moved).error().context(fill("Rename {}", {path_text(from)})));
  (void)platform::sync_folder(from.parent_path());
  return {};
}

// Carries the old release folder's settings files (extension toml, any case) into the staging folder.
Status carry_settings_files(const fs::path& release, const fs::path& staging) {
  std::error_code ec;
  fs::directory_iterator it(release, ec);
  if (ec) return fail(platform::os_error(ec.value()).context(fill("Read {}", {path_text(release)})));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    if (!equals_ascii_ci(path_text(path.extension()), ".toml")) continue;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;  // a folder named *.toml is not a settings file
    TRY_ASSIGN(const std::string bytes, read_file_bytes(path));
    TRY_STATUS(write_file_atomically(staging / path.filename(), bytes));
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops as if the
  // folder had been read through. Without this test a read error could publish a build that lacks
  // some settings files.
  if (ec) return fail(platform::os_error(ec.value()).context(fill("Read {}", {path_text(release)})));
  return {};
}

// A UUID's text has 36 characters, four of them hyphens, which leaves the 32 that
// parse_publish_record insists on.
std::string new_token() {
  std::string token;
  for (char c : random_uuid_v4())
    if (c != '-') token += c;
  return token;
}

// With stop empty none of the comparisons below match and the publish runs to its end. A stop
// returns before recovery, so the disk stays as that step left it.
Status publish(const fs::path& root, bool was_complete, std::optional<PublishStep> stop) {
  const InstallLayout layout(root);
  const fs::path staging = layout.staging();
  const fs::path release = layout.release();
  if (!has_game_and_tools(staging)) return fail(std::string(kIncompleteBuild));

  const fs::path version_file = staging / "tarvex-version.txt";
  std::error_code ec;
  // A version file that came with the build is kept; the embedded text only fills a gap. This and
  // the version check come before the renames, so a failure here leaves the release folder in
  // place.
  if (!fs::is_regular_file(version_file, ec))
    TRY_STATUS(write_file_atomically(version_file, trim_white(build_values::kGameVersionText)));
  TRY_STATUS(check_installed_game_version(root, version_file));

  const bool had_release = is_folder(release);
  if (had_release) TRY_STATUS(carry_settings_files(release, staging));
  TRY_STATUS(create_folders(layout.launcher_folder()));
  TRY_STATUS(create_folders(release.parent_path()));

  PublishRecord record;
  record.token = new_token();
  record.state = !had_release ? PublishState::new_build
                              : (was_complete ? PublishState::ready : PublishState::incomplete);
  TRY_STATUS(write_file_atomically(layout.publish_record(), format_publish_record(record)));
  test_hooks::fault_point("publish-record-written");
  if (stop == PublishStep::record_written) return fail("crashed after writing the record");

  if (had_release) TRY_STATUS(move_folder(release, layout.launcher_folder() / record.token));
  test_hooks::fault_point("publish-release-moved");
  if (stop == PublishStep::release_moved) return fail("crashed after moving the release folder aside");

  // The result is held because recovery must run after a failed rename too: the old build, if
  // there was one, then has to go back.
  Status swapped = move_folder(staging, release);
  if (swapped) test_hooks::fault_point("publish-staging-moved");
  if (swapped && stop == PublishStep::staging_moved) return fail("crashed after moving the staging folder");
  Status recovered = recover_interrupted_publish(root);
  if (swapped) return recovered;
  // After a failed rename a recovery error takes precedence. If recovery worked, the rename's own
  // error still tells the caller that the new build was not published.
  if (!recovered) return recovered;
  return swapped;
}

}  // namespace

std::string_view publish_state_word(PublishState state) {
  switch (state) {
    case PublishState::new_build: return "new";
    case PublishState::incomplete: return "incomplete";
    case PublishState::ready: return "ready";
  }
  return "incomplete";
}

std::optional<PublishState> parse_publish_state(std::string_view word) {
  if (word == "new") return PublishState::new_build;
  if (word == "incomplete") return PublishState::incomplete;
  if (word == "ready") return PublishState::ready;
  return std::nullopt;
}

std::string format_publish_record(const PublishRecord& record) {
  std::string text = record.token;
  if (record.state) {
    text += '\n';
    text += publish_state_word(*record.state);
  }
  return text;
}

std::optional<PublishRecord> parse_publish_record(std::string_view text) {
  const std::size_t first_break = text.find('\n');
  const std::string_view token = text.substr(0, first_break);
  if (token.size() != 32) return std::nullopt;
  for (char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  PublishRecord record;
  record.token = std::string(token);
  if (first_break == std::string_view::npos) return record;
  const std::string_view state = text.substr(first_break + 1);
  // One line break is the limit: a token, a break and "ready" parse, but a further break after the
  // word makes the record invalid.
  if (state.find('\n') != std::string_view::npos) return std::nullopt;
  if (state.empty()) return record;
  record.state = parse_publish_state(state);
  if (!record.state) return std::nullopt;
  return record;
}

Status publish_staged_build(const fs::path& root, bool was_complete) {
  return publish(root, was_complete, std::nullopt);
}

Status publish_staged_build_until(const fs::path& root, bool was_complete, PublishStep stop) {
  return publish(root, was_complete, stop);
}

Status recover_interrupted_publish(const fs::path& root) {
  const InstallLayout layout(root);
  const fs::path release = layout.release();
  std::error_code ec;
  const auto record_status = fs::symlink_status(layout.publish_record(), ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    return fail(platform::os_error(ec.value()).context(fill("Read {}", {path_text(layout.publish_record())})));

  // A missing path may show up as an error code or as the not_found type, so both count as no
  // record. The one repair left is a marker that still reads as updating although the release has
  // its binaries; a marker with other content stays.
  if (ec || record_status.type() == fs::file_type::not_found) {
    const auto marker_status = fs::symlink_status(layout.setup_marker(), ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
      return fail(platform::os_error(ec.value()).context(fill("Read {}", {path_text(layout.setup_marker())})));
    if (!ec && marker_status.type() != fs::file_type::not_found) {
      TRY_ASSIGN(const std::string marker, read_file_bytes(layout.setup_marker(), kSmallFileLimit));
      if (marker == kSetupMarkerUpdating && has_game_binaries(release))
        TRY_STATUS(clear_setup_marker(layout.launcher_folder()));
    }
    return {};
  }

  TRY_ASSIGN(const std::string text, read_file_bytes(layout.publish_record(), kSmallFileLimit));
  const auto record = parse_publish_record(text);
  if (!record) return fail(std::string(kInvalidRecord));
  const PublishState state = record->state.value_or(PublishState::incomplete);

  const fs::path backup = layout.launcher_folder() / record->token;
  TRY_STATUS(refuse_linked_destination(backup));
  TRY_STATUS(refuse_linked_destination(release));

  bool rolled_back = false;
  // A backup without a release means the publish stopped between the two renames. With the state
  // ready, the backup is renamed back, backup_left below becomes false, the marker is cleared if
  // the binaries are there, and the record is deleted.
  if (is_folder(backup) && !is_folder(release)) {
    TRY_STATUS(create_folders(release.parent_path()));
    TRY_STATUS(move_folder(backup, release));
    rolled_back = true;
  }

  const bool complete = has_game_binaries(release);
  const bool backup_left = is_folder(backup);
  // Returns with the record and the backup still in place, so a later call can find the backup
  // again.
  if (!complete && backup_left) return fail(std::string(kNotRecovered));

  bool clear_marker = false;
  if (rolled_back) {
    clear_marker = complete && state == PublishState::ready;
  } else {
    // Without a rollback, the staging folder tells how far the publish came. If it is gone and a
    // backup is left, the new build is in place and complete, as the test above has refused an
    // incomplete one. If it is still there, the second rename did not happen, so the marker is
    // cleared only for an old build that was ready.
    const auto staging_status = fs::symlink_status(layout.staging(), ec);
    const bool staging_exists = !ec && staging_status.type() != fs::file_type::not_found;
    if (!staging_exists) {
      clear_marker = backup_left || (complete && (state == PublishState::new_build || state == PublishState::ready));
    } else {
      clear_marker = complete && state == PublishState::ready;
    }
  }
  if (clear_marker) TRY_STATUS(clear_setup_marker(layout.launcher_folder()));

  // The record goes after the marker and before the backup. A crash before this point leaves the
  // record, so the next call repeats the work; deleting the backup first could leave a record that
  // names a half-deleted folder.
  fs::remove(layout.publish_record(), ec);
  if (ec) return fail(platform::os_error(ec.value()).context(fill("Delete {}", {path_text(layout.publish_record())})));
  (void)platform::sync_folder(layout.launcher_folder());
  if (backup_left) fs::remove_all(backup, ec);  // a leftover backup only costs space
  return {};
}

}  // namespace morvanta
