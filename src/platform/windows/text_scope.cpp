// The thread-local UTF-8 conversion scope on Windows: a per-thread C runtime
// locale with the UTF-8 code page.
#include <clocale>

#include <locale.h>

#include "platform/platform.h"

namespace morvanta::platform {

Utf8TextScope::Utf8TextScope() {
  const int mode = ::_configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
  if (mode == -1) return;
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string name = current ? current : "C";
  if (!std::setlocale(LC_CTYPE, ".UTF-8")) {
    ::_configthreadlocale(mode);
    return;
  }
  previous_mode_ = mode;
  previous_name_ = std::move(name);
  active_ = true;
}

Utf8TextScope::~Utf8TextScope() {
  if (!active_) return;
  std::setlocale(LC_CTYPE, previous_name_.c_str());
  ::_configthreadlocale(previous_mode_);
}

}  // namespace morvanta::platform
