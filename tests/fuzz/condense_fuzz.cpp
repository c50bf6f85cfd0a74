// The tool-output condenser: whatever events arrive, the lines it prints are
// single "progress <fraction> <text>" lines whose fraction lies in 0..1 and
// never falls.
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "fuzz_support.h"
#include "tools/condense.h"
#include "tools/runner.h"

using namespace morvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Events of up to 255 bytes each: a step byte, a percent byte, then the
  // title and detail split at the first line feed.
  CondenseState state;
  double highest = 0;
  std::size_t at = 0;
  while (at + 3 <= size) {
    const std::size_t length = data[at];
    ProgressEvent event;
    event.step = static_cast<std::uint8_t>(data[at + 1] % 7);
    event.percent = static_cast<std::int32_t>(static_cast<std::int8_t>(data[at + 2]));
    const std::string_view text = fuzz::text_of(data + at + 3, std::min(length, size - at - 3));
    at += 3 + text.size();
    const std::size_t feed = text.find('\n');
    event.title = std::string(text.substr(0, feed));
    if (feed != std::string_view::npos) event.detail = std::string(text.substr(feed + 1));
    // The runner's counter reading of the same text.
    const std::int32_t percent = tool_output_percent(event.title);
    FUZZ_CHECK(percent >= -1 && percent <= 100);

    const auto line = condense_tool_progress(state, event);
    if (!line) continue;
    FUZZ_CHECK(line->starts_with("progress "));
    FUZZ_CHECK(line->find('\n') == std::string::npos);
    const std::size_t blank = line->find(' ', 9);
    const std::string fraction = line->substr(9, blank - 9);
    char* end = nullptr;
    const double value = std::strtod(fraction.c_str(), &end);
    FUZZ_CHECK(end && *end == '\0' && !fraction.empty());
    FUZZ_CHECK(value >= 0 && value <= 1);
    FUZZ_CHECK(value >= highest);
    highest = value;
  }
  return 0;
}
