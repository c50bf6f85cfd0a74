#pragma once
// The headless driver of an outside managing launcher: --prepare and --play,
// with machine-readable "progress " lines on standard output.
#include <filesystem>
#include <string>
#include <string_view>

#include "app/cli.h"
#include "base/error.h"
#include "core/job.h"
#include "core/launcher.h"

namespace morvanta {

// Runs a parsed --prepare or --play request to its end.
Status run_headless_request(const CliRequest& request, const std::filesystem::path& running_launcher);

// Which launcher build made a build: SHA-256 of "<kit digest>:<SDK commit>:windows".
std::string build_identity();

// The progress sink of --play: one plain line per event.
void print_plain_progress(const ProgressEvent& event);
// "progress <fraction> <title> <detail>" with line breaks turned into blanks.
std::string plain_progress_line(const ProgressEvent& event);

// The progress sink of --prepare: condensed stage lines, one condensing state per sink.
ProgressCallback print_condensed_progress();

std::string text_or_empty(const Result<std::string>& read);

}  // namespace morvanta
