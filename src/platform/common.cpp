// The parts of the platform layer that are the same on every system: error
// values and the ownership rules of File and Process. Each system's folder
// supplies the calls these rest on (os_error_message, close, release).
#include "platform/platform.h"

namespace morvanta::platform {

Error os_error(int os_code) { return Error::from_os(os_code, os_error_message(os_code)); }

Error not_a_regular_file(NotRegular kind) {
  switch (kind) {
    case NotRegular::fifo: return Error("This file is a named pipe (FIFO), not a regular file.");
    case NotRegular::device: return Error("This file is a device, not a regular file.");
    case NotRegular::socket: return Error("This file is a socket, not a regular file.");
    case NotRegular::other: break;
  }
  return Error("This file is not a regular file.");
}

// ---------------------------------------------------------------- File

File::~File() { close(); }
File::File(File&& other) noexcept : native_(other.native_) { other.native_ = -1; }
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    native_ = other.native_;
    other.native_ = -1;
  }
  return *this;
}

// ---------------------------------------------------------------- Process

Process::~Process() { release(); }

Process::Process(Process&& other) noexcept
    : native_(other.native_),
      id_(other.id_),
      guard_(other.guard_),
      guard_channel_(other.guard_channel_),
      exit_code_(other.exit_code_),
      output_(std::move(other.output_)),
      errors_(std::move(other.errors_)) {
  other.native_ = -1;
  other.id_ = 0;
  other.guard_ = -1;
  other.guard_channel_ = -1;
  other.exit_code_.reset();
}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    release();
    native_ = other.native_;
    id_ = other.id_;
    guard_ = other.guard_;
    guard_channel_ = other.guard_channel_;
    exit_code_ = other.exit_code_;
    output_ = std::move(other.output_);
    errors_ = std::move(other.errors_);
    other.native_ = -1;
    other.id_ = 0;
    other.guard_ = -1;
    other.guard_channel_ = -1;
    other.exit_code_.reset();
  }
  return *this;
}

}  // namespace morvanta::platform
