/*
 * Turns the answer to the latest-release request into a Release and decides whether its launcher
 * download can be used. The text goes through read_release_json, where nlohmann's parser drives
 * ReleaseReader event by event, and parse_latest_release then refuses drafts, pre-releases and
 * tags that are not plain versions. choose_launcher_asset works on that result and accepts an
 * asset by its name, digest, size and exact address. Problems on this path travel back as Result
 * errors, with the reader's detail chained under a general sentence. Wording a failed request and
 * reading the installed game version stand apart from it.
 */
#include "update/release.h"

#include <array>
#include <exception>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "core/files.h"
#include "install/layout.h"
#include "platform/platform.h"

#ifndef MORVANTA_RELEASE_API_BASE
// This and the four settings below give way to a value the build defines beforehand. A slash is
// put after both addresses when they are joined, so an override that ends in one would double it.
#define MORVANTA_RELEASE_API_BASE "https://api.example.invalid"
#endif
#ifndef MORVANTA_REPO_OWNER
#define MORVANTA_REPO_OWNER "morvanta"
#endif
#ifndef MORVANTA_REPO_NAME
#define MORVANTA_REPO_NAME "brisquel-launcher"
#endif
#ifndef MORVANTA_REPO_WEB_URL
// choose_launcher_asset compares an address built on this value with the asset's own, character by
// character. An override must therefore match the published download links in spelling and case,
// or the launcher is refused.
#define MORVANTA_REPO_WEB_URL "https://code.example.invalid/morvanta/brisquel-launcher"
#endif
#ifndef MORVANTA_VERSION_TEXT
#define MORVANTA_VERSION_TEXT "0.0.0"
#endif

namespace morvanta {

std::string_view release_api_base() { return MORVANTA_RELEASE_API_BASE; }
std::string_view repository_owner() { return MORVANTA_REPO_OWNER; }
std::string_view repository_name() { return MORVANTA_REPO_NAME; }
std::string_view repository_web_address() { return MORVANTA_REPO_WEB_URL; }

std::string latest_release_address() {
  return fill("{}/repos/{}/{}/releases/latest",
              {release_api_base(), repository_owner(), repository_name()});
}

std::string release_user_agent() {
  // Only the white space around the version text is trimmed, so a trailing line break cannot end
  // up in the header value.
  std::string agent = "Morvanta-Brisquel-Tarvex-Launcher/";
  agent += trim_white(MORVANTA_VERSION_TEXT);
  return agent;
}

// choose_launcher_asset compares this with the asset names exactly, case included, so a published
// file named differently counts as absent.
std::string launcher_asset_name() { return platform::program_name("Morvanta-Brisquel-Launcher"); }

namespace {

constexpr std::string_view kUnreadableResponse = "The release response could not be read.";
constexpr std::string_view kNoStableRelease = "No stable release was returned.";
constexpr std::string_view kUnsupportedTag = "The release has an unsupported version tag.";
constexpr std::string_view kNoLauncherAsset =
    "This release does not contain a launcher for this platform. Open View release to check its downloads.";
constexpr std::string_view kNoSha256 = "The launcher download has no SHA-256.";
constexpr std::string_view kInvalidAsset = "The launcher download has no valid GitHub URL or SHA-256.";
constexpr std::string_view kRateLimited =
    "GitHub limited update checks. Try again later or use View release.";
// The one sentence here with a placeholder: it has to pass through fill with the status code.
constexpr std::string_view kHttpStatus = "GitHub returned HTTP {}. Try again later or use View release.";
constexpr std::string_view kUnreachable =
    "Couldn't reach GitHub. Check your connection or use View release.";

// Arrays and objects at this depth (the top-level value being depth 1) are refused.
constexpr int kNestingLimit = 128;
// Reader messages may quote input; keep them short enough for a status line and a log.
constexpr std::size_t kMaxReaderMessage = 300;

using Json = nlohmann::json;

// The values double as indexes into Frame::seen, which has ten places for these ten members. A new
// member needs a larger array there, a case in field_name and an entry in lookup.
enum class Field {
  unknown,
  tag_name,
  body,
  draft,
  prerelease,
  assets,
  name,
  browser_download_url,
  digest,
  size,
};

// Serves both ways: lookup matches incoming member names against it, and the error messages quote
// it.
constexpr std::string_view field_name(Field f) {
  switch (f) {
    case Field::tag_name: return "tag_name";
    case Field::body: return "body";
    case Field::draft: return "draft";
    case Field::prerelease: return "prerelease";
    case Field::assets: return "assets";
    case Field::name: return "name";
    case Field::browser_download_url: return "browser_download_url";
    case Field::digest: return "digest";
    case Field::size: return "size";
    case Field::unknown: break;
  }
  // An empty JSON member name is not mistaken for `unknown`, because lookup compares with named
  // fields alone.
  return "";
}

// SAX reader of one Release. nlohmann's own DOM keeps the last of two equal
// member names silently, so duplicates, types and depth are judged here while
// the parser itself judges the JSON grammar and what follows the value.
class ReleaseReader {
public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // Filled while parsing goes on, so after a failure it holds whatever was read up to then and
  // must not be used. Members missing from the JSON are no error and keep their defaults, such as
  // an empty tag_name or a size of 0.
  Release release;
  // Set before a handler returns false, which makes the parser stop at once.
  std::string error;

  bool null() { return scalar(Kind::null, "null"); }
  bool boolean(bool value) {
    // A typed value is taken only outside skipped members and directly inside an object; whatever
    // is left over goes to scalar, which ignores or refuses it.
    if (skip_depth_ == 0 && !frames_.empty() && frames_.back().kind != FrameKind::assets) {
      if (pending_ == Field::draft) { release.draft = value; return done_value(); }
      if (pending_ == Field::prerelease) { release.prerelease = value; return done_value(); }
    }
    return scalar(Kind::boolean, value ? "boolean `true`" : "boolean `false`");
  }
  bool number_integer(number_integer_t value) {
    // nlohmann reports integers written with a minus sign here, "-0" included.
    return scalar(Kind::number, "integer `" + std::to_string(value) + "`");
  }
  bool number_unsigned(number_unsigned_t value) {
    // The size is accepted from this handler alone, so -1 or 3.0 arrives at one of the other
    // number handlers and ends as a type error.
    if (skip_depth_ == 0 && !frames_.empty() && frames_.back().kind == FrameKind::asset &&
        pending_ == Field::size) {
      release.assets.back().size = value;
      return done_value();
    }
    return scalar(Kind::number, "integer `" + std::to_string(value) + "`");
  }
  bool number_float(number_float_t, const string_t& text) {
    // The text is the number as written in the input and can be of any length, hence the clipping.
    return scalar(Kind::number, "floating point `" + clip(text) + "`");
  }
  bool string(string_t& value) {
    if (skip_depth_ == 0 && !frames_.empty() && frames_.back().kind != FrameKind::assets) {
      switch (pending_) {
        case Field::tag_name: release.tag_name = std::move(value); return done_value();
        case Field::body: release.body = std::move(value); return done_value();
        // `name`, like the other asset fields, becomes pending only inside an asset object, and
        // start_object has appended an element by then, so back() exists.
        case Field::name: release.assets.back().name = std::move(value); return done_value();
        case Field::browser_download_url:
          release.assets.back().browser_download_url = std::move(value);
          return done_value();
        case Field::digest: release.assets.back().digest = std::move(value); return done_value();
        default: break;
      }
    }
    return scalar(Kind::string, "string");
  }
  // The SAX interface requires this handler, though JSON text has no binary values.
  bool binary(binary_t&) { return scalar(Kind::string, "byte array"); }

  bool start_object(std::size_t) {
    // Depth is counted before anything else, skipped values included, because leave() takes one
    // off at every closing bracket.
    if (!enter()) return false;
    if (skip_depth_ > 0) { ++skip_depth_; return true; }
    if (frames_.empty()) {
      frames_.push_back({FrameKind::release, {}});
      return true;
    }
    if (frames_.back().kind == FrameKind::assets) {
      // The new element is the one that the value handlers reach through assets.back() until the
      // next asset begins.
      release.assets.emplace_back();
      frames_.push_back({FrameKind::asset, {}});
      return true;
    }
    // Skipping starts at 1 and follows the nesting: for an unread member with the value {"a":{}}
    // the count goes 1, 2, 1, 0, and reading resumes at 0.
    if (pending_ == Field::unknown) { skip_depth_ = 1; return true; }
    return type_error("map");
  }
  bool end_object() { return leave(); }

  bool start_array(std::size_t) {
    if (!enter()) return false;
    if (skip_depth_ > 0) { ++skip_depth_; return true; }
    // The top-level value has to be an object, so an answer that is a list of releases is refused.
    if (frames_.empty()) return type_error("sequence");
    if (frames_.back().kind == FrameKind::assets) return type_error("sequence");
    if (pending_ == Field::assets) {
      frames_.push_back({FrameKind::assets, {}});
      // The elements belong to the array and not to the `assets` member, so no field is pending
      // until an asset's own key arrives.
      pending_ = Field::unknown;
      return true;
    }
    if (pending_ == Field::unknown) { skip_depth_ = 1; return true; }
    return type_error("sequence");
  }
  bool end_array() { return leave(); }

  bool key(string_t& name) {
    if (skip_depth_ > 0) return true;
    // A key occurs only inside an object, and an object that is not skipped has pushed its frame,
    // so frames_ is not empty here.
    Frame& frame = frames_.back();
    const Field field = lookup(frame.kind, name);
    pending_ = field;
    // Unread members may repeat freely. For the others, {"draft":false,"draft":true} fails, while
    // two assets may each have a `name` because `seen` belongs to one frame.
    if (field == Field::unknown) return true;
    bool& seen = frame.seen[static_cast<std::size_t>(field)];
    if (seen) {
      error = fill("duplicate field `{}`", {field_name(field)});
      return false;
    }
    seen = true;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    std::string_view text = ex.what();
    // "[json.exception.parse_error.101] parse error at line 1, ..." -> "parse error at line 1, ..."
    if (!text.empty() && text.front() == '[') {
      if (auto close = text.find("] "); close != std::string_view::npos) text.remove_prefix(close + 2);
    }
    error = clip(text);
    return false;
  }

private:
  enum class FrameKind { release, assets, asset };
  enum class Kind { null, boolean, number, string };
  struct Frame {
    FrameKind kind;
    std::array<bool, 10> seen;
  };

  static Field lookup(FrameKind kind, std::string_view name) {
    // Names count only at their own level: a `name` directly in the release is unknown and
    // skipped, whereas inside an asset it is read.
    if (kind == FrameKind::release) {
      for (Field f : {Field::tag_name, Field::body, Field::draft, Field::prerelease, Field::assets})
        if (name == field_name(f)) return f;
    } else if (kind == FrameKind::asset) {
      for (Field f : {Field::name, Field::browser_download_url, Field::digest, Field::size})
        if (name == field_name(f)) return f;
    }
    return Field::unknown;
  }

  static std::string clip(std::string_view text) {
    // The cut is made in bytes and may split a character, so it comes before utf8_lossy and not
    // after it.
    std::string out = utf8_lossy(text.substr(0, kMaxReaderMessage));
    if (text.size() > kMaxReaderMessage) out += "...";
    return out;
  }

  bool done_value() {
    pending_ = Field::unknown;
    return true;
  }

  // A scalar that no typed field took: fine when skipped or for a nullable field.
  bool scalar(Kind kind, const std::string& what) {
    // The order matters: skipped values pass first, then a bare top-level value and a non-object
    // in `assets` are refused, and only then does the pending field decide.
    if (skip_depth_ > 0) return true;
    if (frames_.empty()) return type_error(what);
    if (frames_.back().kind == FrameKind::assets) return type_error(what);
    if (pending_ == Field::unknown) return true;
    // The optional stays unset. Null for another known field is an error, for example "invalid
    // type: null, expected a boolean for `draft`".
    if (kind == Kind::null && (pending_ == Field::body || pending_ == Field::digest)) {
      return done_value();  // null means absent
    }
    return type_error(what);
  }

  bool type_error(const std::string& what) {
    std::string expected;
    // The place of the value decides the wording: the top level and the elements of `assets` have
    // no member name to quote, so these two come before the switch.
    if (frames_.empty()) {
      expected = "struct Release";
    } else if (frames_.back().kind == FrameKind::assets) {
      expected = "struct Asset";
    } else {
      switch (pending_) {
        case Field::draft:
        case Field::prerelease: expected = "a boolean"; break;
        case Field::size: expected = "u64"; break;
        case Field::assets: expected = "a sequence"; break;
        case Field::body:
        case Field::digest: expected = "a string or null"; break;
        default: expected = "a string"; break;
      }
      expected += fill(" for `{}`", {field_name(pending_)});
    }
    error = fill("invalid type: {}, expected {}", {what, expected});
    return false;
  }

  bool enter() {
    // With the limit at 128, the 127th open bracket is still accepted and the 128th ends the
    // parse.
    if (++depth_ >= kNestingLimit) {
      error = "recursion limit exceeded";
      return false;
    }
    return true;
  }

  bool leave() {
    --depth_;
    // A skipped object or array never pushed a frame, so only the count goes down. Popping here
    // would remove the frame of the enclosing object.
    if (skip_depth_ > 0) {
      --skip_depth_;
      if (skip_depth_ == 0) pending_ = Field::unknown;
      return true;
    }
    // Closing an asset makes the `assets` frame current again, ready for the next element.
    frames_.pop_back();
    pending_ = Field::unknown;
    return true;
  }

  std::vector<Frame> frames_;
  // The field whose value comes next. It is set by key() and goes back to `unknown` once the value
  // is taken or its object or array closes.
  Field pending_ = Field::unknown;
  int depth_ = 0;
  int skip_depth_ = 0;  // > 0 while inside the value of a member we do not read
};

Result<Release> read_release_json(std::string_view body) {
  ReleaseReader reader;
  // nlohmann's lexer takes a NUL byte for the end of the input; raw NUL is never
  // valid JSON (not even inside strings), so anything after one must not be ignored.
  if (const auto nul = body.find('\0'); nul != std::string_view::npos) {
    return fail(Error(std::string(kUnreadableResponse),
                      Error(fill("unexpected NUL byte at offset {}", {std::to_string(nul)}))));
  }
  bool ok = false;
  try {
    ok = Json::sax_parse(body, &reader, nlohmann::json::input_format_t::json, /*strict=*/true,
                         /*ignore_comments=*/false);
  } catch (const std::exception& ex) {
    // An exception from the parser or a handler, such as a failed allocation, becomes an ordinary
    // error result and does not reach the caller.
    reader.error = ex.what();
    ok = false;
  }
  if (!ok) {
    if (reader.error.empty()) reader.error = "unexpected end of the response";
    return fail(Error(std::string(kUnreadableResponse), Error(std::move(reader.error))));
  }
  return std::move(reader.release);
}

// Upper-case digits are refused because digests are later compared as plain text. Empty text
// passes, so the caller checks the length itself.
bool is_lower_hex(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Takes off one letter at most: "v1.2.3" becomes "1.2.3", but "vv1.2.3" keeps a "v" for
// parse_semver to judge.
std::string_view drop_one_v(std::string_view text) {
  if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return text;
}

}  // namespace

Result<Release> parse_latest_release(std::string_view body) {
  TRY_ASSIGN(Release release, read_release_json(body));
  // Checked before the tag, so a draft with an odd tag is reported as no stable release.
  if (release.draft || release.prerelease) return fail(std::string(kNoStableRelease));
  // The parsed version is dropped; this call only makes sure that a returned release has a usable
  // tag.
  TRY_STATUS(parse_release_version(release.tag_name));
  return release;
}

Result<SemVer> parse_release_version(std::string_view tag) {
  TRY_ASSIGN(SemVer version, parse_semver(drop_one_v(tag)));
  // "v1.2.3-rc.1" and "1.2.3+5" are valid versions and get this message, while text that is no
  // version at all keeps the error of parse_semver.
  if (!version.pre_release.empty() || !version.build.empty()) return fail(std::string(kUnsupportedTag));
  return version;
}

Result<bool> is_release_newer(std::string_view tag, std::string_view version) {
  TRY_ASSIGN(const SemVer released, parse_release_version(tag));
  TRY_ASSIGN(const SemVer other, parse_semver(drop_one_v(version)));
  // Numbers are compared as numbers: "v1.10.0" is newer than "1.9.3". Equal versions give false.
  return compare_semver(released, other) > 0;
}

Result<ChosenLauncherAsset> choose_launcher_asset(const Release& release) {
  const std::string wanted = launcher_asset_name();
  const Asset* chosen = nullptr;
  for (const Asset& asset : release.assets) {
    if (asset.name != wanted) continue;
    // Two assets with the wanted name leave no way to tell which is right, so neither is taken.
    if (chosen) return fail(std::string(kNoLauncherAsset));
    chosen = &asset;
  }
  if (!chosen) return fail(std::string(kNoLauncherAsset));

  constexpr std::string_view kPrefix = "sha256:";
  const std::optional<std::string>& digest = chosen->digest;
  if (!digest || !std::string_view(*digest).starts_with(kPrefix)) return fail(std::string(kNoSha256));

  // The tag goes in unchanged, with its "v" if it has one: <web
  // address>/releases/download/v1.4.0/<asset name>.
  const std::string expected_url = fill("{}/releases/download/{}/{}",
                                        {repository_web_address(), release.tag_name, chosen->name});
  const std::string_view hex = std::string_view(*digest).substr(kPrefix.size());
  // The prefix has 7 characters, so the whole digest must have 71. A size of 0 also covers an
  // asset whose JSON gave none.
  if (digest->size() != kPrefix.size() + 64 || !is_lower_hex(hex) || chosen->size == 0 ||
      chosen->browser_download_url != expected_url) {
    return fail(std::string(kInvalidAsset));
  }
  return ChosenLauncherAsset{*chosen, std::string(hex)};
}

Error describe_release_request_error(const ReleaseRequestFailure& failure) {
  std::string sentence;
  if (failure.http_status) {
    const int status = *failure.http_status;
    // These two statuses are worded as a rate limit; 500, for example, is quoted by number
    // instead.
    sentence = (status == 403 || status == 429)
                   ? std::string(kRateLimited)
                   : fill(kHttpStatus, {std::to_string(status)});
  } else {
    sentence = std::string(kUnreachable);
  }
  return Error(std::move(sentence));
}

std::string read_installed_game_version(const std::filesystem::path& installation_folder) {
  const auto file = InstallLayout(installation_folder).release() / "tarvex-version.txt";
  auto bytes = read_file_bytes(file, kSmallFileLimit);
  // The loop below steps by lead bytes and relies on valid UTF-8, so other bytes are turned away
  // first.
  if (!bytes || !is_valid_utf8(*bytes)) return std::string(kUnknownGameVersion);
  const std::string_view text = trim_white(*bytes);
  // The limit of 80 counts bytes after trimming, not characters.
  if (text.empty() || text.size() > 80) return std::string(kUnknownGameVersion);
  // Any inner white space (blank, tab, no-break space ...) makes it no version word.
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the character. Testing whole characters finds white space
    // of several bytes, such as the two-byte no-break space, which single bytes would not reveal.
    const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (trim_white(text.substr(i, len)).empty()) return std::string(kUnknownGameVersion);
    i += len;
  }
  return std::string(text);
}

}  // namespace morvanta
