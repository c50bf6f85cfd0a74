// The main road as the managing launcher drives it: --prepare of the demo copy
// (folder and disc image) into a fresh data folder, the shaders-only second
// run, and --play of the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/e2e_support.h"
#include "support/loopback_server.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

using namespace morvanta::test;

TEST(Prepare, FreshFolderFromTheDemoCopy) {
  TempFolder temp;
  const fs::path data = temp / "data";
  const ProcessOutcome run = run_launcher(prepare_arguments(data, demo_game_folder()));
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  expect_full_build_lines(run.out);
  expect_installed(data, file_digest(demo_game_folder() / "default.xex"));
  // The unmanaged install leaves a copy of the launcher in the data folder.
  EXPECT_EQ(file_digest(data / "Morvanta Brisquel Launcher"), file_digest(launcher_program()));
}

// The lines between the two fixed ones of a shaders-only run: condensed lines
// of the shader run only, no setup step, fractions never falling nor reaching 1.
void expect_shaders_only_lines(const std::string& out) {
  const std::vector<std::string> lines = lines_of(out);
  ASSERT_GE(lines.size(), 3u) << out;
  EXPECT_EQ(lines[0], "progress 0 Checking game files and installed version");
  EXPECT_EQ(lines[1], "progress 0 Preparing shaders for the existing build");
  EXPECT_EQ(lines.back(), "progress 1 Shaders ready");
  double last = 0;
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    const auto parsed = parse_progress_line(lines[i]);
    ASSERT_TRUE(parsed) << lines[i];
    EXPECT_FALSE(parsed->text.starts_with("Step ")) << lines[i];
    EXPECT_GE(parsed->fraction, last) << lines[i];
    EXPECT_LE(parsed->fraction, 0.99) << lines[i];
    last = parsed->fraction;
    EXPECT_NE(lines[i], lines[i - 1]) << "a repeated line";
  }
}

TEST(Prepare, SecondRunOnlyPreparesShaders) {
  TempFolder temp;
  const fs::path data = temp / "data";
  copy_tree(prepared_template(), data);
  const Snapshot before = snapshot(data / "out");

  struct Case {
    const char* name;
    bool with_game;
    bool accept;
  };
  for (const Case& c : {Case{"same command", true, true}, Case{"without the flags", true, false},
                        Case{"without --game and flags", false, false}}) {
    SCOPED_TRACE(c.name);
    // Without a current cache the game creates its pipelines again, slowly
    // enough for several progress polls.
    fs::remove_all(data / "cache" / "shaders");
    const ProcessOutcome run =
        run_launcher(prepare_arguments(data, c.with_game ? std::optional(demo_game_folder()) : std::nullopt, c.accept),
                     {{"MORVANTA_DEVKIT_SHADER_STEP_MS", "60"}});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    expect_shaders_only_lines(run.out);
    EXPECT_NE(run.out.find(" Creating graphics pipelines · "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" Finishing shader preparation\n"), std::string::npos) << run.out;
    EXPECT_TRUE(read_text(data / "cache/shader-precompile-progress.txt").ends_with(" 0 Complete\n"));
  }
  // Shaders only: the build, its markers and the records stay as they were;
  // only the job log is written anew.
  Snapshot after = snapshot(data / "out");
  Snapshot expected = before;
  expected.erase("launcher/latest.log");
  after.erase("launcher/latest.log");
  EXPECT_EQ(after, expected);
}

// A marker written with CR LF line ends (an editor, another platform) still
// names the current build: no rebuild, so no acceptance flags needed.
TEST(Prepare, BuildMarkerWithCrLfStillCounts) {
  TempFolder temp;
  const fs::path data = temp / "data";
  copy_tree(prepared_template(), data);
  write_text(data / "out/launcher/tarvexlauncher-build.txt",
             expected_build_identity() + "\r\n" + file_digest(demo_game_folder() / "default.xex"));
  const ProcessOutcome run = run_launcher(prepare_arguments(data, demo_game_folder(), false));
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  expect_shaders_only_lines(run.out);
}

// "cvar <name> = <value>" lines of the stand-in game's log, in the order given.
std::vector<std::string> cvar_lines(const fs::path& log) {
  std::vector<std::string> cvars;
  for (const std::string& line : lines_of(read_text(log)))
    if (line.starts_with("cvar ")) cvars.push_back(line.substr(5));
  return cvars;
}

TEST(Play, StartsTheBuiltGameWithTheGameCommandLine) {
  TempFolder temp;
  const fs::path data = temp / "data";
  copy_tree(prepared_template(), data);

  const ProcessOutcome run = run_launcher(play_arguments(data));
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = lines_of(run.out);
  for (const std::string& line : lines) EXPECT_TRUE(parse_progress_line(line)) << line;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "progress 0 Game is running Waiting for tool output..."),
            lines.end())
      << run.out;
  // The game's own output reaches the plain lines under the same title.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "progress 0 Game is running Morvanta Brisquel is running"),
            lines.end())
      << run.out;

  const std::string root = data.string();
  EXPECT_EQ(cvar_lines(data / "logs/morvanta.log"),
            (std::vector<std::string>{
                "title.game_root = " + root + "/game",
                "app.user_root = " + root + "/user",
                "app.cache_root = " + root + "/cache",
                "log.file_name = " + root + "/logs/morvanta.log",
                "gpu.d3d12.pipeline_creation_threads = 4",
                "gpu.d3d12.render_target_path = rov",
            }));
  EXPECT_NE(read_text(data / "logs/morvanta.log").find("\nQuit, exit code 0\n"), std::string::npos);
}

// Started by a careless parent with its standard output and error closed: the
// lines go nowhere, never into the first files the launcher opens.
TEST(Play, WithStandardOutputAndErrorsClosed) {
  TempFolder temp;
  const fs::path data = temp / "data";
  copy_tree(prepared_template(), data);

  std::vector<std::string> arguments = {"-c", "exec \"$0\" \"$@\" >&- 2>&-", launcher_program().string()};
  for (const std::string& argument : play_arguments(data)) arguments.push_back(argument);
  RunOptions options;
  options.environment = neutral_launcher_environment();
  const ProcessOutcome run = run_process("/bin/sh", arguments, options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(fs::file_size(data / "out/launcher/launcher.lock"), 0u);
  EXPECT_EQ(read_text(data / "out/launcher/latest.log").find("progress "), std::string::npos);
  EXPECT_TRUE(read_text(data / "logs/morvanta.log").ends_with("Quit, exit code 0\n"));
}

// A release folder without its C++ runtime gets it from the system's folder
// only when the system root is absolute; a relative one (the default
// "C:/Windows" on Linux) would name a folder below the working folder.
TEST(Play, RuntimeFilesComeOnlyFromAnAbsoluteSystemRoot) {
  const std::vector<std::string> runtime = {"msvcp140.dll", "msvcp140_atomic_wait.dll", "vcruntime140.dll",
                                            "vcruntime140_1.dll"};
  struct Case {
    const char* name;
    std::optional<std::string> system_root;  // none: unset; "@" stands for an absolute folder
    const char* planted;                      // the folder the runtime files are put in, below the temp folder
    bool used;
  };
  const Case cases[] = {
      {"unset", std::nullopt, "work/C:/Windows/System32", false},
      {"relative", "win", "work/win/System32", false},
      {"absolute", "@", "sysroot/System32", true},
  };
  LoopbackServer server;  // serves no runtime package
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const fs::path data = temp / "data";
    copy_tree(prepared_template(), data);
    const fs::path release = data / "out/build/win-amd64-release";
    fs::create_directories(temp / c.planted);
    for (const std::string& name : runtime) fs::copy_file(release / name, temp / c.planted / name);
    fs::remove(release / "msvcp140.dll");

    RunOptions options;
    options.working_folder = temp / "work";
    fs::create_directories(options.working_folder);
    EnvOverlay environment{{"MORVANTA_TEST_BASE_URL", server.base()}};
    if (c.system_root)
      environment.emplace_back("SystemRoot", *c.system_root == "@" ? (temp / "sysroot").string() : *c.system_root);
    const ProcessOutcome run = run_launcher(play_arguments(data), environment, options);

    if (c.used) {
      EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
      EXPECT_EQ(read_text(release / "msvcp140.dll"), read_text(temp / c.planted / "msvcp140.dll"));
    } else {
      EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
      EXPECT_FALSE(fs::exists(release / "msvcp140.dll"));
      // The runtime package was asked for instead.
      const auto requests = server.requests();
      EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const std::string& r) {
        return r.find("Microsoft.VC.14.44.17.14.CRT.Redist.X64.base.vsix") != std::string::npos;
      })) << testing::PrintToString(requests);
    }
  }
}

TEST(Play, AGameThatFailsGivesTheRunnersSentence) {
  TempFolder temp;
  const fs::path data = temp / "data";
  copy_tree(prepared_template(), data);

  const ProcessOutcome run = run_launcher(play_arguments(data), {{"MORVANTA_DEVKIT_EXIT_CODE", "3"}});
  EXPECT_EQ(run.exit_code, 1) << run.out;
  const std::string sentence = (data / "out/build/win-amd64-release/morvanta").string() +
                               " failed (code 3). Open the setup log for details, then retry.";
  EXPECT_EQ(run.err, sentence + "\n");
  // --play prints every event plainly, the failure's "Needs attention" too.
  const std::vector<std::string> lines = lines_of(run.out);
  EXPECT_EQ(lines.back(), "progress 0 Needs attention " + sentence);
  for (const std::string& line : lines) EXPECT_TRUE(parse_progress_line(line)) << line;
}

fs::path make_disc_image(const fs::path& folder, const fs::path& image) {
  const ProcessOutcome made =
      run_process(fs::path(MORVANTA_BINARY_DIR) / "devkit" / "make-xiso", {folder.string(), image.string()});
  EXPECT_EQ(made.exit_code, 0) << made.out << made.err;
  return image;
}

TEST(Prepare, FreshFolderFromTheDemoDiscImage) {
  LoopbackServer server;
  server.add_file(std::string(kDiscPackageServed), read_text(disc_package_zip()));
  TempFolder temp;
  const fs::path data = temp / "data";
  const EnvOverlay env{{"MORVANTA_TEST_BASE_URL", server.base()}};

  const ProcessOutcome run = run_launcher(prepare_arguments(data, demo_disc_image()), env);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  expect_full_build_lines(run.out);
  EXPECT_NE(run.out.find("\nprogress 0.2 Step 2/5 · Extracting disc"), std::string::npos) << run.out;
  // The extractor came as the Disc package from the server.
  const auto requests = server.requests();
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const std::string& r) {
    return r.starts_with("/" + std::string(kDiscPackagePath) + " ");
  })) << testing::PrintToString(requests);
  // The copy record is the digest of the whole image.
  const std::string iso_digest = file_digest(demo_disc_image());
  expect_installed(data, iso_digest, true);
  for (const char* folder : {"Velmoor", "Engine"}) EXPECT_TRUE(fs::is_directory(data / "game" / folder));

  // The same image again: the build is current, only shaders run; then play.
  const ProcessOutcome again = run_launcher(prepare_arguments(data, demo_disc_image(), false), env);
  ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
  expect_shaders_only_lines(again.out);
  const ProcessOutcome play = run_launcher(play_arguments(data));
  EXPECT_EQ(play.exit_code, 0) << play.out << play.err;

  // Another image is another copy: the folder stays pinned to the first one.
  const fs::path other = make_disc_image(japan_game_folder(), temp / "japan.iso");
  const Snapshot before = snapshot(data);
  const ProcessOutcome refused = run_launcher(prepare_arguments(data, other), env);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "This data folder contains a different copy. Use the original copy or a new data folder.\n");
  EXPECT_EQ(snapshot(data), before);
}

// A disc image's digest is remembered with the image's identity: an unchanged
// image is not read again, a touched or replaced one is, and a different one
// of the same size and modification time is still another copy.
TEST(Prepare, AnUnchangedDiscImageIsNotHashedAgain) {
  LoopbackServer server;
  server.add_file(std::string(kDiscPackageServed), read_text(disc_package_zip()));
  TempFolder temp;
  const fs::path data = temp / "data";
  const fs::path image = temp / "disc.iso";
  fs::copy_file(demo_disc_image(), image);
  const fs::path hash_log = temp / "hashed.txt";
  const EnvOverlay env{{"MORVANTA_TEST_BASE_URL", server.base()}, {"MORVANTA_TEST_HASH_LOG", hash_log.string()}};
  const std::string image_text = fs::canonical(image).string();
  // How often the image was hashed since the last call.
  const auto hashed = [&] {
    int count = 0;
    if (fs::exists(hash_log))
      for (const std::string& line : lines_of(read_text(hash_log))) count += line == image_text;
    fs::remove(hash_log);
    return count;
  };
  // Replaces the image with `bytes`, keeping its size and modification time.
  const auto replace_keeping_times = [&](const std::string& bytes) {
    const auto modified = fs::last_write_time(image);
    write_text(temp / "replacement.iso", bytes);
    fs::last_write_time(temp / "replacement.iso", modified);
    fs::rename(temp / "replacement.iso", image);
  };

  ProcessOutcome run = run_launcher(prepare_arguments(data, image), env);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(hashed(), 1);
  EXPECT_EQ(read_text(data / "out/launcher/tarvexlauncher-copy.txt"), file_digest(image));

  run = run_launcher(prepare_arguments(data, image, false), env);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  expect_shaders_only_lines(run.out);
  EXPECT_EQ(hashed(), 0) << "an unchanged image is not read";

  fs::last_write_time(image, fs::last_write_time(image));  // only the change time moves
  run = run_launcher(prepare_arguments(data, image, false), env);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(hashed(), 1) << "a touched image";

  const std::string original = read_text(image);
  std::string changed = original;
  changed.back() = static_cast<char>(changed.back() ^ 1);
  replace_keeping_times(changed);
  run = run_launcher(prepare_arguments(data, image, false), env);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "This data folder contains a different copy. Use the original copy or a new data folder.\n");
  EXPECT_EQ(hashed(), 1) << "another image of the same size and modification time";

  replace_keeping_times(original);
  run = run_launcher(prepare_arguments(data, image, false), env);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(hashed(), 1) << "the same bytes in another file";
  EXPECT_EQ(read_text(data / "out/launcher/tarvexlauncher-copy.txt"), file_digest(image));
}

// A fresh import of the demo disc image whose hashing and extraction write
// their marks into one file, the hashing held after its start until the
// extractor has marked its own start.
class PrepareFreshImport : public ::testing::Test {
protected:
  PrepareFreshImport() {
    server.add_file(std::string(kDiscPackageServed), read_text(disc_package_zip()));
    fs::copy_file(demo_disc_image(), image);
  }
  std::vector<std::string> marks() const { return lines_of(read_text(marks_file)); }

  LoopbackServer server;
  TempFolder temp;
  const fs::path data = temp / "data";
  const fs::path image = temp / "disc.iso";
  const fs::path marks_file = temp / "marks.txt";
  EnvOverlay env{{"MORVANTA_TEST_BASE_URL", server.base()},
                 {"MORVANTA_TEST_HASH_LOG", marks_file.string()},
                 {"MORVANTA_DEVKIT_EXTRACT_LOG", marks_file.string()},
                 {"MORVANTA_TEST_HASH_HOLD", "extract start"}};
};

// The marks come in this order only when the two run at once (hashing first
// and then extracting would give hash start, hash end, extract start).
TEST_F(PrepareFreshImport, HashesTheImageWhileItIsExtracted) {
  const ProcessOutcome run = run_launcher(prepare_arguments(data, image), env);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const std::vector<std::string> lines = marks();
  const auto at = [&](const std::string& mark) {
    const auto found = std::find(lines.begin(), lines.end(), mark);
    EXPECT_NE(found, lines.end()) << mark;
    return found - lines.begin();
  };
  EXPECT_LT(at("hash start"), at("extract start")) << testing::PrintToString(lines);
  EXPECT_LT(at("extract start"), at(fs::canonical(image).string())) << testing::PrintToString(lines);
  EXPECT_LT(at(fs::canonical(image).string()), at("hash end")) << testing::PrintToString(lines);
  EXPECT_LT(at("extract start"), at("extract end")) << testing::PrintToString(lines);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "hash start"), 1) << "the image is hashed once";
  // The digest still reaches every record.
  expect_installed(data, file_digest(image), true);
}

// A hashing that fails while the image is extracted ends the run with the
// hashing's own error before anything is committed; the next run imports.
TEST_F(PrepareFreshImport, WhoseHashingFailsCommitsNothing) {
  env.emplace_back("MORVANTA_TEST_HASH_FAIL", fs::canonical(image).string());
  const ProcessOutcome failed = run_launcher(prepare_arguments(data, image), env);
  EXPECT_EQ(failed.exit_code, 1);
  const std::string error = platform::os_error(static_cast<int>(std::errc::io_error)).full_text();
  EXPECT_EQ(failed.err, error + "\n");
  EXPECT_FALSE(fs::exists(data / "game"));
  for (const char* record : {"tarvexlauncher-copy.txt", "tarvexlauncher-build.txt", "tarvexlauncher-image.txt"})
    EXPECT_FALSE(fs::exists(data / "out/launcher" / record)) << record;
  EXPECT_TRUE(read_text(data / "out/launcher/latest.log").ends_with("Error: " + error + "\n"));

  const ProcessOutcome again = run_launcher(prepare_arguments(data, image), {{"MORVANTA_TEST_BASE_URL", server.base()}});
  ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
  expect_installed(data, file_digest(image), true);
}

// Driven by the managing launcher (TARVEXLAUNCHER=1): tool packages go below
// cache, no launcher copy is installed, and the second edition's manifest is used.
TEST(Prepare, ManagedInstallOfTheSecondEditionFromADiscImage) {
  LoopbackServer server;
  server.add_file(std::string(kDiscPackageServed), read_text(disc_package_zip()));
  TempFolder temp;
  const fs::path image = make_disc_image(japan_game_folder(), temp / "japan.iso");
  const fs::path data = temp / "data";
  const EnvOverlay managed{{"TARVEXLAUNCHER", "1"}, {"MORVANTA_TEST_BASE_URL", server.base()}};

  const ProcessOutcome run = run_launcher(prepare_arguments(data, image), managed);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  expect_full_build_lines(run.out);
  EXPECT_FALSE(fs::exists(data / "Morvanta Brisquel Launcher"));
  EXPECT_FALSE(entry_names(data / "cache/tools/packages").empty());
  EXPECT_FALSE(fs::exists(data / "out/tools/packages"));
  EXPECT_EQ(read_text(data / "out/launcher/tarvexlauncher-copy.txt"), file_digest(image));
  EXPECT_EQ(file_digest(data / "game/default.xex"), file_digest(japan_game_folder() / "default.xex"));

  const ProcessOutcome play = run_launcher(play_arguments(data), managed);
  ASSERT_EQ(play.exit_code, 0) << play.out << play.err;
  EXPECT_NE(read_text(data / "logs/morvanta.log").find("\nEdition: Japan Premium 3759EFF2 0.0.0.11\n"),
            std::string::npos);
}

// An image of an unsupported disc is only judged once extracted; managed, the
// refusal is announced on standard output first.
TEST(Prepare, ManagedInstallOfAnUnsupportedDiscImage) {
  LoopbackServer server;
  server.add_file(std::string(kDiscPackageServed), read_text(disc_package_zip()));
  TempFolder temp;
  copy_tree(demo_game_folder(), temp / "other-game");
  write_text(temp / "other-game/default.xex", "XEX2 of another disc");
  const fs::path image = make_disc_image(temp / "other-game", temp / "other.iso");
  const fs::path data = temp / "data";

  const ProcessOutcome run = run_launcher(prepare_arguments(data, image),
                                          {{"TARVEXLAUNCHER", "1"}, {"MORVANTA_TEST_BASE_URL", server.base()}});
  const std::string unsupported =
      "Unsupported Xbox 360 disc. Use media ID 31BE13D9 (0.0.0.2) or Japan Premium 3759EFF2 (0.0.0.11).";
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_EQ(run.err, unsupported + "\n");
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "wrong-input game " + unsupported);
  EXPECT_NE(run.out.find(" Step 2/5 · Extracting disc"), std::string::npos) << run.out;
  // Nothing was imported; the failed first install stays marked.
  EXPECT_FALSE(fs::exists(data / "game"));
  EXPECT_EQ(read_text(data / "out/launcher/setup.pending"), "Installing");
}

// Blanks, quotes and letters beyond ASCII reach every tool intact.
TEST(Prepare, DataFolderWithBlanksQuotesAndNonAsciiLetters) {
  TempFolder temp;
  const fs::path data = temp / "Spiele für 'alle' $HOME";
  const ProcessOutcome run = run_launcher(prepare_arguments(data, demo_game_folder()));
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  expect_full_build_lines(run.out);
  expect_installed(data, file_digest(demo_game_folder() / "default.xex"));
  const ProcessOutcome play = run_launcher(play_arguments(data));
  EXPECT_EQ(play.exit_code, 0) << play.out << play.err;
  EXPECT_NE(read_text(data / "logs/morvanta.log").find("\ncvar title.game_root = " + data.string() + "/game\n"),
            std::string::npos);
}

// A line break in the data folder's name must not add lines to the code
// generator's manifest: the rest of the name would read as keys of its own,
// here one that sends the generated code elsewhere.
TEST(Prepare, LineBreakInTheDataFolderStaysInsideTheManifestValues) {
  TempFolder temp;
  const fs::path elsewhere = temp / "elsewhere";
  const fs::path data = temp.path().string() + "/a\nout_directory_path = '" + elsewhere.string() + "'\n#";
  const ProcessOutcome run = run_launcher(prepare_arguments(data, demo_game_folder()));
  // CMake itself cannot take such a folder; the run must still end in an orderly way.
  EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 1) << run.exit_code << run.err;
  EXPECT_FALSE(fs::exists(elsewhere));
  const std::string manifest = read_text(data / "out/build/win/codegen.toml");
  const std::string kit = read_text(data / "out/source/morvanta_manifest.toml");
  EXPECT_EQ(lines_of(manifest).size(), lines_of(kit).size()) << manifest;
  EXPECT_NE(manifest.find("\nout_directory_path = \"" + temp.path().string() + "/a\\nout_directory_path = '"),
            std::string::npos)
      << manifest;
}

}  // namespace
}  // namespace morvanta
