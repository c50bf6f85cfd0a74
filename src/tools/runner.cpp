#include "tools/runner.h"

#include <array>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include "base/text.h"
#include "core/files.h"

namespace morvanta {

namespace {

constexpr std::string_view kWaiting = "Waiting for tool output...";
constexpr std::chrono::milliseconds kPollInterval{100};
constexpr std::size_t kReadBuffer = 8 * 1024;

// ---------------------------------------------------------------- command line

struct Range {
  char32_t first;
  char32_t last;
};

// Format and separator characters, and the combining marks that would join the
// quote before them; shown as escapes so the log line says what was passed.
constexpr std::array kEscapedRanges{
    Range{0x0000, 0x001F}, Range{0x007F, 0x00A0}, Range{0x00AD, 0x00AD}, Range{0x0300, 0x036F},
    Range{0x0483, 0x0489}, Range{0x0591, 0x05BD}, Range{0x05BF, 0x05BF}, Range{0x05C1, 0x05C2},
    Range{0x05C4, 0x05C5}, Range{0x05C7, 0x05C7}, Range{0x0600, 0x0605}, Range{0x0610, 0x061A},
    Range{0x061C, 0x061C}, Range{0x064B, 0x065F}, Range{0x0670, 0x0670}, Range{0x06D6, 0x06DD},
    Range{0x06DF, 0x06E4}, Range{0x06E7, 0x06E8}, Range{0x06EA, 0x06ED}, Range{0x070F, 0x070F},
    Range{0x0890, 0x0891}, Range{0x08E2, 0x08E2}, Range{0x1680, 0x1680}, Range{0x180E, 0x180E},
    Range{0x1AB0, 0x1AFF}, Range{0x1DC0, 0x1DFF}, Range{0x2000, 0x200F}, Range{0x2028, 0x202F},
    Range{0x205F, 0x2064}, Range{0x2066, 0x206F}, Range{0x20D0, 0x20F0}, Range{0x3000, 0x3000},
    Range{0x302A, 0x302F}, Range{0x3099, 0x309A}, Range{0xE000, 0xF8FF}, Range{0xFDD0, 0xFDEF},
    Range{0xFE00, 0xFE0F}, Range{0xFE20, 0xFE2F}, Range{0xFEFF, 0xFEFF}, Range{0xFFF9, 0xFFFB},
    Range{0x110BD, 0x110BD}, Range{0x110CD, 0x110CD}, Range{0x13430, 0x1343F}, Range{0x1BCA0, 0x1BCA3},
    Range{0x1D173, 0x1D17A}, Range{0xE0001, 0xE0001}, Range{0xE0020, 0xE007F}, Range{0xE0100, 0xE01EF},
    Range{0xF0000, 0x10FFFF},
};

bool shown_as_escape(char32_t c) {
  if ((c & 0xFFFE) == 0xFFFE) return true;  // noncharacters
  for (const Range& range : kEscapedRanges) {
    if (c < range.first) return false;
    if (c <= range.last) return true;
  }
  return false;
}

// Decodes valid UTF-8 (the text was made lossless-valid beforehand).
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  if (i + length > text.size()) length = text.size() - i;
  char32_t c = length == 1 ? b0 : (b0 & (0x7F >> length));
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += length;
  return c;
}

void append_quoted(std::string& out, std::string_view raw) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string text = utf8_lossy(raw);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = next_code_point(text, i);
    switch (c) {
      case U'\0': out += "\\0"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\\': out += "\\\\"; continue;
      case U'"': out += "\\\""; continue;
      default: break;
    }
    if (!shown_as_escape(c)) {
      out.append(text, start, i - start);
      continue;
    }
    out += "\\u{";
    bool started = false;
    for (int shift = 20; shift >= 0; shift -= 4) {
      const unsigned digit = (c >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        out += kHex[digit];
        started = true;
      }
    }
    out += '}';
  }
  out += '"';
}

// ---------------------------------------------------------------- readers

// Reads a pipe to its end, discarding, so a child never blocks on a full pipe
// after its reader gave up.
void drain(platform::File& pipe) noexcept {
  try {
    std::array<char, kReadBuffer> buffer;
    for (;;) {
      auto got = pipe.read(buffer.data(), buffer.size());
      if (!got || *got == 0) return;
    }
  } catch (...) {
  }
}

struct ReaderOutcome {
  std::optional<Result<std::string>> result;  // none: the reader crashed
};

void read_pipe(const JobContext& context, platform::File pipe, std::string_view title, bool report_output,
               ReaderOutcome& outcome) noexcept {
  try {
    outcome.result = forward_tool_output(context, pipe, title, report_output);
  } catch (...) {
    outcome.result.reset();
  }
  drain(pipe);
}

std::int32_t percent_of(std::uint64_t count, std::uint64_t total) {
  // Exact in 128 bits: a wrapped or saturated product would give a wrong percent.
  const unsigned __int128 quotient = static_cast<unsigned __int128>(count) * 100u / total;
  return quotient > 100 ? 100 : static_cast<std::int32_t>(quotient);
}

// ---------------------------------------------------------------- the run

Result<std::string> run_child(const JobContext& context, const std::filesystem::path& program,
                              const std::filesystem::path& working_folder,
                              const std::vector<std::string>& arguments, std::string_view title, bool report_output,
                              ProgressFileWatch* watch) {
  const std::string program_text = path_text(program);
  TRY_STATUS(log_line(context, logged_command_line(program, arguments)));
  if (report_output) report_progress(context, title, kWaiting, -1);

  platform::ProcessSpec launch;
  launch.program = program;
  launch.arguments = arguments;
  launch.working_folder = working_folder;
  for (const auto& [name, value] : context.tool_environment) launch.environment.emplace_back(name, value);
  launch.capture_output = true;
  // A tool must not run on after the launcher is gone (a killed launcher's
  // Ninja would build beside the next run's).
  launch.end_with_launcher = true;

  auto started = platform::start_process(launch);
  if (!started) return fail(std::move(started).error().context(fill("Could not start {}", {program_text})));
  platform::Process child = std::move(*started);

  platform::File output = child.take_output();
  platform::File errors = child.take_errors();
  if (!output.is_open()) return fail("Missing process output");
  if (!errors.is_open()) return fail("Missing process errors");

  ReaderOutcome output_outcome;
  ReaderOutcome errors_outcome;
  // jthreads join on every way out of this scope, so the readers never outlive
  // the context and title they borrow.
  std::jthread output_reader;
  std::jthread errors_reader;
  std::optional<Error> thread_failure;
  try {
    output_reader = std::jthread(read_pipe, std::cref(context), std::move(output), title, report_output,
                                 std::ref(output_outcome));
  } catch (const std::exception& e) {
    thread_failure = Error("Could not read tool output.", Error(e.what()));
  }
  if (!thread_failure) {
    try {
      errors_reader = std::jthread(read_pipe, std::cref(context), std::move(errors), title, report_output,
                                   std::ref(errors_outcome));
    } catch (const std::exception& e) {
      thread_failure = Error("Could not read tool errors.", Error(e.what()));
    }
  }
  if (thread_failure) {
    // Closing an unread pipe ends the child's writes to it (broken pipe) instead
    // of letting it block; the child is still waited for below.
    output.close();
    errors.close();
  }

  std::optional<int> exit_code;
  std::optional<Error> wait_failure;
  for (;;) {
    if (watch) check_progress_file(*watch, std::chrono::steady_clock::now());
    // Wakes as soon as the child ends; the period only paces the watch.
    auto state = child.wait_for(kPollInterval);
    if (!state) {
      wait_failure = std::move(state).error();
      break;
    }
    if (*state) {
      exit_code = **state;
      break;
    }
  }
  // The wait ends with the child, not after a pause, so the file's last state
  // may be younger than the last check: it is read once more.
  if (watch && exit_code) read_progress_file(*watch, std::chrono::steady_clock::now());

  if (output_reader.joinable()) output_reader.join();
  if (errors_reader.joinable()) errors_reader.join();

  if (wait_failure) return fail(std::move(*wait_failure));
  if (thread_failure) return fail(std::move(*thread_failure));
  if (!output_outcome.result) return fail("Could not read tool output.");
  if (!*output_outcome.result) return fail(std::move(*output_outcome.result).error());
  if (!errors_outcome.result) return fail("Could not read tool errors.");
  if (!*errors_outcome.result) return fail(std::move(*errors_outcome.result).error());

  if (*exit_code != 0) {
    return fail(fill("{} failed (code {}). Open the setup log for details, then retry.",
                     {program_text, std::to_string(*exit_code)}));
  }
  std::string text = std::move(**output_outcome.result);
  text += **errors_outcome.result;
  return std::string(trim_white(text));
}

}  // namespace

std::string logged_command_line(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::string line = path_text(program);
  line += " [";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += ", ";
    append_quoted(line, arguments[i]);
  }
  line += ']';
  return line;
}

std::int32_t tool_output_percent(std::string_view line) {
  if (!line.starts_with('[')) return -1;
  const std::size_t close = line.find(']', 1);
  if (close == std::string_view::npos) return -1;
  const std::string_view counter = line.substr(1, close - 1);
  const std::size_t slash = counter.find('/');
  if (slash == std::string_view::npos) return -1;
  const auto count = parse_whole_number(counter.substr(0, slash));
  const auto total = parse_whole_number(counter.substr(slash + 1));
  if (!count || !total || *total == 0) return -1;
  return percent_of(*count, *total);
}

Result<std::string> forward_tool_output(const JobContext& context, platform::File& pipe, std::string_view title,
                                        bool report_output) {
  std::string kept;
  std::string pending;  // bytes of the line being read
  std::array<char, kReadBuffer> buffer;
  std::size_t begin = 0;
  std::size_t end = 0;
  bool at_end = false;

  auto hand_on = [&](std::string_view bytes) -> Status {
    std::string line = utf8_lossy(bytes);
    std::size_t length = line.size();
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
    line.resize(length);
    TRY_STATUS(log_line(context, line));
    if (kept.size() <= kKeptOutputLimit) {
      kept += line;
      kept += '\n';
    }
    if (report_output) report_progress(context, title, line, tool_output_percent(line));
    return {};
  };

  for (;;) {
    if (begin == end && !at_end) {
      TRY_ASSIGN(const std::size_t got, pipe.read(buffer.data(), buffer.size()));
      begin = 0;
      end = got;
      if (got == 0) at_end = true;
    }
    if (at_end) {
      // The last line of a tool that ended without a line feed.
      if (!pending.empty()) TRY_STATUS(hand_on(pending));
      break;
    }
    const std::string_view available(buffer.data() + begin, end - begin);
    const std::size_t feed = available.find('\n');
    if (feed != std::string_view::npos) {
      pending.append(available.substr(0, feed + 1));
      begin += feed + 1;
      TRY_STATUS(hand_on(pending));
      pending.clear();
      continue;
    }
    pending.append(available);
    begin = end;
    // Strictly more than a piece is pending, so the byte after the cut is known
    // and a character whose later bytes have not arrived yet is never split.
    if (pending.size() > kLinePieceLimit) {
      // Cut at a character boundary so the piece decodes cleanly.
      std::size_t cut = kLinePieceLimit;
      for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(pending[cut]) & 0xC0) == 0x80; ++back)
        --cut;
      TRY_STATUS(hand_on(std::string_view(pending).substr(0, cut)));
      pending.erase(0, cut);
    }
  }
  return kept;
}

void check_progress_file(ProgressFileWatch& watch, std::chrono::steady_clock::time_point now) {
  if (!watch.enabled) return;
  if (std::chrono::duration_cast<std::chrono::milliseconds>(now - watch.last_check).count() < 100) return;
  read_progress_file(watch, now);
}

void read_progress_file(ProgressFileWatch& watch, std::chrono::steady_clock::time_point now) {
  if (!watch.enabled) return;
  watch.last_check = now;

  auto bytes = read_file_bytes(watch.path, kSmallFileLimit);
  if (!bytes || !is_valid_utf8(*bytes)) return;  // tried again on the next check
  if (*bytes == watch.last_contents) return;
  watch.last_contents = std::move(*bytes);

  // At most four fields split at single blanks; the fourth keeps its blanks.
  std::string_view rest = trim_white(watch.last_contents);
  std::array<std::string_view, 4> fields;
  std::size_t count = 0;
  while (count < 3) {
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) break;
    fields[count++] = rest.substr(0, blank);
    rest = rest.substr(blank + 1);
  }
  if (count < 3) return;
  fields[3] = rest;

  const auto done = parse_whole_number(fields[0]);
  const auto total = parse_whole_number(fields[1]);
  if (!done || !total || !watch.context) return;
  const std::int32_t percent = *total == 0 ? -1 : percent_of(*done, *total);
  report_progress(*watch.context, fields[3], fill("{} of {}", {std::to_string(*done), std::to_string(*total)}),
                  percent);
}

Result<std::string> run_tool(const JobContext& context, const std::filesystem::path& program,
                             const std::filesystem::path& working_folder,
                             const std::vector<std::string>& arguments, std::string_view title) {
  return run_child(context, program, working_folder, arguments, title, true, nullptr);
}

Result<std::string> run_tool_quiet(const JobContext& context, const std::filesystem::path& program,
                                   const std::filesystem::path& working_folder,
                                   const std::vector<std::string>& arguments, std::string_view title) {
  return run_child(context, program, working_folder, arguments, title, false, nullptr);
}

Result<std::string> run_game_process(const JobContext& context, const std::filesystem::path& program,
                                     const std::filesystem::path& working_folder,
                                     const std::vector<std::string>& arguments, std::string_view title,
                                     bool report_output, ProgressFileWatch* watch) {
  return run_child(context, program, working_folder, arguments, title, report_output, watch);
}

}  // namespace morvanta
