// The desktop shortcut: the shell script in a temporary home folder, the
// command contract, the checks before anything runs, and the Windows text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/files.h"
#include "install/layout.h"
#include "platform/platform.h"
#include "support/scoped_env.h"
#include "support/test_support.h"
#include "update/shortcut.h"

namespace morvanta {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::ScopedEnv;
using test::TempFolder;
using test::write_text;

// The full error text as run_shortcut_command builds it: a fixed first sentence, then what the
// script wrote to standard error. The tests compare it with full_text(), so a change of wording in
// the script breaks them too.
constexpr std::string_view kNoDesktop = "Couldn't create the desktop shortcut. Your desktop folder could not be found.";
constexpr std::string_view kConflict =
    "Couldn't create the desktop shortcut. A different desktop shortcut already uses this name. Rename it, then "
    "try again.";

// A desktop-entry string value with its escapes undone.
std::string unescape_value(std::string_view value) {
  // Works from left to right and uses up both characters of an escape at once. Text made of two
  // backslashes and an "s" therefore gives a backslash and an "s", not a backslash and a space.
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash in the last position has nothing to escape, so it is kept as a plain character.
    // The test also keeps value[++i] below inside the text.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      // This branch turns a doubled backslash into one. An escape that is not listed above loses
      // its backslash and keeps its letter.
      default: out += next; break;
    }
  }
  return out;
}

// The program an Exec value starts: one quoted argument, as a desktop reads it.
std::string exec_program(std::string_view value) {
  // An Exec value is escaped twice, and the order of undoing matters: first the string escapes of
  // the entry format, then the quoting of the argument. A dollar sign in the path stands in the
  // file as two backslashes and "$"; this step leaves one backslash and "$", and the loop below
  // leaves "$".
  const std::string quoted = unescape_value(value);
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // a string. A malformed value is recorded as a failure and the reading goes on.
  EXPECT_TRUE(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"') << quoted;
  std::string argument;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    const char c = quoted[i];
    // The loop leaves out the outer quotes, so quoted[i + 1] is at worst the closing quote and
    // stays in range. Inside the quotes a backslash counts as an escape only before one of these
    // four characters.
    if (c == '\\' && std::string_view("\"`$\\").find(quoted[i + 1]) != std::string_view::npos) {
      argument += quoted[++i];
    } else {
      // The four special characters must not stand bare inside the quotes. A single backslash
      // before some other character fails here as well, since the backslash is one of the four.
      EXPECT_TRUE(std::string_view("\"`$\\").find(c) == std::string_view::npos) << "unescaped " << c;
      argument += c;
    }
  }
  std::string program;  // field codes: "%%" is a percent sign, nothing else may follow "%"
  for (std::size_t i = 0; i < argument.size(); ++i) {
    if (argument[i] == '%') {
      // The index moves on to the second percent sign, which the line after this block appends.
      // "100%%_" thus becomes "100%_".
      EXPECT_TRUE(i + 1 < argument.size() && argument[i + 1] == '%') << argument;
      ++i;
    }
    program += argument[i];
  }
  return program;
}

// The leading line break in the prefix ties the key to the start of a line, so a key name inside
// another value does not match. A key on the very first line is not found either, which is fine
// because the group header stands there. An absent key gives "<missing>", which makes the caller's
// comparison fail with a readable text.
std::string key_value(const std::string& entry, std::string_view key) {
  const std::string prefix = "\n" + std::string(key) + "=";
  const auto at = entry.find(prefix);
  if (at == std::string::npos) return "<missing>";
  const auto start = at + prefix.size();
  // When the value is on a last line without a line break, find gives npos; the count is then huge
  // and substr stops at the end of the text.
  return entry.substr(start, entry.find('\n', start) - start);
}

// Sorted, because a directory iterator promises no order. Hidden and temporary files are listed
// too, and the tests rely on that to notice leftovers beside the entry.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(path_text(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the real script against a home folder of its own. Members are built in the order they are
// declared, so dir_ has to come before the paths made from it, and home_ before the variable that
// takes its text. Both XDG variables are unset, so settings of the machine that runs the tests
// can't redirect the desktop folder.
class DesktopEntryScript : public ::testing::Test {
protected:
  // Only the desktop folder is created. The target and its folder don't exist on disk, so a
  // successful run shows that the script takes both paths as given.
  void SetUp() override { fs::create_directories(desktop_); }
  Status run(const fs::path& target, const fs::path& folder) {
    return run_shortcut_command(desktop_entry_invocation(), target, folder);
  }
  Status run() { return run(target_, install_); }
  std::string entry() const { return read_text(desktop_ / kDesktopEntryName); }

  TempFolder dir_;
  fs::path home_ = dir_ / "home";
  fs::path desktop_ = home_ / "Desktop";
  fs::path install_ = dir_ / "Games" / "Morvanta";
  fs::path target_ = install_ / "Morvanta Brisquel Launcher";
  ScopedEnv home_env_{"HOME", home_.c_str()};
  ScopedEnv xdg_desktop_{"XDG_DESKTOP_DIR", nullptr};
  ScopedEnv xdg_config_{"XDG_CONFIG_HOME", nullptr};
};

TEST_F(DesktopEntryScript, CreatesTheEntryAndRewritesItForTheSameTarget) {
  ASSERT_TRUE(run()) << run().error().full_text();
  // The whole file is compared, so the order of the keys counts as well. The paths stand here as
  // they are; AwkwardPathsSurviveTheEntryFormat covers those that need escapes.
  const std::string expected = "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Version=1.0\n"
                               "Name=Morvanta Brisquel Tarvex\n"
                               "Comment=Open the Morvanta Brisquel Tarvex launcher\n"
                               "Exec=\"" + path_text(target_) + "\"\n"
                               "Path=" + path_text(install_) + "\n"
                               "Terminal=false\n"
                               "X-Morvanta-Target=" + path_text(target_) + "\n";
  EXPECT_EQ(entry(), expected);
  // This is mode 0755: 0700 for the owner, 0050 for the group and 0005 for others. The mask leaves
  // out bits beyond the nine permission bits.
  EXPECT_EQ(fs::status(desktop_ / kDesktopEntryName).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                fs::perms::others_exec);
  // The folder holds the entry and nothing else, so the temporary file the script writes first has
  // been moved and not copied.
  EXPECT_EQ(names_in(desktop_), std::vector<std::string>{std::string(kDesktopEntryName)});

  // An entry of ours for the same target is replaced, whatever else it says now.
  write_text(desktop_ / kDesktopEntryName, "[Desktop Entry]\nName=Old\nX-Morvanta-Target=" + path_text(target_) + "\n");
  ASSERT_TRUE(run());
  EXPECT_EQ(entry(), expected);
  EXPECT_EQ(names_in(desktop_), std::vector<std::string>{std::string(kDesktopEntryName)});
}

TEST_F(DesktopEntryScript, LeavesAnotherShortcutOfThatNameAlone) {
  // Puts a real entry for target_ in place. The first case uses it as it stands, and its text is
  // kept for the link case.
  ASSERT_TRUE(run());
  const std::string ours = entry();
  const fs::path final_path = desktop_ / kDesktopEntryName;

  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  // The cases run in this order on the same path, and each starts from what the one before left.
  // That is why the folder case removes a file, and the link case removes a folder with
  // remove_all.
  const std::vector<Case> cases = {
      {"our entry for another target", [] {}},
      {"an entry without our target key",
       [&] { write_text(final_path, "[Desktop Entry]\nExec=\"" + path_text(target_) + "\"\n"); }},
      {"a folder of that name",
       [&] {
         fs::remove(final_path);
         fs::create_directory(final_path);
       }},
      {"a link of that name to our entry",
       [&] {
         fs::remove_all(final_path);
         write_text(dir_ / "elsewhere.desktop", ours);
         fs::create_symlink(dir_ / "elsewhere.desktop", final_path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    // symlink_status looks at the link itself. With status the link case would report a regular
    // file, and a link replaced by a file would go unnoticed.
    const auto before = fs::symlink_status(final_path).type();
    // is_regular_file follows links, so in the link case this reads the entry behind the link and
    // the later check shows that it wasn't written through. For the folder the content stays empty
    // and isn't compared.
    const std::string content = fs::is_regular_file(final_path) ? read_text(final_path) : "";
    // Only the first case asks for another target. The others ask for target_, so what makes them
    // fail is the absent key or the kind of the file, not a different path.
    const fs::path other = std::string_view(c.what).starts_with("our entry") ? dir_ / "Other" / "launcher" : target_;
    auto got = run(other, other.parent_path());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().full_text(), kConflict);
    EXPECT_EQ(fs::symlink_status(final_path).type(), before);
    if (fs::is_regular_file(final_path)) EXPECT_EQ(read_text(final_path), content);
    EXPECT_EQ(names_in(desktop_), std::vector<std::string>{std::string(kDesktopEntryName)});
  }
}

TEST_F(DesktopEntryScript, FindsTheDesktopFolderTheXdgWay) {
  // The user-dirs file names the folder relative to $HOME, or absolutely.
  fs::create_directories(home_ / ".config");
  fs::create_directories(home_ / "Schreibtisch");
  // The comment line and the download key come before the desktop key, so the script has to pick
  // the right line and not just the first one that names a folder.
  write_text(home_ / ".config" / "user-dirs.dirs",
             "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
             "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  // home_/Desktop exists too, from SetUp. The entry landing in Schreibtisch shows that the
  // user-dirs file goes before the default folder.
  ASSERT_TRUE(run());
  EXPECT_TRUE(fs::is_regular_file(home_ / "Schreibtisch" / kDesktopEntryName));

  const fs::path config = dir_ / "config";
  fs::create_directories(dir_ / "Bureau");
  write_text(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + path_text(dir_ / "Bureau") + "\"\n");
  {
    // The file under home_/.config still names Schreibtisch, so an entry in Bureau proves that
    // XDG_CONFIG_HOME replaces that folder. The block ends the override before the next step.
    ScopedEnv xdg_config("XDG_CONFIG_HOME", config.c_str());
    ASSERT_TRUE(run());
    EXPECT_TRUE(fs::is_regular_file(dir_ / "Bureau" / kDesktopEntryName));
  }
  // The variable itself wins over the file.
  fs::create_directories(dir_ / "Escritorio");
  ScopedEnv xdg_desktop("XDG_DESKTOP_DIR", (dir_ / "Escritorio").c_str());
  ASSERT_TRUE(run());
  EXPECT_TRUE(fs::is_regular_file(dir_ / "Escritorio" / kDesktopEntryName));
}

TEST_F(DesktopEntryScript, WithoutADesktopFolderNothingIsWritten) {
  // With the default folder gone and no user-dirs file written, the script has no place left to
  // find.
  fs::remove(desktop_);
  auto got = run();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().full_text(), kNoDesktop);
  // The script must not create the desktop folder itself, so the home folder stays empty.
  EXPECT_TRUE(names_in(home_).empty());

  ScopedEnv no_home("HOME", nullptr);
  got = run();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().full_text(), kNoDesktop);
}

TEST_F(DesktopEntryScript, AwkwardPathsSurviveTheEntryFormat) {
  // One name with the characters that need care: the double quote, dollar, backtick and backslash
  // must be escaped in Exec, the percent sign must be doubled there, and the spaces and the
  // two-byte letters must pass unchanged.
  const fs::path folder = dir_ / "we\"ird $HOME `id` \\back\\ 100%_ \xC3\xA9t\xC3\xA9";
  const fs::path target = folder / "Morvanta Brisquel Launcher";
  ASSERT_TRUE(run(target, folder));
  const std::string text = entry();
  // Exec carries quoting and percent doubling on top of the string escapes, while Path and the
  // target key carry the string escapes alone. Hence the two different readers.
  EXPECT_EQ(exec_program(key_value(text, "Exec")), path_text(target));
  EXPECT_EQ(unescape_value(key_value(text, "Path")), path_text(folder));
  EXPECT_EQ(unescape_value(key_value(text, "X-Morvanta-Target")), path_text(target));
  // The second run has to compare the escaped key in the file with the plain path. If it compared
  // them in different forms, it would report a conflict with its own entry.
  ASSERT_TRUE(run(target, folder)) << "the same target is recognised again";

  // A line break would start a new key inside the entry.
  const fs::path broken = dir_ / "two\nlines" / "Morvanta Brisquel Launcher";
  // The desktop already holds an entry for another target at this point. Getting the line break
  // message and not the conflict shows that the path is checked first.
  auto got = run(broken, broken.parent_path());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().full_text(),
            "Couldn't create the desktop shortcut. The launcher path holds a line break, which a desktop entry "
            "cannot hold.");
  EXPECT_EQ(entry(), text);
}

// A failure in the last two steps (mode, move) leaves the old entry and no
// temporary file; a stand-in program that fails takes the place of each tool.
TEST_F(DesktopEntryScript, AFailedLastStepLeavesNoTemporaryFile) {
  // An entry of ours for the same target lets the script pass the conflict check and reach its
  // last steps.
  write_text(desktop_ / kDesktopEntryName, "[Desktop Entry]\nX-Morvanta-Target=" + path_text(target_) + "\n");
  const std::string old_entry = entry();
  // Read before the loop changes PATH. The failing tool's folder is put in front of this value, so
  // one tool is replaced while the script still finds its others.
  const std::string path = platform::get_environment("PATH").value_or("/usr/bin:/bin");
  for (const char* tool : {"chmod", "mv"}) {
    SCOPED_TRACE(tool);
    const fs::path bin = dir_ / (std::string("failing-") + tool);
    write_text(bin / tool, std::string("#!/bin/sh\necho \"") + tool + ": Input/output error\" >&2\nexit 1\n");
    ASSERT_TRUE(platform::make_executable(bin / tool));
    ScopedEnv failing_path("PATH", (path_text(bin) + ":" + path).c_str());
    auto got = run();
    ASSERT_FALSE(got);
    // The tool's own standard error becomes the second half of the message, which shows that the
    // script stops at the failed step and does not go on to another one.
    EXPECT_EQ(got.error().full_text(), "Couldn't create the desktop shortcut. " + std::string(tool) + ": Input/output error");
    EXPECT_EQ(names_in(desktop_), std::vector<std::string>{std::string(kDesktopEntryName)});
    EXPECT_EQ(entry(), old_entry);
  }
}

// ---------------------------------------------------------------- the command contract

TEST(RunShortcutCommand, ExitCodeAndStandardErrorMakeTheResult) {
  struct Case {
    const char* script;
    std::optional<std::string> error;  // none: success
  };
  // The exit code alone decides between success and failure; a warning on standard error with code
  // 0 is still a success. On failure the text is trimmed, invalid bytes are replaced, and with no
  // text the first sentence stands alone. Death by a signal counts as a failure.
  const std::vector<Case> cases = {
      {"echo ignored output; exit 0", std::nullopt},
      {"echo 'a warning' >&2; exit 0", std::nullopt},
      {"printf '  \\t Access is denied.\\r\\n\\n' >&2; exit 1",
       "Couldn't create the desktop shortcut. Access is denied."},
      {"printf 'bad \\377 byte' >&2; exit 7", "Couldn't create the desktop shortcut. bad \xEF\xBF\xBD byte"},
      {"exit 2", "Couldn't create the desktop shortcut. "},
      {"kill -9 $$", "Couldn't create the desktop shortcut. "},
      // The two variables are the script's whole input.
      {"[ \"$MORVANTA_SHORTCUT_TARGET\" = /t/launcher ] && [ \"$MORVANTA_SHORTCUT_DIRECTORY\" = /t ]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto got = run_shortcut_command(ShortcutCommand{"/bin/sh", {"-c", c.script}}, "/t/launcher", "/t");
    if (c.error) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().full_text(), *c.error);
    } else {
      EXPECT_TRUE(got) << got.error().full_text();
    }
  }
  // A program that cannot start gives the system's error.
  auto missing = run_shortcut_command(ShortcutCommand{"/nonexistent/powershell.exe", {}}, "/t/launcher", "/t");
  ASSERT_FALSE(missing);
  // The fixed sentence belongs to a command that ran and failed. Here nothing ran, so the error
  // must not begin with it.
  EXPECT_FALSE(missing.error().full_text().starts_with("Couldn't create the desktop shortcut."));
}

// ---------------------------------------------------------------- create_desktop_shortcut

// A set-up installation without its launcher copy.
void make_complete_installation(const fs::path& root) {
  // The identity file needs its exact line. The other files get dummy contents, which
  // is_setup_complete accepts.
  write_text(InstallLayout(root).identity_file(), kInstallIdentityLine);
  write_text(InstallLayout(root).game_executable(), "xex");
  fs::create_directories(InstallLayout(root).game() / "Velmoor");
  fs::create_directories(InstallLayout(root).game() / "Engine");
  write_text(InstallLayout(root).release() / platform::program_name(kGameProgramBase), "game");
  for (std::string_view library : kGameRuntimeLibraries) write_text(InstallLayout(root).release() / library, "dll");
  // Fails here, and not in some later check, when is_setup_complete comes to ask for more than
  // this helper writes. ASSERT leaves only this helper; the calling test goes on with the failure
  // recorded.
  ASSERT_TRUE(is_setup_complete(root));
}

// Covers the steps around the script, so it needs an installation root and a running launcher
// besides the desktop. root_ isn't created here; a test that needs a complete one calls
// make_complete_installation.
class CreateDesktopShortcut : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(desktop_);
    write_text(running_, "the running launcher");
  }
  TempFolder dir_;
  fs::path home_ = dir_ / "home";
  fs::path desktop_ = home_ / "Desktop";
  fs::path root_ = dir_ / "install";
  fs::path running_ = dir_ / "bin" / "Morvanta Brisquel Launcher";
  ScopedEnv home_env_{"HOME", home_.c_str()};
  ScopedEnv xdg_desktop_{"XDG_DESKTOP_DIR", nullptr};
  ScopedEnv xdg_config_{"XDG_CONFIG_HOME", nullptr};
  ScopedEnv managed_{"TARVEXLAUNCHER", nullptr};
};

TEST_F(CreateDesktopShortcut, PutsTheLauncherCopyInPlaceFirst) {
  make_complete_installation(root_);
  auto got = create_desktop_shortcut(root_, running_);
  ASSERT_TRUE(got) << got.error().full_text();
  const fs::path copy = InstallLayout(root_).launcher_copy();
  EXPECT_EQ(read_text(copy), "the running launcher");
  const std::string entry = read_text(desktop_ / kDesktopEntryName);
  // The shortcut has to start the copy inside the installation, not the program in bin that is
  // running now.
  EXPECT_NE(entry.find("\nX-Morvanta-Target=" + path_text(copy) + "\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nPath=" + path_text(root_) + "\n"), std::string::npos) << entry;

  // A copy already there is used as it is.
  write_text(copy, "a newer copy");
  ASSERT_TRUE(create_desktop_shortcut(root_, running_));
  EXPECT_EQ(read_text(copy), "a newer copy");
}

TEST_F(CreateDesktopShortcut, RefusesBeforeTouchingAnything) {
  {
    ScopedEnv managed("TARVEXLAUNCHER", "1");
    // The installation is complete, which leaves managed mode as the one reason to refuse.
    make_complete_installation(root_);
    auto got = create_desktop_shortcut(root_, running_);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().full_text(), "Desktop shortcuts are managed by TarvexLauncher.");
  }
  const fs::path unfinished = dir_ / "unfinished";
  fs::create_directories(unfinished);
  auto got = create_desktop_shortcut(unfinished, running_);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().full_text(), "Install the launcher before creating its desktop shortcut.");
  EXPECT_TRUE(names_in(unfinished).empty()) << "no lock file, no launcher copy";
  EXPECT_TRUE(names_in(desktop_).empty());
  // Looks back at the first refusal: root_ was complete then, yet no launcher copy was made in it.
  EXPECT_FALSE(fs::exists(InstallLayout(root_).launcher_copy()));

  // Another holder of the installation keeps it.
  auto lock = lock_installation(root_);
  ASSERT_TRUE(lock);
  got = create_desktop_shortcut(root_, running_);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), kInstallationInUse);
  EXPECT_TRUE(names_in(desktop_).empty());
}

// ---------------------------------------------------------------- the Windows flavour, as text

TEST(PowerShellShortcut, CommandLineAndScriptText) {
  // No PowerShell is started here; both functions return plain data, so this runs on other
  // platforms too. Without a Windows folder the program path falls back to C:/Windows, and the
  // second call below shows a given folder taking its place.
  const ShortcutCommand command = powershell_shortcut_invocation(std::nullopt);
  EXPECT_EQ(path_text(command.program), "C:/Windows/System32/WindowsPowerShell/v1.0/powershell.exe");
  ASSERT_EQ(command.arguments.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(command.arguments.begin(), command.arguments.begin() + 4),
            (std::vector<std::string>{"-NoLogo", "-NoProfile", "-NonInteractive", "-Command"}));
  // The whole script travels as the single argument after -Command.
  EXPECT_EQ(command.arguments[4], powershell_shortcut_command());
  EXPECT_EQ(path_text(powershell_shortcut_invocation("D:/Win").program),
            "D:/Win/System32/WindowsPowerShell/v1.0/powershell.exe");

  const std::string text = powershell_shortcut_command();
  // The trap line, a line break, and the script, which begins with its own.
  EXPECT_TRUE(text.starts_with("trap { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }\n\n")) << text;
  for (const char* piece : {
           "$ErrorActionPreference = 'Stop'",
           "[Environment]::GetFolderPath('DesktopDirectory')",
           "throw 'Your desktop folder could not be found.'",
           "$env:MORVANTA_SHORTCUT_TARGET",
           "$env:MORVANTA_SHORTCUT_DIRECTORY",
           "'Morvanta Brisquel Tarvex.lnk'",
           "[Guid]::NewGuid().ToString('N') + '.lnk'",
           "New-Object -ComObject WScript.Shell",
           "[StringComparison]::OrdinalIgnoreCase",
           "throw 'A different desktop shortcut already uses this name. Rename it, then try again.'",
           "$shortcut.Arguments = ''",
           "$shortcut.WorkingDirectory = $directory",
           "$shortcut.IconLocation = $target + ',0'",
           "$shortcut.Description = 'Open the Morvanta Brisquel Tarvex launcher'",
           "[IO.File]::Replace($temporary, $final, $null)",
       }) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
  // The final file changes only after the new shortcut was saved, and the
  // temporary one goes in every case.
  EXPECT_LT(text.find("$shortcut.Save()"), text.find("[IO.File]::Replace"));
  EXPECT_LT(text.find("} finally {"), text.find("Remove-Item -LiteralPath $temporary"));
}

}  // namespace
}  // namespace morvanta
