// morvanta_kitpack zip|targz <output> [--depfile=<file>] <entry>...
//
// Packs the development kit's archives at build time. Entries, in archive order:
//   file:<name>=<path>     a regular file, mode 0644
//   exec:<name>=<path>     a regular file, mode 0755
//   tree:<prefix>=<folder> every regular file below the folder, sorted by path, mode 0644
//                          (0755 when the owner may execute it); <prefix> may be empty
//   link:<name>=<target>   a hard link to an earlier member (tar only)
//   pe:<name>=<file version>[,<product version>]   a small PE library with a version resource
// The output is the same bytes for the same inputs: fixed times, owners and order.
// It is written beside the destination first and renamed into place. With
// --depfile, the build's depfile names every file read and every folder walked
// (a file added to a tree changes its folder), so the build needs no list of them.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pe_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr time_t kFixedTime = 1577836800;  // 2020-01-01, inside every format's range

// One archive entry held wholly in memory. For a hard link, bytes stays empty and link_target
// holds the name of an earlier member.
struct Member {
  std::string name;
  std::string bytes;
  int mode = 0644;
  std::string link_target;  // hard link when not empty
};

// Carries the text main prints. It does not derive from std::exception, so main needs a catch
// clause of its own for it.
struct Failure {
  std::string message;
};

// Accepts only relative names with forward slashes whose parts are all real names, so unpacking
// stays below the target folder. "lib/a.dll" passes; "/a", "a/", "a//b", "a\b" and "../a" are
// refused.
bool safe_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.back() == '/' || name.find('\\') != std::string_view::npos)
    return false;
  std::size_t start = 0;
  // The last part ends at name.size(), which sets start one past it and ends the loop. For "lib/a"
  // the parts begin at 0 and 4, and start then becomes 6 with a size of 5.
  while (start <= name.size()) {
    const auto end = std::min(name.find('/', start), name.size());
    const auto part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// Every file read and folder walked, for the depfile.
std::vector<fs::path> g_inputs;

std::string read_file(const fs::path& path) {
  g_inputs.push_back(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot read " + path.string()};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Failure{"cannot read " + path.string()};
  return bytes;
}

// Gathers paths first and reads them only after sorting, because directory iteration has no
// defined order and the archive must not depend on it. A missing folder makes the iterator throw a
// filesystem error, which main reports.
void add_tree(std::vector<Member>& members, const std::string& prefix, const fs::path& folder) {
  std::vector<std::pair<std::string, fs::path>> files;
  g_inputs.push_back(folder);
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    // This test has to come first: is_directory and is_regular_file follow links, so a linked file
    // would otherwise be packed as if it were a plain one.
    if (it->is_symlink()) throw Failure{"links are not packed: " + it->path().string()};
    if (it->is_directory()) g_inputs.push_back(it->path());
    if (!it->is_regular_file()) continue;
    // Paths are made relative to the folder with forward slashes, the form member names need,
    // while the second half of the pair keeps the path to open.
    files.emplace_back(fs::relative(it->path(), folder).generic_string(), it->path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& [relative, path] : files) {
    const auto perms = fs::status(path).permissions();
    const bool exec = (perms & fs::perms::owner_exec) != fs::perms::none;
    members.push_back({prefix.empty() ? relative : prefix + "/" + relative, read_file(path), exec ? 0755 : 0644, {}});
  }
}

std::string make_pe(const std::string& versions) {
  morvanta::devkit::PeOptions options;
  options.dll = true;
  const auto comma = versions.find(',');
  const std::string file_version = versions.substr(0, comma);
  const std::string product_version = comma == std::string::npos ? file_version : versions.substr(comma + 1);
  if (!morvanta::devkit::parse_pe_version(file_version, options.file_version) ||
      !morvanta::devkit::parse_pe_version(product_version, options.product_version))
    throw Failure{"bad version: " + versions};
  return morvanta::devkit::make_pe_file(options);
}

// Turns the arguments after the format and output path into members, keeping their order. All
// content is loaded here, so a bad entry fails before the archive is opened.
std::vector<Member> collect(int argc, char** argv, bool tar) {
  std::vector<Member> members;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--depfile=")) continue;
    const auto colon = arg.find(':');
    // The search for '=' begins at the first colon, and only the first of each splits the entry.
    // So "file:bin/a=C:/x=y" gives kind "file", name "bin/a" and value "C:/x=y".
    const auto eq = arg.find('=', colon == std::string::npos ? 0 : colon);
    if (colon == std::string::npos || eq == std::string::npos) throw Failure{"malformed entry: " + arg};
    const std::string kind = arg.substr(0, colon);
    const std::string name = arg.substr(colon + 1, eq - colon - 1);
    const std::string value = arg.substr(eq + 1);
    if (kind == "tree") {
      if (!name.empty() && !safe_name(name)) throw Failure{"unsafe member name: " + name};
      add_tree(members, name, value);
      continue;
    }
    if (!safe_name(name)) throw Failure{"unsafe member name: " + name};
    if (kind == "file" || kind == "exec") {
      members.push_back({name, read_file(value), kind == "exec" ? 0755 : 0644, {}});
    } else if (kind == "pe") {
      members.push_back({name, make_pe(value), 0644, {}});
    } else if (kind == "link") {
      if (!tar) throw Failure{"hard links are for tar archives only: " + name};
      // A tar reader makes a hard link from a file it has already unpacked, so the target must
      // come earlier in the list and must hold data itself, not be another link.
      const bool known = std::any_of(members.begin(), members.end(),
                                     [&](const Member& m) { return m.name == value && m.link_target.empty(); });
      if (!known) throw Failure{"hard link to a file not packed before: " + value};
      members.push_back({name, {}, 0755, value});
    } else {
      throw Failure{"unknown entry kind: " + kind};
    }
  }
  // Checked once at the end over the expanded list, since a tree can yield the same name as a
  // single entry or another tree. The comparison is exact, so names differing only in case both
  // pass.
  std::set<std::string> seen;
  for (const auto& m : members)
    if (!seen.insert(m.name).second) throw Failure{"duplicate member: " + m.name};
  return members;
}

// Warnings rank above libarchive's failure codes and are let through; only results below
// ARCHIVE_WARN throw. The library may have no error text set, hence the fallback.
void check(int status, archive* a, const char* what) {
  if (status < ARCHIVE_WARN) {
    const char* text = archive_error_string(a);
    throw Failure{std::string(what) + ": " + (text ? text : "libarchive error")};
  }
}

void write_archive(const fs::path& output, const std::vector<Member>& members, bool tar) {
  archive* a = archive_write_new();
  // Frees the archive handle on every way out, including a throw from check.
  struct Closer {
    archive* a;
    ~Closer() { archive_write_free(a); }
  } closer{a};
  if (tar) {
    check(archive_write_set_format_ustar(a), a, "tar format");
    check(archive_write_add_filter_gzip(a), a, "gzip filter");
    // The gzip header would otherwise record the current time, and equal inputs would give
    // different bytes.
    check(archive_write_set_options(a, "gzip:!timestamp"), a, "gzip options");
  } else {
    check(archive_write_set_format_zip(a), a, "zip format");
    check(archive_write_set_options(a, "zip:compression=deflate"), a, "zip options");
  }
  check(archive_write_open_filename(a, output.string().c_str()), a, "open output");
  for (const auto& m : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, m.name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, static_cast<mode_t>(m.mode));
    archive_entry_set_mtime(entry, kFixedTime, 0);
    archive_entry_set_uid(entry, 0);
    archive_entry_set_gid(entry, 0);
    if (!m.link_target.empty()) {
      archive_entry_set_hardlink(entry, m.link_target.c_str());
      // A link carries no data of its own; its content is that of the member it names.
      archive_entry_set_size(entry, 0);
    } else {
      archive_entry_set_size(entry, static_cast<la_int64_t>(m.bytes.size()));
    }
    const int status = archive_write_header(a, entry);
    // The entry is freed before the status is checked, because check may throw and nothing else
    // owns the entry.
    archive_entry_free(entry);
    check(status, a, m.name.c_str());
    if (m.link_target.empty() && !m.bytes.empty()) {
      const auto written = archive_write_data(a, m.bytes.data(), m.bytes.size());
      // A short write is no error code in itself, so it is passed on as ARCHIVE_FATAL to make
      // check throw.
      if (written < 0 || static_cast<std::size_t>(written) != m.bytes.size()) check(ARCHIVE_FATAL, a, m.name.c_str());
    }
  }
  // Closing writes the remaining data and the archive's trailer, so its status must be checked
  // here; the destructor drops any error.
  check(archive_write_close(a), a, "close output");
}

// Make's rule syntax, as Ninja reads it: blanks escaped with a backslash.
std::string depfile_path(const fs::path& path) {
  std::string text;
  for (char c : fs::absolute(path).generic_string()) {
    if (c == ' ' || c == '#') text += '\\';
    if (c == '$') text += '$';
    text += c;
  }
  return text;
}

// Names the final output as the target, not the temporary file. It relies on collect having filled
// g_inputs beforehand.
void write_depfile(const fs::path& depfile, const fs::path& output) {
  std::string text = depfile_path(output) + ":";
  for (const auto& input : g_inputs) text += " \\\n  " + depfile_path(input);
  std::ofstream out(depfile, std::ios::binary | std::ios::trunc);
  out << text << "\n";
  if (!out) throw Failure{"cannot write " + depfile.string()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::string_view(argv[1]) != "zip" && std::string_view(argv[1]) != "targz")) {
    std::fputs("usage: morvanta_kitpack zip|targz <output> <entry>...\n", stderr);
    return 2;
  }
  const bool tar = std::string_view(argv[1]) == "targz";
  const fs::path output = argv[2];
  fs::path temporary = output;
  // Appending to the full name keeps the file in the same folder, so the rename stays within one
  // file system: "kit.zip" is built as "kit.zip.partial".
  temporary += ".partial";
  try {
    const auto members = collect(argc, argv, tar);
    fs::create_directories(output.parent_path());
    write_archive(temporary, members, tar);
    fs::rename(temporary, output);
    for (int i = 3; i < argc; ++i) {
      const std::string_view arg = argv[i];
      // Runs after the rename, once the archive it describes is in place. The 10 is the length of
      // "--depfile=".
      if (arg.starts_with("--depfile=")) write_depfile(std::string(arg.substr(10)), output);
    }
    return 0;
  } catch (const Failure& failure) {
    std::fprintf(stderr, "morvanta_kitpack: %s\n", failure.message.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "morvanta_kitpack: %s\n", e.what());
  }
  // Both failure paths arrive here. The error_code overload does not throw for a file system
  // error, and a temporary file that was never made is no error.
  std::error_code ec;
  fs::remove(temporary, ec);
  return 1;
}
