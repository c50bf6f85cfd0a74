/*
 * Each event is sorted by its title into a short stage text, prefixed with its step when it has
 * one, and given an overall percentage. CondenseState carries the highest percentage and the last
 * line from one call to the next, so an event with a lower value repeats the highest one and an
 * identical line is held back. The helpers that word the stage keep no state of their own.
 */
#include "tools/condense.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "base/text.h"

namespace morvanta {

namespace {

constexpr std::string_view kDot = " \xC2\xB7 ";  // " · "

std::string joined(std::string_view a, std::string_view b) {
  std::string text(a);
  text += kDot;
  text += b;
  return text;
}

// The first `count` code points of valid UTF-8 text.
std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size() && seen < count; ++seen) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

// Works on the last line of the detail, so a burst of output shows its newest entry. With the
// title "Extracting disc", the line "extracting maps/a.bin (12 KB)" gives "Extracting disc ·
// a.bin". A line that ends in a colon, has another prefix or leaves an empty name gives the plain
// stage.
std::string extracting_stage(std::string_view title, std::string_view detail) {
  std::string_view last = detail;
  if (const std::size_t cut = last.find_last_of("\r\n"); cut != std::string_view::npos)
    last = last.substr(cut + 1);
  constexpr std::string_view kPrefix = "extracting ";
  if (last.starts_with(kPrefix) && !last.ends_with(':')) {
    std::string_view name = last.substr(kPrefix.size());
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos)
      name = name.substr(slash + 1);
    if (const std::size_t paren = name.rfind(" ("); paren != std::string_view::npos)
      name = name.substr(0, paren);
    if (!name.empty()) return joined(title, first_characters(name, 48));
  }
  return "Extracting disc";
}

// "[12/340] Linking CXX executable" becomes "Linking · 12/340"; a bracketed line with any other
// action counts as compiling. A negative percent drops the counter.
std::string building_stage(std::string_view detail, std::int32_t percent) {
  if (detail.starts_with('[') && percent >= 0) {
    if (const std::size_t close = detail.find("] ", 1); close != std::string_view::npos) {
      const std::string_view counter = detail.substr(1, close - 1);
      const std::string_view rest = detail.substr(close + 2);
      return joined(rest.starts_with("Linking ") ? "Linking" : "Compiling", counter);
    }
  }
  return "Compiling the game";
}

std::string_view label_of(std::string_view title) {
  if (title == "Disc") return "disc extractor";
  if (title == "Downloading Disc") return "Downloading disc extractor";
  if (title == "Verifying Disc") return "Verifying disc extractor";
  if (title == "Unpacking Disc") return "Unpacking disc extractor";
  return title;
}

// The first match wins: cached tools, then a download with a known percentage, then a count such
// as "3 of 12". A download with a negative percent can still show its count, and a total of zero
// is left out.
std::string labelled_stage(std::string_view title, std::string_view detail, std::int32_t percent) {
  const std::string_view label = label_of(title);
  if (detail == "Using cached tools") return "Using cached " + std::string(label);
  if (label.starts_with("Downloading ") && percent >= 0)
    return joined(label, std::to_string(percent) + "%");
  if (const std::size_t of = detail.find(" of "); of != std::string_view::npos) {
    const auto count = parse_whole_number(detail.substr(0, of));
    const auto total = parse_whole_number(detail.substr(of + 4));
    if (count && total && *total != 0)
      return joined(label, std::to_string(*count) + " of " + std::to_string(*total));
  }
  return std::string(label);
}

std::string stage_text(const ProgressEvent& event, std::string_view detail) {
  if (event.title == "Extracting disc") return extracting_stage(event.title, detail);
  if (event.title == "Complete") return "Finishing shader preparation";
  if (event.title == "Building the game") return building_stage(detail, event.percent);
  return labelled_stage(event.title, detail, event.percent);
}

}  // namespace

std::string progress_fraction_text(std::int32_t percent) {
  // std::to_chars writes no terminator and ignores the locale, so the end comes from the result
  // and the decimal separator stays a point.
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                    static_cast<double>(percent) / 100.0);
  return std::string(buffer.data(), result.ptr);
}

std::optional<std::string> condense_tool_progress(CondenseState& state, const ProgressEvent& event) {
  if (event.title == "Needs attention" || event.title == "Installation complete") return std::nullopt;

  const std::string_view detail = trim_white(event.detail);
  std::string stage = stage_text(event, detail);

  const std::int32_t step = event.step;
  std::int32_t overall = 0;
  if (step > 0) {
    stage = fill("Step {}/{}", {std::to_string(step), std::to_string(kStepTotal)}) + std::string(kDot) + stage;
    const bool counts = (step == 5 && event.title == "Creating graphics pipelines") ||
                        (step == 4 && event.title == "Building the game");
    const std::int32_t part = counts ? std::clamp(event.percent, 0, 100) : 0;
    // Each step is worth a fifth of the whole: step 4 at 50 percent gives (400 - 100 + 50) / 5 =
    // 70.
    overall = (100 * step - 100 + part) / 5;
  } else if (event.title == "Creating graphics pipelines") {
    overall = event.percent;
  }
  // The cap of 99 comes first: step 5 at 100 percent computes 100 but prints 0.99. Taking the
  // maximum with the stored value then also lifts a negative percentage.
  overall = std::max(std::min(overall, 99), state.highest);
  state.highest = overall;

  // The caller gets one line per event, so line breaks left in the stage become spaces.
  std::replace(stage.begin(), stage.end(), '\r', ' ');
  std::replace(stage.begin(), stage.end(), '\n', ' ');

  std::string line = "progress " + progress_fraction_text(overall) + " " + stage;
  if (line == state.last_line) return std::nullopt;
  state.last_line = line;
  return line;
}

}  // namespace morvanta
