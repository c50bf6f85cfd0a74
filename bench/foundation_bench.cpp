// Times the foundation's heavy operations against the system's own tools on the
// same input: SHA-256 of a large file (openssl dgst), extraction of a kit-sized
// ZIP (bsdtar) and of a gzip tar archive (bsdtar). Each figure is the median of
// interleaved pairs (ours, the tool's, ours, ...); goal: at most 1.10 times the
// tool's time. Warm page cache.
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

// Odd, so the median is a measured value and not the mean of two.
constexpr int kPairs = 7;

using bench::cannot_measure;
using bench::Pairs;
using bench::quoted;
using bench::run_pairs;
using bench::seconds_of;
using bench::Xorshift;

// A file that cannot be opened comes back as an empty string, so in bench_hash a missing openssl
// output ends as a digest mismatch.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void bench_hash(const fs::path& work, std::uint64_t mebibytes) {
  const fs::path file = work / "hash-input.bin";
  std::printf("SHA-256 of a %llu MiB file\n", static_cast<unsigned long long>(mebibytes));
  // The fixed seed gives the same input on every run, so figures can be compared between runs.
  Xorshift random{0x9E3779B97F4A7C15ull};
  bench::write_random_file(file, mebibytes * 1024 * 1024, random);
  const fs::path out = work / "openssl.txt";
  // The shell's > empties the file first, so after all pairs it holds the last openssl output
  // alone.
  const std::string command = "openssl dgst -sha256 " + quoted(file) + " > " + quoted(out);
  std::string ours_digest;
  const Pairs pairs = run_pairs(
      kPairs,
      [&](int) {
        return seconds_of([&] {
          auto digest = sha256_hex_of_file(file);
          if (!digest) cannot_measure(digest.error().full_text());
          ours_digest = *digest;
        });
      },
      [&](int) { return seconds_of([&] { bench::run_shell(command); }); });
  // openssl prints the file name beside the digest, so ours is searched for in its output. No time
  // is printed unless both sides arrived at the same digest.
  if (read_all(out).find(ours_digest) == std::string::npos) cannot_measure("the digests of openssl and ours differ");
  bench::print_pair_times("sha256_hex_of_file", "openssl dgst -sha256", pairs);
  bench::print_ratio_figure("SHA-256 of " + std::to_string(mebibytes) + " MiB, ours / openssl dgst", pairs,
                            bench::at_most(1.10));
  // Frees the disk space, 1 GiB by default, before the archives are unpacked in the same work
  // folder.
  fs::remove(file);
}

// A kit-like tree: folders, source-like text files and some incompressible blobs.
struct Member {
  std::string name;
  std::string data;
  bool folder = false;
  // Selects mode 0755 instead of 0644 for a file; a folder gets 0755 either way.
  bool program = false;
};

// Gives 40 folders of 19 files, 800 entries in all. The seed is fixed, so the ZIP and the tar
// archive hold the same names and bytes although each call builds the tree anew.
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
      // Counts through all folders, and 19 is not a multiple of 6, so the blobs fall at different
      // places: folder 0 starts with one, while folder 1 has its first at file 5 (index 24). In
      // all, 127 of the 760 files are blobs, 64 of them programs.
      const int index = folder * 19 + file;
      if (index % 6 == 0) {
        m.name = dir + "blob" + std::to_string(file) + ".bin";
        m.data.resize(34 * 1024 + random.next() % (48 * 1024));
        for (char& c : m.data) c = static_cast<char>(random.next());
        m.program = index % 12 == 0;
      } else {
        m.name = dir + "source" + std::to_string(file) + ".cpp";
        const std::size_t size = 12 * 1024 + random.next() % (56 * 1024);
        // Stops at the first word that reaches the target, so a file exceeds `size` by at most 9
        // bytes ("namespace" and its space add 10). The repeated words keep the text compressible,
        // unlike the blobs.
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

// libarchive calls this with output that is ready; `client` is the string given to
// archive_write_open. Returning the full size tells it that the whole block was taken.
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
    // Without this libarchive pads the last block with zeros, and the ZIP would not end at its end
    // record.
    archive_write_set_bytes_in_last_block(a, 1);
  }
  archive_write_open(a, &bytes, nullptr, append_to_string, nullptr);
  for (const Member& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    archive_entry_set_mode(e, m.folder ? 040755 : (m.program ? 0100755 : 0100644));
    // The size is part of the member's header, so it is set before archive_write_header; a
    // folder's is 0.
    archive_entry_set_size(e, static_cast<la_int64_t>(m.data.size()));
    archive_write_header(a, e);
    if (!m.data.empty()) archive_write_data(a, m.data.data(), m.data.size());
    archive_entry_free(e);
  }
  // Closing writes what follows the last member, such as the ZIP's central directory, through the
  // callback into `bytes`, so it has to come before the return.
  archive_write_close(a);
  archive_write_free(a);
  return bytes;
}

void bench_extraction(const fs::path& work, bool tarball) {
  const std::vector<Member> members = kit_members();
  std::uint64_t unpacked = 0;
  for (const Member& m : members) unpacked += m.data.size();
  // Kept in memory after being written out, because extract_embedded_zip reads these bytes while
  // bsdtar reads the file.
  const std::string bytes = write_archive(members, tarball);
  const fs::path archive_path = work / (tarball ? "kit.tar.gz" : "kit.zip");
  {
    std::ofstream out(archive_path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) cannot_measure("could not write " + archive_path.string());
  }
  std::printf("\n%s extraction: %zu entries, %.1f MB archive, %.1f MiB unpacked\n", tarball ? "gzip tar" : "ZIP",
              members.size(), static_cast<double>(bytes.size()) / 1e6,
              static_cast<double>(unpacked) / (1024.0 * 1024.0));

  // Every run into a new empty folder, the previous one removed untimed.
  const fs::path folder = work / "out";
  const auto fresh_folder = [&] {
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
  };
  const auto check = [](const Status& done) {
    if (!done) cannot_measure(done.error().full_text());
  };
  const std::string tool_label = tarball ? "bsdtar -xzf" : "bsdtar -xf";
  // The command, and with it the emptied folder, is made before the clock starts, as on our side.
  const auto tool = [&](int) {
    const std::string command =
        (tarball ? "bsdtar -xzf " : "bsdtar -xf ") + quoted(archive_path) + " -C " + quoted(fresh_folder());
    return seconds_of([&] { bench::run_shell(command); });
  };
  // The tar archive has one extractor to time; a ZIP goes on to two, from memory and from an open
  // file.
  if (tarball) {
    const Pairs pairs = run_pairs(
        kPairs,
        [&](int) {
          const fs::path into = fresh_folder();
          return seconds_of([&] { check(extract_compiler_tarball(archive_path, into)); });
        },
        tool);
    bench::print_pair_times("extract_compiler_tarball", tool_label, pairs);
    bench::print_ratio_figure("gzip tar extraction, ours / bsdtar", pairs, bench::at_most(1.10));
    return;
  }
  const Pairs embedded = run_pairs(
      kPairs,
      [&](int) {
        const fs::path into = fresh_folder();
        return seconds_of([&] { check(extract_embedded_zip(bytes, into)); });
      },
      tool);
  bench::print_pair_times("extract_embedded_zip", tool_label, embedded);
  bench::print_ratio_figure("ZIP extraction from memory, ours / bsdtar", embedded, bench::at_most(1.10));
  const Pairs package = run_pairs(
      kPairs,
      [&](int) {
        const fs::path into = fresh_folder();
        // The file is moved into extract_zip_package, so each round opens a new one, outside the
        // timed part.
        auto file = platform::open_file(archive_path, platform::OpenMode::read);
        if (!file) cannot_measure(file.error().full_text());
        return seconds_of([&] { check(extract_zip_package(std::move(*file), into)); });
      },
      tool);
  bench::print_pair_times("extract_zip_package (file)", tool_label, package);
  bench::print_ratio_figure("ZIP extraction from a file, ours / bsdtar", package, bench::at_most(1.10));
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mebibytes = 1024;
  if (argc > 1) {
    const auto parsed = parse_whole_number(argv[1]);
    // Zero, or text that is not a whole number, ends with the usage line and code 2 before any
    // work folder is created.
    if (!parsed || *parsed == 0) {
      std::fprintf(stderr, "usage: %s [hash-file-size-in-MiB]\n", argv[0]);
      return 2;
    }
    mebibytes = *parsed;
  }
  return bench::run_benchmark([&] {
    auto work = TempFolder::create_in(fs::temp_directory_path());
    if (!work) cannot_measure(work.error().full_text());
    std::printf("%d interleaved pairs per figure, warm page cache, work folder %s\n\n", kPairs,
                work->path().string().c_str());
    bench_hash(work->path(), mebibytes);
    // Both calls unpack into the same "out" folder; since each run empties it first, nothing from
    // the ZIP is left for the tar runs.
    bench_extraction(work->path(), false);
    bench_extraction(work->path(), true);
  });
}
