/*
 * Builds, at a given path, one of the things that can stand where a small regular file is
 * expected. put_hostile clears the path and makes its parent, then creates the entry through
 * std::filesystem or, where that has no call, a shell command. A failed command throws, so a test
 * cannot go on without its obstacle.
 */
#include "support/hostile_files.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace morvanta::test {

namespace fs = std::filesystem;

namespace {

void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

}  // namespace

const std::vector<HostileCase>& hostile_cases() {
  static const std::vector<HostileCase> cases = {{Hostile::fifo, "Fifo"},
                                                 {Hostile::device_link, "LinkToDevZero"},
                                                 {Hostile::socket, "Socket"},
                                                 {Hostile::folder, "Folder"},
                                                 {Hostile::oversized, "Oversized"}};
  return cases;
}

void put_hostile(const fs::path& at, Hostile kind, std::uint64_t size) {
  // An existing entry would make mkfifo, the symlink and the bind fail. For a symlink, remove_all
  // deletes the link and leaves its target.
  fs::remove_all(at);
  fs::create_directories(at.parent_path());
  switch (kind) {
    case Hostile::fifo: shell("mkfifo " + quoted(at)); break;
    case Hostile::device_link: fs::create_symlink("/dev/zero", at); break;
    case Hostile::socket:
      // Binding creates the socket's entry, which stays after Python exits because nothing unlinks
      // it.
      shell("/usr/bin/python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' " + quoted(at));
      break;
    case Hostile::folder: fs::create_directory(at); break;
    case Hostile::oversized: {
      std::ofstream(at, std::ios::binary).close();
      fs::resize_file(at, size);  // sparse: no disk is used
      break;
    }
  }
}

}  // namespace morvanta::test
