/*
 * Writes progress and results to standard output as single lines, either one for each event or
 * condensed through a state kept between events. All output goes through one lock, so lines from
 * different threads never mix.
 */
#include "headless.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "cli.h"
#include "core/text.h"
#include "tools/condense.h"

namespace morvanta {

namespace {

std::mutex& stdout_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace

void print_line(std::string_view line) {
  std::lock_guard<std::mutex> guard(stdout_mutex());
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string plain_progress_line(const ProgressEvent& event) {
  // Negative means unknown progress and is shown as 0; the shader launch starts with -1.
  const std::int32_t percent = event.percent < 0 ? 0 : event.percent;
  return "progress " + progress_fraction_text(percent) + " " + one_line(event.title + " " + event.detail);
}

void print_plain_progress(const ProgressEvent& event) { print_line(plain_progress_line(event)); }

ProgressCallback print_condensed_progress() {
  struct Sink {
    std::mutex mutex;
    CondenseState state;
  };
  // Shared, so copies of the callback condense into the same state. Its lock is taken before the
  // output lock.
  auto sink = std::make_shared<Sink>();
  return [sink](ProgressEvent event) {
    std::lock_guard<std::mutex> guard(sink->mutex);
    if (auto line = condense_tool_progress(sink->state, event)) print_line(*line);
  };
}

// Hands the result back unchanged, so it can wrap a return value.
Status print_wrong_input_when_managed(Status result) {
  if (!result && is_externally_managed()) print_line("wrong-input game " + result.error().message());
  return result;
}

std::string text_or_empty(const Result<std::string>& read) { return read ? *read : std::string(); }

}  // namespace morvanta
