#pragma once
// Turns the stream of progress events of a headless preparation into short
// "progress <fraction> <stage>" lines whose fraction never falls.
#include <cstdint>
#include <optional>
#include <string>

#include "core/job.h"

namespace morvanta {

// One per headless run; the caller serialises every use of it.
struct CondenseState {
  std::string last_line;    // the last line returned
  std::int32_t highest = 0; // overall percentage of that line
};

// A percentage as a fraction in its shortest exact decimal form: 0, 0.2, 0.07, 1.
std::string progress_fraction_text(std::int32_t percent);

// The line to print for this event, or none when it adds nothing new.
std::optional<std::string> condense_tool_progress(CondenseState& state, const ProgressEvent& event);

}  // namespace morvanta
