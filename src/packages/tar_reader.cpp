/*
 * Reads a gzip-compressed tar archive front to back, one member at a time and without seeking.
 * Compressed bytes pass from the file through the inflater's two buffers; next() takes 512-byte
 * headers from that stream, folds GNU long-name and PAX records into the member they precede, and
 * returns the finished entry. The shared counters data_left_ and padding_left_ hold the distance
 * to the following header: next() sets them, read_data() lowers the first, and skip_member_rest()
 * consumes what the caller left unread. An entry's data must therefore be read before next() is
 * called again.
 */
#include "packages/tar_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace morvanta {

namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kBufferSize = 256 * 1024;
// After the end-of-archive blocks the rest of the stream is read only so the
// gzip checksum gets verified; a huge tail is not worth inflating.
constexpr std::uint64_t kMaxTailToVerify = 64ull * 1024 * 1024;

constexpr std::string_view kTruncated = "The compiler archive is truncated.";
constexpr std::string_view kDamagedHeader = "The compiler archive has a damaged header.";
constexpr std::string_view kDamagedExtended = "The compiler archive has a damaged extended header.";
constexpr std::string_view kNameTooLong = "A compiler archive member name is too long.";
constexpr std::string_view kExtendedTooLarge = "A compiler archive extended header is too large.";
constexpr std::string_view kMissingMember =
    "The compiler archive ends after an extension header without its member.";

// Reads a numeric header field in either of its two encodings. Both branches keep the result below
// 2^63, so callers can cast it to a signed type.
Result<std::uint64_t> parse_number(const unsigned char* field, std::size_t length) {
  if (field[0] & 0x80) {
    // GNU base-256: big-endian, the first byte's top bit is the marker. A
    // negative value (0xFF marker) makes no sense for sizes or modes.
    if (field[0] == 0xFF) return fail(std::string(kDamagedHeader));
    std::uint64_t value = field[0] & 0x7F;
    for (std::size_t i = 1; i < length; ++i) {
      // Tested before the shift: a value below 2^55 stays below 2^63 once moved up eight bits, so
      // no high bits are lost.
      if (value >> 55) return fail(std::string(kDamagedHeader));
      value = (value << 8) | field[i];
    }
    return value;
  }
  std::size_t i = 0;
  while (i < length && field[i] == ' ') ++i;
  std::uint64_t value = 0;
  // Octal digits end at a blank, a NUL or the field's end. "0000644" followed by a NUL gives 420,
  // and a field with no digits gives 0.
  for (; i < length; ++i) {
    const unsigned char c = field[i];
    if (c == ' ' || c == '\0') break;
    if (c < '0' || c > '7') return fail(std::string(kDamagedHeader));
    if (value >> 60) return fail(std::string(kDamagedHeader));
    value = value * 8 + (c - '0');
  }
  return value;
}

Status verify_checksum(const unsigned char* header) {
  TRY_ASSIGN(const std::uint64_t stored, parse_number(header + 148, 8));
  // The checksum field counts as eight blanks. Some old writers summed signed
  // chars; both sums are accepted, as other readers do.
  std::int64_t unsigned_sum = 0;
  std::int64_t signed_sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    // A name byte such as 0xE9 adds 233 to the unsigned sum and -23 to the signed one, so the two
    // differ only when a header holds bytes above 0x7F.
    const unsigned char b = (i >= 148 && i < 156) ? ' ' : header[i];
    unsigned_sum += b;
    signed_sum += static_cast<signed char>(b);
  }
  if (static_cast<std::int64_t>(stored) != unsigned_sum &&
      static_cast<std::int64_t>(stored) != signed_sum) {
    return fail(std::string(kDamagedHeader));
  }
  return {};
}

// A name that fills its whole field has no terminating NUL, so the search is bounded by the
// field's length.
std::string field_text(const unsigned char* field, std::size_t length) {
  const auto* begin = reinterpret_cast<const char*>(field);
  const void* nul = std::memchr(begin, '\0', length);
  const std::size_t used = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin) : length;
  return std::string(begin, used);
}

// GNU long names are stored with a closing NUL that counts toward the member's size; left in, it
// would become part of the path.
std::string up_to_nul(std::string text) {
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// Must be asked before the checksum is verified: a zero block stores 0 while its bytes sum to 256,
// the eight blanks of 32, and would be reported as damaged.
bool all_zero(const unsigned char* block) {
  return std::all_of(block, block + kBlock, [](unsigned char b) { return b == 0; });
}

// What the PAX headers before one member have said so far. An empty optional means the key did not
// occur, so the header's own field stands; a repeated key overwrites the earlier value.
struct PaxValues {
  std::optional<std::string> path;
  std::optional<std::string> link_name;
  std::optional<std::uint64_t> size;
  bool sparse = false;
};

// Records are "<length> <key>=<value>\n", the length counting the whole record.
Status parse_pax(std::string_view text, PaxValues& out) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t j = pos;
    std::uint64_t length = 0;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      length = length * 10 + static_cast<std::uint64_t>(text[j] - '0');
      // Checked after each digit, so a long run of digits is refused before the number can
      // overflow.
      if (length > text.size()) return fail(std::string(kDamagedExtended));
      ++j;
    }
    if (j == pos || j >= text.size() || text[j] != ' ') return fail(std::string(kDamagedExtended));
    const std::size_t end = pos + static_cast<std::size_t>(length);
    // The record must reach past its blank, stay inside the text and close with a newline. For "12
    // path=a/b\n", j is 2 and end is 12, which leaves the eight characters "path=a/b".
    if (end <= j + 1 || end > text.size() || text[end - 1] != '\n') {
      return fail(std::string(kDamagedExtended));
    }
    const std::string_view record = text.substr(j + 1, end - 1 - (j + 1));
    const std::size_t eq = record.find('=');
    if (eq == std::string_view::npos) return fail(std::string(kDamagedExtended));
    const std::string_view key = record.substr(0, eq);
    const std::string_view value = record.substr(eq + 1);
    if (key == "path" || key == "linkpath") {
      if (value.size() > kTarMaxNameLength) return fail(std::string(kNameTooLong));
      (key == "path" ? out.path : out.link_name) = std::string(value);
    } else if (key == "size") {
      const auto size = parse_whole_number(value);
      if (!size || *size > (std::uint64_t{1} << 62)) return fail(std::string(kDamagedExtended));
      out.size = *size;
    } else if (key.starts_with("GNU.sparse.")) {
      // A sparse file in PAX form keeps its map inside the data; written out as
      // it stands the file would be wrong, so it is refused like type 'S'.
      out.sparse = true;
    }
    pos = end;
  }
  return {};
}

}  // namespace

// Inflates the gzip stream (one or more members) read from the file.
class GzipTarReader::Inflater {
public:
  explicit Inflater(platform::File file) : file_(std::move(file)), in_(kBufferSize), out_(kBufferSize) {
    // Zeroed fields select zlib's default allocator and mark the input as empty, so the first
    // refill starts by reading the file.
    std::memset(&z_, 0, sizeof z_);
    // Adding 16 makes zlib accept only the gzip wrapper and check its trailer. A failed start is
    // remembered here and reported by the first refill.
    ready_ = inflateInit2(&z_, 16 + MAX_WBITS) == Z_OK;
  }
  ~Inflater() {
    if (ready_) inflateEnd(&z_);
  }
  // zlib's internal state points back at its z_stream, so a copied stream could not be used.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Up to `size` bytes; fewer only at the end of the compressed data.
  Result<std::size_t> read(void* buffer, std::size_t size) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
      if (out_pos_ < out_len_) {
        const std::size_t n = std::min(size - done, out_len_ - out_pos_);
        std::memcpy(out + done, out_.data() + out_pos_, n);
        out_pos_ += n;
        done += n;
        continue;
      }
      if (data_end_) break;
      TRY_STATUS(refill());
    }
    return done;
  }

private:
  // Called only when the output buffer is used up. Returns with at least one new byte or with
  // data_end_ set; otherwise read() would gain nothing from the call.
  Status refill() {
    if (!ready_) return fail("The gzip decompressor could not be started.");
    out_pos_ = 0;
    out_len_ = 0;
    z_.next_out = out_.data();
    z_.avail_out = static_cast<uInt>(out_.size());
    // A pass can yield no output, for instance while a gzip header or trailer is consumed, so the
    // loop goes on until something arrives.
    while (z_.avail_out == out_.size() && !data_end_) {
      if (z_.avail_in == 0 && !input_eof_) {
        TRY_ASSIGN(const std::size_t got, file_.read(in_.data(), in_.size()));
        if (got == 0) {
          input_eof_ = true;
        } else {
          z_.next_in = in_.data();
          z_.avail_in = static_cast<uInt>(got);
        }
      }
      if (member_done_) {
        // Another gzip member may follow; any other trailing bytes end the data.
        if (z_.avail_in == 0) {
          if (input_eof_) data_end_ = true;
          continue;
        }
        // Only the first byte of the gzip signature is tested, since the second may not be
        // buffered yet. Zero padding after the last member ends the data here.
        if (z_.next_in[0] != 0x1F) {
          data_end_ = true;
          continue;
        }
        // The reset keeps next_in and avail_in, so bytes already buffered for the following member
        // are not lost.
        inflateReset(&z_);
        member_done_ = false;
      }
      const int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        member_done_ = true;
      } else if (rc == Z_BUF_ERROR) {
        // This code means no progress was possible, which is harmless while more input can be
        // read. At the end of the file it means the member was cut short.
        if (z_.avail_in == 0 && input_eof_) return fail(std::string(kTruncated));
      } else if (rc != Z_OK) {
        return fail(std::string("The compiler archive is not valid gzip data: ") +
                    (z_.msg ? z_.msg : "error " + std::to_string(rc)));
      }
    }
    out_len_ = out_.size() - z_.avail_out;
    return {};
  }

  platform::File file_;
  z_stream z_;
  bool ready_ = false;
  std::vector<unsigned char> in_;
  std::vector<unsigned char> out_;
  std::size_t out_pos_ = 0;
  std::size_t out_len_ = 0;
  bool input_eof_ = false;
  bool member_done_ = false;
  bool data_end_ = false;
};

GzipTarReader::GzipTarReader(platform::File file) : stream_(std::make_unique<Inflater>(std::move(file))) {}
// Defined here because the unique_ptr needs the complete Inflater type to destroy it.
GzipTarReader::~GzipTarReader() = default;

Status GzipTarReader::skip_member_rest() {
  std::array<unsigned char, 64 * 1024> scratch;
  // The sum cannot overflow: entry sizes are capped at 2^62 and padding stays below 512.
  std::uint64_t left = data_left_ + padding_left_;
  data_left_ = padding_left_ = 0;
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, scratch.size()));
    TRY_ASSIGN(const std::size_t got, stream_->read(scratch.data(), want));
    if (got < want) return fail(std::string(kTruncated));
    left -= got;
  }
  return {};
}

Result<std::string> GzipTarReader::read_extension_data(std::uint64_t size, std::size_t limit) {
  // Checked before anything is allocated: a header may claim any size.
  if (size > limit) {
    return fail(std::string(limit == kTarMaxNameLength ? kNameTooLong : kExtendedTooLarge));
  }
  std::string data(static_cast<std::size_t>(size), '\0');
  TRY_ASSIGN(const std::size_t got, stream_->read(data.data(), data.size()));
  if (got < data.size()) return fail(std::string(kTruncated));
  // Data is padded to a whole block: 700 bytes leave 188 in the last one and need 324 more, while
  // 1024 bytes need none. The outer remainder turns 512 into 0.
  padding_left_ = (kBlock - size % kBlock) % kBlock;
  TRY_STATUS(skip_member_rest());
  return data;
}

// Returns an empty optional at the end of the archive, and again on later calls. Extension headers
// are absorbed in the loop; any other type, including a global PAX header, comes back as an entry.
Result<std::optional<TarEntry>> GzipTarReader::next() {
  if (finished_) return std::optional<TarEntry>();
  TRY_STATUS(skip_member_rest());

  std::optional<std::string> long_name;
  std::optional<std::string> long_link;
  PaxValues pax;
  // Set once an extension header was read, which makes the end of the archive an error until the
  // member it describes arrives.
  bool extension_pending = false;
  std::array<unsigned char, kBlock> header;
  for (;;) {
    TRY_ASSIGN(const std::size_t got, stream_->read(header.data(), header.size()));
    if (got == 0 && !extension_pending) {
      // Some writers omit the end-of-archive blocks.
      finished_ = true;
      return std::optional<TarEntry>();
    }
    if (got < header.size()) return fail(std::string(extension_pending ? kMissingMember : kTruncated));
    if (all_zero(header.data())) {
      if (extension_pending) return fail(std::string(kMissingMember));
      finished_ = true;
      // Read on so the gzip checksum of what follows is verified too.
      std::array<unsigned char, 64 * 1024> scratch;
      std::uint64_t tail = 0;
      for (;;) {
        TRY_ASSIGN(const std::size_t n, stream_->read(scratch.data(), scratch.size()));
        tail += n;
        // A short read means the stream is finished and its trailer checked. Otherwise reading
        // stops after 1024 full rounds of 64 KiB.
        if (n < scratch.size() || tail >= kMaxTailToVerify) break;
      }
      return std::optional<TarEntry>();
    }
    TRY_STATUS(verify_checksum(header.data()));
    const char type = static_cast<char>(header[156]);
    TRY_ASSIGN(const std::uint64_t size, parse_number(header.data() + 124, 12));

    if (type == 'L' || type == 'K') {
      TRY_ASSIGN(std::string text, read_extension_data(size, kTarMaxNameLength));
      (type == 'L' ? long_name : long_link) = up_to_nul(std::move(text));
      extension_pending = true;
      continue;
    }
    if (type == 'x') {
      TRY_ASSIGN(const std::string text, read_extension_data(size, kTarMaxExtendedHeader));
      TRY_STATUS(parse_pax(text, pax));
      extension_pending = true;
      continue;
    }

    TarEntry entry;
    entry.type = type;
    std::string name = field_text(header.data(), 100);
    // Only POSIX ustar has the prefix field; GNU headers keep other data there.
    if (std::memcmp(header.data() + 257, "ustar\0", 6) == 0) {
      const std::string prefix = field_text(header.data() + 345, 155);
      if (!prefix.empty()) name = prefix + "/" + name;
    }
    // A PAX value wins over a GNU long name, which wins over the header's field, whichever order
    // the extension headers came in. The link name below follows the same order.
    if (pax.path) name = *pax.path;
    else if (long_name) name = *long_name;
    std::string link = field_text(header.data() + 157, 100);
    if (pax.link_name) link = *pax.link_name;
    else if (long_link) link = *long_link;
    entry.path = utf8_lossy(name);
    entry.link_name = utf8_lossy(link);
    TRY_ASSIGN(const std::uint64_t mode, parse_number(header.data() + 100, 8));
    // Keeps the permission, setuid, setgid and sticky bits and drops any file type bits.
    entry.mode = static_cast<std::uint32_t>(mode & 07777);
    // The PAX size must also drive the skipping below, because a header's octal field may be
    // unable to hold a large size; using the wrong one would misplace the next header.
    entry.size = pax.size ? *pax.size : size;
    if (entry.size > (std::uint64_t{1} << 62)) return fail(std::string(kDamagedHeader));
    entry.pax_sparse = pax.sparse;
    data_left_ = entry.size;
    padding_left_ = (kBlock - entry.size % kBlock) % kBlock;
    return std::optional<TarEntry>(std::move(entry));
  }
}

// Hands out at most what remains of the current member, then 0. A 1000-byte member read with a
// 600-byte buffer gives 600, 400 and 0. The padding is left for next() to skip.
Result<std::size_t> GzipTarReader::read_data(void* buffer, std::size_t size) {
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, data_left_));
  if (want == 0) return std::size_t{0};
  TRY_ASSIGN(const std::size_t got, stream_->read(buffer, want));
  // The member promised these bytes, so a short read is an error, not an early end.
  if (got < want) return fail(std::string(kTruncated));
  data_left_ -= got;
  return got;
}

}  // namespace morvanta
