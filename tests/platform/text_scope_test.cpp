// The thread-local UTF-8 conversion scope: UTF-8 inside, the thread's own
// conversion again after it, and other threads never affected.
#include <gtest/gtest.h>

#include <cwchar>
#include <thread>

#include "support.h"

namespace morvanta::platform_test {
namespace {

struct Converted {
  std::size_t length;
  wchar_t character;
  bool operator==(const Converted&) const = default;
};

// "Ü" in UTF-8, converted by the C library as the calling thread is set up.
Converted convert_u_umlaut() {
  std::mbstate_t state{};
  wchar_t character = 0;
  const std::size_t length = std::mbrtowc(&character, "\xC3\x9C", 2, &state);
  return {length, length <= 2 ? character : wchar_t(0)};
}

TEST(Utf8TextScope, ConvertsAsUtf8OnThisThreadOnlyAndRestores) {
  const Converted before = convert_u_umlaut();
  {
    platform::Utf8TextScope scope;
#ifdef _WIN32
    // MinGW's msvcrt (this cross build) has neither per-thread nor UTF-8
    // locales, the UCRT has both: without them nothing may change.
    if (!scope.active()) {
      EXPECT_EQ(convert_u_umlaut(), before);
      GTEST_SKIP() << "this C runtime offers no UTF-8 locale";
    }
#endif
    ASSERT_TRUE(scope.active());
    EXPECT_EQ(convert_u_umlaut(), (Converted{2, L'\u00DC'}));
    Converted elsewhere{};
    std::thread([&] { elsewhere = convert_u_umlaut(); }).join();
    EXPECT_EQ(elsewhere, before);
    {
      platform::Utf8TextScope inner;
      EXPECT_EQ(convert_u_umlaut(), (Converted{2, L'\u00DC'}));
    }
    EXPECT_EQ(convert_u_umlaut(), (Converted{2, L'\u00DC'}));
  }
  EXPECT_EQ(convert_u_umlaut(), before);
}

}  // namespace
}  // namespace morvanta::platform_test
