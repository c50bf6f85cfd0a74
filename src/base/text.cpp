/*
 * Handles text as raw UTF-8 bytes, independent of the locale: it decodes, checks and repairs them,
 * trims Unicode white space, parses whole numbers and compares ASCII letters without regard to
 * case. utf8_sequence_length decides validity for utf8_lossy, is_valid_utf8 and decode_code_point,
 * and the white-space functions reach it through decode_code_point. Bad bytes become U+FFFD or a
 * negative result, not an error. No state is kept between calls, and the trim functions return
 * views into the caller's text, which must outlive them.
 */
#include "base/text.h"

#include <array>

namespace morvanta {

std::string fill(std::string_view templ, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(templ.size() + 32);
  auto next = values.begin();
  for (std::size_t i = 0; i < templ.size(); ++i) {
    // Once the values run out, further "{}" pairs are copied as they stand, and surplus values are
    // dropped. Only the template is scanned, so a "{}" inside a value is not filled: "{}: {}" with
    // the single value "a{}" gives "a{}: {}".
    if (templ[i] == '{' && i + 1 < templ.size() && templ[i + 1] == '}' && next != values.end()) {
      out += *next++;
      ++i;
    } else {
      out += templ[i];
    }
  }
  return out;
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t len;
  // These bounds apply to the second byte only; later bytes use 80..BF. The narrower ones reject
  // overlong forms (E0 needs A0 or more, F0 needs 90 or more) and values above U+10FFFF (F4 allows
  // at most 8F).
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid; this also keeps the loop below within
  // bounds.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    const unsigned char l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
    if (b < l || b > h) return 0;
  }
  return len;
}

// Length of the maximal invalid prefix to replace with one U+FFFD (WHATWG / Unicode practice).
std::size_t invalid_prefix_length(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  // The lead bytes and second-byte bounds must stay the same as in utf8_sequence_length, or the
  // two would disagree about where a bad sequence ends.
  if (b0 >= 0xC2 && b0 <= 0xDF) need = 2;
  else if (b0 >= 0xE0 && b0 <= 0xEF) { need = 3; if (b0 == 0xE0) lo = 0xA0; if (b0 == 0xED) hi = 0x9F; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { need = 4; if (b0 == 0xF0) lo = 0x90; if (b0 == 0xF4) hi = 0x8F; }
  else return 1;
  // Starting at 1 guarantees that utf8_lossy moves forward. E2 82 41 gives 2, so one U+FFFD stands
  // for both bytes and "A" survives; ED A0 80 gives 1, so its three bytes become three U+FFFD.
  std::size_t k = 1;
  for (; k < need && i + k < s.size(); ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    const unsigned char l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
    if (b < l || b > h) break;
  }
  return k;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Fast path over ASCII.
    std::size_t j = i;
    while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80) ++j;
    out.append(bytes.substr(i, j - i));
    i = j;
    if (i >= bytes.size()) break;
    if (std::size_t len = utf8_sequence_length(bytes, i)) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      i += invalid_prefix_length(bytes, i);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t len = utf8_sequence_length(bytes, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
  // path::u8string() throws on unpaired surrogates; convert by hand with replacement.
  const std::wstring& w = path.native();
  std::string out;
  for (std::size_t i = 0; i < w.size(); ++i) {
    char32_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      // A surrogate pair carries 10 bits in each half above 0x10000: D83D DE00 gives 0x10000 +
      // 0xF400 + 0x200 = 0x1F600. The extra step of i skips the low half, which would otherwise be
      // read as unpaired.
      c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) { out += static_cast<char>(0xC0 | (c >> 6)); out += static_cast<char>(0x80 | (c & 0x3F)); }
    else if (c < 0x10000) { out += static_cast<char>(0xE0 | (c >> 12)); out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)); out += static_cast<char>(0x80 | (c & 0x3F)); }
    else { out += static_cast<char>(0xF0 | (c >> 18)); out += static_cast<char>(0x80 | ((c >> 12) & 0x3F)); out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)); out += static_cast<char>(0x80 | (c & 0x3F)); }
  }
  return out;
#else
  return utf8_lossy(path.native());
#endif
}

std::filesystem::path path_from_utf8(std::string_view text) {
#ifdef _WIN32
  // The char8_t string tells std::filesystem that the bytes are UTF-8; a plain char string would
  // be read in the system's narrow encoding on Windows.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
  return std::filesystem::path(std::string(text));
#endif
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

CodePoint decode_code_point(std::string_view text, std::size_t at) {
  const std::size_t length = utf8_sequence_length(text, at);
  // Consumes one byte per failure, unlike utf8_lossy, which may replace several bytes at once.
  // U+FFFD is not white space, so trimming stops at bad bytes.
  if (length == 0) return {0xFFFD, 1};
  const auto b0 = static_cast<unsigned char>(text[at]);
  if (length == 1) return {b0, 1};
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
  char32_t c = b0 & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  return {c, length};
}

std::size_t white_space_length(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  const CodePoint c = decode_code_point(text, at);
  return is_white_space(c.value) ? c.length : 0;
}

std::string_view trim_white_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    const CodePoint c = decode_code_point(text, start);
    // The decoded character must end exactly at `end`. After a space followed by a stray 0x80, the
    // step back lands on the space, whose length 1 does not reach the end, so the stray byte is
    // kept and trimming stops.
    if (start + c.length != end || !is_white_space(c.value)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_white(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const CodePoint c = decode_code_point(text, begin);
    if (!is_white_space(c.value)) break;
    begin += c.length;
  }
  return trim_white_end(text.substr(begin));
}

std::optional<std::uint64_t> parse_whole_number(std::string_view text) {
  // Only one sign is removed, so "+" alone and "++1" both yield no value.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(ch - '0');
    // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently. With
    // value 1844674407370955161, a next digit of 5 is accepted and gives UINT64_MAX, while 6 is
    // refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

namespace {
// Bytes from 0x80 up pass through unchanged, so changing case cannot damage a multi-byte UTF-8
// character.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  // Equal sizes are what make indexing `b` with the positions of `a` valid below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ascii_ci(text.substr(0, prefix.size()), prefix);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

}  // namespace morvanta
