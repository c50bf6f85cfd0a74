/*
 * Creates or refreshes the desktop shortcut by running a fixed script in the platform's own shell.
 * create_desktop_shortcut checks the installation, takes its lock and makes sure the launcher copy
 * exists; shortcut_invocation then picks the PowerShell or /bin/sh command, and
 * run_shortcut_command starts it and waits for its end. The paths travel in environment variables,
 * not in the script text, so a quote or dollar sign in a folder name cannot change the script.
 * Each script fills a temporary file on the desktop and moves it to the final name last, so a
 * failure before that leaves an existing shortcut as it was.
 */
#include "update/shortcut.h"

#include <chrono>
#include <exception>
#include <system_error>
#include <thread>

#include "base/text.h"
#include "core/files.h"
#include "core/launcher.h"
#include "install/layout.h"
#include "platform/platform.h"

namespace morvanta {

namespace {

constexpr std::string_view kManaged = "Desktop shortcuts are managed by TarvexLauncher.";
constexpr std::string_view kNotInstalled = "Install the launcher before creating its desktop shortcut.";
constexpr std::string_view kCouldNotCreate = "Couldn't create the desktop shortcut. {}";

// The trap catches a terminating error from anywhere in the script, prints its bare message and
// exits with 1. The script sets ErrorActionPreference to Stop so that failing cmdlets end up here
// too instead of letting the script run on.
constexpr std::string_view kTrapLine = "trap { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }";

// Begins with a line break, as the trap line before it has none of its own.
constexpr std::string_view kPowerShellScript = R"PS(
$ErrorActionPreference = 'Stop'
$desktop = [Environment]::GetFolderPath('DesktopDirectory')
if ([string]::IsNullOrEmpty($desktop) -or -not (Test-Path -LiteralPath $desktop -PathType Container)) {
  throw 'Your desktop folder could not be found.'
}
$target = $env:MORVANTA_SHORTCUT_TARGET
$directory = $env:MORVANTA_SHORTCUT_DIRECTORY
$final = Join-Path $desktop 'Morvanta Brisquel Tarvex.lnk'
$temporary = Join-Path $desktop ([Guid]::NewGuid().ToString('N') + '.lnk')
$shell = $null
try {
  $shell = New-Object -ComObject WScript.Shell
  if (Test-Path -LiteralPath $final) {
    $existing = $shell.CreateShortcut($final)
    $existingTarget = $existing.TargetPath
    [void][Runtime.InteropServices.Marshal]::ReleaseComObject($existing)
    if (-not [string]::Equals($existingTarget, $target, [StringComparison]::OrdinalIgnoreCase)) {
      throw 'A different desktop shortcut already uses this name. Rename it, then try again.'
    }
  }
  $shortcut = $shell.CreateShortcut($temporary)
  $shortcut.TargetPath = $target
  $shortcut.Arguments = ''
  $shortcut.WorkingDirectory = $directory
  $shortcut.IconLocation = $target + ',0'
  $shortcut.Description = 'Open the Morvanta Brisquel Tarvex launcher'
  $shortcut.Save()
  [void][Runtime.InteropServices.Marshal]::ReleaseComObject($shortcut)
  if (Test-Path -LiteralPath $final) {
    [IO.File]::Replace($temporary, $final, $null)
  } else {
    [IO.File]::Move($temporary, $final)
  }
} finally {
  if (Test-Path -LiteralPath $temporary) { Remove-Item -LiteralPath $temporary -Force }
  if ($null -ne $shell) { [void][Runtime.InteropServices.Marshal]::ReleaseComObject($shell) }
}
)PS";

// The same steps for a desktop entry. The target is recorded in its own key, so
// a later run recognises its own shortcut without parsing the Exec line. Paths
// are case-sensitive here, so the targets are compared exactly.
constexpr std::string_view kShellScript = R"SH(exec </dev/null
set -eu
fail() {
  printf '%s\n' "$1" >&2
  exit 1
}
different='A different desktop shortcut already uses this name. Rename it, then try again.'
nl='
'
cr=$(printf '\r')

desktop=${XDG_DESKTOP_DIR:-}
if [ -z "$desktop" ] && [ -n "${HOME:-}" ]; then
  dirs=${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs
  if [ -f "$dirs" ]; then
    line=$(sed -n 's/^[[:space:]]*XDG_DESKTOP_DIR=//p' "$dirs")
    line=${line##*"$nl"}
    line=${line#\"}
    line=${line%\"}
    case $line in
      '$HOME') desktop=$HOME ;;
      '$HOME'/*) desktop=$HOME/${line#'$HOME'/} ;;
      /*) desktop=$line ;;
    esac
  fi
  if [ -z "$desktop" ]; then desktop=$HOME/Desktop; fi
fi
if [ -z "$desktop" ] || [ ! -d "$desktop" ]; then fail 'Your desktop folder could not be found.'; fi

target=${MORVANTA_SHORTCUT_TARGET:-}
directory=${MORVANTA_SHORTCUT_DIRECTORY:-}
case $target$directory in
  *"$nl"*|*"$cr"*) fail 'The launcher path holds a line break, which a desktop entry cannot hold.' ;;
esac
# Desktop-entry values: backslashes doubled; Exec also quotes its argument and doubles "%".
escaped_target=$(printf '%s' "$target" | sed -e 's/\\/\\\\/g')
escaped_directory=$(printf '%s' "$directory" | sed -e 's/\\/\\\\/g')
exec_target=$(printf '%s' "$target" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')

final=$desktop/Morvanta\ Brisquel\ Tarvex.desktop
if [ -e "$final" ] || [ -L "$final" ]; then
  if [ -L "$final" ] || [ ! -f "$final" ]; then fail "$different"; fi
  existing=$(sed -n 's/^X-Morvanta-Target=//p' "$final")
  existing=${existing%%"$nl"*}
  if [ "$existing" != "$escaped_target" ]; then fail "$different"; fi
fi

id=$(od -An -N16 -tx1 /dev/urandom)
id=$(printf '%s' "$id" | tr -d ' \n')
temporary=$desktop/.$id.desktop
trap 'rm -f "$temporary"' EXIT
set -C
{
  printf '[Desktop Entry]\n'
  printf 'Type=Application\n'
  printf 'Version=1.0\n'
  printf 'Name=Morvanta Brisquel Tarvex\n'
  printf 'Comment=Open the Morvanta Brisquel Tarvex launcher\n'
  printf 'Exec="%s"\n' "$exec_target"
  printf 'Path=%s\n' "$escaped_directory"
  printf 'Terminal=false\n'
  printf 'X-Morvanta-Target=%s\n' "$escaped_target"
} >"$temporary"
chmod 755 "$temporary"
mv -f "$temporary" "$final"
)SH";

// A failed read ends the loop just as the end of the stream does, so the text may be incomplete.
// That is enough here, since it only words a message and the exit code decides between success and
// failure.
std::string read_to_end(platform::File& pipe) {
  std::string text;
  char buffer[4096];
  for (;;) {
    auto n = pipe.read(buffer, sizeof buffer);
    if (!n || *n == 0) break;
    text.append(buffer, *n);
  }
  return text;
}

}  // namespace

std::string powershell_shortcut_command() {
  std::string command(kTrapLine);
  command += '\n';
  command += kPowerShellScript;
  return command;
}

ShortcutCommand powershell_shortcut_invocation(const std::optional<std::string>& system_root) {
  const std::string root = system_root ? *system_root : std::string("C:/Windows");
  ShortcutCommand command;
  command.program = path_from_utf8(root) / "System32/WindowsPowerShell/v1.0/powershell.exe";
  // -NoProfile keeps the user's profile scripts from running first, and -NonInteractive makes a
  // prompt fail instead of waiting for an answer. -Command takes everything after it as the
  // script, so it has to stay the last option.
  command.arguments = {"-NoLogo", "-NoProfile", "-NonInteractive", "-Command", powershell_shortcut_command()};
  return command;
}

std::string desktop_entry_script() { return std::string(kShellScript); }

ShortcutCommand desktop_entry_invocation() {
  // With -c the shell takes the script from its argument, so no script file has to be written and
  // removed.
  return ShortcutCommand{"/bin/sh", {"-c", desktop_entry_script()}};
}

ShortcutCommand shortcut_invocation() {
#ifdef _WIN32
  return powershell_shortcut_invocation(platform::get_environment("SystemRoot"));
#else
  return desktop_entry_invocation();
#endif
}

// Blocks the calling thread until the script ends, with no time limit. The pipes are read to their
// end before the exit code is polled, because a script stuck on a full pipe would never exit.
Status run_shortcut_command(const ShortcutCommand& command, const std::filesystem::path& target,
                            const std::filesystem::path& working_folder) {
  platform::ProcessSpec launch;
  launch.program = command.program;
  launch.arguments = command.arguments;
  // Both scripts spell these two names out in their text, so renaming a constant means changing
  // the scripts as well.
  launch.environment = {{std::string(kShortcutTargetVariable), path_text(target)},
                        {std::string(kShortcutDirectoryVariable), path_text(working_folder)}};
  launch.capture_output = true;
  launch.null_input = true;
  TRY_ASSIGN(platform::Process child, platform::start_process(launch));

  // Both pipes are drained at once, so a chatty script can never block on a full one.
  platform::File errors_pipe = child.take_errors();
  platform::File output_pipe = child.take_output();
  // Written by the reader thread and read here only after the join, so it needs no lock.
  std::string errors;
  std::thread error_reader;
  try {
    error_reader = std::thread([&] { errors = read_to_end(errors_pipe); });
  } catch (const std::exception&) {
    // No second thread: the script prints little, so reading one pipe after the other serves.
  }
  // The text is dropped; the pipe is read only so that the script can finish its writes.
  read_to_end(output_pipe);
  // Not joinable means that the thread's constructor threw and the assignment never took place, so
  // the error pipe is still unread.
  if (error_reader.joinable()) {
    error_reader.join();
  } else {
    errors = read_to_end(errors_pipe);
  }

  int code = 0;
  for (;;) {
    // The result is an error, an empty optional while the script still runs, or the exit code.
    // Both pipes have ended by now, so the wait is usually short.
    auto status = child.try_wait();
    if (!status) return fail(std::move(status).error());
    if (status->has_value()) {
      code = **status;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (code == 0) return {};
  // A script that prints "Your desktop folder could not be found." gives "Couldn't create the
  // desktop shortcut. Your desktop folder could not be found."; trimming removes the line break
  // printed after the message.
  return fail(fill(kCouldNotCreate, {trim_white(utf8_lossy(errors))}));
}

Status create_desktop_shortcut(const std::filesystem::path& installation_folder,
                               const std::filesystem::path& running_launcher) {
  if (is_externally_managed()) return fail(std::string(kManaged));
  if (!is_setup_complete(installation_folder)) return fail(std::string(kNotInstalled));
  // Held until the script has ended, so that no other holder of the lock can replace or remove the
  // launcher copy between the check below and the shortcut's creation.
  TRY_ASSIGN(const InstallationLock lock, lock_installation(installation_folder));

  const std::filesystem::path target = InstallLayout(installation_folder).launcher_copy();
  std::error_code ec;
  // An existing copy is kept whatever its version. With the error code, a failed lookup counts as
  // a missing file instead of throwing.
  if (!std::filesystem::is_regular_file(target, ec)) {
    TRY_STATUS(install_launcher_copy(running_launcher, installation_folder));
  }
  // The shortcut names the installation's copy, not running_launcher, so it still works after the
  // file the user started has been moved or deleted.
  return run_shortcut_command(shortcut_invocation(), target, installation_folder);
}

}  // namespace morvanta
