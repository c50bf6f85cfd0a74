// Times the foundation's heavy operations against the system's own tools on the
// same input: SHA-256 of a large file (openssl dgst), extraction of a kit-sized
// ZIP (bsdtar) and of a gzip tar archive (bsdtar). Prints figures only.
//
//   foundation_bench [hash-file-size-in-MiB]     (default 1024)
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "bench_support.h"
#include "core/files.h"
#include "packages/archive.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
using namespace morvanta;
using Clock = std::chrono::steady_clock;

constexpr int kHashRuns = 3;
constexpr int kExtractRuns = 7;

using bench::quoted;
using bench::Xorshift;

// Best wall-clock time of `runs` calls; a failed call is reported and ends the series.
double best_seconds(const std::string& label, int runs, const std::function<bool(int)>& body) {
  double best = -1;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    const bool ok = body(run);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!ok) {
      std::printf("  %s failed\n", label.c_str());
      return -1;
    }
    if (best < 0 || seconds < best) best = seconds;
  }
  return best;
}

void print_pair(const std::string& ours_label, double ours, const std::string& tool_label, double tool,
                double mebibytes) {
  const auto line = [&](const std::string& label, double seconds) {
    if (seconds < 0) return;
    std::printf("  %-30s %9.3f s %10.1f MiB/s\n", label.c_str(), seconds, mebibytes / seconds);
  };
  line(ours_label, ours);
  line(tool_label, tool);
  if (ours > 0 && tool > 0) std::printf("  %-30s %9.2f  (ours / tool; below 1 is faster)\n", "ratio", ours / tool);
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void bench_hash(const fs::path& work, std::uint64_t mebibytes) {
  const fs::path file = work / "hash-input.bin";
  std::printf("SHA-256 of a %llu MiB file\n", static_cast<unsigned long long>(mebibytes));
  Xorshift random{0x9E3779B97F4A7C15ull};
  if (!bench::write_random_file(file, mebibytes * 1024 * 1024, random)) {
    std::printf("  could not write %s\n", file.string().c_str());
    return;
  }
  std::string ours_digest;
  const double ours = best_seconds("sha256_hex_of_file", kHashRuns, [&](int) {
    auto digest = sha256_hex_of_file(file);
    if (digest) ours_digest = *digest;
    return digest.has_value();
  });
  const fs::path out = work / "openssl.txt";
  const std::string command = "openssl dgst -sha256 " + quoted(file) + " > " + quoted(out);
  const double tool = best_seconds("openssl dgst -sha256", kHashRuns, [&](int) { return std::system(command.c_str()) == 0; });
  print_pair("sha256_hex_of_file", ours, "openssl dgst -sha256", tool, static_cast<double>(mebibytes));
  if (tool > 0) {
    const bool same = read_all(out).find(ours_digest) != std::string::npos;
    std::printf("  digests %s\n", same ? "agree" : "DIFFER");
  }
  fs::remove(file);
}

// A kit-like tree: folders, source-like text files and some incompressible blobs.
struct Member {
  std::string name;
  std::string data;
  bool folder = false;
  bool program = false;
};

std::vector<Member> kit_members() {
  static const char* const words[] = {"static", "const", "return", "morvanta", "vector", "struct", "include",
                                      "namespace", "template", "value", "size_t", "if", "else", "for",
                                      "while", "0x3F", "buffer", "texture", "shader", "render", "(", ")", "{",
                                      "}", ";", "=", "+", "->", "\n", "\n    "};
  constexpr std::size_t kWordCount = sizeof words / sizeof *words;
  Xorshift random{12345};
  std::vector<Member> members;
  for (int folder = 0; folder < 40; ++folder) {
    const std::string dir = "kit/module" + std::to_string(folder) + "/";
    members.push_back({dir, "", true});
    for (int file = 0; file < 19; ++file) {
      Member m;
      const int index = folder * 19 + file;
      if (index % 6 == 0) {
        m.name = dir + "blob" + std::to_string(file) + ".bin";
        m.data.resize(34 * 1024 + random.next() % (48 * 1024));
        for (char& c : m.data) c = static_cast<char>(random.next());
        m.program = index % 12 == 0;
      } else {
        m.name = dir + "source" + std::to_string(file) + ".cpp";
        const std::size_t size = 12 * 1024 + random.next() % (56 * 1024);
        while (m.data.size() < size) {
          m.data += words[random.next() % kWordCount];
          m.data += ' ';
        }
      }
      members.push_back(std::move(m));
    }
  }
  return members;
}

la_ssize_t append_to_string(archive*, void* client, const void* buffer, size_t size) {
  static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), size);
  return static_cast<la_ssize_t>(size);
}

std::string write_archive(const std::vector<Member>& members, bool tarball) {
  std::string bytes;
  archive* a = archive_write_new();
  if (tarball) {
    archive_write_set_format_ustar(a);
    archive_write_add_filter_gzip(a);
  } else {
    archive_write_set_format_zip(a);
    archive_write_set_bytes_in_last_block(a, 1);
  }
  archive_write_open(a, &bytes, nullptr, append_to_string, nullptr);
  for (const Member& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    archive_entry_set_mode(e, m.folder ? 040755 : (m.program ? 0100755 : 0100644));
    archive_entry_set_size(e, static_cast<la_int64_t>(m.data.size()));
    archive_write_header(a, e);
    if (!m.data.empty()) archive_write_data(a, m.data.data(), m.data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return bytes;
}

void bench_extraction(const fs::path& work, bool tarball) {
  const std::vector<Member> members = kit_members();
  std::uint64_t unpacked = 0;
  for (const Member& m : members) unpacked += m.data.size();
  const std::string bytes = write_archive(members, tarball);
  const fs::path archive_path = work / (tarball ? "kit.tar.gz" : "kit.zip");
  {
    std::ofstream out(archive_path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::printf("\n%s extraction: %zu entries, %.1f MB archive, %.1f MiB unpacked\n", tarball ? "gzip tar" : "ZIP",
              members.size(), static_cast<double>(bytes.size()) / 1e6,
              static_cast<double>(unpacked) / (1024.0 * 1024.0));
  const double mib = static_cast<double>(unpacked) / (1024.0 * 1024.0);

  int folder_number = 0;
  const auto fresh_folder = [&] {
    const fs::path folder = work / ("out" + std::to_string(folder_number++));
    fs::create_directories(folder);
    return folder;
  };
  const std::string ours_label = tarball ? "extract_compiler_tarball" : "extract_embedded_zip";
  const double ours = best_seconds(ours_label, kExtractRuns, [&](int) {
    const fs::path folder = fresh_folder();
    const Status done = tarball ? extract_compiler_tarball(archive_path, folder) : extract_embedded_zip(bytes, folder);
    if (!done) std::printf("  %s\n", done.error().full_text().c_str());
    return done.has_value();
  });
  double package = -1;
  if (!tarball) {
    package = best_seconds("extract_zip_package", kExtractRuns, [&](int) {
      auto file = platform::open_file(archive_path, platform::OpenMode::read);
      return file && extract_zip_package(std::move(*file), fresh_folder()).has_value();
    });
  }
  const std::string tool_label = tarball ? "bsdtar -xzf" : "bsdtar -xf";
  const double tool = best_seconds(tool_label, kExtractRuns, [&](int) {
    const std::string command = (tarball ? "bsdtar -xzf " : "bsdtar -xf ") + quoted(archive_path) + " -C " +
                                quoted(fresh_folder());
    return std::system(command.c_str()) == 0;
  });
  print_pair(ours_label, ours, tool_label, tool, mib);
  if (package > 0) {
    std::printf("  %-30s %9.3f s %10.1f MiB/s\n", "extract_zip_package (file)", package, mib / package);
    if (tool > 0) std::printf("  %-30s %9.2f\n", "ratio", package / tool);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mebibytes = 1024;
  if (argc > 1) {
    const auto parsed = parse_whole_number(argv[1]);
    if (!parsed || *parsed == 0) {
      std::fprintf(stderr, "usage: %s [hash-file-size-in-MiB]\n", argv[0]);
      return 2;
    }
    mebibytes = *parsed;
  }
  auto work = TempFolder::create_in(fs::temp_directory_path());
  if (!work) {
    std::fprintf(stderr, "%s\n", work.error().full_text().c_str());
    return 1;
  }
  std::printf("best of %d runs (hash) and %d runs (extraction), warm page cache, work folder %s\n\n", kHashRuns,
              kExtractRuns, work->path().string().c_str());
  bench_hash(work->path(), mebibytes);
  bench_extraction(work->path(), false);
  bench_extraction(work->path(), true);
  return 0;
}
