#pragma once
// The desktop shortcut to an installation's launcher copy. A small script writes
// it, so that the desktop's own conventions decide the file's form: Windows
// PowerShell with the shell's shortcut object on Windows, a POSIX shell writing
// a desktop entry into the XDG desktop folder elsewhere. Both scripts take the
// same two environment variables and report a failure as exit code 1 with
// one message on standard error; the final file is touched only in the last step.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace morvanta {

inline constexpr std::string_view kWindowsShortcutName = "Morvanta Brisquel Tarvex.lnk";
inline constexpr std::string_view kDesktopEntryName = "Morvanta Brisquel Tarvex.desktop";
inline constexpr std::string_view kShortcutTargetVariable = "MORVANTA_SHORTCUT_TARGET";
inline constexpr std::string_view kShortcutDirectoryVariable = "MORVANTA_SHORTCUT_DIRECTORY";

// Creates or refreshes the shortcut for the installation's launcher copy,
// putting that copy in place first when it is missing. Holds the installation lock.
Status create_desktop_shortcut(const std::filesystem::path& installation_folder,
                               const std::filesystem::path& running_launcher);

// ---- the pieces, exposed for their tests

struct ShortcutCommand {
  std::filesystem::path program;
  std::vector<std::string> arguments;
};

// Windows: the PowerShell command text (the trap line, then the script).
std::string powershell_shortcut_command();
// Windows: PowerShell under SystemRoot ("C:/Windows" when unset) with its arguments.
ShortcutCommand powershell_shortcut_invocation(const std::optional<std::string>& system_root);

// Elsewhere: the shell script and its invocation through /bin/sh.
std::string desktop_entry_script();
ShortcutCommand desktop_entry_invocation();

// The shortcut command of this platform.
ShortcutCommand shortcut_invocation();

// Runs a shortcut command with the target and working folder in the two
// variables. Exit code 0 is success; anything else gives "Couldn't create the
// desktop shortcut. {}" with the trimmed standard error.
Status run_shortcut_command(const ShortcutCommand& command, const std::filesystem::path& target,
                            const std::filesystem::path& working_folder);

}  // namespace morvanta
