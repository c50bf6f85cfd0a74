#pragma once
// The headless driver of an outside managing launcher: --prepare and --play,
// with machine-readable "progress " lines on standard output.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"
#include "cli.h"
#include "core/job.h"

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

// Prints "wrong-input game {}" for a refused copy when managed; passes the result on.
Status print_wrong_input_when_managed(Status result);

std::string text_or_empty(const Result<std::string>& read);

// One whole line on standard output, flushed at once so the reader sees it.
void print_line(std::string_view line);

}  // namespace morvanta
