// make-xiso: writes an Xbox disc image (XDVDFS) holding the files of a folder.
//
//   make-xiso <folder> <output.iso>
//
// The output depends only on the names and contents below the folder: names are sorted the way
// the console searches them, each directory table is a balanced tree, sectors are handed out in
// one fixed order and the volume time is zero. The same folder always gives the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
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

constexpr std::uint8_t kAttributeArchive = 0x20;
// The root's table follows the volume descriptor directly.
constexpr std::uint32_t kFirstDataSector = xdvdfs::kDescriptorSector + 1;
constexpr std::size_t kCopyChunk = 64 * 1024;

// Passes through run, which removes the partial image, before main prints the message.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& message) { throw Failure(message); }

// A file or folder on its way into the image, filled in stages: gather sets the name, size and
// children, allocate the sectors and offsets, build_tables the table bytes. offsets runs parallel
// to children, so the children must not be reordered after gather.
struct Item {
  std::string name;
  fs::path source;
  bool directory = false;
  std::uint64_t size = 0;  // file bytes, or the table bytes of a directory
  std::uint32_t sector = 0;
  std::vector<Item> children;
  std::vector<std::uint64_t> offsets;  // where each child's entry sits in the table
  std::vector<unsigned char> table;
};

std::string disc_name(const fs::path& path) {
#ifdef _WIN32
  std::string out;
  for (wchar_t c : path.filename().wstring()) {
    // A disc name has one byte for each character, so a wider one cannot be stored.
    if (c > 0xFF) fail("name outside Latin-1: " + path.string());
    out += static_cast<char>(c);
  }
  return out;
#else
  // The name's bytes are taken as they are; in UTF-8 a letter such as é uses two of them towards
  // the length limit.
  return path.filename().string();
#endif
}

void check_name(const std::string& name, const fs::path& path) {
  // The length is stored in a single byte of the entry, so a longer name could not be written.
  if (name.empty() || name.size() > xdvdfs::kMaxNameLength) fail("name too long for a disc: " + path.string());
  for (char c : name) {
    // The extractor refuses these, so an image holding them would be useless.
    if (c == '/' || c == '\\' || c == ':' || c == '\0') fail("name not allowed on a disc: " + path.string());
  }
}

std::vector<Item> gather(const fs::path& folder) {
  std::vector<Item> items;
  std::set<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) fail("cannot read " + folder.string() + ": " + ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) fail("cannot read " + folder.string() + ": " + ec.message());
    const fs::path path = it->path();
    Item item;
    item.name = disc_name(path);
    item.source = path;
    check_name(item.name, path);
    // The extractor treats such names as duplicates and would refuse the image.
    if (!names.insert(xdvdfs::upper_name(item.name)).second) {
      fail("names differing only in letter case cannot share a disc folder: " + path.string());
    }
    // Looks at the link itself, so that links are refused below and not followed out of the folder
    // or round in a loop.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec) fail("cannot read " + path.string() + ": " + ec.message());
    if (fs::is_symlink(status)) {
      fail("links cannot be put on a disc: " + path.string());
    } else if (fs::is_directory(status)) {
      item.directory = true;
      item.children = gather(path);
    } else if (fs::is_regular_file(status)) {
      item.size = fs::file_size(path, ec);
      if (ec) fail("cannot read " + path.string() + ": " + ec.message());
      // The entry's size field has 32 bits, so 4294967295 bytes is the most a file may have.
      if (item.size > 0xFFFFFFFFull) fail("file too large for a disc entry: " + path.string());
    } else {
      fail("only files and folders can be put on a disc: " + path.string());
    }
    items.push_back(std::move(item));
  }
  // Directory listings come in no fixed order. Sorting makes the output repeatable and gives the
  // tree the order that a search by name depends on.
  std::sort(items.begin(), items.end(),
            [](const Item& a, const Item& b) { return xdvdfs::compare_names(a.name, b.name) < 0; });
  return items;
}

// Rounds up: 0 bytes need no sector, 1 byte needs one, and one byte more than a full sector needs
// two.
std::uint64_t sectors_for(std::uint64_t bytes) { return (bytes + xdvdfs::kSectorSize - 1) / xdvdfs::kSectorSize; }

// Places the children's entries in pre-order of a balanced tree over the sorted names, so the
// tree's root lands at offset 0 where readers start; no entry crosses a sector.
void place_subtree(Item& folder, std::size_t lo, std::size_t hi, std::uint64_t& position) {
  if (lo >= hi) return;
  // With five children the middle is 2, then 1 and 0 on the left, then 4 and 3 on the right, so
  // entries are placed in the order 2, 1, 0, 4, 3. link_to and fill_subtree repeat this formula
  // and must change with it.
  const std::size_t mid = lo + (hi - lo) / 2;
  const std::size_t size = xdvdfs::entry_size(folder.children[mid].name.size());
  // The entry moves to the next sector when it does not fit. The gap keeps the 0xFF that
  // build_tables fills in.
  if (position % xdvdfs::kSectorSize + size > xdvdfs::kSectorSize) {
    position = sectors_for(position) * xdvdfs::kSectorSize;
  }
  folder.offsets[mid] = position;
  position += size;
  place_subtree(folder, lo, mid, position);
  place_subtree(folder, mid + 1, hi, position);
}

// Works out offsets and the table size but writes no entries yet, because those need the
// children's sectors, which allocate has still to hand out.
void lay_out_table(Item& folder, const fs::path& path) {
  folder.offsets.assign(folder.children.size(), 0);
  std::uint64_t position = 0;
  place_subtree(folder, 0, folder.children.size(), position);
  // Links count 4-byte units in 16 bits; an empty table is still one sector of padding.
  if (position > xdvdfs::kMaxTableBytes) fail("too many entries in one disc folder: " + path.string());
  folder.size = std::max<std::uint64_t>(1, sectors_for(position)) * xdvdfs::kSectorSize;
}

// Hands out sectors in the order the writer emits them: a table, then each child in name order.
void allocate(Item& folder, std::uint64_t& next) {
  lay_out_table(folder, folder.source);
  // Fits in 32 bits, since next is checked after each child and no folder starts beyond the limit.
  folder.sector = static_cast<std::uint32_t>(next);
  next += sectors_for(folder.size);
  for (Item& child : folder.children) {
    if (child.directory) {
      // Places the whole subtree before the next child gets its sectors.
      allocate(child, next);
    } else if (child.size > 0) {
      child.sector = static_cast<std::uint32_t>(next);
      next += sectors_for(child.size);
    }
    if (next > 0xFFFFFFFFull) fail("the folder is too large for a disc image");
  }
}

// Gives the link to the root of the subtree over lo to hi, or 0 when that is empty. Offset 40
// becomes link 10. The division loses nothing as long as entries start on multiples of 4.
std::uint16_t link_to(const Item& folder, std::size_t lo, std::size_t hi) {
  if (lo >= hi) return 0;
  return static_cast<std::uint16_t>(folder.offsets[lo + (hi - lo) / 2] / 4);
}

// Writes the entries at the offsets place_subtree chose, over the same ranges. The children's
// sectors must be final, so it runs after allocate has finished the whole tree.
void fill_subtree(Item& folder, std::size_t lo, std::size_t hi) {
  if (lo >= hi) return;
  const std::size_t mid = lo + (hi - lo) / 2;
  const Item& child = folder.children[mid];
  unsigned char* p = folder.table.data() + folder.offsets[mid];
  xdvdfs::put_u16(p, link_to(folder, lo, mid));
  xdvdfs::put_u16(p + 2, link_to(folder, mid + 1, hi));
  xdvdfs::put_u32(p + 4, child.sector);
  xdvdfs::put_u32(p + 8, static_cast<std::uint32_t>(child.size));
  p[12] = child.directory ? xdvdfs::kAttributeDirectory : kAttributeArchive;
  p[13] = static_cast<unsigned char>(child.name.size());
  std::copy(child.name.begin(), child.name.end(), p + xdvdfs::kEntryHeaderSize);
  fill_subtree(folder, lo, mid);
  fill_subtree(folder, mid + 1, hi);
}

void build_tables(Item& folder) {
  // 0xFF is the padding readers look for: an empty folder becomes a table of it, which the
  // extractor takes as having no entries.
  folder.table.assign(static_cast<std::size_t>(folder.size), 0xFF);
  fill_subtree(folder, 0, folder.children.size());
  for (Item& child : folder.children) {
    if (child.directory) build_tables(child);
  }
}

// Writes the image strictly forwards and tracks its length in position_. Call pad_to_sector before
// each item and finish at the end.
class Writer {
public:
  explicit Writer(const fs::path& path) : out_(path, std::ios::binary | std::ios::trunc), path_(path), buffer_(kCopyChunk) {
    if (!out_) fail("cannot write " + path.string());
  }

  void pad_to_sector(std::uint64_t sector) {
    const std::uint64_t target = sector * xdvdfs::kSectorSize;
    // Sectors cannot be written backwards. Getting here means write_folder and allocate no longer
    // agree on the order.
    if (position_ > target) fail("internal layout error");
    const std::vector<char> zeros(static_cast<std::size_t>(std::min<std::uint64_t>(target - position_, kCopyChunk)), 0);
    while (position_ < target) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(target - position_, zeros.size()));
      put(zeros.data(), n);
    }
  }

  // All output goes through here, which keeps position_ equal to the bytes written.
  void put(const void* data, std::size_t size) {
    out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out_) fail("cannot write " + path_.string());
    position_ += size;
  }

  // The sectors were given out by the size seen in gather, so a file that has since grown or
  // shrunk is an error; writing it would put it out of step with its entry.
  void copy_file(const Item& file) {
    std::ifstream in(file.source, std::ios::binary);
    if (!in) fail("cannot read " + file.source.string());
    std::uint64_t copied = 0;
    while (in) {
      in.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
      const auto got = static_cast<std::size_t>(in.gcount());
      if (got == 0) break;
      copied += got;
      // Stops before the surplus is written; the comparison below then reports the change.
      if (copied > file.size) break;
      put(buffer_.data(), got);
    }
    if (in.bad()) fail("cannot read " + file.source.string());
    if (copied != file.size) fail("file changed while the image was written: " + file.source.string());
  }

  // Must visit tables and children in the same order as allocate. Empty files have no sectors and
  // are passed over.
  void write_folder(const Item& folder) {
    pad_to_sector(folder.sector);
    put(folder.table.data(), folder.table.size());
    for (const Item& child : folder.children) {
      if (child.directory) {
        write_folder(child);
      } else if (child.size > 0) {
        // Also fills the unused end of the previous item's last sector with zeros.
        pad_to_sector(child.sector);
        copy_file(child);
      }
    }
  }

  // Fills up the last sector, so the image is a whole number of sectors. Closing is checked
  // because buffered bytes may fail only then.
  void finish() {
    pad_to_sector(sectors_for(position_));
    out_.close();
    if (!out_) fail("cannot write " + path_.string());
  }

private:
  std::ofstream out_;
  fs::path path_;
  std::vector<char> buffer_;
  std::uint64_t position_ = 0;
};

// Needs the root's sector and table size, so it is called after allocate. The marks and the two
// root fields stand where the extractor's find_partition reads them.
std::vector<unsigned char> volume_descriptor(const Item& root) {
  std::vector<unsigned char> sector(xdvdfs::kSectorSize, 0);
  std::copy(xdvdfs::kMagic.begin(), xdvdfs::kMagic.end(), sector.begin());
  xdvdfs::put_u32(sector.data() + 20, root.sector);
  xdvdfs::put_u32(sector.data() + 24, static_cast<std::uint32_t>(root.size));
  // The volume time (8 bytes at 28) stays zero so the output does not depend on the clock.
  std::copy(xdvdfs::kMagic.begin(), xdvdfs::kMagic.end(), sector.begin() + xdvdfs::kTailMagicOffset);
  return sector;
}

bool is_inside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  // For the folder "/a/b", "/a/b/x.iso" gives "x.iso" and is inside, while "/a/x.iso" gives
  // "../x.iso" and is not. An empty result means that no relative path exists.
  return !relative.empty() && *relative.begin() != "..";
}

int run(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: make-xiso <folder> <output.iso>\n", stderr);
    return 1;
  }
  const fs::path folder = argv[1];
  const fs::path output = argv[2];
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) fail("not a folder: " + folder.string());
  // Both paths are resolved first, so a link or ".." in them does not hide that they overlap. The
  // output need not exist yet, which weakly_canonical allows.
  if (is_inside(fs::weakly_canonical(output), fs::weakly_canonical(folder))) {
    fail("the image cannot be written inside the folder it holds");
  }

  Item root;
  root.directory = true;
  root.source = folder;
  // The three steps build on each other: names and sizes, then sectors, then the tables that
  // record them. A failure here comes before any output is opened.
  root.children = gather(folder);
  std::uint64_t next = kFirstDataSector;
  allocate(root, next);
  build_tables(root);

  // Written beside the output and renamed, so a failed run leaves no half image under its name.
  fs::path partial = output;
  partial += ".partial";
  try {
    // Lives inside the try block, so the file is closed before the handler removes it or the
    // rename below moves it.
    Writer writer(partial);
    writer.pad_to_sector(xdvdfs::kDescriptorSector);
    const std::vector<unsigned char> descriptor = volume_descriptor(root);
    writer.put(descriptor.data(), descriptor.size());
    // The root's table comes next without padding, because allocate started at the sector after
    // the descriptor.
    writer.write_folder(root);
    writer.finish();
  } catch (...) {
    fs::remove(partial, ec);
    throw;
  }
  // Replaces an image already at that path, which stays as it was until this point.
  fs::rename(partial, output, ec);
  if (ec) {
    fs::remove(partial, ec);
    fail("cannot write " + output.string());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-xiso: %s\n", e.what());
    return 1;
  }
}
