#pragma once
// The word characters of the settings line format, over code points decoded
// with decode_code_point (core/text.h). U+FFFD, what an invalid byte reads as,
// is no word character; white space is is_white_space of core/text.h.

namespace morvanta::settings_text {

// Alphabetic, marks, decimal digits, connector punctuation and join controls.
bool is_word_character(char32_t c);

}  // namespace morvanta::settings_text
