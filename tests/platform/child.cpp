// The scripted child of the platform tests. It reads its arguments back from
// the system (process_arguments), so quoting is checked end to end, and runs
// them as commands in order:
//   out TEXT | err TEXT    one line on standard output / error
//   args                   every following argument, hex-encoded, one a line
//   env NAME               the variable's value, or "<unset>"
//   envcount NAME          how many environment entries have that name, any ASCII case
//   cwd | exe | pid        the current folder / this program's path / its process id
//   lock PATH TRIGGER      locks PATH ("locked", or "refused" and exit 3), waits for TRIGGER
//   lockspawn PATH TRIGGER locks PATH, starts a copy of itself that waits for
//                          TRIGGER and then makes TRIGGER.done, prints "locked", goes on
//   hold HOW PATH TRIGGER  keeps PATH open for reading (HOW "read") or writing
//                          ("write"), or mapped with its handle closed ("map");
//                          prints "held" and waits until TRIGGER exists
//   family PATH            starts a copy of itself as a tool run (ended with this
//                          process) that starts a plain copy of its own; prints
//                          "family <copy pid> <its copy's pid>" and goes on
//   descend PATH           (the tool run of family) starts a copy that waits a
//                          minute, writes "<own pid> <copy pid>" to PATH, waits a minute
//   wait PATH | touch PATH waits for a file (a minute at most) / creates an empty one
//   sleep MS | exit N | abort
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/text.h"
#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;
using namespace morvanta;

void put_line(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Maps the start of the file and closes the handle, leaving the mapping as the
// only use of the file (as a loaded library is).
bool map_and_close(const fs::path& path) {
#ifdef _WIN32
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  HANDLE section = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ::CloseHandle(file);
  if (!section) return false;
  const void* view = ::MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0);
  ::CloseHandle(section);
  return view != nullptr;
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  void* view = ::mmap(nullptr, 1, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  return view != MAP_FAILED;
#endif
}

// Gives up after a minute, so a child whose test died never lingers.
void wait_for_file(const fs::path& path) {
  for (int i = 0; i < 6000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

int count_entries(std::string_view name) {
#ifdef _WIN32
  char** entries = _environ;
#else
  char** entries = environ;
#endif
  int count = 0;
  for (char** entry = entries; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const std::size_t eq = text.find('=', 1);
    if (equals_ascii_ci(text.substr(0, eq), name)) ++count;
  }
  return count;
}

}  // namespace

// A copy of this program that shares the launcher's streams.
platform::ProcessSpec copy_of_self(std::vector<std::string> arguments) {
  platform::ProcessSpec launch;
  launch.program = platform::current_executable_path().value();
  launch.arguments = std::move(arguments);
  launch.capture_output = false;
  return launch;
}

int main() {
  platform::prepare_standard_streams();
  const std::vector<std::string> args = platform::process_arguments();
  std::vector<platform::File> kept;  // files held until the end
  std::vector<platform::Process> children;  // handles held until the end
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view command = args[i];
    auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
    if (command == "out") {
      put_line(stdout, next());
    } else if (command == "err") {
      put_line(stderr, next());
    } else if (command == "args") {
      while (i + 1 < args.size()) put_line(stdout, hex(args[++i]));
    } else if (command == "env") {
      const auto value = platform::get_environment(next());
      put_line(stdout, value ? *value : "<unset>");
    } else if (command == "envcount") {
      put_line(stdout, std::to_string(count_entries(next())));
    } else if (command == "pid") {
      put_line(stdout, std::to_string(platform::current_process_id()));
    } else if (command == "cwd") {
      put_line(stdout, path_text(fs::current_path()));
    } else if (command == "exe") {
      auto self = platform::current_executable_path();
      put_line(stdout, self ? path_text(*self) : self.error().full_text());
    } else if (command == "lock" || command == "lockspawn") {
      const fs::path path = path_from_utf8(next());
      const fs::path trigger = path_from_utf8(next());
      auto file = platform::open_file(path, platform::OpenMode::read_write_create);
      if (!file) {
        put_line(stdout, "openfail " + file.error().full_text());
        return 4;
      }
      if (auto locked = platform::try_lock_exclusive(*file); !locked) {
        put_line(stdout, "refused");
        return 3;
      }
      kept.push_back(std::move(*file));
      if (command == "lockspawn") {
        platform::ProcessSpec launch;
        launch.program = platform::current_executable_path().value();
        launch.arguments = {"wait", path_text(trigger), "touch", path_text(trigger) + ".done"};
        launch.capture_output = false;
        if (!platform::start_process(launch)) return 5;
        put_line(stdout, "locked");
      } else {
        put_line(stdout, "locked");
        wait_for_file(trigger);
      }
    } else if (command == "hold") {
      const std::string how = next();
      const fs::path path = path_from_utf8(next());
      const fs::path trigger = path_from_utf8(next());
      if (how == "map") {
        if (!map_and_close(path)) {
          put_line(stdout, "mapfail");
          return 4;
        }
      } else {
        auto file = platform::open_file(path, how == "write" ? platform::OpenMode::append_existing
                                                             : platform::OpenMode::read);
        if (!file) {
          put_line(stdout, "openfail " + file.error().full_text());
          return 4;
        }
        kept.push_back(std::move(*file));
      }
      put_line(stdout, "held");
      wait_for_file(trigger);
    } else if (command == "family") {
      const fs::path path = path_from_utf8(next());
      platform::ProcessSpec launch = copy_of_self({"descend", path_text(path)});
      launch.end_with_launcher = true;
      auto started = platform::start_process(launch);
      if (!started) return 5;
      children.push_back(std::move(*started));
      wait_for_file(path);
      std::ifstream in(path);
      std::string pids;
      std::getline(in, pids);
      put_line(stdout, "family " + pids);
    } else if (command == "descend") {
      const fs::path path = path_from_utf8(next());
      const fs::path never = path_text(path) + ".never";
      auto started = platform::start_process(copy_of_self({"wait", path_text(never)}));
      if (!started) return 5;
      const std::string pids = std::to_string(platform::current_process_id()) + " " + std::to_string(started->id());
      const fs::path partial = path_text(path) + ".partial";
      std::ofstream(partial) << pids << "\n";
      fs::rename(partial, path);
      children.push_back(std::move(*started));
      wait_for_file(never);
    } else if (command == "wait") {
      wait_for_file(path_from_utf8(next()));
    } else if (command == "touch") {
      std::ofstream(path_from_utf8(next())).flush();
    } else if (command == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(next().c_str())));
    } else if (command == "exit") {
      std::fflush(nullptr);
      return std::atoi(next().c_str());
    } else if (command == "abort") {
      std::fflush(nullptr);
      std::abort();
    } else {
      put_line(stderr, "platform_child: unknown command " + std::string(command));
      return 64;
    }
  }
  return 0;
}
