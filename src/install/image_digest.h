#pragma once
// The game-copy digest of a disc image, remembered with the image's identity so
// that an unchanged image (a real one is 7-8 GB) is not read again at every
// --prepare. Any difference of device, inode, size, modification or change
// time means another image, which is hashed.
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "core/install_paths.h"
#include "platform/platform.h"

namespace morvanta {

struct ImageDigest {
  std::string digest;                // lower-case hexadecimal SHA-256 of the whole image
  platform::FileIdentity identity;   // taken before the image was read
  bool hashed = false;               // read now, not taken from the record
};

// The image's identity, taken now, and the record's digest when the record
// names this very image; `digest` stays empty when the image must be hashed.
// A record that is missing or unreadable means hashing.
Result<ImageDigest> look_up_image_digest(const fs::path& image, const fs::path& record);
// Hashes the image when the record did not give its digest.
Status hash_image_when_unrecorded(const fs::path& image, ImageDigest& found);
// Both: the image's digest, from the record or from its bytes.
Result<ImageDigest> image_digest(const fs::path& image, const fs::path& record);
// Writes the record (atomically) for a digest that was hashed.
Status remember_image_digest(const fs::path& record, const ImageDigest& image);

}  // namespace morvanta
