#pragma once
// Character classes of the settings line format: Unicode white space and word
// characters, over UTF-8 text decoded one code point at a time.
#include <cstddef>
#include <string_view>

namespace morvanta::settings_text {

// The White_Space property.
bool is_white_space(char32_t c);
// Alphabetic, marks, decimal digits, connector punctuation and join controls.
bool is_word_character(char32_t c);

// The code point starting at `pos` and its length in bytes. A byte that does
// not start a valid sequence reads as U+FFFD of length 1, which is neither white
// space nor a word character.
struct CodePoint {
  char32_t value;
  std::size_t length;
};
CodePoint decode_at(std::string_view text, std::size_t pos);

}  // namespace morvanta::settings_text
