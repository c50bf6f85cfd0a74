// Child processes on Windows: CreateProcessW without a console window, two
// pipes, an environment overlay with case-insensitive names, a working folder.
#include <algorithm>
#include <vector>

#include "base/text.h"
#include "platform/common.h"
#include "platform/windows/win32.h"

namespace morvanta::platform {

using windows::Handle;
using windows::widen;

namespace {

// Appends one argument so that CommandLineToArgvW and the C runtime give it
// back unchanged: backslashes count only before a double quote (doubled
// there, plus one for an escaped quote), and a run of backslashes that ends
// the argument is doubled ahead of the closing quote.
void append_quoted(std::wstring& line, std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += argument;
    return;
  }
  line += L'"';
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < argument.size() && argument[i] == L'\\') {
      ++backslashes;
      ++i;
    }
    if (i == argument.size()) {
      line.append(backslashes * 2, L'\\');
      break;
    }
    if (argument[i] == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line += argument[i];
  }
  line += L'"';
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool names_equal(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The name of an environment entry. Entries such as "=C:=C:\x" (the current
// folder of each drive) start with "=", which belongs to the name.
std::wstring_view entry_name(std::wstring_view entry) {
  const std::size_t eq = entry.find(L'=', 1);
  return eq == std::wstring_view::npos ? entry : entry.substr(0, eq);
}

// The launcher's own environment without the names the overlay sets, then the
// overlay (its last entry of a name wins), sorted by name as the system keeps it.
Result<std::wstring> environment_block(const std::vector<std::pair<std::string, std::string>>& overlay) {
  std::vector<std::pair<std::wstring, std::wstring>> added;
  for (const auto& [name, value] : overlay) {
    // "=" cannot be part of a name and NUL would end the entry early.
    if (name.empty() || name.find('=') != std::string::npos || has_nul(name) || has_nul(value))
      return fail(os_error(ERROR_INVALID_PARAMETER));
    std::wstring wide_name = widen(name);
    std::erase_if(added, [&](const auto& old) { return names_equal(old.first, wide_name); });
    added.emplace_back(std::move(wide_name), widen(value));
  }

  std::vector<std::wstring> inherited;
  if (wchar_t* own = ::GetEnvironmentStringsW()) {
    for (const wchar_t* p = own; *p; p += std::wcslen(p) + 1) inherited.emplace_back(p);
    ::FreeEnvironmentStringsW(own);
  }
  std::vector<std::wstring> entries = overlay_environment(
      std::move(inherited), added, [](const std::wstring& entry) { return entry_name(entry); }, names_equal);
  std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    const std::wstring_view na = entry_name(a), nb = entry_name(b);
    return ::CompareStringOrdinal(na.data(), static_cast<int>(na.size()), nb.data(), static_cast<int>(nb.size()),
                                  TRUE) == CSTR_LESS_THAN;
  });

  std::wstring block;
  for (const auto& entry : entries) {
    block += entry;
    block += L'\0';
  }
  // An empty block still needs its two terminators.
  if (entries.empty()) block += L'\0';
  block += L'\0';
  return block;
}

Result<std::wstring> full_path_of(const fs::path& path) {
  const std::wstring& text = path.native();
  const DWORD needed = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return fail(last_os_error());
  std::wstring full(needed, L'\0');
  const DWORD written = ::GetFullPathNameW(text.c_str(), needed, full.data(), nullptr);
  if (written == 0 || written >= needed) return fail(last_os_error());
  full.resize(written);
  return full;
}

// An inheritable copy of a handle, for exactly one child.
Result<Handle> inheritable_copy(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
    return fail(last_os_error());
  return Handle(copy);
}

// One of the launcher's own standard handles for the child, or none when the
// launcher has none (a window process) or it cannot be handed on.
Handle own_standard_handle(DWORD which) {
  const HANDLE own = ::GetStdHandle(which);
  if (own == nullptr || own == INVALID_HANDLE_VALUE) return Handle();
  auto copy = inheritable_copy(own);
  return copy ? std::move(*copy) : Handle();
}

// The null device as an inheritable handle: a child that must not read the launcher's input.
Handle null_input_handle() {
  const HANDLE device = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return Handle();
  Handle own(device);
  auto copy = inheritable_copy(own.get());
  return copy ? std::move(*copy) : Handle();
}

struct Pipe {
  Handle read;
  Handle write;  // inheritable, handed to the child
};

Result<Pipe> open_pipe() {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  // Both ends start non-inheritable; only a copy of the write end goes to the child.
  if (!::CreatePipe(&read, &write, nullptr, 64 * 1024)) return fail(last_os_error());
  Pipe pipe{Handle(read), Handle()};
  Handle own_write(write);
  TRY_ASSIGN(pipe.write, inheritable_copy(own_write.get()));
  return pipe;
}

class AttributeList {
public:
  AttributeList() = default;
  ~AttributeList() {
    if (initialised_) ::DeleteProcThreadAttributeList(list());
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;

  // Restricts inheritance to `handles`: a child started by another thread at the
  // same moment cannot pick up this child's pipe ends, and this child gets nothing else.
  Status inherit_only(std::vector<HANDLE>& handles) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) return fail(last_os_error());
    initialised_ = true;
    if (!::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                     handles.size() * sizeof(HANDLE), nullptr, nullptr))
      return fail(last_os_error());
    return {};
  }
  LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()); }

private:
  std::vector<unsigned char> storage_;
  bool initialised_ = false;
};

// The one job of the launcher's tool runs. Its handle is never closed: the
// system closes it when the launcher ends, however it ends, and that ends every
// process in the job. Nothing inherits it (handles are inherited by list only).
Result<HANDLE> launcher_job() {
  struct Job {
    HANDLE handle = nullptr;
    DWORD error = 0;
  };
  static const Job job = [] {
    Job made;
    made.handle = ::CreateJobObjectW(nullptr, nullptr);
    if (made.handle == nullptr) {
      made.error = ::GetLastError();
      return made;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(made.handle, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      made.error = ::GetLastError();
      ::CloseHandle(made.handle);
      made.handle = nullptr;
    }
    return made;
  }();
  if (job.handle == nullptr) return fail(os_error(static_cast<int>(job.error)));
  return job.handle;
}

bool ends_with_ci(std::wstring_view text, std::wstring_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::wstring_view tail = text.substr(text.size() - suffix.size());
  return names_equal(tail, suffix);
}

}  // namespace

// Closing the process handle neither waits for the child nor ends it.
void Process::release() {
  output_.close();
  errors_.close();
  if (native_ != -1 && native_ != 0) ::CloseHandle(windows::from_native(native_));
  native_ = -1;
  id_ = 0;
  exit_code_.reset();
}

Result<std::optional<int>> Process::try_wait() { return wait_for(std::chrono::milliseconds(0)); }

Result<std::optional<int>> Process::wait_for(std::chrono::milliseconds limit) {
  if (exit_code_) return exit_code_;
  if (native_ == -1 || native_ == 0) return fail(os_error(ERROR_INVALID_HANDLE));
  const HANDLE process = windows::from_native(native_);
  // INFINITE is 0xFFFFFFFF: a longer limit waits just short of it.
  const auto count = limit.count();
  const DWORD milliseconds = count <= 0 ? 0 : count >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(count);
  // Asking for the exit code alone cannot tell a running child from one that
  // ended with code 259 (STILL_ACTIVE); the wait can.
  switch (::WaitForSingleObject(process, milliseconds)) {
    case WAIT_TIMEOUT: return std::optional<int>();
    case WAIT_OBJECT_0: break;
    default: return fail(last_os_error());
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return fail(last_os_error());
  // The status as a signed 32-bit number: a crash such as 0xC0000005 is negative.
  exit_code_ = static_cast<int>(code);
  return exit_code_;
}

Result<Process> start_process(const ProcessSpec& launch) {
  for (const auto& argument : launch.arguments)
    if (has_nul(argument)) return fail(os_error(ERROR_INVALID_PARAMETER));

  // The program by its full name: no search of PATH or of the child's folder,
  // and a relative name means the launcher's current folder.
  TRY_ASSIGN(const std::wstring program, full_path_of(launch.program));
  // A batch file would run through cmd.exe, whose parsing of "%", "^" and "&"
  // no quoting can make safe for arbitrary arguments.
  if (ends_with_ci(program, L".bat") || ends_with_ci(program, L".cmd")) return fail(os_error(ERROR_BAD_EXE_FORMAT));

  // The program name is taken up to the next quote, without escapes, and
  // Windows names cannot hold a quote.
  std::wstring command_line = L"\"" + program + L"\"";
  for (const auto& argument : launch.arguments) {
    command_line += L' ';
    append_quoted(command_line, widen(argument));
  }

  std::wstring working_folder;
  if (!launch.working_folder.empty()) {
    TRY_ASSIGN(working_folder, full_path_of(launch.working_folder));
  }
  TRY_ASSIGN(std::wstring environment, environment_block(launch.environment));

  Pipe out;
  Pipe err;
  Handle child_output;
  Handle child_errors;
  if (launch.capture_output) {
    TRY_ASSIGN(out, open_pipe());
    TRY_ASSIGN(err, open_pipe());
  } else {
    child_output = own_standard_handle(STD_OUTPUT_HANDLE);
    child_errors = own_standard_handle(STD_ERROR_HANDLE);
  }
  Handle child_input = launch.null_input ? null_input_handle() : own_standard_handle(STD_INPUT_HANDLE);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = child_input.get();
  startup.StartupInfo.hStdOutput = launch.capture_output ? out.write.get() : child_output.get();
  startup.StartupInfo.hStdError = launch.capture_output ? err.write.get() : child_errors.get();

  std::vector<HANDLE> inherited;
  for (HANDLE h : {startup.StartupInfo.hStdInput, startup.StartupInfo.hStdOutput, startup.StartupInfo.hStdError})
    if (h != nullptr && h != INVALID_HANDLE_VALUE) inherited.push_back(h);

  HANDLE job = nullptr;
  if (launch.end_with_launcher) {
    TRY_ASSIGN(job, launcher_job());
  }

  AttributeList attributes;
  DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;
  // Suspended until it is in the job, so nothing it starts can escape it.
  if (job != nullptr) flags |= CREATE_SUSPENDED;
  if (!inherited.empty()) {
    TRY_STATUS(attributes.inherit_only(inherited));
    startup.lpAttributeList = attributes.list();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }

  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, inherited.empty() ? FALSE : TRUE,
                        flags, environment.data(), working_folder.empty() ? nullptr : working_folder.c_str(),
                        &startup.StartupInfo, &started))
    return fail(last_os_error());
  if (job != nullptr) {
    if (!::AssignProcessToJobObject(job, started.hProcess)) {
      const Error error = last_os_error();
      // It never ran a single instruction.
      ::TerminateProcess(started.hProcess, 1);
      ::CloseHandle(started.hThread);
      ::CloseHandle(started.hProcess);
      return fail(error);
    }
    if (::ResumeThread(started.hThread) == static_cast<DWORD>(-1)) {
      const Error error = last_os_error();
      ::TerminateProcess(started.hProcess, 1);
      ::CloseHandle(started.hThread);
      ::CloseHandle(started.hProcess);
      return fail(error);
    }
  }
  ::CloseHandle(started.hThread);

  // The launcher's copies of the child's ends must go, or the readers never see the end.
  out.write.reset();
  err.write.reset();
  File output;
  File errors;
  if (launch.capture_output) {
    output = File(windows::to_native(out.read.release()));
    errors = File(windows::to_native(err.read.release()));
  }
  return Process(windows::to_native(started.hProcess), started.dwProcessId, std::move(output), std::move(errors));
}

}  // namespace morvanta::platform
