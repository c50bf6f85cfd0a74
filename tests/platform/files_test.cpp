// Files: open modes, the installation lock across processes, replace and its
// retry classification.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/text.h"
#include "support.h"

namespace morvanta::platform_test {
namespace {

using platform::File;
using platform::OpenMode;

#ifdef _WIN32
constexpr int kNotFound = 2;  // ERROR_FILE_NOT_FOUND
constexpr int kExists = 80;   // ERROR_FILE_EXISTS
#else
constexpr int kNotFound = 2;  // ENOENT
constexpr int kExists = 17;   // EEXIST
#endif

std::string read_file(const fs::path& path) {
  auto file = platform::open_file(path, OpenMode::read);
  if (!file) return "<" + file.error().full_text() + ">";
  return read_all(*file);
}

// The system's code of a failed open; -1 when the open succeeded.
int open_error(const fs::path& path, OpenMode mode) {
  auto file = platform::open_file(path, mode);
  return file ? -1 : file.error().os_code();
}

Status write_file(const fs::path& path, OpenMode mode, std::string_view text) {
  TRY_ASSIGN(File file, platform::open_file(path, mode));
  return file.write_all(text);
}

TEST(PlatformFiles, OpenModesCreateTruncateAppendAndRefuse) {
  TempFolder dir;
  const fs::path path = dir / path_from_utf8("d\xC3\xA9j\xC3\xA0 vu.txt");
  EXPECT_EQ(open_error(path, OpenMode::read), kNotFound);
  EXPECT_EQ(open_error(path, OpenMode::append_existing), kNotFound);
  EXPECT_FALSE(fs::exists(path));

  ASSERT_TRUE(write_file(path, OpenMode::write_new, "first line\n"));
  EXPECT_EQ(open_error(path, OpenMode::write_new), kExists);
  ASSERT_TRUE(write_file(path, OpenMode::append_existing, "second\n"));
  EXPECT_EQ(read_file(path), "first line\nsecond\n");  // bytes, no line-ending translation

  {
    auto file = platform::open_file(path, OpenMode::read_write_create);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size().value(), 18u);  // never truncated
  }
  ASSERT_TRUE(write_file(path, OpenMode::write_truncate, "new"));
  EXPECT_EQ(read_file(path), "new");

  auto synced = platform::open_file(path, OpenMode::append_existing);
  ASSERT_TRUE(synced);
  EXPECT_TRUE(synced->write_all("!"));
  EXPECT_TRUE(synced->sync());
  synced->close();
  EXPECT_FALSE(synced->is_open());
  EXPECT_EQ(read_file(path), "new!");

  EXPECT_FALSE(platform::open_file(dir.path(), OpenMode::read)) << "a folder is not a file";
}

TEST(PlatformFiles, FilesOpenForReadingCanStillBeReplaced) {
  TempFolder dir;
  const fs::path target = dir / "target.txt";
  write_text(target, "old");
  write_text(dir / "new.txt", "new");
  auto reader = platform::open_file(target, OpenMode::read);
  ASSERT_TRUE(reader);
  // Sharing for reading and writing: another writer gets through.
  EXPECT_TRUE(write_file(target, OpenMode::append_existing, "+"));
  EXPECT_EQ(read_all(*reader), "old+");
}

TEST(PlatformFiles, SeekMovesThePosition) {
  TempFolder dir;
  const fs::path path = dir / "digits";
  write_text(path, "0123456789");
  auto file = platform::open_file(path, OpenMode::read);
  ASSERT_TRUE(file);
  char two[2];
  EXPECT_EQ(file->seek(3, File::SeekFrom::begin).value(), 3u);
  ASSERT_EQ(file->read(two, 2).value(), 2u);
  EXPECT_EQ(std::string(two, 2), "34");
  EXPECT_EQ(file->seek(2, File::SeekFrom::current).value(), 7u);
  EXPECT_EQ(file->seek(-1, File::SeekFrom::end).value(), 9u);
  ASSERT_EQ(file->read(two, 2).value(), 1u);
  EXPECT_EQ(two[0], '9');
  EXPECT_FALSE(file->seek(-20, File::SeekFrom::current)) << "before the start";
}

// The ways of asking (on Linux a lease with the /proc walk behind it, or the
// walk alone) must give the same answers; Windows has one way.
constexpr platform::InUseProbe kProbes[] = {platform::InUseProbe::lease_then_walk, platform::InUseProbe::walk_only};

const char* probe_name(platform::InUseProbe probe) {
  return probe == platform::InUseProbe::walk_only ? "walk only" : "lease, then walk";
}

TEST(PlatformFiles, IdentityChangesWithAnyChangeButNotWithReading) {
  TempFolder dir;
  const fs::path path = dir / "image.iso";
  write_text(path, "first bytes");
  // Whole seconds: MinGW's library sets no finer modification time.
  const auto modified = std::chrono::floor<std::chrono::seconds>(fs::last_write_time(path));
  fs::last_write_time(path, modified);
  auto before = platform::file_identity(path);
  ASSERT_TRUE(before) << before.error().full_text();
  EXPECT_EQ(before->size, 11u);
  EXPECT_EQ(read_file(path), "first bytes");
  EXPECT_EQ(platform::file_identity(path).value(), *before) << "reading changes nothing";

  // Touched: its times set back to what they were still changes the change time.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  fs::last_write_time(path, modified);
  const auto touched = platform::file_identity(path).value();
  EXPECT_EQ(touched.modified_ns, before->modified_ns);
  EXPECT_NE(touched.changed_ns, before->changed_ns);

  // Replaced by another file of the same size and modification time.
  const fs::path other = dir / "other.iso";
  write_text(other, "other bytes");
  fs::last_write_time(other, modified);
  ASSERT_TRUE(platform::replace_file(other, path));
  const auto replaced = platform::file_identity(path).value();
  EXPECT_EQ(replaced.size, before->size);
  EXPECT_EQ(replaced.modified_ns, before->modified_ns);
  EXPECT_NE(replaced, touched);

  EXPECT_FALSE(platform::file_identity(dir / "absent"));
}

TEST(PlatformInUse, OpenMappedOrRunningInAnotherProcess) {
  TempFolder dir;
  const fs::path read = dir / path_from_utf8("data \xC3\xBC.bin");
  const fs::path written = dir / "written.bin";
  const fs::path mapped = dir / "mapped.bin";
  const fs::path idle = dir / "idle.bin";
  const fs::path program = dir / platform::program_name("running");
  for (const fs::path& file : {read, written, mapped, idle}) write_text(file, "x");
  fs::copy_file(child_program(), program);
  const fs::path trigger = dir / "release";

  std::vector<platform::Process> holders;
  for (const auto& [how, path] : {std::pair{"read", read}, {"write", written}, {"map", mapped}}) {
    auto holder = platform::start_process(child({"hold", how, path_text(path), path_text(trigger)}));
    ASSERT_TRUE(holder) << holder.error().full_text();
    ASSERT_EQ(read_line(holder->output()), "held") << how;
    holders.push_back(std::move(*holder));
  }
  platform::ProcessSpec launch = child({"wait", path_text(trigger)});
  launch.program = program;
  auto running = platform::start_process(launch);
  ASSERT_TRUE(running) << running.error().full_text();
  // Once start_process returns, the child runs its image.

  // Windows refuses an exclusive open because of a mapping only while its handle
  // is open or when it is a loaded image (a program or library): a data mapping
  // whose handle was closed counts on Linux alone.
#ifdef _WIN32
  constexpr bool mapping_counts = false;
#else
  constexpr bool mapping_counts = true;
#endif
  for (const platform::InUseProbe probe : kProbes) {
    SCOPED_TRACE(probe_name(probe));
    for (const fs::path& path : {read, written, program})
      EXPECT_EQ(platform::is_file_in_use(path, probe).value_or(false), true) << path_text(path.filename());
    if constexpr (mapping_counts) {
      EXPECT_EQ(platform::is_file_in_use(mapped, probe).value_or(false), true);
      EXPECT_EQ(platform::any_file_in_use({idle, mapped}, probe).value_or(false), true);
    }
    EXPECT_EQ(platform::is_file_in_use(idle, probe).value_or(true), false);
    auto any = platform::any_file_in_use({idle, program, read}, probe);
    ASSERT_TRUE(any) << any.error().full_text();
    EXPECT_TRUE(*any);
    EXPECT_EQ(platform::any_file_in_use({idle}, probe).value_or(true), false);
    EXPECT_FALSE(platform::any_file_in_use({idle, dir / "absent"}, probe)) << "a missing file cannot be examined";
    EXPECT_FALSE(platform::any_file_in_use({mapped, dir / "absent"}, probe)) << "a missing file cannot be examined";
    EXPECT_FALSE(platform::is_file_in_use(dir / "absent", probe)) << "a missing file cannot be examined";
  }

  write_text(trigger, "");
  for (auto& holder : holders) EXPECT_EQ(wait_for(holder), 0);
  EXPECT_EQ(wait_for(*running), 0);
  for (const platform::InUseProbe probe : kProbes) {
    SCOPED_TRACE(probe_name(probe));
    EXPECT_EQ(platform::any_file_in_use({idle, program, read, written, mapped}, probe).value_or(true), false);
    for (const fs::path& path : {read, written, mapped, program})
      EXPECT_EQ(platform::is_file_in_use(path, probe).value_or(true), false) << path_text(path.filename());
  }

  // The calling process counts like any other, and asking leaves its files as they were.
  auto mine = platform::open_file(idle, OpenMode::read);
  ASSERT_TRUE(mine);
  for (const platform::InUseProbe probe : kProbes)
    EXPECT_EQ(platform::is_file_in_use(idle, probe).value_or(false), true) << probe_name(probe);
  EXPECT_EQ(read_all(*mine), "x");
}

TEST(PlatformInUse, AChildDoesNotInheritTheLaunchersFiles) {
  TempFolder dir;
  const fs::path path = dir / "launcher.log";
  const fs::path trigger = dir / "release";
  auto file = platform::open_file(path, OpenMode::write_truncate);
  ASSERT_TRUE(file);
  auto process = platform::start_process(child({"out", "started", "wait", path_text(trigger)}));
  ASSERT_TRUE(process) << process.error().full_text();
  ASSERT_EQ(read_line(process->output()), "started");
  EXPECT_EQ(platform::is_file_in_use(path).value_or(false), true);
  file->close();
  // The child still runs; had it inherited the handle, the file would be in use.
  for (const platform::InUseProbe probe : kProbes)
    EXPECT_EQ(platform::is_file_in_use(path, probe).value_or(true), false) << probe_name(probe);
  write_text(trigger, "");
  EXPECT_EQ(wait_for(*process), 0);
}

TEST(PlatformLock, TwoHandlesConflictInOneProcessUntilTheFirstCloses) {
  TempFolder dir;
  const fs::path path = dir / "launcher.lock";
  auto first = platform::open_file(path, OpenMode::read_write_create);
  auto second = platform::open_file(path, OpenMode::read_write_create);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(platform::try_lock_exclusive(*first));
  EXPECT_FALSE(platform::try_lock_exclusive(*second));
  first->close();
  EXPECT_TRUE(platform::try_lock_exclusive(*second));
}

TEST(PlatformLock, HeldByAnotherProcessUntilItEndsWhicheverWay) {
  for (const char* ending : {"exit", "abort"}) {
    SCOPED_TRACE(ending);
    TempFolder dir;
    const fs::path path = dir / "launcher.lock";
    const fs::path trigger = dir / "release";
    std::vector<std::string> arguments = {"lock", path_text(path), path_text(trigger), ending};
    if (std::string_view(ending) == "exit") arguments.push_back("0");
    auto holder = platform::start_process(child(arguments));
    ASSERT_TRUE(holder) << holder.error().full_text();
    ASSERT_EQ(read_line(holder->output()), "locked");

    // The other process may open the file (it is shared) but not lock it.
    auto mine = platform::open_file(path, OpenMode::read_write_create);
    ASSERT_TRUE(mine) << mine.error().full_text();
    EXPECT_FALSE(platform::try_lock_exclusive(*mine));

    write_text(trigger, "");
    const int code = wait_for(*holder);
    EXPECT_EQ(code == 0, std::string_view(ending) == "exit") << code;
    EXPECT_TRUE(platform::try_lock_exclusive(*mine));

    // And now the roles are swapped.
    const Finished refused = run(child({"lock", path_text(path), path_text(trigger)}));
    EXPECT_EQ(refused.output, "refused\n");
    EXPECT_EQ(refused.code, 3);
  }
}

TEST(PlatformLock, AChildOfTheHolderDoesNotKeepIt) {
  TempFolder dir;
  const fs::path path = dir / "launcher.lock";
  const fs::path trigger = dir / "release";
  // The holder starts a child that outlives it, waiting for the trigger.
  // The grandchild shares the holder's output pipe, so read one line, not to the end.
  auto holder = platform::start_process(child({"lockspawn", path_text(path), path_text(trigger), "exit", "0"}));
  ASSERT_TRUE(holder) << holder.error().full_text();
  ASSERT_EQ(read_line(holder->output()), "locked");
  ASSERT_EQ(wait_for(*holder), 0);
  auto mine = platform::open_file(path, OpenMode::read_write_create);
  ASSERT_TRUE(mine);
  EXPECT_TRUE(platform::try_lock_exclusive(*mine));
  write_text(trigger, "");
  EXPECT_TRUE(wait_for_file(dir / "release.done", std::chrono::seconds(10)))
      << "the holder's child was still running";
}

TEST(PlatformReplace, MovesOverAnExistingFileInOneStep) {
  TempFolder dir;
  write_text(dir / "from", "new content");
  write_text(dir / "to", "old content");
  ASSERT_TRUE(platform::replace_file(dir / "from", dir / "to"));
  EXPECT_EQ(read_text(dir / "to"), "new content");
  EXPECT_FALSE(fs::exists(dir / "from"));

  write_text(dir / "fresh", "x");
  ASSERT_TRUE(platform::replace_file(dir / "fresh", dir / path_from_utf8("n\xC3\xBC")));
  EXPECT_EQ(read_text(dir / path_from_utf8("n\xC3\xBC")), "x");

  auto missing = platform::replace_file(dir / "absent", dir / "to");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().os_code(), kNotFound);
  EXPECT_FALSE(platform::is_sharing_violation(missing.error()));
  EXPECT_EQ(read_text(dir / "to"), "new content");

  EXPECT_TRUE(platform::sync_folder(dir.path()));
  EXPECT_FALSE(platform::sync_folder(dir / "absent"));

  // The same move with the folder's sync left to the caller.
  write_text(dir / "later", "later content");
  ASSERT_TRUE(platform::replace_file_unsynced(dir / "later", dir / "to"));
  EXPECT_EQ(read_text(dir / "to"), "later content");
  EXPECT_FALSE(fs::exists(dir / "later"));
  auto unsynced_missing = platform::replace_file_unsynced(dir / "absent", dir / "to");
  ASSERT_FALSE(unsynced_missing);
  EXPECT_EQ(unsynced_missing.error().os_code(), kNotFound);
  EXPECT_TRUE(platform::sync_folder(dir.path()));
}

TEST(PlatformReplace, ARunningProgramCanOnlyBeReplacedWhereTheSystemAllows) {
  TempFolder dir;
  const fs::path running = dir / platform::program_name("running");
  fs::copy_file(child_program(), running);
  write_text(dir / "update", "new program");
  platform::ProcessSpec launch = child({"wait", path_text(dir / "release")});
  launch.program = running;
  auto process = platform::start_process(launch);
  ASSERT_TRUE(process) << process.error().full_text();
  auto replaced = platform::replace_file(dir / "update", running);
#ifdef _WIN32
  // The image of a running program is in use: a transient failure, retried by the caller.
  ASSERT_FALSE(replaced);
  EXPECT_TRUE(platform::is_sharing_violation(replaced.error())) << replaced.error().full_text();
#else
  EXPECT_TRUE(replaced) << replaced.error().full_text();
#endif
  write_text(dir / "release", "");
  EXPECT_EQ(wait_for(*process), 0);
}

TEST(PlatformReplace, OnlyAccessSharingAndLockFailuresAreRetried) {
  struct Case {
    int code;
    bool retried;
  };
#ifdef _WIN32
  // ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION; then
  // not found, path not found, exists, disk full, invalid name.
  const Case cases[] = {{5, true}, {32, true}, {33, true}, {2, false}, {3, false}, {80, false}, {112, false}, {123, false}};
#else
  // EACCES, EBUSY, ETXTBSY; then ENOENT, EEXIST, EPERM, ENOSPC, EXDEV.
  const Case cases[] = {{13, true}, {16, true}, {26, true}, {2, false}, {17, false}, {1, false}, {28, false}, {18, false}};
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(platform::is_sharing_violation(platform::os_error(c.code)), c.retried) << c.code;
  }
  EXPECT_FALSE(platform::is_sharing_violation(Error("no system code")));
}

}  // namespace
}  // namespace morvanta::platform_test
