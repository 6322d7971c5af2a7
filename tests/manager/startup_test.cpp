// The manager's start: the empty program directory, existing files, the
// creation beside existing record files, write failures, the log and the
// status line.
#include "manager/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "kit/window.h"
#include "manager/files.h"
#include "manager/finish.h"
#include "manager/log.h"
#include "manager/screen.h"
#include "store/config.h"
#include "tests/manager/golden.h"
#include "tests/manager/manager_fixture.h"
#include "tests/store/store_fixture.h"

namespace tv {
namespace {

using test::area_bytes;
using test::Bytes;
using test::default_config_bytes;
using test::fresh_record_files;
using test::header16;

// Drives the manager's start with scripted keys, forced I/O failures and a fake clock, then
// compares the files, the log, the drawn lines and the errorlevel. Some tests call keys and then
// run, which goes through the whole program. Others call started first, because the parts they
// call need the kit, the messages and the paths held in `state`; a few check log and message texts
// without the fixture. A test that runs the manager again assigns a new sm_state first, so that
// values of the earlier run cannot satisfy a check. The helper here finds names beginning with
// $QMZ, which the failure cases expect to be absent.
std::vector<std::string> debris(const test::ProgramDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("$QMZ", 0) == 0) names.push_back(e.path().filename().string());
  return names;
}

class ManagerStart : public test::ManagerTest {};

TEST_F(ManagerStart, EmptyDirectoryGetsEveryFile) {
  keys({key_enter, key_esc});  // the key after the creation window, Esc in the main menu
  ASSERT_EQ(run({"-L"}), 0);
  EXPECT_EQ(file("TOLVAN.CFG"), default_config_bytes());
  for (const auto& [name, bytes] : fresh_record_files()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(file(name), bytes);
  }
  for (const char* name : {"TOLVAN.CFG", "AKAS.DAT", "DROPS.DAT", "AREAS.IDX"}) {
    struct stat st;
    ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
    // st_mode also holds the file type, so the mask keeps the permission bits alone: read and
    // write for the owner, nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  std::vector<std::string> steps = {" \376 Creating Missing Files", " \376 TOLVAN.CFG...", "    Configuration",
                                    "    Aliases", "    Archivers", "   Success", " \376 Area File...Success",
                                    "   Area Index File...Success", " \376 Node File...Success",
                                    "   Node Index File...Success", " \376 Feed File...Success",
                                    "   Feed Index File...Success", " \376 Drops File...Success",
                                    " \376 Akas File...Success", "Press Any Key to Continue"};
  // lines_in_order allows other lines between the steps, so this checks presence and order; the
  // comparison of the whole log below is the strict one.
  EXPECT_TRUE(test::lines_in_order(be->lines(), steps));
  // The log: the session header, the same steps, the closing line; no debug lines.
  const std::string want_log = "TV_SM/2 Session: 07-03-26 09:05 \xC3" + std::string(24, '\xC4') +
                               "\xB4OS/2\r\n"
                               " \376 Creating Missing Files\r\n \376 TOLVAN.CFG...\r\n    Configuration\r\n"
                               "    Aliases\r\n    Archivers\r\n   Success\r\n"
                               " \376 Area File...Success\r\n   Area Index File...Success\r\n"
                               " \376 Node File...Success\r\n   Node Index File...Success\r\n"
                               " \376 Feed File...Success\r\n   Feed Index File...Success\r\n"
                               " \376 Drops File...Success\r\n \376 Akas File...Success\r\n"
                               "\r\n \376 TV_SM Session Done\r\n\r\n";
  // The whole file can be compared because the session time comes from the fake clock and TZ is
  // UTC.
  EXPECT_EQ(log(), want_log);
  EXPECT_EQ(state.store.aka_header.count(), 1);
  // Creating the files must not count as a change by the operator: a set flag would bring up the
  // save question, and the script has no key left to answer it.
  EXPECT_FALSE(state.config_modified);
}

TEST_F(ManagerStart, ExistingFilesAreLoadedWithoutTheCreationWindow) {
  keys({key_enter, key_esc});
  // This first run creates the complete set of files that the second run then finds.
  ASSERT_EQ(run({}), 0);
  std::map<std::string, std::string> before;
  for (const auto& [name, bytes] : fresh_record_files()) before[name] = file(name);
  test::write_file(dir / "AREAS.DAT", header16(2) + area_bytes(1, "ONE") + area_bytes(2, "TWO"));
  // Without the index the load has to rebuild it from the two records just written.
  file_remove(dir / "AREAS.IDX");

  // One key is enough this time: no creation window waits for a key, so Esc goes straight to the
  // main menu.
  keys({key_esc});
  state = sm_state();
  // -D turns on logging as well as debug lines, which the log checks below rely on.
  ASSERT_EQ(run({"-D"}), 0);
  for (const std::string& line : be->lines()) EXPECT_EQ(line.find("Creating"), std::string::npos) << line;
  EXPECT_EQ(state.store.area_header.count(), 2u);
  // Two areas at 32 bytes an entry.
  EXPECT_EQ(test::read_file(dir / "AREAS.IDX").size(), 64u);  // rebuilt by the load
  EXPECT_EQ(file("TOLVAN.CFG"), default_config_bytes());
  EXPECT_NE(log().find("Configuration file: " + dir / "TOLVAN.CFG" + "\r\n"), std::string::npos) << log();
  EXPECT_NE(log().find(" \376 Area Header Read\r\n"), std::string::npos);
  // The errorlevel line comes with the debug bit; the exact log of the -L run above does not have
  // it.
  EXPECT_NE(log().find("\r\n \376 Terminating Logging, exiting with errorlevel: 0\r\n \376 TV_SM Session Done\r\n"),
            std::string::npos);
  // The row is 80 columns: 10 for the label, 50 for the path and 20 blanks. Adding 80 spaces
  // before the cut pads a short path and trims a long one to the same 50.
  EXPECT_EQ(be->screen_at_key(0).text(24), "Editing:  " + (dir / "TOLVAN.CFG" + std::string(80, ' ')).substr(0, 50) +
                                       std::string(20, ' '));
}

// Without TOLVAN.CFG the record files that exist stay as they are and
// give their counts; a new DROPS.DAT gets a block for every area.
TEST_F(ManagerStart, CreationBesideExistingRecordFiles) {
  const std::string twelve_areas = [] {
    std::string b = header16(12);
    for (uint32_t n = 1; n <= 12; ++n) b += area_bytes(n, "AREA" + std::to_string(n));
    return b;
  }();
  // Three pieces of 8 bytes in the layout of blocks(): a count of 1, then area 4 with a 1 at
  // offset 4, then an entry that starts with 7. Having a block for area 4 alone makes a rewritten
  // file easy to tell from a kept one.
  const std::string links = Bytes(8).u32(0, 1).str() + Bytes(8).u32(0, 4).u16(4, 1).str() + Bytes(8).u16(0, 7).str();
  // The DROPS.DAT expected for n areas without links: the count, then one block of 8 bytes for
  // each area number. For n = 3 that is 8 + 3 * 8 = 32 bytes.
  auto blocks = [](uint32_t n) {
    std::string b = Bytes(8).u32(0, n);
    for (uint32_t a = 1; a <= n; ++a) b += Bytes(8).u32(0, a).str();
    return b;
  };
  struct Case {
    const char* name;
    std::map<std::string, std::string> present;
    // The count in memory after the load. It follows the records that the file holds, so a header
    // of 5 over two records gives 2.
    uint32_t area_count;
    std::string drops;  // DROPS.DAT afterwards
  } cases[] = {
      {"twelve areas and their links", {{"AREAS.DAT", twelve_areas}, {"DROPS.DAT", links}}, 12, links},
      {"areas without links", {{"AREAS.DAT", header16(3) + area_bytes(1, "A") + area_bytes(2, "B") + area_bytes(3, "C")}},
       3, blocks(3)},
      {"a header that counts more than the file holds", {{"AREAS.DAT", header16(5) + area_bytes(1, "A") + area_bytes(2, "B")}},
       2, blocks(2)},
      {"old links without areas", {{"DROPS.DAT", links}}, 0, std::string(8, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The run of the previous case created the full set, so each name has to go before this case
    // lays down its own files.
    for (const char* name : {"TOLVAN.CFG", "AREAS.DAT", "AREAS.IDX", "DROPS.DAT", "NODES.DAT", "NODES.IDX",
                             "FEEDS.DAT", "FEEDS.IDX", "AKAS.DAT"})
      file_remove(dir / name);
    for (const auto& [name, bytes] : c.present) test::write_file(dir / name, bytes);
    // TOLVAN.CFG is missing in each case, so the creation window appears and takes the Enter.
    keys({key_enter, key_esc});
    state = sm_state();
    ASSERT_EQ(run({}), 0);
    EXPECT_EQ(file("TOLVAN.CFG"), default_config_bytes());
    EXPECT_EQ(state.store.area_header.count(), c.area_count);
    if (c.present.count("AREAS.DAT")) {
      // The bytes stay as they were even where the header counts 5 and the file holds 2; the lower
      // count is in memory only.
      EXPECT_EQ(file("AREAS.DAT"), c.present.at("AREAS.DAT"));
    }
    // Existing links are kept when there are areas, even if not each area has a block. Without
    // areas the old links give way to an empty file of 8 zero bytes.
    EXPECT_EQ(file("DROPS.DAT"), c.drops);
    EXPECT_EQ(file("NODES.DAT"), std::string(64, '\0'));
  }
}

TEST_F(ManagerStart, FailuresEndWithTheirErrorlevel) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Has no effect when `failing` is null.
    IoOp op;
    const char* failing;  // null: nothing fails
    bool config_present;
    int code;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
    std::vector<int> keys;  // none where " Failed" stands its 3 seconds
  } cases[] = {
      {"configuration not created", {}, IoOp::rename, "TOLVAN.CFG", false, 5,
       {" \376 TOLVAN.CFG...", "    Archivers", " Failed"}, {"TOLVAN.CFG", "AREAS.DAT", "AKAS.DAT"}, {}},
      {"an empty -c names no file", {"-c"}, IoOp::open, nullptr, false, 5, {" \376 TOLVAN.CFG... Failed"},
       {"TOLVAN.CFG", "AREAS.DAT"}, {}},
      {"a record file not created", {}, IoOp::rename, "AKAS.DAT", false, 5,
       {"   Success", " \376 Drops File...Success", " \376 Akas File...failed", "Press Any Key to Continue"},
       {"AKAS.DAT"}, {key_enter}},
      {"configuration not loaded", {}, IoOp::open, "TOLVAN.CFG", true, 3, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"TOLVAN.CFG", "AREAS.DAT", "DROPS.DAT", "AKAS.DAT"}) file_remove(dir / name);
    if (c.config_present) {
      // The file is made before io_fail is armed for it, so that the failure meets the manager's
      // load and not this preparation.
      ASSERT_TRUE(config_create(dir / "TOLVAN.CFG", config_defaults()));
    }
    io_fail_clear();
    if (c.failing) io_fail(c.op, c.failing);
    keys(c.keys);
    state = sm_state();
    std::time_t start = fake.now();
    std::vector<std::string> args = c.args;
    // Added to each row so that there is a log to check. After the bare "-c" it is a separate
    // argument and does not become the path.
    args.push_back("-L");
    EXPECT_EQ(run(args), c.code);
    EXPECT_TRUE(test::lines_in_order(be->lines(), c.lines));
    for (const std::string& name : c.absent) EXPECT_FALSE(test::exists(dir / name)) << name;
    // A failed rename must leave neither the target name nor a $QMZ file behind.
    EXPECT_TRUE(debris(dir).empty());
    // Picks the two rows where the configuration was not created. The AKAS.DAT row also ends with
    // 5, but its window waits for a key instead.
    if (c.keys.empty() && c.code == 5) {
      // The difference is measured on the fake clock, so no real time is spent waiting.
      EXPECT_EQ(fake.now() - start, 3);  // " Failed" stands 3 seconds
    }
    if (c.code == 3) {
      EXPECT_NE(log().find(" \376 Unable to open Config File\r\n"), std::string::npos) << log();
    }
    EXPECT_NE(log().find(" \376 TV_SM Session Done"), std::string::npos);
  }
}

TEST_F(ManagerStart, WithoutOptionsNothingIsLogged) {
  keys({key_enter, key_esc});
  ASSERT_EQ(run({}), 0);
  EXPECT_FALSE(test::exists(dir / "TV_SM.LOG"));
  // The steps are still shown in the window; leaving out the options silences the log alone.
  EXPECT_TRUE(test::lines_in_order(be->lines(), {" \376 Creating Missing Files", "Press Any Key to Continue"}));
}

TEST_F(ManagerStart, ScreenAndStatusLine) {
  started({});
  state.store.paths.config = std::string(60, 'p');
  // A path of 60 characters is cut to 50. The text starts with a newline, which does not appear on
  // the screen row checked below.
  EXPECT_EQ(sm_status_line_text(state), "\nEditing:  " + std::string(50, 'p'));
  state.config_modified = true;
  state.store.paths.config = "C:\\TOLVAN\\TOLVAN.CFG";
  // The asterisk replaces the second blank after the colon, so the path keeps its column. The path
  // has 20 characters and is padded with 30 blanks to 50.
  EXPECT_EQ(sm_status_line_text(state), "\nEditing: *C:\\TOLVAN\\TOLVAN.CFG" + std::string(30, ' '));

  ASSERT_TRUE(config_create(dir / "TOLVAN.CFG", config_defaults()));
  // Replaces the invented path above with the one in the program directory, where the load will
  // find the file just created.
  sm_paths_set(state, dir / "tv_sm2");
  ASSERT_EQ(sm_startup_screen_and_load(state), 0);
  EXPECT_FALSE(state.config_modified);  // cleared as the screen is built
  const screen_grid& g = be->screen();
  // A corner, 31 line characters and a corner: 33 columns, leaving 31 for the title in the next
  // row.
  EXPECT_EQ(g.text(0, 0, 33), "\xDA" + std::string(31, '\xC4') + "\xBF");
  EXPECT_EQ(g.text(1, 1, 31), "   TOLVAN System Mgr/2 2.06    ");
  EXPECT_EQ(g.at(1, 5).attr, 0x3F);
  EXPECT_EQ(g.text(5, 0, 80), std::string(80, '\xB0'));  // the desktop
  EXPECT_EQ(g.at(5, 0).attr, 0x01);
  EXPECT_EQ(g.text(24, 0, 10), "Editing:  ");
  EXPECT_EQ(g.at(24, 0).attr, 0x71);
}

TEST(ManagerLog, SessionHeaderOfTheBuild) {
  // The header shows local time, so the zone is fixed to make the expected text hold on any
  // machine.
  test::ScopedEnv tz("TZ", "UTC");
  // The text ends in a plain newline here, while the log file holds a carriage return and newline
  // after the same header.
  EXPECT_EQ(sm_log_header(1783069500, 1), "TV_SM/2 Session: 07-03-26 09:05 \xC3" + std::string(24, '\xC4') + "\xB4OS/2\n");
  // The first 32 characters end with the blank after the time, so the part that follows is left
  // open for a build number of 0.
  EXPECT_EQ(sm_log_header(1783069500, 0).substr(0, 32), "TV_SM/2 Session: 07-03-26 09:05 ");
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

// Every numbered message the manager shows or logs is in the shipped file.
TEST(ManagerMessages, EveryNumberIsInTheShippedFile) {
  message_file messages;
  ASSERT_TRUE(messages.load(std::string(TV_BIN_DIR) + "/TV_SM.HLP"));
  // Makes msg_text_get read from `messages` for this scope. Declared after it, this is destroyed
  // first, so the installed file outlives its use.
  scoped_message_file installed(messages);
  // A missing number is recognised by "Not Found" in the text returned for it. The list is kept by
  // hand, so a new message has to be added here to be covered.
  for (uint16_t n : {0xED00, 0xED01, 0xED02, 0xED03, 0xED04, 0xED05, 0xED06, 0xED07, 0xE000, 0xE001, 0xE002, 0xEF1A,
                     0xE011, 0xE012, 0xE013, 0xE014, 0xE015, 0xE02E, 0xE018, 0xE01A, 0xE01B, 0xE01C, 0xE01D, 0xE01E,
                     0xE01F, 0xEE00, 0xEE01, 0xEF05, 0xEDFF, 0xED2B, 0xED2D, 0xED2E, 0xED2F})
    EXPECT_EQ(msg_text_get(n).find("Not Found"), std::string::npos) << std::hex << n;
}

// Every help topic's lines fit the help windows of both programs (columns
// 3 to 76: 72 inside the frame), so that none is broken in mid-phrase.
TEST(ManagerMessages, HelpTopicLinesFitTheHelpWindow) {
  message_file messages;
  ASSERT_TRUE(messages.load(std::string(TV_BIN_DIR) + "/TV_SM.HLP"));
  int topics = 0;
  // The counter is wider than a topic number: a uint16_t would wrap from 0xFFFF to 0 and the loop
  // would not end.
  for (uint32_t t = 0; t <= 0xFFFF; ++t) {
    std::optional<std::string> text = messages.topic_get(static_cast<uint16_t>(t));
    if (!text) continue;
    ++topics;
    // The width of 1000 keeps text_lines_broken from wrapping at the window's width, which would
    // hide a line that is too long.
    for (const std::string& line : text_lines_broken(*text, 1000)) EXPECT_LE(line.size(), 72u) << std::hex << t << ": " << line;
  }
  // Guards against an empty pass: if no topic were found, the loop above would check nothing.
  EXPECT_GT(topics, 100);
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

// A bad argument once the kit runs is told in the error window, which
// stands its 10 seconds; the closing lines follow in the log.
TEST_F(ManagerStart, ArgumentErrorWhileTheKitRuns) {
  started({});
  scoped_manager_hooks hooks(state);
  // Set directly because no command line is parsed here; the debug bit brings the errorlevel line
  // into the log.
  state.store.run_options = sm_run_log | sm_run_debug;
  sm_log_open(state);
  std::string title, shown;
  // The window is closed again when sm_exit_steps returns, so its rows are copied while the
  // manager sleeps. Each sleep overwrites the copy, and the last one stays.
  fake.on_sleep = [&](size_t) {
    title = be->screen().text(10, 7, 66);
    shown = be->screen().text(11, 7, 66);
  };
  std::time_t start = fake.now();
  EXPECT_EQ(sm_exit_steps(state, 2), 2);
  // The hook refers to local strings of this test and must not be called after they are gone.
  fake.on_sleep = nullptr;
  EXPECT_EQ(fake.now() - start, 10);
  EXPECT_EQ(shown.front(), '\xBA');  // the error frame's double sides
  EXPECT_EQ(shown.back(), '\xBA');
  EXPECT_NE(title.find(msg_text_get(0xEE00)), std::string::npos) << title;
  EXPECT_NE(shown.find(msg_text_get(0xEE01)), std::string::npos) << shown;
  EXPECT_EQ(window_active(), 0);
  // There is no session header in this log, as sm_log_open alone does not write one.
  EXPECT_EQ(log(),
            "\r\n \376 Closing all windows\r\n \376 Terminating Logging, exiting with errorlevel: 2\r\n"
            " \376 TV_SM Session Done\r\n\r\n");
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

// A configuration file that another program made after the start looked
// is read, not replaced, and its main address becomes AKA 1.
TEST_F(ManagerStart, AConfigurationMadeMeanwhileIsRead) {
  // Enter answers the wait for a key at the end of the creation window.
  started({key_enter});
  configuration theirs = config_defaults();
  theirs.config.set_main_zone(2);
  theirs.config.set_main_net(250);
  theirs.config.set_main_node(100);
  theirs.config.set_total_bytes(777);
  // Calling the creation step directly with the file already present gives the state after another
  // program has won the race.
  ASSERT_TRUE(config_create(dir / "TOLVAN.CFG", theirs));
  const std::string on_disk = file("TOLVAN.CFG");
  EXPECT_EQ(sm_create_missing_files(state), 1);
  EXPECT_EQ(file("TOLVAN.CFG"), on_disk);
  EXPECT_EQ(state.store.cfg.config.main_net(), 250);
  // This is the value the save later compares with to tell whether the operator edited the total,
  // so it has to come from the file that was read and not from the defaults.
  EXPECT_EQ(state.total_bytes_loaded, 777u);
  // A header of 14 bytes with the count 1, then one record of 16 bytes: number 1 and the address
  // 2:250/100 taken from the other program's file.
  EXPECT_EQ(file("AKAS.DAT"), Bytes(14).u16(0, 1).str() + Bytes(16).u16(0, 1).u16(2, 2).u16(4, 250).u16(6, 100).str());
  EXPECT_TRUE(test::lines_in_order(be->lines(), {" \376 TOLVAN.CFG... Made meanwhile, read", " \376 Akas File...Success"}));
}

}  // namespace
}  // namespace tv
