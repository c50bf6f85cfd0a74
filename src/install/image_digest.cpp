/*
 * Finds a disc image's SHA-256 either in a one-line record or by reading the whole image. Look-up
 * takes the image's identity first and accepts the recorded digest only if every identity field
 * agrees; otherwise the digest stays empty, which tells the hashing step to run. Saving the record
 * is left to the caller.
 */
#include "install/image_digest.h"

#include <charconv>
#include <string_view>

#include "base/text.h"
#include "core/files.h"

namespace morvanta {

namespace {

// One line: device inode size modified-ns changed-ns digest.
std::string record_text(const ImageDigest& image) {
  // parse_record reads the fields in this same order. No line feed may follow the digest, because
  // the rest of the text must be exactly 64 characters.
  const platform::FileIdentity& id = image.identity;
  return std::to_string(id.device) + " " + std::to_string(id.inode) + " " + std::to_string(id.size) + " " +
         std::to_string(id.modified_ns) + " " + std::to_string(id.changed_ns) + " " + image.digest;
}

template <class Number>
bool take_number(std::string_view& text, Number& value) {
  // Overflow, a missing number or a missing blank fails. From "12 7 " it takes 12 and leaves "7 ".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() + text.size() || *end != ' ') return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  return true;
}

bool is_digest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::optional<ImageDigest> parse_record(std::string_view text) {
  ImageDigest image;
  platform::FileIdentity& id = image.identity;
  if (!take_number(text, id.device) || !take_number(text, id.inode) || !take_number(text, id.size) ||
      !take_number(text, id.modified_ns) || !take_number(text, id.changed_ns) || !is_digest(text))
    return std::nullopt;
  image.digest = std::string(text);
  return image;
}

}  // namespace

Result<ImageDigest> look_up_image_digest(const fs::path& image, const fs::path& record) {
  auto identity = platform::file_identity(image);
  // An image without an identity is an error, whereas a bad record merely leads to hashing.
  if (!identity) return fail(std::move(identity).error().context(fill("Read {}", {path_text(image)})));
  if (auto text = read_text_file(record)) {
    if (auto recorded = parse_record(*text); recorded && recorded->identity == *identity) return *recorded;
  }
  return ImageDigest{std::string(), *identity, false};
}

Status hash_image_when_unrecorded(const fs::path& image, ImageDigest& found) {
  if (!found.digest.empty()) return {};
  TRY_ASSIGN(found.digest, sha256_hex_of_file(image));
  // Set only after hashing succeeded, so callers can tell a new digest from a recorded one.
  found.hashed = true;
  return {};
}

Result<ImageDigest> image_digest(const fs::path& image, const fs::path& record) {
  TRY_ASSIGN(ImageDigest found, look_up_image_digest(image, record));
  TRY_STATUS(hash_image_when_unrecorded(image, found));
  return found;
}

// The digest must be filled in, as a record without one is rejected when read. If the image
// changed while it was hashed, the earlier identity no longer matches and the next look-up hashes
// again.
Status remember_image_digest(const fs::path& record, const ImageDigest& image) {
  return write_file_atomically(record, record_text(image));
}

}  // namespace morvanta
