#pragma once
// The progress card's texts for a running job.
#include <chrono>
#include <string>

#include "core/job.h"

namespace morvanta {

// "<title> / <last non-blank detail line> (<percent>%)"; the suffix only for a percent of 0 or more.
std::string format_progress_line(const ProgressEvent& event);
// "Elapsed HH:MM:SS"; the hours take as many digits as they need.
std::string format_elapsed_text(std::chrono::seconds elapsed);

}  // namespace morvanta
