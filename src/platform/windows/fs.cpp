// Win32 implementation of the file, lock, link and environment services.
#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <vector>

#include "platform/windows/win32.h"

namespace morvanta::platform {

using windows::Handle;
using windows::narrow;
using windows::system_path;
using windows::widen;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kNameSurrogateBit = 0x20000000;

HANDLE handle_of(const File& file) { return windows::from_native(file.native()); }

// Opens a path for looking at it only: folders too, links followed or not.
Handle open_for_attributes(const fs::path& path, bool follow_links) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (!follow_links) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  return Handle(::CreateFileW(system_path(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                              OPEN_EXISTING, flags, nullptr));
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_separator(char c) { return c == '\\' || c == '/'; }

// "server\share" (and anything after) with both parts present; `any_separator`
// is false inside extended-length paths, which take only backslashes.
bool is_server_share(std::string_view rest, bool any_separator) {
  auto sep = [&](char c) { return any_separator ? is_separator(c) : c == '\\'; };
  std::size_t i = 0;
  while (i < rest.size() && !sep(rest[i])) ++i;
  if (i == 0 || i == rest.size()) return false;
  const std::size_t share_start = ++i;
  while (i < rest.size() && !sep(rest[i])) ++i;
  return i > share_start;
}

// \\server or \\server\: two separators, a name, at most one separator after it.
bool is_server_root(std::wstring_view text) {
  auto sep = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (text.size() < 3 || !sep(text[0]) || !sep(text[1])) return false;
  std::size_t end = 2;
  while (end < text.size() && !sep(text[end])) ++end;
  const std::wstring_view name = text.substr(2, end - 2);
  if (name.empty() || name == L"?" || name == L".") return false;
  return end == text.size() || end + 1 == text.size();
}

}  // namespace

std::string os_error_message(int os_code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(os_code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer) {
    std::wstring_view message(buffer, length);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
      message.remove_suffix(1);
    text = narrow(message);
  }
  if (buffer) ::LocalFree(buffer);
  if (text.empty()) text = "Unknown error";
  return text + " (os error " + std::to_string(os_code) + ")";
}

Error last_os_error() { return os_error(static_cast<int>(::GetLastError())); }

// ---------------------------------------------------------------- File

bool File::is_open() const { return native_ != -1 && native_ != 0; }

void File::close() {
  if (is_open()) ::CloseHandle(handle_of(*this));
  native_ = -1;
}

Result<std::size_t> File::read(void* buffer, std::size_t size) {
  const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!::ReadFile(handle_of(*this), buffer, chunk, &got, nullptr)) {
    const DWORD code = ::GetLastError();
    // The write end of a pipe was closed: that is the end of the stream.
    if (code == ERROR_BROKEN_PIPE) return std::size_t{0};
    return fail(os_error(static_cast<int>(code)));
  }
  return static_cast<std::size_t>(got);
}

Status File::write_all(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(handle_of(*this), p, chunk, &written, nullptr)) return fail(last_os_error());
    if (written == 0) return fail(os_error(ERROR_WRITE_FAULT));
    p += written;
    size -= written;
  }
  return {};
}

Status File::sync() {
  if (!::FlushFileBuffers(handle_of(*this))) return fail(last_os_error());
  return {};
}

// Windows writes out on its own schedule; FlushFileBuffers waits for it all.
void File::start_writeback() {}

Result<std::uint64_t> File::size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle_of(*this), &size)) return fail(last_os_error());
  return static_cast<std::uint64_t>(size.QuadPart);
}

Result<std::uint64_t> File::seek(std::int64_t offset, SeekFrom from) {
  const DWORD method = from == SeekFrom::begin ? FILE_BEGIN : from == SeekFrom::current ? FILE_CURRENT : FILE_END;
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER at{};
  if (!::SetFilePointerEx(handle_of(*this), distance, &at, method)) return fail(last_os_error());
  return static_cast<std::uint64_t>(at.QuadPart);
}

Result<File> open_file(const fs::path& path, OpenMode mode) {
  DWORD access = 0;
  DWORD disposition = 0;
  switch (mode) {
    case OpenMode::read: access = GENERIC_READ; disposition = OPEN_EXISTING; break;
    case OpenMode::write_truncate: access = GENERIC_WRITE; disposition = CREATE_ALWAYS; break;
    case OpenMode::write_new: access = GENERIC_WRITE; disposition = CREATE_NEW; break;
    // Append-only access makes every write land at the end, whoever else writes.
    case OpenMode::append_existing:
      access = FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
      disposition = OPEN_EXISTING;
      break;
    case OpenMode::read_write_create: access = GENERIC_READ | GENERIC_WRITE; disposition = OPEN_ALWAYS; break;
    case OpenMode::read_regular: access = GENERIC_READ; disposition = OPEN_EXISTING; break;
  }
  // Null security attributes: the handle is not inheritable, so no child keeps
  // the installation lock or a log open. Others may read, write and delete.
  HANDLE handle = ::CreateFileW(system_path(path).c_str(), access, kShareAll, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(last_os_error());
  File file(windows::to_native(handle));
  // Opening a pipe never waits here (a busy one fails at once); one that opens
  // is refused by its type, as is a device (CON, NUL, \\.\ paths).
  if (mode == OpenMode::read_regular && ::GetFileType(handle) != FILE_TYPE_DISK)
    return fail(not_a_regular_file(::GetFileType(handle) == FILE_TYPE_PIPE ? NotRegular::fifo : NotRegular::device));
  return file;
}

Status try_lock_exclusive(File& file) {
  // Byte-range locks belong to the handle: a second handle in this process
  // conflicts too, and closing the handle (or the process ending) releases it.
  OVERLAPPED whole_file{};
  if (!::LockFileEx(handle_of(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                    &whole_file))
    return fail(last_os_error());
  return {};
}

Status replace_file(const fs::path& from, const fs::path& to) {
  if (!::MoveFileExW(system_path(from).c_str(), system_path(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail(last_os_error());
  return {};
}

Status replace_file_unsynced(const fs::path& from, const fs::path& to) { return replace_file(from, to); }

Status sync_folder(const fs::path& folder) {
  const fs::path target = folder.empty() ? fs::path(L".") : folder;
  Handle handle(::CreateFileW(system_path(target).c_str(), FILE_LIST_DIRECTORY, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return fail(last_os_error());
  // NTFS journals folder entries itself and the moves are write-through; a
  // folder cannot be flushed without write access, so nothing more is done.
  return {};
}

bool is_sharing_violation(const Error& error) {
  const int code = error.os_code();
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

namespace {

// The link kind alone costs one query; the details of what is no link a second.
Result<EntryFacts> examine(const fs::path& path, bool details) {
  EntryFacts facts;
  // A network server's root holds shares, not files: it cannot be opened, and
  // callers that walk up from a share reach it.
  if (is_server_root(path.native())) {
    facts.link = LinkKind::none;
    facts.folder = true;
    return facts;
  }
  Handle handle = open_for_attributes(path, false);
  if (!handle.valid()) {
    const DWORD code = ::GetLastError();
    // A missing ancestor, or an ancestor that is a file, means nothing is here.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY) return facts;
    return fail(os_error(static_cast<int>(code)));
  }
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &info, sizeof info))
    return fail(last_os_error());
  if (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Name surrogates (symbolic links, junctions, mount points) redirect the path;
    // other reparse points (cloud files, dedup) are data that the system serves.
    facts.link = (info.ReparseTag & kNameSurrogateBit) ? LinkKind::folder_link : LinkKind::other_reparse;
    return facts;
  }
  facts.link = LinkKind::none;
  if (!details) return facts;
  FILE_STANDARD_INFO standard{};
  if (!::GetFileInformationByHandleEx(handle.get(), FileStandardInfo, &standard, sizeof standard))
    return fail(last_os_error());
  facts.folder = standard.Directory != FALSE;
  facts.regular = !facts.folder && ::GetFileType(handle.get()) == FILE_TYPE_DISK;
  if (facts.regular) facts.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  return facts;
}

}  // namespace

Result<EntryFacts> examine_entry(const fs::path& path) { return examine(path, true); }

Result<FileIdentity> file_identity(const fs::path& path) {
  Handle handle = open_for_attributes(path, true);
  if (!handle.valid()) return fail(last_os_error());
  BY_HANDLE_FILE_INFORMATION which{};
  FILE_BASIC_INFO times{};
  if (!::GetFileInformationByHandle(handle.get(), &which) ||
      !::GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &times, sizeof times))
    return fail(last_os_error());
  // Times count 100 ns steps since 1601; counted from 1970 they fit in nanoseconds.
  constexpr std::int64_t kFrom1601To1970 = 116'444'736'000'000'000;
  FileIdentity identity;
  identity.device = which.dwVolumeSerialNumber;
  identity.inode = (static_cast<std::uint64_t>(which.nFileIndexHigh) << 32) | which.nFileIndexLow;
  identity.size = (static_cast<std::uint64_t>(which.nFileSizeHigh) << 32) | which.nFileSizeLow;
  identity.modified_ns = (times.LastWriteTime.QuadPart - kFrom1601To1970) * 100;
  identity.changed_ns = (times.ChangeTime.QuadPart - kFrom1601To1970) * 100;
  return identity;
}

Result<LinkKind> examine_link(const fs::path& path) {
  TRY_ASSIGN(const EntryFacts facts, examine(path, false));
  return facts.link;
}

Result<fs::path> canonical_path(const fs::path& path) {
  Handle handle = open_for_attributes(path, true);
  if (!handle.valid()) return fail(last_os_error());
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return fail(last_os_error());
    // A too small buffer gives the size needed, terminator included.
    if (length < buffer.size()) {
      buffer.resize(length);
      return fs::path(buffer);
    }
    buffer.resize(length);
  }
}

bool is_absolute_data_folder(std::string_view text) {
  // A drive followed by a root: "C:\" or "C:/". "C:x" is relative to the
  // drive's current folder and "\x" to the current drive; both are refused.
  if (text.size() >= 3 && is_ascii_letter(text[0]) && text[1] == ':' && is_separator(text[2])) return true;
  if (text.size() < 2 || !is_separator(text[0]) || !is_separator(text[1])) return false;
  const std::string_view after = text.substr(2);
  // Extended-length and device forms: "\\?\C:\x", "\\?\UNC\server\share", "\\.\C:\x".
  if (after.size() >= 2 && (after[0] == '?' || after[0] == '.') && after[1] == '\\') {
    const std::string_view rest = after.substr(2);
    if (rest.size() >= 3 && is_ascii_letter(rest[0]) && rest[1] == ':' && rest[2] == '\\') return true;
    if (rest.size() >= 4 && (rest.substr(0, 3) == "UNC" || rest.substr(0, 3) == "unc") && rest[3] == '\\')
      return is_server_share(rest.substr(4), false);
    return false;
  }
  // A network share: "\\server\share", its root implied.
  return is_server_share(after, true);
}

Result<fs::path> current_executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return fail(last_os_error());
    // A full buffer means the name was cut short.
    if (length < buffer.size()) {
      buffer.resize(length);
      return fs::path(buffer);
    }
    if (buffer.size() >= 32768) return fail(os_error(ERROR_INSUFFICIENT_BUFFER));
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> process_arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!list) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(narrow(list[i]));
  ::LocalFree(list);
  return arguments;
}

Status open_with_default_handler(const std::string& target) {
  // Some handlers run through COM; the thread may be any worker.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring wide = widen(target);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // No message box of the shell's own: the caller reports the error. NOASYNC
  // lets a worker thread end right after the call without cutting the hand-over.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  const BOOL started = ::ShellExecuteExW(&info);
  const DWORD code = ::GetLastError();
  if (SUCCEEDED(com)) ::CoUninitialize();
  if (!started) return fail(os_error(static_cast<int>(code != ERROR_SUCCESS ? code : ERROR_NO_ASSOCIATION)));
  return {};
}

Status make_executable(const fs::path& path) {
  // Windows decides by the name, not by a mode bit; the file must still exist.
  if (::GetFileAttributesW(system_path(path).c_str()) == INVALID_FILE_ATTRIBUTES) return fail(last_os_error());
  return {};
}

std::optional<std::string> get_environment(std::string_view name) {
  const std::wstring wide_name = widen(name);
  std::wstring buffer(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      // Zero with no error is a variable set to the empty value.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // A too small buffer gives the size needed, terminator included.
    if (length < buffer.size()) {
      buffer.resize(length);
      return narrow(buffer);
    }
    buffer.resize(length);
  }
}

bool environment_names_equal(std::string_view a, std::string_view b) {
  const std::wstring wa = widen(a), wb = widen(b);
  return ::CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()),
                                TRUE) == CSTR_EQUAL;
}

void prepare_standard_streams() {
  // Text mode would turn every "\n" into "\r\n" and cut binary output short at
  // a 0x1A byte. A process without standard streams has nothing to change.
  std::fflush(stdout);
  std::fflush(stderr);
  for (std::FILE* stream : {stdout, stderr}) {
    const int fd = _fileno(stream);
    if (fd >= 0 && _get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2) _setmode(fd, _O_BINARY);
  }
}

}  // namespace morvanta::platform
