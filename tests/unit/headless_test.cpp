#include "headless.h"

#include <gtest/gtest.h>

namespace morvanta {
namespace {

TEST(PlainProgress, FractionTitleAndDetailOnOneLine) {
  struct Case {
    ProgressEvent event;
    const char* line;
  };
  const Case cases[] = {
      {{"Game is running", "", -1, 0}, "progress 0 Game is running "},
      {{"Downloading Disc", "1.0 MiB", 50, 2}, "progress 0.5 Downloading Disc 1.0 MiB"},
      {{"Stage", "a", 37, 0}, "progress 0.37 Stage a"},
      {{"Stage", "a", 5, 0}, "progress 0.05 Stage a"},
      {{"Done", "all", 100, 0}, "progress 1 Done all"},
      {{"Over", "x", 150, 0}, "progress 1.5 Over x"},
      {{"Two\nlines", "with\r\nbreaks", 0, 0}, "progress 0 Two lines with  breaks"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_progress_line(c.event), c.line);
}

TEST(PlainProgress, TextOrEmpty) {
  EXPECT_EQ(text_or_empty(Result<std::string>("abc\n")), "abc\n");
  EXPECT_EQ(text_or_empty(Result<std::string>(std::unexpected(Error("Read x")))), "");
}

}  // namespace
}  // namespace morvanta
