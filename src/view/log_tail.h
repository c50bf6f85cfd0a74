#pragma once
// The log panel's text: the newest lines of a job log.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace morvanta {

// The last `count` non-empty lines of `text` (split at every CR and LF), newest
// first, each cut to 512 characters with "…" after a cut.
std::vector<std::string> tail_log_lines(std::string_view text, std::size_t count);
// The log panel's text for a log file: its last 64 KiB at most, read once,
// without the partial first line, the last 200 lines oldest first.
Result<std::string> read_log_tail(const std::filesystem::path& log);

}  // namespace morvanta
