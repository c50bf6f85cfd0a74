/*
 * Exercises the file helpers on real files, symbolic links and locks inside temporary folders.
 * Many tests look at what is left after a refusal or failure: old content must survive, no
 * temporary file may stay behind, and nothing may be created through a link. File and background
 * hashing are compared with sha256_hex, which is itself tied to known digests. Some tests depend
 * on POSIX behaviour, such as errno values and folder names that are not valid UTF-8, and those
 * inside MORVANTA_TEST_HOOKS steer the hashing thread through environment variables.
 */
#include "core/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <thread>

#include "base/text.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

using test::read_text;
using test::TempFolder;
using test::write_text;

// Looks only at the folder's direct entries, so it has to be given the folder in which the
// temporary file would be created. The folder must exist, or the iterator throws.
std::vector<std::string> tmp_leftovers(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".tmp")) names.push_back(entry.path().filename().string());
  return names;
}

TEST(WriteFileAtomically, CreatesFoldersReplacesAndLeavesNoTemporaryFile) {
  TempFolder dir;
  // Neither "a" nor "b" exists yet, so the first write has to create both; the second then
  // replaces an existing file.
  const fs::path target = dir / "a" / "b" / "file.txt";
  ASSERT_TRUE(write_file_atomically(target, "first"));
  ASSERT_TRUE(write_file_atomically(target, "second"));
  EXPECT_EQ(read_text(target), "second");
  EXPECT_TRUE(tmp_leftovers(target.parent_path()).empty());
  // Adding the owner's execute bit to the mode must change it, which means the bit is not set:
  // 0644 becomes 0744 and passes, while 0755 stays the same and fails.
  EXPECT_FALSE(fs::status(target).permissions() == (fs::status(target).permissions() | fs::perms::owner_exec));
}

TEST(WriteFileAtomically, ProgramsStayExecutable) {
  TempFolder dir;
  const fs::path target = dir / "tool";
  ASSERT_TRUE(write_program_atomically(target, "#!/bin/sh\n"));
  const auto perms = fs::status(target).permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
  // Others need the execute bit as well, so a mode of 0755 passes and 0700 does not.
  EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none);
}

TEST(WriteFileAtomically, FailedReplaceKeepsDestinationAndRemovesTemporaryFile) {
  TempFolder dir;
  // A folder in the destination's place makes the final rename fail after the
  // temporary file was written and synced.
  const fs::path target = dir / "occupied";
  fs::create_directories(target / "inner");
  write_text(target / "inner" / "keep.txt", "old");
  auto result = write_file_atomically(target, "new content");
  ASSERT_FALSE(result);
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(read_text(target / "inner" / "keep.txt"), "old");
  // The temporary file belongs next to its destination, so the search is in the parent of
  // "occupied" and not inside it.
  EXPECT_TRUE(tmp_leftovers(dir.path()).empty());
}

TEST(WriteFileAtomically, RefusesRootsAndLinkedDestinations) {
  auto root = write_file_atomically("/", "x");
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error().full_text(), "Missing output directory");

  TempFolder dir;
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  // The link sits in the middle of the path and "sub" does not exist yet. If folders were created
  // before the check, "sub" would appear inside "real", which the last expectation rules out.
  auto linked = write_file_atomically(dir / "link" / "sub" / "file.txt", "x");
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().full_text(), "The destination contains a folder link.");
  EXPECT_FALSE(fs::exists(dir / "real" / "sub"));
}

TEST(RefuseLinkedDestination, JudgesEveryComponentWithoutFollowingLinks) {
  TempFolder dir;
  fs::create_directories(dir / "real" / "deep");
  write_text(dir / "file.txt", "x");
  fs::create_directory_symlink(dir / "real", dir / "folderlink");
  fs::create_symlink(dir / "file.txt", dir / "filelink");
  // A check that follows links would report this one as a missing path and let it pass, so the
  // link itself has to be examined.
  fs::create_symlink(dir / "nowhere", dir / "dangling");

  struct Case {
    fs::path path;
    bool refused;
  };
  // Missing components are accepted, since a destination may still have to be created. A link is
  // refused wherever it stands in the path, and a link to a file gets the same message as one to a
  // folder.
  const Case cases[] = {
      {dir / "real" / "deep", false},
      {dir / "missing" / "more" / "file", false},
      {dir / "folderlink", true},
      {dir / "folderlink" / "deep" / "x", true},
      {dir / "filelink", true},
      {dir / "dangling" / "child", true},
  };
  for (const auto& c : cases) {
    auto result = refuse_linked_destination(c.path);
    // A result that holds an error converts to false, so !result is true exactly when the path was
    // refused.
    EXPECT_EQ(!result, c.refused) << c.path;
    if (!result) EXPECT_EQ(result.error().message(), "The destination contains a folder link.");
  }
}

TEST(RememberedGameFolder, ReadsOnlyOneExactAbsoluteExistingFolder) {
  TempFolder dir;
  const fs::path game = dir / "game folder";
  fs::create_directories(game);
  const fs::path location = dir / "game-location.txt";
  const std::string game_text = game.string();

  struct Case {
    const char* name;
    std::string content;
    bool found;
  };
  // The content is taken as it stands, with nothing trimmed, so even one trailing line feed makes
  // it unusable. The "too long" row is 1 + 131072 = 131073 bytes.
  const Case cases[] = {
      {"exact folder", game_text, true},
      {"trailing line feed", game_text + "\n", false},
      {"carriage return", game_text + "\r", false},
      {"NUL inside", game_text + std::string(1, '\0'), false},
      {"relative", "game folder", false},
      {"missing folder", game_text + "-gone", false},
      {"invalid UTF-8", game_text + "\xff", false},
      {"too long", "/" + std::string(131072, 'a'), false},
  };
  for (const auto& c : cases) {
    write_text(location, c.content);
    auto result = read_remembered_game_folder(location);
    EXPECT_EQ(result.has_value(), c.found) << c.name;
    if (c.found && result) EXPECT_EQ(*result, game);
  }
  fs::remove(location);
  // A missing location file gives an empty result too, just like unusable content.
  EXPECT_FALSE(read_remembered_game_folder(location));
}

TEST(RememberedGameFolder, WritesWithoutLineEndingAndRefusesBadFolders) {
  TempFolder dir;
  // The "data" folder does not exist yet, so the first successful call has to create it.
  const fs::path location = dir / "data" / "game-location.txt";
  const fs::path game = dir / "Games" / "Morvanta";
  fs::create_directories(game);
  ASSERT_TRUE(remember_game_folder(location, game));
  EXPECT_EQ(read_text(location), game.string());
  EXPECT_EQ(read_remembered_game_folder(location), game);

  // Both folders really exist, so they are refused for their names and not for being absent. A
  // name with a line break could not be stored in a file that must hold exactly one path.
  fs::create_directories(dir / "bad\xff");
  fs::create_directories(dir / "line\nbreak");
  struct Case {
    fs::path folder;
    const char* message;
  };
  const Case cases[] = {
      {"Games", "Choose an existing game folder."},
      {dir / "absent", "Choose an existing game folder."},
      {dir / "bad\xff", "The game path is not valid Unicode."},
      {dir / "line\nbreak", "Invalid game folder."},
  };
  for (const auto& c : cases) {
    auto result = remember_game_folder(location, c.folder);
    ASSERT_FALSE(result) << c.folder;
    EXPECT_EQ(result.error().full_text(), c.message);
  }
  // The refused calls must leave the folder remembered earlier untouched.
  EXPECT_EQ(read_text(location), game.string());
}

TEST(RenameWithRetry, ReplacesAndClassifiesTransientFailures) {
  TempFolder dir;
  write_text(dir / "a", "new");
  write_text(dir / "b", "old");
  ASSERT_TRUE(rename_with_retry(dir / "a", dir / "b"));
  EXPECT_EQ(read_text(dir / "b"), "new");
  EXPECT_FALSE(fs::exists(dir / "a"));

  // "a" was moved away above, so the source is missing. The system's code must still be readable
  // from the error after any retries.
  auto missing = rename_with_retry(dir / "a", dir / "c");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().os_code(), ENOENT);

  // Access denied, busy and text-file-busy count as sharing violations. A missing file does not,
  // and neither does an error that carries no system code.
  EXPECT_TRUE(platform::is_sharing_violation(Error::from_os(EACCES, "x")));
  EXPECT_TRUE(platform::is_sharing_violation(Error::from_os(EBUSY, "x")));
  EXPECT_TRUE(platform::is_sharing_violation(Error::from_os(ETXTBSY, "x")));
  EXPECT_FALSE(platform::is_sharing_violation(Error::from_os(ENOENT, "x")));
  EXPECT_FALSE(platform::is_sharing_violation(Error("no system code")));
}

// Both handles belong to the same process, so the lock has to be tied to the handle. A lock owned
// by the process would let the second call through.
TEST(LockInstallation, SecondHandleIsRefusedUntilTheFirstCloses) {
  TempFolder dir;
  auto first = lock_installation(dir.path());
  ASSERT_TRUE(first) << first.error().full_text();
  EXPECT_TRUE(fs::is_regular_file(dir / "out" / "launcher" / "launcher.lock"));

  auto second = lock_installation(dir.path());
  ASSERT_FALSE(second);
  // The outer message is the fixed text for the user; the system's own error is kept as its cause,
  // with a nonzero code.
  EXPECT_EQ(second.error().message(), kInstallationInUse);
  ASSERT_NE(second.error().cause(), nullptr);
  EXPECT_NE(second.error().cause()->os_code(), 0);

  // Closing the first handle releases the lock without the object being destroyed, and the next
  // attempt succeeds.
  first->close();
  EXPECT_TRUE(lock_installation(dir.path()));
}

TEST(LockInstallation, RefusesALinkedLockFolder) {
  TempFolder dir;
  fs::create_directories(dir / "elsewhere");
  fs::create_directories(dir / "install");
  // The lock file lives under "out/launcher", so a linked "out" would place it in a folder outside
  // the installation.
  fs::create_directory_symlink(dir / "elsewhere", dir / "install" / "out");
  auto lock = lock_installation(dir / "install");
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().full_text(), "The destination contains a folder link.");
}

TEST(Sha256, KnownDigestsOfBytesAndFiles) {
  // These fixed values anchor sha256_hex, which the file tests below use as their reference.
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  TempFolder dir;
  std::string big(3 * 256 * 1024 + 17, 'x');  // several reads, the last one short
  write_text(dir / "big", big);
  auto digest = sha256_hex_of_file(dir / "big");
  ASSERT_TRUE(digest);
  EXPECT_EQ(*digest, sha256_hex(big));

  auto missing = sha256_hex_of_file(dir / "absent");
  ASSERT_FALSE(missing);
  // The outer message names the file, while the reason, here ENOENT, is in the cause.
  EXPECT_EQ(missing.error().message(), "Read " + (dir / "absent").string());
  ASSERT_NE(missing.error().cause(), nullptr);
  EXPECT_EQ(missing.error().cause()->os_code(), ENOENT);
}

// The digest hashed on a thread of its own gives what hashing in place gives,
// its error included, and keeps it.
TEST(BackgroundFileDigest, GivesTheSameDigestOrErrorAsHashingInPlace) {
  TempFolder dir;
  const std::string big(5 * 256 * 1024 + 3, 'y');
  write_text(dir / "big", big);
  // The existing file covers the success path and the absent one the error path; both must match
  // hashing in place.
  for (const fs::path& file : {dir / "big", dir / "absent"}) {
    SCOPED_TRACE(file.string());
    const auto in_place = sha256_hex_of_file(file);
    BackgroundFileDigest background(file);
    const Result<std::string>& waited = background.wait();
    ASSERT_EQ(bool(waited), bool(in_place));
    if (in_place) {
      EXPECT_EQ(*waited, sha256_hex(big));
      EXPECT_EQ(background.digest_if_done(), *in_place);
    } else {
      EXPECT_EQ(waited.error().full_text(), in_place.error().full_text());
      // After a failure there is no digest even though the hashing has ended, so an empty value
      // alone does not tell "failed" from "still running".
      EXPECT_EQ(background.digest_if_done(), std::nullopt);
    }
    // Comparing addresses shows that wait() returns a reference to one stored result, so the
    // earlier reference stays usable.
    EXPECT_EQ(&background.wait(), &waited) << "a second wait gives the kept result";
  }
}

#ifdef MORVANTA_TEST_HOOKS
// Destroying it while it hashes stops and joins the thread: its end mark is
// in the log when the destructor returns, and the file was never read,
// though the hold it waited in would have lasted a minute.
TEST(BackgroundFileDigest, DestroyedWhileHashingStopsAndJoins) {
  TempFolder dir;
  write_text(dir / "image", std::string(1024 * 1024, 'z'));
  const fs::path log = dir / "hashed.txt";
  // Both variables are set outside the inner block, so they stay in place until the hashing thread
  // has been joined.
  const test::ScopedEnv log_env("MORVANTA_TEST_HASH_LOG", log.c_str());
  const test::ScopedEnv hold_env("MORVANTA_TEST_HASH_HOLD", "a mark nobody writes");
  {
    BackgroundFileDigest background(dir / "image");
    // Waits until the thread has logged its start. Without this the object could be destroyed
    // before hashing began, and the stop during hashing would not be tested.
    while (!fs::exists(log) || read_text(log).find("hash start\n") == std::string::npos)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(background.digest_if_done(), std::nullopt);
  }
  // The destructor ran at the end of the block above. Comparing the whole log also shows that
  // nothing but the two marks was written.
  EXPECT_EQ(read_text(log), "hash start\nhash end\n");
}

// A read that fails midway is the hashing's error, with the system's text alone.
TEST(BackgroundFileDigest, AReadFailingMidwayIsItsError) {
  TempFolder dir;
  write_text(dir / "image", std::string(3 * 256 * 1024, 'w'));
  const test::ScopedEnv fail_env("MORVANTA_TEST_HASH_FAIL", (dir / "image").c_str());
  BackgroundFileDigest background(dir / "image");
  const Result<std::string>& waited = background.wait();
  ASSERT_FALSE(waited);
  // The text equals the plain EIO error, without the "Read" and path prefix that a file that
  // cannot be found gets.
  EXPECT_EQ(waited.error().full_text(), platform::os_error(EIO).full_text());
}
#endif

TEST(CanonicalPaths, ResolveLinksAndCompareExactly) {
  TempFolder dir;
  fs::create_directories(dir / "Real" / "sub");
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "Real", dir / "alias");

  // "alias" resolves to "Real", and ".." then leaves "sub" again, so the result is "Real" itself.
  // A path that does not exist has no canonical form and gives an error.
  auto canonical = canonicalize_plain(dir / "alias" / "sub" / "..");
  ASSERT_TRUE(canonical);
  EXPECT_EQ(*canonical, dir / "Real");
  EXPECT_FALSE(canonicalize_plain(dir / "absent"));

  EXPECT_TRUE(is_same_path(dir / "alias", dir / "Real"));
  EXPECT_TRUE(is_same_path(dir / "Real" / "sub" / "..", dir / "Real"));
  // File names are case-sensitive here: two folders that differ in case are two folders.
  EXPECT_FALSE(is_same_path(dir / "Real", dir / "real"));
  EXPECT_FALSE(is_same_path(dir / "Real", dir / "absent"));
}

TEST(RandomNames, TemporaryFoldersAndUuids) {
  TempFolder dir;
  fs::path kept;
  {
    // The name is qualified because a plain TempFolder means the test helper here. The "parent"
    // folder is created along the way.
    auto temp = morvanta::TempFolder::create_in(dir / "parent");
    ASSERT_TRUE(temp);
    const std::string name = temp->path().filename().string();
    // Four characters for ".tmp" and six more.
    ASSERT_EQ(name.size(), 10u);
    EXPECT_TRUE(name.starts_with(".tmp"));
    write_text(temp->path() / "x", "x");
    auto other = morvanta::TempFolder::create_in(dir / "parent");
    ASSERT_TRUE(other);
    // persist() hands over the path and ends the automatic removal, so this folder is still there
    // after the block has destroyed its owner.
    kept = other->persist();
    fs::path dropped = temp->path();
    // Assigning an empty object gives up the old folder, which must be deleted at once, together
    // with the file in it.
    temp = Result<morvanta::TempFolder>(morvanta::TempFolder());
    EXPECT_FALSE(fs::exists(dropped));
  }
  EXPECT_TRUE(fs::is_directory(kept));

  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string uuid = random_uuid_v4();
    ASSERT_EQ(uuid.size(), 36u);
    // In the 8-4-4-4-12 layout, index 14 holds the version digit and index 19 the variant, which
    // is 8, 9, a or b for a random UUID.
    EXPECT_EQ(uuid[14], '4');
    EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos);
    EXPECT_EQ(uuid[8], '-');
    seen.insert(uuid);
  }
  // A set drops duplicates, so a repeated UUID would make it smaller than 100.
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace morvanta

namespace morvanta {
namespace {

TEST(OpenWebLink, OnlyWebLinksReachTheSystemHandler) {
  test::TempFolder dir;
  // A stand-in handler on PATH records what it was asked to open.
  test::write_text(dir / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/../opened.tmp\"\n"
                                              "mv \"$(dirname \"$0\")/../opened.tmp\" \"$(dirname \"$0\")/../opened\"\n");
  // The script needs the execute bit, or it could not be started as a program.
  fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The test folder comes first, so its script is found before an installed xdg-open. The old PATH
  // stays behind it because the script itself calls dirname and mv.
  test::ScopedEnv path("PATH", ((dir / "bin").string() + ":" + old_path).c_str());

  for (const char* link : {"ftp://example.com/x", "file:///etc/passwd", "javascript:alert(1)"}) {
    auto refused = open_web_link(link);
    ASSERT_FALSE(refused) << link;
    EXPECT_EQ(refused.error().full_text(), "Only web links can be opened.");
  }
  EXPECT_FALSE(open_web_link("not a link"));

  ASSERT_TRUE(open_web_link("HTTPS://Example.COM/notes page"));
  // The handler may finish after open_web_link returns, so this waits for up to 500 * 10 ms = 5
  // seconds. The script writes to "opened.tmp" and renames it, so once "opened" exists its content
  // is complete.
  for (int i = 0; i < 500 && !fs::exists(dir / "opened"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The handler gets the normalised link: scheme and host in lower case, and the space encoded as
  // "%20".
  EXPECT_EQ(test::read_text(dir / "opened"), "https://example.com/notes%20page");
}

}  // namespace
}  // namespace morvanta
