// extract-xiso: extracts the files of an Xbox disc image (XDVDFS) into a folder.
//
//   extract-xiso [-x] [-s] [-d <folder>] <image.iso>
//
// The image is outside data: every offset and size is checked against the image before it is
// used, directory tables may not loop, and a name that could leave the destination is refused.
// The whole tree is checked before the first byte is written, so a bad image writes nothing.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "xdvdfs.h"

namespace fs = std::filesystem;

namespace {

// Known starts of the game partition: a plain image, then the layouts of full disc dumps.
constexpr std::array<std::uint64_t, 4> kPartitionOffsets = {0, 0x18300000, 0xFD90000, 0x2080000};
// Bounds the recursion of read_table, and with it that of Extractor::extract, which walks the same
// tree. The root is depth 0, so the deepest table read is at depth 127.
constexpr int kMaxDepth = 128;
// Counted over the whole image, not for each directory.
constexpr std::uint64_t kMaxEntries = 1000000;
constexpr std::size_t kCopyChunk = 64 * 1024;

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
// Used for the progress lines alone; the paths written to are joined by std::filesystem.
constexpr char kSeparator = '/';
#endif

// Carries a finished message up to main, which prints it and returns 1.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& message) { throw Failure(message); }

// Names go into messages; keep the terminal safe from control bytes.
std::string printable(std::string_view name) {
  std::string out;
  for (unsigned char c : name) {
    // The quote and the backslash are escaped too, since messages put names in quotes and a
    // backslash starts an escape. Byte 0x1B becomes \x1b: 0x1B >> 4 is 1 and 0x1B & 15 is 11,
    // which is "b".
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Refuses a bad name instead of changing it, as a changed name could collide with another entry.
// Both kinds of slash and the colon are refused on all platforms, so an image is judged the same
// everywhere.
void check_name(std::string_view name, const std::string& where) {
  bool bad = name.empty() || name == "." || name == "..";
  for (char c : name) {
    if (c == '/' || c == '\\' || c == ':' || c == '\0') bad = true;
  }
  if (bad) fail("unsafe name \"" + printable(name) + "\" in " + printable(where));
}

fs::path name_path(const std::string& name) {
#ifdef _WIN32
  // Disc names are single bytes; read them as Latin-1 rather than the local code page.
  std::wstring wide;
  for (unsigned char c : name) wide += static_cast<wchar_t>(c);
  return fs::path(wide);
#else
  return fs::path(name);
#endif
}

// One file or directory of the checked tree. The sector counts from the start of the game
// partition. For a directory, size is the length of its table and children is filled by
// read_table; for a file, size is its length in bytes.
struct Node {
  std::string name;
  bool directory = false;
  std::uint32_t sector = 0;
  std::uint32_t size = 0;
  std::vector<Node> children;
};

// The open image file and the place of the game partition in it. find_partition must succeed
// before holds, read or the root values mean anything, because it sets base_ and the root fields.
class Image {
public:
  explicit Image(const fs::path& path) : in_(path, std::ios::binary) {
    std::error_code ec;
    // Opening a directory as a stream can succeed on some systems, so it is ruled out by its own
    // test.
    if (fs::is_directory(path, ec)) fail("not an image file: " + path.string());
    file_size_ = fs::file_size(path, ec);
    if (ec || !in_) fail("cannot open " + path.string());
  }

  void find_partition() {
    for (std::uint64_t offset : kPartitionOffsets) {
      const std::uint64_t at = offset + xdvdfs::kDescriptorSector * xdvdfs::kSectorSize;
      // The file is too short to hold a descriptor at this offset. That is no error yet, as
      // another layout may still fit.
      if (at + xdvdfs::kSectorSize > file_size_) continue;
      std::vector<unsigned char> sector(xdvdfs::kSectorSize);
      read_absolute(at, sector.data(), sector.size());
      const std::string_view head(reinterpret_cast<const char*>(sector.data()), xdvdfs::kMagic.size());
      const std::string_view tail(reinterpret_cast<const char*>(sector.data()) + xdvdfs::kTailMagicOffset,
                                  xdvdfs::kMagic.size());
      // The mark must stand at both ends of the descriptor, so a chance match at one end does not
      // select a partition.
      if (head == xdvdfs::kMagic && tail == xdvdfs::kMagic) {
        base_ = offset;
        // The root table's sector is at byte 20 and its size at byte 24, where make-xiso's
        // volume_descriptor puts them.
        root_sector_ = xdvdfs::get_u32(sector.data() + 20);
        root_size_ = xdvdfs::get_u32(sector.data() + 24);
        return;
      }
    }
    fail("not an Xbox disc image (no volume descriptor found)");
  }

  // Cannot go below zero: base_ is either 0 or an offset whose descriptor was found to lie within
  // the file.
  std::uint64_t partition_size() const { return file_size_ - base_; }
  std::uint32_t root_sector() const { return root_sector_; }
  std::uint32_t root_size() const { return root_size_; }

  bool holds(std::uint32_t sector, std::uint64_t size) const {
    // The sector is widened first, since the product in 32 bits could wrap and make a far sector
    // look near. A range ending exactly at the end of the partition is accepted.
    return static_cast<std::uint64_t>(sector) * xdvdfs::kSectorSize + size <= partition_size();
  }

  // Offsets are relative to the game partition and were checked with holds().
  void read(std::uint64_t offset, void* out, std::size_t size) { read_absolute(base_ + offset, out, size); }

private:
  void read_absolute(std::uint64_t at, void* out, std::size_t size) {
    // Error bits left from an earlier read would make the seek fail.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(at));
    in_.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    // A short read counts as a failure, so callers get all the bytes they asked for or an
    // exception.
    if (!in_ || in_.gcount() != static_cast<std::streamsize>(size)) fail("cannot read the image");
  }

  std::ifstream in_;
  std::uint64_t file_size_ = 0;
  std::uint64_t base_ = 0;
  std::uint32_t root_sector_ = 0;
  std::uint32_t root_size_ = 0;
};

// Turns the directory tables into a tree of Nodes and checks them on the way. Its counters and the
// set of visited sectors run across the whole image, so one Scanner serves one scan.
class Scanner {
public:
  Scanner(Image& image, bool skip_update) : image_(image), skip_update_(skip_update) {}

  // A second call on an image with a root table would fail, because the root's sector is already
  // in visited_.
  std::vector<Node> scan_root() { return read_table(image_.root_sector(), image_.root_size(), 0, "/"); }

private:
  std::vector<Node> read_table(std::uint32_t sector, std::uint32_t size, int depth, const std::string& where) {
    // Returns before the sector is looked at, so several empty directories may carry the same
    // sector number.
    if (size == 0) return {};
    // The full stated size must fit the image, even though a longer table is cut to the link limit
    // below.
    if (!image_.holds(sector, size)) fail("directory " + printable(where) + " lies outside the image");
    // Directories are known by their first sector. This refuses not only a link to a parent but
    // also two directories sharing one table, which could otherwise multiply the work at each
    // level.
    if (!visited_.insert(sector).second) fail("directory " + printable(where) + " loops back to a directory already read");

    // Entries can only be reached below the 16-bit link limit, so nothing past it is read.
    std::vector<unsigned char> table(static_cast<std::size_t>(std::min<std::uint64_t>(size, xdvdfs::kMaxTableBytes)));
    image_.read(static_cast<std::uint64_t>(sector) * xdvdfs::kSectorSize, table.data(), table.size());
    if (table.size() < 4 || (table[0] == 0xFF && table[1] == 0xFF && table[2] == 0xFF && table[3] == 0xFF)) {
      return {};  // an empty directory is a table of padding
    }

    std::vector<Node> nodes;
    std::set<std::string> names;
    // One flag for each 4-byte unit, the unit in which links count. Offsets are 0 or a link times
    // 4, so offset / 4 names an entry exactly.
    std::vector<bool> seen(table.size() / 4 + 1, false);
    // Must pass for an offset before any field there is read: it proves that the fixed part of the
    // entry lies in the table, marks the entry as reached and refuses a link into 0xFF padding.
    auto reach = [&](std::uint64_t offset) {
      if (offset + xdvdfs::kEntryHeaderSize > table.size()) fail("directory " + printable(where) + " links outside its table");
      if (seen[offset / 4]) fail("directory " + printable(where) + " has a looping entry tree");
      seen[offset / 4] = true;
      if (xdvdfs::get_u16(table.data() + offset) == 0xFFFF && xdvdfs::get_u16(table.data() + offset + 2) == 0xFFFF) {
        fail("directory " + printable(where) + " links to padding");
      }
    };

    // In-order walk with an explicit stack: each entry is reached at most once, so it ends.
    std::vector<std::uint64_t> stack;
    std::uint64_t current = 0;
    bool descending = true;
    reach(0);
    // Take entry B at offset 0 with left link A and right link C. B and A are pushed, A is popped
    // and added, then B, whose right link makes C the next start. The nodes come out as A, B, C.
    while (descending || !stack.empty()) {
      while (descending) {
        stack.push_back(current);
        const std::uint16_t left = xdvdfs::get_u16(table.data() + current);
        // Zero means "no link". The tree's root sits at offset 0, so no valid link needs that
        // value.
        if (left == 0) {
          descending = false;
        } else {
          current = static_cast<std::uint64_t>(left) * 4;
          reach(current);
        }
      }
      current = stack.back();
      stack.pop_back();
      nodes.push_back(parse_entry(table, current, where));
      // Compared in upper case, so "Data" and "DATA" in one directory are duplicates; on a file
      // system that ignores case one would overwrite the other.
      if (!names.insert(xdvdfs::upper_name(nodes.back().name)).second) {
        fail("duplicate name \"" + printable(nodes.back().name) + "\" in " + printable(where));
      }
      const std::uint16_t right = xdvdfs::get_u16(table.data() + current + 2);
      if (right != 0) {
        current = static_cast<std::uint64_t>(right) * 4;
        reach(current);
        descending = true;
      }
    }

    // Subdirectories are read after this table's walk is complete, so a fault in the table shows
    // before any of its children are opened.
    std::vector<Node> kept;
    for (Node& node : nodes) {
      const std::string path = where == "/" ? "/" + node.name : where + "/" + node.name;
      if (node.directory) {
        // Tested at the top level only; a folder of that name deeper down is kept. The skipped
        // folder's table is never read, so nothing inside it is checked or counted.
        if (skip_update_ && depth == 0 &&
            xdvdfs::upper_name(node.name) == xdvdfs::upper_name(xdvdfs::kSystemUpdateFolder)) {
          continue;
        }
        if (depth + 1 >= kMaxDepth) fail("directory " + printable(path) + " is nested too deeply");
        node.children = read_table(node.sector, node.size, depth + 1, path);
      } else {
        // Extractor::copy_file relies on this test and reads without one of its own. An empty file
        // is tested too, so its sector must not lie past the end.
        if (!image_.holds(node.sector, node.size)) fail("file " + printable(path) + " lies outside the image");
        // Files of a real disc never share sectors; shared ones could multiply the output.
        file_bytes_ += node.size;
        if (file_bytes_ > image_.partition_size()) fail("the files add up to more than the image holds");
      }
      kept.push_back(std::move(node));
    }
    return kept;
  }

  // Reads the entry at an offset that reach has accepted. The sector is at byte 4, the size at 8,
  // the attributes at 12 and the name length at 13, with the name after the header; the two links
  // at 0 and 2 are left to the walk.
  Node parse_entry(const std::vector<unsigned char>& table, std::uint64_t offset, const std::string& where) {
    if (++entries_ > kMaxEntries) fail("the image has too many entries");
    const unsigned char* p = table.data() + offset;
    Node node;
    node.sector = xdvdfs::get_u32(p + 4);
    node.size = xdvdfs::get_u32(p + 8);
    node.directory = (p[12] & xdvdfs::kAttributeDirectory) != 0;
    const std::size_t length = p[13];
    // reach vouched for the header alone; the name's length is known only now.
    if (offset + xdvdfs::kEntryHeaderSize + length > table.size()) {
      fail("an entry name in directory " + printable(where) + " runs past its table");
    }
    // Tables start on a sector, so the offset within the table also gives the place within the
    // sector.
    if (offset % xdvdfs::kSectorSize + xdvdfs::kEntryHeaderSize + length > xdvdfs::kSectorSize) {
      fail("an entry in directory " + printable(where) + " crosses a sector boundary");
    }
    node.name.assign(reinterpret_cast<const char*>(p + xdvdfs::kEntryHeaderSize), length);
    check_name(node.name, where);
    return node;
  }

  Image& image_;
  bool skip_update_;
  std::set<std::uint32_t> visited_;
  std::uint64_t entries_ = 0;
  // Sum of the file sizes accepted so far, in all directories.
  std::uint64_t file_bytes_ = 0;
};

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);  // the caller shows progress line by line
}

// A link planted in the destination must not redirect a write elsewhere.
void refuse_link(const fs::path& target) {
  std::error_code ec;
  // symlink_status looks at the link itself rather than what it points to. A target that does not
  // exist yet passes.
  const fs::file_status status = fs::symlink_status(target, ec);
  if (!ec && fs::is_symlink(status)) fail("refusing to write through the link " + target.string());
}

// Writes a scanned tree to disk. It trusts the Scanner's checks of names, ranges and depth, so it
// must be given nodes from there.
class Extractor {
public:
  explicit Extractor(Image& image) : image_(image), buffer_(kCopyChunk) {}

  // Creates each folder before going into it, so a parent is in place for its children. shown is
  // the path for the progress lines and is empty at the top, which avoids a leading separator.
  void extract(const std::vector<Node>& nodes, const fs::path& folder, const std::string& shown) {
    for (const Node& node : nodes) {
      const fs::path target = folder / name_path(node.name);
      const std::string display = shown.empty() ? node.name : shown + kSeparator + node.name;
      refuse_link(target);
      if (node.directory) {
        print_line("extracting " + display + ":");
        std::error_code ec;
        const fs::file_status status = fs::status(target, ec);
        if (fs::exists(status) && !fs::is_directory(status)) fail(target.string() + " exists and is not a folder");
        // A folder already there is reused, so a second extraction writes into the first and
        // replaces files of the same name.
        if (!fs::exists(status)) {
          fs::create_directory(target, ec);
          if (ec) fail("cannot create " + target.string() + ": " + ec.message());
        }
        extract(node.children, target, display);
      } else {
        print_line("extracting " + display + " (" + std::to_string(node.size) + " bytes)");
        copy_file(node, target);
      }
    }
  }

private:
  void copy_file(const Node& node, const fs::path& target) {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) fail("cannot write " + target.string());
    std::uint64_t offset = static_cast<std::uint64_t>(node.sector) * xdvdfs::kSectorSize;
    std::uint64_t left = node.size;
    // A file of 150000 bytes goes in pieces of 65536, 65536 and 18928. A size of 0 skips the loop
    // and leaves an empty file.
    while (left > 0) {
      const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_.size()));
      image_.read(offset, buffer_.data(), chunk);
      out.write(buffer_.data(), static_cast<std::streamsize>(chunk));
      if (!out) fail("cannot write " + target.string());
      offset += chunk;
      left -= chunk;
    }
    // Closing writes out what is still buffered, so a full disk may show only here.
    out.close();
    if (!out) fail("cannot write " + target.string());
  }

  Image& image_;
  std::vector<char> buffer_;
};

// Development switch: MORVANTA_DEVKIT_EXTRACT_LOG names a file that gets the
// lines "extract start" and "extract end" around the extraction, so a test can
// order the launcher's work against it.
void note_extraction(const char* mark) {
  const char* log = std::getenv("MORVANTA_DEVKIT_EXTRACT_LOG");
  if (!log || !*log) return;
  // Appends, so the marks of several runs stay in order. A log that cannot be opened is ignored
  // and does not stop the extraction.
  if (std::FILE* out = std::fopen(log, "a")) {
    std::fprintf(out, "%s\n", mark);
    std::fclose(out);
  }
}

void usage(std::FILE* to) {
  std::fputs("usage: extract-xiso [-x] [-s] [-d <folder>] <image.iso>\n"
             "  -x  extract the image (the default)\n"
             "  -s  skip the $SystemUpdate folder\n"
             "  -d  extract into <folder> instead of a folder named after the image\n",
             to);
}

int run(int argc, char** argv) {
  bool skip_update = false;
  std::string destination;
  bool have_destination = false;
  std::vector<std::string> images;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      usage(stdout);
      return 0;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      images.push_back(arg);
      continue;
    }
    // Letters may be joined, and d takes the rest of the argument or else the next one: "-sdout"
    // sets skip_update and the folder "out".
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const char option = arg[k];
      if (option == 'x') continue;
      if (option == 's') {
        skip_update = true;
      } else if (option == 'd') {
        if (k + 1 < arg.size()) {
          destination = arg.substr(k + 1);
        } else if (i + 1 < argc) {
          destination = argv[++i];
        } else {
          fail("-d needs a folder");
        }
        have_destination = true;
        break;
      } else {
        std::fprintf(stderr, "extract-xiso: unknown option -%c\n", option);
        usage(stderr);
        return 1;
      }
    }
  }
  // Exactly one image is required; none or several give the usage text and code 1.
  if (images.size() != 1) {
    usage(stderr);
    return 1;
  }
  if (have_destination && destination.empty()) fail("-d needs a folder");

  const fs::path image_path = images.front();
  // Noted before the image is opened. A failure leaves by exception, so a start without an end
  // marks a run that did not finish.
  note_extraction("extract start");
  Image image(image_path);
  image.find_partition();
  Scanner scanner(image, skip_update);
  // The scan must be complete before the folder is created below; that order is what leaves the
  // disk untouched by a bad image.
  const std::vector<Node> tree = scanner.scan_root();

  // Without -d, "/discs/Game.iso" goes into "Game" below the current folder, not beside the image.
  const fs::path folder = have_destination ? fs::path(destination) : fs::current_path() / image_path.stem();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder)) fail("cannot create " + folder.string());
  Extractor extractor(image);
  extractor.extract(tree, folder, "");
  note_extraction("extract end");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    // Puts the progress lines out before the error, so the two streams read in order.
    std::fflush(stdout);
    std::fprintf(stderr, "extract-xiso: %s\n", e.what());
    return 1;
  }
}
