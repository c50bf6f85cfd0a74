// Paths: link examination, canonical paths, data folder form, the running
// program, environment names and system messages.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/text.h"
#include "support.h"

namespace morvanta::platform_test {
namespace {

using platform::LinkKind;

// A folder link at `link` to `target`: a symbolic link on POSIX, a junction on
// Windows (made by cmd's mklink, which needs no privilege). False when the
// system cannot make one; Wine, for one, has no reparse points.
bool make_folder_link(const fs::path& target, const fs::path& link) {
#ifdef _WIN32
  // An unset ComSpec counts like a system without folder links: the caller gets false and leaves
  // out its link cases. mklink is a command of the interpreter and no program of its own, hence
  // the detour through /c.
  const auto shell = platform::get_environment("ComSpec");
  if (!shell) return false;
  // mklink takes the new link first and the existing target second, the reverse of this function's
  // parameters.
  platform::ProcessSpec launch{*shell, {"/c", "mklink", "/J", path_text(link), path_text(target)}, {}, {}, true};
  const Finished made = run(launch);
  if (made.code != 0) return false;
  // Exit code 0 alone is not enough. The new entry must also read back as a folder link, so a
  // mklink that reports success without making one still gives false.
  auto kind = platform::examine_link(link);
  return kind && *kind == LinkKind::folder_link;
#else
  std::error_code ec;
  // The overload with an error code turns a refusal into false, where the other one would throw
  // and fail the test.
  fs::create_directory_symlink(target, link, ec);
  return !ec;
#endif
}

// The canonical path as text, or the error in angle brackets, so that a failed comparison prints
// the reason in place of a path.
std::string canonical_text(const fs::path& path) {
  auto canonical = platform::canonical_path(path);
  return canonical ? path_text(*canonical) : "<" + canonical.error().full_text() + ">";
}

TEST(PlatformLinks, OrdinaryEntriesMissingOnesAndFolderLinks) {
  TempFolder dir;
  fs::create_directories(dir / "real" / "sub");
  write_text(dir / "file.txt", "x");
  struct Case {
    fs::path path;
    LinkKind kind;
  };
  // A path below a plain file ("file.txt/child") has to count as missing, just like an absent
  // name. POSIX reports the two differently (ENOTDIR and ENOENT), and neither may come out as an
  // error, because the loop asserts that each query succeeds.
  std::vector<Case> cases = {
      {dir.path(), LinkKind::none},
      {dir / "real", LinkKind::none},
      {dir / "file.txt", LinkKind::none},
      {dir.path().root_path(), LinkKind::none},
      {dir / "absent", LinkKind::missing},
      {dir / "absent" / "deeper", LinkKind::missing},
      {dir / "file.txt" / "child", LinkKind::missing},
  };
#ifdef _WIN32
  // Walking up from a share reaches the server itself, which is no file.
  cases.push_back({L"\\\\morvanta-no-such-server\\", LinkKind::none});
#endif
  const bool linked = make_folder_link(dir / "real", dir / "link");
  if (linked) {
    cases.push_back({dir / "link", LinkKind::folder_link});
    // Only the last component is examined for being a link: "link" itself is one, while "link/sub"
    // passes through it and ends at an ordinary folder.
    cases.push_back({dir / "link" / "sub", LinkKind::none});  // ancestors are followed
  }
  for (const Case& c : cases) {
    auto kind = platform::examine_link(c.path);
    ASSERT_TRUE(kind) << c.path << ": " << kind.error().full_text();
    EXPECT_EQ(*kind, c.kind) << c.path;
  }
  // The skip comes after the loop because it leaves the test at once; the ordinary cases have been
  // checked by then.
  if (!linked) GTEST_SKIP() << "this system cannot make folder links; the link cases did not run";
}

TEST(PlatformLinks, EntryFactsInOneQuery) {
  TempFolder dir;
  fs::create_directories(dir / "folder");
  write_text(dir / "five.txt", "12345");
  write_text(dir / "empty.txt", "");
  write_text(dir / platform::program_name("runnable"), "#!");
  ASSERT_TRUE(platform::make_executable(dir / platform::program_name("runnable")));
#ifdef _WIN32
  // Windows has no execute permission bits to report, so both the folder and the program are
  // expected as not executable there.
  constexpr bool kRunBits = false;
#else
  // On POSIX a folder carries execute bits too, where they mean permission to enter it, so the
  // folder case expects true like the program.
  constexpr bool kRunBits = true;
#endif
  struct Case {
    fs::path path;
    LinkKind link;
    bool folder;
    bool regular;
    std::uint64_t size;
    bool executable;
  };
  // The size is expected only for plain files: "five.txt" gives 5 and the program's "#!" gives 2.
  // A folder must give 0, although POSIX file systems usually report a size for it. A missing
  // entry is a successful query with every fact false or 0.
  std::vector<Case> cases = {
      {dir / "folder", LinkKind::none, true, false, 0, kRunBits},
      {dir / "five.txt", LinkKind::none, false, true, 5, false},
      {dir / "empty.txt", LinkKind::none, false, true, 0, false},
      {dir / platform::program_name("runnable"), LinkKind::none, false, true, 2, kRunBits},
      {dir / "absent", LinkKind::missing, false, false, 0, false},
      {dir / "five.txt" / "child", LinkKind::missing, false, false, 0, false},
  };
  // The facts describe the link and not its target: the folder behind it must not make `folder`
  // true.
  if (make_folder_link(dir / "folder", dir / "link")) cases.push_back({dir / "link", LinkKind::folder_link, false, false, 0, false});
  for (const Case& c : cases) {
    auto facts = platform::examine_entry(c.path);
    ASSERT_TRUE(facts) << c.path << ": " << facts.error().full_text();
    EXPECT_EQ(facts->link, c.link) << c.path;
    EXPECT_EQ(facts->folder, c.folder) << c.path;
    EXPECT_EQ(facts->regular, c.regular) << c.path;
    EXPECT_EQ(facts->size, c.size) << c.path;
    EXPECT_EQ(facts->executable, c.executable) << c.path;
  }
#ifndef _WIN32
  // A pipe is neither a folder nor a plain file: reading it could block.
  const std::string command = "mkfifo '" + (dir / "pipe").string() + "'";
  // The quotes around the path keep the shell from splitting it at blanks. Where mkfifo cannot be
  // run or fails, this part is passed over without failing the test.
  if (std::system(command.c_str()) == 0) {
    auto pipe = platform::examine_entry(dir / "pipe");
    ASSERT_TRUE(pipe);
    EXPECT_EQ(pipe->link, LinkKind::none);
    EXPECT_FALSE(pipe->folder);
    EXPECT_FALSE(pipe->regular);
  }
#endif
}

TEST(PlatformCanonical, ResolvesDotsRelativePathsAndLinks) {
  TempFolder dir;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b" / "deep");
  // This text is the reference for the comparisons below. It is taken after the folders are made,
  // since a missing path has no canonical form, as the "absent" check shows.
  const std::string b = canonical_text(dir / "b");
  EXPECT_EQ(canonical_text(dir / "a" / ".." / "b" / "."), b);
  EXPECT_TRUE(platform::is_absolute_data_folder(b)) << b;
  EXPECT_EQ(fs::path(b).filename(), "b");

  // The current folder belongs to the whole process, so it is put back before anything is checked.
  // canonical_text returns text even on failure, so no assertion can leave the test between the
  // two changes.
  const fs::path here = fs::current_path();
  fs::current_path(dir.path());
  const std::string relative = canonical_text("b");
  fs::current_path(here);
  EXPECT_EQ(relative, b);

  auto missing = platform::canonical_path(dir / "absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().os_code(), 2);  // ENOENT / ERROR_FILE_NOT_FOUND

#ifdef _WIN32
  // The system's extended-length form; it is accepted back as it is.
  EXPECT_TRUE(b.starts_with("\\\\?\\")) << b;
  EXPECT_EQ(canonical_text(path_from_utf8(b)), b);
  // Names are matched without regard to case and given back as stored.
  EXPECT_EQ(canonical_text(path_from_utf8(ascii_upper(path_text(dir / "b")))), b);
#else
  // The temporary folder may itself lie behind a link, so the expected text is built from its
  // resolved path and not from dir.path() as it stands.
  EXPECT_EQ(b, path_text(fs::canonical(dir.path()) / "b"));
#endif

  if (!make_folder_link(dir / "b", dir / "link")) GTEST_SKIP() << "this system cannot make folder links";
  // Here the link is in the middle of the path, so resolving only the last component would leave
  // "link" in the result.
  EXPECT_EQ(canonical_text(dir / "link" / "deep"), canonical_text(dir / "b" / "deep"));
}

#ifdef _WIN32
// Wine's GetFinalPathNameByHandleW stops at MAX_PATH, so canonical paths are not part of this.
TEST(PlatformLongPaths, FilesBeyondTheClassicLimitOpenAndMove) {
  TempFolder dir;
  // Each name has 100 characters, well within the limit of 255 for one component. Only the whole
  // is too long: 300 characters of names plus separators and the temporary folder, against the
  // classic limit of 260.
  const fs::path folder = dir / std::string(100, 'x') / std::string(100, 'y') / std::string(100, 'z');
  ASSERT_GT(folder.native().size(), 300u);
  const fs::path file = folder / "file.txt";
  // Made through the extended-length form, which every system version takes.
  fs::create_directories(fs::path(L"\\\\?\\" + folder.native()));
  {
    // The path is passed without the extended-length prefix, so open_file has to cope with the
    // length itself. The surrounding block closes the file before it is moved below.
    auto written = platform::open_file(file, platform::OpenMode::write_new);
    ASSERT_TRUE(written) << written.error().full_text();
    ASSERT_TRUE(written->write_all("long"));
  }
  auto kind = platform::examine_link(file);
  ASSERT_TRUE(kind) << kind.error().full_text();
  EXPECT_EQ(*kind, LinkKind::none);
  EXPECT_TRUE(platform::replace_file(file, folder / "moved.txt"));
  auto opened = platform::open_file(folder / "moved.txt", platform::OpenMode::read);
  ASSERT_TRUE(opened) << opened.error().full_text();
  EXPECT_EQ(read_all(*opened), "long");
}
#endif

#ifdef _WIN32
TEST(PlatformDefaultHandler, AMissingFileIsReportedNotShown) {
  TempFolder dir;
  auto opened = platform::open_with_default_handler(path_text(dir / "absent.morvanta-none"));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().os_code(), 2) << opened.error().full_text();  // ERROR_FILE_NOT_FOUND
}
#endif

TEST(PlatformDataFolder, OnlyFullyAbsolutePathsAreAccepted) {
  struct Case {
    const char* text;
    bool absolute;
  };
#ifdef _WIN32
  // "C:" and "C:Games" depend on the drive's current folder and "\Games" on the current drive, so
  // none of them is absolute. A network path needs both server and share. After "\\?\" the system
  // no longer turns slashes into backslashes, hence "\\?\C:/x" is refused while "c:/games" is
  // accepted.
  const Case cases[] = {
      {"C:\\Games\\Morvanta", true}, {"c:/games", true},      {"Z:\\", true},
      {"\\\\server\\share", true},   {"\\\\server\\share\\x", true}, {"//server/share/x", true},
      {"\\\\?\\C:\\Games", true},    {"\\\\?\\UNC\\server\\share\\x", true}, {"\\\\.\\D:\\x", true},
      {"C:", false},                 {"C:Games", false},      {"\\Games", false},
      {"/Games", false},             {"Games\\x", false},     {"", false},
      {"\\\\server", false},         {"\\\\server\\", false}, {"\\\\\\share", false},
      {"\\\\?\\", false},            {"\\\\?\\C:", false},    {"\\\\?\\C:/x", false},
      {"\\\\?\\UNC\\server", false}, {"1:\\x", false},        {"CC:\\x", false},
  };
#else
  // Only a leading slash counts. "~" is expanded by the shell and not by the system, and
  // "C:\Games" is an ordinary relative name on POSIX.
  const Case cases[] = {
      {"/home/player/games", true}, {"/", true},        {"//x", true},
      {"games", false},             {"./games", false}, {"", false},
      {"C:\\Games", false},         {"~/games", false},
  };
#endif
  for (const Case& c : cases) EXPECT_EQ(platform::is_absolute_data_folder(c.text), c.absolute) << c.text;
}

TEST(PlatformRunningProgram, ItsOwnPathIsAnExistingFile) {
  auto self = platform::current_executable_path();
  ASSERT_TRUE(self) << self.error().full_text();
  EXPECT_TRUE(self->is_absolute());
  EXPECT_TRUE(fs::is_regular_file(*self));
  // The name is spelled out here, so a test program built under another name fails this check.
  EXPECT_EQ(self->filename(), platform::program_name("test_platform_paths"));
}

TEST(PlatformEnvironment, NamesAndValues) {
  EXPECT_TRUE(platform::get_environment("PATH"));
  EXPECT_FALSE(platform::get_environment("MORVANTA_PLATFORM_NEVER_SET"));
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
#ifdef _WIN32
  // Two unset variables would compare equal as well; the check of PATH above rules that out.
  EXPECT_EQ(platform::get_environment("pAtH"), platform::get_environment("PATH"));
  // The third pair is "ÄRGER" and "ärger" in UTF-8, so folding ASCII letters alone is not enough.
  // "PATH2" and "PAT" make sure that a shared beginning does not count as equal.
  const Case cases[] = {{"PATH", "path", true}, {"Path", "PATH", true}, {"\xC3\x84RGER", "\xC3\xA4rger", true},
                        {"PATH", "PATH2", false}, {"PATH", "PAT", false}, {"", "", true}};
#else
  const Case cases[] = {{"PATH", "PATH", true}, {"PATH", "path", false}, {"PATH", "PATH2", false}, {"", "", true}};
#endif
  for (const Case& c : cases) EXPECT_EQ(platform::environment_names_equal(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(PlatformFiles, MakingExecutableNeedsAnExistingFile) {
  TempFolder dir;
  write_text(dir / "tool", "x");
  EXPECT_TRUE(platform::make_executable(dir / "tool"));
  EXPECT_FALSE(platform::make_executable(dir / "absent"));
#ifndef _WIN32
  // The bit for others is looked at, so granting execution to the owner alone would not pass.
  EXPECT_NE(fs::status(dir / "tool").permissions() & fs::perms::others_exec, fs::perms::none);
#endif
}

TEST(PlatformErrors, SystemMessagesNameTheCode) {
  const std::string message = platform::os_error_message(2);
  EXPECT_TRUE(message.ends_with(" (os error 2)")) << message;
  // The wording depends on the system and its language, so only a minimum is asked for: the ending
  // has 13 characters, and more than 16 in all means at least 4 of actual text.
  EXPECT_GT(message.size(), std::string(" (os error 2)").size() + 3) << message;
  // Windows ends its message texts with a line break, which must be gone before the code is
  // appended.
  EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  const Error error = platform::os_error(5);
  EXPECT_EQ(error.os_code(), 5);
  EXPECT_EQ(error.message(), platform::os_error_message(5));
}

}  // namespace
}  // namespace morvanta::platform_test
