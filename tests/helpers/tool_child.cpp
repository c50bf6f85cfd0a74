// A scripted child process for the runner and process tests. Its arguments are
// commands run in order:
//   out TEXT | err TEXT   one line on standard output / error, flushed at once
//   lines N | errlines N  N numbered lines ("line 0", "error line 0" ...), as fast
//                         as the stream allows
//   raw HEX               the bytes given in hexadecimal on standard output
//   fill N C              the character C N times on standard output
//   cwd                   the current folder as one line
//   stdin                 reads standard input to its end, prints "stdin <bytes>"
//   env NAME              the variable's value, or "<unset>"
//   fds                   the open descriptor numbers, one line
//   touch PATH            creates an empty file
//   write PATH TEXT       replaces the file's content with TEXT
//   sleep MS              waits
//   signal N              raises signal N
//   exit N                ends with code N
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace {

void put_line(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

void many_lines(std::FILE* stream, const char* prefix, long count) {
  for (long i = 0; i < count; ++i) std::fprintf(stream, "%s%ld\n", prefix, i);
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  for (int i = 1; i < argc; ++i) {
    const std::string_view command = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (command == "out") {
      put_line(stdout, value);
    } else if (command == "err") {
      put_line(stderr, value);
    } else if (command == "lines") {
      many_lines(stdout, "line ", std::atol(value));
    } else if (command == "errlines") {
      many_lines(stderr, "error line ", std::atol(value));
    } else if (command == "raw") {
      const std::string_view hex = value;
      std::string bytes;
      for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
        bytes += static_cast<char>(hex_value(hex[k]) * 16 + hex_value(hex[k + 1]));
      std::fwrite(bytes.data(), 1, bytes.size(), stdout);
      std::fflush(stdout);
    } else if (command == "fill") {
      const std::string bytes(static_cast<std::size_t>(std::atol(value)), i + 2 < argc ? argv[i + 2][0] : ' ');
      std::fwrite(bytes.data(), 1, bytes.size(), stdout);
      std::fflush(stdout);
      ++i;
    } else if (command == "cwd") {
      put_line(stdout, fs::current_path().string());
      --i;
    } else if (command == "stdin") {
      // Reads standard input to its end and prints how many bytes came.
      std::size_t count = 0;
      char buffer[4096];
      while (std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin)) count += n;
      put_line(stdout, "stdin " + std::to_string(count));
      --i;
    } else if (command == "env") {
      const char* found = std::getenv(value);
      put_line(stdout, found ? found : "<unset>");
    } else if (command == "fds") {
      std::string list;
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        if (!list.empty()) list += ' ';
        list += entry.path().filename().string();
      }
      put_line(stdout, list);
      --i;
    } else if (command == "touch") {
      std::ofstream(value).flush();
    } else if (command == "write") {
      const char* text = i + 2 < argc ? argv[i + 2] : "";
      std::ofstream(value, std::ios::binary | std::ios::trunc) << text;
      ++i;
    } else if (command == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(value)));
    } else if (command == "signal") {
      std::fflush(nullptr);
      std::raise(std::atoi(value));
    } else if (command == "exit") {
      std::fflush(nullptr);
      return std::atoi(value);
    } else {
      std::fprintf(stderr, "tool_child: unknown command %s\n", argv[i]);
      return 64;
    }
    ++i;
  }
  return 0;
}
