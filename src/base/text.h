#pragma once
// Small text helpers shared by every module.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace morvanta {

// Fills each "{}" of a message template, in order, with the given texts.
std::string fill(std::string_view templ, std::initializer_list<std::string_view> values);

// A path as UTF-8 text; parts that are not valid Unicode become U+FFFD.
std::string path_text(const std::filesystem::path& path);
// A path from UTF-8 text.
std::filesystem::path path_from_utf8(std::string_view text);

// Decodes bytes as UTF-8, replacing every invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// The code point starting at `at` and its length in bytes. A byte that does not
// start a valid sequence reads as U+FFFD of length 1.
struct CodePoint {
  char32_t value;
  std::size_t length;
};
CodePoint decode_code_point(std::string_view text, std::size_t at);

// The character property White_Space.
bool is_white_space(char32_t c);
// Unicode white space at either end removed.
std::string_view trim_white(std::string_view text);
std::string_view trim_white_end(std::string_view text);
// Length in bytes of the white-space character at `at`, or 0 when there is none.
std::size_t white_space_length(std::string_view text, std::size_t at);

// A whole number: an optional single "+" then one or more ASCII digits, fitting in 64 bits.
std::optional<std::uint64_t> parse_whole_number(std::string_view text);

bool starts_with_ascii_ci(std::string_view text, std::string_view prefix);
bool equals_ascii_ci(std::string_view a, std::string_view b);
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

}  // namespace morvanta
