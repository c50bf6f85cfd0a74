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

// The image's digest: the record's when it names this very image, else the
// SHA-256 of its bytes. A record that is missing or unreadable means hashing.
Result<ImageDigest> image_digest(const fs::path& image, const fs::path& record);
// Writes the record (atomically) for a digest that was hashed.
Status remember_image_digest(const fs::path& record, const ImageDigest& image);

}  // namespace morvanta
