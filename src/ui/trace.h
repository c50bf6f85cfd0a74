#pragma once
// The window tests' trace: with MORVANTA_TEST_TRACE naming a file (or "-" for
// standard error), development builds write one line per state change of the
// window and per action and job. Other builds compile none of it.
#include <QString>
#include <string_view>

namespace morvanta {

#if defined(MORVANTA_TEST_HOOKS)
bool trace_enabled();
void trace_line(std::string_view line);
void trace_value(std::string_view name, const QString& value);
void trace_value(std::string_view name, bool value);
void trace_value(std::string_view name, int value);
#else
inline bool trace_enabled() { return false; }
inline void trace_line(std::string_view) {}
inline void trace_value(std::string_view, const QString&) {}
inline void trace_value(std::string_view, bool) {}
inline void trace_value(std::string_view, int) {}
#endif

}  // namespace morvanta
