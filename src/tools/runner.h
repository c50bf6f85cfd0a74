#pragma once
// Runs outside programs as child processes: their command line and every line
// they print go to the job log, their lines become progress events, and the
// result is their whole output or an error the player can act on.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/job.h"
#include "platform/platform.h"

namespace morvanta {

// A file the child rewrites with "<count> <total> <unused> <title>", consulted
// while it runs. The runner borrows it; the caller keeps it.
struct ProgressFileWatch {
  bool enabled = false;
  std::chrono::steady_clock::time_point last_check{};  // the caller sets the start time
  std::filesystem::path path;
  std::string last_contents;
  const JobContext* context = nullptr;  // receives the watch's events
};

// The ordinary run: output lines become progress events titled `title`.
Result<std::string> run_tool(const JobContext& context, const std::filesystem::path& program,
                             const std::filesystem::path& working_folder,
                             const std::vector<std::string>& arguments, std::string_view title);

// The same run without any progress events (every line is still logged).
Result<std::string> run_tool_quiet(const JobContext& context, const std::filesystem::path& program,
                                   const std::filesystem::path& working_folder,
                                   const std::vector<std::string>& arguments, std::string_view title);

// The game's run: the caller chooses whether lines become events and may give a
// progress file to watch (none: nullptr).
Result<std::string> run_game_process(const JobContext& context, const std::filesystem::path& program,
                                     const std::filesystem::path& working_folder,
                                     const std::vector<std::string>& arguments, std::string_view title,
                                     bool report_output, ProgressFileWatch* watch);

// ---- pieces of a run, exposed for their tests

// Lines are kept while the text kept so far is at most this long.
inline constexpr std::size_t kKeptOutputLimit = 4'194'303;
// A line longer than this is handed on in pieces of this size, so a tool that
// never prints a line feed cannot make the reader grow without bound.
inline constexpr std::size_t kLinePieceLimit = 1 << 20;

// The program path, a blank and the arguments in debug-list form:
// ["a", "C:\\x", "line\n"].
std::string logged_command_line(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// The percent of a "[count/total] ..." line (Ninja's counter), or -1.
std::int32_t tool_output_percent(std::string_view line);

// Reads one pipe to its end: every line to the log and, when `report_output` is
// on, to the progress; returns the kept text (each line plus a line feed). Stops
// at the first read or log error and leaves the rest of the pipe to the caller.
Result<std::string> forward_tool_output(const JobContext& context, platform::File& pipe, std::string_view title,
                                        bool report_output);

// One check of the progress file, as done at the start of every poll turn.
void check_progress_file(ProgressFileWatch& watch, std::chrono::steady_clock::time_point now);
// The same read without the 100 ms pacing: the last one, once the child has ended.
void read_progress_file(ProgressFileWatch& watch, std::chrono::steady_clock::time_point now);

}  // namespace morvanta
