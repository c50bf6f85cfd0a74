/*
 * Parses text into a Url, resolves it against an optional base and writes it out in normalized
 * form. parse_url cleans the input with preprocess, turns the base into a Record and hands both to
 * basic_parse, a state machine that reads byte by byte and sends host text through parse_host. The
 * finished Record becomes a Url again, whose href joins the parts. A Record holds the path as
 * separate segments, so that ".." can drop one, while a Url holds it as one string. Failures
 * inside travel as an empty optional and reach the caller as "Invalid URL".
 */
#include "core/url.h"

#include <array>
#include <cstddef>
#include <vector>

#include "base/text.h"

namespace morvanta {

namespace {

// ---------------------------------------------------------------- character classes

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return c - 'a' + 10;
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The sets nest in part: path contains query, and userinfo contains path, while fragment stands
// apart and leaves "#" alone. No set contains "%", so an escape already in the text, such as
// "%20", passes unchanged and is not escaped twice.
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

// Works on UTF-8 bytes: every byte of a non-ASCII code point is above 0x7E and
// so belongs to every set, which gives the same result as encoding code points.
bool in_encode_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::c0_control:
      return false;
    case EncodeSet::fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::special_query:
      return in_encode_set(c, EncodeSet::query) || c == '\'';
    case EncodeSet::path:
      return in_encode_set(c, EncodeSet::query) || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::userinfo:
      return in_encode_set(c, EncodeSet::path) || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || (c >= '[' && c <= '^') || c == '|';
  }
  return false;
}

void percent_encode_byte(char ch, EncodeSet set, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Unsigned, because shifting a negative char would index outside kHex. A space, 0x20, gives the
  // digits 2 and 0 and so "%20".
  const auto c = static_cast<unsigned char>(ch);
  if (in_encode_set(c, set)) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  } else {
    out += ch;
  }
}

std::string percent_encode(std::string_view text, EncodeSet set) {
  std::string out;
  for (char c : text) percent_encode_byte(c, set, out);
  return out;
}

// Decodes in one pass and does not look at its own output: "%2541" becomes "%41", not "A". A "%"
// without two hex digits after it is copied as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool is_forbidden_host_char(char c) {
  switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  // "%" is refused here but not in an opaque host, because a domain has been decoded already and
  // an opaque host keeps its escapes.
  return is_forbidden_host_char(c) || u <= 0x1F || c == '%' || u == 0x7F;
}

// ---------------------------------------------------------------- schemes

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// ---------------------------------------------------------------- hosts

using Ipv6 = std::array<std::uint16_t, 8>;

// Fills eight 16-bit pieces from left to right. "::" may occur once; its place is kept in
// compress, and the pieces read after it are moved to the end when the input is used up. The
// caller passes the text without brackets.
std::optional<Ipv6> parse_ipv6(std::string_view in) {
  Ipv6 address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // The "::" itself takes up one piece, which stays zero, so it cannot stand for nothing.
    ++piece_index;
    compress = piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    std::uint32_t value = 0;
    std::size_t length = 0;
    while (length < 4 && at(p) != -1 && is_hex(static_cast<char>(at(p)))) {
      value = value * 16 + static_cast<std::uint32_t>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just taken as hex belong to a decimal IPv4 tail, so they are read again from
      // the first one.
      p -= length;
      // The tail fills two pieces, so it can begin at index 6 at the latest.
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<std::uint32_t> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (at(p) == -1 || !is_digit(static_cast<char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_digit(static_cast<char>(at(p)))) {
          const std::uint32_t number = static_cast<std::uint32_t>(at(p) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            *ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two decimal numbers share a piece: 1.2 gives 1 * 0x100 + 2 = 0x0102. The index moves on
        // after the second and fourth.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // For "1::2" the pieces are 1, 0, 2 with compress 2 and piece_index 3, so one swap moves the 2
    // from index 2 to index 7 and leaves zeros between. Swapping from the right end keeps the
    // order of several pieces.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6& address) {
  // The first longest run of two or more zero pieces becomes "::".
  std::optional<std::size_t> compress;
  // Starting at 1 leaves a lone zero piece written as "0"; the strict comparison below keeps the
  // first of two equally long runs.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_length = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress && *compress == i) {
      // After an earlier piece one colon is already written, so one more completes the "::", as in
      // "1:0:0:2::3".
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string hex;
    std::uint16_t v = address[i];
    do {
      hex.insert(hex.begin(), kHex[v & 0xF]);
      v = static_cast<std::uint16_t>(v >> 4);
    } while (v != 0);
    out += hex;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// Values above this only need to be known as "too large"; saturating keeps long
// digit strings from overflowing.
constexpr std::uint64_t kIpv4Saturated = std::uint64_t{1} << 40;

// A prefix picks the base: "0x7f" is 127, "017" is 15 in octal, and a lone "0" is decimal. "0x"
// with nothing after it counts as 0.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view in) {
  if (in.empty()) return std::nullopt;
  int radix = 10;
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    in.remove_prefix(2);
    radix = 16;
  } else if (in.size() >= 2 && in[0] == '0') {
    in.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : in) {
    int digit;
    if (radix == 16) {
      if (!is_hex(c)) return std::nullopt;
      digit = hex_value(c);
    } else {
      if (!is_digit(c) || c - '0' >= radix) return std::nullopt;
      digit = c - '0';
    }
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // The cap of 2^40 lies above the largest limit in parse_ipv4, 2^32, and 16 times it still fits
    // in 64 bits.
    if (value > kIpv4Saturated) value = kIpv4Saturated;
  }
  return value;
}

// Returns at least one piece, so callers may use back() without a check. Empty pieces are kept:
// "a/" gives "a" and "".
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

bool ends_in_number(std::string_view domain) {
  auto parts = split(domain, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_digit(c);
    if (digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view in) {
  auto parts = split(in, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((ipv4 >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return out;
}

// Keeps case and escapes as given. Empty text is accepted, which lets a non-special URL have an
// empty host.
std::optional<std::string> parse_opaque_host(std::string_view in) {
  for (char c : in) {
    if (is_forbidden_host_char(c)) return std::nullopt;
  }
  return percent_encode(in, EncodeSet::c0_control);
}

std::optional<std::string> parse_host(std::string_view in, bool is_opaque) {
  if (!in.empty() && in.front() == '[') {
    if (in.size() < 2 || in.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(in.substr(1, in.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  if (is_opaque) return parse_opaque_host(in);
  // No IDNA: after percent-decoding only ASCII hosts are accepted; the decoded
  // bytes are taken as UTF-8 and any non-ASCII code point (or invalid byte) fails.
  std::string domain = ascii_lower(percent_decode(in));
  if (domain.empty()) return std::nullopt;
  for (char c : domain) {
    // Tested after decoding, so that an escaped delimiter such as "%2F" is caught as "/".
    if (static_cast<unsigned char>(c) >= 0x80 || is_forbidden_domain_char(c)) return std::nullopt;
  }
  // A number-like ending commits to IPv4: a failure there refuses the host and does not fall back
  // to a name.
  if (ends_in_number(domain)) return parse_ipv4(domain);
  return domain;
}

// ---------------------------------------------------------------- the record

struct Record {
  std::string scheme;
  std::string username;
  std::string password;
  // Absent and empty differ: an empty host is still written with "//" before it, an absent one is
  // not. The same holds for the "?" of the query and the "#" of the fragment.
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  // When true, opaque_path holds the path and the segment list is not used.
  bool opaque = false;
  std::string opaque_path;
  std::vector<std::string> path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool special() const { return is_special_scheme(scheme); }
};

// A Url has no flag for this, so it is worked out from the parts. The parser keeps it unambiguous:
// a path after "scheme:/" never becomes opaque, so an opaque path does not begin with "/".
bool has_opaque_path(const Url& url) { return !url.host && !url.path.starts_with('/'); }

Record record_from(const Url& url) {
  Record r;
  r.scheme = url.scheme;
  r.username = url.username;
  r.password = url.password;
  r.host = url.host;
  r.port = url.port;
  r.query = url.query;
  r.fragment = url.fragment;
  if (has_opaque_path(url)) {
    r.opaque = true;
    r.opaque_path = url.path;
  } else if (!url.path.empty()) {
    // The leading "/" is dropped before splitting, or it would add an empty first segment. "/a/"
    // gives "a" and "", and url_from puts the same text together again.
    for (std::string_view segment : split(std::string_view(url.path).substr(1), '/')) {
      r.path.emplace_back(segment);
    }
  }
  return r;
}

Url url_from(Record r) {
  Url url;
  url.scheme = std::move(r.scheme);
  url.username = std::move(r.username);
  url.password = std::move(r.password);
  url.host = std::move(r.host);
  url.port = r.port;
  if (r.opaque) {
    url.path = std::move(r.opaque_path);
  } else {
    for (const std::string& segment : r.path) {
      url.path += '/';
      url.path += segment;
    }
  }
  url.query = std::move(r.query);
  url.fragment = std::move(r.fragment);
  return url;
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}
// A drive letter counts only when it is a whole segment: "C:" and "C:/x" match, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

void shorten_path(Record& r) {
  // A file path's lone drive letter is its root, and ".." must not remove it.
  if (r.scheme == "file" && r.path.size() == 1 && is_normalized_windows_drive_letter(r.path[0])) return;
  if (!r.path.empty()) r.path.pop_back();
}

bool is_single_dot(std::string_view s) { return s == "." || equals_ascii_ci(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ascii_ci(s, ".%2e") || equals_ascii_ci(s, "%2e.") ||
         equals_ascii_ci(s, "%2e%2e");
}

enum class State {
  scheme_start, scheme, no_scheme, special_relative_or_authority, path_or_authority, relative,
  relative_slash, special_authority_slashes, special_authority_ignore_slashes, authority, host,
  port, file, file_slash, file_host, path_start, path, opaque_path, query, fragment,
};

// Trims bytes up to 0x20 from both ends and drops tabs and line breaks everywhere, so a scheme
// broken by a newline still reads whole. The unsigned casts keep the high bytes of UTF-8 from
// looking like control characters.
std::string preprocess(std::string_view raw) {
  std::string text = utf8_lossy(raw);
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char c = text[i];
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// The parser's character past the end of the input.
constexpr int kEof = -1;

// Where an authority part (userinfo, host, port) or a path segment ends.
bool ends_segment(int c, bool special) {
  return c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\');
}

void copy_authority(Record& to, const Record& from) {
  to.username = from.username;
  to.password = from.password;
  to.host = from.host;
  to.port = from.port;
}

// "?" starts the query and "#" the fragment; false for any other character.
bool start_query_or_fragment(int c, Record& url, State& state) {
  if (c == '?') {
    url.query = std::string();
    state = State::query;
    return true;
  }
  if (c == '#') {
    url.fragment = std::string();
    state = State::fragment;
    return true;
  }
  return false;
}

// Reads the input through the states, one character a turn. A state that steps p back hands the
// same character, or the end, to the next state. An empty result means the input is invalid; base
// may be null, and relative input is then refused.
std::optional<Record> basic_parse(const std::string& input, const Record* base) {
  Record url;
  State state = State::scheme_start;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(input.size());
  auto store_host = [&] {
    auto host = parse_host(buffer, !url.special());
    if (!host) return false;
    url.host = std::move(*host);
    buffer.clear();
    return true;
  };

  // p is signed because a step back from the first character makes it -1 until ++p brings it to 0.
  for (std::ptrdiff_t p = 0;; ++p) {
    // The unsigned cast keeps a byte of 0xFF from being equal to kEof.
    const int c = p < size ? static_cast<unsigned char>(input[p]) : kEof;
    const std::string_view remaining =
        p + 1 < size ? std::string_view(input).substr(static_cast<std::size_t>(p + 1)) : std::string_view{};
    const char ch = static_cast<char>(c);

    switch (state) {
      case State::scheme_start:
        if (c != kEof && is_alpha(ch)) {
          buffer += lower(ch);
          state = State::scheme;
        } else {
          state = State::no_scheme;
          --p;
        }
        break;

      case State::scheme:
        if (c != kEof && (is_alpha(ch) || is_digit(ch) || ch == '+' || ch == '-' || ch == '.')) {
          buffer += lower(ch);
        } else if (c == ':') {
          url.scheme = buffer;
          buffer.clear();
          if (url.scheme == "file") {
            state = State::file;
          } else if (url.special() && base && base->scheme == url.scheme) {
            // With the base's own special scheme the text may still be relative; the next state
            // decides by whether "//" follows.
            state = State::special_relative_or_authority;
          } else if (url.special()) {
            state = State::special_authority_slashes;
          } else if (remaining.starts_with('/')) {
            state = State::path_or_authority;
            ++p;
          } else {
            url.opaque = true;
            url.opaque_path.clear();
            state = State::opaque_path;
          }
        } else {
          buffer.clear();
          state = State::no_scheme;
          // What was read, such as "a/b", is no scheme; ++p makes this 0 and the text is read
          // again from the start.
          p = -1;
        }
        break;

      case State::no_scheme:
        // An opaque base has no segments to resolve against, so just a fragment may be added to
        // it.
        if (!base || (base->opaque && c != '#')) return std::nullopt;
        if (base->opaque && c == '#') {
          url.scheme = base->scheme;
          url.opaque = true;
          url.opaque_path = base->opaque_path;
          url.query = base->query;
          url.fragment = std::string();
          state = State::fragment;
        } else if (base->scheme != "file") {
          state = State::relative;
          --p;
        } else {
          state = State::file;
          --p;
        }
        break;

      case State::special_relative_or_authority:
        if (c == '/' && remaining.starts_with('/')) {
          state = State::special_authority_ignore_slashes;
          ++p;
        } else {
          state = State::relative;
          --p;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --p;
        }
        break;

      case State::relative:
        // This state and relative_slash are entered only with a base, so base needs no null check
        // here.
        url.scheme = base->scheme;
        if (c == '/' || (url.special() && c == '\\')) {
          state = State::relative_slash;
        } else {
          copy_authority(url, *base);
          url.path = base->path;
          url.query = base->query;
          if (!start_query_or_fragment(c, url, state) && c != kEof) {
            // A new path drops the base's query and last segment: "c" against "/a/b?q" gives
            // "/a/c".
            url.query.reset();
            shorten_path(url);
            state = State::path;
            --p;
          }
        }
        break;

      case State::relative_slash:
        if (url.special() && (c == '/' || c == '\\')) {
          state = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = State::authority;
        } else {
          copy_authority(url, *base);
          state = State::path;
          --p;
        }
        break;

      case State::special_authority_slashes:
        // The number of slashes after a special scheme does not matter; the next state skips any
        // that are left.
        state = State::special_authority_ignore_slashes;
        if (c == '/' && remaining.starts_with('/')) {
          ++p;
        } else {
          --p;
        }
        break;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = State::authority;
          --p;
        }
        break;

      case State::authority:
        if (c == '@') {
          // An earlier "@" belonged to the credentials: "a@b@" builds up the username "a%40b".
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            // Text goes to the username until the first ":" and to the password after it; further
            // colons come out as "%3A".
            percent_encode_byte(b, EncodeSet::userinfo, password_token_seen ? url.password : url.username);
          }
          buffer.clear();
        } else if (ends_segment(c, url.special())) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          // Goes back to the start of the host so that it is read again. With "ab" at indexes 3
          // and 4 and p at 5, this gives 2, and ++p gives 3.
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::host;
        } else {
          buffer += ch;
        }
        break;

      case State::host:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty() || !store_host()) return std::nullopt;
          state = State::port;
        } else if (ends_segment(c, url.special())) {
          --p;
          if (url.special() && buffer.empty()) return std::nullopt;
          if (!store_host()) return std::nullopt;
          state = State::path_start;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += ch;
        }
        break;

      case State::port:
        if (c != kEof && is_digit(ch)) {
          buffer += ch;
        } else if (ends_segment(c, url.special())) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535) return std::nullopt;
            }
            const auto def = default_port(url.scheme);
            if (def && *def == port) {
              // The scheme's own port is left out, so 443 under https is written the same as no
              // port.
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::path_start;
          --p;
        } else {
          return std::nullopt;
        }
        break;

      case State::file:
        url.scheme = "file";
        url.host = std::string();
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else if (base && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (!start_query_or_fragment(c, url, state) && c != kEof) {
            url.query.reset();
            // A drive letter in the input replaces the whole base path; otherwise only its last
            // segment goes.
            if (!starts_with_windows_drive_letter(std::string_view(input).substr(static_cast<std::size_t>(p)))) {
              shorten_path(url);
            } else {
              url.path.clear();
            }
            state = State::path;
            --p;
          }
        } else {
          state = State::path;
          --p;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          if (base && base->scheme == "file") {
            url.host = base->host;
            // Input like "/x" stays on the base's drive: against the path "/C:/a" it becomes
            // "/C:/x".
            if (!starts_with_windows_drive_letter(std::string_view(input).substr(static_cast<std::size_t>(p))) &&
                !base->path.empty() && is_normalized_windows_drive_letter(base->path[0])) {
              url.path.push_back(base->path[0]);
            }
          }
          state = State::path;
          --p;
        }
        break;

      case State::file_host:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          // The buffer is not cleared in this case, so the path state goes on from the drive
          // letter.
          if (is_windows_drive_letter(buffer)) {
            // "file://C:/x": the drive letter is the first path segment, not a host.
            state = State::path;
          } else if (buffer.empty()) {
            url.host = std::string();
            state = State::path_start;
          } else {
            auto host = parse_host(buffer, false);
            if (!host) return std::nullopt;
            if (*host == "localhost") host->clear();
            url.host = std::move(*host);
            buffer.clear();
            state = State::path_start;
          }
        } else {
          buffer += ch;
        }
        break;

      case State::path_start:
        // A special URL goes to the path state even at the end of input, which adds an empty
        // segment and so gives the path "/". Others may keep an empty path.
        if (url.special()) {
          state = State::path;
          if (c != '/' && c != '\\') --p;
        } else if (!start_query_or_fragment(c, url, state) && c != kEof) {
          state = State::path;
          if (c != '/') --p;
        }
        break;

      case State::path:
        if (ends_segment(c, url.special())) {
          const bool slash = c == '/' || (url.special() && c == '\\');
          if (is_double_dot(buffer)) {
            shorten_path(url);
            // ".." at the end leaves a trailing slash: "/a/b/.." pops "b" and adds an empty
            // segment, giving "/a/". Before a slash nothing is added, as the next segment follows.
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot(buffer) && !slash) {
            url.path.emplace_back();
          } else if (!is_single_dot(buffer)) {
            // Writes "C|" as "C:", the form shorten_path recognizes.
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            url.path.push_back(buffer);
          }
          buffer.clear();
          start_query_or_fragment(c, url, state);
        } else {
          percent_encode_byte(ch, EncodeSet::path, buffer);
        }
        break;

      case State::opaque_path:
        if (!start_query_or_fragment(c, url, state) && c != kEof) {
          percent_encode_byte(ch, EncodeSet::c0_control, url.opaque_path);
        }
        break;

      case State::query:
        if (c == '#' || c == kEof) {
          *url.query += percent_encode(buffer, url.special() ? EncodeSet::special_query : EncodeSet::query);
          buffer.clear();
          start_query_or_fragment(c, url, state);  // here c is "#" or the end
        } else {
          buffer += ch;
        }
        break;

      case State::fragment:
        if (c != kEof) percent_encode_byte(ch, EncodeSet::fragment, *url.fragment);
        break;
    }

    // The end is done with only when no state has stepped back; otherwise p is below size and the
    // next state must still see kEof.
    if (c == kEof && p >= size) break;
  }
  return url;
}

}  // namespace

bool Url::is_special() const { return is_special_scheme(scheme); }

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      // A password without a username is written as ":p@", so it reads back as a password.
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (path.starts_with("//")) {
    // Without a host, a path starting with an empty segment would read back as an authority.
    out += "/.";
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

Result<Url> parse_url(std::string_view input, const Url* base) {
  std::optional<Record> base_record;
  if (base) base_record = record_from(*base);
  auto record = basic_parse(preprocess(input), base_record ? &*base_record : nullptr);
  if (!record) return fail("Invalid URL");
  return url_from(std::move(*record));
}

}  // namespace morvanta
