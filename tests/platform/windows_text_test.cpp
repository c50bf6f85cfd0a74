// The UTF-8 <-> UTF-16 boundary of the Win32 layer.
#include <gtest/gtest.h>

#include "platform/windows/wide.h"

namespace morvanta::platform::windows {
namespace {

// The length 10 keeps the embedded NUL, where a plain literal would stop at "nul". A round trip
// can hide an error made alike in both directions, so the last two checks pin the UTF-16 units
// themselves.
TEST(PlatformWideText, ValidTextRoundTrips) {
  const std::string texts[] = {"", "plain", "C:\\Program Files\\x", "gr\xC3\xBC\xC3\x9F", "\xE2\x98\x83",
                               "\xF0\x9D\x84\x9E beyond sixteen bits", std::string("nul\0inside", 10)};
  for (const auto& text : texts) EXPECT_EQ(narrow(widen(text)), text);
  EXPECT_EQ(widen("\xF0\x9D\x84\x9E"), std::wstring(L"\xD834\xDD1E"));
  EXPECT_EQ(widen("\xC3\xA9"), std::wstring(L"\x00E9"));
}

TEST(PlatformWideText, UndecodableInputBecomesReplacementCharacters) {
  struct Utf16Case {
    std::wstring in;
    std::string out;
  };
  // Unpaired surrogates, as file and variable names may hold them.
  const Utf16Case from_utf16[] = {
      {std::wstring(L"a") + wchar_t(0xD800) + L"b", "a\xEF\xBF\xBD" "b"},
      {std::wstring(1, wchar_t(0xDC00)), "\xEF\xBF\xBD"},
      {std::wstring(L"end") + wchar_t(0xDBFF), "end\xEF\xBF\xBD"},
      {std::wstring{wchar_t(0xDC00), wchar_t(0xD800)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::wstring{wchar_t(0xD800), wchar_t(0xD800), wchar_t(0xDC00)}, "\xEF\xBF\xBD\xF0\x90\x80\x80"},
  };
  // In the last case the first D800 is replaced alone and the second still pairs with DC00, so a
  // bad unit must not swallow its successor.
  for (const auto& c : from_utf16) EXPECT_EQ(narrow(c.in), c.out);

  struct Utf8Case {
    std::string in;
    std::wstring out;
  };
  const Utf8Case from_utf8[] = {
      {"a\xFF" "b", L"a\xFFFD" L"b"},
      {"\xC3", L"\xFFFD"},
      {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},  // an encoded surrogate is not UTF-8
      {"\xE2\x98", L"\xFFFD"},
  };
  // The cut-off E2 98 yields one replacement, but ED A0 80 yields three, because A0 cannot follow
  // ED and each byte is rejected separately.
  for (const auto& c : from_utf8) EXPECT_EQ(widen(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace morvanta::platform::windows
