// Locating PCBOARD.DAT, reading a line, and the upload-log records.
#include "lib/pcboard.h"

#include <gtest/gtest.h>

#include "lib/paths.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

using test::FakeClock;
using test::HookRecorder;
using test::make_dirs;
using test::read_file;
using test::ScopedClock;
using test::ScopedCwd;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

// A PCBOARD.DAT of `lines` CR LF lines; line 46 names the upload log.
std::string pcboard_dat(int lines, const std::string& line46) {
  std::string out;
  for (int i = 1; i <= lines; ++i) out += (i == 46 ? line46 : "line " + std::to_string(i)) + "\r\n";
  return out;
}

class PcbTest : public ::testing::Test {
 protected:
  TempDir dir;
  pcboard_location pcb;
  // The three variables are unset for each test, so the settings of the machine running the tests
  // cannot steer the search.
  ScopedEnv pcbdat{"PCBDAT", std::nullopt}, drive{"PCBDRIVE", std::nullopt}, pdir{"PCBDIR", std::nullopt};
};

TEST_F(PcbTest, SearchOrder) {
  make_dirs(dir / "env");
  make_dirs(dir / "pcb");
  make_dirs(dir / "cwd");
  // All four files exist at once, so each case has a wrong file to find and the path that comes
  // back tells which step of the search won.
  write_file(dir / "env/PCBOARD.DAT", "");
  write_file(dir / "pcb/PCBOARD.DAT", "");
  write_file(dir / "PCBOARD.DAT", "");
  write_file(dir / "cwd/PCBOARD.DAT", "");
  // Drive C: is the temporary directory, so C:\PCB\PCBOARD.DAT is the file made as
  // pcb/PCBOARD.DAT, although the case differs.
  ScopedEnv c_drive("TOLVAN_DRIVE_C", dir.path());
  ScopedCwd cwd(dir / "cwd");

  struct Case {
    const char* name;
    std::optional<std::string> pcbdat, pcbdrive, pcbdir;
    std::optional<std::string> want;
  } cases[] = {
      {"PCBDAT wins", dir / "env/PCBOARD.DAT", "C:", "\\PCB", dir / "env/PCBOARD.DAT"},
      {"PCBDAT missing: current directory, not PCBDRIVE/PCBDIR", dir / "env/NONE.DAT", "C:", "\\PCB",
       dir / "cwd/PCBOARD.DAT"},
      {"PCBDRIVE and PCBDIR", std::nullopt, "C:", "\\PCB", "C:\\PCB\\PCBOARD.DAT"},
      {"PCBDRIVE alone: its root, not the current directory", std::nullopt, "C:", std::nullopt, "C:\\PCBOARD.DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv a("PCBDAT", c.pcbdat), b("PCBDRIVE", c.pcbdrive), d("PCBDIR", c.pcbdir);
    pcboard_location fresh;
    EXPECT_EQ(pcbdat_search(fresh), 1);
    EXPECT_EQ(pcbdat_path(fresh), c.want);
  }
}

TEST_F(PcbTest, NothingFoundAndSetForgets) {
  ScopedCwd cwd(dir.path());
  EXPECT_EQ(pcbdat_ready(pcb), 0);
  EXPECT_EQ(pcbdat_path(pcb), std::nullopt);
  write_file(dir / "PCBOARD.DAT", "");
  EXPECT_EQ(pcbdat_ready(pcb, dir / "PCBOARD.DAT"), 1);
  EXPECT_EQ(pcbdat_set(pcb, dir / "GONE.DAT"), 0);
  EXPECT_FALSE(pcb.found);
  EXPECT_EQ(pcb.pcbdat, "");
  // The current directory does hold a PCBOARD.DAT by now, so the 0 here shows that a path given by
  // the caller is not replaced by a search.
  EXPECT_FALSE(pcbdat_ready(pcb, dir / "GONE.DAT"));
  // Each run's location is its own.
  pcboard_location other;
  EXPECT_EQ(pcbdat_set(other, dir / "PCBOARD.DAT"), 1);
  EXPECT_FALSE(pcb.found);
}

// Set or searched, a path too long for the location is refused with a
// log line, never cut to a path that names another file.
TEST_F(PcbTest, TooLongPathIsRefusedAndLogged) {
  // No file is made under this name, so the log line checked below is what tells a refusal for
  // length from a plain miss.
  std::string deep = dir / std::string(300, 'd');
  ScopedCwd cwd(dir.path());
  write_file(dir / "PCBOARD.DAT", "");
  struct Case {
    const char* name;
    std::optional<std::string> set, pcbdat;
  } cases[] = {
      {"pcbdat_set", deep, std::nullopt},
      {"PCBDAT in the search", std::nullopt, deep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HookRecorder hooks;
    ScopedEnv env("PCBDAT", c.pcbdat);
    pcboard_location fresh;
    if (c.set) EXPECT_EQ(pcbdat_set(fresh, *c.set), 0);
    else EXPECT_EQ(pcbdat_search(fresh), 1);  // falls back to the current directory
    ASSERT_EQ(hooks.plain_lines.size(), 1u);
    EXPECT_EQ(hooks.plain_lines[0], " \376 PCBOARD.DAT path too long, ignored: " + deep.substr(0, 60) + "...\n");
    EXPECT_NE(fresh.pcbdat, deep);
  }
}

TEST_F(PcbTest, TextLineGet) {
  write_file(dir / "t.txt", "one\r\ntwo\r\nthree-long\r\n");
  auto f = File::open(dir / "t.txt", "rt");
  EXPECT_EQ(text_line_get(*f, 2, false), "two");
  // Lines count from 1, and 0 is taken like 1. This call also leaves the stream just behind "one",
  // which the next call relies on.
  EXPECT_EQ(text_line_get(*f, 0, false), "one");
  EXPECT_EQ(text_line_get(*f, 1, true), "two");  // counted from where the stream stands
  // With 6 as the size a piece holds 5 characters, so the pieces are "one", "two", "three" and
  // "-long"; with the default size the third line is one piece and there is no fourth.
  EXPECT_EQ(text_line_get(*f, 4, false), std::nullopt);
  // A line longer than size - 1 counts as several.
  EXPECT_EQ(text_line_get(*f, 4, false, 6), "-long");
}

TEST_F(PcbTest, UploadLogRecordWithTodaysDateAndTime) {
  ScopedEnv tz("TZ", "UTC");
  FakeClock fake(920538300);  // 4 March 1999, 09:05 UTC
  ScopedClock scoped(fake);
  write_file(dir / "PCBOARD.DAT", pcboard_dat(50, dir / "UPLOAD.LOG"));
  ASSERT_EQ(pcbdat_set(pcb, dir / "PCBOARD.DAT"), 1);

  // The null date and time are filled in from the clock and the null before the 0 becomes L; the
  // second record gives all three and they are written as they come.
  EXPECT_EQ(pcb_log_append(pcb, "U", "TOLVAN NEWFILES", nullptr, nullptr, "TEST.ZIP", nullptr, 0, 2300), 1);
  EXPECT_EQ(pcb_log_append(pcb, "U", "TOLVAN X", "01-02-2000", "10:11", "A.ZIP", "Z", -1, 5), 1);
  EXPECT_EQ(read_file(dir / "UPLOAD.LOG"),
            "(U),TOLVAN NEWFILES,03-04-1999,09:05,TEST.ZIP,L,0,2300\r\n"
            "(U),TOLVAN X,01-02-2000,10:11,A.ZIP,Z,-1,5\r\n");
  EXPECT_EQ(pcb_log_append(pcb, nullptr, "n", nullptr, nullptr, "f", nullptr, 0, 0), 0);
}

// A clock that moves one second each time it is read.
class TickingClock final : public Clock {
 public:
  explicit TickingClock(std::time_t start) : next_(start) {}
  // Returns the present value and then advances, so the first reading is exactly `start` and the
  // second is start + 1.
  std::time_t now() override { return next_++; }
  void sleep_ms(unsigned) override {}

 private:
  std::time_t next_;
};

TEST_F(PcbTest, UploadLogRecordAcrossMidnightHasOneMoment) {
  ScopedEnv tz("TZ", "UTC");
  TickingClock ticking(920505599);  // 3 March 1999, 23:59:59 UTC; the next reading is 4 March
  ScopedClock scoped(ticking);
  write_file(dir / "PCBOARD.DAT", pcboard_dat(46, dir / "UPLOAD.LOG"));
  // The first reading must be left for the record: if this call read the clock, the record would
  // carry 03-04-1999,00:00. Separate readings for date and time inside the append could give
  // 03-03-1999,00:00, almost a day off.
  ASSERT_EQ(pcbdat_set(pcb, dir / "PCBOARD.DAT"), 1);
  ASSERT_EQ(pcb_log_append(pcb, "U", "TOLVAN NEWFILES", nullptr, nullptr, "TEST.ZIP", nullptr, 0, 2300), 1);
  EXPECT_EQ(read_file(dir / "UPLOAD.LOG"), "(U),TOLVAN NEWFILES,03-03-1999,23:59,TEST.ZIP,L,0,2300\r\n");
}

TEST_F(PcbTest, ShortOrOverlongLine46GivesNoUploadLog) {
  HookRecorder hooks;
  FakeClock fake;
  ScopedClock scoped(fake);
  write_file(dir / "PCBOARD.DAT", pcboard_dat(45, ""));
  ASSERT_EQ(pcbdat_set(pcb, dir / "PCBOARD.DAT"), 1);
  EXPECT_EQ(pcb_log_path_load(pcb), 0);
  EXPECT_EQ(pcb_log_append(pcb, "U", "n", nullptr, nullptr, "f", nullptr, 0, 0), 0);

  write_file(dir / "PCBOARD.DAT", pcboard_dat(46, std::string(127, 'p')));
  EXPECT_EQ(pcb_log_path_load(pcb), 0);
  EXPECT_EQ(pcb_log_path(pcb), "");
  ASSERT_FALSE(hooks.plain_lines.empty());
  EXPECT_NE(hooks.plain_lines.back().find("too long"), std::string::npos);
}

TEST_F(PcbTest, Line46IsADosPathThroughTheResolver) {
  make_dirs(dir / "pcb/MAIN");
  ScopedEnv c_drive("TOLVAN_DRIVE_C", dir.path());
  write_file(dir / "PCBOARD.DAT", pcboard_dat(46, "C:\\PCB\\main\\DOWNLOAD.TXT"));
  ASSERT_EQ(pcbdat_set(pcb, dir / "PCBOARD.DAT"), 1);
  EXPECT_EQ(pcb_log_append(pcb, "U", "TOLVAN A", "d", "t", "F.ZIP", nullptr, 0, 1), 1);
  EXPECT_EQ(pcb_log_path(pcb), "C:\\PCB\\main\\DOWNLOAD.TXT");  // read once, kept as written
  EXPECT_EQ(read_file(dir / "pcb/MAIN/DOWNLOAD.TXT"), "(U),TOLVAN A,d,t,F.ZIP,L,0,1\r\n");
}

}  // namespace
}  // namespace tv
