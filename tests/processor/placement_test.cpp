// File placement: REPLACES inside the area, the copy and its date, the
// upload-log record, the description and list entry, FILE_ID.DIZ reading.
#include "processor/placement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "lib/messages.h"
#include "lib/filelist.h"
#include "lib/pcboard.h"
#include "processor/log.h"
#include "store/config.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

using test::FakeClock;
using test::HookRecorder;
using test::IoFailGuard;
using test::read_file;
using test::ScopedClock;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

// The three dates fall on different days, so a list, a log or a file dated from the wrong source
// shows up: 03-04-99 is the clock, 01-01-90 the source file and 02-03-01 the TIC.
constexpr std::time_t kNow = 920538300;         // 1999-03-04 09:05:00 UTC
constexpr std::time_t kSourceDate = 631152000;  // 1990-01-01 00:00:00 UTC
constexpr uint32_t kTicDate = 981173106;        // 2001-02-03 04:05:06 UTC

// s must not be longer than width: the subtraction is unsigned and would wrap to a huge count.
std::string pad(std::string_view s, size_t width) { return std::string(s) + std::string(width - s.size(), ' '); }

// The first line of an entry as the list's columns give it: name 12, size 9
// right-aligned, two blanks, date 8, two blanks, description 45.
std::string first_line(std::string_view name, std::string_view size, std::string_view date, std::string_view desc) {
  // A size of "5" gets eight blanks before it; more than nine digits would wrap the count as in
  // pad(). The parts before the description add up to 12 + 9 + 2 + 8 + 2 = 33 columns.
  return pad(name, 12) + std::string(9 - size.size(), ' ') + std::string(size) + "  " + pad(date, 8) + "  " +
         pad(desc, 45) + "\r\n";
}
// 31 blanks and the two characters of the bar make 33, so the text starts right under the
// description of the first line.
std::string continuation(std::string_view desc) { return std::string(31, ' ') + "| " + std::string(desc) + "\r\n"; }

// An older file's entry in the list: a first line and one continuation line.
std::string old_entry(const std::string& name) {
  // Built from the name alone, so a test can make the same entry again later and compare it byte
  // for byte.
  return first_line(name, "100", "01-01-99", "Old " + name) + continuation("more of " + name);
}
const std::string kListHeader = "Files of the NEWFILES area\r\n";
// Carries the day of kNow; the tests that expect the TIC's date in the list build their own line.
const std::string kNewEntry = first_line("NEW.ZIP", "5", "03-04-99", "A new file");

time_t mtime_of(const std::string& path) {
  // Zeroed first, so a missing file gives 0 and not a random time.
  struct stat st{};
  stat(path.c_str(), &st);
  return st.st_mtime;
}
// Sets the access and the modification time to whole seconds, so that mtime_of gives back exactly
// t.
void mtime_set(const std::string& path, time_t t) {
  const struct timespec times[2] = {{t, 0}, {t, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Lays out a small system under root, reachable as drive C: through TOLVAN_DRIVE_C. The code under
// test gets DOS paths, while the checks read the same files by their Linux paths. A test changes
// area, record or the configuration, calls place() and then compares the directory, the list, the
// upload log and TOLVAN.LOG.
class PlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.messages.load(std::string(TV_BIN_DIR) + "/TV_SM.HLP"));
    msg_file_use(&s.messages);
    test::make_dirs(root / "BBS/FILES");
    test::make_dirs(root / "IN");
    test::make_dirs(root / "PCB");
    std::string pcbdat;
    for (int i = 1; i < 46; ++i) pcbdat += "line\r\n";
    write_file(root / "PCB/PCBOARD.DAT", pcbdat + "C:\\PCB\\UPLOAD.LOG\r\n");
    // Needs the file just written, so it has to come after it; 1 means success.
    ASSERT_EQ(pcbdat_set(s.pcboard, "C:\\PCB\\PCBOARD.DAT"), 1);

    s.store.cfg = config_defaults();
    s.store.cfg.config.set_allow_replace(1);
    s.store.run_options |= run_debug;
    // The path must be set before the log is opened. now_refresh then takes the fake clock's time
    // into s, which is where the placement dates come from.
    s.log_path = root / "TOLVAN.LOG";
    log_open(s);
    now_refresh(s);

    area.set_tag("NEWFILES");
    area.set_file_dir("C:\\BBS\\FILES\\");
    area.set_list_file("C:\\BBS\\FILES\\DIR1");  // the list lies in the area's directory
    write_file(root / "BBS/FILES/DIR1", kListHeader);

    record.file = "NEW.ZIP";
    // The length of "hello". The list shows this number from the record, not one measured from the
    // file.
    record.size = 5;
    record.desc = "A new file";
    record.date = kTicDate;
    write_file(root / "IN/NEW.ZIP", "hello");
    mtime_set(root / "IN/NEW.ZIP", kSourceDate);
  }
  // Takes back the address of s.messages before s is destroyed.
  void TearDown() override {
    log_close(s);
    msg_file_use(nullptr);
  }
  bool place() { return file_place_in_area(s, area, "C:\\IN\\NEW.ZIP", record); }
  // An older file in the area with its list entry.
  void old_file(const std::string& name) {
    // The file's content names it, so a test can tell an old NEW.ZIP from the placed one. The
    // entry is appended, so the order of the calls is the order of the list.
    write_file(root / ("BBS/FILES/" + name), "old " + name);
    write_file(root / "BBS/FILES/DIR1", read_file(root / "BBS/FILES/DIR1") + old_entry(name));
  }
  // A directory is read in no fixed order, hence the sort. DIR1 is among the names because the
  // list lies in the same directory, and a leftover temporary file would show up too.
  std::vector<std::string> area_files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root / "BBS/FILES"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string list() const { return read_file(root / "BBS/FILES/DIR1"); }
  // A log that was never created reads as one without records, so a test can compare both cases
  // the same way.
  std::string upload_log() const { return test::exists(root / "PCB/UPLOAD.LOG") ? read_file(root / "PCB/UPLOAD.LOG") : ""; }
  std::string log() const { return read_file(root / "TOLVAN.LOG"); }
  // Compares whole lines, with their newline.
  bool debug_has(const std::string& line) const {
    return std::find(hooks.debug_lines.begin(), hooks.debug_lines.end(), line) != hooks.debug_lines.end();
  }

  // Members are built in this order and destroyed in reverse: drive needs root's path and scoped
  // needs fake, and both are undone before root goes.
  TempDir root;
  ScopedEnv drive{"TOLVAN_DRIVE_C", root.path()};
  ScopedEnv tz{"TZ", "UTC"};
  FakeClock fake{kNow};
  ScopedClock scoped{fake};
  HookRecorder hooks;
  IoFailGuard seam;
  processor_state s;
  area_record area;
  tic_record record;
};

// The date and time are kNow in UTC, the zone that tz sets.
const std::string kUploadRecord = "(U),TOLVAN NEWFILES,03-04-1999,09:05,NEW.ZIP,L,0,2300\r\n";

// One REPLACES field under one pair of settings. files_after has to be in sorted order, because
// area_files() sorts, while list_after is in the order of the entries.
struct ReplaceCase {
  const char* name;
  bool file_dir;
  std::string replaces;
  bool allow_replace, wildcard;
  std::vector<std::string> before;      // older files in the area, listed in this order
  std::vector<std::string> files_after;  // the area's directory afterwards
  std::vector<std::string> list_after;   // the list's entries afterwards, NEW.ZIP the new one
  const char* reports;                   // a text of TOLVAN.LOG or a whole debug line, or null
};

class PlacementReplaces : public PlacementTest, public ::testing::WithParamInterface<ReplaceCase> {};

// Sets up the older files, places one file and compares the directory, the list and the upload log
// as wholes. Placing returns true in every row, even when REPLACES is ignored or the area has no
// file directory.
TEST_P(PlacementReplaces, RemovesWhatReplacesNamesAndPlacesTheFile) {
  const ReplaceCase& c = GetParam();
  if (!c.file_dir) area.set_file_dir("");
  s.store.cfg.config.set_allow_replace(c.allow_replace);
  s.store.cfg.config.set_allow_wildcard_replace(c.wildcard);
  record.replaces = c.replaces;
  for (const auto& name : c.before) old_file(name);

  EXPECT_TRUE(place());
  EXPECT_EQ(area_files(), c.files_after);
  std::string want = kListHeader;
  // NEW.ZIP stands for the new entry here, never for an older one. In NamesTheFileItself it comes
  // first because the new entry takes the place of the old.
  for (const auto& name : c.list_after) want += name == "NEW.ZIP" ? kNewEntry : old_entry(name);
  EXPECT_EQ(list(), want);
  // With no file directory nothing is copied or logged, and the list stays as it was.
  if (c.file_dir) {
    EXPECT_EQ(read_file(root / "BBS/FILES/NEW.ZIP"), "hello");
    EXPECT_EQ(upload_log(), kUploadRecord);
  } else {
    EXPECT_EQ(upload_log(), "");
  }
  // TOLVAN.LOG is searched for the text as a part, while a debug line must match whole, which is
  // why the TwoPlainNames row carries its newline.
  if (c.reports) {
    EXPECT_TRUE(log().find(c.reports) != std::string::npos || debug_has(c.reports)) << c.reports;
  }
}

// TwoPlainNames has two blanks between its words and a line end after them, and old2.zip must find
// OLD2.ZIP. LongerThan255 is 8 + 250 + 8 = 266 characters; the whole field is ignored, so even
// OLD1.ZIP, which lies within the first 255, stays. The first wildcard row shows that the file is
// still placed when the pattern is not allowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementReplaces,
    ::testing::Values(
        ReplaceCase{"NoFileDirectory", false, "OLD1.ZIP", true, true, {"OLD1.ZIP"}, {"DIR1", "OLD1.ZIP"},
                    {"OLD1.ZIP"}, nullptr},
        ReplaceCase{"WildcardWithWildcardReplacingOff", true, "OLD?.ZIP", true, false, {"OLD1.ZIP", "OLD2.ZIP"},
                    {"DIR1", "NEW.ZIP", "OLD1.ZIP", "OLD2.ZIP"}, {"OLD1.ZIP", "OLD2.ZIP", "NEW.ZIP"}, nullptr},
        // Everything but the new file and the area's own list.
        ReplaceCase{"WildcardWithWildcardReplacingOn", true, "*.*", true, true, {"OLD1.ZIP", "README.TXT"},
                    {"DIR1", "NEW.ZIP"}, {"NEW.ZIP"}, nullptr},
        ReplaceCase{"TwoPlainNamesInAnyCase", true, "OLD1.ZIP  old2.zip\n", true, false,
                    {"OLD1.ZIP", "OLD2.ZIP", "OLD3.ZIP"}, {"DIR1", "NEW.ZIP", "OLD3.ZIP"}, {"OLD3.ZIP", "NEW.ZIP"},
                    "Placement: replaced OLD2.ZIP\n"},
        // The copy overwrites it and its entry is replaced where it stood.
        ReplaceCase{"NamesTheFileItself", true, "new.zip", true, false, {"NEW.ZIP", "OLD1.ZIP"},
                    {"DIR1", "NEW.ZIP", "OLD1.ZIP"}, {"NEW.ZIP", "OLD1.ZIP"}, nullptr},
        ReplaceCase{"FileReplacingOff", true, "OLD1.ZIP", false, true, {"OLD1.ZIP"}, {"DIR1", "NEW.ZIP", "OLD1.ZIP"},
                    {"OLD1.ZIP", "NEW.ZIP"}, nullptr},
        ReplaceCase{"LongerThan255Characters", true, "OLD1.ZIP" + std::string(250, ' ') + "OLD2.ZIP", true, false,
                    {"OLD1.ZIP", "OLD2.ZIP"}, {"DIR1", "NEW.ZIP", "OLD1.ZIP", "OLD2.ZIP"},
                    {"OLD1.ZIP", "OLD2.ZIP", "NEW.ZIP"}, "REPLACES of NEW.ZIP is longer than 255 characters, ignored"}),
    [](const auto& info) { return std::string(info.param.name); });

// Wildcards are allowed here so that ..\*.* is turned down for its path and not for its pattern. A
// parent, a sibling directory, a drive letter and a path from the root are each tried; the words
// are skipped one by one and the file itself is still placed.
TEST_F(PlacementTest, ReplacesWordsThatAreNoBareNamesTouchNothingOutsideTheArea) {
  s.store.cfg.config.set_allow_wildcard_replace(1);
  write_file(root / "BBS/OUT.ZIP", "outside");
  test::make_dirs(root / "BBS/OTHER");
  write_file(root / "BBS/OTHER/KEEP.ZIP", "sibling");
  old_file("OLD1.ZIP");
  record.replaces = "..\\*.* ../OTHER/KEEP.ZIP C:OUT.ZIP \\BBS\\OUT.ZIP";

  EXPECT_TRUE(place());
  EXPECT_EQ(read_file(root / "BBS/OUT.ZIP"), "outside");
  EXPECT_EQ(read_file(root / "BBS/OTHER/KEEP.ZIP"), "sibling");
  EXPECT_EQ(area_files(), (std::vector<std::string>{"DIR1", "NEW.ZIP", "OLD1.ZIP"}));
  EXPECT_EQ(list(), kListHeader + old_entry("OLD1.ZIP") + kNewEntry);
  for (const char* word : {"..\\*.*", "../OTHER/KEEP.ZIP", "C:OUT.ZIP", "\\BBS\\OUT.ZIP"})
    EXPECT_TRUE(debug_has(std::string(" \376 REPLACES word ") + word + " is not a bare name, skipped\n")) << word;
}

struct CopyFailure {
  const char* name;
  const char* file_dir;
  // A plain function pointer, so the lambdas in the rows cannot capture anything; the root is
  // passed in.
  void (*arrange)(const TempDir& root);
  const char* why;
};

class PlacementCopyFails : public PlacementTest, public ::testing::WithParamInterface<CopyFailure> {};

// The area starts with an older NEW.ZIP and an OLD1.ZIP that REPLACES names. After a failed copy
// the directory, the list and the upload log must be as before, with only the log line and the
// debug line added.
TEST_P(PlacementCopyFails, ReturnsFalseWithItsLogLineAndDoesNothingElse) {
  const CopyFailure& c = GetParam();
  area.set_file_dir(c.file_dir);
  old_file("NEW.ZIP");
  old_file("OLD1.ZIP");
  // OLD1.ZIP has to survive: what REPLACES names may be gone only when the copy has succeeded.
  record.replaces = "OLD1.ZIP";
  c.arrange(root);
  const std::string list_before = list();

  EXPECT_FALSE(place());
  // Ends the arranged failure before the checks do their own file work.
  io_fail_clear();
  EXPECT_EQ(area_files(), (std::vector<std::string>{"DIR1", "NEW.ZIP", "OLD1.ZIP"}));  // no temporary file left
  EXPECT_EQ(read_file(root / "BBS/FILES/NEW.ZIP"), "old NEW.ZIP");
  EXPECT_EQ(list(), list_before);
  EXPECT_EQ(upload_log(), "");
  EXPECT_NE(log().find(std::string("03-04-99 09:05:00    \376 NEW.ZIP was not placed into area NEWFILES: ") + c.why +
                       "\r\n"),
            std::string::npos)
      << log();
  EXPECT_TRUE(debug_has("Placement: the copy into the area failed\n"));
}

// The first two rows aim the area at a path that is no directory, or at none. The last two fail
// inside FILES at either step of the copy: the old NEW.ZIP must still be whole, and the temporary
// file must be gone even when it was complete and only the rename failed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementCopyFails,
    ::testing::Values(
        CopyFailure{"AFileWhereTheDirectoryShouldBe", "C:\\BBS\\BLOCKED\\",
                    [](const TempDir& root) { write_file(root / "BBS/BLOCKED", "a file"); },
                    "the area's directory C:\\BBS\\BLOCKED\\ is not a directory"},
        CopyFailure{"NoDirectory", "C:\\BBS\\GONE\\", [](const TempDir&) {},
                    "the area's directory C:\\BBS\\GONE\\ does not exist"},
        // The copy goes to a temporary name in the area, then over the target.
        CopyFailure{"AWriteFails", "C:\\BBS\\FILES\\", [](const TempDir&) { io_fail(IoOp::write, "$QMZ*.$$$"); },
                    "C:\\IN\\NEW.ZIP could not be copied into C:\\BBS\\FILES\\"},
        CopyFailure{"TheRenameFails", "C:\\BBS\\FILES\\", [](const TempDir&) { io_fail(IoOp::rename, "NEW.ZIP"); },
                    "the copy could not be renamed to C:\\BBS\\FILES\\NEW.ZIP"}),
    [](const auto& info) { return std::string(info.param.name); });

// With the setting on, both the file and the list take the TIC's date. With it off, the copy keeps
// the source file's own date and the list takes the day of placement. The second pass places the
// file again, and the list must still hold one entry, since the old one is replaced.
TEST_F(PlacementTest, UseArchiveDateDatesTheCopyAndTheListFromTheTic) {
  s.store.cfg.config.set_add_received_by(1);
  struct Case {
    bool archive_date;
    time_t mtime;
    const char* list_date;
  } cases[] = {{true, kTicDate, "02-03-01"}, {false, kSourceDate, "03-04-99"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive_date);
    s.store.cfg.config.set_use_archive_date(c.archive_date);
    ASSERT_TRUE(place());
    EXPECT_EQ(mtime_of(root / "BBS/FILES/NEW.ZIP"), c.mtime);
    // The "Received by:" line carries the day the file was placed, whole on one line.
    EXPECT_EQ(list(), kListHeader + first_line("NEW.ZIP", "5", c.list_date, "A new file") +
                          continuation("Received by: TOLVAN 03-04-99 From:NEWFILES"));
  }
}

// Five hours behind UTC, 03:00 on the 4th is 22:00 on the 3rd, so both the day and the hour tell
// local time from UTC, in the upload log as in the list.
TEST_F(PlacementTest, DatesAreTheSystemsLocalTime) {
  ScopedEnv eastern("TZ", "EST5EDT");
  fake.set(920516400);  // 1999-03-04 03:00 UTC, 22:00 the evening before in New York
  // The state keeps the time it last took, so the moved clock counts only after this call.
  now_refresh(s);
  ASSERT_TRUE(place());
  EXPECT_EQ(upload_log(), "(U),TOLVAN NEWFILES,03-03-1999,22:00,NEW.ZIP,L,0,2300\r\n");
  EXPECT_EQ(list(), kListHeader + first_line("NEW.ZIP", "5", "03-03-99", "A new file"));
}

// The source path names the file at its destination, in other letter case, and is recognised as
// the same file. Content and date stay although the archive date is on, while the upload log and
// the list are written as usual. The list's size 5 is the record's, not that of the 8 bytes in
// place.
TEST_F(PlacementTest, AHatchedFileAlreadyInTheAreaIsListedButNotCopied) {
  s.store.cfg.config.set_use_archive_date(1);
  write_file(root / "BBS/FILES/NEW.ZIP", "in place");
  mtime_set(root / "BBS/FILES/NEW.ZIP", kSourceDate);

  EXPECT_TRUE(file_place_in_area(s, area, "C:\\bbs\\Files\\new.zip", record));
  EXPECT_EQ(area_files(), (std::vector<std::string>{"DIR1", "NEW.ZIP"}));
  EXPECT_EQ(read_file(root / "BBS/FILES/NEW.ZIP"), "in place");
  EXPECT_EQ(mtime_of(root / "BBS/FILES/NEW.ZIP"), kSourceDate);
  EXPECT_EQ(upload_log(), kUploadRecord);
  EXPECT_EQ(list(), kListHeader + first_line("NEW.ZIP", "5", "02-03-01", "A new file"));
}

// Success does not depend on the list: the copy and the upload record are made, and no list is
// created where it is missing.
TEST_F(PlacementTest, AMissingListOnlyLeavesTheEntryOut) {
  area.set_list_file("C:\\BBS\\NOLIST");
  EXPECT_TRUE(place());
  EXPECT_EQ(read_file(root / "BBS/FILES/NEW.ZIP"), "hello");
  EXPECT_EQ(upload_log(), kUploadRecord);
  EXPECT_FALSE(test::exists(root / "BBS/NOLIST"));
}

// A DIZ takes the place of both DESC and LDESC. Of the twelve LDESC lines the first ten count, and
// the blank fourth is used up without being written, so nine come out and L10 is the last. The
// "Received by:" line follows whatever text there is and has no line end.
TEST_F(PlacementTest, DescriptionFromDizOrDescAndLdesc) {
  auto ldesc = [](std::vector<std::string> lines) {
    tic_list list;
    for (auto& l : lines) list.emplace_back(std::move(l));
    return list;
  };
  struct Case {
    const char* name;
    std::optional<std::string> desc;
    tic_list ldesc;
    std::optional<std::string> diz;
    bool received_by;
    const char* tag;
    // The whole text, line ends included. A DESC of 1,500 characters is cut to 1,023, which with
    // the newline makes 1,024; one of 800 stays whole but, being over 768, shuts out the LDESC.
    std::string want;
  } cases[] = {
      {"DESC alone", "One line", {}, std::nullopt, false, "NEWFILES", "One line\n"},
      {"DESC then LDESC", "Desc", ldesc({"Long one", "", "Long two"}), std::nullopt, false, "NEWFILES",
       "Desc\nLong one\nLong two\n"},
      // The empty fourth line makes no room for the eleventh.
      {"no DESC, twelve LDESC lines",
       std::nullopt,
       ldesc({"L1", "L2", "L3", "", "L5", "L6", "L7", "L8", "L9", "L10", "L11", "L12"}),
       std::nullopt,
       false,
       "NEWFILES",
       "L1\nL2\nL3\nL5\nL6\nL7\nL8\nL9\nL10\n"},
      {"Received by, tag of 15", "x", {}, std::nullopt, true, "ABCDEFGHIJKLMNO",
       "x\nReceived by: TOLVAN 03-04-99 From:EFGHIJKLMNO"},
      {"Received by, tag of 8", "x", {}, std::nullopt, true, "NEWFILES", "x\nReceived by: TOLVAN 03-04-99 From:NEWFILES"},
      {"DIZ without its last line end, before DESC and Received by", "ignored", ldesc({"ignored"}),
       "Line one\nLine two", true, "NEWFILES", "Line one\nLine two\nReceived by: TOLVAN 03-04-99 From:NEWFILES"},
      {"a DESC over 768 characters takes no LDESC", std::string(800, 'a'), ldesc({"L1"}), std::nullopt, false,
       "NEWFILES", std::string(800, 'a') + "\n"},
      {"a DESC over 1,024 characters is cut", std::string(1500, 'a'), {}, std::nullopt, false, "NEWFILES",
       std::string(1023, 'a') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.store.cfg.config.set_add_received_by(c.received_by);
    area.set_tag(c.tag);
    tic_record r;
    r.desc = c.desc;
    r.ldesc = c.ldesc;
    EXPECT_EQ(placement_description(s, area, r, c.diz), c.want);
  }
}

// "Received by: TOLVAN 03-04-99 From:" is 34 characters, so eleven more from the tag make 45, the
// width of the description column. A longer tag loses its beginning: ABCDEFGHIJKLMNO gives
// EFGHIJKLMNO.
TEST(ReceivedByLine, TakesTheTagsLastElevenCharactersAndFitsOneListLine) {
  struct Case {
    const char* tag;
    const char* date;
    const char* want;
  } cases[] = {
      {"ABCDEFGHIJKLMNO", "03-04-99", "Received by: TOLVAN 03-04-99 From:EFGHIJKLMNO"},
      {"NEWFILES", "03-04-99", "Received by: TOLVAN 03-04-99 From:NEWFILES"},
      {"NEWFILES", "", "Received by: TOLVAN 00-00-00 From:NEWFILES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(received_by_line(c.tag, c.date), c.want);
    EXPECT_LE(received_by_line(c.tag, c.date).size(), filelist_desc_width);
  }
}

// A further line stands after each stopper to show that what follows is dropped too, and the
// stopper itself is not taken. The last row shows that the blank test does not apply to the first
// line.
TEST(AnnouncedLines, StopAtReceivedByAndAtABlankLineAfterTheFirst) {
  const std::string first = "NEW.ZIP  5  03-04-99  A new file\n";
  const std::string more = std::string(31, ' ') + "| more\n";
  const std::string received = std::string(31, ' ') + "| Received by: TOLVAN 03-04-99 From:NEWFILES\n";
  const std::string blank = std::string(80, ' ') + "x\n";  // blank within its first 76 columns
  struct Case {
    const char* name;
    std::vector<std::string> entry, want;
  } cases[] = {
      {"Received by ends it", {first, more, received, more}, {first, more}},
      {"a blank line after the first ends it", {first, blank, more}, {first}},
      {"an empty line after the first ends it", {first, "\n", more}, {first}},
      {"a blank first line is taken", {std::string(10, ' ') + "\n", more}, {std::string(10, ' ') + "\n", more}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(announced_lines(c.entry), c.want);
  }
}

TEST(DizRead, CutsLinesTo44AndTakesAtMostTheLinesAndBytesAsked) {
  TempDir dir;
  std::string twenty, want_eleven;
  for (int i = 0; i < 20; ++i) {
    std::string line(30 + 2 * i, static_cast<char>('A' + i));  // 30 to 68 characters
    twenty += line + "\r\n";
    if (i < 11) want_eleven += line.substr(0, 44) + "\n";
  }
  write_file(dir / "TWENTY.DIZ", twenty);
  write_file(dir / "FORTY3.DIZ", std::string(43, 'x') + "\n");
  write_file(dir / "NOEND.DIZ", "first\nlast");
  struct Case {
    const char* file;
    // lines is the most lines taken, and the text must stay shorter than size, line ends included.
    // With 100 the two lines returned take 31 + 33 = 64 characters. With 45 even the first line,
    // 31 with its newline, is left out, so the room is not judged from a line's own length.
    size_t lines, size;
    std::string want;
  } cases[] = {
      {"TWENTY.DIZ", 11, 944, want_eleven},
      {"FORTY3.DIZ", 11, 944, std::string(43, 'x') + "\n"},  // one line end, no empty line
      {"NOEND.DIZ", 11, 944, "first\nlast\n"},
      {"TWENTY.DIZ", 11, 100, twenty.substr(0, 30) + "\n" + std::string(32, 'B') + "\n"},  // a third would pass 100
      {"TWENTY.DIZ", 11, 45, ""},  // not even one line fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.size));
    std::optional<std::string> text = diz_read(dir / c.file, c.lines, c.size);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, c.want);
    EXPECT_LT(text->size(), c.size);
  }
  // A missing file or a limit of zero gives no value at all, unlike the row with size 45, which
  // gives a text with nothing in it.
  EXPECT_FALSE(diz_read(dir / "MISSING.DIZ", 11, 944));
  EXPECT_FALSE(diz_read(dir / "TWENTY.DIZ", 0, 944));
  EXPECT_FALSE(diz_read(dir / "TWENTY.DIZ", 11, 0));
  EXPECT_FALSE(diz_read("", 11, 944));
}

}  // namespace
}  // namespace tv
