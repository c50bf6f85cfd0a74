/*
 * Tests how build tools are found or fetched: version and path rules first, then the C++ runtime
 * check and the patch to CMake's detection module, and at last whole provisioning runs for Windows
 * and Linux. Installed tools are mostly shell scripts in a temporary folder, so the Windows flow
 * runs on a POSIX machine too, with a ToolHost that describes the pretended one. A fixture lays
 * out files and inputs, a test calls a provisioning step, and results are read from the returned
 * paths, the job's tool environment, its log and its events. Package folders are named after a
 * digest, so rows and archive bytes must be final before a package is laid out or looked up.
 */
#include "tools/discovery.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/files.h"
#include "packages/embedded.h"
#include "pe_writer.h"
#include "platform/platform.h"
#include "support/archive_fixtures.h"
#include "support/loopback_server.h"
#include "support/scoped_env.h"
#include "support/test_support.h"
#include "tools/runner.h"

namespace morvanta {
namespace {

namespace fs = std::filesystem;
using test::ArchiveFormat;
using test::make_archive;
using test::read_text;
using test::write_text;

// ---------------------------------------------------------------- helpers

std::string exe(std::string_view base) { return platform::program_name(base); }

// A small shell program standing in for an outside tool.
void write_script(const fs::path& path, std::string_view body) {
  fs::create_directories(path.parent_path());
  write_text(path, "#!/bin/sh\n" + std::string(body));
  // A fatal assertion returns from this helper alone: the test is marked as failed, but its body
  // goes on after the call.
  ASSERT_TRUE(platform::make_executable(path));
}

// The text is no program, so files made this way fit only where the code under test looks for a
// file and does not need to run it.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  write_text(path, "fixture");
}

// Single-quoted for the shell (fixture paths hold no single quote).
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Has to give the same name as the code under test, or laid-out packages would not be found. A
// digest of 64 "a" characters gives the row's name followed by "-aaaaaaaaaaaa".
std::string package_folder(const ToolPackage& row) { return row.name + "-" + row.sha256.substr(0, 12); }

// A compiler-detection module shaped like CMake's own.
const std::string kModuleText =
    "function(_readFile file)\n"
    "  include(${file})\n"
    "endfunction()\n"
    "\n"
    "function(compiler_id_detection outvar lang)\n"
    "  file(GLOB lang_files\n"
    "    \"${CMAKE_ROOT}/Modules/Compiler/*-DetermineCompiler.cmake\")\n"
    "  file(GLOB nonlang_files\n"
    "    \"${CMAKE_ROOT}/Modules/Compiler/*-${nonlang}-DetermineCompiler.cmake\")\n"
    "endfunction()\n";

// Differs from the module above by the added line and the root of the two globs. The added line
// puts each square bracket into a class of its own, so a root such as /x[1] becomes /x[[]1[]] and
// file(GLOB) matches the brackets literally instead of reading them as a pattern.
const std::string kPatchedModuleText =
    "function(_readFile file)\n"
    "  include(${file})\n"
    "endfunction()\n"
    "\n"
    "function(compiler_id_detection outvar lang)\n"
    "  string(REGEX REPLACE \"([][])\" \"[\\\\1]\" _morvanta_root_glob \"${CMAKE_ROOT}\")\n"
    "  file(GLOB lang_files\n"
    "    \"${_morvanta_root_glob}/Modules/Compiler/*-DetermineCompiler.cmake\")\n"
    "  file(GLOB nonlang_files\n"
    "    \"${_morvanta_root_glob}/Modules/Compiler/*-${nonlang}-DetermineCompiler.cmake\")\n"
    "endfunction()\n";

// Relative to the folder above CMake's bin folder, which may lie one level below the package
// folder.
constexpr std::string_view kModulePath = "share/cmake-3.31/Modules/CMakeCompilerIdDetection.cmake";

// A job context with a real log and the progress events collected.
class Job {
public:
  // The callback keeps a pointer to this object, so a Job has to stay where it was built; the
  // mutex member already rules out copies and moves. Mutex and event list are constructed before
  // this body runs, so events sent during creation are collected too.
  explicit Job(const fs::path& log_path) {
    auto created = create_job_context(
        [this](ProgressEvent event) {
          std::lock_guard lock(mutex_);
          events_.push_back(std::move(event));
        },
        log_path);
    // GoogleTest's fatal assertions cannot be used in a constructor, so a failure is thrown; it
    // then fails the test that owns the Job.
    if (!created) throw std::runtime_error(created.error().full_text());
    context = std::move(*created);
    log_path_ = log_path;
  }
  // Hands out a copy made under the lock, so a test can walk the events without holding the mutex
  // the callback needs.
  std::vector<ProgressEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::string log() const { return read_text(log_path_); }
  // Public because tests pass it to the steps and read or preset its tool_environment directly.
  JobContext context;

private:
  std::mutex mutex_;
  std::vector<ProgressEvent> events_;
  fs::path log_path_;
};

// Changes the list style alone: PATH is then split and joined with ";" while the files themselves
// stay on the POSIX file system.
ToolHost windows_host() {
  ToolHost host;
  host.style = PathListStyle::windows;
  return host;
}

// ---------------------------------------------------------------- versions and small rules

TEST(ParseToolVersion, AcceptsOnlyTheVersionRanges) {
  struct Case {
    std::string_view tool;
    std::string output;
    bool accepted;
  };
  // The cases pin the edges: CMake 3.25.0 passes and 3.24.4 fails, 4.0.0 fails although 4.0.0-rc1
  // passes; Ninja 1.11.0 passes and 1.10.2 fails. They also fix the form: CMake's prefix must open
  // the output in lower case, three number parts are needed, text after a "-" suffix or a space is
  // tolerated, and a fourth part as in 1.11.1.git is not. The tool name is matched by case as
  // well, so "cmake" is an unknown tool.
  const std::vector<Case> cases = {
      {"CMake", "cmake version 3.31.6-msvc6", true},
      {"CMake", "cmake version 3.25.0", true},
      {"CMake", "cmake version 3.25.1\n\nCMake suite maintained and supported by Kitware (kitware.com/cmake).", true},
      {"CMake", "cmake version 4.0.0-rc1", true},  // a pre-release sorts below 4.0.0
      {"CMake", "cmake version 3.24.4", false},
      {"CMake", "cmake version 4.1.0", false},
      {"CMake", "cmake version 4.0.0", false},
      {"CMake", "CMake version 3.28.1", false},
      {"CMake", "version 3.28.1", false},
      {"CMake", " cmake version 3.28.1", false},
      {"CMake", "cmake version 3.28", false},
      {"CMake", "cmake version ", false},
      {"CMake", "3.28.1", false},
      {"Ninja", "1.12.1", true},
      {"Ninja", "1.11.0", true},
      {"Ninja", "1.12.1\xE2\x80\x83(extra words)", true},  // an em space ends the word
      {"Ninja", "1.10.2", false},
      {"Ninja", "2.0.0", false},
      {"Ninja", "1.11.1.git", false},
      {"Ninja", "v1.12.1", false},
      {"Ninja", "", false},
      {"Ninja", "cmake version 3.28.1", false},
      {"Make", "1.12.1", false},
      {"cmake", "cmake version 3.28.1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_tool_version(c.tool, c.output), c.accepted) << c.tool << ": " << c.output;
  }
}

TEST(InstalledToolsAllowed, OnlyExactlyOneIgnoresThem) {
  EXPECT_TRUE(installed_tools_allowed(std::nullopt));
  EXPECT_FALSE(installed_tools_allowed("1"));
  // The value is compared as it stands, without trimming or reading it as a number or truth value,
  // so " 1", "01" and "true" leave installed tools allowed, and so does a variable set to nothing.
  for (const char* value : {"", "true", "01", " 1", "1 ", "0", "yes"}) {
    EXPECT_TRUE(installed_tools_allowed(std::string(value))) << value;
  }
}

TEST(PackageLayoutRoot, RemovesComponentsOrFails) {
  struct Case {
    fs::path path;
    std::size_t count;
    std::optional<fs::path> root;
  };
  // A trailing slash is no component: /a/b/c/ less one is /a/b. The root itself cannot be removed,
  // so /a less one is / but /a less two fails. A relative path may be used up completely: a/b less
  // two is the empty path and still a success.
  const std::vector<Case> cases = {
      {"/a/b/c/d", 2, fs::path("/a/b")},
      {"/a/b/c/", 1, fs::path("/a/b")},
      {"/a", 1, fs::path("/")},
      {"a/b", 2, fs::path("")},
      {"/a/b", 0, fs::path("/a/b")},
      {"/a", 2, std::nullopt},
      {"a", 2, std::nullopt},
      {"", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    auto result = package_layout_root(c.path, c.count);
    if (c.root) {
      // The streamed text is evaluated only when the assertion fails, so error() is not called on
      // a successful result.
      ASSERT_TRUE(result) << c.path << " " << c.count << ": " << result.error().full_text();
      EXPECT_EQ(*result, *c.root) << c.path << " " << c.count;
    } else {
      ASSERT_FALSE(result) << c.path << " " << c.count;
      EXPECT_EQ(result.error().full_text(), kInvalidPackageLayout);
    }
  }
}

TEST(ForwardSlashes, TurnEveryBackslash) {
  // This form also wraps the path in double quotes, so that a folder with spaces stays one word
  // inside a longer flag string.
  EXPECT_EQ(forward_slash_flag(fs::path("C:\\Tools\\LLVM\\lib")), "\"C:/Tools/LLVM/lib\"");
  EXPECT_EQ(forward_slash_flag(fs::path("/plain/path")), "\"/plain/path\"");
  // Backslashes are turned one for one and doubled ones are not merged: a\b\\c becomes a/b//c.
  // Empty arguments keep their place in the list.
  EXPECT_EQ(to_forward_slashes(std::vector<std::string>{"-DX=a\\b\\\\c", "", "/d"}),
            (std::vector<std::string>{"-DX=a/b//c", "", "/d"}));
}

TEST(PathLists, JoinAndSplitByStyle) {
  // Windows: ";" between entries, a folder holding ";" quoted, a double quotation mark refused.
  auto joined = join_path_list({"C:/a", "C:/b;c", "C:/d"}, PathListStyle::windows);
  ASSERT_TRUE(joined) << joined.error().full_text();
  EXPECT_EQ(*joined, "C:/a;\"C:/b;c\";C:/d");
  // Splitting takes the quotes off again. Cutting at each ";" without regard to quotes would give
  // four entries here instead of three.
  EXPECT_EQ(split_path_list(*joined, PathListStyle::windows),
            (std::vector<fs::path>{"C:/a", "C:/b;c", "C:/d"}));
  auto refused = join_path_list({"C:/a", "C:/b\"c"}, PathListStyle::windows);
  ASSERT_FALSE(refused);
  // The error has to name the folder that was refused, so that the user can tell which entry of a
  // long list is meant.
  EXPECT_NE(refused.error().full_text().find("C:/b\"c"), std::string::npos);

  joined = join_path_list({"/a", "/b;c"}, PathListStyle::posix);
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined, "/a:/b;c");
  // A POSIX list has no way to quote its separator: "/b:c" would be read back as the two folders
  // /b and c, so the join is refused. The ";" above is an ordinary character in this style.
  EXPECT_FALSE(join_path_list({"/a", "/b:c"}, PathListStyle::posix));

  // Empty entries would mean the current folder to a child: they are dropped.
  EXPECT_EQ(split_path_list("/a::/b:", PathListStyle::posix), (std::vector<fs::path>{"/a", "/b"}));
  EXPECT_EQ(split_path_list(";C:/a;;", PathListStyle::windows), (std::vector<fs::path>{"C:/a"}));
  EXPECT_TRUE(split_path_list("", PathListStyle::posix).empty());
}

TEST(IsMsvcToolsFolder, NeedsTheVersionAndBothFiles) {
  test::TempFolder temp;
  // Files are added and never removed, so each call needs a name of its own; a reused one would
  // keep the files of the earlier call.
  auto toolset = [&](const std::string& name, bool vector, bool msvcrt) {
    const fs::path folder = temp / name;
    fs::create_directories(folder);
    if (vector) touch(folder / "include" / "vector");
    if (msvcrt) touch(folder / "lib" / "x64" / "msvcrt.lib");
    return folder;
  };
  EXPECT_TRUE(is_msvc_tools_folder(toolset("14.44.35207", true, true)));
  // The part after 14.44 has to be there but need not be a number: 14.44.x is accepted while plain
  // 14.44 is refused below.
  EXPECT_TRUE(is_msvc_tools_folder(toolset("14.44.x", true, true)));
  EXPECT_FALSE(is_msvc_tools_folder(toolset("14.43.34808", true, true)));
  EXPECT_FALSE(is_msvc_tools_folder(toolset("14.44", true, true)));
  EXPECT_FALSE(is_msvc_tools_folder(toolset("14.44.1", true, false)));
  EXPECT_FALSE(is_msvc_tools_folder(toolset("14.44.2", false, true)));
  const fs::path folder_not_file = toolset("14.44.3", false, true);
  // A folder with the right name must not count as the header, so an existence test alone would
  // not be enough in the code under test.
  fs::create_directories(folder_not_file / "include" / "vector");
  EXPECT_FALSE(is_msvc_tools_folder(folder_not_file));
}

TEST(AllPathsExist, EveryPathMustBeARegularFile) {
  test::TempFolder temp;
  touch(temp / "a" / "one.h");
  touch(temp / "two.lib");
  fs::create_directories(temp / "folder");
  EXPECT_TRUE(all_paths_exist(temp.path(), {"a/one.h", "two.lib"}));
  // With nothing to look for the answer is true, so a caller with an empty list is not stopped.
  EXPECT_TRUE(all_paths_exist(temp.path(), {}));
  EXPECT_FALSE(all_paths_exist(temp.path(), {"a/one.h", "missing.lib"}));
  EXPECT_FALSE(all_paths_exist(temp.path(), {"folder"}));
}

// ---------------------------------------------------------------- C++ runtime

class CppRuntimeTest : public ::testing::Test {
protected:
  // All DLLs start at an accepted version, so a refusal in a test comes from the one DLL it has
  // changed.
  void SetUp() override {
    for (const char* name : kNames) write_dll(name, {14, 44, 35211, 0});
  }
  // File and product version are set apart because the tests have to show which of the two is
  // read. The damage option makes a file whose version cannot be read although its numbers would
  // pass.
  void write_dll(const std::string& name, devkit::PeVersion file_version,
                 devkit::PeVersion product_version = {14, 44, 35211, 0},
                 devkit::PeDamage damage = devkit::PeDamage::none) {
    devkit::PeOptions options;
    options.file_version = file_version;
    options.product_version = product_version;
    options.dll = true;
    options.damage = damage;
    write_text(temp / name, devkit::make_pe_file(options));
  }
  static constexpr const char* kNames[] = {"msvcp140.dll", "msvcp140_atomic_wait.dll", "vcruntime140.dll",
                                           "vcruntime140_1.dll"};
  test::TempFolder temp;
};

TEST_F(CppRuntimeTest, EveryDllMustReachTheLowestFileVersion) {
  EXPECT_TRUE(check_cpp_runtime_version(temp.path()));
  struct Case {
    devkit::PeVersion version;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {{14, 44, 35211, 0}, true},   {{14, 50, 1, 0}, true},       {{14, 45, 0, 0}, true},
      {{15, 0, 0, 0}, true},        {{14, 44, 35208, 0}, false},  {{14, 44, 35210, 65535}, false},
      {{14, 43, 65535, 0}, false},  {{13, 99, 40000, 0}, false},
  };
  for (const char* name : kNames) {
    for (const Case& c : cases) {
      write_dll(name, c.version);
      EXPECT_EQ(check_cpp_runtime_version(temp.path()), c.accepted)
          << name << " " << c.version[0] << "." << c.version[1] << "." << c.version[2] << "." << c.version[3];
    }
    // The last case leaves this DLL at a refused version. Without the reset, the accepted cases of
    // the next DLL would fail because of this one.
    write_dll(name, {14, 44, 35211, 0});
  }
}

TEST_F(CppRuntimeTest, FileVersionCountsAndUnreadableDllsAreTooOld) {
  // A new product version does not make up for an old file version.
  write_dll("vcruntime140.dll", {14, 44, 35208, 0}, {14, 99, 0, 0});
  EXPECT_FALSE(check_cpp_runtime_version(temp.path()));
  // The reverse case: a very old product version does no harm when the file version is high
  // enough.
  write_dll("vcruntime140.dll", {14, 44, 35211, 0}, {1, 0, 0, 0});
  EXPECT_TRUE(check_cpp_runtime_version(temp.path()));

  // The version numbers written here would be accepted, so each refusal is owed to the damage and
  // not to the numbers.
  for (devkit::PeDamage damage : {devkit::PeDamage::no_resource, devkit::PeDamage::no_version,
                                  devkit::PeDamage::bad_signature, devkit::PeDamage::data_out_of_file}) {
    write_dll("msvcp140_atomic_wait.dll", {14, 44, 35211, 0}, {14, 44, 35211, 0}, damage);
    EXPECT_FALSE(check_cpp_runtime_version(temp.path())) << static_cast<int>(damage);
  }
  // Repairs the DLL first, so that the next check depends on the text file alone.
  write_dll("msvcp140_atomic_wait.dll", {14, 44, 35211, 0});
  write_text(temp / "vcruntime140_1.dll", "not a PE file");
  EXPECT_FALSE(check_cpp_runtime_version(temp.path()));
  fs::remove(temp / "vcruntime140_1.dll");
  EXPECT_FALSE(check_cpp_runtime_version(temp.path()));
  // A folder that does not exist gives the answer false, as a missing DLL does, and no exception.
  EXPECT_FALSE(check_cpp_runtime_version(temp / "missing-folder"));
}

// ---------------------------------------------------------------- CMake module

TEST(CmakeDetectionModule, PatchedOnceAndRecognisedAfterwards) {
  // The result has two layers: the outer one tells success from a module that does not match, the
  // inner one holds the new text, or nothing when there is nothing to change.
  auto patched = patch_cmake_detection_module(kModuleText);
  ASSERT_TRUE(patched) << patched.error().full_text();
  ASSERT_TRUE(patched->has_value());
  EXPECT_EQ(**patched, kPatchedModuleText);

  // The empty inner value lets a caller skip the write, so running the patch over its own result
  // changes nothing.
  auto again = patch_cmake_detection_module(kPatchedModuleText);
  ASSERT_TRUE(again) << again.error().full_text();
  EXPECT_FALSE(again->has_value());
}

TEST(CmakeDetectionModule, RefusesModulesThatDoNotMatch) {
  const std::string function_line = "function(compiler_id_detection outvar lang)\n";
  const std::string original = "\"${CMAKE_ROOT}/Modules/Compiler/x\"\n";
  const std::string glob_line =
      "  string(REGEX REPLACE \"([][])\" \"[\\\\1]\" _morvanta_root_glob \"${CMAKE_ROOT}\")\n";
  const std::string patched = "\"${_morvanta_root_glob}/Modules/Compiler/x\"\n";
  // Two shapes are accepted elsewhere in these tests: one function line with two original globs,
  // or the same with the added line and two patched globs. The texts here miss either shape by a
  // count or mix the two, and they have to be refused rather than patched halfway.
  const std::vector<std::string> refused = {
      "",
      function_line + original,                                  // one glob only
      function_line + original + original + original,            // three globs
      function_line + function_line + original + original,       // two functions
      original + original,                                       // no function line
      function_line + glob_line + patched + original,            // patched, one original left
      function_line + glob_line + patched,                       // patched, one glob only
      function_line + glob_line + patched + patched + patched,   // patched, three globs
  };
  for (const std::string& text : refused) {
    auto result = patch_cmake_detection_module(text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().full_text(), kCmakeModuleMismatch);
  }
}

TEST(CmakeDetectionModule, FitsTheInstalledCmakeModule) {
  // The rule is written against CMake's own module; the installed CMake's shows it holds.
  std::optional<fs::path> module;
  // With an error code the iterator becomes the end iterator when the folder cannot be opened, so
  // the test is skipped instead of ending in an exception.
  std::error_code code;
  for (const auto& entry : fs::directory_iterator("/usr/share", code)) {
    if (entry.path().filename().string().starts_with("cmake-") &&
        fs::is_regular_file(entry.path() / "Modules" / "CMakeCompilerIdDetection.cmake")) {
      // There is no break, and the order of a directory listing is unspecified, so with several
      // CMake versions installed the last one listed is used.
      module = entry.path() / "Modules" / "CMakeCompilerIdDetection.cmake";
    }
  }
  if (!module) GTEST_SKIP() << "no CMake modules installed";
  auto patched = patch_cmake_detection_module(read_text(*module));
  ASSERT_TRUE(patched) << patched.error().full_text();
  ASSERT_TRUE(patched->has_value());
  // Only the place of the added line is compared, since the rest of the module's text depends on
  // the installed CMake.
  EXPECT_NE((*patched)->find("function(compiler_id_detection outvar lang)\n  string(REGEX REPLACE"),
            std::string::npos);
}

// ---------------------------------------------------------------- installed tools

class InstalledToolTest : public ::testing::Test {
protected:
  // Has to be declared before the job, because members are initialised in order and the log path
  // is built from this folder. The same holds for the fixtures below.
  test::TempFolder temp;
  Job job{temp / "job.log"};
};

TEST_F(InstalledToolTest, TakesTheFirstAcceptedToolInPathOrder) {
  write_script(temp / "old" / exe("cmake"), "echo 'cmake version 3.24.4'\n");
  // Prints an acceptable version but exits with 1, so the output of a failed run must not count.
  write_script(temp / "broken" / exe("cmake"), "echo 'cmake version 3.28.1'\nexit 1\n");
  // A folder that bears the program's name; it must be passed over like a missing file.
  fs::create_directories(temp / "folder-only" / exe("cmake"));
  write_script(temp / "good" / exe("cmake"), "echo 'cmake version 3.28.1'\n");
  // Newer than the accepted tool but further back in PATH, which shows that the search stops at
  // the first match and does not look for the best version.
  write_script(temp / "later" / exe("cmake"), "echo 'cmake version 3.30.0'\n");
  ToolHost host;
  // One folder for each reason to go on, in this order: it does not exist, the version is too old,
  // the run fails, the name belongs to a folder. Only then comes the tool that has to be found.
  host.path = (temp / "missing").string() + ":" + (temp / "old").string() + ":" + (temp / "broken").string() + ":" +
              (temp / "folder-only").string() + ":" + (temp / "good").string() + ":" + (temp / "later").string();
  auto found = find_installed_tool(job.context, "CMake", temp.path(), host);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, temp / "good" / exe("cmake"));
  // Every version check ran under the discovery's title.
  for (const ProgressEvent& event : job.events()) EXPECT_EQ(event.title, kCheckingInstalledTools);
  // The log line proves that the old CMake was really asked for its version and not passed over
  // for some other reason.
  EXPECT_NE(job.log().find((temp / "old" / exe("cmake")).string() + " [\"--version\"]"), std::string::npos);

  // An unknown tool name and a tool that none of the folders hold both give an empty result, not
  // an error.
  EXPECT_FALSE(find_installed_tool(job.context, "Make", temp.path(), host));
  EXPECT_FALSE(find_installed_tool(job.context, "Ninja", temp.path(), host));
}

TEST_F(InstalledToolTest, RelativePathEntriesAreNotSearched) {
  // A relative entry would find whatever program lies in the launcher's current folder.
  write_script(temp / "here" / exe("ninja"), "echo 1.12.1\n");
  write_script(temp / "absolute" / exe("ninja"), "echo 1.12.1\n");
  // The current folder belongs to the whole process, so it is saved here to be put back after the
  // search.
  const fs::path previous = fs::current_path();
  fs::current_path(temp.path());
  ToolHost host;
  // The relative entry comes first, so a search that accepted it would return the program in
  // "here" and fail the comparison.
  host.path = "here:" + (temp / "absolute").string();
  auto found = find_installed_tool(job.context, "Ninja", temp.path(), host);
  // Restored before the assertion: ASSERT_TRUE leaves the test at once on failure and would keep
  // later tests in the temporary folder.
  fs::current_path(previous);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, temp / "absolute" / exe("ninja"));
}

TEST_F(InstalledToolTest, ToolEnvironmentPathComesBeforeTheProcessPathAndProgramFilesLast) {
  write_script(temp / "process" / exe("ninja"), "echo 1.12.1\n");
  // Older than the Ninja on the process's PATH, yet still in range, so it can win by its position
  // alone.
  write_script(temp / "tools" / exe("ninja"), "echo 1.11.1\n");
  write_script(temp / "pf" / "CMake" / "bin" / exe("cmake"), "echo 'cmake version 3.29.0'\n");
  ToolHost host = windows_host();
  host.path = (temp / "process").string();
  host.program_files = temp / "pf";

  // The tool environment has no PATH yet, so the search falls to the PATH given by the host.
  auto ninja = find_installed_tool(job.context, "Ninja", temp.path(), host);
  ASSERT_TRUE(ninja);
  EXPECT_EQ(*ninja, temp / "process" / exe("ninja"));

  // The list is written with ";" because the host has the Windows style; the same style is used to
  // split it.
  job.context.tool_environment["PATH"] = (temp / "tools").string() + ";" + (temp / "nothing").string();
  ninja = find_installed_tool(job.context, "Ninja", temp.path(), host);
  ASSERT_TRUE(ninja);
  EXPECT_EQ(*ninja, temp / "tools" / exe("ninja"));

  // No PATH folder holds a CMake, so the search goes on to the CMake folder below program_files.
  auto cmake = find_installed_tool(job.context, "CMake", temp.path(), host);
  ASSERT_TRUE(cmake);
  EXPECT_EQ(*cmake, temp / "pf" / "CMake" / "bin" / exe("cmake"));
}

// ---------------------------------------------------------------- provision_cmake_package

class CmakePackageTest : public ::testing::Test {
protected:
  void SetUp() override {
    row = pinned_linux_tool_rows().cmake;
    // A fixed digest makes the folder name predictable. Nothing in the laid-out package matches
    // it, and nothing needs to: the program file at its layout path is enough for the package to
    // count as present.
    row.sha256 = std::string(64, 'a');
    package = root / package_folder(row);
    cmake = package / row.layout_path;
    touch(cmake);
    // Removes the program file and the folder that holds it. value() throws if the layout path
    // were too short, which would end the set-up early.
    module = package_layout_root(cmake, 2).value() / kModulePath;
    write_text(module, kModuleText);
  }
  test::TempFolder temp;
  Job job{temp / "job.log"};
  fs::path root = temp / "packages";
  ToolPackage row;
  fs::path package;
  fs::path cmake;
  fs::path module;
};

TEST_F(CmakePackageTest, PatchesThePackageModuleOnceAndKeepsItAfterwards) {
  // The false forbids installed tools, and the host has no PATH, so the package is the only source
  // left.
  auto first = provision_cmake_package(job.context, root, false, row, ToolHost{});
  ASSERT_TRUE(first) << first.error().full_text();
  EXPECT_EQ(*first, cmake);
  EXPECT_EQ(read_text(module), kPatchedModuleText);

  // A second run recognises the patch and does not write the module again.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
  // The second run would write the same text, so comparing contents could not reveal a rewrite. A
  // time one day back makes any write visible, even on a file system with coarse time stamps.
  fs::last_write_time(module, old_time);
  auto second = provision_cmake_package(job.context, root, false, row, ToolHost{});
  ASSERT_TRUE(second) << second.error().full_text();
  EXPECT_EQ(read_text(module), kPatchedModuleText);
  EXPECT_EQ(fs::last_write_time(module), old_time);
}

TEST_F(CmakePackageTest, ModuleErrorsEndTheStep) {
  // The module now holds both patched globs and an original root, so it is neither untouched nor
  // fully patched.
  write_text(module, kPatchedModuleText + "\"${CMAKE_ROOT}/Modules/Compiler/left\"\n");
  auto mismatch = provision_cmake_package(job.context, root, false, row, ToolHost{});
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().full_text(), kCmakeModuleMismatch);

  // A missing module is an error of its own that names the path, and not the mismatch reported
  // above.
  fs::remove(module);
  auto missing = provision_cmake_package(job.context, root, false, row, ToolHost{});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().full_text().find(path_text(module)), std::string::npos);
}

TEST_F(CmakePackageTest, InstalledCmakeIsUsedUnlessItsPathHoldsABracket) {
  struct Case {
    std::string folder;
    bool installed_used;
  };
  // An installed module is not patched, so an opening bracket in its root would start a character
  // class in CMake's file(GLOB) and the compiler files would not be found. A closing bracket alone
  // is an ordinary character there, so "a]b" is accepted. In the bracket case the patched package
  // is used instead.
  for (const Case& c : std::vector<Case>{{"plain/bin", true}, {"with [bracket]/bin", false}, {"a]b/bin", true}}) {
    const fs::path installed = temp / c.folder / exe("cmake");
    write_script(installed, "echo 'cmake version 3.28.1'\n");
    ToolHost host;
    host.path = (temp / c.folder).string();
    auto chosen = provision_cmake_package(job.context, root, true, row, host);
    ASSERT_TRUE(chosen) << chosen.error().full_text();
    EXPECT_EQ(*chosen, c.installed_used ? installed : cmake) << c.folder;
    // Not allowed: the package whatever is installed.
    chosen = provision_cmake_package(job.context, root, false, row, host);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, cmake);
  }
}

// ---------------------------------------------------------------- the Windows flavour

// A machine with two Visual Studio installations, a Windows Kits root and the
// private packages laid out as earlier runs leave them.
class WindowsFlavourTest : public ::testing::Test {
protected:
  void SetUp() override {
    rows = pinned_windows_tool_rows();
    inputs.package_root = temp / "install" / "out" / "tools" / "packages";
    inputs.installation_root = temp / "install";
    inputs.sdk_bin = temp / "install" / "out" / "tools" / "sdk" / "bin";
    inputs.toolchain_archive = kToolchain;
    fs::create_directories(inputs.installation_root);
    // The archive bytes are plain text and could not be unpacked. The compiler file laid out in
    // the folder named after their digest makes the step take the package as finished.
    llvm = inputs.package_root / ("LLVM-" + sha256_hex(kToolchain).substr(0, 12));
    touch(llvm / exe("bin/clang++"));

    const fs::path vswhere = program_files_x86 / "Microsoft Visual Studio" / "Installer" / exe("vswhere");
    // The script first records its arguments, one to a line, then lists installations. The
    // Community line ends with a carriage return that must be cut off before the path names a
    // folder. After it come a folder that does not exist and a relative name, both to be ignored,
    // and then Preview.
    write_script(vswhere, "printf '%s\\n' \"$@\" > " + quoted(vswhere_record) +
                              "\nprintf '%s\\r\\n' " + quoted(community) + "\nprintf '%s\\n' " +
                              quoted(temp / "VS" / "Gone") + " relative " + quoted(preview) + "\n");
    for (const fs::path& installation : {community, preview}) {
      const fs::path extensions = installation / "Common7/IDE/CommonExtensions/Microsoft/CMake";
      write_script(extensions / "CMake" / "bin" / exe("cmake"), "echo 'cmake version 3.29.5-msvc4'\n");
      write_script(extensions / "Ninja" / exe("ninja"), "echo 1.12.1\n");
    }
    // All four toolsets are complete. The 14.43 one must lose by its version despite the large
    // last part, and 14.44.35211 is there to show that the highest number does not decide between
    // installations.
    complete_toolset(community / "VC/Tools/MSVC/14.44.35207");
    complete_toolset(community / "VC/Tools/MSVC/14.44.35211");
    complete_toolset(community / "VC/Tools/MSVC/14.43.99999");
    complete_toolset(preview / "VC/Tools/MSVC/14.44.35207");

    // Together with the two programs below, these files make the Kits root complete; a later test
    // removes a single one of them to have the whole root refused.
    for (std::string_view file : {"Include/10.0.26100.0/um/Windows.h", "Include/10.0.26100.0/ucrt/stdlib.h",
                                  "Lib/10.0.26100.0/um/x64/kernel32.lib", "Lib/10.0.26100.0/ucrt/x64/ucrt.lib"}) {
      touch(kits / file);
    }
    touch(kits / exe("bin/10.0.26100.0/x64/rc"));
    touch(kits / exe("bin/10.0.26100.0/x64/mt"));

    // Neither folder is created. They offer no tools, but they still have to appear at the end of
    // the PATH handed to the tools.
    host.path = (temp / "user bin").string() + ";" + (temp / "more").string();
    host.program_files_x86 = program_files_x86;
    // Counts its calls, so a test can tell a registry that was never asked from one whose answer
    // was turned down.
    host.windows_kits_root = [this]() -> std::optional<std::string> {
      ++registry_reads;
      return kits.string();
    };
  }

  // These are the two files that is_msvc_tools_folder asks for.
  static void complete_toolset(const fs::path& folder) {
    touch(folder / "include" / "vector");
    touch(folder / "lib" / "x64" / "msvcrt.lib");
  }

  // Lays out every private package as a finished earlier run leaves it.
  void lay_out_packages() {
    // The folder names come from the digests in rows, so a test must not change a digest after
    // this call.
    touch(inputs.package_root / package_folder(rows.ninja) / rows.ninja.layout_path);
    const fs::path cmake = inputs.package_root / package_folder(rows.cmake) / rows.cmake.layout_path;
    touch(cmake);
    // Needs the real module text, because provisioning patches the package's module and fails on
    // anything it does not recognise.
    write_text(cmake.parent_path().parent_path() / kModulePath, kModuleText);
    // For these packages the one file at the layout path is enough to be taken as already
    // unpacked.
    for (const ToolPackage* row : {&rows.msvc_headers, &rows.msvc_libraries, &rows.windows_sdk_headers,
                                   &rows.windows_sdk_libraries}) {
      touch(inputs.package_root / package_folder(*row) / row->layout_path);
    }
  }

  fs::path package(const ToolPackage& row) const { return inputs.package_root / package_folder(row); }

  static constexpr std::string_view kToolchain = "toolchain archive bytes";
  test::TempFolder temp;
  Job job{temp / "job.log"};
  WindowsToolRows rows;
  BuildToolInputs inputs;
  ToolHost host;
  int registry_reads = 0;
  fs::path llvm;
  fs::path program_files_x86 = temp / "Program Files (x86)";
  fs::path vswhere_record = temp / "vswhere-arguments.txt";
  fs::path community = temp / "VS" / "Community";
  fs::path preview = temp / "VS" / "Preview";
  // A backslash is an ordinary character in a Linux file name: it shows which
  // texts are turned into forward slashes and which are kept.
  fs::path kits = temp / "Windows Kits\\10";
};

TEST_F(WindowsFlavourTest, InstalledMachineGivesTheEnvironmentAndArguments) {
  auto tools = provision_windows_build_tools(job.context, inputs, host, rows);
  ASSERT_TRUE(tools) << tools.error().full_text();

  // Each argument has its own line, so the lone "*" also shows that no shell expanded it on the
  // way.
  EXPECT_EQ(read_text(vswhere_record),
            "-all\n-products\n*\n-requires\nMicrosoft.VisualStudio.Component.VC.Tools.x86.x64\n-property\n"
            "installationPath\n");
  const std::string t = temp.path().string();
  const std::string cmake_bin = t + "/VS/Community/Common7/IDE/CommonExtensions/Microsoft/CMake/CMake/bin";
  const std::string ninja_dir = t + "/VS/Community/Common7/IDE/CommonExtensions/Microsoft/CMake/Ninja";
  EXPECT_EQ(tools->compiler, llvm / exe("bin/clang++"));
  // Both installations offer the same tools; vswhere lists Community first, so its CMake and Ninja
  // are taken. The toolset below follows another rule.
  EXPECT_EQ(tools->cmake, fs::path(cmake_bin) / exe("cmake"));
  EXPECT_EQ(tools->ninja, fs::path(ninja_dir) / exe("ninja"));

  // The greater full path wins: Preview's older toolset over Community's newer one.
  const std::string msvc = t + "/VS/Preview/VC/Tools/MSVC/14.44.35207";
  // The Kits root is kept in two spellings: the environment holds it as the registry gave it, with
  // the backslash, while the CMake arguments hold it with forward slashes.
  const std::string k = t + "/Windows Kits\\10";
  const std::string kf = t + "/Windows Kits/10";
  const std::string l = llvm.string();
  const std::string sdk_bin = inputs.sdk_bin.string();
  // PATH order matters: the SDK's bin folder and the compiler come before the build tools, and the
  // user's own folders come last. The empty entries are wanted too. Variables such as CL, LINK and
  // CFLAGS are read as extra options by the Microsoft tools or by CMake, so values set on the
  // user's machine could change the build.
  const std::map<std::string, std::string> expected_environment = {
      {"PATH", sdk_bin + ";" + l + "/bin;" + cmake_bin + ";" + ninja_dir + ";" + k + "/bin/10.0.26100.0/x64;" + t +
                   "/user bin;" + t + "/more"},
      {"INCLUDE", l + "/lib/clang/22/include;" + msvc + "/include;" + k + "/Include/10.0.26100.0/ucrt;" + k +
                      "/Include/10.0.26100.0/shared;" + k + "/Include/10.0.26100.0/um;" + k +
                      "/Include/10.0.26100.0/winrt;" + k + "/Include/10.0.26100.0/cppwinrt"},
      {"LIB", msvc + "/lib/x64;" + k + "/Lib/10.0.26100.0/um/x64;" + k + "/Lib/10.0.26100.0/ucrt/x64"},
      {"LIBPATH", ""},
      {"VCToolsInstallDir", msvc},
      {"WindowsSdkDir", k},
      {"WindowsSDKVersion", "10.0.26100.0"},
      {"VCINSTALLDIR", ""},
      {"CL", ""},
      {"_CL_", ""},
      {"LINK", ""},
      {"_LINK_", ""},
      {"CFLAGS", ""},
      {"CXXFLAGS", ""},
      {"LDFLAGS", ""},
      {"RCFLAGS", ""},
  };
  // Compares the whole map, so a variable too many fails the test just as a missing one does.
  EXPECT_EQ(job.context.tool_environment, expected_environment);

  // With -nostdinc the compiler searches no standard folders of its own, so this list must be
  // complete. It names the folders of INCLUDE in the same order, Clang's own headers first.
  // Compatibility version 19.44 is the compiler version that belongs to the 14.44 toolset.
  const std::string compile_flags =
      "-nostdinc -fms-compatibility-version=19.44 -fms-runtime-lib=dll -isystem \"" + l +
      "/lib/clang/22/include\" -isystem \"" + msvc + "/include\" -isystem \"" + kf +
      "/Include/10.0.26100.0/ucrt\" -isystem \"" + kf + "/Include/10.0.26100.0/shared\" -isystem \"" + kf +
      "/Include/10.0.26100.0/um\" -isystem \"" + kf + "/Include/10.0.26100.0/winrt\" -isystem \"" + kf +
      "/Include/10.0.26100.0/cppwinrt\"";
  // The linker counterpart: -nostdlib drops the default libraries, and -Wl hands each /libpath to
  // lld. The folders and their order are those of LIB.
  const std::string link_flags = "-nostdlib -fuse-ld=lld -Wl,/libpath:\"" + msvc + "/lib/x64\" -Wl,/libpath:\"" +
                                 kf + "/Lib/10.0.26100.0/um/x64\" -Wl,/libpath:\"" + kf +
                                 "/Lib/10.0.26100.0/ucrt/x64\"";
  // The order is part of the check, and the next test picks entries 7 and 8 from it by position.
  const std::vector<std::string> expected_arguments = {
      "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF",
      "-DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF",
      "-DCMAKE_C_FLAGS=" + compile_flags,
      "-DCMAKE_CXX_FLAGS=" + compile_flags,
      "-DCMAKE_EXE_LINKER_FLAGS=" + link_flags,
      "-DCMAKE_SHARED_LINKER_FLAGS=" + link_flags,
      "-DCMAKE_MODULE_LINKER_FLAGS=" + link_flags,
      "-DCMAKE_LINKER=" + l + "/bin/" + exe("lld-link"),
      "-DCMAKE_RC_COMPILER=" + kf + "/bin/10.0.26100.0/x64/" + exe("rc"),
      "-DCMAKE_MT=" + kf + "/bin/10.0.26100.0/x64/" + exe("mt"),
  };
  EXPECT_EQ(tools->cmake_arguments, expected_arguments);

  const std::vector<ProgressEvent> events = job.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().title, "Build tools ready");
  EXPECT_EQ(events.back().detail, "Using existing tools and private packages; no system installation");
  // A percentage of 100 in the last event tells the user interface's side of the callback that the
  // step is complete.
  EXPECT_EQ(events.back().percent, 100);
  // Nothing but the compiler came from a package.
  for (const auto& entry : fs::directory_iterator(inputs.package_root)) {
    EXPECT_TRUE(entry.path().filename().string().starts_with("LLVM-")) << entry.path();
  }
}

TEST_F(WindowsFlavourTest, IgnoringInstalledToolsTakesEveryPackage) {
  lay_out_packages();
  inputs.allow_installed = false;
  auto tools = provision_windows_build_tools(job.context, inputs, host, rows);
  ASSERT_TRUE(tools) << tools.error().full_text();

  // The returned paths alone would not reveal a tool that was run and then turned down, so the
  // traces are checked: the file written by the vswhere script, the registry counter and the
  // logged version checks.
  EXPECT_FALSE(fs::exists(vswhere_record)) << "vswhere ran";
  EXPECT_EQ(registry_reads, 0);
  EXPECT_EQ(job.log().find("--version"), std::string::npos) << "an installed tool was run";

  const fs::path cmake = package(rows.cmake) / rows.cmake.layout_path;
  EXPECT_EQ(tools->cmake, cmake);
  EXPECT_EQ(tools->ninja, package(rows.ninja) / exe("ninja"));
  EXPECT_EQ(read_text(cmake.parent_path().parent_path() / kModulePath), kPatchedModuleText);

  // Headers and libraries come from two packages, so their roots differ, and the library folder
  // here is lib/onecore/x64 instead of the lib/x64 of an installed toolset.
  const std::string msvc = package(rows.msvc_headers).string() + "/Contents/VC/Tools/MSVC/14.44.35207";
  const std::string msvc_lib =
      package(rows.msvc_libraries).string() + "/Contents/VC/Tools/MSVC/14.44.35207/lib/onecore/x64";
  const std::string sdk = package(rows.windows_sdk_headers).string() + "/c";
  // The library package has no Lib/10.0.26100.0 level: um/x64 and ucrt/x64 lie directly below "c",
  // unlike in an installed Kits root.
  const std::string sdk_lib = package(rows.windows_sdk_libraries).string() + "/c";
  const std::string l = llvm.string();
  auto& environment = job.context.tool_environment;
  // The process's PATH does not reach the tools.
  EXPECT_EQ(environment["PATH"], inputs.sdk_bin.string() + ";" + l + "/bin;" + cmake.parent_path().string() + ";" +
                                     package(rows.ninja).string() + ";" + sdk + "/bin/10.0.26100.0/x64");
  EXPECT_EQ(environment["INCLUDE"], l + "/lib/clang/22/include;" + msvc + "/include;" + sdk +
                                        "/Include/10.0.26100.0/ucrt;" + sdk + "/Include/10.0.26100.0/shared;" + sdk +
                                        "/Include/10.0.26100.0/um;" + sdk + "/Include/10.0.26100.0/winrt;" + sdk +
                                        "/Include/10.0.26100.0/cppwinrt");
  EXPECT_EQ(environment["LIB"], msvc_lib + ";" + sdk_lib + "/um/x64;" + sdk_lib + "/ucrt/x64");
  EXPECT_EQ(environment["VCToolsInstallDir"], msvc);
  EXPECT_EQ(environment["WindowsSdkDir"], sdk);
  // Has to stop the test on a mismatch, because indexing a shorter vector below would be undefined
  // behaviour.
  ASSERT_EQ(tools->cmake_arguments.size(), 10u);
  EXPECT_EQ(tools->cmake_arguments[7], "-DCMAKE_LINKER=" + l + "/bin/" + exe("lld-link"));
  EXPECT_EQ(tools->cmake_arguments[8], "-DCMAKE_RC_COMPILER=" + sdk + "/bin/10.0.26100.0/x64/" + exe("rc"));
}

TEST_F(WindowsFlavourTest, IncompleteMachinePiecesFallBackToPackages) {
  lay_out_packages();
  // No complete 14.44 toolset anywhere, and the Kits root lacks only mt.
  fs::remove_all(community / "VC");
  // The folder and its header stay, so this toolset has the right version and is refused for the
  // missing library alone.
  fs::remove(preview / "VC/Tools/MSVC/14.44.35207/lib/x64/msvcrt.lib");
  // One missing program rules out the whole Kits root. The SDK is then taken from the packages as
  // a unit, not pieced together from both.
  fs::remove(kits / exe("bin/10.0.26100.0/x64/mt"));
  auto tools = provision_windows_build_tools(job.context, inputs, host, rows);
  ASSERT_TRUE(tools) << tools.error().full_text();

  // CMake and Ninja of the installation still serve.
  EXPECT_EQ(tools->cmake, community / "Common7/IDE/CommonExtensions/Microsoft/CMake/CMake/bin" / exe("cmake"));
  EXPECT_EQ(tools->ninja, community / "Common7/IDE/CommonExtensions/Microsoft/CMake/Ninja" / exe("ninja"));
  // The registry was asked once, so the Kits root was found and then refused, rather than never
  // looked for.
  EXPECT_EQ(registry_reads, 1);
  EXPECT_EQ(job.context.tool_environment["VCToolsInstallDir"],
            package(rows.msvc_headers).string() + "/Contents/VC/Tools/MSVC/14.44.35207");
  EXPECT_EQ(job.context.tool_environment["WindowsSdkDir"], package(rows.windows_sdk_headers).string() + "/c");
}

TEST_F(WindowsFlavourTest, FailingVswhereAndMissingRegistryValueAreNotErrors) {
  lay_out_packages();
  // Prints a valid installation before it exits with 3. A script without output could not show
  // that the output of a failed run is dropped.
  write_script(program_files_x86 / "Microsoft Visual Studio" / "Installer" / exe("vswhere"),
               "echo " + quoted(community) + "\nexit 3\n");
  host.windows_kits_root = [] { return std::optional<std::string>(); };
  auto tools = provision_windows_build_tools(job.context, inputs, host, rows);
  ASSERT_TRUE(tools) << tools.error().full_text();
  // The failed run listed no installation, so its tools were not searched.
  EXPECT_EQ(tools->cmake, package(rows.cmake) / rows.cmake.layout_path);
  EXPECT_EQ(tools->ninja, package(rows.ninja) / exe("ninja"));
  EXPECT_EQ(job.context.tool_environment["WindowsSdkDir"], package(rows.windows_sdk_headers).string() + "/c");
}

TEST_F(WindowsFlavourTest, FolderThatCannotJoinPathFailsTheStep) {
  // The double quotation mark cannot be written in a Windows path list. The compiler folder and
  // the installed tools are all in place, so joining PATH is the first thing that can fail.
  inputs.sdk_bin = temp / "bad\"folder";
  job.context.tool_environment["KEEP"] = "kept";
  auto tools = provision_windows_build_tools(job.context, inputs, host, rows);
  ASSERT_FALSE(tools);
  EXPECT_NE(tools.error().full_text().find("bad\"folder"), std::string::npos) << tools.error().full_text();
  // What was set before stays; nothing after the failing join was set.
  EXPECT_EQ(job.context.tool_environment, (std::map<std::string, std::string>{{"KEEP", "kept"}}));
}

TEST_F(WindowsFlavourTest, PackageErrorsEndTheStep) {
  // No packages laid out and nothing to download from: the first missing one fails.
  inputs.allow_installed = false;
  rows.cmake.url = "http://127.0.0.1:9/cmake.zip";
  // The text is no valid digest and is refused before a download is tried, so the error is about
  // the digest and not the connection. The test rests on CMake being the first missing package the
  // step asks for.
  rows.cmake.sha256 = "bad digest";
  auto tools = provision_windows_build_tools(job.context, inputs, host, rows);
  ASSERT_FALSE(tools);
  EXPECT_EQ(tools.error().full_text(), "Invalid package digest.");
  // INCLUDE is set after the packages are in place, so a failed package leaves no half-made
  // compiler environment behind.
  EXPECT_FALSE(job.context.tool_environment.contains("INCLUDE"));
}

// ---------------------------------------------------------------- the Linux flavour

class LinuxFlavourTest : public ::testing::Test {
protected:
  void SetUp() override {
    inputs.package_root = temp / "install" / "out" / "tools" / "packages";
    inputs.installation_root = temp / "install";
    inputs.sdk_bin = temp / "install" / "out" / "tools" / "sdk" / "bin";
    fs::create_directories(inputs.sdk_bin);
    // A real archive this time, so the run itself has to unpack the compiler. The mode 0100755
    // marks a regular file that may be executed.
    toolchain = make_archive({{"bin/clang", "#!/bin/sh\nexit 0\n", 0100755},
                              {"bin/clang++", "#!/bin/sh\nexit 0\n", 0100755},
                              {"lib/clang/22/include/stddef.h", "/* */\n"}},
                             ArchiveFormat::tar_gz);
    inputs.toolchain_archive = toolchain;
    // The folder name follows from the archive's bytes, so it can be worked out before the run
    // creates the folder.
    llvm = inputs.package_root / ("LLVM-" + sha256_hex(toolchain).substr(0, 12));
  }
  test::TempFolder temp;
  Job job{temp / "job.log"};
  BuildToolInputs inputs;
  std::string toolchain;
  fs::path llvm;
};

TEST_F(LinuxFlavourTest, AcceptsTheMachinesCmakeAndNinja) {
  const ToolHost host = native_tool_host();
  // This test depends on the real machine: PATH must be set and lead to a CMake and a Ninja in the
  // accepted ranges. The assertion has to be fatal because host.path is dereferenced further down.
  ASSERT_TRUE(host.path) << "PATH is not set";
  auto tools = provision_linux_build_tools(job.context, inputs, host, pinned_linux_tool_rows());
  ASSERT_TRUE(tools) << tools.error().full_text();

  EXPECT_EQ(job.events().back().title, "Build tools ready");
  EXPECT_EQ(tools->compiler, llvm / "bin" / "clang++");
  EXPECT_TRUE(fs::is_regular_file(tools->compiler));
  // The installed tools, not packages: only the compiler package was laid out.
  EXPECT_EQ(tools->cmake.filename(), "cmake");
  EXPECT_EQ(tools->ninja.filename(), "ninja");
  for (const auto& entry : fs::directory_iterator(inputs.package_root)) {
    EXPECT_TRUE(entry.path().filename().string().starts_with("LLVM-")) << entry.path();
  }
  // Asks the chosen programs once more, so the result does not rest on their file names alone.
  auto cmake_version = run_tool(job.context, tools->cmake, temp.path(), {"--version"}, "check");
  ASSERT_TRUE(cmake_version);
  EXPECT_TRUE(parse_tool_version("CMake", *cmake_version)) << *cmake_version;
  auto ninja_version = run_tool(job.context, tools->ninja, temp.path(), {"--version"}, "check");
  ASSERT_TRUE(ninja_version);
  EXPECT_TRUE(parse_tool_version("Ninja", *ninja_version)) << *ninja_version;

  std::string expected_path = inputs.sdk_bin.string() + ":" + (llvm / "bin").string() + ":" +
                              tools->cmake.parent_path().string() + ":" + tools->ninja.parent_path().string();
  // The machine's PATH follows the tool folders. It goes through split_path_list because empty
  // entries are dropped there, so pasting the raw text would not always match.
  for (const fs::path& entry : split_path_list(*host.path, PathListStyle::posix)) expected_path += ":" + entry.string();
  const std::map<std::string, std::string> expected_environment = {
      {"PATH", expected_path}, {"CFLAGS", ""}, {"CXXFLAGS", ""}, {"LDFLAGS", ""}};
  EXPECT_EQ(job.context.tool_environment, expected_environment);
  // The Linux flow passes no compiler or linker flags, just the two options that keep CMake from
  // picking up packages registered on the machine.
  EXPECT_EQ(tools->cmake_arguments, (std::vector<std::string>{"-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF",
                                                              "-DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF"}));
}

TEST_F(LinuxFlavourTest, IgnoringInstalledToolsDownloadsThePackages) {
  // The programs lie below a top folder named after the release, as the layout path expects, while
  // the Ninja archive has its program at the root.
  const std::string cmake_archive =
      make_archive({{"cmake-3.31.8-linux-x86_64/bin/cmake", "#!/bin/sh\necho 'cmake version 3.31.8'\n", 0100755},
                    {"cmake-3.31.8-linux-x86_64/share/cmake-3.31/Modules/CMakeCompilerIdDetection.cmake",
                     kModuleText}},
                   ArchiveFormat::tar_gz);
  const std::string ninja_archive = make_archive({{"ninja", "#!/bin/sh\necho 1.12.1\n", 0100755}});
  test::LoopbackServer server;
  server.add_file("cmake-3.31.8-linux-x86_64.tar.gz", cmake_archive);
  server.add_file("ninja-linux.zip", ninja_archive);
  LinuxToolRows rows = pinned_linux_tool_rows();
  // The rows point to the local server, and the digests are those of the served bytes: a download
  // is checked against them, and the package folders are named after them.
  rows.cmake.url = server.url("/files/cmake-3.31.8-linux-x86_64.tar.gz");
  rows.cmake.sha256 = sha256_hex(cmake_archive);
  rows.ninja.url = server.url("/files/ninja-linux.zip");
  rows.ninja.sha256 = sha256_hex(ninja_archive);
  inputs.allow_installed = false;

  auto tools = provision_linux_build_tools(job.context, inputs, native_tool_host(), rows);
  ASSERT_TRUE(tools) << tools.error().full_text();

  const fs::path cmake = inputs.package_root / package_folder(rows.cmake) / "cmake-3.31.8-linux-x86_64/bin/cmake";
  const fs::path ninja = inputs.package_root / package_folder(rows.ninja) / "ninja";
  EXPECT_EQ(tools->compiler, llvm / "bin" / "clang++");
  EXPECT_EQ(tools->cmake, cmake);
  EXPECT_EQ(tools->ninja, ninja);
  EXPECT_EQ(read_text(inputs.package_root / package_folder(rows.cmake) / "cmake-3.31.8-linux-x86_64" / kModulePath),
            kPatchedModuleText);
  // One request for each archive; the compiler comes from the bytes in the inputs and needs no
  // download.
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(job.log().find("--version"), std::string::npos) << "an installed tool was run";
  // Nothing of the process's PATH reaches the tools.
  EXPECT_EQ(job.context.tool_environment["PATH"], inputs.sdk_bin.string() + ":" + (llvm / "bin").string() + ":" +
                                                      cmake.parent_path().string() + ":" +
                                                      ninja.parent_path().string());
  // The unpacked programs run.
  auto version = run_tool(job.context, ninja, temp.path(), {"--version"}, "check");
  // Running the program shows that its execute permission survived the unpacking, which a look at
  // the file's path would not.
  ASSERT_TRUE(version) << version.error().full_text();
  // The script's echo ends with a newline, which is no longer in the text that run_tool returns.
  EXPECT_EQ(*version, "1.12.1");

  // A second run finds every package in place and downloads nothing.
  auto again = provision_linux_build_tools(job.context, inputs, native_tool_host(), rows);
  ASSERT_TRUE(again) << again.error().full_text();
  EXPECT_EQ(again->cmake, cmake);
  // The count is still two, so the second run took the packages from their folders without asking
  // the server.
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(LinuxFlavourTest, PrepareHonoursTheIgnoreVariable) {
  // The pinned rows' packages laid out as an earlier run leaves them.
  const LinuxToolRows rows = pinned_linux_tool_rows();
  const fs::path cmake = inputs.package_root / package_folder(rows.cmake) / rows.cmake.layout_path;
  touch(cmake);
  // The module must be in place because the package's CMake is patched on use; without it the
  // first call below would fail.
  write_text(package_layout_root(cmake, 2).value() / kModulePath, kModuleText);
  const fs::path ninja = inputs.package_root / package_folder(rows.ninja) / rows.ninja.layout_path;
  touch(ninja);

  {
    // The block limits the variable to this call, so the second case starts from the environment
    // as it was before.
    test::ScopedEnv ignore("MORVANTA_IGNORE_INSTALLED_TOOLS", "1");
    auto tools = prepare_build_tools(job.context, inputs.package_root, inputs.installation_root, inputs.sdk_bin,
                                     toolchain);
    ASSERT_TRUE(tools) << tools.error().full_text();
    EXPECT_EQ(tools->cmake, cmake);
    EXPECT_EQ(tools->ninja, ninja);
  }
  {
    // "true" is not "1", so installed tools are allowed again and must win over the laid-out
    // packages. The same job is used, so its tool environment may already have a PATH with the
    // package folders; the files there are plain text and cannot answer a version check.
    test::ScopedEnv ignore("MORVANTA_IGNORE_INSTALLED_TOOLS", "true");
    auto tools = prepare_build_tools(job.context, inputs.package_root, inputs.installation_root, inputs.sdk_bin,
                                     toolchain);
    ASSERT_TRUE(tools) << tools.error().full_text();
    EXPECT_NE(tools->cmake, cmake);
    EXPECT_NE(tools->ninja, ninja);
  }
}

TEST_F(LinuxFlavourTest, PrepareUnpacksTheEmbeddedToolchain) {
  // Uses the archive built into the program, so the folder name has to be worked out from its
  // bytes. Unless the ignore variable is set outside, CMake and Ninja come from the machine.
  auto tools = prepare_build_tools(job.context, inputs.package_root, inputs.installation_root, inputs.sdk_bin,
                                   embedded_toolchain_archive());
  ASSERT_TRUE(tools) << tools.error().full_text();
  EXPECT_EQ(tools->compiler, inputs.package_root / ("LLVM-" + sha256_hex(embedded_toolchain_archive()).substr(0, 12)) /
                                 "bin" / "clang++");
  EXPECT_TRUE(fs::is_regular_file(tools->compiler));
}

TEST_F(LinuxFlavourTest, FolderThatCannotJoinPathFailsTheStep) {
  // A colon would split the folder in two within a POSIX list, so the join has to refuse it, just
  // as the quotation mark is refused in the Windows flow.
  inputs.sdk_bin = temp / "sdk:bin";
  auto tools = provision_linux_build_tools(job.context, inputs, native_tool_host(), pinned_linux_tool_rows());
  ASSERT_FALSE(tools);
  EXPECT_NE(tools.error().full_text().find("sdk:bin"), std::string::npos);
  // PATH is joined before any variable is stored, so the failure leaves the environment as empty
  // as it was.
  EXPECT_TRUE(job.context.tool_environment.empty());
}

}  // namespace
}  // namespace morvanta
