/*
 * Formats a running job's progress event and its elapsed time as single lines of text.
 */
#include "view/progress_text.h"

#include <algorithm>
#include <string_view>

#include "base/text.h"

namespace morvanta {

std::string format_progress_line(const ProgressEvent& event) {
  // The last line of the detail that holds more than white space.
  std::string_view line;
  std::string_view rest = event.detail;
  // Searches from the end, so a trailing blank line does not hide the text before it. If the whole
  // detail is blank, nothing follows the slash after the title.
  for (;;) {
    const std::size_t cut = rest.find_last_of("\r\n");
    const std::string_view piece = trim_white(cut == std::string_view::npos ? rest : rest.substr(cut + 1));
    if (!piece.empty()) {
      line = piece;
      break;
    }
    if (cut == std::string_view::npos) break;
    rest = rest.substr(0, cut);
  }
  std::string shown(line);
  constexpr std::string_view kExtracting = "extracting ";
  // For this title, "extracting data/audio/a.bin" shows as "a.bin": first the prefix goes, then
  // the folders up to the last slash or backslash.
  if (event.title == "Extracting disc" && shown.size() >= kExtracting.size() && shown.starts_with(kExtracting)) {
    shown.erase(0, kExtracting.size());
    if (const std::size_t cut = shown.find_last_of("\\/"); cut != std::string::npos) shown.erase(0, cut + 1);
  }
  std::string text = event.title + " / " + shown;
  if (event.percent >= 0) text += " (" + std::to_string(event.percent) + "%)";
  return text;
}

// Negative times count as 0. For 3725 seconds the parts are 1, 62 % 60 = 2 and 5, giving "Elapsed
// 01:02:05".
std::string format_elapsed_text(std::chrono::seconds elapsed) {
  const long long s = std::max<long long>(elapsed.count(), 0);
  const auto two = [](long long value) {
    std::string digits = std::to_string(value);
    return digits.size() < 2 ? "0" + digits : digits;
  };
  return "Elapsed " + two(s / 3600) + ":" + two((s / 60) % 60) + ":" + two(s % 60);
}

}  // namespace morvanta
