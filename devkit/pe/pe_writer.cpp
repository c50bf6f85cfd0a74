#include "pe_writer.h"

#include <string_view>

namespace morvanta::devkit {
namespace {

constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kPeOffset = 0x80;
constexpr std::uint32_t kOptionalHeaderSize = 240;  // PE32+ with 16 data directories
constexpr std::uint32_t kHeadersSize = 0x200;
constexpr std::uint32_t kSectionRva = 0x1000;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;

std::uint32_t align_up(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

class Bytes {
public:
  void u8(std::uint8_t v) { data_.push_back(static_cast<char>(v)); }
  void u16(std::uint16_t v) {
    u8(v & 0xFF);
    u8(v >> 8);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v));
    u32(static_cast<std::uint32_t>(v >> 32));
  }
  void zeros(std::size_t n) { data_.append(n, '\0'); }
  void raw(std::string_view s) { data_.append(s); }
  void wide(std::string_view ascii) {  // UTF-16LE with the terminating zero
    for (char c : ascii) u16(static_cast<unsigned char>(c));
    u16(0);
  }
  void align(std::size_t alignment) {
    while (data_.size() % alignment != 0) u8(0);
  }
  void pad_to(std::size_t size) {
    if (data_.size() < size) zeros(size - data_.size());
  }
  void put_u16(std::size_t at, std::uint16_t v) {
    data_[at] = static_cast<char>(v & 0xFF);
    data_[at + 1] = static_cast<char>(v >> 8);
  }
  void put_u32(std::size_t at, std::uint32_t v) {
    put_u16(at, v & 0xFFFF);
    put_u16(at + 2, v >> 16);
  }
  std::size_t size() const { return data_.size(); }
  std::string& str() { return data_; }

private:
  std::string data_;
};

std::uint32_t high_low(std::uint16_t high, std::uint16_t low) {
  return (static_cast<std::uint32_t>(high) << 16) | low;
}

// VS_VERSIONINFO: the root block with VS_FIXEDFILEINFO and a VarFileInfo child.
std::string version_info(const PeOptions& o) {
  Bytes b;
  const bool short_block = o.damage == PeDamage::short_block;
  const std::uint16_t value_length = short_block ? 40 : 52;
  b.u16(0);  // wLength, patched below
  b.u16(value_length);
  b.u16(0);  // binary value
  b.wide("VS_VERSION_INFO");
  b.align(4);
  Bytes fixed;
  fixed.u32(o.damage == PeDamage::bad_signature ? 0xFEEF04BE : kFixedInfoSignature);
  fixed.u32(0x00010000);  // structure version 1.0
  fixed.u32(high_low(o.file_version[0], o.file_version[1]));
  fixed.u32(high_low(o.file_version[2], o.file_version[3]));
  fixed.u32(high_low(o.product_version[0], o.product_version[1]));
  fixed.u32(high_low(o.product_version[2], o.product_version[3]));
  fixed.u32(0x3F);                 // file flags mask
  fixed.u32(0);                    // file flags
  fixed.u32(0x00040004);           // VOS_NT_WINDOWS32
  fixed.u32(o.dll ? 2 : 1);        // VFT_DLL or VFT_APP
  fixed.u32(0);                    // subtype
  fixed.u32(0);                    // date
  fixed.u32(0);
  b.raw(std::string_view(fixed.str()).substr(0, value_length));
  b.align(4);
  if (!short_block) {
    // VarFileInfo { Var "Translation" = 0x0409, 1200 }
    const std::size_t var_file_info = b.size();
    b.u16(0);
    b.u16(0);
    b.u16(1);
    b.wide("VarFileInfo");
    b.align(4);
    const std::size_t var = b.size();
    b.u16(0);
    b.u16(4);
    b.u16(0);
    b.wide("Translation");
    b.align(4);
    b.u16(0x0409);
    b.u16(1200);
    b.put_u16(var, static_cast<std::uint16_t>(b.size() - var));
    b.put_u16(var_file_info, static_cast<std::uint16_t>(b.size() - var_file_info));
  }
  b.put_u16(0, static_cast<std::uint16_t>(b.size()));
  return b.str();
}

void resource_directory(Bytes& b, std::uint16_t id_entries) {
  b.u32(0);  // characteristics
  b.u32(0);  // time stamp
  b.u16(0);  // major version
  b.u16(0);  // minor version
  b.u16(0);  // named entries
  b.u16(id_entries);
}

// The .rsrc section: type -> name -> language -> data entry -> data.
std::string resource_section(const PeOptions& o, std::uint32_t file_size_hint) {
  Bytes b;
  const std::string info = version_info(o);
  const std::uint16_t type_id = o.damage == PeDamage::no_version ? 24 /* RT_MANIFEST */ : 16 /* RT_VERSION */;
  // Fixed layout: three directories of one entry each (24 bytes), then the data entry.
  resource_directory(b, 1);
  b.u32(type_id);
  b.u32(0x80000000u | 24);
  resource_directory(b, 1);
  b.u32(1);
  b.u32(0x80000000u | 48);
  resource_directory(b, 1);
  b.u32(0x0409);
  b.u32(72);  // data entry (no high bit)
  const std::uint32_t data_offset = 88;
  std::uint32_t data_rva = kSectionRva + data_offset;
  if (o.damage == PeDamage::data_out_of_file) data_rva = kSectionRva + file_size_hint + 0x10000;
  b.u32(data_rva);
  b.u32(static_cast<std::uint32_t>(info.size()));
  b.u32(0);  // code page
  b.u32(0);  // reserved
  b.raw(info);
  return b.str();
}

}  // namespace

std::string make_pe_file(const PeOptions& o) {
  const bool has_section = o.damage != PeDamage::no_resource;
  const std::string section = has_section ? resource_section(o, 0x10000) : std::string();
  const std::uint32_t raw_size = align_up(static_cast<std::uint32_t>(section.size()), kFileAlignment);
  const std::uint32_t virtual_size = static_cast<std::uint32_t>(section.size());
  const std::uint32_t image_size =
      has_section ? kSectionRva + align_up(virtual_size, kSectionAlignment) : kSectionAlignment;

  Bytes b;
  // DOS header: "MZ" and e_lfanew at 0x3C.
  b.raw("MZ");
  b.pad_to(0x3C);
  b.u32(kPeOffset);
  b.pad_to(kPeOffset);

  b.raw(std::string_view("PE\0\0", 4));
  // COFF file header.
  b.u16(0x8664);                       // AMD64
  b.u16(has_section ? 1 : 0);          // sections
  b.u32(0);                            // time stamp
  b.u32(0);                            // symbol table
  b.u32(0);                            // symbols
  b.u16(kOptionalHeaderSize);
  std::uint16_t characteristics = 0x0002 | 0x0020;  // executable image, large address aware
  if (o.dll) characteristics |= 0x2000;
  b.u16(characteristics);

  // Optional header (PE32+).
  b.u16(0x020B);
  b.u8(14);                            // linker version
  b.u8(0);
  b.u32(0);                            // size of code
  b.u32(raw_size);                     // size of initialised data
  b.u32(0);                            // size of uninitialised data
  b.u32(0);                            // entry point: none, nothing here ever runs
  b.u32(0);                            // base of code
  b.u64(o.dll ? 0x180000000ull : 0x140000000ull);
  b.u32(kSectionAlignment);
  b.u32(kFileAlignment);
  b.u16(6);                            // OS version
  b.u16(0);
  b.u16(0);                            // image version
  b.u16(0);
  b.u16(6);                            // subsystem version
  b.u16(0);
  b.u32(0);                            // Win32 version value
  b.u32(image_size);
  b.u32(kHeadersSize);
  b.u32(0);                            // checksum
  b.u16(o.dll ? 2 : 3);                // GUI for libraries, console for programs
  b.u16(0x0160);                       // high-entropy VA, dynamic base, NX compatible
  b.u64(0x100000);                     // stack reserve
  b.u64(0x1000);                       // stack commit
  b.u64(0x100000);                     // heap reserve
  b.u64(0x1000);                       // heap commit
  b.u32(0);                            // loader flags
  b.u32(16);                           // data directories
  for (int i = 0; i < 16; ++i) {
    if (i == 2 && has_section) {       // resource table
      b.u32(kSectionRva);
      b.u32(virtual_size);
    } else {
      b.u64(0);
    }
  }

  if (has_section) {
    b.raw(std::string_view(".rsrc\0\0\0", 8));
    b.u32(virtual_size);
    b.u32(kSectionRva);
    b.u32(raw_size);
    b.u32(kHeadersSize);               // pointer to raw data
    b.u32(0);                          // relocations
    b.u32(0);                          // line numbers
    b.u16(0);
    b.u16(0);
    b.u32(0x40000040);                 // initialised data, readable
  }
  b.pad_to(kHeadersSize);
  b.raw(section);
  b.pad_to(kHeadersSize + raw_size);
  b.zeros(o.padding);
  return std::move(b.str());
}

bool parse_pe_version(const std::string& text, PeVersion& out) {
  PeVersion v{};
  std::size_t part = 0;
  std::uint32_t value = 0;
  bool digits = false;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '.') {
      if (!digits || part >= 4) return false;
      v[part++] = static_cast<std::uint16_t>(value);
      value = 0;
      digits = false;
      continue;
    }
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 0xFFFF) return false;
    digits = true;
  }
  if (part != 4) return false;
  out = v;
  return true;
}

}  // namespace morvanta::devkit
