/*
 * Writes trace lines to a sink that is opened on first use and shared by all callers. The
 * trace_value overloads turn a value into name=value text and pass it to trace_line, which does
 * the writing.
 */
#include "ui/trace.h"

#if defined(MORVANTA_TEST_HOOKS)
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace morvanta {

namespace {

struct TraceSink {
  std::FILE* file = nullptr;
  std::mutex mutex;
  TraceSink() {
    const char* target = std::getenv("MORVANTA_TEST_TRACE");
    if (!target || !*target) return;
    // Appends to an existing file. If it cannot be opened, file stays null and tracing is simply
    // off.
    file = std::string_view(target) == "-" ? stderr : std::fopen(target, "ae");
  }
};

TraceSink& sink() {
  static TraceSink instance;
  return instance;
}

}  // namespace

bool trace_enabled() { return sink().file != nullptr; }

void trace_line(std::string_view line) {
  TraceSink& s = sink();
  if (!s.file) return;
  // Held over the text, the line break and the flush, so lines from different threads do not mix.
  std::lock_guard<std::mutex> guard(s.mutex);
  std::fwrite(line.data(), 1, line.size(), s.file);
  std::fputc('\n', s.file);
  std::fflush(s.file);
}

void trace_value(std::string_view name, const QString& value) {
  if (!trace_enabled()) return;
  // One line per change: line breaks inside the value are written as \n.
  std::string line(name);
  line += '=';
  for (const char c : value.toStdString()) {
    // A value of two lines, a and b, comes out as the single line name=a\nb.
    if (c == '\n') line += "\\n";
    else if (c == '\r') line += "\\r";
    else line += c;
  }
  trace_line(line);
}

void trace_value(std::string_view name, bool value) {
  if (!trace_enabled()) return;
  trace_line(std::string(name) + (value ? "=true" : "=false"));
}

void trace_value(std::string_view name, int value) {
  if (!trace_enabled()) return;
  trace_line(std::string(name) + "=" + std::to_string(value));
}

}  // namespace morvanta
#endif
