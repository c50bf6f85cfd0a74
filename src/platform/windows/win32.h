#pragma once
// Shared pieces of the Win32 implementation. Only files of this folder include it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace morvanta::platform::windows {

// The form of a path handed to the file APIs: unchanged while short, in
// extended-length form ("\\?\", "\\?\UNC\") once it would pass MAX_PATH, so deep
// build trees keep working without the long-path opt-in of the system.
std::wstring system_path(const fs::path& path);

// A handle closed on scope exit. INVALID_HANDLE_VALUE and null both count as none.
class Handle {
public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = other.release();
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    HANDLE h = handle_;
    handle_ = nullptr;
    return h;
  }
  void reset() {
    if (valid()) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

private:
  HANDLE handle_ = nullptr;
};

inline std::intptr_t to_native(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }
inline HANDLE from_native(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

}  // namespace morvanta::platform::windows
