// The development kit's disc extractor and image writer, run as the programs the launcher uses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using morvanta::test::read_text;
using morvanta::test::TempFolder;
using morvanta::test::write_text;

// A full path into the build's own folder keeps the shell from picking a program of the same name
// from PATH.
fs::path devkit_program(std::string_view name) {
  return fs::path(MORVANTA_BINARY_DIR) / "devkit" / morvanta::platform::program_name(name);
}

std::string quoted(const std::string& text) {
#ifdef _WIN32
  // Nothing needs escaping here, because Windows file names cannot contain a double quote.
  return "\"" + text + "\"";
#else
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single quote cannot be escaped inside single quotes, so this closes the string, adds an
      // escaped quote and reopens it: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
#endif
}

// status is the raw result of std::system, which on POSIX is a wait status, where exit code 1
// appears as 256. Compare it with 0 only.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Output goes to a folder of its own so it never shows up in the trees under test.
Outcome run_program(const fs::path& program, const std::vector<std::string>& args) {
  // Both statics last for the whole test process, so each call gets its own pair of log files. The
  // counter has no lock, so calls must not overlap across threads.
  static TempFolder logs;
  static int counter = 0;
  const fs::path out = logs / ("out" + std::to_string(counter));
  const fs::path err = logs / ("err" + std::to_string(counter));
  ++counter;
  std::string command = quoted(program.string());
  for (const std::string& arg : args) command += " " + quoted(arg);
  command += " > " + quoted(out.string()) + " 2> " + quoted(err.string());
#ifdef _WIN32
  // cmd strips the outermost pair of quotes from a command like this one, so an extra pair is
  // added for it to remove.
  command = "\"" + command + "\"";
#endif
  Outcome outcome;
  // This blocks until the program ends, so both logs are complete when they are read below.
  outcome.status = std::system(command.c_str());
  outcome.out = read_text(out);
  outcome.err = read_text(err);
  return outcome;
}

Outcome make_xiso(const fs::path& folder, const fs::path& image) {
  return run_program(devkit_program("make-xiso"), {folder.string(), image.string()});
}

// The default leaves out the system update folder, so a test that expects it in the result must
// pass false.
Outcome extract_xiso(const fs::path& image, const fs::path& destination, bool skip_update = true) {
  std::vector<std::string> args = {"-x"};
  if (skip_update) args.push_back("-s");
  args.insert(args.end(), {"-d", destination.string(), image.string()});
  return run_program(devkit_program("extract-xiso"), args);
}

// Relative path -> contents ("<dir>" for folders, "<link>" for links), generic separators.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  // A sorted map makes two snapshots comparable whatever order the file system lists its entries
  // in.
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).generic_string();
    // Links must be tested first, because is_directory follows them and would record a link to a
    // folder as "<dir>". The iterator does not descend into linked folders.
    if (it->is_symlink()) {
      tree[rel] = "<link>";
    } else if (it->is_directory()) {
      tree[rel] = "<dir>";
    } else {
      tree[rel] = read_text(it->path());
    }
  }
  return tree;
}

// The same size and seed give the same bytes on every run, so a test can rebuild the expected
// contents instead of storing them. Unsigned arithmetic wraps at 32 bits by definition.
std::string pattern_bytes(std::size_t size, std::uint32_t seed) {
  std::string data(size, '\0');
  for (char& c : data) {
    seed = seed * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short cycles.
    c = static_cast<char>(seed >> 24);
  }
  return data;
}

// A final newline adds no empty line, but an empty line in the middle is kept: "a\n\nb\n" gives
// "a", "" and "b". A last line without a newline still counts.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A folder with everything the format has to carry: nesting, empty files and folders, data
// over one sector and over the copy buffer, names of the maximum length, names whose order
// depends on letter case, and a directory table spanning several sectors.
void write_fixture(const fs::path& root) {
  write_text(root / "default.xex", "XEX2" + pattern_bytes(300, 1));
  write_text(root / "empty.dat", "");
  // 5000 bytes fill two sectors and 904 bytes of a third, while sector.bin below ends exactly on a
  // sector boundary.
  write_text(root / "Velmoor" / "big.bin", pattern_bytes(5000, 2));
  write_text(root / "Velmoor" / "sector.bin", pattern_bytes(2048, 3));
  write_text(root / "Velmoor" / "huge.bin", pattern_bytes(150000, 4));
  write_text(root / "Velmoor" / "Levels" / "Deep" / "Deeper" / "leaf.txt", "leaf");
  // Folders without files have to be made explicitly, as no file write brings them into being.
  fs::create_directories(root / "Engine");
  fs::create_directories(root / "Velmoor" / "Levels" / "Empty");
  // 250 + 5 is 255, the largest length that a one-byte field can hold.
  write_text(root / (std::string(250, 'n') + ".long"), "long name");
  write_text(root / std::string(255, 'D') / std::string(255, 'f'), "long folder");
  // The underscore sorts after upper-case and before lower-case ASCII letters, so its place
  // depends on which way case is folded.
  for (const char* name : {"alpha", "Beta", "gamma", "_under", "Zeta", "b2"}) write_text(root / "Mixed" / name, name);
  // With a 14-byte header and rounding up to 4, each entry takes 72 bytes. A sector holds 28 of
  // them, so 60 need three sectors.
  for (int i = 0; i < 60; ++i) {
    write_text(root / "Crowded" / ("file_" + std::to_string(i) + "_" + std::string(50, 'x')), std::to_string(i));
  }
  write_text(root / "$SystemUpdate" / "su.bin", "update");
}

TEST(XisoRoundTrip, ExtractsWhatWasWrittenByteForByte) {
  TempFolder tmp;
  write_fixture(tmp / "source");
  const Outcome made = make_xiso(tmp / "source", tmp / "disc.iso");
  ASSERT_EQ(made.status, 0) << made.err;
  // The image must end on a whole 2048-byte sector, even when the last file does not.
  EXPECT_EQ(fs::file_size(tmp / "disc.iso") % 2048, 0u);

  std::map<std::string, std::string> expected = snapshot(tmp / "source");

  const Outcome full = extract_xiso(tmp / "disc.iso", tmp / "full", /*skip_update=*/false);
  ASSERT_EQ(full.status, 0) << full.err;
  EXPECT_EQ(full.err, "");
  EXPECT_EQ(snapshot(tmp / "full"), expected);

  // -s leaves out the system update folder and nothing else.
  const Outcome skipped = extract_xiso(tmp / "disc.iso", tmp / "skipped");
  ASSERT_EQ(skipped.status, 0) << skipped.err;
  // The snapshot has one key for the folder and one for its file, so another file added there in
  // write_fixture needs its own erase here.
  expected.erase("$SystemUpdate");
  expected.erase("$SystemUpdate/su.bin");
  EXPECT_EQ(snapshot(tmp / "skipped"), expected);

  // Extracting again over an existing extraction replaces the files in place.
  write_text(tmp / "skipped" / "default.xex", "stale");
  // The 5-byte "stale" must turn back into the 304-byte original, and the second run must leave no
  // extra entries behind.
  ASSERT_EQ(extract_xiso(tmp / "disc.iso", tmp / "skipped").status, 0);
  EXPECT_EQ(snapshot(tmp / "skipped"), expected);
}

// The build must have produced demo-game.iso from the same assets folder beforehand, or the two
// trees differ.
TEST(XisoRoundTrip, TheDemoDiscImageHoldsTheDemoCopy) {
  TempFolder tmp;
  const Outcome extracted = extract_xiso(fs::path(MORVANTA_BINARY_DIR) / "demo-game.iso", tmp / "demo");
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(snapshot(tmp / "demo"), snapshot(fs::path(MORVANTA_SOURCE_DIR) / "assets" / "demo-game"));
}

TEST(XisoRoundTrip, SameFolderGivesSameBytes) {
  TempFolder tmp;
  // The same tree created in opposite orders, so directory listing order cannot leak in.
  write_fixture(tmp / "first");
  fs::create_directories(tmp / "second");
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& [rel, contents] : snapshot(tmp / "first")) files.emplace_back(rel, contents);
  // Walking the sorted list backwards reaches "Velmoor/big.bin" before "Velmoor", so files often
  // come before their folder. Creating a folder that already exists does no harm.
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    if (it->second == "<dir>") {
      fs::create_directories(tmp / "second" / it->first);
    } else {
      write_text(tmp / "second" / it->first, it->second);
    }
  }
  // If the copy itself were wrong, the image comparison below would mean nothing, so the test
  // stops here.
  ASSERT_EQ(snapshot(tmp / "first"), snapshot(tmp / "second"));

  ASSERT_EQ(make_xiso(tmp / "first", tmp / "a.iso").status, 0);
  // Packing the same folder twice shows that nothing tied to the run, such as the time, ends up in
  // the image.
  ASSERT_EQ(make_xiso(tmp / "first", tmp / "b.iso").status, 0);
  ASSERT_EQ(make_xiso(tmp / "second", tmp / "c.iso").status, 0);
  const std::string a = read_text(tmp / "a.iso");
  EXPECT_EQ(a, read_text(tmp / "b.iso"));
  EXPECT_EQ(a, read_text(tmp / "c.iso"));
  // substr throws when it starts past the end, so the size is checked first. 0x107EC + 20 is
  // 0x10800, the end of sector 32, which carries the signature at both ends.
  ASSERT_GT(a.size(), 0x10800u);
  EXPECT_EQ(a.substr(0x10000, 20), "MICROSOFT*XBOX*MEDIA");
  EXPECT_EQ(a.substr(0x107EC, 20), "MICROSOFT*XBOX*MEDIA");
}

TEST(XisoRoundTrip, EmptyFolderGivesAnEmptyDisc) {
  TempFolder tmp;
  fs::create_directories(tmp / "source");
  ASSERT_EQ(make_xiso(tmp / "source", tmp / "disc.iso").status, 0);
  const Outcome extracted = extract_xiso(tmp / "disc.iso", tmp / "out");
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  // The root folder gets no line of its own, so an empty disc prints nothing, yet the destination
  // is still created.
  EXPECT_EQ(extracted.out, "");
  EXPECT_TRUE(fs::is_directory(tmp / "out"));
  EXPECT_TRUE(fs::is_empty(tmp / "out"));
}

// Plain ASCII order would put "Engine" before "default.xex" and "Sub" before "intro.bik"; the
// expected list has both pairs the other way round.
TEST(XisoOutput, OneLinePerFileAndFolderInDiscOrder) {
  TempFolder tmp;
  write_text(tmp / "source" / "default.xex", "XEX2");
  write_text(tmp / "source" / "media" / "intro.bik", std::string(1024, 'b'));
  fs::create_directories(tmp / "source" / "media" / "Sub");
  fs::create_directories(tmp / "source" / "Engine");
  ASSERT_EQ(make_xiso(tmp / "source", tmp / "disc.iso").status, 0);

  const Outcome extracted = extract_xiso(tmp / "disc.iso", tmp / "out");
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  // The cast is needed because the separator is a wide character on Windows.
  const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
  // Names come in the disc's case-blind order, folders before their contents.
  const std::vector<std::string> expected = {
      "extracting default.xex (4 bytes)",
      "extracting Engine:",
      "extracting media:",
      "extracting media" + sep + "intro.bik (1024 bytes)",
      "extracting media" + sep + "Sub:",
  };
  EXPECT_EQ(lines_of(extracted.out), expected);
  EXPECT_EQ(extracted.err, "");
}

// Hand-made images, for the forms other writers produce and for hostile ones.
class CraftedImage {
public:
  // Starts as a valid image with an empty root table, so a case only has to add what it tests. At
  // least 34 sectors are needed, since the root table fills sector 33, and the methods do no
  // bounds checks.
  explicit CraftedImage(std::size_t sectors) : bytes_(sectors * 2048, 0) {
    descriptor(kRoot, 2048);
    table(kRoot, 2048);
  }

  static constexpr std::uint32_t kRoot = 33;

  // The signature goes at the start of sector 32 and again in its last 20 bytes, as 0x7EC + 20 is
  // 2048. root_size is in bytes. A second call replaces the root location set by the constructor.
  void descriptor(std::uint32_t root_sector, std::uint32_t root_size) {
    const std::string magic = "MICROSOFT*XBOX*MEDIA";
    std::copy(magic.begin(), magic.end(), bytes_.begin() + 0x10000);
    put32(0x10000 + 20, root_sector);
    put32(0x10000 + 24, root_size);
    std::copy(magic.begin(), magic.end(), bytes_.begin() + 0x10000 + 0x7EC);
  }
  // Damages the leading signature only; the copy at the sector's end stays intact.
  void break_magic() { bytes_[0x10000] = 'X'; }

  // A directory table of padding, to be filled with entries.
  void table(std::uint32_t sector, std::size_t size) {
    // This wipes entries already in the range, so call it before entry(). Bytes left at 0xFF count
    // as padding.
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(sector) * 2048, size, 0xFF);
  }

  // left and right are offsets from the table's start in units of 4 bytes, with 0 for no child, so
  // an entry at byte 20 is linked as 20 / 4. Entries therefore start at multiples of 4, and the
  // caller works out the spacing from 14 bytes plus the name.
  void entry(std::uint32_t table_sector, std::size_t offset, std::uint16_t left, std::uint16_t right,
             std::uint32_t sector, std::uint32_t size, bool directory, std::string_view name) {
    const std::size_t at = table_sector * 2048 + offset;
    put16(at, left);
    put16(at + 2, right);
    put32(at + 4, sector);
    put32(at + 8, size);
    // These are the Windows attribute bits for a directory and for an ordinary archive file.
    bytes_[at + 12] = directory ? 0x10 : 0x20;
    bytes_[at + 13] = static_cast<unsigned char>(name.size());
    std::copy(name.begin(), name.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at + 14));
  }

  // Only the bytes are placed; the length that the extractor sees comes from the matching entry().
  void data(std::uint32_t sector, std::string_view contents) {
    std::copy(contents.begin(), contents.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(sector) * 2048);
  }

  // The game partition may start past the image's beginning; the gap is left as a hole.
  void save(const fs::path& path, std::uint64_t partition_offset = 0) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.seekp(static_cast<std::streamoff>(partition_offset));
    out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    // A fatal assertion needs a void function and leaves only save(), so the calling test carries
    // on after a failure.
    ASSERT_TRUE(out.good());
  }

private:
  // Shifting writes the low byte first whatever the host's byte order, so 0x1234 is stored as 34
  // 12.
  void put16(std::size_t at, std::uint16_t v) {
    bytes_[at] = static_cast<unsigned char>(v);
    bytes_[at + 1] = static_cast<unsigned char>(v >> 8);
  }
  void put32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<unsigned char>(v >> (8 * i));
  }

  std::vector<unsigned char> bytes_;
};

// Root: a left-leaning tree, an entry placed after sector padding, empty folders of both forms.
CraftedImage other_writer_image() {
  // Numbers here must stay below 48; the highest used is sector 43.
  CraftedImage image(48);
  const std::uint32_t root = CraftedImage::kRoot;
  image.table(root, 4096);
  image.descriptor(root, 4096);
  // "media" at 0 with left "Engine" at 2048 (after padding), whose left is "default.xex".
  image.entry(root, 0, 2048 / 4, 0, 36, 2048, true, "media");
  // "Engine" is the first form of empty folder, with sector 0 and size 0. Its entry takes 14 + 6 =
  // 20 bytes, which puts "default.xex" at 2068.
  image.entry(root, 2048, 2068 / 4, 2096 / 4, 0, 0, true, "Engine");
  image.entry(root, 2068, 0, 0, 40, 6, false, "default.xex");
  image.entry(root, 2096, 0, 0, 37, 2048, true, "Padded");  // empty: one sector of padding
  image.data(40, "XEX2!!");
  // media: a right-leaning chain.
  image.table(36, 2048);
  // 3000 bytes need sectors 41 and 42, so the next free one is 43. The zero-length "b.bik" must
  // still come out as an empty file.
  image.entry(36, 0, 0, 20 / 4, 41, 3000, false, "a.bik");
  image.entry(36, 20, 0, 0, 43, 0, false, "b.bik");
  image.data(41, pattern_bytes(3000, 9));
  image.table(37, 2048);
  return image;
}

TEST(XisoCrafted, ReadsOtherWritersLayouts) {
  TempFolder tmp;
  const std::map<std::string, std::string> expected = {
      {"default.xex", "XEX2!!"}, {"Engine", "<dir>"},           {"media", "<dir>"},
      {"media/a.bik", pattern_bytes(3000, 9)}, {"media/b.bik", ""}, {"Padded", "<dir>"},
  };
  // A plain image, then the same partition behind the offset a full disc dump uses.
  for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{0x2080000}}) {
    SCOPED_TRACE(offset);
    const fs::path iso = tmp / ("disc" + std::to_string(offset) + ".iso");
    const fs::path out = tmp / ("out" + std::to_string(offset));
    // The same bytes are saved at both offsets, so sector numbers must count from the partition.
    // At 0x2080000, which is 16640 sectors, the root table lies at sector 16673 of the file.
    other_writer_image().save(iso, offset);
    const Outcome extracted = extract_xiso(iso, out);
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(snapshot(out), expected);
  }
}

struct HostileCase {
  const char* name;
  const char* reason;  // part of the message, so a case cannot pass by failing elsewhere
  std::function<void(CraftedImage&)> craft;
};

// A file named "escaped.txt" under a folder "sub" at sector 34, data at sector 35.
void add_escape_folder(CraftedImage& image) {
  // Nothing in the root points here yet; each case adds its own root entry for the folder or the
  // data. If ".." were followed, escaped.txt would land beside the destination.
  image.table(34, 2048);
  image.entry(34, 0, 0, 0, 35, 5, false, "escaped.txt");
  image.data(35, "owned");
}

// The sector numbers assume the 240-sector image that the test creates. File data at sector 239
// with 4096 bytes, for example, starts in the last sector and runs one past it.
const std::vector<HostileCase>& hostile_cases() {
  const std::uint32_t root = CraftedImage::kRoot;
  static const std::vector<HostileCase> cases = {
      {"dot-dot folder", "unsafe name", [=](CraftedImage& i) { add_escape_folder(i); i.entry(root, 0, 0, 0, 34, 2048, true, ".."); }},
      {"dot folder", "unsafe name", [=](CraftedImage& i) { add_escape_folder(i); i.entry(root, 0, 0, 0, 34, 2048, true, "."); }},
      {"slash", "unsafe name", [=](CraftedImage& i) { add_escape_folder(i); i.entry(root, 0, 0, 0, 35, 5, false, "../escaped.txt"); }},
      {"backslash", "unsafe name", [=](CraftedImage& i) { add_escape_folder(i); i.entry(root, 0, 0, 0, 35, 5, false, "..\\escaped.txt"); }},
      {"colon", "unsafe name", [=](CraftedImage& i) { add_escape_folder(i); i.entry(root, 0, 0, 0, 35, 5, false, "c:escaped.txt"); }},
      {"nul", "unsafe name", [=](CraftedImage& i) { i.entry(root, 0, 0, 0, 35, 5, false, std::string_view("ok\0.txt", 7)); }},
      {"empty name", "unsafe name", [=](CraftedImage& i) { i.entry(root, 0, 0, 0, 35, 5, false, ""); }},
      {"later entry escapes", "unsafe name",
       [=](CraftedImage& i) {
         add_escape_folder(i);
         // The first entry is valid, so an extractor that checked names only while writing would
         // leave fine.txt behind.
         i.entry(root, 0, 0, 24 / 4, 35, 5, false, "fine.txt");
         i.entry(root, 24, 0, 0, 34, 2048, true, "..");
       }},
      {"duplicate name", "duplicate name",
       [=](CraftedImage& i) {
         // The names differ only in case, and on a file system that ignores case the second file
         // would overwrite the first.
         i.entry(root, 0, 0, 16 / 4, 35, 5, false, "a");
         i.entry(root, 16, 0, 0, 35, 5, false, "A");
       }},
      {"folder is its own parent", "loops back", [=](CraftedImage& i) { i.entry(root, 0, 0, 0, root, 2048, true, "loop"); }},
      {"two-folder cycle", "loops back",
       [=](CraftedImage& i) {
         // The chain runs from sector 33 to 34 and back to 33, so comparing a folder with its
         // direct parent alone would miss it.
         i.entry(root, 0, 0, 0, 34, 2048, true, "a");
         i.table(34, 2048);
         i.entry(34, 0, 0, 0, root, 2048, true, "b");
       }},
      {"entry tree loops", "looping entry tree",
       [=](CraftedImage& i) {
         i.entry(root, 0, 0, 16 / 4, 35, 5, false, "a");
         // The right link is 16 / 4, this entry's own offset, so a walk without a visited check
         // would never end.
         i.entry(root, 16, 0, 16 / 4, 35, 5, false, "b");
       }},
      {"link outside table", "links outside its table", [=](CraftedImage& i) { i.entry(root, 0, 4096 / 4, 0, 35, 5, false, "a"); }},
      {"link to padding", "links to padding", [=](CraftedImage& i) { i.entry(root, 0, 0, 64 / 4, 35, 5, false, "a"); }},
      {"name past table", "runs past",
       [=](CraftedImage& i) {
         i.entry(root, 0, 0, 2032 / 4, 35, 5, false, "a");
         // The header ends at 2046, inside the table; only the 200-byte name runs over, to 2246.
         i.entry(root, 2032, 0, 0, 35, 5, false, std::string(200, 'n'));
       }},
      {"entry crosses a sector", "crosses a sector",
       [=](CraftedImage& i) {
         // The larger table matters: the entry at 2040 ends at 2055, within 4096 bytes, so
         // crossing the 2048 boundary is the one thing wrong with it. Filling comes first, or it
         // would erase the entries.
         i.table(root, 4096);
         i.descriptor(root, 4096);
         i.entry(root, 0, 0, 2040 / 4, 35, 5, false, "a");
         i.entry(root, 2040, 0, 0, 35, 5, false, "b");
       }},
      {"file sector outside image", "lies outside", [=](CraftedImage& i) { i.entry(root, 0, 0, 0, 100000, 10, false, "a"); }},
      {"file runs past the end", "lies outside", [=](CraftedImage& i) { i.entry(root, 0, 0, 0, 239, 4096, false, "a"); }},
      {"file size overflows", "lies outside", [=](CraftedImage& i) { i.entry(root, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, false, "a"); }},
      {"folder outside image", "lies outside", [=](CraftedImage& i) { i.entry(root, 0, 0, 0, 5000, 2048, true, "a"); }},
      {"root outside image", "lies outside", [=](CraftedImage& i) { i.descriptor(5000, 2048); }},
      {"root size outside image", "lies outside", [=](CraftedImage& i) { i.descriptor(root, 0x7FFFFFFF); }},
      {"no volume descriptor", "no volume descriptor", [=](CraftedImage& i) { i.break_magic(); }},
      {"files share data beyond the image size", "add up to more",
       [=](CraftedImage& i) {
         // Each file fits alone, using sectors 34 to 133, but five times 204800 bytes is 1024000
         // against an image of 491520. Without a limit on the total, a small image could fill the
         // disk.
         for (int n = 0; n < 5; ++n) {
           const std::string name = "f" + std::to_string(10 + n);
           i.entry(root, n * 20, 0, n == 4 ? 0 : (n + 1) * 5, 34, 100 * 2048, false, name);
         }
       }},
      {"nested too deeply", "nested too deeply",
       [=](CraftedImage& i) {
         // Every folder has a table at a new sector, from 33 to 232, so the loop check stays quiet
         // and the depth limit has to stop the walk.
         for (std::uint32_t d = 0; d < 200; ++d) {
           i.table(root + d, 2048);
           i.entry(root + d, 0, 0, 0, root + d + 1, 2048, true, "d");
         }
       }},
  };
  return cases;
}

TEST(XisoCrafted, HostileImagesFailAndWriteNothing) {
  for (const HostileCase& test : hostile_cases()) {
    SCOPED_TRACE(test.name);
    TempFolder tmp;
    CraftedImage image(240);
    test.craft(image);
    // The extra folder level keeps a write to the destination's parent inside the temporary
    // folder, where the snapshot below can see it.
    fs::create_directories(tmp / "case");
    image.save(tmp / "case" / "image.iso");

    const Outcome extracted = extract_xiso(tmp / "case" / "image.iso", tmp / "case" / "dest");
    EXPECT_NE(extracted.status, 0);
    // rfind with position 0 looks only at the start, so this tests for a prefix.
    EXPECT_EQ(extracted.err.rfind("extract-xiso: ", 0), 0u) << extracted.err;
    EXPECT_NE(extracted.err.find(test.reason), std::string::npos) << extracted.err;
    EXPECT_EQ(extracted.out, "");
    // The whole tree is checked first, so not even the destination appears.
    const std::map<std::string, std::string> after = snapshot(tmp.path());
    // Just the folder and the image may exist; a stray file anywhere in the temporary tree raises
    // the count.
    EXPECT_EQ(after.size(), 2u);
    EXPECT_EQ(after.count("case"), 1u);
    EXPECT_EQ(after.count("case/image.iso"), 1u);
  }
}

TEST(XisoCrafted, LinkPlantedInDestinationIsNotFollowed) {
  TempFolder tmp;
  write_text(tmp / "source" / "media" / "intro.bik", "movie");
  ASSERT_EQ(make_xiso(tmp / "source", tmp / "disc.iso").status, 0);
  fs::create_directories(tmp / "outside");
  fs::create_directories(tmp / "dest");
  std::error_code ec;
  // The error code form avoids an exception where creating links needs a privilege, as it can on
  // Windows, and the test is then skipped.
  fs::create_directory_symlink(tmp / "outside", tmp / "dest" / "media", ec);
  if (ec) GTEST_SKIP() << "cannot create links here: " << ec.message();

  const Outcome extracted = extract_xiso(tmp / "disc.iso", tmp / "dest");
  EXPECT_NE(extracted.status, 0);
  EXPECT_NE(extracted.err.find("link"), std::string::npos) << extracted.err;
  // If the link were followed, intro.bik would appear in this folder, outside the destination.
  EXPECT_TRUE(fs::is_empty(tmp / "outside"));
}

TEST(XisoWriter, RefusesFoldersItCannotRepresent) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> build;
  };
  // In the last case 1100 entries at 8 per sector need 138 sectors, or 282624 bytes. A 16-bit link
  // in 4-byte units reaches no further than 262140.
  const std::vector<Case> cases = {
      {"names differing in case", [](const fs::path& s) { write_text(s / "a.txt", "1"); write_text(s / "A.TXT", "2"); }},
      {"link", [](const fs::path& s) {
         // The target exists, so the refusal is due to the link itself and not to a dangling path.
         write_text(s / "real.txt", "1");
         fs::create_symlink(s / "real.txt", s / "link.txt");
       }},
      {"colon in name", [](const fs::path& s) { write_text(s / "c:d", "1"); }},
      {"table over the link limit", [](const fs::path& s) {
         // 256-byte entries, 8 to a sector: 1100 of them need more than 128 sectors.
         for (int i = 0; i < 1100; ++i) write_text(s / (std::to_string(1000 + i) + std::string(236, 'e')), "");
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TempFolder tmp;
    fs::create_directories(tmp / "source");
    test.build(tmp / "source");
    const Outcome made = make_xiso(tmp / "source", tmp / "disc.iso");
    EXPECT_NE(made.status, 0);
    EXPECT_EQ(made.err.rfind("make-xiso: ", 0), 0u) << made.err;
    EXPECT_FALSE(fs::exists(tmp / "disc.iso"));
    // A refusal must leave nothing under the .partial name either.
    EXPECT_FALSE(fs::exists(tmp / "disc.iso.partial"));
  }

  TempFolder tmp;
  write_text(tmp / "source" / "a.txt", "1");
  // An image written inside its own source folder would become part of the tree being packed, so
  // it must be refused.
  const Outcome inside = make_xiso(tmp / "source", tmp / "source" / "disc.iso");
  EXPECT_NE(inside.status, 0);
  EXPECT_FALSE(fs::exists(tmp / "source" / "disc.iso"));
}

}  // namespace
