/*
 * Gives the unit tests real files to work on: a uniquely named temporary folder tied to an
 * object's lifetime, plus byte-exact writing and reading of whole files. Failures in setting up,
 * writing or reading throw, while the clean-up swallows its errors because it runs in a
 * destructor.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace morvanta::test {

TempFolder::TempFolder() {
  std::random_device rd;
  std::mt19937_64 gen(rd());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = base / ("morvanta-test-" + std::to_string(gen()));
    std::error_code ec;
    // A name already taken returns false without throwing, so the loop draws another number; after
    // 100 failed tries the constructor throws.
    if (fs::create_directory(candidate, ec)) {
      // Resolve links in the temporary folder itself so path comparisons stay exact.
      path_ = fs::canonical(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary test folder");
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Make everything writable first so read-only fixtures do not block the clean-up.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Changing permissions follows links, so a symlink is skipped to leave its target, perhaps
    // outside this folder, untouched.
    if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

void write_text(const fs::path& path, std::string_view text) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path helper_program(std::string_view name) {
  return fs::path(MORVANTA_TEST_HELPER_DIR) / std::string(name);
}

}  // namespace morvanta::test
