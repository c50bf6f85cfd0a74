// make-pe <out> --file-version a.b.c.d --product-version a.b.c.d [--dll]
// Writes a small PE32+ file with a version resource (development-kit stand-ins).
#include <cstdio>
#include <fstream>
#include <string>

#include "pe_writer.h"

namespace {
// Returns the exit code for wrong arguments, so callers can print the text and leave in one
// statement.
int usage() {
  std::fputs("usage: make-pe <out> --file-version a.b.c.d --product-version a.b.c.d [--dll]\n", stderr);
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  using namespace morvanta::devkit;
  PeOptions options;
  std::string out;
  bool have_file = false;
  bool have_product = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dll") {
      options.dll = true;
    } else if (arg == "--file-version" || arg == "--product-version") {
      if (i + 1 >= argc) return usage();
      PeVersion& target = arg == "--file-version" ? options.file_version : options.product_version;
      // Stepping i here consumes the value, so the loop does not take it for the output path and
      // the message below prints the rejected text.
      if (!parse_pe_version(argv[++i], target)) {
        std::fprintf(stderr, "make-pe: bad version: %s\n", argv[i]);
        return 2;
      }
      (arg == "--file-version" ? have_file : have_product) = true;
    } else if (out.empty() && !arg.starts_with("--")) {
      out = arg;
    } else {
      return usage();
    }
  }
  if (out.empty() || !have_file || !have_product) return usage();
  const std::string bytes = make_pe_file(options);
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing first flushes buffered bytes, so the test below also catches errors that appear only
  // then, such as a full disk.
  file.close();
  if (!file) {
    std::fprintf(stderr, "make-pe: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
