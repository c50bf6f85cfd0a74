// Loading a module from bytes: from a memory file, from a file in a fallback
// folder when the memory file is not allowed, and the sentence when every place
// refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempFolder;

using Answer = int (*)();

// Reads the built test library afresh on each call.
std::string module_bytes() { return read_text(MORVANTA_TEST_MODULE); }

// The process's mappings name where each loaded module came from.
bool mapped_from(const std::string& where) { return read_text("/proc/self/maps").find(where) != std::string::npos; }

// The tests here each use a module name of their own, so a mapping left by one cannot satisfy the
// search of another in the same process.
TEST(LoadModuleEntry, TakesAMemoryFileFirst) {
  TempFolder folder;
  auto entry = platform::load_module_entry(module_bytes(), "morvanta-test-memory", "morvanta_test_module_answer",
                                           {.memory_file = true, .folders = {folder.path()}});
  ASSERT_TRUE(entry) << entry.error().full_text();
  // The entry comes back untyped and has to be cast to its real signature before the call. The
  // answer 42 shows that the loaded code really runs.
  EXPECT_EQ(reinterpret_cast<Answer>(*entry)(), 42);
  EXPECT_TRUE(mapped_from("/memfd:morvanta-test-memory"));
  // The folder was offered as a fallback and must stay unused once the memory file works.
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(LoadModuleEntry, WithoutAMemoryFileTakesTheFirstFolderThatHoldsIt) {
  TempFolder folder;
  // The missing folder comes first, so success depends on moving on to the next one after a
  // failure.
  auto entry = platform::load_module_entry(module_bytes(), "morvanta-test-file", "morvanta_test_module_answer",
                                           {.memory_file = false, .folders = {folder / "missing", folder.path()}});
  ASSERT_TRUE(entry) << entry.error().full_text();
  EXPECT_EQ(reinterpret_cast<Answer>(*entry)(), 42);
  // Only the start of the file name is compared. The mapping keeps its path in the process's list
  // even after the file is deleted.
  EXPECT_TRUE(mapped_from((folder / ".morvanta-test-file.").string()));
  EXPECT_FALSE(mapped_from("/memfd:morvanta-test-file"));
  // The file went as soon as it was mapped.
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

// The two folders fail differently: one does not exist, which is error 2, and the other is a plain
// file, which is error 20. The sentence lists them in the order they were given.
TEST(LoadModuleEntry, WhenEveryPlaceRefusesSaysWhereAndWhy) {
  TempFolder folder;
  test::write_text(folder / "a-file", "");
  auto refused = platform::load_module_entry(module_bytes(), "morvanta-test-refused", "morvanta_test_module_answer",
                                             {.memory_file = false, .folders = {folder / "missing", folder / "a-file"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full_text(),
            "this system refused to load its code from " + (folder / "missing").string() +
                " (No such file or directory (os error 2)) or from " + (folder / "a-file").string() +
                " (Not a directory (os error 20))");

  // With no place to try there is no reason to list, so a sentence of its own is expected.
  auto nowhere = platform::load_module_entry(module_bytes(), "morvanta-test-nowhere", "morvanta_test_module_answer",
                                             {.memory_file = false, .folders = {}});
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error().full_text(), "no place to load its code from was allowed");
}

// The loader's own wording varies between systems, so only the fixed parts around the reasons are
// compared.
TEST(LoadModuleEntry, BytesTheLoaderRefusesFailEveryPlaceAndLeaveNoFile) {
  TempFolder folder;
  auto refused = platform::load_module_entry("not a library", "morvanta-test-junk", "morvanta_test_module_answer",
                                             {.memory_file = true, .folders = {folder.path()}});
  ASSERT_FALSE(refused);
  const std::string text = refused.error().full_text();
  EXPECT_TRUE(text.starts_with("this system refused to load its code from a memory file (")) << text;
  EXPECT_NE(text.find(") or from " + folder.path().string() + " ("), std::string::npos) << text;
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(LoadModuleEntry, AModuleWithoutTheEntryIsAnError) {
  // The module itself loads under the default options, so the error names the absent function
  // instead of a place.
  auto entry = platform::load_module_entry(module_bytes(), "morvanta-test-entry", "no_such_function", {});
  ASSERT_FALSE(entry);
  EXPECT_EQ(entry.error().full_text(), "its code has no function no_such_function");
}

}  // namespace
}  // namespace morvanta
