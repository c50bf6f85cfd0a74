/*
 * Checks how detailed tool progress is condensed into single "progress <fraction> <text>" lines.
 * Events go one after another through a CondenseState, which remembers enough to drop a repeated
 * line and to keep the fraction from falling. The order of events within a row therefore matters,
 * and each row starts with a fresh state. The second test covers how the fraction is written.
 */
#include "tools/condense.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace morvanta {
namespace {

// A named sequence of events. An expected value of none means that the event prints nothing.
struct Row {
  const char* name;
  // Events given to one fresh state, with the line expected after each (none: nothing).
  std::vector<std::pair<ProgressEvent, std::optional<std::string>>> steps;
};

// Takes the step first so that the table reads in step order; ProgressEvent itself keeps it last.
ProgressEvent event(std::uint8_t step, std::string title, std::string detail, std::int32_t percent) {
  return ProgressEvent{std::move(title), std::move(detail), percent, step};
}

TEST(CondenseToolProgress, Table) {
  // Equal lines in a row print once, so the count cases alternate between Copying and Checking;
  // two bad counts under one title would print nothing the second time. A file name is what
  // follows the last slash of either kind, without the size in brackets. It is cut at 48
  // characters, not bytes: 47 letters and an é fit, although they take 49 bytes. Final titles do
  // not raise the fraction, so step 1 can still print 0 after a 100 percent event.
  const std::vector<Row> rows = {
      {"ninja compile counter",
       {{event(4, "Building the game", "[12/345] Building CXX object x.obj", 3),
         "progress 0.6 Step 4/5 · Compiling · 12/345"}}},
      {"ninja link counter",
       {{event(4, "Building the game", "[345/345] Linking CXX executable morvanta.exe", 100),
         "progress 0.8 Step 4/5 · Linking · 345/345"}}},
      {"build without counter",
       {{event(4, "Building the game", "Waiting for tool output...", -1),
         "progress 0.6 Step 4/5 · Compiling the game"}}},
      {"build counter without percent",
       {{event(4, "Building the game", "[3/0] Building", -1), "progress 0.6 Step 4/5 · Compiling the game"}}},
      {"download percent with the extractor's label",
       {{event(2, "Downloading Disc", "", 45), "progress 0.2 Step 2/5 · Downloading disc extractor · 45%"}}},
      {"cached tools",
       {{event(2, "Disc", "Using cached tools", -1), "progress 0.2 Step 2/5 · Using cached disc extractor"}}},
      {"other extractor labels",
       {{event(2, "Verifying Disc", "", -1), "progress 0.2 Step 2/5 · Verifying disc extractor"},
        {event(2, "Unpacking Disc", "", -1), "progress 0.2 Step 2/5 · Unpacking disc extractor"}}},
      {"shader pipelines count in step five",
       {{event(5, "Creating graphics pipelines", "120 of 3000", 4),
         "progress 0.8 Step 5/5 · Creating graphics pipelines · 120 of 3000"},
        {event(5, "Creating graphics pipelines", "3000 of 3000", 100),
         "progress 0.99 Step 5/5 · Creating graphics pipelines · 3000 of 3000"}}},
      {"shader pipelines outside steps give the fraction themselves",
       {{event(0, "Creating graphics pipelines", "7 of 100", 7), "progress 0.07 Creating graphics pipelines · 7 of 100"},
        {event(0, "Creating graphics pipelines", "", 250), "progress 0.99 Creating graphics pipelines"}}},
      {"percent counts only for its own title and step",
       {{event(3, "Building the game", "[5/10] x", 50), "progress 0.4 Step 3/5 · Compiling · 5/10"},
        {event(4, "Creating graphics pipelines", "", 50), "progress 0.6 Step 4/5 · Creating graphics pipelines"}}},
      {"extractor file name",
       {{event(2, "Extracting disc", "listing\nextracting media\\intro.bik (1024 bytes)\n", -1),
         "progress 0.2 Step 2/5 · Extracting disc · intro.bik"},
        {event(0, "Extracting disc", "extracting media:", -1), "progress 0.2 Extracting disc"},
        {event(0, "Extracting disc", "extracting a/b/", -1), std::nullopt},
        {event(0, "Extracting disc", "opening disc", -1), std::nullopt}}},
      {"extractor name is cut to 48 characters",
       {{event(0, "Extracting disc", "extracting d/" + std::string(47, 'n') + "é (1 bytes)", -1),
         "progress 0 Extracting disc · " + std::string(47, 'n') + "é"},
        {event(0, "Extracting disc", "extracting " + std::string(60, 'x'), -1),
         "progress 0 Extracting disc · " + std::string(48, 'x')}}},
      {"shader preparation finishing", {{event(5, "Complete", "", -1), "progress 0.8 Step 5/5 · Finishing shader preparation"}}},
      {"final titles print nothing and leave the state alone",
       {{event(2, "Needs attention", "broken", -1), std::nullopt},
        {event(1, "Installation complete", "", 100), std::nullopt},
        {event(1, "Preparing game tools", "", -1), "progress 0 Step 1/5 · Preparing game tools"}}},
      {"same line prints once; a lower step repeats the higher fraction",
       {{event(3, "Preparing build tools", "", -1), "progress 0.4 Step 3/5 · Preparing build tools"},
        {event(3, "Preparing build tools", "  ", -1), std::nullopt},
        {event(1, "Preparing game tools", "", -1), "progress 0.4 Step 1/5 · Preparing game tools"}}},
      {"count of total",
       {{event(0, "Copying", "+5 of 10", -1), "progress 0 Copying · 5 of 10"},
        {event(0, "Copying", "5 of 0", -1), "progress 0 Copying"},
        {event(0, "Checking", "a of 10", -1), "progress 0 Checking"},
        {event(0, "Copying", "-5 of 10", -1), "progress 0 Copying"},
        {event(0, "Checking", "1 of 2 of 3", -1), "progress 0 Checking"}}},
      {"line breaks become blanks",
       {{event(0, "Two\nlines\r", "", -1), "progress 0 Two lines "}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Made anew for each row, since a fraction or line left from the previous row would change or
    // suppress the first result.
    CondenseState state;
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
      // Adds the event's index to the trace, because several events in a row can share a title.
      SCOPED_TRACE(i);
      EXPECT_EQ(condense_tool_progress(state, row.steps[i].first), row.steps[i].second);
    }
  }
}

// Outside the steps the pipeline percent is the fraction itself, which lets every hundredth up to
// 0.99 be checked. Larger values are held at 0.99, as the table shows.
TEST(CondenseToolProgress, FractionIsWrittenInItsShortestExactForm) {
  for (std::int32_t percent = 0; percent <= 99; ++percent) {
    std::string expected = "0";
    if (percent > 0) {
      expected = "0." + std::string(percent < 10 ? "0" : "") + std::to_string(percent);
      // Removing one zero is enough, because a percent from 1 to 99 ends in at most one: 40 gives
      // 0.40 and then 0.4, while 7 stays 0.07.
      if (expected.back() == '0') expected.pop_back();
    }
    // A fresh state keeps each percent independent of the one before it.
    CondenseState state;
    const auto line = condense_tool_progress(state, event(0, "Creating graphics pipelines", "", percent));
    EXPECT_EQ(line, "progress " + expected + " Creating graphics pipelines");
  }
}

}  // namespace
}  // namespace morvanta
