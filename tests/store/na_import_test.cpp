// The NA-list import over a real list and small inline ones, its
// failures, and the file field's check; the windows through the recorder
// of the host hooks.
#include "store/na_import.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "store/drops.h"
#include "tests/store/store_fixture.h"
#include "tests/support/fsxnet.h"

namespace tv {
namespace {

using test::Bytes;
using test::StoreDir;

// The template: every imported area is a copy of it.
area_record template_record(unsigned level = 20) {
  // These values are repeated at their offsets in imported_bytes, and the two must be changed
  // together. Only the level is a parameter, because it is the base to which a line's level is
  // added. Number, tag and description are left alone, as they come from the import.
  area_record t;
  t.set_password("NAPW");
  t.set_level(static_cast<uint16_t>(level));
  t.set_feed(2);
  t.set_group(3);
  t.set_aka(1);
  t.set_file_dir("/srv/files/");
  t.set_list_file("/srv/lists/FSX.DIR");
  t.set_msg_base("/srv/msgs/FSX");
  t.set_to_name("ALL");
  t.set_echoed(1);
  t.set_active(1);
  return t;
}

// An imported area_record at the layout's offsets: the template's fields
// with the line's tag, level, flags and description.
std::string imported_bytes(uint32_t number, const std::string& tag, const std::string& description, unsigned level,
                           unsigned no_downlinks = 0, unsigned hatch_lane = 0) {
  // The whole 384 bytes are compared, so a byte written outside these fields also fails a test.
  // The offsets are packed, with 16-bit fields at odd positions such as 95 and 97. The gaps give
  // the longest texts: the tag has 16 bytes from 4 to 20 and keeps 15 characters, the description
  // 66 bytes from 20 to 86 and keeps 65.
  return Bytes(384)
      .u32(0, number)
      .text(4, tag)
      .text(20, description)
      .text(86, "NAPW")
      .u16(95, level)
      .u16(97, 2)    // feed
      .u16(99, 3)    // group
      .text(101, "/srv/files/")
      .text(167, "/srv/lists/FSX.DIR")
      .text(233, "/srv/msgs/FSX")
      .text(299, "ALL")
      .u8(326, 1)    // echoed
      .u8(331, 1)    // active
      .u8(332, hatch_lane)
      .u16(334, 1)   // aka
      .u8(337, no_downlinks);
}

// A store with AREAS.DAT holding `tags` in slots 1, 2, ... (a leading "-"
// marks a deleted area), its index, and DROPS.DAT without blocks.
struct ImportDir : StoreDir {
  // Expected texts are taken from the message file with msg_text_get, so it has to be available
  // for as long as the store is in use.
  test::ShippedMessages messages;
  explicit ImportDir(const std::vector<std::string>& tags = {}) {
    // The count takes in deleted areas, because they still occupy their slots.
    std::string dat = test::header16(static_cast<uint32_t>(tags.size())), idx;
    uint32_t number = 1;
    // A copy on purpose: the marker is cut from it below, while the caller's list keeps its "-"
    // for later checks.
    for (std::string tag : tags) {
      unsigned deleted = tag[0] == '-';
      if (deleted) tag.erase(0, 1);
      dat += test::area_bytes(number, tag, deleted);
      idx += test::area_entry_bytes(number, tag, 16 + 384 * (number - 1), deleted);
      ++number;
    }
    put("AREAS.DAT", dat);
    put("AREAS.IDX", idx);
    put("DROPS.DAT", std::string(8, '\0'));
    // The import tests do not run the start-up load, so the count in memory has to be set here to
    // agree with the header on disk.
    s.area_header.set_count(static_cast<uint32_t>(tags.size()));
  }
  // Slots are numbered from 1, so slot 2 begins at 16 + 384 = 400. The slot just behind the last
  // gives an empty string, and one further on makes substr throw.
  std::string slot(uint32_t number) const { return file("AREAS.DAT").substr(16 + 384 * (number - 1), 384); }
  // The progress window: the first the import opened.
  const test::HookRecorder::Window& progress() const { return hooks.window(1); }
};

// Callers pass plain numbers and a size(); the parameter types turn them all into unsigned long
// before they reach fmt.
std::string totals(unsigned long lines, unsigned long area_lines, unsigned long added) {
  return fmt(msg_text_get(0xED41), lines, area_lines, added);
}

// Compares whole lines, line end included, and says nothing about their order or number.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The fsxNet list: 21 lines, 10 area lines spelt "Area", ";" lines that
// are only counted, the flags "!" that set nothing.
TEST(NaImport, RealListAddsEachAreaWithAnEmptyLinkBlock) {
  ImportDir d;
  const area_record t = template_record();
  ASSERT_EQ(na_list_import(d.s, test::fsx_file_path(), &t), 1);

  // The expected files are built side by side from the list's areas, numbered from 1 in list
  // order. Starting from an empty store means that the three files can be compared byte for byte.
  std::string dat = test::header16(10), idx, drops = Bytes(8).u32(0, 10);
  std::string shown;
  uint32_t number = 1;
  for (const auto& [tag, description] : test::fsx_file_areas) {
    dat += imported_bytes(number, tag, description, 20);
    // The index entry repeats level 20, feed 2 and group 3 from the template, so these must follow
    // template_record. The offset at 26 points to the record: 16 for the first area, 400 for the
    // second.
    idx += Bytes(32).u32(0, number).text(4, tag).u16(20, 20).u16(22, 2).u16(24, 3).u32(26, 16 + 384 * (number - 1)).str();
    drops += Bytes(8).u32(0, number).str();  // a block without links
    shown += tag + " added\n";
    ++number;
  }
  EXPECT_EQ(d.file("AREAS.DAT"), dat);
  EXPECT_EQ(d.file("AREAS.IDX"), idx);
  EXPECT_EQ(d.file("DROPS.DAT"), drops);
  EXPECT_EQ(d.s.area_header.count(), 10u);

  const auto& w = d.progress();
  EXPECT_EQ((std::vector<int>{w.top, w.left, w.bottom, w.right, w.border_type}), (std::vector<int>{4, 20, 21, 60, 0}));
  EXPECT_EQ(w.title, msg_text_get(0xE102));
  // The text is compared whole, which fixes the order: a line for each area, the index rebuild,
  // the totals and last the prompt for a key.
  EXPECT_EQ(w.text, shown + "\n Rebuilding Index...\n" + totals(21, 10, 10) + msg_text_get(0xE103));
  EXPECT_TRUE(w.closed);
  // The key comes between opening and closing, so the user can read the result before the window
  // goes.
  EXPECT_EQ(d.hooks.screen_calls, (std::vector<std::string>{"open 1", "key", "close 1"}));
  EXPECT_EQ(d.hooks.status_lines, 1);
  EXPECT_TRUE(d.hooks.plain_lines.empty());
  EXPECT_TRUE(has_line(d.hooks.debug_lines, msg_text_get(0xED11) + " FSX_TEXT\n"));
  EXPECT_TRUE(has_line(d.hooks.debug_lines, totals(21, 10, 10)));
}

TEST(NaImport, SmallLists) {
  test::ShippedMessages messages;  // the cases hold texts of the message file
  // The head "AREA LONG 0 ! " has 14 characters and this text 241, so together they fill 255 and
  // the second "AREA" starts at index 255. The tail adds 45 characters, which makes 300. The case
  // expects one line and one area, so the tail must stay part of the description, which is then
  // cut to 65 characters.
  const std::string long_description = "Files " + std::string(235, 'x');
  // The text at the 256th character, where a reader of 255-character
  // pieces would begin a line of its own.
  const std::string long_line = "AREA LONG 0 ! " + long_description + "AREA EVIL 0 & x" + std::string(30, 'y');
  // Guards the test itself: if a text above changes length, the split would no longer fall at the
  // dangerous place and the case would prove nothing.
  ASSERT_EQ(long_line.find("AREA EVIL"), 255u);
  struct Area {
    uint32_t number;
    // Blanks before the description are dropped and those behind it kept: "!   First" gives
    // "First", while "Second " before CR LF keeps its blank and loses only the CR.
    std::string tag, description;
    // Among the flag characters "&" sets no_downlinks and "*" sets hatch_lane. Others are ignored,
    // so "x&y*" sets both and "!" sets neither.
    unsigned level, no_downlinks = 0, hatch_lane = 0;
  };
  struct Case {
    const char* name;
    std::vector<std::string> existing;  // "-" first: deleted
    // A line's level is added to this one and the sum is held within 0 to 65535. From base 20, 10
    // gives 30 and -3 gives 17; from base 10, -30 gives -20 and is stored as 0; from base 65000,
    // 1000 gives 66000 and is stored as 65535.
    unsigned base_level;
    std::string list;
    // Both counts go by what was read, not by what was added. In the first case all ten lines
    // count, comments too, and five are area lines although the duplicate adds nothing.
    unsigned long lines, area_lines;
    std::vector<Area> added;
    // This is the number of slots, so it does not grow when a deleted one is used again: OLD
    // returns to slot 2 and the count stays 2.
    uint32_t header;  // the header count afterwards
    std::vector<std::string> shown;   // in the progress window
    // Written with the bare name LIST.NA, since the directory is not known until the case runs;
    // the loop puts in the full path. A line without that name would make replace throw.
    std::vector<std::string> logged;  // plain log lines
    std::vector<std::string> debug;   // debug lines
    // With 0 in memory and 2 in the file, the new area must get slot 3. An import that trusted
    // memory would write over slot 1.
    bool stale_header = false;        // the count in memory lags behind the file's
    std::vector<std::string> not_shown = {};
  } cases[] = {
      {"comments, other lines and a duplicate in another case",
       {"PDNFILES"},
       20,
       "% comment\n%another\n%third\n; counted only\nAREAS.BBS is no area line\n"
       "AREA pdnfiles 10 & Public domain files\nAREA NEWONE 10 & One\nAREA NEWTWO -3 ! Two\n"
       "area newthree 0 ! Three\nAREA NEWFOUR 0 ! Four\n",
       10, 5,
       {{2, "NEWONE", "One", 30, 1}, {3, "NEWTWO", "Two", 17}, {4, "newthree", "Three", 20}, {5, "NEWFOUR", "Four", 20}},
       5,
       {"pdnfiles *duplicate*\n", "NEWONE added\n"},
       {},
       {"\n \376 Not Added - Duplicate pdnfiles\n"}},
      {"both flags", {}, 20, "AREA BOTH 0 x&y* Both flags\n", 1, 1, {{1, "BOTH", "Both flags", 20, 1, 1}}, 1, {}, {}, {}},
      {"a part missing", {}, 20, "AREA FOO 5\nAREA BAR 5 &\nAREA\nAREA  \n", 4, 3, {}, 0, {}, {}, {}, false,
       {"FOO", "BAR"}},
      {"a 20-character tag", {}, 20, "AREA ABCDEFGHIJKLMNOPQRST 0 ! Long tag\n", 1, 1,
       {{1, "ABCDEFGHIJKLMNO", "Long tag", 20}}, 1, {"ABCDEFGHIJKLMNO added\n"}, {}, {}},
      {"no line end on the last line", {}, 20, "; list\nAREA LAST 0 ! No line end", 2, 1,
       {{1, "LAST", "No line end", 20}}, 1, {}, {}, {}},
      {"CR LF", {}, 20, "AREA ONE 0 !   First\r\nAREA TWO 0 ! Second \r\n", 2, 2,
       {{1, "ONE", "First", 20}, {2, "TWO", "Second ", 20}}, 2, {}, {}, {}},
      {"levels below the base", {}, 10, "AREA MINUS -5 ! a\nAREA BELOW -30 ! b\n", 2, 2,
       {{1, "MINUS", "a", 5}, {2, "BELOW", "b", 0}}, 2, {}, {}, {fmt(msg_text_get(0xED98), "BELOW", -20L, 0L)}},
      {"a level above 65535", {}, 65000, "AREA HIGH 1000 ! a\n", 1, 1, {{1, "HIGH", "a", 65535}}, 1, {}, {},
       {fmt(msg_text_get(0xED98), "HIGH", 66000L, 65535L)}},
      {"a 300-character line", {}, 20, long_line + "\n", 1, 1,
       {{1, "LONG", long_description.substr(0, 65), 20}}, 1, {}, {}, {}},
      {"tags with a comma or a control character", {}, 20, "AREA BAD,TAG 0 ! a\nAREA BAD\x01X 0 ! b\nAREA GOOD 0 ! c\n",
       3, 3, {{1, "GOOD", "c", 20}}, 1, {"BAD,TAG skipped\n", "BAD?X skipped\n"},
       {fmt(msg_text_get(0xE060), "LIST.NA", "BAD,TAG"), fmt(msg_text_get(0xE060), "LIST.NA", "BAD?X")}, {}},
      {"a new tag twice", {}, 20, "AREA TWICE 0 ! a\nAREA twice 0 & b\n", 2, 2, {{1, "TWICE", "a", 20}}, 1,
       {"twice *duplicate*\n"}, {}, {}},
      {"a deleted area's tag", {"LIVE", "-OLD"}, 20, "AREA OLD 0 ! back\n", 1, 1, {{2, "OLD", "back", 20}}, 2,
       {"OLD added\n"}, {}, {}},
      {"another program added meanwhile", {"A", "B"}, 20, "AREA C 0 ! c\n", 1, 1, {{3, "C", "c", 20}}, 3, {}, {}, {},
       true},
      {"a line over 64 KiB", {}, 20, std::string(70000, 'A') + "\nAREA AFTER 0 ! ok\n", 2, 1,
       {{1, "AFTER", "ok", 20}}, 1, {},
       {fmt(msg_text_get(0xE061), "LIST.NA", 1ul, static_cast<unsigned long>(na_line_max))}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportDir d(c.existing);
    if (c.stale_header) d.s.area_header.set_count(0);
    // Taken before the import, to show afterwards that the live areas were not touched.
    const std::string before = d.file("AREAS.DAT");
    d.put("LIST.NA", c.list);
    const area_record t = template_record(c.base_level);
    ASSERT_EQ(na_list_import(d.s, d.path("LIST.NA"), &t), 1);

    std::string dat = d.file("AREAS.DAT");
    EXPECT_EQ(dat.substr(0, 16), test::header16(c.header));
    EXPECT_EQ(d.s.area_header.count(), c.header);
    // The size has to agree with the header exactly, so no record may lie behind the counted ones.
    EXPECT_EQ(dat.size(), 16 + 384 * static_cast<size_t>(c.header));
    for (const Area& a : c.added) {
      SCOPED_TRACE(a.tag);
      EXPECT_EQ(d.slot(a.number), imported_bytes(a.number, a.tag, a.description, a.level, a.no_downlinks, a.hatch_lane));
      // Each new area must have its block in DROPS.DAT even though it has no links. A block that
      // is missing would give another result than this list with a single 0.
      EXPECT_EQ(drops_of_area(d.s, a.number), test::hit(std::vector<uint16_t>{0}));
      EXPECT_NE(d.progress().text.find(a.tag + " added\n"), std::string::npos);
    }
    // The areas that stood before are as they were.
    for (size_t i = 0; i < c.existing.size(); ++i) {
      // A deleted slot may have been taken by a new area, so its old bytes are no measure.
      if (c.existing[i][0] == '-') continue;
      EXPECT_EQ(d.slot(i + 1), before.substr(16 + 384 * i, 384));
    }
    const std::string& shown = d.progress().text;
    EXPECT_NE(shown.find(totals(c.lines, c.area_lines, c.added.size())), std::string::npos) << shown;
    for (const std::string& text : c.shown) EXPECT_NE(shown.find(text), std::string::npos) << text;
    for (const std::string& text : c.not_shown) EXPECT_EQ(shown.find(text), std::string::npos) << text;
    // The number of lines together with the search for each one rules out any unexpected plain
    // line, whatever the order. Debug lines are only searched for, so others may appear among
    // them.
    EXPECT_EQ(d.hooks.plain_lines.size(), c.logged.size());
    for (const std::string& line : c.logged) {
      // The list's path as given.
      std::string expected = line;
      expected.replace(expected.find("LIST.NA"), 7, d.path("LIST.NA"));
      EXPECT_TRUE(has_line(d.hooks.plain_lines, expected)) << expected;
    }
    for (const std::string& line : c.debug) EXPECT_TRUE(has_line(d.hooks.debug_lines, line)) << line;
  }
}

// A list that cannot be opened, and an AREAS.DAT that cannot: the reason
// in the progress window, a key, the window closed; 1; nothing changed;
// at once.
TEST(NaImport, ListOrAreasFileThatCannotBeOpened) {
  test::ShippedMessages messages;
  struct Case {
    const char* name;
    // Runs after the store is built and before the import. It gets the store as an argument
    // because each case makes a new one.
    std::function<void(ImportDir&)> setup;
    uint16_t reason;
  } cases[] = {
      {"missing", [](ImportDir&) {}, 0xE105},
      {"a directory", [](ImportDir& d) { test::make_dirs(d.path("LIST.NA")); }, 0xE105},
      {"a FIFO", [](ImportDir& d) { ASSERT_EQ(mkfifo(d.path("LIST.NA").c_str(), 0600), 0); }, 0xE105},
      {"AREAS.DAT", [](ImportDir& d) {
         d.put("LIST.NA", "AREA NEW 0 ! x\n");
         // The list itself is good here, so the reason shown can only come from AREAS.DAT.
         io_fail(IoOp::open, "AREAS.DAT");
       }, 0xE046},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportDir d({"OLD"});
    c.setup(d);
    const std::string dat = d.file("AREAS.DAT"), idx = d.file("AREAS.IDX"), drops = d.file("DROPS.DAT");
    const area_record t = template_record();
    auto start = std::chrono::steady_clock::now();
    // The result is 1 although nothing was imported: it does not tell the caller whether areas
    // were added. The user learns the reason from the window.
    EXPECT_EQ(na_list_import(d.s, d.path("LIST.NA"), &t), 1);
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. The steady
    // clock is used because it does not jump when the system time is set.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    io_fail_clear();
    EXPECT_EQ(d.progress().text, msg_text_get(c.reason) + msg_text_get(0xE103));
    EXPECT_EQ(d.hooks.screen_calls, (std::vector<std::string>{"open 1", "key", "close 1"}));
    EXPECT_EQ(d.file("AREAS.DAT"), dat);
    EXPECT_EQ(d.file("AREAS.IDX"), idx);
    EXPECT_EQ(d.file("DROPS.DAT"), drops);
    EXPECT_EQ(d.s.area_header.count(), 1u);
  }
}

// The index is needed before a line can be checked for duplicates, so this failure is met first.
// It returns 0, unlike a list that cannot be opened, and the one window is the error window with
// its own place and border.
TEST(NaImport, UnreadableIndexGivesUpBeforeTheProgressWindow) {
  ImportDir d({"OLD"});
  d.put("LIST.NA", "AREA NEW 0 ! x\n");
  io_fail(IoOp::open, "AREAS.IDX");
  const area_record t = template_record();
  EXPECT_EQ(na_list_import(d.s, d.path("LIST.NA"), &t), 0);
  ASSERT_EQ(d.hooks.windows.size(), 1u);
  const auto& w = d.hooks.window(1);
  EXPECT_EQ((std::vector<int>{w.top, w.left, w.bottom, w.right, w.border_type}), (std::vector<int>{12, 8, 14, 71, 0x60}));
  EXPECT_EQ(w.text, msg_text_get(0xE041));
  EXPECT_EQ(d.hooks.screen_calls, (std::vector<std::string>{"open 1", "key", "close 1"}));
  EXPECT_EQ(d.hooks.debug_lines, (std::vector<std::string>{msg_line_get(0xE041), msg_line_get(0xE047)}));
  // An empty path and a null template are refused before the index is tried. The failure is still
  // set, so going that far would open a second window, and the count below shows that none was
  // opened.
  EXPECT_EQ(na_list_import(d.s, "", &t), 0);
  EXPECT_EQ(na_list_import(d.s, d.path("LIST.NA"), nullptr), 0);
  EXPECT_EQ(d.hooks.windows.size(), 1u);
}

// A write of AREAS.DAT that fails ends the import: the line is shown and
// logged, and AREAS.DAT holds no part of the area.
TEST(NaImport, FailedWriteStopsTheImport) {
  ImportDir d({"OLD"});
  d.put("LIST.NA", "AREA ONE 0 ! x\nAREA TWO 0 ! y\n");
  const std::string dat = d.file("AREAS.DAT");
  // Each write to AREAS.DAT fails from here on, so the first area already ends the import. The
  // second line is never reached, which is why the totals are one line, one area line and none
  // added.
  io_fail(IoOp::write, "AREAS.DAT");
  const area_record t = template_record();
  EXPECT_EQ(na_list_import(d.s, d.path("LIST.NA"), &t), 1);
  io_fail_clear();
  const std::string& shown = d.progress().text;
  EXPECT_NE(shown.find("ONE not added\n" + msg_text_get(0xE062)), std::string::npos) << shown;
  EXPECT_EQ(shown.find("TWO"), std::string::npos) << shown;
  // The first and the last place found are the same only if the text occurs once; that it occurs
  // at all was checked above.
  EXPECT_EQ(shown.find(msg_text_get(0xE062)), shown.rfind(msg_text_get(0xE062))) << "said once";
  EXPECT_NE(shown.find(totals(1, 1, 0)), std::string::npos) << shown;
  EXPECT_TRUE(has_line(d.hooks.plain_lines, fmt(msg_text_get(0xE083), d.path("AREAS.DAT"))));
  EXPECT_TRUE(has_line(d.hooks.plain_lines, msg_text_get(0xE062)));
  EXPECT_EQ(d.file("AREAS.DAT"), dat);
  EXPECT_EQ(d.s.area_header.count(), 1u);
  // No link block may be left for an area that was not added, so DROPS.DAT still has its bare
  // header.
  EXPECT_EQ(d.file("DROPS.DAT"), std::string(8, '\0'));
}

// The result 0 means the field may be left and 1 that the file is refused. An empty field is
// accepted, so the user can leave it without naming a file.
TEST(FileFieldCheck, AcceptsOnlyAnExistingRegularFile) {
  ImportDir d;
  d.put("List.Na", "x");
  test::make_dirs(d.path("SUB"));
  ASSERT_EQ(mkfifo(d.path("PIPE").c_str(), 0600), 0);
  struct Case {
    std::string text;
    int result;
  } cases[] = {
      {"", 0},
      {d.path("List.Na"), 0},
      {d.path("LIST.NA"), 0},  // found through the resolver in another case
      {d.path("MISSING.NA"), 1},
      {d.path("SUB"), 1},
      {d.path("PIPE"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // One store serves all the cases, so the records are emptied each time. Otherwise the window
    // count and the first debug line would be those of an earlier case.
    d.hooks.windows.clear();
    d.hooks.debug_lines.clear();
    EXPECT_EQ(file_field_check(c.text), c.result);
    // The text is logged as it was typed and ahead of any other debug line, for accepted and
    // refused names alike.
    EXPECT_EQ(d.hooks.debug_lines.front(), fmt(msg_text_get(0xED2C), c.text));
    if (c.result == 0) {
      EXPECT_TRUE(d.hooks.windows.empty());
      continue;
    }
    ASSERT_EQ(d.hooks.windows.size(), 1u);
    const auto& w = d.hooks.window(1);
    EXPECT_EQ((std::vector<int>{w.top, w.left, w.bottom, w.right, w.border_type}), (std::vector<int>{1, 1, 3, 76, 0x60}));
    EXPECT_EQ(w.text, msg_text_get(0xE019));
    EXPECT_TRUE(w.closed);
  }
}

}  // namespace
}  // namespace tv
