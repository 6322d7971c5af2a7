// The start-up screen and load, the error window of each errorlevel, and
// the configuration write-back.
#include "processor/startup.h"

#include <gtest/gtest.h>

#include "processor/finish.h"
#include "processor/log.h"
#include "processor/screen.h"
#include "store/load.h"
#include "tests/processor/processor_fixture.h"

namespace tv {
namespace {

// These tests drive the start-up and finishing steps against a captured screen, a settable clock
// and real files in a test directory. Some call the steps one by one on the inherited state, after
// prepare has set up the paths, messages, display and time; the errorlevel cases go through a
// whole run instead. An error window is visible only while the program sleeps, so a hook on the
// clock's sleep copies the screen at that moment. Failures to open or write the configuration are
// injected by file name.
class ProcessorStartup : public test::ProcessorTest {
 protected:
  // The state as processor_run has it when the screen is laid out.
  void prepare() {
    program_paths_set(state, dir / "tolvan2");
    ASSERT_TRUE(state.messages.load(dir / "TV_SM.HLP"));
    ui_init();
    now_refresh(state);
  }
};

// An odd number of spare columns puts the extra blank on the right: a text of 24 in a width of 31
// gets 3 blanks before it and 4 after. The text must not be longer than the width, as a negative
// count would turn into a huge size.
std::string centred(const std::string& text, int width) {
  int left = (width - static_cast<int>(text.size())) / 2;
  return std::string(static_cast<size_t>(left), ' ') + text +
         std::string(static_cast<size_t>(width - left - static_cast<int>(text.size())), ' ');
}

// A frame row: corners, and between them `inner` filled with `fill` (a
// title centred in it when given).
std::string frame_row(char lc, char fill, char rc, int inner, const std::string& title = "") {
  // The title overwrites part of the fill instead of being inserted, so the row stays inner + 2
  // characters long. It must fit within inner.
  std::string middle(static_cast<size_t>(inner), fill);
  if (!title.empty()) middle.replace(static_cast<size_t>((inner - static_cast<int>(title.size())) / 2), title.size(), title);
  return std::string(1, lc) + middle + std::string(1, rc);
}

TEST_F(ProcessorStartup, ScreenHasTheFourWindowsAtTheirPlaces) {
  system_make();
  prepare();
  state.pcboard.given = true;
  ASSERT_EQ(startup_screen_and_load(state), 0);
  const screen_grid& g = be->screen();
  const char tl = '\xDA', tr = '\xBF', bl = '\xC0', br = '\xD9', h = '\xC4', v = '\xB3';
  const std::string blank80(80, ' ');
  // Every row starts as 80 blanks and only window rows are replaced, so rows 4 and 20 are checked
  // to be empty as well.
  std::vector<std::string> want(25, blank80);
  // Version window: rows 0-3, columns 0-32.
  auto left33 = [&](const std::string& s) { return s + std::string(47, ' '); };
  // A frame with 31 inner columns is 33 wide, and the 47 blanks that left33 adds fill the row to
  // 80.
  want[0] = left33(frame_row(tl, h, tr, 31));
  want[1] = left33(v + centred("TOLVAN/2 Processor 2.06 ", 31) + v);
  // The last character of the stored text is dropped before centring, as it is not part of what
  // the window shows.
  want[2] = left33(v + centred(msg_text_get(0xEF05).substr(0, msg_text_get(0xEF05).size() - 1), 31) + v);
  want[3] = left33(frame_row(bl, h, br, 31));
  // Status window: rows 5-19, columns 20-60, titled.
  auto status_row = [&](const std::string& s) { return std::string(20, ' ') + s + std::string(19, ' '); };
  // The status window is 41 columns wide with its borders; 20 blanks before it and 19 after make
  // 80.
  want[5] = status_row(frame_row(tl, h, tr, 39, msg_text_get(0xEF42)));
  for (int r = 6; r <= 18; ++r) want[static_cast<size_t>(r)] = status_row(frame_row(v, ' ', v, 39));
  want[19] = status_row(frame_row(bl, h, br, 39));
  // Log window: rows 21-23, columns 0-79, titled, with the first phase line.
  want[21] = frame_row(tl, h, tr, 78, msg_text_get(0xEF41));
  want[22] = v + std::string("Tolvan started") + std::string(64, ' ') + v;
  want[23] = frame_row(bl, h, br, 78);
  // Bottom line: row 24, the configuration path in 50 columns.
  std::string path = state.store.paths.config;
  want[24] = (path + std::string(80, ' ')).substr(0, 80);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(g.text(r), want[static_cast<size_t>(r)]) << "row " << r;

  // Sample cells for the colours: corners, borders and text of the windows, both ends of the
  // bottom line, and (4, 40), which lies outside every window. The cells at column 37 are in the
  // top borders of the two titled windows and have the same attribute as the corners there.
  struct Attr {
    int row, col;
    uint8_t attr;
  } attrs[] = {{0, 0, 0x30}, {1, 0, 0x30}, {1, 5, 0x3F},  {5, 20, 0x1E}, {6, 30, 0x1F}, {19, 60, 0x1E},
               {21, 0, 0x5E}, {22, 1, 0x5F}, {23, 79, 0x5E}, {24, 0, 0x71}, {24, 79, 0x71}, {4, 40, 0x00},
               {5, 37, 0x1E}, {21, 37, 0x5E}};
  for (const auto& a : attrs) EXPECT_EQ(g.at(a.row, a.col).attr, a.attr) << a.row << "," << a.col;
  // Opened in the order bottom line, version, log, status.
  EXPECT_LT(state.windows.bottom_line, state.windows.version);
  EXPECT_LT(state.windows.version, state.windows.log);
  EXPECT_LT(state.windows.log, state.windows.status);
}

TEST_F(ProcessorStartup, StatusLineShowsTheConfigurationPathIn50Columns) {
  // A path of 60 characters is cut to 50, and the one of 20 below is padded with 30 blanks. The
  // leading line feed is not counted in the 50 columns.
  state.store.paths.config = std::string(60, 'p');
  EXPECT_EQ(status_line_text(state), "\n" + std::string(50, 'p'));
  state.store.paths.config = "C:\\TOLVAN\\TOLVAN.CFG";
  EXPECT_EQ(status_line_text(state), "\nC:\\TOLVAN\\TOLVAN.CFG" + std::string(30, ' '));
}

TEST_F(ProcessorStartup, PcboardDatFromTheConfigurationOrTheSearch) {
  configuration cfg = config_defaults();
  cfg.config.set_pcboard_dat_path(dir / "PCBOARD.DAT");
  system_make(cfg);
  prepare();
  EXPECT_EQ(startup_screen_and_load(state), 0);  // the configured path

  test::make_dirs(dir / "elsewhere");
  test::write_file(dir / "elsewhere/PCBOARD.DAT", "x");
  // The configured path now leads nowhere, so success in the next call can only come from the
  // search. The file is written again because each call loads the configuration from disk.
  cfg.config.set_pcboard_dat_path(dir / "missing/PCBOARD.DAT");
  ASSERT_TRUE(config_create(dir / "TOLVAN.CFG", cfg));
  {
    test::ScopedEnv env("PCBDAT", dir / "elsewhere/PCBOARD.DAT");
    EXPECT_EQ(startup_screen_and_load(state), 0);  // found by the search
  }
  test::ScopedCwd cwd(dir / "elsewhere");
  // With the configured file missing, the variable's scope ended and the current directory emptied
  // of PCBOARD.DAT, no source is left and the result is 7.
  file_remove(dir / "elsewhere/PCBOARD.DAT");
  EXPECT_EQ(startup_screen_and_load(state), 7);
}

// The flags say which files exist before the run and which operation on the configuration fails;
// code and message are what the run must then end with.
struct ErrorlevelCase {
  const char* name;
  bool config;
  bool pcbdat;
  bool fail_read;
  int code;
  const char* message;
  bool fail_write = false;  // a run of -E whose counters cannot be written back
};

// The test library calls this to print a parameter, so a failure shows the case's name instead of
// its raw bytes.
void PrintTo(const ErrorlevelCase& c, std::ostream* os) { *os << c.name; }

class ProcessorErrorlevel : public test::ProcessorTest, public ::testing::WithParamInterface<ErrorlevelCase> {};

TEST_P(ProcessorErrorlevel, ErrorWindowForThreeSecondsThenTheCode) {
  const ErrorlevelCase& c = GetParam();
  if (c.config) {
    ASSERT_TRUE(config_create(dir / "TOLVAN.CFG", config_defaults()));
  }
  test::IoFailGuard guard;
  // The failures are set only after the configuration has been created, since they go by file name
  // and could hit that step too.
  if (c.fail_read) io_fail(IoOp::open, "TOLVAN.CFG");
  if (c.fail_write) io_fail(IoOp::write, "TOLVAN.CFG");
  std::vector<std::string> args = {"-D"};
  if (c.fail_write) args.push_back("-E");
  if (c.pcbdat) {
    test::write_file(dir / "PCBOARD.DAT", "x");
    args.push_back(pcb_option());
  }
  // The error window stands for 3 seconds on the clock.
  std::string shown;
  std::time_t start = fake.now();
  // Only the first sleep that finds text is kept, so a later one, when the window may be gone,
  // cannot replace it.
  fake.on_sleep = [&](size_t) {
    if (shown.empty()) shown = be->screen().text(11, 8, 64);
  };
  EXPECT_EQ(run(args), c.code);
  fake.on_sleep = nullptr;
  EXPECT_EQ(fake.now() - start, 3);
  // The window's text area is 64 columns wide, so the message is padded with blanks or cut to that
  // length before comparing.
  EXPECT_EQ(shown, (std::string(c.message) + std::string(64, ' ')).substr(0, 64));
  EXPECT_TRUE(test::in_order(be->lines(), {"Tolvan started", c.message}));
  EXPECT_NE(log().find(fmt("Ending with errorlevel %d\r\n\r\n\r\n", c.code)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ProcessorErrorlevel,
    ::testing::Values(
        ErrorlevelCase{"ConfigurationMissing", false, true, false, 5, "The configuration file does not exist"},
        ErrorlevelCase{"ConfigurationUnreadable", true, true, true, 3,
                       "The configuration or a record file could not be loaded"},
        ErrorlevelCase{"NoPcboardDat", true, false, false, 7,
                       "PCBOARD.DAT was not found: check -P, PCBDAT or the configuration"},
        ErrorlevelCase{"CountersNotWrittenBack", true, true, false, 6,
                       "The configuration file could not be written back", true}),
    [](const ::testing::TestParamInfo<ErrorlevelCase>& info) { return std::string(info.param.name); });

TEST_F(ProcessorStartup, ErrorWindowOfEachCode) {
  prepare();
  struct Case {
    int code;
    uint16_t message;
  } cases[] = {{3, 0xEE04}, {5, 0xEE05}, {6, 0xEE06}, {7, 0xEE03}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // terminate closes every window, so each case needs the desktop opened anew.
    desktop_open(state);
    std::string title, text;
    uint8_t frame_attr = 0, text_attr = 0, title_attr = 0;
    fake.on_sleep = [&](size_t) {
      const screen_grid& g = be->screen();
      title = g.text(10, 7, 66);
      text = g.text(11, 8, 64);
      frame_attr = g.at(10, 7).attr;
      text_attr = g.at(11, 8).attr;
      // This is the first cell of the title: frame column 7, one corner, then the centring offset.
      // A title of 10 characters would start at 7 + 1 + 27 = 35.
      title_attr = g.at(10, 7 + 1 + (64 - static_cast<int>(msg_text_get(0xEE00).size())) / 2).attr;
    };
    size_t sleeps = fake.sleeps().size();
    EXPECT_EQ(terminate(state, c.code), c.code);
    // The hook refers to variables of this pass of the loop, so it must be removed before they go
    // out of scope.
    fake.on_sleep = nullptr;
    EXPECT_EQ(window_active(), 0);  // every window closed
    // Code 0 has no message: terminate shows no error window and does not sleep, so there is
    // nothing captured to compare.
    if (!c.message) {
      EXPECT_EQ(fake.sleeps().size(), sleeps);
      continue;
    }
    std::string msg = msg_text_get(c.message);
    msg.pop_back();  // its line end
    EXPECT_EQ(title, frame_row('\xC9', '\xCD', '\xBB', 64, msg_text_get(0xEE00)));
    EXPECT_EQ(text, (msg + std::string(64, ' ')).substr(0, 64));
    EXPECT_EQ(frame_attr, 0x4E);
    EXPECT_EQ(text_attr, 0x40);
    EXPECT_EQ(title_attr, 0xCF);
  }
}

TEST_F(ProcessorStartup, WriteBackKeepsWhatTheManagerSaved) {
  system_make();
  state.store.paths = data_paths_in(dir.path() + "/");
  ASSERT_TRUE(data_files_load(state.store));
  // The system manager saves a setting while the processor runs.
  configuration saved = config_defaults();
  saved.config.set_inbound_dir("C:\\FIDO\\IN\\");
  saved.aliases.set_alias(4, "FILEFIX");
  ASSERT_TRUE(config_write(dir / "TOLVAN.CFG", saved));
  // Taken after the manager's save and before the write-back. Comparing whole files below shows
  // that only the four counter bytes change and that the older settings held in the state do not
  // come back.
  std::string on_disk = test::read_file(dir / "TOLVAN.CFG");

  // The four bytes all differ, so a wrong byte order or a shifted offset would show.
  state.total_bytes_added = 0x01020304;
  ASSERT_EQ(config_write_back(state), 1);
  std::string want = on_disk;
  // total_bytes: u32 at offset 805 of the first block, little-endian.
  want[805] = '\x04';
  want[806] = '\x03';
  want[807] = '\x02';
  want[808] = '\x01';
  EXPECT_EQ(test::read_file(dir / "TOLVAN.CFG"), want);

  test::IoFailGuard guard;
  io_fail(IoOp::open, "TOLVAN.CFG");
  EXPECT_EQ(config_write_back(state), 0);
  // The open failure has to be cleared first, or the next call would stop there again and never
  // reach the write.
  io_fail_clear();
  io_fail(IoOp::write, "TOLVAN.CFG");
  EXPECT_EQ(config_write_back(state), 0);
}

TEST_F(ProcessorStartup, WriteBackAddsTheRunsBytesToWhatOtherRunsWrote) {
  system_make();
  state.store.paths = data_paths_in(dir.path() + "/");
  ASSERT_TRUE(data_files_load(state.store));
  total_bytes_add(state, 24);
  EXPECT_TRUE(state.counters_changed);
  // Another run wrote its count after this one loaded the configuration.
  ASSERT_TRUE(config_write_total_bytes(dir / "TOLVAN.CFG", 1000));
  ASSERT_EQ(config_write_back(state), 1);
  configuration on_disk;
  ASSERT_TRUE(config_read(dir / "TOLVAN.CFG", on_disk));
  // The sum is 1000 from the disk plus 24 from this run. Writing the loaded count plus 24 would
  // lose what the other run had added.
  EXPECT_EQ(on_disk.config.total_bytes(), 1024u);
}

}  // namespace
}  // namespace tv
