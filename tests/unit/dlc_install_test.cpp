#include "dlc/install.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/files.h"
#include "dlc/scan.h"
#include "support/dlc_fixtures.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

namespace fs = std::filesystem;
using test::helper_program;
using test::make_package;
using test::package_content_id;
using test::PackageSpec;
using test::read_text;
using test::TempFolder;
using test::write_bytes;
using test::write_text;

// The display name of the blocked pack follows the colon, so tests append it, as in kKept plus
// "Hat". kUnrelated below is compared whole because that message names no pack.
constexpr std::string_view kKept =
    "An incomplete or existing package was kept. Check the game folder before retrying: ";
constexpr std::string_view kUnrelated = "An unrelated DLC header was kept. Check the game folder before retrying.";

// Builds a zero-filled header with big-endian type and title fields and a UTF-16 name. Bytes that
// would fall past size are dropped, which lets a caller ask for a truncated header. The name is
// written last from 0x008, so one longer than 156 UTF-16 units would run into the title at 0x140.
std::string header_bytes(std::uint32_t type, std::uint32_t title, std::u16string_view name, std::size_t size = 0x150) {
  std::string b(size, '\0');
  const auto put = [&](std::size_t at, const std::string& part) {
    for (std::size_t i = 0; i < part.size() && at + i < b.size(); ++i) b[at + i] = part[i];
  };
  put(0x004, test::be32(type));
  put(0x140, test::be32(title));
  put(0x008, test::utf16be(name));
  return b;
}

// Every file below a folder with its bytes, for "nothing changed" checks.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // A missing folder yields an empty map, the same as an existing but empty one, so the comparison
  // does not tell these two apart.
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string rel = fs::relative(entry.path(), folder).string();
    // The file test follows links, so a dangling link is recorded as "<folder>" too. Its
    // disappearance would still show up as a missing key.
    files[rel] = entry.is_regular_file() ? read_text(entry.path()) : std::string("<folder>");
  }
  return files;
}

// Collects progress events. The callback keeps a pointer to this object, so the object has to stay
// in place and outlive whatever holds the callback. The mutex lets events arrive on any thread,
// while tests read the vector without it once the install has returned.
struct Progress {
  std::mutex mutex;
  std::vector<ProgressEvent> events;
  ProgressCallback callback() {
    return [this](ProgressEvent e) {
      std::lock_guard<std::mutex> guard(mutex);
      events.push_back(std::move(e));
    };
  }
};

// An installation with a published DLC tool, a scanned selection and a job context.
struct Installation {
  // Member order matters here. The paths below are initialised from dir, and because destruction
  // runs in reverse, the context is gone before the Progress its callback points to, and the
  // temporary folder goes last. The mutex inside Progress also makes the fixture impossible to
  // copy or move, which keeps the captured this pointers valid.
  TempFolder dir;
  fs::path root = dir / "install";
  fs::path tool_log = dir / "tool.log";
  fs::path launcher = dir / "launcher";
  Progress progress;
  JobContext context;
  std::vector<std::string> guard_calls;
  InstallationGuards guards;

  explicit Installation(bool with_tool = true) {
    // Made even without the tool, since the job log opened below lives in this folder.
    fs::create_directories(root / "out" / "launcher");
    if (with_tool) {
      fs::create_directories(dlc_tool_path(root).parent_path());
      fs::copy_file(helper_program("fake_dlc_tool"), dlc_tool_path(root));
    }
    auto created = create_job_context(progress.callback(), root / "out" / "launcher" / "dlc-install.log");
    // A constructor cannot use the fatal gtest assertions, which return from the function, so
    // setup problems are thrown and fail the test that way.
    if (!created) throw std::runtime_error(created.error().full_text());
    context = std::move(*created);
    // The fake tool learns its log path from this variable. tool_runs() reads that same file, so
    // removing the entry would make the run counts read zero.
    context.tool_environment["FAKE_DLC_TOOL_LOG"] = tool_log.string();
    // Both guards succeed and write down their arguments, so a test can check that they ran, in
    // which order and with which paths. A test that needs a refusal replaces the guard before
    // calling install().
    guards.ensure_game_files_not_in_use = [this](const fs::path& r, const fs::path& l) {
      guard_calls.push_back("in-use " + r.string() + " " + l.string());
      return Status{};
    };
    guards.recover_interrupted_publish = [this](const fs::path& r) {
      guard_calls.push_back("recover " + r.string());
      return Status{};
    };
  }

  // Writes one package file per spec, named pack0.bin, pack1.bin and so on, then scans them in
  // that order. The selection is staged below the installation's own launcher folder, and the
  // result is shared, so the caller has to keep it while using the packages in it.
  SharedDlcSelection scan(const std::vector<PackageSpec>& specs) {
    std::vector<fs::path> chosen;
    for (std::size_t i = 0; i < specs.size(); ++i) {
      chosen.push_back(dir / "inputs" / ("pack" + std::to_string(i) + ".bin"));
      write_bytes(chosen.back(), make_package(specs[i]));
    }
    auto selection = scan_dlc_selection(chosen, root / "out" / "launcher" / "dlc");
    if (!selection) throw std::runtime_error(selection.error().full_text());
    return *selection;
  }

  // Passes the recording guards explicitly. A test that wants the real in-use and recovery checks
  // calls install_dlc_packages without the last argument instead.
  Status install(const DlcSelection& selection) {
    return install_dlc_packages(selection, root, launcher, context, guards);
  }
  int tool_runs() const {
    // No log file means that the tool was not started, which counts as zero runs. Otherwise one
    // line stands for one run.
    if (!fs::exists(tool_log)) return 0;
    std::istringstream in(read_text(tool_log));
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  fs::path content(std::uint8_t id) const { return dlc_content_path(root, package_content_id(id)); }
  fs::path header(std::uint8_t id) const { return dlc_header_path(root, package_content_id(id)); }
  fs::path marker(std::uint8_t id) const { return dlc_pending_marker_path(root, package_content_id(id)); }
};

PackageSpec pack(std::uint8_t id, std::u16string name) {
  PackageSpec versions;
  versions.id = id;
  versions.name = std::move(name);
  return versions;
}

// The root does not have to exist, as these functions just build paths. Headers sit in a tree
// beside the content rather than inside it, and the pending markers live under out/launcher, away
// from the user folder.
TEST(DlcLayout, Paths) {
  const fs::path root = "/games/x";
  const std::string id = package_content_id(1);
  EXPECT_EQ(dlc_content_path(root, id), fs::path("/games/x/user/0000000000000000/565707D0/00000002") / id);
  EXPECT_EQ(dlc_header_path(root, id),
            fs::path("/games/x/user/0000000000000000/565707D0/Headers/00000002") / (id + ".header"));
  EXPECT_EQ(dlc_pending_marker_path(root, id), fs::path("/games/x/out/launcher/dlc") / (id + ".pending"));
  EXPECT_EQ(dlc_tool_path(root),
            fs::path("/games/x/out/build/win-amd64-release") / platform::program_name("morvanta_dlc_tool"));
}

TEST(DlcInstalled, NeedsAValidIdAFolderAndAHeaderFile) {
  TempFolder dir;
  const std::string upper(40, 'A');
  const std::string lower = "0123456789abcdef0123456789abcdef01234567";
  // Accepted samples are 40 hex digits in upper and in lower case and 42 digits. The check is made
  // once before the header is written and once after, which shows that the content folder alone is
  // not enough.
  for (const std::string& id : {upper, lower, std::string(42, 'f')}) {
    fs::create_directories(dlc_content_path(dir.path(), id));
    EXPECT_FALSE(is_dlc_installed(dir.path(), id)) << "no header yet: " << id;
    write_text(dlc_header_path(dir.path(), id), "h");
    EXPECT_TRUE(is_dlc_installed(dir.path(), id)) << id;
  }
  // Folder and header both exist for these, so the ID itself has to be the reason for the refusal:
  // 39 digits, 43 digits, 40 characters ending in the non-hex G, and nothing at all.
  for (const std::string& id : {std::string(39, 'A'), std::string(43, 'A'), std::string(39, 'A') + "G", std::string()}) {
    fs::create_directories(dlc_content_path(dir.path(), id));
    write_text(dlc_header_path(dir.path(), id), "h");
    EXPECT_FALSE(is_dlc_installed(dir.path(), id)) << id;
  }
  // The last two cases swap the kinds of entry: first a file where the content folder belongs,
  // then a folder where the header file belongs. Existence alone must not count as installed.
  const std::string id(40, 'B');
  write_text(dlc_content_path(dir.path(), id), "a file, not a folder");
  write_text(dlc_header_path(dir.path(), id), "h");
  EXPECT_FALSE(is_dlc_installed(dir.path(), id));
  const std::string id2(40, 'C');
  fs::create_directories(dlc_content_path(dir.path(), id2));
  fs::create_directories(dlc_header_path(dir.path(), id2));
  EXPECT_FALSE(is_dlc_installed(dir.path(), id2));
}

TEST(DlcRows, DetailAndSizeText) {
  // Sizes are divided by 1,048,576 and shown with one decimal. For example, 1,500,000 bytes is
  // about 1.43 and gives "1.4", although it would be 1.5 in decimal megabytes. The largest 64-bit
  // value lies just under 2 to the power of 44 MiB and rounds up to it.
  const std::pair<std::uint64_t, std::string> sizes[] = {
      {5'242'880, "5.0"}, {1'500'000, "1.4"}, {67'108'864, "64.0"}, {0, "0.0"},
      {262'144, "0.2"},   // exactly 0.25: the tie goes to the even digit
      {786'432, "0.8"},   // exactly 0.75
      {104'858, "0.1"},   // just above 0.1
      {UINT64_MAX, "17592186044416.0"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(format_mib(bytes), text) << bytes;

  TempFolder dir;
  DlcPackage installed{package_content_id(1), "Coat", "coats.zip", "/x", 5'242'880};
  DlcPackage fresh{package_content_id(2), "Hat", "Hat Pack", "/y", 1'500'000};
  fs::create_directories(dlc_content_path(dir.path(), installed.content_id));
  write_text(dlc_header_path(dir.path(), installed.content_id), "h");

  // The detail line joins origin, size and, for a pack found on disk, the installed note. Only the
  // first package was given a folder and a header above, so only its row carries the note.
  EXPECT_EQ(make_selected_dlc_rows({installed, fresh}, dir.path()),
            (std::vector<DlcPackRow>{{"coats.zip / 5.0 MiB / Already installed", "Coat"},
                                     {"Hat Pack / 1.4 MiB", "Hat"}}));
  // With no installation folder given there is nowhere to look, so the same installed pack loses
  // its note.
  EXPECT_EQ(make_selected_dlc_rows({installed, fresh}, std::nullopt),
            (std::vector<DlcPackRow>{{"coats.zip / 5.0 MiB", "Coat"}, {"Hat Pack / 1.4 MiB", "Hat"}}));
}

TEST(DlcListing, KeepsOnlyWholeHeadersOfThisGame) {
  TempFolder dir;
  const fs::path root = dir.path();
  // Creates the content folder by default, so that a rejected entry is rejected for its header or
  // its name and not for missing content.
  const auto place = [&](const std::string& id, const std::string& header, bool with_content = true) {
    if (with_content) fs::create_directories(dlc_content_path(root, id));
    write_bytes(dlc_header_path(root, id), header);
  };
  // A fresh installation has no headers folder, and that has to be an empty list and not an error.
  EXPECT_TRUE(list_installed_dlc(root)->empty()) << "no headers folder";

  const std::string a(40, 'A'), b(40, 'B'), c(40, 'C'), d(40, 'D'), e(40, 'E'), f(40, 'F'), g(41, '1');
  // Placed in the order C, B, A so that neither creation order nor ID order happens to equal the
  // expected name order for the whole list.
  place(c, header_bytes(2, 0x565707D0, u"Zebra Suit"));
  place(b, header_bytes(2, 0x565707D0, u"Armor"));
  place(a, header_bytes(2, 0x565707D0, u"Armor") + "trailing bytes are fine");
  place(d, header_bytes(2, 0x4D530000, u"Other Game"));
  place(e, header_bytes(1, 0x565707D0, u"Other Type"));
  // At 327 bytes the type, title and name are all still intact, since the title ends at byte 324.
  // The length is therefore the one thing that can rule this header out.
  place(f, header_bytes(2, 0x565707D0, u"Short", 327));
  // The ID has 41 digits and the header is valid, so the absent content folder is what keeps this
  // pack off the list.
  place(g, header_bytes(2, 0x565707D0, u"No Content"), /*with_content=*/false);
  place("not-an-id", header_bytes(2, 0x565707D0, u"Bad Name"));
  // This entry has its content folder and a good header, leaving the upper-case extension as the
  // reason it is skipped.
  fs::create_directories(dlc_content_path(root, std::string(40, '9')));
  write_bytes(dlc_headers_folder(root) / (std::string(40, '9') + ".HEADER"), header_bytes(2, 0x565707D0, u"Caps"));
  // A name made of spaces does not hide the pack. It is listed under the fallback name "Costume
  // DLC" and sorted by that name, between Armor and Zebra Suit.
  place(std::string(40, '8'), header_bytes(2, 0x565707D0, u"   "));

  auto listed = list_installed_dlc(root);
  ASSERT_TRUE(listed) << listed.error().full_text();
  std::vector<std::pair<std::string, std::string>> seen;
  for (const DlcPackage& p : *listed) {
    seen.emplace_back(p.content_id, p.display_name);
    // An installed entry is described from its header alone: the origin is a fixed word, the size
    // is reported as zero, and the path leads to the header file and not to a package.
    EXPECT_EQ(p.origin, "Installed");
    EXPECT_EQ(p.size, 0u);
    EXPECT_EQ(p.path, dlc_header_path(root, p.content_id));
  }
  // Sorted by name; the two named "Armor" keep their listing order.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {a, "Armor"}, {b, "Armor"}, {std::string(40, '8'), "Costume DLC"}, {c, "Zebra Suit"}}));
}

TEST(DlcListing, RefusesALinkedHeadersFolder) {
  TempFolder dir;
  fs::create_directories(dir / "elsewhere");
  fs::create_directories(dlc_headers_folder(dir.path()).parent_path());
  // The link target is a real, empty folder, so following it would give an empty list. The test
  // wants an error instead, so that a linked folder is not mistaken for having no DLC.
  fs::create_directory_symlink(dir / "elsewhere", dlc_headers_folder(dir.path()));
  auto listed = list_installed_dlc(dir.path());
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().full_text(), "The destination contains a folder link.");
}

TEST(DlcInstall, InstallsEveryPackWithTheToolAndCleansUp) {
  Installation inst;
  // Hat is scanned before Coat, while the listing further down has Coat first, so the list order
  // comes from the names and not from the install order.
  auto selection = inst.scan({pack(2, u"Hat"), pack(1, u"Coat")});
  const Status installed = inst.install(*selection);
  ASSERT_TRUE(installed) << installed.error().full_text();

  // Comparing the whole vector proves that each guard ran exactly once and that the in-use check
  // came before the recovery.
  EXPECT_EQ(inst.guard_calls, (std::vector<std::string>{"in-use " + inst.root.string() + " " + inst.launcher.string(),
                                                        "recover " + inst.root.string()}));
  EXPECT_EQ(inst.tool_runs(), 2);
  for (std::uint8_t id : {1, 2}) {
    EXPECT_TRUE(is_dlc_installed(inst.root, package_content_id(id)));
    EXPECT_TRUE(fs::is_regular_file(inst.content(id) / "payload.bin"));
    EXPECT_FALSE(fs::exists(inst.marker(id)));
  }
  // The work folder is gone; the staged copies stay with the selection.
  for (const auto& entry : fs::directory_iterator(selection->staging_folder)) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
  }
  auto listed = list_installed_dlc(inst.root);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].display_name, "Coat");
  EXPECT_EQ((*listed)[1].display_name, "Hat");

  bool reading = false, validating = false;
  // Other events may come in between, so the loop just looks for the two titles and does not fix
  // their order. The percent of -1 goes with the reading step, which reports no measured progress.
  for (const ProgressEvent& e : inst.progress.events) {
    reading |= e.title == "Installing costumes" && e.detail == "Reading Coat" && e.percent == -1;
    validating |= e.title == "Validating costume package";
  }
  EXPECT_TRUE(reading);
  EXPECT_TRUE(validating);
  const std::string log = read_text(inst.root / "out" / "launcher" / "dlc-install.log");
  EXPECT_NE(log.find("\"prepare\""), std::string::npos);

  // Installing again runs nothing.
  ASSERT_TRUE(inst.install(*selection));
  // The count is still two after the second call, because packs already in place are skipped
  // before the tool is started.
  EXPECT_EQ(inst.tool_runs(), 2);
}

TEST(DlcInstall, RefusalsBeforeAnythingRuns) {
  {
    Installation inst(/*with_tool=*/false);
    auto selection = inst.scan({pack(1, u"Coat")});
    const Status s = inst.install(*selection);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().full_text(), "Apply this launcher build from Manage game before installing costumes.");
  }
  {
    Installation inst;
    auto selection = inst.scan({pack(1, u"Coat")});
    // This replacement records nothing, so an entry in guard_calls could only come from the
    // recovery guard.
    inst.guards.ensure_game_files_not_in_use = [](const fs::path&, const fs::path&) {
      return Status(fail("Close the game and its other launcher window before updating."));
    };
    const Status s = inst.install(*selection);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().full_text(), "Close the game and its other launcher window before updating.");
    EXPECT_TRUE(inst.guard_calls.empty()) << "the recovery runs only after the in-use test";
    EXPECT_EQ(inst.tool_runs(), 0);
  }
  {
    Installation inst;
    auto selection = inst.scan({pack(1, u"Coat")});
    // The lock has to stay in scope across the install call. The empty guard list afterwards shows
    // that the installation lock is taken before either guard is asked.
    auto held = lock_installation(inst.root);
    ASSERT_TRUE(held);
    const Status s = inst.install(*selection);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), kInstallationInUse);
    EXPECT_TRUE(inst.guard_calls.empty());
  }
}

// Uses the overload without guards, so the real checks run. The obstacles are removed one at a
// time: first the open tool file, whose handle closes with the inner block, then the bad recovery
// record. The same selection finally installs, which shows that a refusal does not use it up.
TEST(DlcInstall, TheInstallationsOwnChecksRunFirst) {
  Installation inst;
  auto selection = inst.scan({pack(1, u"Coat")});
  {
    // A program file of the release folder held open counts as in use.
    auto held = platform::open_file(dlc_tool_path(inst.root), platform::OpenMode::read);
    ASSERT_TRUE(held);
    const Status s = install_dlc_packages(*selection, inst.root, inst.launcher, inst.context);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().full_text(), "Close the game and its other launcher window before updating.");
  }
  write_text(inst.root / "out" / "launcher" / "publish.pending", "not a record");
  const Status s = install_dlc_packages(*selection, inst.root, inst.launcher, inst.context);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().full_text(),
            "The update recovery record is invalid. Keep your user folder; details are in the setup log.");
  EXPECT_EQ(inst.tool_runs(), 0);

  fs::remove(inst.root / "out" / "launcher" / "publish.pending");
  const Status installed = install_dlc_packages(*selection, inst.root, inst.launcher, inst.context);
  ASSERT_TRUE(installed) << installed.error().full_text();
  EXPECT_TRUE(is_dlc_installed(inst.root, package_content_id(1)));
}

TEST(DlcInstall, LeftoversBlockTheWholeRunNamingTheFirstPack) {
  struct Case {
    const char* what;
    std::function<void(Installation&)> leave;
    // Name of the pack expected in the message. It is left empty for the link case, which is
    // reported with the folder link text instead.
    std::string blocked;
  };
  const Case cases[] = {
      {"content without header", [](Installation& i) { write_text(i.content(2) / "old", "old"); }, "Hat"},
      {"header without marker", [](Installation& i) { write_text(i.header(2), "old header"); }, "Hat"},
      {"header with a folder as marker",
       [](Installation& i) {
         // The marker path exists here but is a folder. A marker has to be a file holding a
         // digest, so this header counts as having none.
         write_text(i.header(3), "old header");
         fs::create_directories(i.marker(3));
       },
       "Scarf"},
      {"a link at the content path",
       [](Installation& i) {
         fs::create_directories(i.content(3).parent_path());
         fs::create_symlink("/nonexistent", i.content(3));
       },
       ""},
  };
  for (const Case& c : cases) {
    Installation inst;
    auto selection = inst.scan({pack(1, u"Coat"), pack(2, u"Hat"), pack(3, u"Scarf")});
    c.leave(inst);
    // Taken after the leftovers are planted and limited to the user folder, because the launcher
    // folder holds the log and the staged copies.
    const auto before = snapshot(inst.root / "user");
    const Status s = inst.install(*selection);
    ASSERT_FALSE(s) << c.what;
    if (c.blocked.empty()) {
      EXPECT_EQ(s.error().full_text(), "The destination contains a folder link.") << c.what;
    } else {
      EXPECT_EQ(s.error().full_text(), std::string(kKept) + c.blocked) << c.what;
    }
    // Pack 1 has no leftovers and could be installed, yet nothing runs for it. The check covers
    // the whole selection before the first tool run, so a blocked pack cannot leave the run half
    // done.
    EXPECT_EQ(inst.tool_runs(), 0) << c.what;
    EXPECT_EQ(snapshot(inst.root / "user"), before) << c.what;
    EXPECT_FALSE(is_dlc_installed(inst.root, package_content_id(1))) << c.what;
  }
}

// The states an install can be stopped in, each recreated on disk, are
// finished by the next install of the same selection.
TEST(DlcInstall, InterruptedPlacementsAreFinishedByTheNextInstall) {
  // The header the tool writes for pack 1, from a complete install elsewhere.
  Installation reference;
  ASSERT_TRUE(reference.install(*reference.scan({pack(1, u"Coat")})));
  const std::string header = read_text(reference.header(1));
  // The marker holds the hex SHA-256 of the header about to be placed. This is how a later run
  // recognises a header as its own and not as someone else's.
  const std::string digest = sha256_hex(header);

  struct Case {
    const char* what;
    bool marker, header, content;
    int expected_runs;
  };
  const Case cases[] = {
      {"stopped after the marker was written", true, false, false, 1},
      {"stopped after the header moved", true, true, false, 1},
      {"stopped after the content moved", true, true, true, 0},
  };
  for (const Case& c : cases) {
    Installation inst;
    auto selection = inst.scan({pack(1, u"Coat")});
    // When no header is on disk yet, the marker text does not have to match anything: the next
    // install replaces it and carries on. Once a header exists, the marker must hold its real
    // digest.
    if (c.marker) write_text(inst.marker(1), c.header ? digest : std::string(64, '0'));
    if (c.header) write_text(inst.header(1), header);
    if (c.content) write_text(inst.content(1) / "payload.bin", read_text(reference.content(1) / "payload.bin"));
    // The content folder moves last, so a pack counts as installed exactly when that step was
    // done. A state with marker and header alone must still read as not installed.
    EXPECT_EQ(is_dlc_installed(inst.root, package_content_id(1)), c.content) << c.what;

    const Status s = inst.install(*selection);
    ASSERT_TRUE(s) << c.what << ": " << s.error().full_text();
    // With the content in place the pack is skipped without a tool run, which is also why its
    // marker is not cleaned up. In the two earlier states the tool has to produce the package
    // again.
    EXPECT_EQ(inst.tool_runs(), c.expected_runs) << c.what;
    EXPECT_TRUE(is_dlc_installed(inst.root, package_content_id(1))) << c.what;
    EXPECT_EQ(read_text(inst.header(1)), header) << c.what;
    EXPECT_EQ(read_text(inst.content(1) / "payload.bin"), read_text(reference.content(1) / "payload.bin"));
    // A marker left after the content moved is harmless and stays until the next install of the ID.
    EXPECT_EQ(fs::exists(inst.marker(1)), c.content) << c.what;
  }
}

// The same, with real crashes: the install process ends abruptly between two
// placement steps, and a new process finishes the job.
TEST(DlcInstall, ACrashBetweenPlacementStepsIsFinishedByTheNextProcess) {
  // Starts the install in a separate process and returns its exit code. try_wait gives an error,
  // an empty value while the child is still running, or the code, so the loop polls every 20
  // milliseconds until a code arrives.
  const auto run_child = [](Installation& inst, const std::string& fault, const std::vector<fs::path>& files) {
    platform::ProcessSpec versions;
    versions.program = helper_program("dlc_install_child");
    versions.arguments = {inst.root.string()};
    for (const fs::path& f : files) versions.arguments.push_back(f.string());
    versions.environment = {{"MORVANTA_TEST_FAULT", fault}, {"FAKE_DLC_TOOL_LOG", inst.tool_log.string()}};
    versions.capture_output = false;
    auto child = platform::start_process(versions);
    if (!child) throw std::runtime_error(child.error().full_text());
    for (;;) {
      auto code = child->try_wait();
      if (!code) throw std::runtime_error(code.error().full_text());
      if (*code) return **code;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  struct Case {
    const char* fault;
    bool marker, header, content;
  };
  const Case cases[] = {
      {"dlc-after-marker", true, false, false},
      {"dlc-after-header", true, true, false},
      {"dlc-after-content", true, true, true},
  };
  for (const Case& c : cases) {
    Installation inst;
    const std::vector<fs::path> files = {inst.dir / "coat.bin", inst.dir / "hat.bin"};
    write_bytes(files[0], make_package(pack(1, u"Coat")));
    write_bytes(files[1], make_package(pack(2, u"Hat")));

    // A run stopped at its fault point is expected to exit with 86, and the completed run below
    // with 0. Checking the exact code shows that the child ended at the planned place and not
    // through an ordinary error.
    ASSERT_EQ(run_child(inst, c.fault, files), 86) << c.fault;
    EXPECT_EQ(fs::is_regular_file(inst.marker(1)), c.marker) << c.fault;
    EXPECT_EQ(fs::is_regular_file(inst.header(1)), c.header) << c.fault;
    EXPECT_EQ(fs::is_directory(inst.content(1)), c.content) << c.fault;
    EXPECT_EQ(is_dlc_installed(inst.root, package_content_id(1)), c.content) << c.fault;
    // Packs are placed one after another, so a stop inside pack 1 means that no header for pack 2
    // has been placed.
    EXPECT_FALSE(fs::exists(inst.header(2))) << c.fault;

    ASSERT_EQ(run_child(inst, "", files), 0) << c.fault;
    EXPECT_TRUE(is_dlc_installed(inst.root, package_content_id(1))) << c.fault;
    EXPECT_TRUE(is_dlc_installed(inst.root, package_content_id(2))) << c.fault;
    EXPECT_FALSE(fs::exists(inst.marker(2))) << c.fault;
    // Only a pack whose content was already in place keeps its (harmless) marker.
    EXPECT_EQ(fs::exists(inst.marker(1)), c.content) << c.fault;
    EXPECT_TRUE(fs::is_regular_file(inst.content(1) / "payload.bin")) << c.fault;
  }
}

// Taking over an existing header needs two matches: the marker must hold its digest, and the
// header must equal what the tool writes now. The first case fails the second test, and the other
// two fail the first. The marker text is compared exactly, so one trailing line end is enough to
// refuse.
TEST(DlcInstall, AHeaderThatIsNotThisRunsIsKept) {
  Installation reference;
  ASSERT_TRUE(reference.install(*reference.scan({pack(1, u"Coat")})));
  const std::string header = read_text(reference.header(1));

  struct Case {
    const char* what;
    std::string marker, header;
  };
  const std::string other = header_bytes(2, 0x565707D0, u"Someone else's");
  const Case cases[] = {
      {"marker and header agree, but not with the tool", sha256_hex(other), other},
      {"marker names another header", std::string(64, 'a'), header},
      {"marker has a line end", sha256_hex(header) + "\n", header},
  };
  for (const Case& c : cases) {
    Installation inst;
    auto selection = inst.scan({pack(1, u"Coat")});
    write_text(inst.marker(1), c.marker);
    write_text(inst.header(1), c.header);
    const Status s = inst.install(*selection);
    ASSERT_FALSE(s) << c.what;
    EXPECT_EQ(s.error().full_text(), kUnrelated) << c.what;
    EXPECT_EQ(read_text(inst.header(1)), c.header) << c.what;
    // The refusal comes before the content is moved. Otherwise the foreign header and the new
    // content would together look like an installed pack.
    EXPECT_FALSE(fs::exists(inst.content(1))) << c.what;
  }
}

TEST(DlcInstall, ABrokenToolPlacesNothing) {
  struct Case {
    const char* mode;
    // An empty message marks the case where the tool itself exits with an error. That text
    // contains the tool's path, which differs for each temporary installation, so it is put
    // together inside the loop.
    std::string message;
  };
  const Case cases[] = {
      {"no-content", "The DLC helper returned an incomplete package."},
      {"no-header", "The DLC helper returned an incomplete package."},
      {"content-link", "The DLC helper returned an incomplete package."},
      {"fail", ""},
  };
  for (const Case& c : cases) {
    Installation inst;
    auto selection = inst.scan({pack(1, u"Coat")});
    inst.context.tool_environment["FAKE_DLC_TOOL_MODE"] = c.mode;
    const Status s = inst.install(*selection);
    ASSERT_FALSE(s) << c.mode;
    const std::string expected =
        c.message.empty() ? dlc_tool_path(inst.root).string() + " failed (code 3). Open the setup log for details, then retry."
                          : c.message;
    EXPECT_EQ(s.error().full_text(), expected) << c.mode;
    // Neither header nor marker may remain. A header left without a marker would block the next
    // attempt as an unknown leftover.
    EXPECT_FALSE(fs::exists(inst.header(1))) << c.mode;
    EXPECT_FALSE(fs::exists(inst.marker(1))) << c.mode;
    EXPECT_FALSE(is_dlc_installed(inst.root, package_content_id(1))) << c.mode;
    // The work folder went with the failure; the selection keeps its copies for a retry.
    for (const auto& entry : fs::directory_iterator(selection->staging_folder)) {
      EXPECT_TRUE(entry.is_regular_file()) << c.mode << ": " << entry.path();
    }
    EXPECT_TRUE(fs::is_regular_file(selection->packages[0].path));
    // The lock was released.
    EXPECT_TRUE(lock_installation(inst.root)) << c.mode;
  }
}

TEST(DlcInstall, AFailureLeavesEarlierPacksInstalledAndLaterOnesUntouched) {
  Installation inst;
  auto selection = inst.scan({pack(1, u"Coat"), pack(2, u"Hat"), pack(3, u"Scarf")});
  // Pack 2's content folder appears after the pre-check, while the tool runs.
  inst.context.tool_environment["FAKE_DLC_TOOL_SQUAT"] = package_content_id(2);
  const Status s = inst.install(*selection);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().full_text(), "Existing DLC content was kept.");
  // Three runs although pack 2 failed: the tool prepares all the packages before the first one is
  // placed. The failure then stops the placing, so pack 1 stays installed and pack 3 is prepared
  // but never moved.
  EXPECT_EQ(inst.tool_runs(), 3);
  EXPECT_TRUE(is_dlc_installed(inst.root, package_content_id(1)));
  EXPECT_FALSE(fs::exists(inst.marker(1)));
  EXPECT_FALSE(fs::exists(inst.header(2)));
  EXPECT_FALSE(fs::exists(inst.marker(2)));
  EXPECT_TRUE(fs::is_empty(inst.content(2))) << "the other program's folder is left as it was";
  EXPECT_FALSE(fs::exists(inst.header(3)));
  EXPECT_FALSE(fs::exists(inst.content(3)));
}

TEST(DlcInstall, AHeaderOnlyPackIsNotInstalledAndIsFinishedLater) {
  Installation inst;
  auto selection = inst.scan({pack(1, u"Coat"), pack(2, u"Hat")});
  ASSERT_TRUE(inst.install(*selection));
  // Pack 2 loses its content folder: header and (no) marker remain.
  fs::remove_all(inst.content(2));
  EXPECT_FALSE(is_dlc_installed(inst.root, package_content_id(2)));
  auto listed = list_installed_dlc(inst.root);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].display_name, "Coat");
  // Index 1 is Hat, the second pack scanned. Its row must not show the installed note, because a
  // header without content is not enough.
  EXPECT_EQ(make_selected_dlc_rows(selection->packages, inst.root)[1].detail.find("Already installed"),
            std::string::npos);
  // Without a marker that header is not the launcher's to finish.
  const Status s = inst.install(*selection);
  ASSERT_FALSE(s);
  // The successful first install removed the marker for pack 2, so nothing ties the remaining
  // header to the launcher and the install refuses. Pack 1 is complete and does not block the run,
  // so Hat is the name in the message.
  EXPECT_EQ(s.error().full_text(), std::string(kKept) + "Hat");
}

}  // namespace
}  // namespace morvanta
