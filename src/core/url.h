#pragma once
// URLs after the WHATWG URL rules for http and https (no IDNA); other schemes
// are parsed generically (scheme and opaque or hierarchical rest).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace morvanta {

struct Url {
  std::string scheme;    // lower case, without ":"
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  std::optional<std::string> host;  // serialized host (IPv6 in brackets); none for opaque URLs
  std::optional<std::uint16_t> port;  // none when absent or the scheme's default
  std::string path;      // serialized path ("/a/b") or the opaque path
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  bool is_special() const;  // http, https, ws, wss, ftp, file
  // The serialization ("href").
  std::string href() const;
};

// Parses `input` (leading and trailing C0 controls and spaces removed, tabs and
// newlines dropped) against an optional base. Errors: "Invalid URL".
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

}  // namespace morvanta
