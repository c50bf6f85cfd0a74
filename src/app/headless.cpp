#include "app/headless.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "app/cli.h"
#include "base/text.h"
#include "core/build_values.h"
#include "core/files.h"
#include "core/launcher.h"
#include "install/checks.h"
#include "install/image_digest.h"
#include "install/layout.h"
#include "install/publish.h"
#include "packages/embedded.h"
#include "packages/kits.h"
#include "platform/platform.h"
#include "setup/setup.h"
#include "tools/condense.h"

namespace morvanta {

namespace {

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace

std::string plain_progress_line(const ProgressEvent& event) {
  const std::int32_t percent = event.percent < 0 ? 0 : event.percent;
  return "progress " + progress_fraction_text(percent) + " " + one_line(event.title + " " + event.detail);
}

void print_plain_progress(const ProgressEvent& event) { print_line(plain_progress_line(event)); }

ProgressCallback print_condensed_progress() {
  struct Sink {
    std::mutex mutex;
    CondenseState state;
  };
  auto sink = std::make_shared<Sink>();
  return [sink](ProgressEvent event) {
    std::lock_guard<std::mutex> guard(sink->mutex);
    if (auto line = condense_tool_progress(sink->state, event)) print_line(*line);
  };
}

std::string text_or_empty(const Result<std::string>& read) { return read ? *read : std::string(); }

std::string build_identity() {
  return sha256_hex(sha256_hex(embedded_source_kit()) + ":" + std::string(build_values::kSdkCommit) + ":windows");
}

namespace {

namespace fs = std::filesystem;

std::string first_line(std::string_view text) {
  const auto end = text.find('\n');
  std::string_view line = text.substr(0, end);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(line);
}

// The second line of the build marker, without its line end; none when empty or missing.
std::optional<std::string> second_line(std::string_view text) {
  const auto first_end = text.find('\n');
  if (first_end == std::string_view::npos) return std::nullopt;
  std::string line = first_line(text.substr(first_end + 1));
  if (line.empty()) return std::nullopt;
  return line;
}

Result<bool> exists_checked(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return fail(path_error(ec, "Read {}", path));
  return status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

Status print_wrong_input(Status result) {
  if (!result) print_line("wrong-input game " + result.error().message());
  return result;
}

}  // namespace

Status run_headless_request(const CliRequest& request, const fs::path& running_launcher) {
  // 1. The data folder, created and in its canonical form.
  TRY_STATUS(refuse_linked_destination(request.data_folder));
  std::error_code ec;
  fs::create_directories(request.data_folder, ec);
  if (ec) return fail(path_error(ec, "Create {}", request.data_folder));
  TRY_ASSIGN(const fs::path root, canonicalize_plain(request.data_folder));
  const InstallLayout layout(root);

  // 2. Where the game copy lies.
  std::optional<fs::path> source;
  if (request.game_source) {
    TRY_ASSIGN(fs::path checked, check_game_source_location(*request.game_source, root));
    source = std::move(checked);
  }
  if (request.prepare) print_line("progress 0 Checking game files and installed version");

  const bool source_is_folder = source && fs::is_directory(*source, ec);
  if (source_is_folder) {
    auto verified = verify_game_executable(*source);
    TRY_STATUS(print_wrong_input(verified ? Status() : Status(std::unexpected(verified.error()))));
  }

  if (!request.prepare) {
    return run_setup_locked(std::nullopt, root, running_launcher, GameSource{}, SetupMode::play,
                            print_plain_progress);
  }

  // 6. Identity of this launcher build and of the given copy. An image that
  // the record does not know is hashed only where its digest is needed: at
  // once where it decides about the request, beside the extraction where it
  // is only recorded (a fresh import).
  const std::string identity = build_identity();
  std::optional<std::string> copy_digest;
  std::optional<ImageDigest> image;  // identity taken now, before any reading
  if (source_is_folder) {
    TRY_ASSIGN(std::string digest, sha256_hex_of_file(*source / "default.xex"));
    copy_digest = std::move(digest);
  } else if (source) {
    TRY_ASSIGN(image, look_up_image_digest(*source, layout.image_record()));
    if (!image->digest.empty()) copy_digest = image->digest;
  }
  const auto digest_now = [&]() -> Status {
    if (copy_digest) return {};
    TRY_STATUS(hash_image_when_unrecorded(*source, *image));
    copy_digest = image->digest;
    return {};
  };

  // 7. Claim, lock (held until the request ends) and recover.
  TRY_STATUS(claim_installation_folder(root));
  TRY_ASSIGN(const InstallationLock lock, lock_installation(root));
  // Every failure of the work reaches the job log: the pipeline writes its
  // own; one before it starts a new log, one after it goes below its lines.
  // A refusal of the request (another copy, terms not accepted, an unreadable
  // record) changes nothing in the folder, its log included.
  bool working = false;
  bool pipeline_ran = false;
  bool pipeline_failed = false;
  const auto pipeline = [&](const std::optional<fs::path>& kit, const GameSource& game_source, SetupMode mode,
                            ProgressCallback progress) -> Status {
    pipeline_ran = true;
    Status done = run_setup_pipeline(kit, root, running_launcher, game_source, mode, std::move(progress));
    pipeline_failed = !done;
    return done;
  };
  auto locked = [&]() -> Status {
    remove_leftover_temporaries(root);
    TRY_STATUS(recover_interrupted_publish(root));

    // 8-9. The markers of earlier runs.
    const std::string build_marker = text_or_empty(read_text_file(layout.build_record(), kSmallFileLimit));
    std::optional<std::string> recorded;
    TRY_ASSIGN(const bool copy_marker_exists, exists_checked(layout.copy_record()));
    if (copy_marker_exists) {
      TRY_ASSIGN(std::string text, read_text_file(layout.copy_record(), kSmallFileLimit));
      recorded = std::move(text);
    } else {
      recorded = second_line(build_marker);
    }

    // 10. The copy to record, and whether the given copy belongs to this folder.
    constexpr std::string_view kDifferentCopy =
        "This data folder contains a different copy. Use the original copy or a new data folder.";
    std::optional<std::string> to_record;
    TRY_ASSIGN(const bool game_exists, exists_checked(layout.game()));
    if (!game_exists) {
      to_record = copy_digest;
    } else if (!source) {
      to_record = recorded;
    } else if (recorded) {
      TRY_STATUS(digest_now());
      if (*recorded != *copy_digest) return fail(std::string(kDifferentCopy));
      to_record = copy_digest;
    } else if (source_is_folder) {
      TRY_ASSIGN(const std::string installed, sha256_hex_of_file(layout.game_executable()));
      if (installed != *copy_digest) return fail(std::string(kDifferentCopy));
      to_record = copy_digest;
    } else {
      return fail(
          "This installation has no recorded ISO. Omit --game to reuse it, select a matching extracted folder, or "
          "choose a new data folder.");
    }

    // Once the request goes to work, the image belongs here: its digest is
    // remembered. Only a time saving, so a record that cannot be written means
    // hashing next time.
    const auto remember_image = [&] {
      if (image && image->hashed) (void)remember_image_digest(layout.image_record(), *image);
    };

    // 11. Shaders only, for a current build.
    if (is_setup_complete(root) && has_game_and_tools(layout.release()) && first_line(build_marker) == identity) {
      print_line("progress 0 Preparing shaders for the existing build");
      working = true;
      remember_image();
      TRY_STATUS(pipeline(std::nullopt, GameSource{}, SetupMode::shaders,
                                    print_condensed_progress()));
      print_line("progress 1 Shaders ready");
      return {};
    }

    // 12. A full build.
    if (!request.accept_msvc_license || !request.accept_windows_sdk_license)
      return fail(
          "Accept the Microsoft C++ tools and Windows SDK terms before building: pass --accept-msvc-license and "
          "--accept-windows-sdk-license.");
    const SetupMode mode = is_launcher_installation(root) ? SetupMode::repair : SetupMode::install;
    working = true;
    remember_image();
    if (game_exists && to_record && !copy_marker_exists)
      TRY_STATUS(write_file_atomically(layout.copy_record(), *to_record));
    TRY_ASSIGN(const bool build_marker_exists, exists_checked(layout.build_record()));
    if (build_marker_exists && fs::is_regular_file(layout.build_record(), ec)) {
      // An interrupted build must never be taken for a current one.
      fs::remove(layout.build_record(), ec);
      if (ec) return fail(path_error(ec, "Remove {}", layout.build_record()));
    }
    GameSource game_source;
    if (source) {
      game_source.path = source;
      game_source.copy_digest = to_record;
    }
    // A fresh import from an image the record does not know: the image is
    // hashed while the pipeline extracts it, and the pipeline waits for the
    // digest before it commits the imported copy. Every way out of here
    // stops and joins the hashing.
    if (!game_exists && source && !copy_digest)
      game_source.copy_digest_pending = std::make_shared<BackgroundFileDigest>(*source);
    print_line("progress 0 Step 1/" + std::to_string(kStepTotal) + " · Unpacking game source");
    TRY_ASSIGN(const fs::path kit, unpack_source_kit(layout.cache() / "source"));
    const Status built = pipeline(kit, game_source, mode, print_condensed_progress());
    // An image hashed by now is remembered whatever became of the build; a
    // successful one has committed the import, which waited for the digest.
    if (game_source.copy_digest_pending) {
      if (auto digest = game_source.copy_digest_pending->digest_if_done()) {
        image->digest = *digest;
        image->hashed = true;
        to_record = std::move(digest);
        remember_image();
      }
    }
    TRY_STATUS(built);
    TRY_STATUS(write_file_atomically(layout.build_record(), identity + "\n" + to_record.value_or("")));
    print_line("progress 1 Installation complete");
    return {};
  };
  Status result = locked();
  if (!result && working && !pipeline_failed) record_job_failure(root, result.error(), !pipeline_ran);
  return result;
}

}  // namespace morvanta
