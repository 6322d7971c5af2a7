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
  void SetUp() override { pcbdat_reset(); }
  void TearDown() override { pcbdat_reset(); }
  TempDir dir;
  ScopedEnv pcbdat{"PCBDAT", std::nullopt}, drive{"PCBDRIVE", std::nullopt}, pdir{"PCBDIR", std::nullopt};
};

TEST_F(PcbTest, SearchOrder) {
  make_dirs(dir / "env");
  make_dirs(dir / "pcb");
  make_dirs(dir / "cwd");
  write_file(dir / "env/PCBOARD.DAT", "");
  write_file(dir / "pcb/PCBOARD.DAT", "");
  write_file(dir / "PCBOARD.DAT", "");
  write_file(dir / "cwd/PCBOARD.DAT", "");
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
    pcbdat_reset();
    EXPECT_EQ(pcbdat_search(), 1);
    EXPECT_EQ(pcbdat_path(), c.want);
  }
}

TEST_F(PcbTest, NothingFoundAndSetForgets) {
  ScopedCwd cwd(dir.path());
  EXPECT_EQ(pcbdat_ready(), 0);
  EXPECT_EQ(pcbdat_path(), std::nullopt);
  write_file(dir / "PCBOARD.DAT", "");
  EXPECT_EQ(pcbdat_ready(dir / "PCBOARD.DAT"), 1);
  EXPECT_EQ(pcbdat_set(dir / "GONE.DAT"), 0);
  EXPECT_FALSE(pcbdat_ready(dir / "GONE.DAT"));
}

TEST_F(PcbTest, TooLongPathIsRefusedNotCut) {
  HookRecorder hooks;
  std::string deep = dir / std::string(300, 'd');
  EXPECT_EQ(pcbdat_set(deep), 0);
  ASSERT_EQ(hooks.plain_lines.size(), 1u);
  EXPECT_NE(hooks.plain_lines[0].find("too long"), std::string::npos);
}

TEST_F(PcbTest, TextLineGet) {
  write_file(dir / "t.txt", "one\r\ntwo\r\nthree-long\r\n");
  auto f = File::open(dir / "t.txt", "rt");
  EXPECT_EQ(text_line_get(*f, 2, false), "two");
  EXPECT_EQ(text_line_get(*f, 0, false), "one");
  EXPECT_EQ(text_line_get(*f, 1, true), "two");  // counted from where the stream stands
  EXPECT_EQ(text_line_get(*f, 4, false), std::nullopt);
  // A line longer than size - 1 counts as several.
  EXPECT_EQ(text_line_get(*f, 4, false, 6), "-long");
}

TEST_F(PcbTest, UploadLogRecordWithTodaysDateAndTime) {
  ScopedEnv tz("TZ", "UTC");
  FakeClock fake(920538300);  // 4 March 1999, 09:05 UTC
  ScopedClock scoped(fake);
  write_file(dir / "PCBOARD.DAT", pcboard_dat(50, dir / "UPLOAD.LOG"));
  ASSERT_EQ(pcbdat_set(dir / "PCBOARD.DAT"), 1);

  EXPECT_EQ(pcb_log_append("U", "TOLVAN NEWFILES", nullptr, nullptr, "TEST.ZIP", nullptr, 0, 2300), 1);
  EXPECT_EQ(pcb_log_append("U", "TOLVAN X", "01-02-2000", "10:11", "A.ZIP", "Z", -1, 5), 1);
  EXPECT_EQ(read_file(dir / "UPLOAD.LOG"),
            "(U),TOLVAN NEWFILES,03-04-1999,09:05,TEST.ZIP,L,0,2300\r\n"
            "(U),TOLVAN X,01-02-2000,10:11,A.ZIP,Z,-1,5\r\n");
  EXPECT_EQ(pcb_log_append(nullptr, "n", nullptr, nullptr, "f", nullptr, 0, 0), 0);
}

TEST_F(PcbTest, ShortOrOverlongLine46GivesNoUploadLog) {
  HookRecorder hooks;
  FakeClock fake;
  ScopedClock scoped(fake);
  write_file(dir / "PCBOARD.DAT", pcboard_dat(45, ""));
  ASSERT_EQ(pcbdat_set(dir / "PCBOARD.DAT"), 1);
  EXPECT_EQ(pcb_log_path_load(), 0);
  EXPECT_EQ(pcb_log_append("U", "n", nullptr, nullptr, "f", nullptr, 0, 0), 0);

  write_file(dir / "PCBOARD.DAT", pcboard_dat(46, std::string(127, 'p')));
  EXPECT_EQ(pcb_log_path_load(), 0);
  EXPECT_EQ(pcb_log_path(), "");
  ASSERT_FALSE(hooks.plain_lines.empty());
  EXPECT_NE(hooks.plain_lines.back().find("too long"), std::string::npos);
}

TEST_F(PcbTest, Line46IsADosPathThroughTheResolver) {
  make_dirs(dir / "pcb/MAIN");
  ScopedEnv c_drive("TOLVAN_DRIVE_C", dir.path());
  write_file(dir / "PCBOARD.DAT", pcboard_dat(46, "C:\\PCB\\main\\DOWNLOAD.TXT"));
  ASSERT_EQ(pcbdat_set(dir / "PCBOARD.DAT"), 1);
  EXPECT_EQ(pcb_log_append("U", "TOLVAN A", "d", "t", "F.ZIP", nullptr, 0, 1), 1);
  EXPECT_EQ(read_file(dir / "pcb/MAIN/DOWNLOAD.TXT"), "(U),TOLVAN A,d,t,F.ZIP,L,0,1\r\n");
}

}  // namespace
}  // namespace tv
