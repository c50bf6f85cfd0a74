/*
 * Feeds archives built in memory to the extractors and checks the error text or the tree left on
 * disk. ZIP data comes from make_archive, or from make_raw_zip where the stored fields matter, and
 * helpers here patch or rebuild the central directory. Tar data is joined from strings of 512-byte
 * blocks, closed with kTarEnd and compressed by gzip. ArchiveTest gives a test its own temp folder
 * with dest inside it, so a write that leaves dest can be seen beside it; TarballTest adds writing
 * the archive to disk and extracting it. The name rules are also tested directly, without an
 * archive.
 */
#include "packages/archive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/text.h"
#include "support/archive_fixtures.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

namespace fs = std::filesystem;
using test::ArchiveMember;
using test::make_archive;
using test::make_raw_zip;
using test::RawZipEntry;
using test::read_text;
using test::write_text;

// ---------------------------------------------------------------- entry names

struct PathCase {
  // A std::string and not a C string, because one case holds a NUL byte in the middle.
  std::string name;
  std::optional<std::string> accepted;  // the relative path returned, or none
  std::string_view error;               // the message when refused
};

// An accepted name comes back with its backslashes turned into slashes and is otherwise unchanged:
// "./a/b" and "a//b" are not tidied up. A refused name gives one of two messages, and the table
// fixes which one applies when a name breaks both rules.
TEST(CheckArchiveEntryPath, JudgesNamesByWindowsRules) {
  const std::string escape(kArchivePathEscapes);
  const std::string unsafe(kArchiveUnsafeWindowsName);
  // "../CON" and "CON/.." both expect the escape message, so that rule wins wherever the bad part
  // stands. Device names match in any letter case and up to the first dot, ignoring blanks before
  // it ("nul .txt"), while "COM10", "LPT0" and ".nul" are ordinary names. The bytes C2 B9 and C2
  // B3 are superscript digits, which count like 1 and 3. Some literals are split because a hex
  // escape would swallow a following letter such as "e".
  const std::vector<PathCase> cases = {
      {"bin\\clang.exe", "bin/clang.exe", ""},
      {"./a/b", "./a/b", ""},
      {"dir/", "dir/", ""},
      {"a//b", "a//b", ""},
      {"a/./b", "a/./b", ""},
      {"COM10", "COM10", ""},
      {"LPT0", "LPT0", ""},
      {"COM0.txt", "COM0.txt", ""},
      {".nul", ".nul", ""},
      {".con", ".con", ""},
      {"console", "console", ""},
      {"aux_files/x", "aux_files/x", ""},
      {"Gr\xC3\x9C\xC3\x9F" "e.txt", "Gr\xC3\x9C\xC3\x9F" "e.txt", ""},
      {"<>|?*\"", "<>|?*\"", ""},
      // Escapes, also where the parent would stay inside.
      {"", std::nullopt, kArchivePathEscapes},
      {"/etc/x", std::nullopt, kArchivePathEscapes},
      {"\\etc\\x", std::nullopt, kArchivePathEscapes},
      {"C:x", std::nullopt, kArchivePathEscapes},
      {"a/b:c", std::nullopt, kArchivePathEscapes},
      {"..", std::nullopt, kArchivePathEscapes},
      {"a/../b", std::nullopt, kArchivePathEscapes},
      {"a/..", std::nullopt, kArchivePathEscapes},
      {"\\\\?\\C:\\x", std::nullopt, kArchivePathEscapes},
      {"\\\\server\\share\\x", std::nullopt, kArchivePathEscapes},
      {std::string("a\0b", 3), std::nullopt, kArchivePathEscapes},
      {"../CON", std::nullopt, kArchivePathEscapes},
      {"CON/..", std::nullopt, kArchivePathEscapes},
      // Names Windows treats specially.
      {"docs/readme.", std::nullopt, kArchiveUnsafeWindowsName},
      {"name ", std::nullopt, kArchiveUnsafeWindowsName},
      {"a/.../b", std::nullopt, kArchiveUnsafeWindowsName},
      {"LPT1", std::nullopt, kArchiveUnsafeWindowsName},
      {"lpt9.txt", std::nullopt, kArchiveUnsafeWindowsName},
      {"con", std::nullopt, kArchiveUnsafeWindowsName},
      {"nul", std::nullopt, kArchiveUnsafeWindowsName},
      {"aux.txt", std::nullopt, kArchiveUnsafeWindowsName},
      {"Com3.log", std::nullopt, kArchiveUnsafeWindowsName},
      {"a/prn.cfg/b", std::nullopt, kArchiveUnsafeWindowsName},
      {"nul .txt", std::nullopt, kArchiveUnsafeWindowsName},
      {"COM\xC2\xB9", std::nullopt, kArchiveUnsafeWindowsName},
      {"lpt\xC2\xB3.log", std::nullopt, kArchiveUnsafeWindowsName},
      {"a\tb", std::nullopt, kArchiveUnsafeWindowsName},
      {"a\x1F", std::nullopt, kArchiveUnsafeWindowsName},
      {"dir/a\x7F" "b", std::nullopt, kArchiveUnsafeWindowsName},
      {"a\xC2\x85" "b", std::nullopt, kArchiveUnsafeWindowsName},
      {"a\xC2\x9F", std::nullopt, kArchiveUnsafeWindowsName},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE("name: " + c.name);
    const Result<std::string> result = check_archive_entry_path(c.name);
    if (c.accepted) {
      ASSERT_TRUE(result.has_value()) << result.error().full_text();
      EXPECT_EQ(*result, *c.accepted);
    } else {
      ASSERT_FALSE(result.has_value()) << *result;
      EXPECT_EQ(result.error().full_text(), c.error);
    }
  }
}

// ---------------------------------------------------------------- helpers

// Every file and folder below `root`, as generic relative paths.
std::set<std::string> listing(const fs::path& root) {
  // A set, so the order in which the file system lists entries does not matter and one comparison
  // shows both missing and extra names. Symbolic links to folders are listed but not entered.
  std::set<std::string> names;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    names.insert(fs::relative(item.path(), root).generic_string());
  }
  return names;
}

unsigned permission_bits(const fs::path& path) {
  // The mask keeps the set-uid, set-gid and sticky bits as well, so a set-uid bit that survived
  // would show as 04755 and not pass for 0755.
  return static_cast<unsigned>(fs::status(path).permissions()) & 07777u;
}

// Reads a little-endian number as ZIP stores it: the bytes 78 56 34 12 give 0x12345678. Each byte
// goes through unsigned char first, because a negative char would be sign-extended and fill the
// higher bits. The caller makes sure that four bytes exist at this position.
std::uint32_t le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}

// Rewrites the host system of "version made by" in the central directory
// record of `name` (0 = MS-DOS, 3 = Unix), as another tool would have written it.
void set_zip_host(std::string& zip, const std::string& name, unsigned char host) {
  // The end record closes the archive, so the search runs from the back; the same four bytes could
  // occur by chance in earlier data.
  const std::size_t eocd = zip.rfind(std::string("PK\x05\x06", 4));
  ASSERT_NE(eocd, std::string::npos);
  // In the end record, offset 10 holds the total number of entries and offset 16 the position of
  // the central directory.
  const std::uint16_t count = le16(zip, eocd + 10);
  std::size_t at = le32(zip, eocd + 16);
  for (unsigned i = 0; i < count; ++i) {
    ASSERT_EQ(zip.compare(at, 4, "PK\x01\x02", 4), 0);
    // A directory record has 46 fixed bytes, then the name, the extra field and the comment, whose
    // lengths stand at offsets 28, 30 and 32.
    const std::uint16_t name_length = le16(zip, at + 28);
    const std::uint16_t extra_length = le16(zip, at + 30);
    const std::uint16_t comment_length = le16(zip, at + 32);
    if (zip.compare(at + 46, name_length, name) == 0) {
      ASSERT_EQ(static_cast<unsigned char>(zip[at + 5]), 3u) << "the writer should record a Unix host";
      // Offset 4 holds the version of "version made by" and offset 5 its host system, so changing
      // one byte is enough and no length or position moves.
      zip[at + 5] = static_cast<char>(host);
      return;
    }
    // A record named "first.txt" without extra field or comment takes 46 + 9 = 55 bytes.
    at += 46u + name_length + extra_length + comment_length;
  }
  FAIL() << "no central directory record for " << name;
}

class ArchiveTest : public ::testing::Test {
protected:
  void SetUp() override { fs::create_directories(dest); }
  test::TempFolder temp;
  // Declared after temp because its initializer uses it; members are built in the order of their
  // declaration.
  fs::path dest = temp / "dest";
};

// ---------------------------------------------------------------- ZIP

TEST_F(ArchiveTest, ZipExtractsFilesFoldersAndExecuteBits) {
  // 3145745 bytes: the odd 17 leave a last block that is not full.
  const std::string big(3 * 1024 * 1024 + 17, 'z');  // spans many read blocks
  // The modes hold the file type as well: 040755 is a folder, 0100755 a regular file, 0104755 a
  // file with set-uid. "bin" and "data" have no entry of their own, so extraction has to create
  // them for the files inside, and the names with backslashes must end up in real folders.
  const std::string zip = make_archive({
      {"docs/", "", 040755},
      {"empty\\folder\\", "", 040755},
      {"bin\\tool", "#!/bin/sh\necho hi\n", 0100755},
      {"bin/setuid-tool", "x", 0104755},
      {"docs/readme.txt", "hello", 0100600},
      {"data/big.bin", big, 0100644},
  });
  ASSERT_TRUE(extract_embedded_zip(zip, dest));

  EXPECT_EQ(listing(dest), (std::set<std::string>{"bin", "bin/setuid-tool", "bin/tool", "data",
                                                  "data/big.bin", "docs", "docs/readme.txt", "empty",
                                                  "empty/folder"}));
  EXPECT_TRUE(fs::is_directory(dest / "empty/folder"));
  EXPECT_EQ(read_text(dest / "bin/tool"), "#!/bin/sh\necho hi\n");
  EXPECT_EQ(read_text(dest / "data/big.bin"), big);
  EXPECT_EQ(permission_bits(dest / "bin/tool"), 0755u);
  // Set-uid is never carried over; a private mode still ends up readable and writable.
  EXPECT_EQ(permission_bits(dest / "bin/setuid-tool"), 0755u);
  EXPECT_EQ(permission_bits(dest / "docs/readme.txt"), 0644u);
  EXPECT_EQ(permission_bits(dest / "data/big.bin"), 0644u);
}

// Takes the other way in, an open file that is handed over with its ownership, and expects the
// same content and execute bit as from memory.
TEST_F(ArchiveTest, ZipPackageFromFileMatchesEmbeddedExtraction) {
  const std::string zip = make_archive({{"a/b.txt", "bee", 0100644}, {"ninja", "elf", 0100755}});
  write_text(temp / "pkg.zip", zip);
  auto file = platform::open_file(temp / "pkg.zip", platform::OpenMode::read);
  ASSERT_TRUE(file);
  ASSERT_TRUE(extract_zip_package(std::move(*file), dest));
  EXPECT_EQ(read_text(dest / "a/b.txt"), "bee");
  EXPECT_EQ(permission_bits(dest / "ninja"), 0755u);
}

TEST_F(ArchiveTest, ZipLinkFromUnixHostIsRefusedButFromDosHostIsAFile) {
  // Mode 0120777 marks a symbolic link, whose target ZIP stores as the entry's data.
  std::string zip = make_archive({{"first.txt", "1", 0100644}, {"lib/link", "", 0120777, "../../etc/passwd"}});
  const auto refused = extract_embedded_zip(zip, dest);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full_text(), kArchiveLinksNotAllowed);
  // symlink_status looks at the link itself. A plain exists() would follow it, and a dangling link
  // would then pass for no link at all.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dest / "lib/link")));

  // The same archive again with one byte changed, so the host system alone decides between a
  // refusal and a file that holds the target as text.
  set_zip_host(zip, "lib/link", 0);
  fs::path dos_dest = temp / "dos";
  fs::create_directories(dos_dest);
  ASSERT_TRUE(extract_embedded_zip(zip, dos_dest));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dos_dest / "lib/link")));
  EXPECT_EQ(read_text(dos_dest / "lib/link"), "../../etc/passwd");
  // Modes of other hosts carry no execute bits.
  EXPECT_EQ(permission_bits(dos_dest / "lib/link"), 0644u);
}

// Names are decoded as UTF-8 whatever the process's locale (never set here):
// in the C locale the reader gave them up as empty, which read as an escape.
TEST_F(ArchiveTest, ZipNonAsciiNamesAreExtracted) {
  // The literals are closed before the letters "e" and "b", which a hex escape would otherwise
  // take as further digits. The last entry names an MS-DOS host and no mode, so its name must be
  // read correctly without any Unix fields.
  const std::string zip = make_raw_zip({
      {"Gr\xC3\xBC\xC3\x9F""e/", "", 3, 040755},
      {"Gr\xC3\xBC\xC3\x9F""e/\xC3\x9C""bung \xE2\x98\x83.txt", "snow"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.bin", "nihon", 0, 0},
  });
  const auto done = extract_embedded_zip(zip, dest);
  ASSERT_TRUE(done) << done.error().full_text();
  EXPECT_EQ(read_text(dest / path_from_utf8("Gr\xC3\xBC\xC3\x9F""e/\xC3\x9C""bung \xE2\x98\x83.txt")), "snow");
  EXPECT_EQ(read_text(dest / path_from_utf8("\xE6\x97\xA5\xE6\x9C\xAC.bin")), "nihon");
  // The folder, the file in it and the file beside it: no further copy under a wrongly decoded
  // name.
  EXPECT_EQ(listing(dest).size(), 3u);

  // A name marked as UTF-8 that is not: the reader gives it up, and that is
  // its own error, not an empty path.
  const auto unreadable = extract_embedded_zip(make_raw_zip({{"bad\xC3(name", "x"}}), temp / "other");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().full_text(), kArchivePathUnreadable);
  // An empty stored name is read, and escapes.
  const auto empty = extract_embedded_zip(make_raw_zip({{"", "x"}}), temp / "empty");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().full_text(), kArchivePathEscapes);
}

// The kind of an entry is read from its stored name and Unix mode, not from
// what the reader makes of them.
TEST_F(ArchiveTest, ZipEntryKindsComeFromTheStoredFields) {
  // One entry per archive, so the result depends on that entry's name, mode and host alone.
  struct Case {
    const char* what;
    RawZipEntry entry;
    std::optional<std::string_view> error;
    fs::file_type kind;  // what is at the entry's path after a success
  };
  // Read together, the cases fix an order: a link mode from a Unix host is refused whatever the
  // name ends in; after that the ending decides, so "named/" becomes a folder despite its file
  // mode and "named" a file despite its folder mode.
  const Case cases[] = {
      {"a link mode on a name ending in /", {"d/", "../outside", 3, 0120777}, kArchiveLinksNotAllowed,
       fs::file_type::not_found},
      {"a link mode on a name ending in \\", {"d\\", "../outside", 3, 0120777}, kArchiveLinksNotAllowed,
       fs::file_type::not_found},
      {"a folder mode on a name without /", {"named", "", 3, 040755}, std::nullopt, fs::file_type::regular},
      {"a file mode on a name ending in /", {"named/", "", 3, 0100644}, std::nullopt, fs::file_type::directory},
      {"a folder mode with data, which the reader does not give", {"named", "data", 3, 040755},
       "The ZIP archive is damaged.", fs::file_type::not_found},
      {"a link mode from an MS-DOS host", {"named", "text", 0, 0120777}, std::nullopt, fs::file_type::regular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The loop variable is a reference into the array, so the pointer difference is the index of
    // the case and each one gets its own folder.
    const fs::path target = temp / ("case-" + std::to_string(&c - cases)) / "dest";
    fs::create_directories(target);
    const auto result = extract_embedded_zip(make_raw_zip({c.entry}), target);
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().full_text(), *c.error);
    } else {
      ASSERT_TRUE(result) << result.error().full_text();
    }
    // "d/" and "d\" both become "d". With the slash left on, the lookup would resolve a link and
    // not report the link itself.
    const std::string name = c.entry.name.substr(0, c.entry.name.find_first_of("/\\"));
    // A missing path gives the type not_found without throwing, so refused cases go through the
    // same check.
    EXPECT_EQ(fs::symlink_status(target / name).type(), c.kind);
    if (c.kind == fs::file_type::regular) EXPECT_EQ(read_text(target / name), c.entry.data);
  }
}

// The central directory records of a ZIP, and the ZIP rebuilt with other records.
std::vector<std::string> directory_records(const std::string& zip) {
  const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  std::vector<std::string> records;
  // Starts at the directory's position from the end record and stops at the end record itself, so
  // it relies on the two standing next to each other.
  for (std::size_t at = le32(zip, end + 16); at < end;) {
    const std::size_t length = 46u + le16(zip, at + 28) + le16(zip, at + 30) + le16(zip, at + 32);
    records.push_back(zip.substr(at, length));
    at += length;
  }
  return records;
}

// Keeps the data before the directory byte for byte, so the header positions inside the records
// stay valid whatever their order. The end record is built anew, because the number of records and
// the directory's size may change.
std::string with_directory(const std::string& zip, const std::vector<std::string>& records) {
  const std::size_t central = le32(zip, zip.rfind(std::string("PK\x05\x06", 4)) + 16);
  std::string directory;
  for (const std::string& record : records) directory += record;
  // The signature and two disk numbers of zero make 8 bytes; the two counts, the size, the
  // position and an empty comment add 14, which gives the fixed 22 bytes of an end record.
  std::string out = zip.substr(0, central) + directory + std::string("PK\x05\x06\0\0\0\0", 8);
  const auto put = [&](std::uint32_t value, int bytes) {
    // Lowest byte first: the value 3 in two bytes is written as 03 00.
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(static_cast<std::uint32_t>(records.size()), 2), put(static_cast<std::uint32_t>(records.size()), 2);
  put(static_cast<std::uint32_t>(directory.size()), 4), put(static_cast<std::uint32_t>(central), 4), put(0, 2);
  return out;
}

// The reader yields entries in the order of their local headers and drops a
// second record of one header; the stored fields must follow the same entry.
TEST_F(ArchiveTest, ZipCentralDirectoryOrderAndSharedRecords) {
  // Three different kinds, so stored fields applied to the wrong entry would show: the link could
  // pass as a file, or b.txt could be refused as a link.
  const std::string zip =
      make_raw_zip({{"a/", "", 3, 040755}, {"a/link", "../../x", 3, 0120777}, {"b.txt", "b"}});
  const std::vector<std::string> records = directory_records(zip);
  ASSERT_EQ(records.size(), 3u);
  // Without its record the link's data still lies in the file, but it is no entry any more, so the
  // rest extracts.
  ASSERT_TRUE(extract_embedded_zip(with_directory(zip, {records[0], records[2]}), dest));

  // The directory in another order than the data: the link is still the link.
  const auto refused = extract_embedded_zip(with_directory(zip, {records[2], records[1], records[0]}), temp / "r");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full_text(), kArchiveLinksNotAllowed);

  // A second record of b.txt's header.
  const auto damaged = extract_embedded_zip(with_directory(zip, {records[0], records[2], records[2]}), temp / "s");
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().full_text(), "The ZIP archive is damaged.");
}

TEST_F(ArchiveTest, ZipRefusesBadNamesAndWritesNothingOutside) {
  struct Case {
    std::string name;
    std::string_view error;
  };
  const std::vector<Case> cases = {
      {"../escaped.txt", kArchivePathEscapes},
      {"ok/../../escaped.txt", kArchivePathEscapes},
      {"/tmp/escaped.txt", kArchivePathEscapes},
      {"sub/aux.h", kArchiveUnsafeWindowsName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each destination sits alone in a folder of its own, so a name that climbs one level would
    // show up in the listing of the parent.
    const fs::path target = temp / ("case-" + std::to_string(&c - cases.data())) / "dest";
    fs::create_directories(target);
    // The good entry comes first, to show that extraction had begun before the bad name stopped
    // it.
    const auto result = extract_embedded_zip(make_archive({{"fine.txt", "f"}, {c.name, "bad"}}), target);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().full_text(), c.error);
    // Entries before the failing one stay; nothing lands beside or above the destination.
    EXPECT_EQ(listing(target.parent_path()), (std::set<std::string>{"dest", "dest/fine.txt"}));
  }
  // One level further up, shared by the cases, for a name that would climb two levels.
  EXPECT_FALSE(fs::exists(temp / "escaped.txt"));
}

// The names in the archive are harmless here; the danger is a link that was in the destination
// beforehand. Following it would put the file in "outside", which must stay empty.
TEST_F(ArchiveTest, ZipDoesNotWriteThroughALinkInTheDestination) {
  fs::create_directories(temp / "outside");
  fs::create_directory_symlink(temp / "outside", dest / "sub");
  const auto result = extract_embedded_zip(make_archive({{"sub/planted.txt", "x"}}), dest);
  ASSERT_FALSE(result);
  EXPECT_TRUE(fs::is_empty(temp / "outside"));

  // The same holds when the destination folder itself is the link.
  const auto linked_root = extract_embedded_zip(make_archive({{"a.txt", "x"}}), dest / "sub");
  ASSERT_FALSE(linked_root);
  EXPECT_TRUE(fs::is_empty(temp / "outside"));
}

TEST_F(ArchiveTest, DamagedZipFailsWithoutCrashing) {
  const std::string zip = make_archive({{"a.txt", std::string(100000, 'a')}, {"b.txt", "bbbb"}});
  const std::size_t central = zip.find(std::string("PK\x01\x02", 4));
  const std::size_t end_record = zip.rfind(std::string("PK\x05\x06", 4));
  ASSERT_NE(central, std::string::npos);
  ASSERT_NE(end_record, std::string::npos);
  // XOR with 0x5A is never zero in effect: it changes each byte it touches, so the damage cannot
  // leave the bytes as they were. The range is cut at the end of the data.
  const auto flipped = [&](std::size_t from, std::size_t to) {
    std::string z = zip;
    for (std::size_t i = from; i < to && i < z.size(); ++i) z[i] = static_cast<char>(z[i] ^ 0x5A);
    return z;
  };
  // Every case must end in an error with a message. An empty result reported as success would be
  // the worst outcome, since the caller could take it for a finished installation.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"not a ZIP", "not a zip at all"},
      {"first half", zip.substr(0, zip.size() / 2)},
      {"end record cut", zip.substr(0, zip.size() - 10)},
      {"compressed data damaged", flipped(70, 90)},
      {"central directory record damaged", flipped(central, central + 60)},
      // The reader ends quietly on this one; it must not pass for an empty archive.
      {"whole central directory damaged", flipped(central, end_record)},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    const fs::path target = temp / ("d" + std::to_string(i));
    fs::create_directories(target);
    const auto result = extract_embedded_zip(cases[i].second, target);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().full_text().empty());
    // The same bytes as a package on disk, streamed through seeks.
    const fs::path package = temp / ("d" + std::to_string(i) + ".zip");
    write_text(package, cases[i].second);
    auto file = platform::open_file(package, platform::OpenMode::read);
    ASSERT_TRUE(file);
    // Extracts into the same folder as the attempt from memory, so it may meet files which that
    // one left behind.
    const auto from_disk = extract_zip_package(std::move(*file), target);
    ASSERT_FALSE(from_disk);
    EXPECT_FALSE(from_disk.error().full_text().empty());
  }
}

TEST_F(ArchiveTest, LargeZipPackageIsStreamedFromDisk) {
  std::vector<ArchiveMember> files;
  for (int i = 0; i < 300; ++i) {
    // The sizes run from 1000 to 299103 bytes in steps of 997, about 45 MB together, so entries
    // start and end at shifting places within the reader's blocks. The index at the end of each
    // file shows that its last bytes are the right ones.
    std::string content(1000 + i * 997, static_cast<char>('a' + i % 26));
    content += std::to_string(i);
    files.push_back({"pkg/f" + std::to_string(i) + ".bin", content, 0100644});
  }
  write_text(temp / "big.zip", make_archive(files));
  auto file = platform::open_file(temp / "big.zip", platform::OpenMode::read);
  ASSERT_TRUE(file);
  ASSERT_TRUE(extract_zip_package(std::move(*file), dest));
  // ASSERT stops at the first difference, so one fault does not print hundreds of large files.
  for (const auto& f : files) ASSERT_EQ(read_text(dest / f.name), f.data) << f.name;
}

// ---------------------------------------------------------------- tar

struct TarHeader {
  std::string name;
  // The ustar type: '0' is a file, '1' a hard link, '2' a symbolic link, '5' a folder; 'x' and 'g'
  // are PAX headers, 'L' and 'K' GNU long names.
  char type = '0';
  std::uint64_t size = 0;
  std::string link;
  unsigned mode = 0644;
  // Goes in front of the name with a "/" between them, which is how ustar stores paths longer than
  // the name field.
  std::string prefix;
};

// Writes width - 1 octal digits with leading zeros and leaves the field's last byte as it was,
// which is the NUL that ends the number. The mode 0644 in a field of 8 becomes "0000644".
void put_octal(std::string& h, std::size_t at, std::size_t width, std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llo", static_cast<int>(width - 1), static_cast<unsigned long long>(value));
  std::memcpy(&h[at], text, width - 1);
}

// Starts from 512 zero bytes, so a field that is not set reads as empty. The checksum has to come
// last, since it covers the other fields; changing a byte afterwards makes the header invalid.
std::string tar_header(const TarHeader& t) {
  std::string h(512, '\0');
  // A name longer than 100 bytes is cut, and one of exactly 100 has no closing NUL, which the
  // format allows.
  std::memcpy(&h[0], t.name.data(), std::min<std::size_t>(t.name.size(), 100));
  put_octal(h, 100, 8, t.mode);
  put_octal(h, 108, 8, 0);
  put_octal(h, 116, 8, 0);
  put_octal(h, 124, 12, t.size);
  put_octal(h, 136, 12, 0);
  h[156] = t.type;
  std::memcpy(&h[157], t.link.data(), std::min<std::size_t>(t.link.size(), 100));
  // The literal is split because "\000" would be read as a single octal escape; the eight bytes
  // are "ustar", a NUL and the version "00".
  std::memcpy(&h[257], "ustar\0" "00", 8);
  std::memcpy(&h[345], t.prefix.data(), std::min<std::size_t>(t.prefix.size(), 155));
  // The format counts the checksum field itself as eight blanks, so they must be in place before
  // the sum is taken.
  std::memset(&h[148], ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  char text[8];
  std::snprintf(text, sizeof text, "%06o", sum);
  std::memcpy(&h[148], text, 7);  // six digits, NUL, and the blank that stays
  return h;
}

// Tar data fills whole blocks: 1 byte grows to 512, 513 grow to 1024, while 0 and 512 stay as they
// are.
std::string padded(std::string data) {
  data.resize((data.size() + 511) / 512 * 512, '\0');
  return data;
}

// The size in the header is that of the data without its padding.
std::string tar_file(const std::string& name, const std::string& data, unsigned mode = 0644) {
  return tar_header({name, '0', data.size(), "", mode}) + padded(data);
}
std::string tar_folder(const std::string& name) { return tar_header({name, '5', 0, "", 0755}); }
// A hard link is a header alone: size 0, no data, and the link field names an earlier member.
std::string tar_hard_link(const std::string& name, const std::string& target) {
  return tar_header({name, '1', 0, target});
}
// Holds a name too long for the header as data in front of the entry it belongs to: 'L' for the
// entry's own name, 'K' for its link target. The size counts the closing NUL, hence the + 1.
std::string gnu_long(char kind, const std::string& text) {
  return tar_header({"././@LongLink", kind, text.size() + 1}) + padded(text + '\0');
}
// Builds a PAX extended header, whose records have the form "length key=value" with a newline at
// the end.
std::string pax(char kind, const std::vector<std::pair<std::string, std::string>>& records) {
  std::string body;
  for (const auto& [key, value] : records) {
    const std::string tail = " " + key + "=" + value + "\n";
    // The length counts its own digits, so it is found by trying upwards. For " path=a\n" the tail
    // is 8 and 9 fits at once; for " path=ab\n" the tail is 9, 10 fails because its two digits
    // make 11, and 11 fits.
    std::size_t length = tail.size() + 1;
    while (std::to_string(length).size() + tail.size() != length) ++length;
    body += std::to_string(length) + tail;
  }
  return tar_header({kind == 'g' ? "pax_global_header" : "PaxHeaders/x", kind, body.size()}) + padded(body);
}
// Two zero blocks, the end mark of a tar archive.
const std::string kTarEnd(1024, '\0');

// Compresses in one call, which needs an output buffer large enough for the worst case;
// deflateBound gives that size, and the result is then cut to the bytes really written.
std::string gzip(const std::string& data) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own.
  deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// extract compresses a tar and passes it on, while extract_gz takes the bytes as they are, so a
// test can also damage the gzip layer. Extractions within one test share dest; a test that loops
// over cases has to empty it between them.
class TarballTest : public ArchiveTest {
protected:
  Status extract(const std::string& tar) { return extract_gz(gzip(tar)); }
  Status extract_gz(const std::string& gz) {
    // The counter gives each archive of a test a new name, so an earlier one is not overwritten.
    const fs::path archive = temp / ("archive" + std::to_string(counter_++) + ".tar.gz");
    write_text(archive, gz);
    return extract_compiler_tarball(archive, dest);
  }
  void expect_error(const std::string& tar, std::string_view message) {
    const Status result = extract(tar);
    // This ASSERT leaves the helper alone; the calling test goes on with its next check.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().full_text(), message);
  }

private:
  int counter_ = 0;
};

TEST_F(TarballTest, ToolchainLayoutWithHardLinks) {
  // Mixes forward and backward slashes in link names and targets, so both must be normalized
  // before the target is looked up. The last file has its folder in the prefix field.
  const std::string tar = tar_file("bin/clang.exe", "clang", 0755) + tar_file("bin/llvm-ar.exe", "ar", 04755) +
                          tar_hard_link("bin/clang++.exe", "bin/clang.exe") +
                          tar_hard_link("bin\\llvm-lib.exe", "bin\\llvm-ar.exe") +
                          tar_file("lib/clang/22/include/stddef.h", "#pragma once\n") +
                          tar_folder("licenses/") + tar_file("licenses/LICENSE.TXT", "text", 0600) +
                          tar_header({"long.h", '0', 4, "", 0644, "lib/clang/22/include/deep"}) + padded("deep") +
                          kTarEnd;
  ASSERT_TRUE(extract(tar));
  EXPECT_EQ(read_text(dest / "bin/clang++.exe"), "clang");
  EXPECT_EQ(read_text(dest / "bin/llvm-lib.exe"), "ar");
  // Two names of one file, not a copy: equal content alone would not show the difference.
  EXPECT_TRUE(fs::equivalent(dest / "bin/clang++.exe", dest / "bin/clang.exe"));
  EXPECT_EQ(permission_bits(dest / "bin/clang.exe"), 0755u);
  EXPECT_EQ(permission_bits(dest / "bin/llvm-ar.exe"), 0755u);  // set-uid dropped
  EXPECT_EQ(permission_bits(dest / "licenses/LICENSE.TXT"), 0644u);
  EXPECT_EQ(read_text(dest / "lib/clang/22/include/deep/long.h"), "deep");
  EXPECT_TRUE(fs::is_directory(dest / "licenses"));
}

TEST_F(TarballTest, LongNamesFromGnuAndPaxHeaders) {
  // At 167, 216 and 130 bytes, these three names do not fit the 100-byte name field.
  const std::string gnu_name = "include/" + std::string(150, 'g') + "/header.h";
  const std::string pax_name = "include/" + std::string(200, 'p') + "/other.h";
  const std::string pax_link = "links/" + std::string(120, 'l') + ".exe";
  // An extension header applies to the next entry and replaces what that entry's own header says.
  // Before the link "x" stand both kinds, so its name and its target are replaced, and
  // "short-link" gets its target from linkpath in place of "ignored".
  const std::string tar = gnu_long('L', gnu_name) + tar_file("truncated-gnu-name", "gnu") +
                          pax('x', {{"path", pax_name}, {"mtime", "1.5"}}) + tar_file("truncated-pax-name", "pax") +
                          gnu_long('L', pax_link) + gnu_long('K', gnu_name) + tar_hard_link("x", "y") +
                          pax('x', {{"linkpath", pax_name}}) + tar_hard_link("short-link", "ignored") + kTarEnd;
  ASSERT_TRUE(extract(tar));
  EXPECT_EQ(read_text(dest / gnu_name), "gnu");
  EXPECT_EQ(read_text(dest / pax_name), "pax");
  EXPECT_EQ(read_text(dest / pax_link), "gnu");
  EXPECT_EQ(read_text(dest / "short-link"), "pax");
  // The short names from the headers must not appear, or a long name would have been ignored or
  // treated as an additional entry.
  EXPECT_FALSE(fs::exists(dest / "truncated-gnu-name"));
  EXPECT_FALSE(fs::exists(dest / "x"));
}

TEST_F(TarballTest, RefusesEveryOtherEntryKind) {
  struct Case {
    std::string label;
    std::string first;
  };
  // The symbolic link points to a plain name inside the archive: it is refused for its kind, not
  // for where it leads. Kinds with data carry a full block, so a reader that skipped them would
  // reach the next header cleanly.
  const std::vector<Case> cases = {
      {"symbolic link inside the archive", tar_header({"bin/cc", '2', 0, "clang.exe"})},
      {"character device", tar_header({"dev/tty", '3'})},
      {"block device", tar_header({"dev/sda", '4'})},
      {"fifo", tar_header({"pipe", '6'})},
      {"contiguous file", tar_header({"contig", '7', 4}) + padded("data")},
      {"GNU sparse file", tar_header({"sparse", 'S', 4}) + padded("data")},
      {"global extended header", pax('g', {{"comment", "x"}})},
      {"PAX sparse file", pax('x', {{"GNU.sparse.major", "1"}, {"GNU.sparse.minor", "0"}}) + tar_file("s", "d")},
      {"unknown type", tar_header({"odd", 'Z'})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(dest);
    fs::create_directories(dest);
    // The valid file after the refused entry shows that extraction stops there and does not just
    // skip it.
    expect_error(c.first + tar_file("after", "never written") + kTarEnd, kUnsupportedCompilerEntry);
    EXPECT_TRUE(fs::is_empty(dest));
  }
}

TEST_F(TarballTest, HardLinkRules) {
  // Each case begins with a folder and a file that extract well, so a link has a real target, or a
  // real name to clash with.
  const std::string base = tar_folder("bin/") + tar_file("bin/clang.exe", "clang");
  struct Case {
    std::string label;
    std::string tail;
    std::string_view error;
  };
  // A target must be a file that this archive has already delivered, so the order of members
  // counts: the same link before "bin/later.exe" fails. The target's path goes through the same
  // name rules as a member's path.
  const std::vector<Case> cases = {
      {"to a folder", tar_hard_link("bin/x.exe", "bin"), kCompilerHardLinkNoTarget},
      {"to a member not extracted yet", tar_hard_link("bin/x.exe", "bin/later.exe") + tar_file("bin/later.exe", "l"),
       kCompilerHardLinkNoTarget},
      {"to itself", tar_hard_link("bin/self.exe", "bin/self.exe"), kCompilerHardLinkNoTarget},
      {"over an extracted member", tar_hard_link("bin/clang.exe", "bin/clang.exe"), kDuplicateCompilerEntry},
      {"twice", tar_hard_link("bin/c++.exe", "bin/clang.exe") + tar_hard_link("bin/c++.exe", "bin/clang.exe"),
       kDuplicateCompilerEntry},
      {"leaving the destination", tar_hard_link("bin/x.exe", "../outside.txt"), kArchivePathEscapes},
      {"to a Windows device name", tar_hard_link("bin/x.exe", "bin/con"), kArchiveUnsafeWindowsName},
  };
  // Lies exactly where "../outside.txt" leads from dest, so that link is refused for its path and
  // not because the target is missing.
  write_text(temp / "outside.txt", "secret");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(dest);
    fs::create_directories(dest);
    expect_error(base + c.tail + kTarEnd, c.error);
    // The failed link leaves the member before it untouched, also where the link used that
    // member's own name.
    EXPECT_EQ(read_text(dest / "bin/clang.exe"), "clang");
  }
  EXPECT_EQ(read_text(temp / "outside.txt"), "secret");
}

TEST_F(TarballTest, RefusedPathsWriteNothingOutside) {
  struct Case {
    std::string tar;
    std::string_view error;
  };
  // The escaping name arrives by four routes: the name field, ".." in the prefix, a PAX path and a
  // GNU long name. The check must therefore look at the final name; in the last two the header
  // itself says "fine".
  const std::vector<Case> cases = {
      {tar_file("../escaped.txt", "x"), kArchivePathEscapes},
      {tar_header({"escaped.txt", '0', 1, "", 0644, ".."}) + padded("x"), kArchivePathEscapes},
      {pax('x', {{"path", "/tmp/escaped.txt"}}) + tar_file("fine", "x"), kArchivePathEscapes},
      {gnu_long('L', "a/../../escaped.txt") + tar_file("fine", "x"), kArchivePathEscapes},
      {tar_file("lib/NUL.lib", "x"), kArchiveUnsafeWindowsName},
      {tar_folder("trailing./"), kArchiveUnsafeWindowsName},
  };
  for (const Case& c : cases) {
    fs::remove_all(dest);
    fs::create_directories(dest);
    expect_error(c.tar + kTarEnd, c.error);
    EXPECT_TRUE(fs::is_empty(dest));
  }
  EXPECT_FALSE(fs::exists(temp / "escaped.txt"));
  EXPECT_FALSE(fs::exists("/tmp/escaped.txt"));
}

TEST_F(TarballTest, LinkInsideTheDestinationIsNotFollowed) {
  fs::create_directories(temp / "outside");
  fs::create_directory_symlink(temp / "outside", dest / "lib");
  // The member's name is harmless, but dest/lib is already a link to "outside", so writing through
  // it would leave the destination.
  const Status result = extract(tar_file("lib/planted.txt", "x") + kTarEnd);
  ASSERT_FALSE(result);
  EXPECT_TRUE(fs::is_empty(temp / "outside"));
}

TEST_F(TarballTest, DuplicateRegularEntryReplacesWithoutTouchingLinkedNames) {
  // The order matters: the first file, a second name for it, then a new file under the first name.
  // Writing the new data into the existing file would change both names, so the old name has to be
  // detached first.
  const std::string tar = tar_file("bin/clang.exe", "old") + tar_hard_link("bin/clang++.exe", "bin/clang.exe") +
                          tar_file("bin/clang.exe", "new", 0755) + kTarEnd;
  ASSERT_TRUE(extract(tar));
  EXPECT_EQ(read_text(dest / "bin/clang.exe"), "new");
  EXPECT_EQ(permission_bits(dest / "bin/clang.exe"), 0755u);
  // The other name of the first member keeps the content it was linked to.
  EXPECT_EQ(read_text(dest / "bin/clang++.exe"), "old");
}

// The sizes in a header are claims that the data need not back up. Long names and extended headers
// each have a limit with its own message, and a plain file is checked against the data that really
// follows.
TEST_F(TarballTest, BoundsEveryLengthItReads) {
  // A long-name header claiming 8 GiB must fail before anything is allocated.
  expect_error(tar_header({"././@LongLink", 'L', 8ull << 30}) + kTarEnd, "A compiler archive member name is too long.");
  expect_error(tar_header({"PaxHeaders/x", 'x', 1ull << 40}) + kTarEnd, "A compiler archive extended header is too large.");
  // A member claiming more data than the archive holds.
  const Status truncated = extract(tar_header({"big", '0', 1ull << 33}) + padded("only a little"));
  ASSERT_FALSE(truncated);
  EXPECT_EQ(truncated.error().full_text(), "The compiler archive is truncated.");
}

TEST_F(TarballTest, DamagedArchivesFailWithoutCrashing) {
  const std::string good = tar_file("a.txt", std::string(200000, 'a')) + tar_file("b.txt", "b") + kTarEnd;
  const std::string gz = gzip(good);
  std::string bad_checksum = good;
  // Changes the first letter of the name without a new checksum.
  bad_checksum[0] = 'X';
  std::string corrupt_gzip = gz;
  // Bytes 20 to 59 lie behind the 10-byte gzip header, so the damage hits the compressed data and
  // not the format's signature.
  for (std::size_t i = 20; i < 60; ++i) corrupt_gzip[i] = static_cast<char>(corrupt_gzip[i] ^ 0x33);
  // The gzip trailer has 8 bytes, a checksum and a length; cutting 4 removes the length though the
  // tar inside is complete. The bad PAX record claims 99 bytes in a body of 12. The last case ends
  // with a long name that no entry follows.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty file", ""},
      {"not gzip", "plain text, not an archive"},
      {"truncated gzip", gz.substr(0, gz.size() / 2)},
      {"gzip without its trailer", gz.substr(0, gz.size() - 4)},
      {"corrupt deflate data", corrupt_gzip},
      {"bad header checksum", gzip(bad_checksum)},
      {"bad PAX record", gzip(tar_header({"PaxHeaders/x", 'x', 12}) + padded("99 path=a\n\n\n") + kTarEnd)},
      {"extension header at the end", gzip(gnu_long('L', "name") + kTarEnd)},
  };
  for (const auto& [label, bytes] : cases) {
    SCOPED_TRACE(label);
    // Passes the bytes as they are, since the cases that need valid compression have already been
    // through gzip.
    const Status result = extract_gz(bytes);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().full_text().empty());
  }
}

TEST_F(TarballTest, MissingArchiveFileFails) {
  EXPECT_FALSE(extract_compiler_tarball(temp / "missing.tar.gz", dest));
}

}  // namespace
}  // namespace morvanta
