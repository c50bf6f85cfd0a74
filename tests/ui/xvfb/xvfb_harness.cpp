/*
 * Runs the launcher as a child process on a private X server and lets a test watch and steer it
 * from outside. XvfbDisplay starts the server and then a session bus; the display name and bus
 * address pass into a LauncherRun, which starts a copy of the launcher inside a temporary folder.
 * What the launcher does comes back through trace.txt and opened.txt, read again at each poll, and
 * through standard error, which a reader thread gathers under mutex_. Windows are found and driven
 * by short xdotool runs. The exit code is kept in exit_code_, which running, wait_exit and the
 * destructor share.
 */
#include "xvfb_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/text.h"
#include "support/child_process.h"
#include "support/e2e_support.h"
#include "support/launcher_run.h"

namespace morvanta::test {

namespace {

// Walks PATH in order, so the first match wins; an unset PATH counts as empty and finds nothing. A
// match must be a regular file with the execute bit for others, so a program that just its owner
// may run is passed over.
std::optional<fs::path> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream entries(path ? path : "");
  std::string folder;
  while (std::getline(entries, folder, ':')) {
    // An empty PATH entry means the current folder to a shell; here it is skipped.
    if (folder.empty()) continue;
    const fs::path candidate = fs::path(folder) / name;
    std::error_code ec;
    // With the error_code overload an unreadable folder fails the test and the search moves on,
    // where the plain overload would throw.
    if (fs::is_regular_file(candidate, ec) &&
        (fs::status(candidate, ec).permissions() & fs::perms::others_exec) != fs::perms::none)
      return candidate;
  }
  return std::nullopt;
}

// Falls back to the bare name when the search finds nothing, so the caller still has a program to
// hand to the process start, which then decides the outcome.
fs::path required_program(const std::string& name) {
  auto found = find_program(name);
  return found ? *found : fs::path(name);
}

// A file that does not exist yet gives an empty list, so the trace can be polled before the
// launcher has created it. A last line without its newline is returned too, which means a poll can
// see a line that is still being written.
std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Checks the condition before the deadline, so it runs at least once even with a limit of zero and
// once more after the last sleep. Time spent inside the condition counts, but a slow one is not
// interrupted and can overrun the limit.
template <class Condition>
bool poll_until(Condition condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace

std::optional<std::string> xvfb_missing_tools() {
  for (const char* tool : {"Xvfb", "xdotool", "dbus-daemon"})
    if (!find_program(tool)) return std::string(tool) + " is not installed";
  return std::nullopt;
}

// A constructor cannot return an error, so each failure is recorded in the running test and ends
// the set-up early. That leaves name_ or bus_address_ empty, which is what running() looks at.
XvfbDisplay::XvfbDisplay() {
  platform::ProcessSpec launch;
  launch.program = required_program("Xvfb");
  // -displayfd: the server picks a free display and writes its number once it
  // accepts clients, so tests never race for a number or for readiness.
  launch.arguments = {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"};
  launch.null_input = true;
  auto started = platform::start_process(launch);
  if (!started) {
    ADD_FAILURE() << "Xvfb: " << started.error().full_text();
    return;
  }
  server_.emplace(std::move(*started));
  // Descriptor 1 given to -displayfd is the server's standard output, so the number arrives on
  // this pipe; a 7 becomes the display name ":7".
  const std::string number = read_line(server_->output());
  if (number.empty()) {
    ADD_FAILURE() << "Xvfb wrote no display number";
    return;
  }
  name_ = ":" + number;

  platform::ProcessSpec bus;
  bus.program = required_program("dbus-daemon");
  // --nofork keeps the daemon in the process started here, so the id held in bus_ is the one the
  // destructor has to kill. The unix:dir address makes the daemon create its socket inside
  // bus_folder_.
  bus.arguments = {"--session", "--nofork", "--print-address=1", "--address=unix:dir=" + bus_folder_.path().string()};
  bus.null_input = true;
  auto bus_started = platform::start_process(bus);
  if (!bus_started) {
    ADD_FAILURE() << "dbus-daemon: " << bus_started.error().full_text();
    return;
  }
  bus_.emplace(std::move(*bus_started));
  bus_address_ = read_line(bus_->output());
  if (bus_address_.empty()) ADD_FAILURE() << "dbus-daemon wrote no address";
}

// Stops the bus before the server, the reverse of the start. Either may be missing after a failed
// set-up. Both are waited for in the body, so the bus has ended before the member holding its
// socket folder is destroyed.
XvfbDisplay::~XvfbDisplay() {
  for (auto* process : {&bus_, &server_}) {
    if (!*process) continue;
    kill_process_tree((*process)->id());
    wait_for(**process);
  }
}

// Delegates first and adds the address afterwards; a run built from a plain display name keeps
// bus_address_ empty, and start() then passes on no bus address.
LauncherRun::LauncherRun(const XvfbDisplay& display) : LauncherRun(display.name()) {
  bus_address_ = display.bus_address();
}

LauncherRun::LauncherRun(std::string display) : display_(std::move(display)) {
  fs::create_directories(temp_ / "bin");
  fs::copy_file(launcher_program(), launcher());
  fs::create_directories(temp_ / "stub");
  const fs::path stub = temp_ / "stub" / "xdg-open";
  // "$*" joins the arguments with blanks, so a call adds one line to opened.txt, and ">>" keeps
  // the lines of earlier calls.
  write_text(stub, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + (temp_ / "opened.txt").string() + "'\n");
  fs::permissions(stub, fs::perms::owner_all);
  fs::create_directories(temp_ / "runtime");
  // The XDG rules want the runtime folder to be open to its owner alone (0700), and Qt warns about
  // other modes on standard error, which the tests read.
  fs::permissions(temp_ / "runtime", fs::perms::owner_all);
}

// The kill must come before the join: the reader thread ends when the error pipe closes, and a
// living launcher holds it open. A stored exit code means that the process was already waited for.
LauncherRun::~LauncherRun() {
  if (process_ && !exit_code_) {
    kill_process_tree(process_->id());
    wait_for(*process_);
  }
  // Destroying a joinable std::thread terminates the test program, and this thread still writes to
  // members of this object.
  if (error_reader_.joinable()) error_reader_.join();
}

void LauncherRun::remember_game(const fs::path& game) {
  fs::create_directories(temp_ / "bin" / "launcher-data");
  write_text(temp_ / "bin" / "launcher-data" / "game-location.txt", game.string());
}

fs::path LauncherRun::install_remembered_game() {
  const fs::path game = temp_ / "game";
  copy_tree(prepared_template(), game);
  remember_game(game);
  return game;
}

// Builds one command line in layers, for example: setsid, env, -u QT_QPA_PLATFORM, the launcher,
// --play. Call it once per object: exit_code_ is not reset, and assigning over a reader thread
// that was not joined would terminate the program.
void LauncherRun::start(std::vector<std::string> arguments) {
  platform::ProcessSpec launch;
  // env(1) removes what an overlay cannot, then becomes the launcher (same process).
  launch.program = required_program("env");
  if (own_group) {
    launch.program = required_program("setsid");
    launch.arguments.push_back(required_program("env").string());
  }
  for (const std::string& name : unset) {
    // env applies -u after the process has received its environment, so it would also strip a
    // value the test had set. The Proton test gives STEAM_COMPAT_DATA_PATH as an empty string, and
    // it has to arrive as set but empty.
    const bool given = std::any_of(environment.begin(), environment.end(), [&](const auto& e) { return e.first == name; });
    if (given) continue;
    launch.arguments.push_back("-u");
    launch.arguments.push_back(name);
  }
  launch.arguments.push_back(launcher().string());
  for (auto& argument : arguments) launch.arguments.push_back(std::move(argument));
  launch.null_input = true;
  const char* path = std::getenv("PATH");
  launch.environment = merge_environment(neutral_launcher_environment(),
                                         {
                                             {"DISPLAY", display_},
                                             {"QT_QPA_PLATFORMTHEME", ""},
                                             {"XDG_RUNTIME_DIR", (temp_ / "runtime").string()},
                                             {"PATH", (temp_ / "stub").string() + ":" + (path ? path : "/usr/bin:/bin")},
                                             {"MORVANTA_TEST_TRACE", (temp_ / "trace.txt").string()},
                                             // The release check at start-up meets a closed port at once.
                                             {"MORVANTA_TEST_BASE_URL", "http://127.0.0.1:9"},
                                         });
  if (!bus_address_.empty()) launch.environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus_address_);
  // Under AddressSanitizer the whole window process runs Qt's plugins and the
  // system's GL libraries, whose allocations outlive them: no leak check there
  // (the controller tests keep it for the launcher's own code).
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Sanitizer options are separated by colons and a later one wins, so this overrides an inherited
  // detect_leaks=1 and keeps the other options.
  launch.environment.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0");
  // Merged last, so that a test's own entries come after those of the harness.
  launch.environment = merge_environment(launch.environment, environment);
  auto started = platform::start_process(launch);
  // A failed ASSERT returns from start() alone. process_ then stays empty: pid() is 0, running()
  // is false and wait_exit gives none.
  ASSERT_TRUE(started) << started.error().full_text();
  process_.emplace(std::move(*started));
  // Drains the pipe all the time, since a launcher that filled it would block on its next write.
  // The stream is moved into the lambda, so the thread does not touch process_ while the test
  // thread polls it.
  error_reader_ = std::thread([this, errors = process_->take_errors()]() mutable {
    char buffer[4096];
    while (true) {
      auto got = errors.read(buffer, sizeof buffer);
      if (!got || *got == 0) break;
      // Locked after the read, not around it: read can block for as long as the launcher is
      // silent, and errors() must not wait for that.
      std::lock_guard<std::mutex> guard(mutex_);
      errors_.append(buffer, *got);
    }
  });
}

// Polls without blocking and stores the exit code the first time it is seen; later calls answer
// from the stored value. A failed try_wait counts as still running.
bool LauncherRun::running() {
  if (!process_ || exit_code_) return false;
  auto state = process_->try_wait();
  if (state && *state) exit_code_ = **state;
  return !exit_code_;
}

std::optional<int> LauncherRun::wait_exit(std::chrono::milliseconds limit) {
  if (!process_) return std::nullopt;
  if (!poll_until([&] { return !running(); }, limit)) {
    kill_process_tree(process_->id());
    wait_for(*process_);
    // The stored -1 tells running() and the destructor that the process is gone. This call returns
    // none, but a later wait_exit would return -1.
    exit_code_ = -1;
    return std::nullopt;
  }
  // Joining lets the reader reach the end of the pipe, so errors() is complete afterwards; tests
  // that count its lines depend on that.
  if (error_reader_.joinable()) error_reader_.join();
  return exit_code_;
}

std::string LauncherRun::errors() {
  std::lock_guard<std::mutex> guard(mutex_);
  return errors_;
}

std::vector<std::string> LauncherRun::trace() { return lines_of(temp_ / "trace.txt"); }

// Reads the whole trace from its start at each poll, so a line written before the call matches as
// well. A second occurrence of the same line cannot be told from the first.
bool LauncherRun::wait_trace(const std::function<bool(const std::string&)>& match, std::chrono::milliseconds limit) {
  return poll_until(
      [&] {
        for (const std::string& line : trace())
          if (match(line)) return true;
        return false;
      },
      limit);
}

// Compares whole lines, so a line caught half written does not match and is seen complete at a
// later poll.
bool LauncherRun::wait_trace_line(const std::string& line, std::chrono::milliseconds limit) {
  return wait_trace([&](const std::string& l) { return l == line; }, limit);
}

std::vector<std::string> LauncherRun::opened() { return lines_of(temp_ / "opened.txt"); }

bool LauncherRun::xdotool(std::vector<std::string> arguments, std::string* output) {
  const Finished done = run(required_program("xdotool"), std::move(arguments), {{"DISPLAY", display_}});
  if (output) *output = done.output;
  return done.code == 0;
}

std::optional<std::string> LauncherRun::wait_window(const std::string& title, std::chrono::milliseconds limit) {
  std::optional<std::string> found;
  // xdotool matches a regular expression: anchor the escaped title.
  std::string pattern = "^";
  // The title "A (B)" becomes the pattern "^A \(B\)$".
  for (const char c : title) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  pattern += "$";
  poll_until(
      [&] {
        std::string output;
        // Only mapped windows: a window found before it is mapped cannot take the focus yet.
        if (!xdotool({"search", "--onlyvisible", "--name", pattern}, &output)) return false;
        // xdotool prints one window id per line; the first is taken.
        const std::string id = output.substr(0, output.find('\n'));
        if (id.empty()) return false;
        found = id;
        return true;
      },
      limit);
  return found;
}

// The names are X key names such as "Return", pressed in the order given. Focusing with --sync
// returns once the window has the focus, so the first key is not lost.
bool LauncherRun::keys(const std::string& window, std::vector<std::string> keys) {
  if (!xdotool({"windowfocus", "--sync", window})) return false;
  std::vector<std::string> arguments = {"key", "--clearmodifiers"};
  for (auto& key : keys) arguments.push_back(std::move(key));
  return xdotool(std::move(arguments));
}

std::optional<std::string> LauncherRun::wait_main_window() {
  auto window = wait_window(kWindowTitle);
  // The two waits run one after the other, each with its own limit, and the second is skipped when
  // no window came.
  if (window && wait_trace_line("first-frame")) return window;
  ADD_FAILURE() << (window ? "the main window was mapped but traced no first frame"
                           : "no main window was mapped")
                << " within 30 s\n"
                << stall_report();
  return std::nullopt;
}

// For a start that stalls: whether the launcher still runs, what each of its
// threads and child processes waits in (a stuck fork child shows here), its
// last trace lines and the end of its standard error.
std::string LauncherRun::stall_report() {
  std::ostringstream report;
  // running() also picks up an exit that nobody has noticed yet, so exit_code_ is current below.
  // It is false before a start too, which prints as -1.
  if (!running()) {
    report << "the launcher has ended (exit code " << exit_code_.value_or(-1) << ")\n";
  } else {
    const auto first_line = [](const fs::path& file) {
      std::ifstream in(file);
      std::string line;
      std::getline(in, line);
      return line;
    };
    const fs::path proc = fs::path("/proc") / std::to_string(pid());
    std::error_code ec;
    // Threads alike (a pool's numbered workers) are counted on one line.
    std::vector<std::pair<std::string, int>> threads;
    std::vector<std::string> children;
    // If the launcher ends just before this, opening the folder sets ec and the loop has nothing
    // to visit, where the plain overload would throw.
    for (const auto& task : fs::directory_iterator(proc / "task", ec)) {
      const std::string stat = first_line(task.path() / "stat");
      // The state letter follows the last ")", because a thread name may itself contain one: in
      // "42 (a) b) S 1" the search from the end still finds S. For an empty line rfind gives npos,
      // npos + 2 wraps to 1, and the minimum with size 0 keeps substr in range.
      const std::string state = stat.substr(std::min(stat.size(), stat.rfind(')') + 2), 1);
      std::string name = first_line(task.path() / "comm");
      while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back()))) name.pop_back();
      const std::string line = name + " " + state + " in " + first_line(task.path() / "wchan");
      auto same = std::find_if(threads.begin(), threads.end(), [&](const auto& t) { return t.first == line; });
      if (same == threads.end()) threads.emplace_back(line, 1);
      else ++same->second;
      // The kernel lists children under the thread that created them, as ids on one line, so they
      // are collected over the threads.
      std::istringstream ids(first_line(task.path() / "children"));
      for (std::string id; ids >> id;) children.push_back(id);
    }
    for (const auto& [line, count] : threads) report << "thread " << count << " x " << line << "\n";
    for (const std::string& id : children) {
      const fs::path child = fs::path("/proc") / id;
      report << "child process " << id << " " << first_line(child / "comm") << " in " << first_line(child / "wchan")
             << "\n";
    }
  }
  const auto lines = trace();
  report << "last trace lines:";
  // Eight lines start at index 3; the size test keeps the unsigned subtraction from wrapping when
  // there are five or fewer.
  for (std::size_t i = lines.size() > 5 ? lines.size() - 5 : 0; i < lines.size(); ++i) report << " [" << lines[i] << "]";
  const std::string errors = this->errors();
  std::size_t tail = errors.size();
  // Each round moves tail back to the previous newline. A final newline uses up the first round:
  // for "a\nb\n" tail goes from 4 to 3, 1 and then 0. Stopping at 0 keeps tail - 1 from wrapping.
  for (int n = 0; n < 20 && tail != 0; ++n) {
    const std::size_t at = errors.rfind('\n', tail - 1);
    tail = at == std::string::npos ? 0 : at;
  }
  report << "\nstandard error, last lines:\n" << errors.substr(tail);
  return report.str();
}

// The dialog enters each folder as its "/" is typed and lists it on a thread of
// its own: the path goes in a folder at a time, with a pause after each, and a
// folder ends in "/" so that Return takes the folder itself.
bool LauncherRun::type_into_file_dialog(const std::string& dialog, const fs::path& path, bool folder) {
  if (!xdotool({"windowfocus", "--sync", dialog})) return false;
  std::this_thread::sleep_for(300ms);
  // The folder /tmp/x is typed as "/", "tmp/", "x/"; for a file the last piece loses its slash.
  // The leading "/" makes the path absolute whatever folder the dialog shows.
  std::vector<std::string> pieces = {"/"};
  for (const fs::path& part : path.relative_path()) pieces.push_back(part.string() + "/");
  if (!folder) pieces.back().pop_back();
  for (const std::string& piece : pieces) {
    if (!xdotool({"type", "--delay", "10", piece})) return false;
    std::this_thread::sleep_for(200ms);
  }
  return keys(dialog, {"Return"});
}

// True means that the helper program succeeded, not that the window has closed: the launcher may
// refuse, so tests go on to wait for its exit or a trace line.
bool LauncherRun::send_close(const std::string& window) {
  const Finished done = run(fs::path(MORVANTA_XVFB_SEND_CLOSE), {window}, {{"DISPLAY", display_}});
  return done.code == 0;
}

}  // namespace morvanta::test
