/*
 * Turns the end of a log file into display text without loading the whole file. read_log_tail
 * reads a window of fixed size, drops a first line that the window cut, and hands the rest to
 * tail_log_lines, which walks backwards from the end; the newest-first result is then reversed for
 * display.
 */
#include "view/log_tail.h"

#include <algorithm>
#include <cstdint>

#include "base/text.h"
#include "platform/platform.h"

namespace morvanta {

namespace {

constexpr std::uint64_t kLogWindow = 65536;
constexpr std::size_t kLogLines = 200;
constexpr std::size_t kLogLineCharacters = 512;

}  // namespace

Result<std::string> read_log_tail(const std::filesystem::path& log) {
  TRY_ASSIGN(platform::File file, platform::open_file(log, platform::OpenMode::read));
  TRY_ASSIGN(const std::uint64_t length, file.size());
  // One read of the window plus the byte before it, which tells whether the
  // window starts at a line start (then its first line is whole and stays).
  const bool cut = length > kLogWindow;
  // For a length of 70000, start is 70000 - 65536 - 1 = 4463 and the buffer holds 65537 bytes.
  const std::uint64_t start = cut ? length - kLogWindow - 1 : 0;
  TRY_STATUS(file.seek(static_cast<std::int64_t>(start), platform::File::SeekFrom::begin));
  std::string bytes(static_cast<std::size_t>(std::min(length, kLogWindow + 1)), '\0');
  std::size_t filled = 0;
  // A read may return less than was asked for, and the file may have shrunk since its size was
  // taken; the resize below then drops the unfilled zeros.
  while (filled < bytes.size()) {
    TRY_ASSIGN(const std::size_t got, file.read(bytes.data() + filled, bytes.size() - filled));
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  std::string_view window = bytes;
  if (cut && !window.empty()) {
    const char before = window.front();
    window.remove_prefix(1);
    if (before != '\r' && before != '\n') {
      // The window began inside a line: drop that partial line.
      const std::size_t end = window.find_first_of("\r\n");
      // A window without a line break stays whole, so one very long line still shows something.
      if (end != std::string_view::npos) window.remove_prefix(end + 1);
    }
  }
  std::vector<std::string> lines = tail_log_lines(utf8_lossy(window), kLogLines);
  std::reverse(lines.begin(), lines.end());
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

std::vector<std::string> tail_log_lines(std::string_view text, std::size_t count) {
  std::vector<std::string> lines;
  std::size_t end = text.size();
  while (lines.size() < count) {
    // At end 0, end - 1 would wrap round and search the whole text again. The empty piece inside a
    // CR LF pair is skipped below.
    const std::size_t separator = end == 0 ? std::string_view::npos : text.find_last_of("\r\n", end - 1);
    const std::size_t begin = separator == std::string_view::npos ? 0 : separator + 1;
    const std::string_view piece = text.substr(begin, end - begin);
    if (!piece.empty()) {
      std::size_t at = 0;
      std::size_t characters = 0;
      // Counts code points, not bytes, so the cut falls between characters.
      while (at < piece.size() && characters < kLogLineCharacters) {
        at += decode_code_point(piece, at).length;
        ++characters;
      }
      std::string line(piece.substr(0, at));
      if (at < piece.size()) line += "\u2026";
      lines.push_back(std::move(line));
    }
    if (separator == std::string_view::npos) break;
    end = separator;
  }
  return lines;
}

}  // namespace morvanta
