// The thread-local UTF-8 conversion scope on POSIX: uselocale with C.UTF-8.
#include <locale.h>

#include "platform/platform.h"

namespace morvanta::platform {

namespace {

// Made once and kept: a locale object may be used by any thread.
locale_t utf8_locale() {
  static const locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return made;
}

}  // namespace

Utf8TextScope::Utf8TextScope() {
  const locale_t utf8 = utf8_locale();
  if (utf8 == static_cast<locale_t>(0)) return;
  const locale_t before = ::uselocale(utf8);
  if (before == static_cast<locale_t>(0)) return;
  previous_ = reinterpret_cast<std::intptr_t>(before);
  active_ = true;
}

Utf8TextScope::~Utf8TextScope() {
  if (active_) ::uselocale(reinterpret_cast<locale_t>(previous_));
}

}  // namespace morvanta::platform
