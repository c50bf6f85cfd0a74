#pragma once
// What the benchmarks share: reproducible random bytes and files of them,
// shell commands, a failure that ends a benchmark after it cleaned up, timing,
// interleaved pairs of runs, and the figure lines that scripts/bench.sh collects.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace bench {

namespace fs = std::filesystem;

// xorshift64: the same inputs on every run, and cheap beside what is timed.
struct Xorshift {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

// ---------------------------------------------------------------- failures

// Thrown where a benchmark cannot measure: run_benchmark reports it once the
// body's objects (and their temporary folders) are gone.
struct CannotMeasure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void cannot_measure(const std::string& why) { throw CannotMeasure(why); }

// Runs a benchmark's body: any exception ends it with "cannot measure: ..."
// on standard error and exit code 1; std::exit would skip the clean-up.
template <class Body>
int run_benchmark(Body&& body) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // lines show as they come, also through a pipe
  try {
    body();
    return 0;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "cannot measure: %s\n", e.what());
    return 1;
  }
}

// `size` bytes of the generator's words, its folders created.
inline void write_random_file(const fs::path& path, std::uint64_t size, Xorshift& random) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<std::uint64_t> block(64 * 1024 / 8);
  while (size > 0 && out) {
    for (auto& word : block) word = random.next();
    const std::uint64_t n = std::min<std::uint64_t>(size, block.size() * 8);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    size -= n;
  }
  out.close();
  if (out.fail()) cannot_measure("could not write " + path.string());
}

// Single-quoted for the shell, with any quote inside kept.
inline std::string quoted(const fs::path& path) {
  std::string text = "'";
  for (char c : path.string()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// Runs a shell command; one that fails means the reference could not be measured.
inline void run_shell(const std::string& command) {
  if (std::system(command.c_str()) == 0) return;
  cannot_measure("command failed: " + (command.size() > 300 ? command.substr(0, 300) + "..." : command));
}

// ---------------------------------------------------------------- timing

template <class Body>
double seconds_of(Body&& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Our run and the reference's, taken in turns (ours, reference, ours, ...), so
// that a shared machine's load falls on both alike; only the ratio within a
// pair is compared.
struct Pairs {
  std::vector<double> ours;       // seconds
  std::vector<double> reference;  // seconds
  std::vector<double> ratios() const {
    std::vector<double> r;
    for (std::size_t i = 0; i < ours.size(); ++i) r.push_back(ours[i] / reference[i]);
    return r;
  }
};

inline constexpr int kMinimumPairs = 5;

// Each side returns the seconds it measured (it may do untimed work around them).
template <class Ours, class Reference>
Pairs run_pairs(int pairs, Ours&& ours, Reference&& reference) {
  Pairs result;
  for (int i = 0; i < pairs; ++i) {
    const double a = ours(i);
    const double b = reference(i);
    if (!(a > 0) || !(b > 0)) cannot_measure("a run took no measurable time");
    result.ours.push_back(a);
    result.reference.push_back(b);
  }
  return result;
}

// ---------------------------------------------------------------- figures

struct Goal {
  enum class Kind { none, below, at_most, at_least } kind = Kind::none;
  double bound = 0;
  std::string note;  // for Kind::none: why there is no goal of its own
  bool holds(double value) const {
    switch (kind) {
      case Kind::below: return value < bound;
      case Kind::at_most: return value <= bound;
      case Kind::at_least: return value >= bound;
      case Kind::none: break;
    }
    return true;
  }
};

inline Goal below(double bound) { return {Goal::Kind::below, bound, {}}; }
inline Goal at_most(double bound) { return {Goal::Kind::at_most, bound, {}}; }
inline Goal at_least(double bound) { return {Goal::Kind::at_least, bound, {}}; }
inline Goal no_goal(std::string note) { return {Goal::Kind::none, 0, std::move(note)}; }

// One line per figure:
//   figure: <what>: <value><unit> (<detail>); goal <= <bound><unit>: holds
// scripts/bench.sh prints these lines and counts the goals that do not hold.
inline void print_figure(std::string_view what, double value, std::string_view unit, const Goal& goal,
                         std::string_view detail = {}) {
  std::string line = "figure: " + std::string(what) + ": ";
  char number[64];
  std::snprintf(number, sizeof number, "%.2f", value);
  line += number;
  line += unit;
  if (!detail.empty()) line += " (" + std::string(detail) + ")";
  if (goal.kind == Goal::Kind::none) {
    line += "; no goal of its own";
    if (!goal.note.empty()) line += " (" + goal.note + ")";
  } else {
    std::snprintf(number, sizeof number, "%.2f", goal.bound);
    line += std::string("; goal ") +
            (goal.kind == Goal::Kind::below ? "< " : goal.kind == Goal::Kind::at_most ? "<= " : ">= ") + number +
            std::string(unit) + ": " + (goal.holds(value) ? "holds" : "DOES NOT HOLD");
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The median of the per-pair ratios ours / reference, with their range.
inline void print_ratio_figure(std::string_view what, const Pairs& pairs, const Goal& goal) {
  const std::vector<double> ratios = pairs.ratios();
  char detail[128];
  std::snprintf(detail, sizeof detail, "median of %zu interleaved pairs; min %.2f, max %.2f", ratios.size(),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  print_figure(what, median(ratios), "x", goal, detail);
}

// The seconds of each side, for the detail lines above a figure.
inline void print_pair_times(std::string_view ours, std::string_view reference, const Pairs& pairs) {
  std::printf("  %-36s median %9.3f s\n", std::string(ours).c_str(), median(pairs.ours));
  std::printf("  %-36s median %9.3f s\n", std::string(reference).c_str(), median(pairs.reference));
}

// ---------------------------------------------------------------- pipes

// One line of a child's pipe without its line feed; empty at its end.
inline std::string read_line(morvanta::platform::File& pipe) {
  std::string line;
  char c = 0;
  while (true) {
    auto got = pipe.read(&c, 1);
    if (!got || *got == 0 || c == '\n') return line;
    line += c;
  }
}

}  // namespace bench
