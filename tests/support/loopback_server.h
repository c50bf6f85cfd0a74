#pragma once
// A loopback HTTP server (tests/support/http_server.py) serving files that the
// test writes into its root; it ends with the test process.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

namespace morvanta::test {

class LoopbackServer {
public:
  LoopbackServer();
  // http://127.0.0.1:<port>
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return base() + path; }
  // Puts a file the server can serve under its name.
  void add_file(const std::string& name, const std::string& content);
  // The requests seen so far: "<path> <Range or -> <User-Agent>".
  std::vector<std::string> requests() const;

private:
  TempFolder folder_;
  platform::Process process_;
  int port_ = 0;
};

}  // namespace morvanta::test
