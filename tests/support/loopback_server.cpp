/*
 * Starts a Python HTTP server as a child process and learns its port from the first line it
 * prints. The server and the test share a temporary folder: files go in under root, and requests
 * come back through a log file.
 */
#include "support/loopback_server.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace morvanta::test {

LoopbackServer::LoopbackServer() {
  fs::create_directories(folder_ / "root");
  // Creates the log up front, so requests() has a file to read before the first request.
  write_text(folder_ / "requests.log", "");
  platform::ProcessSpec launch;
  launch.program = "/usr/bin/env";
  launch.arguments = {"python3", std::string(MORVANTA_SOURCE_DIR) + "/tests/support/http_server.py", "--root",
                    (folder_ / "root").string(), "--log", (folder_ / "requests.log").string()};
  auto started = platform::start_process(launch);
  if (!started) throw std::runtime_error("cannot start the loopback server: " + started.error().full_text());
  process_ = std::move(*started);
  std::string line;
  char c;
  while (true) {
    // These reads wait for the server's first full line, so a finished constructor means the port
    // is known.
    auto n = process_.output().read(&c, 1);
    if (!n || *n == 0) throw std::runtime_error("the loopback server ended before listening");
    if (c == '\n') break;
    line += c;
  }
  if (!line.starts_with("PORT ")) throw std::runtime_error("unexpected server output: " + line);
  // "PORT 8123" gives 8123, the digits after the five-character prefix.
  port_ = std::stoi(line.substr(5));
}

void LoopbackServer::add_file(const std::string& name, const std::string& content) {
  write_text(folder_ / "root" / name, content);
}

std::vector<std::string> LoopbackServer::requests() const {
  std::istringstream in(read_text(folder_ / "requests.log"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace morvanta::test
