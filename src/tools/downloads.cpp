/*
 * Fetches pinned packages, checks them against a SHA-256 digest and unpacks them into folders that
 * get their final name by a rename. The package routine looks for an unpacked package first, then
 * for a complete archive, and goes to the network only when neither serves and no bytes were
 * handed in. The downloader sends its requests in a loop, taking the first resume offset from the
 * size of the file on disk. Its two callbacks share the loop's local variables: the answer
 * callback opens the file that the body callback writes to.
 */
#include "tools/downloads.h"

#include <chrono>
#include <cstdio>

#include "base/text.h"
#include "core/files.h"
#include "core/test_hooks.h"
#include "packages/archive.h"
#include "platform/platform.h"
#include "tools/http.h"

namespace morvanta {

namespace {

// Either letter case passes, so the caller lowercases the digest before comparing it with a
// computed one.
bool is_hex_digest(std::string_view digest) {
  if (digest.size() != 64) return false;
  for (char c : digest)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::string one_decimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

bool is_visible_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
  return true;
}

Result<std::uint64_t> parse_range_number(std::string_view text) {
  if (auto value = parse_whole_number(text)) return *value;
  return fail(fill("Invalid number in download range: \"{}\"", {text}));
}

struct ContentRange {
  std::uint64_t start, end, total;
};

Result<ContentRange> parse_content_range(const std::optional<std::string>& header) {
  constexpr std::string_view kInvalid = "The download server returned an invalid resume range.";
  if (!header || !is_visible_ascii(*header)) return fail(std::string(kInvalid));
  std::string_view text = *header;
  if (!text.starts_with("bytes ")) return fail(std::string(kInvalid));
  text.remove_prefix(6);
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return fail("Invalid download range");
  const std::string_view span = text.substr(0, slash), total = text.substr(slash + 1);
  const auto dash = span.find('-');
  if (dash == std::string_view::npos) return fail("Invalid download range");
  TRY_ASSIGN(const std::uint64_t s, parse_range_number(span.substr(0, dash)));
  TRY_ASSIGN(const std::uint64_t e, parse_range_number(span.substr(dash + 1)));
  TRY_ASSIGN(const std::uint64_t t, parse_range_number(total));
  return ContentRange{s, e, t};
}

}  // namespace

bool is_single_file_address(std::string_view url) {
  if constexpr (!platform::kExeSuffix.empty()) return url.ends_with(platform::kExeSuffix);
  std::string_view path = url;
  if (const auto cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
  // An address with no path after the host must give an empty path, or the host name could pass as
  // the last segment. A path of "/v1.2/tool?x=1" gives the segment "tool" and true, as dots in
  // folders do not count; "/v1.2/tool.zip" gives false.
  const auto scheme = path.find("://");
  if (scheme != std::string_view::npos) {
    const auto slash = path.find('/', scheme + 3);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  const auto last = path.rfind('/');
  const std::string_view segment = last == std::string_view::npos ? path : path.substr(last + 1);
  return !segment.empty() && segment.find('.') == std::string_view::npos;
}

// Each pass of the loop sends one request, then ends the call, starts over from zero after a 416,
// or continues where a shorter range ended. The file on disk is not changed until an answer has
// been accepted.
Status download_resumable(JobContext& context, std::string_view url, const std::filesystem::path& destination,
                          std::string_view name) {
  using Clock = std::chrono::steady_clock;
  TRY_STATUS(refuse_linked_destination(destination));
  std::error_code ec;
  std::uint64_t offset = 0;
  if (const auto size = std::filesystem::file_size(destination, ec); !ec) offset = size;
  bool retried = false;
  std::optional<std::uint64_t> earlier_total;
  const std::string title = "Downloading " + std::string(name);

  for (;;) {
    bool start_over = false;
    bool has_length = false;
    std::uint64_t expected_end = 0, total = 0, downloaded = offset;
    platform::File file;
    Clock::time_point started, last_report;

    HttpRequest request;
    request.url = std::string(url);
    request.user_agent = std::string(kDownloadUserAgent);
    if (offset > 0) request.headers.push_back("Range: bytes=" + std::to_string(offset) + "-");

    auto on_answer = [&](const HttpAnswer& answer) -> Status {
      // The server has nothing to send at this offset, so the next pass asks without a range. The
      // error only stops the transfer, since the loop tests start_over before the result. With the
      // offset at 0, another 416 is reported as an ordinary status error.
      if (answer.status == 416 && offset > 0 && !retried) {
        start_over = true;
        return fail("start over");
      }
      if (answer.status == 200) {
        // A 200 carries the file from its first byte even when a range was asked for, so the old
        // bytes must be overwritten, not appended to.
        offset = 0;
        if (auto length = answer.content_length()) {
          has_length = true;
          expected_end = total = *length;
        }
      } else if (answer.status == 206) {
        TRY_ASSIGN(const ContentRange range, parse_content_range(answer.header("content-range")));
        const auto length = answer.content_length();
        // The range must begin exactly where the file ends, or appending would leave a gap or
        // repeat bytes. With offset 100, "bytes 100-199/500" needs a Content-Length of 199 - 100 +
        // 1 = 100. On a continued pass the total must match the earlier one, because a changed
        // total means a different file.
        if (range.start != offset || range.end < range.start || range.end >= range.total ||
            (retried && earlier_total && range.total != *earlier_total) || !length ||
            *length != range.end - range.start + 1)
          return fail("The download server returned an invalid resume range.");
        has_length = true;
        expected_end = range.end + 1;
        total = range.total;
      } else if (answer.status >= 400) {
        return fail(http_status_error(answer.status, url));
      } else {
        return fail("Unexpected download response.");
      }
      if (has_length) earlier_total = total;
      TRY_ASSIGN(file, platform::open_file(destination, offset > 0 ? platform::OpenMode::append_existing
                                                                    : platform::OpenMode::write_truncate));
      downloaded = offset;
      started = last_report = Clock::now();
      return {};
    };

    auto on_body = [&](std::string_view chunk) -> Status {
      TRY_STATUS(file.write_all(chunk));
      downloaded += chunk.size();
      const auto now = Clock::now();
      if (now - last_report >= std::chrono::nanoseconds(200'000'000) || (has_length && downloaded == total)) {
        // The floor of 0.1 seconds keeps the first chunk from being divided by almost nothing. The
        // rate counts this pass alone: resumed at 10 MiB and at 12 MiB one second later, it shows
        // 2.0 MiB/s.
        const double seconds = std::max(std::chrono::duration<double>(now - started).count(), 0.1);
        const double rate = static_cast<double>(downloaded - offset) / seconds / 1048576.0;
        std::string detail = one_decimal(static_cast<double>(downloaded) / 1048576.0) + " MiB";
        if (has_length) detail += " / " + one_decimal(static_cast<double>(total) / 1048576.0) + " MiB";
        detail += "  |  " + one_decimal(rate) + " MiB/s";
        const std::int32_t percent =
            has_length && total != 0 ? static_cast<std::int32_t>(std::min<std::uint64_t>(downloaded * 100 / total, 100))
                                     : -1;
        report_progress(context, title, detail, percent);
        last_report = now;
      }
      return {};
    };

    auto done = http_get(request, on_answer, on_body);
    if (start_over) {
      offset = 0;
      continue;
    }
    // A connection that closes early ends the body. With a known length the
    // check below tells; without one (a cut chunked answer) only the client
    // knows, and its error keeps the partial file for the next call to resume.
    if (!done && (done.error().kind != HttpFailure::partial_body || !has_length))
      return fail(std::move(done).error().error);
    if (!file.is_open()) {
      // The answer was accepted but carried no body: an empty file.
      TRY_ASSIGN(file, platform::open_file(destination, platform::OpenMode::write_truncate));
    }
    file.close();
    if (has_length) {
      // After a 206 expected_end can be below total: "bytes 100-199/500" is whole at 200, and the
      // next pass asks from 200 on. Stopping short of expected_end is an error, but the bytes
      // received stay on disk for a later call.
      if (downloaded != expected_end) return fail(fill("Download interrupted. Retry to resume {}.", {name}));
      if (downloaded != total) {
        offset = downloaded;
        retried = true;
        continue;
      }
    }
    return {};
  }
}

Result<std::filesystem::path> ensure_tool_package(JobContext& context, std::string_view name, std::string_view url,
                                                  std::string_view sha256, std::string_view layout_path,
                                                  const std::filesystem::path& root,
                                                  std::optional<std::string_view> bytes) {
  namespace fs = std::filesystem;
  if (!is_hex_digest(sha256)) return fail("Invalid package digest.");
  const std::string digest = ascii_lower(sha256);
  TRY_STATUS(refuse_linked_destination(root));
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return fail(path_error(ec, "Create {}", root));

  TRY_ASSIGN(const fs::path layout, check_archive_entry_path(layout_path));
  // Part of the digest is in the name, so a changed pin gets its own folder and download file
  // instead of meeting those of the old one.
  const std::string folder_name = std::string(name) + "-" + digest.substr(0, 12);
  const fs::path package_folder = root / folder_name;
  const fs::path proof = package_folder / layout;
  TRY_STATUS(refuse_linked_destination(proof));
  const bool single_file = is_single_file_address(url);

  // symlink_status does not follow links, so a link in place of the proof file does not count as
  // cached. A single-file package is its own proof and can be hashed again; for an archive the
  // digest covers the packed file, so the proof's presence has to do.
  if (fs::is_regular_file(fs::symlink_status(proof, ec))) {
    bool cached = true;
    if (single_file) {
      TRY_ASSIGN(const std::string actual, sha256_hex_of_file(proof));
      cached = actual == digest;
    }
    if (cached) {
      report_progress(context, name, "Using cached tools", 100);
      return proof;
    }
  }

  TRY_ASSIGN(TempFolder unpacking, TempFolder::create_in(root));
  // Kept outside the temporary folder under a fixed name, so that a later call finds a partial or
  // complete download again.
  const fs::path download = root / (folder_name + ".download");
  if (bytes) {
    TRY_STATUS(write_file_atomically(download, *bytes));
  } else {
    bool reuse = false;
    if (fs::is_regular_file(fs::symlink_status(download, ec))) {
      auto existing = sha256_hex_of_file(download);
      // A complete archive left by an earlier call needs no request. If it cannot be hashed, it
      // goes to the downloader like a partial one.
      reuse = existing && *existing == digest;
    }
    if (!reuse) TRY_STATUS(download_resumable(context, url, download, name));
  }

  report_progress(context, "Verifying " + std::string(name), "Checking SHA-256", -1);
  TRY_ASSIGN(const std::string actual, sha256_hex_of_file(download));
  if (actual != digest) {
    // Bytes with the wrong digest must go, or the next call would resume from them and fail again.
    if (!fs::remove(download, ec) && ec) return fail(path_error(ec, "Remove {}", download));
    return fail(fill("The {} download failed its integrity check.", {name}));
  }

  report_progress(context, "Unpacking " + std::string(name), "Extracting verified download", -1);
  const fs::path unpacked_proof = unpacking.path() / layout;
  if (single_file) {
    fs::create_directories(unpacked_proof.parent_path(), ec);
    if (ec) return fail(path_error(ec, "Create {}", unpacked_proof.parent_path()));
    fs::copy_file(download, unpacked_proof, fs::copy_options::overwrite_existing, ec);
    if (ec) return fail(path_error(ec, "Copy {}", download));
    TRY_STATUS(platform::make_executable(unpacked_proof));
  } else if (url.ends_with(".zip") || url.ends_with(".vsix") || url.ends_with(".nupkg")) {
    TRY_ASSIGN(platform::File archive, platform::open_file(download, platform::OpenMode::read));
    TRY_STATUS(extract_zip_package(std::move(archive), unpacking.path()));
  } else if (url.ends_with(".tar.gz")) {
    TRY_STATUS(extract_compiler_tarball(download, unpacking.path()));
  } else {
    return fail(fill("Unsupported package format: {}", {name}));
  }

  if (!fs::is_regular_file(fs::symlink_status(unpacked_proof, ec)))
    return fail(fill("The {} download is incomplete.", {name}));

  // A folder found here did not pass the cache test above. It is moved to a unique name because a
  // rename cannot replace a folder that has contents.
  if (fs::symlink_status(package_folder, ec).type() != fs::file_type::not_found) {
    const fs::path aside = root / ("incomplete-" + random_uuid_v4());
    fs::rename(package_folder, aside, ec);
    if (ec) return fail(path_error(ec, "Move {}", package_folder));
  }
  // The package is unpacked but does not have its final name yet. The archive is still on disk, so
  // a call that stops here can be repeated without a new download.
  test_hooks::fault_point("package-unpacked");
  if (Status moved = rename_with_retry(unpacking.path(), package_folder); !moved)
    return fail(path_error(std::move(moved).error(), "Move {}", unpacking.path()));
  unpacking.persist();
  if (!fs::remove(download, ec) && ec) return fail(path_error(ec, "Remove {}", download));
  return proof;
}

Result<std::filesystem::path> ensure_listed_tool_package(JobContext& context, const ToolPackage& row,
                                                         const std::filesystem::path& root) {
  return ensure_tool_package(context, row.name, row.url, row.sha256, row.layout_path, root);
}

}  // namespace morvanta
