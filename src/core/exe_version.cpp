/*
 * Reads the four-part version out of a Windows (PE) or Linux (ELF) executable by parsing the file,
 * without running it. read_executable_version picks the parser from the first four bytes: the PE
 * path walks the resource tree to the version resource, the ELF path searches the note regions for
 * the launcher's own note. Both fetch bytes through one PrefixReader, where ensure must succeed
 * for a range before bytes is called on it, and both end in version_from_fixed_info. The `product`
 * flag travels through unchanged and selects the product version instead of the file version
 * there.
 */
#include "core/exe_version.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace morvanta {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoVersionInfo = "The executable has no valid version information.";
constexpr std::string_view kVersionUnreadable = "Could not read executable version information.";
constexpr std::string_view kVersionInvalid = "Invalid executable version information.";
constexpr std::string_view kVersionBadSignature = "Invalid executable version signature.";

constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::uint64_t kReadCap = 64ull * 1024 * 1024;
// One byte less than kReadCap, which is 67108864.
constexpr std::uint32_t kMaxVersionInfoSize = 67108863;

// The first bytes of a file, read on demand and never past kReadCap.
class PrefixReader {
public:
  explicit PrefixReader(platform::File file) : file_(std::move(file)) {}

  // Makes [0, end) available. False when the file is shorter or `end` passes the cap.
  Result<bool> ensure(std::uint64_t end) {
    // Refused before anything is read, so an offset taken from a damaged file cannot make the
    // buffer grow past the cap.
    if (end > kReadCap) return false;
    while (data_.size() < end && !at_end_) {
      // Reads at least 64 KiB at a time unless the cap is nearer, so the many small header
      // requests are mostly served from memory: ensure(64) on a new reader asks the file for 65536
      // bytes.
      const std::size_t want = std::max<std::size_t>(static_cast<std::size_t>(end) - data_.size(), 64 * 1024);
      const std::size_t chunk = std::min<std::size_t>(want, static_cast<std::size_t>(kReadCap) - data_.size());
      const std::size_t old = data_.size();
      data_.resize(old + chunk);
      auto n = file_.read(data_.data() + old, chunk);
      if (!n) {
        data_.resize(old);
        return fail(std::string(kVersionUnreadable));
      }
      // A read may deliver less than asked, so the buffer shrinks to what arrived and the loop
      // goes on. Only a read of zero bytes counts as the end of the file.
      data_.resize(old + *n);
      if (*n == 0) at_end_ = true;
    }
    return data_.size() >= end;
  }

  // The range must already be covered by a successful ensure: substr throws when the offset lies
  // past the data and shortens the view when only the size does. The view points into data_, so a
  // later ensure that reads more can invalidate it.
  std::string_view bytes(std::uint64_t offset, std::uint64_t size) const {
    return std::string_view(data_).substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
  }

private:
  platform::File file_;
  std::string data_;
  bool at_end_ = false;
};

// Assembles integers byte by byte, so the result depends neither on the host's byte order nor on
// alignment. Bytes 12 34 read as 0x1234 when `big` is set and as 0x3412 otherwise. Nothing is
// checked against the view's size; callers do that first.
struct Endian {
  bool big = false;
  std::uint64_t get(std::string_view b, std::size_t at, std::size_t width) const {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const std::uint64_t byte = static_cast<unsigned char>(b[at + i]);
      v |= byte << (8 * (big ? width - 1 - i : i));
    }
    return v;
  }
  std::uint16_t u16(std::string_view b, std::size_t at) const { return static_cast<std::uint16_t>(get(b, at, 2)); }
  std::uint32_t u32(std::string_view b, std::size_t at) const { return static_cast<std::uint32_t>(get(b, at, 4)); }
  std::uint64_t u64(std::string_view b, std::size_t at) const { return get(b, at, 8); }
};

// A VS_FIXEDFILEINFO-shaped value (little-endian in PE files and in our ELF note).
Result<ExecutableVersion> version_from_fixed_info(std::string_view fixed, bool product) {
  const Endian le;
  // 52 bytes is the full size of VS_FIXEDFILEINFO, so the fixed offsets read below are all in
  // range.
  if (fixed.size() < 52) return fail(std::string(kVersionInvalid));
  if (le.u32(fixed, 0) != kFixedInfoSignature) return fail(std::string(kVersionBadSignature));
  // Each 32-bit word holds two version parts, the higher one in the upper half: ms 0x00010002 with
  // ls 0x00030004 gives 1.2.3.4. The file version lies at offsets 8 and 12, the product version at
  // 16 and 20.
  const std::uint32_t ms = le.u32(fixed, product ? 16 : 8);
  const std::uint32_t ls = le.u32(fixed, product ? 20 : 12);
  return ExecutableVersion{static_cast<std::uint16_t>(ms >> 16), static_cast<std::uint16_t>(ms & 0xFFFF),
                           static_cast<std::uint16_t>(ls >> 16), static_cast<std::uint16_t>(ls & 0xFFFF)};
}

// The root block of VS_VERSIONINFO: its value is the fixed file information.
Result<ExecutableVersion> version_from_root_block(std::string_view block, bool product) {
  const Endian le;
  // The block opens with three 16-bit fields, its length, its value's length and its type, so the
  // key starts at byte 6.
  if (block.size() < 6) return fail(std::string(kVersionInvalid));
  const std::size_t length = le.u16(block, 0);
  const std::size_t value_length = le.u16(block, 2);
  if (length < 6 || length > block.size()) return fail(std::string(kVersionInvalid));
  // From here on the block's own length is the limit, so the value cannot run into bytes that
  // follow the block.
  block = block.substr(0, length);
  constexpr std::string_view key = "VS_VERSION_INFO";
  const std::size_t key_end = 6 + (key.size() + 1) * 2;
  if (block.size() < key_end) return fail(std::string(kVersionInvalid));
  // The loop runs one step past the key's characters to demand the terminating zero as well; a
  // longer key with the same beginning is refused.
  for (std::size_t i = 0; i <= key.size(); ++i) {
    const std::uint16_t expected = i < key.size() ? static_cast<unsigned char>(key[i]) : 0;
    if (le.u16(block, 6 + 2 * i) != expected) return fail(std::string(kVersionInvalid));
  }
  // The value starts at the next multiple of 4 after the key. The key has 15 characters and a
  // terminator, so key_end is 6 + 32 = 38 and the value lies at 40.
  const std::size_t value_offset = (key_end + 3) & ~std::size_t{3};
  if (value_length < 52 || value_offset + value_length > block.size()) return fail(std::string(kVersionInvalid));
  return version_from_fixed_info(block.substr(value_offset, value_length), product);
}

struct SectionSpan {
  std::uint64_t offset = 0;  // in the file
  std::uint64_t size = 0;    // bytes of it present in the file
};

Result<ExecutableVersion> read_pe_version(PrefixReader& reader, bool product) {
  const Endian le;
  const auto no_info = [] { return fail(std::string(kNoVersionInfo)); };
  TRY_ASSIGN(bool ok, reader.ensure(64));
  if (!ok) return no_info();
  // The 32-bit field at 0x3C gives the position of the PE signature. Holding it in 64 bits keeps
  // the additions below from wrapping.
  const std::uint64_t pe = le.u32(reader.bytes(0, 64), 0x3C);
  TRY_ASSIGN(ok, reader.ensure(pe + 24));
  if (!ok || reader.bytes(pe, 4) != std::string_view("PE\0\0", 4)) return no_info();
  const std::string_view coff = reader.bytes(pe + 4, 20);
  const std::uint64_t section_count = le.u16(coff, 2);
  const std::uint64_t optional_size = le.u16(coff, 16);
  const std::uint64_t optional = pe + 24;
  TRY_ASSIGN(ok, reader.ensure(optional + optional_size + section_count * 40));
  if (!ok || optional_size < 2) return no_info();
  const std::string_view opt = reader.bytes(optional, optional_size);
  std::size_t count_at = 0, dirs_at = 0;
  // The two formats differ in where the directory count and the directory table lie, because PE32+
  // has wider address fields before them.
  switch (le.u16(opt, 0)) {
    case 0x10B: count_at = 92; dirs_at = 96; break;    // PE32
    case 0x20B: count_at = 108; dirs_at = 112; break;  // PE32+
    default: return no_info();
  }
  if (opt.size() < dirs_at + 3 * 8 || le.u32(opt, count_at) < 3) return no_info();
  // Each directory entry is 8 bytes, an address and a size. The resource directory is the third,
  // hence offset 16 and the demand for at least three entries above.
  const std::uint32_t resource_rva = le.u32(opt, dirs_at + 16);
  const std::uint32_t resource_size = le.u32(opt, dirs_at + 20);
  if (resource_rva == 0 || resource_size == 0) return no_info();

  const std::string_view sections = reader.bytes(optional + optional_size, section_count * 40);
  // Where an address of the loaded image lies in the file, and how much of it is there.
  auto locate = [&](std::uint32_t rva) -> std::optional<SectionSpan> {
    for (std::size_t i = 0; i < section_count; ++i) {
      const std::uint64_t virtual_size = le.u32(sections, i * 40 + 8);
      const std::uint64_t address = le.u32(sections, i * 40 + 12);
      const std::uint64_t raw_size = le.u32(sections, i * 40 + 16);
      const std::uint64_t raw_pointer = le.u32(sections, i * 40 + 20);
      if (rva < address || rva - address >= std::max(virtual_size, raw_size)) continue;
      const std::uint64_t into = rva - address;
      // A section can be larger in memory than in the file. An address in that extra part has no
      // bytes to read, so there is no span for it.
      if (into >= raw_size) return std::nullopt;
      // For a section at address 0x3000 with 0x200 raw bytes stored at 0x1400, the address 0x3010
      // gives offset 0x1410 and size 0x1F0.
      return SectionSpan{raw_pointer + into, raw_size - into};
    }
    return std::nullopt;
  };

  const auto resources = locate(resource_rva);
  if (!resources) return no_info();
  // The directory may claim more than the section stores; the smaller size bounds every lookup in
  // the tree.
  const std::uint64_t region_size = std::min<std::uint64_t>(resources->size, resource_size);
  TRY_ASSIGN(ok, reader.ensure(resources->offset + region_size));
  if (!ok) return no_info();
  const std::string_view region = reader.bytes(resources->offset, region_size);

  // One level of the resource tree: the entry with `id`, or the first entry when
  // `id` is none; the value of its second word.
  auto find_entry = [&](std::uint64_t directory, std::optional<std::uint32_t> id,
                        bool fallback_first) -> std::optional<std::uint32_t> {
    if (directory + 16 > region.size()) return std::nullopt;
    const std::uint64_t named = le.u16(region, directory + 12);
    const std::uint64_t ids = le.u16(region, directory + 14);
    const std::uint64_t entries = directory + 16;
    if (entries + (named + ids) * 8 > region.size()) return std::nullopt;
    if (id) {
      // Entries with names come before those with numeric ids, so the search by id starts after
      // them.
      for (std::uint64_t i = named; i < named + ids; ++i) {
        if (le.u32(region, entries + i * 8) == *id) return le.u32(region, entries + i * 8 + 4);
      }
      if (!fallback_first) return std::nullopt;
    }
    if (named + ids == 0) return std::nullopt;
    return le.u32(region, entries + 4);
  };
  // The top bit of an entry's second word marks another directory, and the remaining bits are its
  // offset from the start of the resource region: 0x80000018 leads to the directory at 0x18.
  constexpr std::uint32_t kSubdirectory = 0x80000000u;
  const auto type = find_entry(0, 16u, false);  // RT_VERSION
  if (!type || !(*type & kSubdirectory)) return no_info();
  const auto name = find_entry(*type & ~kSubdirectory, 1u, true);  // VS_VERSION_INFO
  if (!name || !(*name & kSubdirectory)) return no_info();
  // Any language will do, so the first entry is taken. This level must lead to a data entry of 16
  // bytes, not to a further directory.
  const auto language = find_entry(*name & ~kSubdirectory, std::nullopt, true);
  if (!language || (*language & kSubdirectory) || *language + 16ull > region.size()) return no_info();

  const std::uint32_t data_rva = le.u32(region, *language);
  const std::uint32_t data_size = le.u32(region, *language + 4);
  if (data_size == 0 || data_size > kMaxVersionInfoSize) return no_info();
  // Unlike the offsets within the tree, the data entry holds an address of the loaded image, so it
  // needs locate again. A version resource has been found by now, so failures from here on are
  // reported as unreadable rather than as missing.
  const auto data = locate(data_rva);
  if (!data || data->size < data_size) return fail(std::string(kVersionUnreadable));
  TRY_ASSIGN(ok, reader.ensure(data->offset + data_size));
  if (!ok) return fail(std::string(kVersionUnreadable));
  return version_from_root_block(reader.bytes(data->offset, data_size), product);
}

// The launcher's own ELF note: name "Morvanta", type 1, a VS_FIXEDFILEINFO-shaped value.
std::optional<std::string_view> find_version_note(std::string_view notes, const Endian& e, std::uint64_t align) {
  // The explicit length 9 keeps the terminating zero in the comparison, as the name size stored in
  // a note counts it.
  constexpr std::string_view kName("Morvanta\0", 9);
  const auto round = [align](std::uint64_t v) { return (v + align - 1) / align * align; };
  std::uint64_t pos = 0;
  while (pos + 12 <= notes.size()) {
    const std::uint64_t name_size = e.u32(notes, pos);
    const std::uint64_t desc_size = e.u32(notes, pos + 4);
    const std::uint32_t type = e.u32(notes, pos + 8);
    const std::uint64_t name_at = pos + 12;
    // Name and descriptor are each padded to the alignment. With alignment 4, a 9-byte name takes
    // 12 bytes, so the descriptor of a note at 0 starts at 24; with 52 bytes of descriptor the
    // next note starts at 76.
    const std::uint64_t desc_at = name_at + round(name_size);
    // Checking desc_at first keeps the subtraction from going below zero. A note that overruns its
    // region ends the search of that region, since the position of the next one can't be known.
    if (desc_at > notes.size() || desc_size > notes.size() - desc_at) return std::nullopt;
    if (type == 1 && notes.substr(name_at, name_size) == kName) return notes.substr(desc_at, desc_size);
    pos = desc_at + round(desc_size);
  }
  return std::nullopt;
}

Result<ExecutableVersion> read_elf_version(PrefixReader& reader, bool product) {
  const auto no_info = [] { return fail(std::string(kNoVersionInfo)); };
  TRY_ASSIGN(bool ok, reader.ensure(64));
  if (!ok) return no_info();
  const std::string_view header = reader.bytes(0, 64);
  // Byte 4 of the header tells 32-bit (1) from 64-bit (2) and byte 5 little-endian (1) from
  // big-endian (2). Other values are refused, because each later offset and integer depends on
  // these two.
  const bool wide = header[4] == 2;
  if ((header[4] != 1 && !wide) || (header[5] != 1 && header[5] != 2)) return no_info();
  const Endian e{header[5] == 2};

  struct Region {
    std::uint64_t offset, size, align;
  };
  std::vector<Region> regions;
  // Appends the note regions that one header table lists. An absent or unusable table counts as
  // success with nothing added, so the other table still gets its turn; only a failed read ends
  // the whole search.
  auto collect = [&](std::uint64_t table, std::uint64_t entry_size, std::uint64_t count, bool segments) -> Status {
    if (table == 0 || count == 0) return {};
    const std::uint64_t min_entry = segments ? (wide ? 56 : 32) : (wide ? 64 : 40);
    // A larger entry size is accepted and used as the stride; a smaller one would put the fields
    // read below outside their entry.
    if (entry_size < min_entry) return {};
    TRY_ASSIGN(const bool present, reader.ensure(table + entry_size * count));
    if (!present) return {};  // past the cap or the end: not searched
    const std::string_view t = reader.bytes(table, entry_size * count);
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t at = i * entry_size;
      if (segments) {
        if (e.u32(t, at) != 4) continue;  // PT_NOTE
        if (wide) regions.push_back({e.u64(t, at + 8), e.u64(t, at + 32), e.u64(t, at + 48)});
        else regions.push_back({e.u32(t, at + 4), e.u32(t, at + 16), e.u32(t, at + 28)});
      } else {
        if (e.u32(t, at + 4) != 7) continue;  // SHT_NOTE
        if (wide) regions.push_back({e.u64(t, at + 24), e.u64(t, at + 32), e.u64(t, at + 48)});
        else regions.push_back({e.u32(t, at + 16), e.u32(t, at + 20), e.u32(t, at + 32)});
      }
    }
    return {};
  };
  // Note segments first: they sit near the start even in a large program.
  if (wide) {
    TRY_STATUS(collect(e.u64(header, 32), e.u16(header, 54), e.u16(header, 56), true));
    TRY_STATUS(collect(e.u64(header, 40), e.u16(header, 58), e.u16(header, 60), false));
  } else {
    TRY_STATUS(collect(e.u32(header, 28), e.u16(header, 42), e.u16(header, 44), true));
    TRY_STATUS(collect(e.u32(header, 32), e.u16(header, 46), e.u16(header, 48), false));
  }
  // Regions are tried in the order collected. One listed as both segment and section is merely
  // searched twice when it holds no matching note.
  for (const Region& r : regions) {
    // Bounding both numbers first keeps their sum from wrapping around and passing ensure as a
    // small value.
    if (r.offset > kReadCap || r.size > kReadCap) continue;
    TRY_ASSIGN(const bool present, reader.ensure(r.offset + r.size));
    if (!present) continue;
    // Any recorded alignment other than 8, including 0 and 1, is treated as 4, which also keeps
    // the rounding from dividing by zero.
    const auto note = find_version_note(reader.bytes(r.offset, r.size), e, r.align == 8 ? 8 : 4);
    // The first matching note settles the result: if its value is malformed, that error is
    // returned and later regions are not tried.
    if (note) return version_from_fixed_info(*note, product);
  }
  return no_info();
}

}  // namespace

Result<ExecutableVersion> read_executable_version(const fs::path& path, bool product) {
  auto opened = platform::open_file(path, platform::OpenMode::read);
  // A file that can't be opened gives the same message as one without a version; a read that fails
  // later gives kVersionUnreadable instead.
  if (!opened) return fail(std::string(kNoVersionInfo));
  PrefixReader reader(std::move(*opened));
  TRY_ASSIGN(const bool ok, reader.ensure(4));
  if (!ok) return fail(std::string(kNoVersionInfo));
  const std::string_view magic = reader.bytes(0, 4);
  if (magic.starts_with("MZ")) return read_pe_version(reader, product);
  // The literal is split because "E" is a hexadecimal digit and would otherwise be taken into the
  // \x7f escape.
  if (magic == "\x7f" "ELF") return read_elf_version(reader, product);
  return fail(std::string(kNoVersionInfo));
}

}  // namespace morvanta
