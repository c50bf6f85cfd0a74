/*
 * These tests check the DLC scan at three depths: the pure header and name parsers, the handling
 * of one candidate stream, and whole scans over real files, folders and ZIPs. Header tests build a
 * package in memory and hand over only its first bytes. Candidate tests feed a counting in-memory
 * source into a scan state whose staging folder is a temporary one. Whole scans go through a
 * fixture that lays out inputs and a staging parent under one temporary folder. Failing cases
 * compare the error text, and many also check that no staged copy is left behind.
 */
#include "dlc/scan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "base/text.h"
#include "core/files.h"
#include "dlc/package.h"
#include "packages/archive.h"
#include "support/archive_fixtures.h"
#include "support/dlc_fixtures.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

namespace fs = std::filesystem;
using test::make_package;
using test::package_content_id;
using test::PackageSpec;
using test::read_text;
using test::TempFolder;
using test::utf16be;
using test::write_bytes;
using test::write_text;
using test::write_zip;

// The tests compare these sentences with the full error text, so a change of wording in the scan
// has to be made here as well.
constexpr std::string_view kWrongGame = "Choose Xbox 360 costume DLC for Morvanta Brisquel (565707D0).";
constexpr std::string_view kTooLarge = "This selection is too large. Choose only your costume DLC packages.";
constexpr std::string_view kNothingFound =
    "No Xbox 360 costume DLC packages found. Choose a DLC ZIP or a folder containing the original packages.";
// One sentence covers both directions: a stream that ends before its declared size and one that
// runs past it.
constexpr std::string_view kLying = "The DLC package is truncated or exceeds its declared size.";

// The header parser gets the package's first kPackageHeaderSize bytes and learns the full size
// from a separate argument, so header tests can declare sizes that the built package does not
// have.
std::string header_of(const std::string& package) { return package.substr(0, kPackageHeaderSize); }

// Bytes from memory, counting what was read; `endless` repeats them forever.
class MemorySource final : public ByteSource {
public:
  explicit MemorySource(std::string bytes, bool endless = false) : bytes_(std::move(bytes)), endless_(endless) {}
  // Fills the buffer as far as the bytes reach, so a short count means the end and a later call
  // returns 0. With `endless` the index wraps round by the modulo, which needs at least one byte
  // in bytes_; without it, an empty source never enters the loop.
  Result<std::size_t> read(char* buffer, std::size_t size) override {
    std::size_t n = 0;
    while (n < size && (endless_ || at_ < bytes_.size())) {
      buffer[n++] = bytes_[at_ % bytes_.size()];
      ++at_;
    }
    total_read += n;
    return n;
  }
  // Public so that a test can prove how much was consumed, not just what came out of it.
  std::uint64_t total_read = 0;

private:
  std::string bytes_;
  bool endless_;
  std::size_t at_ = 0;
};

// An installation-like folder whose staging parent is out/launcher/dlc.
struct ScanFixture {
  // Declared first because the two paths below are built from it. Members are destroyed in reverse
  // order, and a test's selections are declared after the fixture, so their staging folders are
  // released before the temporary folder goes.
  TempFolder dir;
  fs::path staging_parent = dir / "install" / "out" / "launcher" / "dlc";
  fs::path inputs = dir / "inputs";

  Result<SharedDlcSelection> scan(const std::vector<fs::path>& chosen) { return scan_dlc_selection(chosen, staging_parent); }
  fs::path package_file(const std::string& name, const PackageSpec& versions) {
    const fs::path path = inputs / name;
    write_bytes(path, make_package(versions));
    return path;
  }
  // Nothing but the parent itself is left: no staging folder of a failed scan.
  bool staging_is_empty() const { return !fs::exists(staging_parent) || fs::is_empty(staging_parent); }
};

// ---------------------------------------------------------------- header

TEST(DlcPackageHeader, AcceptsCostumePackagesOfTheGame) {
  // Each of the three magics is four bytes long; "CON " needs its trailing blank.
  for (const std::string magic : {"CON ", "LIVE", "PIRS"}) {
    PackageSpec versions;
    versions.magic = magic;
    versions.id = 9;
    versions.name = u"  Night Cloak \t";
    // The 40,000 is the declared size, and it comes back as package->size below. The name has
    // blanks and a tab around it to show that both ends are trimmed.
    const auto package = parse_dlc_package_header(header_of(make_package(versions)), 40'000);
    ASSERT_TRUE(package) << magic << ": " << package.error().full_text();
    EXPECT_EQ(package->content_id, package_content_id(9));
    // The content ID is text in hexadecimal, so 40 characters stand for 20 bytes.
    EXPECT_EQ(package->content_id.size(), 40u);
    EXPECT_EQ(package->display_name, "Night Cloak");
    EXPECT_EQ(package->size, 40'000u);
    // A header says nothing about where the package came from or where its copy lies, so the
    // parser leaves both empty; the candidate scan sets them.
    EXPECT_TRUE(package->origin.empty());
    EXPECT_TRUE(package->path.empty());
  }
}

TEST(DlcPackageHeader, RefusesPackagesOfOtherGamesTypesAndLayouts) {
  struct Case {
    const char* what;
    PackageSpec versions;
    std::uint64_t declared;
    std::string_view message;
  };
  // Starts from a default package, which the parser accepts, and applies a single change, so a
  // refusal can only come from that change.
  const auto with = [](auto change) {
    PackageSpec versions;
    change(versions);
    return versions;
  };
  // Sizes are tried one step outside their bounds: a header size of 40,001 in a package declared
  // as 40,000 is refused, as is a declared size of kMaxPackageSize + 1. Only the missing content
  // ID has a sentence of its own; the other refusals share the wrong-game one.
  const Case cases[] = {
      {"magic", with([](PackageSpec& s) { s.magic = "CON\0"; }), 40'000, kWrongGame},
      {"lower-case magic", with([](PackageSpec& s) { s.magic = "live"; }), 40'000, kWrongGame},
      {"title", with([](PackageSpec& s) { s.title_id = 0x4D5307E6; }), 40'000, kWrongGame},
      {"content type", with([](PackageSpec& s) { s.content_type = 1; }), 40'000, kWrongGame},
      {"descriptor", with([](PackageSpec& s) { s.descriptor = 0x00000100; }), 40'000, kWrongGame},
      {"header size below", with([](PackageSpec& s) { s.header_size = 38'681; }), 40'000, kWrongGame},
      {"header size above declared", with([](PackageSpec& s) { s.header_size = 40'001; }), 40'000, kWrongGame},
      {"declared above 64 MiB", PackageSpec{}, kMaxPackageSize + 1, kWrongGame},
      {"declared below header", PackageSpec{}, 38'681, kWrongGame},
      {"no content ID", with([](PackageSpec& s) { s.id = 0; }), 40'000, "The DLC package has no content ID."},
  };
  for (const Case& c : cases) {
    const auto package = parse_dlc_package_header(header_of(make_package(c.versions)), c.declared);
    ASSERT_FALSE(package) << c.what;
    EXPECT_EQ(package.error().full_text(), c.message) << c.what;
  }
  // The edges themselves pass.
  PackageSpec exact;
  // The header may fill the whole declared size: 40,000 of 40,000 passes, where 40,001 was refused
  // above.
  exact.header_size = 40'000;
  EXPECT_TRUE(parse_dlc_package_header(header_of(make_package(exact)), 40'000));
  // Only the header is passed in, so the largest declared size can be tested without building 64
  // MiB of data.
  EXPECT_TRUE(parse_dlc_package_header(header_of(make_package(PackageSpec{})), kMaxPackageSize));
}

TEST(DlcPackageHeader, DisplayNames) {
  const std::u16string long_name(130, u'A');
  // Input is raw big-endian UTF-16 and output is UTF-8. Reading stops at the first zero unit, so
  // "Red", 00 00, "Hidden" gives "Red", and 130 letters are cut to 128. A name with nothing but
  // blanks falls back to "Costume DLC". The crown is the pair D83D DC51; either half alone becomes
  // U+FFFD, written EF BF BD. That literal is split before "B" because a hex escape would
  // otherwise swallow the letter as another digit.
  const std::pair<std::string, std::string> cases[] = {
      {utf16be(u"Blue Coat"), "Blue Coat"},
      {utf16be(u"   "), "Costume DLC"},
      {utf16be(u"\u3000 \u00A0"), "Costume DLC"},  // Unicode blanks only
      {"", "Costume DLC"},
      {utf16be(u"Red") + std::string("\0\0", 2) + utf16be(u"Hidden"), "Red"},
      {utf16be(long_name), std::string(128, 'A')},
      {utf16be(u"Caf\u00E9 \u2603"), "Caf\xC3\xA9 \xE2\x98\x83"},
      {utf16be(u"\U0001F451 Crown"), "\xF0\x9F\x91\x91 Crown"},                            // surrogate pair
      {utf16be(u"A") + "\xD8\x3D" + utf16be(u"B"), "A\xEF\xBF\xBD" "B"},                   // lone high
      {utf16be(u"A") + "\xDC\x51", "A\xEF\xBF\xBD"},                                       // lone low
      {utf16be(u"A") + "\xD8", "A"},                                                       // odd byte dropped
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(read_package_display_name(bytes), expected);

  // A name cut at 128 units stops before what follows in the header.
  PackageSpec versions;
  // The name is two units longer than the limit, so "yz" would show up in the result if the cut
  // were missed.
  versions.name = std::u16string(128, u'x') + u"yz";
  const auto package = parse_dlc_package_header(header_of(make_package(versions)), 40'000);
  ASSERT_TRUE(package);
  EXPECT_EQ(package->display_name, std::string(128, 'x'));
}

TEST(DlcPackageHeader, HexUpper) {
  // The explicit length of 4 is needed because the first byte is zero and would end a plain C
  // string. The byte 0F must keep its leading zero, giving two digits per byte.
  EXPECT_EQ(hex_upper(std::string("\x00\x0f\xa5\xff", 4)), "000FA5FF");
  EXPECT_EQ(hex_upper(""), "");
}

// ---------------------------------------------------------------- one candidate

struct CandidateFixture {
  TempFolder dir;
  DlcScanState state;
  // Points the state straight at the temporary folder. No whole scan runs here, so no lock file is
  // made and the folder's entries are the staged copies alone.
  CandidateFixture() { state.staging_folder = dir.path(); }
  // The path is a label and need not exist, since the bytes come from the source. Only its file
  // name reaches the package's origin, as the 64 MiB test shows.
  Status add(ByteSource& source, std::uint64_t declared, const fs::path& from = "/inputs/pack.bin") {
    return scan_dlc_candidate(state, source, declared, from);
  }
  std::size_t staged_files() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
  }
};

TEST(DlcScanCandidate, LimitsAreCheckedBeforeAnythingIsRead) {
  struct Case {
    const char* what;
    std::uint64_t count_before;
    std::uint64_t total_before;
    std::uint64_t declared;
    std::string_view message;  // empty: passes the limits
  };
  // Both limits are inclusive: a count of 4,095 rises to 4,096 and passes, while 4,096 rises to
  // 4,097 and fails. In the last case UINT64_MAX - 5 plus 6 wraps round to 0, which would look
  // like a tiny selection, so the overflow must be caught before the sum is compared with the
  // limit.
  const Case cases[] = {
      {"4,096th candidate", 4'095, 0, 10, ""},
      {"4,097th candidate", 4'096, 0, 10, kTooLarge},
      {"total exactly 256 MiB", 0, kMaxDlcSelectionSize - 10, 10, ""},
      {"total one byte over", 0, kMaxDlcSelectionSize - 10, 11, kTooLarge},
      {"one file above 64 MiB", 0, 0, kMaxPackageSize + 1, kTooLarge},
      {"sum overflows", 0, UINT64_MAX - 5, 6, "The DLC selection is too large."},
  };
  for (const Case& c : cases) {
    CandidateFixture f;
    f.state.candidate_count = c.count_before;
    f.state.total_size = c.total_before;
    MemorySource text("plain text, not a package");
    const Status added = f.add(text, c.declared);
    // The count rises even for a refused candidate, so counting comes before the limit checks.
    EXPECT_EQ(f.state.candidate_count, c.count_before + 1) << c.what;
    if (c.message.empty()) {
      EXPECT_TRUE(added) << c.what << ": " << added.error().full_text();
      // The text is 25 bytes long but declared as 10 and still passes: a stream without a magic is
      // dropped after four bytes, before its length could be compared.
      EXPECT_EQ(text.total_read, 4u) << c.what << ": only the magic is read of a non-package";
    } else {
      ASSERT_FALSE(added) << c.what;
      EXPECT_EQ(added.error().full_text(), c.message) << c.what;
      // A refusal by the limits must leave the source untouched.
      EXPECT_EQ(text.total_read, 0u) << c.what;
    }
    EXPECT_EQ(f.staged_files(), 0u) << c.what;
  }
}

TEST(DlcScanCandidate, NonPackagesAreSkippedButCounted) {
  CandidateFixture f;
  // The first three are too short to hold a four-byte magic, which is no error. "CONX" has the
  // length but not the blank that "CON " ends with.
  for (const std::string bytes : {std::string(""), std::string("CO"), std::string("CON"), std::string("CONX....")}) {
    MemorySource source(bytes);
    EXPECT_TRUE(f.add(source, bytes.size()));
  }
  EXPECT_EQ(f.state.candidate_count, 4u);
  EXPECT_TRUE(f.state.packages.empty());
  EXPECT_EQ(f.staged_files(), 0u);
}

TEST(DlcScanCandidate, StreamsThatDisagreeWithTheirDeclaredSize) {
  const std::string package = make_package(PackageSpec{});
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t declared;
    std::string_view message;
  };
  // The first two differ from the declared size by five bytes more and one byte less. In the third
  // the sizes agree at 1,000, but that cannot fill a header, so the failure is a different one.
  const Case cases[] = {
      {"grew", package + "extra", package.size(), kLying},
      {"shrank", package.substr(0, package.size() - 1), package.size(), kLying},
      {"shorter than a header", package.substr(0, 1'000), 1'000, "The DLC package is truncated."},
  };
  for (const Case& c : cases) {
    CandidateFixture f;
    MemorySource source(c.bytes);
    const Status added = f.add(source, c.declared);
    ASSERT_FALSE(added) << c.what;
    EXPECT_EQ(added.error().full_text(), c.message) << c.what;
    EXPECT_TRUE(f.state.packages.empty()) << c.what;
  }
}

TEST(DlcScanCandidate, AnEndlessStreamIsReadOnlyOnePastTheLimit) {
  CandidateFixture f;
  // Repeating a real package gives the stream a valid magic and header, so it gets past the early
  // checks and only the size limit can stop it.
  MemorySource endless(make_package(PackageSpec{}), /*endless=*/true);
  const Status added = f.add(endless, kMaxPackageSize);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().full_text(), kLying);
  // Four bytes are read for the magic, then kMaxPackageSize + 1 more. The one extra byte is what
  // tells a stream that is too long from one that ends exactly at the limit; with 64 MiB that
  // makes 67,108,869 bytes.
  EXPECT_EQ(endless.total_read, 4 + kMaxPackageSize + 1);
}

TEST(DlcScanCandidate, PackageOfExactly64MiBPasses) {
  CandidateFixture f;
  PackageSpec versions;
  versions.size = kMaxPackageSize;
  MemorySource source(make_package(versions));
  const Status added = f.add(source, kMaxPackageSize, "/somewhere/Big Pack.bin");
  ASSERT_TRUE(added) << added.error().full_text();
  ASSERT_EQ(f.state.packages.size(), 1u);
  const DlcPackage& package = f.state.packages.begin()->second;
  EXPECT_EQ(package.size, kMaxPackageSize);
  EXPECT_EQ(package.origin, "Big Pack.bin");
  EXPECT_EQ(package.path.parent_path(), f.dir.path());
  EXPECT_EQ(fs::file_size(package.path), kMaxPackageSize);
  // Named by a version-4 UUID, never by anything from outside.
  const std::string name = package.path.filename().string();
  ASSERT_EQ(name.size(), 36u);
  // In the 8-4-4-4-12 form of a UUID, the version digit opens the third group: 8 + 1 + 4 + 1 puts
  // it at index 14.
  EXPECT_EQ(name[14], '4');
}

// ---------------------------------------------------------------- whole scans

TEST(DlcScanSelection, ChosenFilesComeOutInContentIdOrder) {
  // The order of choice (3, 1, 2) and the order of file names (1, 2, 3 as a-pack.dat, b.pack,
  // c-pack) are set up apart, so a result in order of choice would fail.
  ScanFixture f;
  PackageSpec third, first, second;
  third.id = 3, third.name = u"Third";
  first.id = 1, first.name = u"First", first.magic = "LIVE";
  second.id = 2, second.name = u"Second", second.magic = "PIRS", second.size = 50'000;
  const fs::path a = f.package_file("c-pack", third);
  const fs::path b = f.package_file("a-pack.dat", first);
  const fs::path c = f.package_file("b.pack", second);
  write_text(f.inputs / "readme.txt", "not a package");

  auto selection = f.scan({a, f.inputs / "readme.txt", b, c});
  ASSERT_TRUE(selection) << selection.error().full_text();
  const auto& packages = (*selection)->packages;
  ASSERT_EQ(packages.size(), 3u);
  EXPECT_EQ(packages[0].content_id, package_content_id(1));
  EXPECT_EQ(packages[1].content_id, package_content_id(2));
  EXPECT_EQ(packages[2].content_id, package_content_id(3));
  EXPECT_EQ(packages[0].display_name, "First");
  EXPECT_EQ(packages[0].origin, "a-pack.dat");
  EXPECT_EQ(packages[1].size, 50'000u);
  for (const DlcPackage& p : packages) {
    EXPECT_EQ(p.path.parent_path(), (*selection)->staging_folder);
  }
  // The staged copy must match the original byte for byte; packages[2] is the one with ID 3,
  // written to c-pack.
  EXPECT_EQ(read_text(packages[2].path), read_text(a));
  EXPECT_EQ((*selection)->staging_folder.parent_path(), f.staging_parent);
  EXPECT_EQ((*selection)->staging_folder.filename().string().substr(0, 4), ".tmp");
  // The folder name is ".tmp" and six more characters, ten in all.
  EXPECT_EQ((*selection)->staging_folder.filename().string().size(), 10u);
}

TEST(DlcScanSelection, TheStagingFolderLivesAsLongAsItsLastHolder) {
  ScanFixture f;
  auto selection = f.scan({f.package_file("p", PackageSpec{})});
  ASSERT_TRUE(selection);
  const fs::path staging = (*selection)->staging_folder;
  SharedDlcSelection window = *selection;
  SharedDlcSelection install_job = window;
  // The arrow goes through the Result to the shared handle inside it, so this drops the first of
  // three holders. The folder must outlive the next reset as well and go with install_job's.
  selection->reset();
  window.reset();
  EXPECT_TRUE(fs::is_directory(staging));
  EXPECT_TRUE(fs::is_regular_file(install_job->packages[0].path));
  install_job.reset();
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_TRUE(f.staging_is_empty());
}

// What a crashed or killed launcher left in the staging parent goes at the
// next scan; the folder of a selection still held (here or in another
// launcher: the lock is per open file) and everything else stay.
TEST(DlcScanSelection, TheNextScanRemovesStagingFoldersNobodyHolds) {
  ScanFixture f;
  auto held = f.scan({f.package_file("p", PackageSpec{})});
  ASSERT_TRUE(held) << held.error().full_text();
  // This folder is removed because it has the prefix and a lock file that nobody holds. Each of
  // the entries set up below fails one of the conditions: no lock file, not a folder, no ".tmp"
  // prefix, or a link.
  const fs::path stale = f.staging_parent / ".tmpCr4sh1";
  write_text(stale / "3f1c7a52-0000-4000-8000-000000000000", "a staged copy");
  write_text(stale / kDlcStagingLock, "");
  // Such a folder may belong to a launcher that has created it but not yet its lock, so removing
  // it could break a scan that is just starting.
  const fs::path being_made = f.staging_parent / ".tmpN3wOne";  // no lock file yet
  fs::create_directories(being_made);
  write_text(f.staging_parent / ".tmpFile", "not a folder");
  write_text(f.staging_parent / "keep" / kDlcStagingLock, "");
  fs::create_directories(f.dir / "elsewhere");
  write_text(f.dir / "elsewhere" / kDlcStagingLock, "");
  // Following this link would reach a folder with an unheld lock, outside the staging parent. Both
  // the link and the lock file behind it must survive.
  fs::create_directory_symlink(f.dir / "elsewhere", f.staging_parent / ".tmpLink");

  PackageSpec other;
  other.id = 2;
  auto next = f.scan({f.package_file("q", other)});
  ASSERT_TRUE(next) << next.error().full_text();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::is_regular_file((*held)->packages[0].path));
  for (const fs::path& kept : {being_made, f.staging_parent / ".tmpFile", f.staging_parent / "keep",
                               f.dir / "elsewhere" / kDlcStagingLock, (*next)->staging_folder})
    EXPECT_TRUE(fs::exists(kept)) << kept;
  // is_symlink looks at the link itself, whereas exists would follow it and report on its target.
  EXPECT_TRUE(fs::is_symlink(f.staging_parent / ".tmpLink"));
}

TEST(DlcScanSelection, NothingFound) {
  ScanFixture f;
  // Three ways to hold no package: a text file, a file shorter than a magic and a ZIP with only a
  // folder entry. The scan must report this as an error, not return an empty selection.
  write_text(f.inputs / "notes.txt", "hello");
  write_text(f.inputs / "tiny", "CO");
  write_zip(f.inputs / "empty.zip", {{"folder/", "", true}});
  auto selection = f.scan({f.inputs});
  ASSERT_FALSE(selection);
  EXPECT_EQ(selection.error().full_text(), kNothingFound);
  EXPECT_TRUE(f.staging_is_empty());
}

TEST(DlcScanSelection, FolderWalkIsBoundedAndDoesNotFollowLinks) {
  ScanFixture f;
  const fs::path root = f.inputs / "dlc";
  // Level 16 (the deepest walked) holds pack 1, level 17 pack 2.
  fs::path deep = root;
  // The root itself is level 1, so the loop adds kDlcFolderDepth - 1 folders: 15 for a depth of
  // 16.
  for (int level = 1; level < kDlcFolderDepth; ++level) deep /= "d";
  PackageSpec one, two, three, four;
  one.id = 1, two.id = 2, three.id = 3, four.id = 4;
  write_bytes(deep / "level16.pkg", make_package(one));
  write_bytes(deep / "d" / "level17.pkg", make_package(two));
  write_bytes(root / "top.pkg", make_package(three));
  // Links inside the folder, to a file and to a folder, are not followed.
  const fs::path outside = f.dir / "outside";
  write_bytes(outside / "linked.pkg", make_package(four));
  fs::create_symlink(outside / "linked.pkg", root / "file-link.pkg");
  // Pack 4 can be reached only through these two links, so its ID in the result would show that
  // one of them was followed.
  fs::create_directory_symlink(outside, root / "folder-link");
#ifndef _WIN32
  // A FIFO would block the scan forever if it were opened.
  ASSERT_EQ(std::system(("mkfifo '" + (root / "pipe.pkg").string() + "'").c_str()), 0);
#endif

  auto selection = f.scan({root});
  ASSERT_TRUE(selection) << selection.error().full_text();
  std::set<std::string> ids;
  for (const DlcPackage& p : (*selection)->packages) ids.insert(p.content_id);
  EXPECT_EQ(ids, (std::set<std::string>{package_content_id(1), package_content_id(3)}));
}

#ifndef _WIN32
TEST(DlcScanSelection, AChosenFifoIsSkippedNotOpened) {
  ScanFixture f;
  fs::create_directories(f.inputs);
  const fs::path pipe = f.inputs / "pipe";
  // Opening a FIFO for reading waits until something opens it for writing, and nothing here does,
  // so a regression would show as a hanging test, not a failed check.
  ASSERT_EQ(std::system(("mkfifo '" + pipe.string() + "'").c_str()), 0);
  auto selection = f.scan({pipe, f.package_file("p", PackageSpec{})});
  ASSERT_TRUE(selection) << selection.error().full_text();
  EXPECT_EQ((*selection)->packages.size(), 1u);
}
#endif

TEST(DlcScanSelection, ZipsAreReadWithoutUsingEntryNamesAsPaths) {
  ScanFixture f;
  PackageSpec one, two, three, named_folder;
  one.id = 1, two.id = 2, three.id = 3, named_folder.id = 6;
  // The upper-case extension still counts as a ZIP. If entry names were joined to the staging
  // folder, "../../escape.pkg" would land two levels up, in out/launcher. The name ending in a
  // backslash counts as a folder even without the folder flag, so pack 6 must not appear.
  write_zip(f.inputs / "Costumes.ZIP",
            {
                {"pack/", "", true},
                {"../../escape.pkg", make_package(one)},
                {"/etc/absolute.pkg", make_package(two)},
                {"a\\b\\", make_package(named_folder)},  // a folder by its name: not read
                {"readme.txt", "text"},
            });
  // A package file without the zip extension is read directly, whatever its name.
  write_zip(f.inputs / "archive.bin", {{"inner.pkg", make_package(three)}});

  auto selection = f.scan({f.inputs / "Costumes.ZIP"});
  ASSERT_TRUE(selection) << selection.error().full_text();
  const auto& packages = (*selection)->packages;
  ASSERT_EQ(packages.size(), 2u);
  EXPECT_EQ(packages[0].content_id, package_content_id(1));
  // The origin is the name of the ZIP, not that of the entry within it.
  EXPECT_EQ(packages[0].origin, "Costumes.ZIP");
  EXPECT_EQ(packages[1].content_id, package_content_id(2));
  EXPECT_EQ(packages[1].size, make_package(two).size());
  // Only UUID-named copies were written, all inside the staging folder.
  for (const auto& entry : fs::recursive_directory_iterator(f.dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".pkg"), std::string::npos) << entry.path();
  }
  for (const auto& entry : fs::directory_iterator((*selection)->staging_folder)) {
    if (entry.path().filename() == kDlcStagingLock) continue;
    EXPECT_EQ(entry.path().filename().string().size(), 36u);
  }

  auto direct = f.scan({f.inputs / "archive.bin"});
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().full_text(), kNothingFound);  // a ZIP's bytes start with "PK", not a magic
}

TEST(DlcScanSelection, ZipEntryLimit) {
  ScanFixture f;
  // Adds one pack after the given number of folders, so the ZIP holds folders + 1 entries: 4,095
  // gives 4,096 and passes, 4,096 gives 4,097 and fails.
  const auto zip_with = [&](const std::string& name, int folders) {
    std::vector<test::ZipEntry> entries;
    for (int i = 0; i < folders; ++i) entries.push_back({"f" + std::to_string(i) + "/", "", true});
    entries.push_back({"pack", make_package(PackageSpec{})});
    write_zip(f.inputs / name, entries);
    return f.inputs / name;
  };
  // 4,096 entries, folders included, pass.
  auto fits = f.scan({zip_with("fits.zip", 4'095)});
  ASSERT_TRUE(fits) << fits.error().full_text();
  EXPECT_EQ((*fits)->packages.size(), 1u);

  auto over = f.scan({zip_with("over.zip", 4'096)});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().full_text(), "The ZIP contains too many files.");
  // The count declared by the ZIP covers the folders and the pack together.
  EXPECT_EQ(zip_declared_entry_count(f.inputs / "over.zip"), 4'097u);
}

// Entry names are decoded as UTF-8 whatever the process's locale; one the
// reader cannot decode is a candidate like any other: a pack is found by its
// header, a readme is skipped, and neither hides the packs beside it.
TEST(DlcScanSelection, NonAsciiZipNamesAndUnreadableOnes) {
  ScanFixture f;
  PackageSpec versions;
  versions.id = 7;
  write_bytes(f.inputs / "costumes.zip",
              test::make_raw_zip({{"Kost\xC3\xBCme/", "", 3, 040755},
                                  {"Kost\xC3\xBCme/Mantel \xE2\x98\x83", make_package(versions)}}));
  auto selection = f.scan({f.inputs / "costumes.zip"});
  ASSERT_TRUE(selection) << selection.error().full_text();
  ASSERT_EQ((*selection)->packages.size(), 1u);
  EXPECT_EQ((*selection)->packages[0].content_id, package_content_id(7));

  // As a Windows tool writes it: CP437 names ("Liesmich f\x81r K\x94rbe" is
  // "Liesmich für Körbe"), made on MS-DOS, no UTF-8 flag.
  PackageSpec other;
  other.id = 8;
  // In the last name, C3 opens a two-byte UTF-8 sequence but "(" cannot continue it, so the name
  // is invalid although it is flagged as UTF-8. Its pack, ID 7, must still be found next to pack
  // 8, whose name is in CP437.
  write_bytes(f.inputs / "windows.zip",
              test::make_raw_zip({{"Kost\x81me\\", "", 0, 040755, false},
                                  {"Kost\x81me\\Liesmich f\x81r K\x94rbe.txt", "Nur lesen.", 0, 0100644, false},
                                  {"Kost\x81me\\M\x84ntel.pkg", make_package(other), 0, 0100644, false},
                                  {"bad\xC3(name", make_package(versions), 3, 0100644, true}}));
  auto windows = f.scan({f.inputs / "windows.zip"});
  ASSERT_TRUE(windows) << windows.error().full_text();
  ASSERT_EQ((*windows)->packages.size(), 2u);
  EXPECT_EQ((*windows)->packages[0].content_id, package_content_id(7));
  EXPECT_EQ((*windows)->packages[1].content_id, package_content_id(8));
}

TEST(DlcScanSelection, BrokenZipsEndTheScanWithTheReadersError) {
  ScanFixture f;
  // The text opens with the magic "CON ", yet the scan goes by the extension and reads the file as
  // a ZIP, so the error is the archive reader's.
  write_text(f.inputs / "fake.zip", "CON this is no archive");
  // The good package comes first, so a copy has been staged by the time the ZIP fails and the
  // cleanup has something to remove.
  auto selection = f.scan({f.package_file("good", PackageSpec{}), f.inputs / "fake.zip"});
  ASSERT_FALSE(selection);
  EXPECT_EQ(selection.error().message(), "Read " + (f.inputs / "fake.zip").string());
  // The outer message names the file; the reader's own error hangs below it as the cause.
  ASSERT_NE(selection.error().cause(), nullptr);
  EXPECT_TRUE(f.staging_is_empty());

  // Cut in the middle of an entry's data.
  std::string whole;
  write_zip(f.inputs / "whole.zip", {{"pack", make_package(PackageSpec{})}});
  whole = read_text(f.inputs / "whole.zip");
  // A ZIP ends with its directory's end record, so the first half lacks that as well as part of
  // the data.
  write_bytes(f.inputs / "cut.zip", whole.substr(0, whole.size() / 2));
  auto cut = f.scan({f.inputs / "cut.zip"});
  ASSERT_FALSE(cut);
  EXPECT_TRUE(f.staging_is_empty());
}

TEST(DlcScanSelection, TooManyCandidatesFailsEvenWithoutPackages) {
  ScanFixture f;
  const fs::path folder = f.inputs / "texts";
  fs::create_directories(folder);
  // The files hold one byte each, 5,000 bytes in all, so the size limit plays no part: the 4,097th
  // candidate ends the scan.
  for (int i = 0; i < 5'000; ++i) write_text(folder / ("note" + std::to_string(i) + ".txt"), "x");
  auto selection = f.scan({folder});
  ASSERT_FALSE(selection);
  EXPECT_EQ(selection.error().full_text(), kTooLarge);
  EXPECT_TRUE(f.staging_is_empty());
}

TEST(DlcScanSelection, DuplicatesAndConflicts) {
  ScanFixture f;
  PackageSpec versions;
  versions.id = 5;
  const fs::path loose = f.package_file("loose.pkg", versions);
  write_zip(f.inputs / "one.zip", {{"x", make_package(versions)}});
  write_zip(f.inputs / "two.zip", {{"y", make_package(versions)}});

  // The same package three times gives one, the first one met.
  auto same = f.scan({f.inputs / "one.zip", loose, f.inputs / "two.zip", loose});
  ASSERT_TRUE(same) << same.error().full_text();
  ASSERT_EQ((*same)->packages.size(), 1u);
  EXPECT_EQ((*same)->packages[0].origin, "one.zip");
  // One copy beside the folder's lock.
  EXPECT_EQ(std::distance(fs::directory_iterator((*same)->staging_folder), fs::directory_iterator()), 2);

  PackageSpec changed = versions;
  // Keeps the content ID but changes the content, which turns a harmless duplicate into a
  // conflict.
  changed.payload = 1;
  const fs::path other = f.package_file("other.pkg", changed);
  auto conflict = f.scan({loose, other});
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().full_text(), "Two different packages have the same content ID.");
  // The first selection still holds its staging folder, so it has to be released before the parent
  // can be empty.
  same->reset();
  EXPECT_TRUE(f.staging_is_empty());
}

TEST(DlcScanSelection, BadInputsGiveTheirSentenceAndLeaveNoStaging) {
  ScanFixture f;
  PackageSpec wrong_title;
  wrong_title.title_id = 0x12345678;
  PackageSpec no_id;
  no_id.id = 0;
  PackageSpec short_header;
  // At 20,000 bytes the file is too short for a full header, although its own size is declared
  // correctly.
  short_header.size = 20'000;
  const std::pair<PackageSpec, std::string_view> cases[] = {
      {wrong_title, kWrongGame},
      {no_id, "The DLC package has no content ID."},
      {short_header, "The DLC package is truncated."},
  };
  for (const auto& [versions, message] : cases) {
    const fs::path good = f.package_file("good", PackageSpec{});
    const fs::path bad = f.package_file("bad", versions);
    // With the good package first, each failure strikes after a copy was staged, so the emptiness
    // check below proves a real cleanup.
    auto selection = f.scan({good, bad});
    ASSERT_FALSE(selection) << message;
    EXPECT_EQ(selection.error().full_text(), message);
    EXPECT_TRUE(f.staging_is_empty()) << message;
  }

  // A missing chosen path fails with the open error naming it.
  auto missing = f.scan({f.inputs / "gone.pkg"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Read " + (f.inputs / "gone.pkg").string());
  EXPECT_TRUE(f.staging_is_empty());
}

TEST(DlcScanSelection, LinkedChoicesAndStagingAreRefused) {
  ScanFixture f;
  const fs::path real = f.package_file("real.pkg", PackageSpec{});
  fs::create_symlink(real, f.inputs / "link.pkg");
  // A link chosen directly ends the scan with an error, unlike links met inside a chosen folder,
  // which are passed over.
  auto linked = f.scan({f.inputs / "link.pkg"});
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().full_text(), "The destination contains a folder link.");
  EXPECT_TRUE(f.staging_is_empty());

  fs::create_directories(f.dir / "elsewhere");
  // Makes room for the link of the same name. The folders above it must exist already, and in this
  // test only the first scan creates them.
  fs::remove_all(f.staging_parent);
  fs::create_directory_symlink(f.dir / "elsewhere", f.staging_parent);
  auto redirected = f.scan({real});
  ASSERT_FALSE(redirected);
  EXPECT_EQ(redirected.error().full_text(), "The destination contains a folder link.");
  // Nothing may be written through the link before the refusal, not even an empty staging folder.
  EXPECT_TRUE(fs::is_empty(f.dir / "elsewhere"));
}

}  // namespace
}  // namespace morvanta
