// Hatching from a keyword file: the keyword table, the release text, every
// way an area routes a hatched file (TICs, netmails, counters, CRC.DAT,
// the placement and its list entry), the refusals and failures, and one
// run of tolvan2 -!@file.
#include "processor/hatch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "lib/msgbase.h"
#include "tests/processor/road_fixture.h"
#include "tests/support/pcb_base_reader.h"

namespace tv {
namespace {

using namespace std::string_literals;
using test::continued;
using test::exists;
using test::read_file;
using test::stamped;

// Builds a hatch_input from its parts. ldesc_lines is counted from the non-empty LDESC texts, so a
// case whose LDESC block has a gap must set that field itself afterwards: {"one", "", x, "four",
// "five"} counts 4 here, while the parser is expected to report 5.
hatch_input inputs(std::string area, std::string file, std::string desc, std::array<std::string, 5> ldesc = {},
                   std::string replaces = "", std::string release = "") {
  hatch_input in;
  in.area = std::move(area);
  in.file_path = std::move(file);
  in.desc = std::move(desc);
  in.ldesc = std::move(ldesc);
  for (const auto& l : in.ldesc) in.ldesc_lines += l.empty() ? 0 : 1;
  in.replaces = std::move(replaces);
  in.release = std::move(release);
  return in;
}

// One keyword file text and what hatch_keywords_parse must make of it. Cases that name no error
// expect none; those that do pair it with an empty hatch_input, so a refused text must leave
// behind no value from the lines read before the refusal.
struct keyword_case {
  const char* name;
  std::string text;
  hatch_input want;
  hatch_read_error error = hatch_read_error::none;
};

TEST(HatchKeywords, ReadAsTheTableSays) {
  const std::string x80(80, 'x'), x70(70, 'f');
  // The first five LDESC lines count and the sixth and seventh are dropped. The third, of 80
  // characters, is cut to 65.
  hatch_input seven = inputs("", "", "", {"one", "", x80.substr(0, 65), "four", "five"});
  seven.ldesc_lines = 5;  // the empty line keeps its place
  // A keyword matches by its leading letters, so AREAS sets the area and the last of three wins,
  // while REPLACE is too short for REPLACES and is ignored. One blank after the keyword is dropped
  // and the rest belong to the value. DESC is cut to 65 characters and RELEASE to 19. A lone CR
  // ends a line, a NUL hides the rest of its line and Ctrl-Z ends the text. In
  // ALongLdescIsOneLine, LDESC and its value take 6 + 249 = 255 characters, so a reader that split
  // there would take AREA EVIL as a keyword.
  const keyword_case cases[] = {
      {"AreaFileAndDescOnly", "AREA NORMAL\r\nFILE H:\\NEW\\FILE.ZIP\r\nDESC A new file\r\n",
       inputs("NORMAL", "H:\\NEW\\FILE.ZIP", "A new file")},
      {"KeywordsByTheirFirstLettersInAnyCase",
       "area one\nArea two\nAREAS three\nREPLACE not a keyword\nDescription d\nfilename f\n"
       "Releases 01/02/03 04:05:06\nreplacesX r\nldesc1 l\nUNKNOWN u\n",
       inputs("three", "f", "d", {"l"}, "r", "01/02/03 04:05:06")},
      {"ValuesKeepTheirBlanksAndTheLastLineNeedsNoEnd", "   DESC  two blanks  \n\n   \nAREA\nFILE x",
       inputs("", "x", " two blanks  ")},
      {"SevenLdescLines", "LDESC one\nLDESC\nLDESC " + x80 + "\nLDESC four\nLDESC five\nLDESC six\nLDESC seven\n",
       seven},
      {"NamesStayWholeOtherValuesAreCut",
       "AREA " + std::string(20, 'A') + "\nFILE " + x70 + "\nREPLACES " + x70 + "\nDESC " + x80 +
           "\nRELEASE 01/02/03 04:05:06 and more\n",
       inputs(std::string(20, 'A'), x70, x80.substr(0, 65), {}, x70, "01/02/03 04:05:06 a")},
      {"LineEndsCtrlZAndNul", "AREA a\rFILE b\r\nDESC c\0 hidden\n\x1A"
                              "AREA after the end"s,
       inputs("a", "b", "c")},
      {"ALongLdescIsOneLine", "AREA GOOD\nLDESC " + std::string(249, 'x') + "AREA EVIL\n",
       inputs("GOOD", "", "", {std::string(65, 'x')})},
      {"ALineOfTheLongestLength", "AREA A\nLDESC " + std::string(hatch_keyword_line_max - 6, 'y') + "\n",
       inputs("A", "", "", {std::string(65, 'y')})},
      {"AnOverLongLineRefusesTheFile", "AREA A\nLDESC " + std::string(hatch_keyword_line_max - 5, 'y') + "\n",
       hatch_input{}, hatch_read_error::line_too_long},
      {"AFileOverTheLimit", std::string(hatch_keyword_file_max + 1, '\n'), hatch_input{}, hatch_read_error::too_large},
  };
  // The fields are compared one by one, so a failure names the field that differs, and the trace
  // names the case. A field added to hatch_input needs its own line here to be covered.
  for (const keyword_case& c : cases) {
    SCOPED_TRACE(c.name);
    hatch_input in;
    EXPECT_EQ(hatch_keywords_parse(c.text, in), c.error);
    EXPECT_EQ(in.area, c.want.area);
    EXPECT_EQ(in.file_path, c.want.file_path);
    EXPECT_EQ(in.desc, c.want.desc);
    EXPECT_EQ(in.ldesc, c.want.ldesc);
    EXPECT_EQ(in.ldesc_lines, c.want.ldesc_lines);
    EXPECT_EQ(in.replaces, c.want.replaces);
    EXPECT_EQ(in.release, c.want.release);
  }
}

// Shape and value are tested apart because they are independent: a text of the wrong shape can
// still convert. A two-digit year of 38 is read as 2038 and 70 as 1970, while 50 falls back to the
// current year.
TEST(HatchRelease, TextToLocalTime) {
  // New York's zone: five hours behind UTC, four in summer.
  test::ScopedEnv tz("TZ", "EST5EDT");
  struct release_case {
    const char* text;
    // Whether the text has the exact dd/dd/dd dd:dd:dd layout. The digits need not form a real
    // date: 13/32/99 25:61:61 is well shaped and is then clamped to 12/31/99 23:59:59.
    bool shaped;
    // Seconds since 1970 for the text taken as local time, so midnight on 01/01/70 gives 5 * 3600
    // = 18000. The limit is that of a signed 32-bit number, 2147483647: 01/18/38 is still below
    // it, while 12/31/38 would need about 2177 million and yields 0, although the field itself is
    // unsigned.
    uint32_t seconds;
  };
  const release_case cases[] = {
      {"12/31/99 23:59:59", true, 946702799},   // the last second of 1999
      {"01/01/05 00:00:00", true, 1104555600},  // the first second of 2005
      {"01/01/50 00:00:00", true, 915166800},   // 1 January of the current year, 1999
      {"13/32/99 25:61:61", true, 946702799},   // each part brought into its range
      {"07/04/99 12:00:00", true, 931104000},   // summer time
      {"01/01/70 00:00:00", true, 18000},
      {"01/18/38 00:00:00", true, 2147403600},
      {"12/31/38 23:59:59", true, 0},  // past what 32 bits hold
      {"00/00/00 00:00:00", true, 0},
      {"06/15/105 10:00:00", false, 1118844000},  // 105 years since 1900
      {"01/01/200 00:00:00", false, 0},
      {"1/31/99 23:59:59", false, 917845199},   // the wrong shape converts all the same
      {"12-31-99 23:59:59", false, 975646800},  // no "/": the month takes the whole text, the year is 2000
      {"12/31/99 23:59", false, 946702740},
      {"", false, 0},
  };
  for (const release_case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(release_text_shaped(c.text), c.shaped);
    // The 99 is the current year counted from 1900. It is passed in, so the 01/01/50 case gives
    // 1999 whatever the machine's clock says.
    EXPECT_EQ(release_text_time(c.text, 99), c.seconds);
  }
}

// One receiver of a hatched file, in the order it is sent to.
struct receiver {
  char mark;       // 'F' feed, 'N' node
  std::string to;  // its address
  std::string pw;  // the TIC's PW line
  bool tic;        // a TIC is attached
  uint16_t node;   // its node number (0 for the feed)
};

// The fixture system of the road, with these areas more: NOBLOCK (no
// block in DROPS.DAT), EMPTY (a block without nodes), NSEMPTY and NSNOBLK
// (hatch lanes whose feed 2 lacks S, with an empty block and without one),
// NDNS (a hatch lane with No Downlinks and feed 2), BADAKA (AKA 9, which
// does not exist; links 1), DELETED (deleted, links 1). Every area lists into FILES/NORMAL.LST or
// FILES/HATCH.LST. The file to hatch is H:\NEW\FILE.ZIP, dated 1 January
// 1999.
class HatchTest : public test::RoadTest {
 protected:
  // The base fixture comes first because dir and state are used from the next line on.
  // TOLVAN_DRIVE_H points drive H: at the temporary directory, which is how H:\NEW\FILE.ZIP in a
  // keyword file resolves to NEW/FILE.ZIP there.
  void SetUp() override {
    RoadTest::SetUp();
    drive.emplace("TOLVAN_DRIVE_H", dir.path());
    test::make_dirs(dir / "NEW");
    new_file("FILE.ZIP");
    test::write_file(dir / "FILES/NORMAL.LST", "");
    test::write_file(dir / "FILES/HATCH.LST", "");
    // The fixture's own areas are given list files here, so the routing test can look for a placed
    // file's entry in the list that belongs to its directory.
    for (const char* tag : {"NORMAL", "HATCH", "HATCHND", "HATCHNS", "LONELY"}) {
      area_record a;
      ASSERT_EQ(area_read_by_tag(state.store, &a, tag), lookup_status::found);
      a.set_list_file(dir / (a.hatch_lane() ? "FILES/HATCH.LST" : "FILES/NORMAL.LST"));
      ASSERT_EQ(area_update(state.store, &a), 1);
    }
    more_area("NOBLOCK", 1, false, false, 1, std::nullopt);
    more_area("EMPTY", 0, false, false, 1, std::vector<uint16_t>{});
    more_area("NSEMPTY", 2, true, false, 1, std::vector<uint16_t>{});
    more_area("NSNOBLK", 2, true, false, 1, std::nullopt);
    more_area("NDNS", 2, true, true, 1, std::vector<uint16_t>{1});
    more_area("BADAKA", 1, false, false, 9, std::vector<uint16_t>{1});
    // DELETED is added and deleted after the other areas. area_add may reuse a deleted area's
    // number, so an area added later could take over its slot and the tag would no longer stand
    // for a deleted record.
    more_area("DELETED", 1, false, false, 1, std::vector<uint16_t>{1});
    area_record deleted;
    ASSERT_EQ(area_read_by_tag(state.store, &deleted, "DELETED"), lookup_status::found);
    ASSERT_EQ(area_delete(state.store, deleted.number()), 1);
  }

  // Adds an active area. links has three meanings that hatching tells apart: nullopt leaves the
  // area without a block in DROPS.DAT, an empty vector gives it a block without nodes, and a
  // filled one links those node numbers.
  void more_area(const char* tag, uint16_t feed, bool hatch, bool no_downlinks, uint16_t aka,
                 std::optional<std::vector<uint16_t>> links) {
    area_record a;
    a.set_tag(tag);
    a.set_password("AREAPW");
    a.set_feed(feed);
    a.set_hatch_lane(hatch ? 1 : 0);
    a.set_no_downlinks(no_downlinks ? 1 : 0);
    a.set_file_dir(dir / (hatch ? "FILES/HATCH/" : "FILES/NORMAL/"));
    a.set_list_file(dir / (hatch ? "FILES/HATCH.LST" : "FILES/NORMAL.LST"));
    a.set_aka(aka);
    a.set_active(1);
    uint32_t number = area_add(state.store, &a);
    // The ASSERT macros return from the function on failure, which works only in a void function;
    // a helper that returned the number could not use them.
    ASSERT_NE(number, 0u);
    // The number may be a deleted area's, whose block stays behind.
    ASSERT_EQ(drop_block_remove(state.store, number), 1);
    // Stopping here, after the removal above, is what makes an area truly blockless even when its
    // number was used before.
    if (!links) return;
    ASSERT_EQ(drop_block_add(state.store, number), 1);
    if (!links->empty()) {
      ASSERT_EQ(drops_add(state.store, {number}, *links), 1);
    }
  }

  // A file of road_data() in NEW, last written on 1 January 1999.
  void new_file(const std::string& relative) {
    const std::string path = dir / ("NEW/" + relative);
    test::write_file(path, test::road_data());
    // Access and write time both get 915148800, midnight UTC on 1 January 1999. The TIC checks
    // expect the same number in the DATE line, so the two must change together.
    const struct timespec t[2] = {{915148800, 0}, {915148800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
  }

  // Writes to one fixed path, so each call replaces the previous keyword file. Some tests rely on
  // this and use the call for its effect alone, naming HATCH.TXT themselves.
  std::string keyword_file(const std::string& text) {
    test::write_file(dir / "HATCH.TXT", text);
    return dir / "HATCH.TXT";
  }
  // Has no RELEASE line, which is why the TICs made from it are expected to say RELEASE 0. Further
  // keywords can be appended, since the text ends with a line end.
  static std::string keywords(const std::string& area) {
    return "AREA " + area + "\r\nFILE H:\\NEW\\FILE.ZIP\r\nDESC A new file\r\nLDESC First line\r\n";
  }

  // The entry lines of `name` in a list file.
  std::vector<std::string> list_entry(const std::string& list, const std::string& name) {
    std::vector<std::string> out;
    std::string text = exists(list) ? read_file(list) : "";
    // True while the walk is inside the wanted entry. A line starting with the name opens it,
    // lines starting with a blank continue it, and an empty line or another name closes it. An
    // entry listed twice would therefore return its lines twice, which the tests use to detect
    // duplicates.
    bool in = false;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      // A last line without a line end is still taken; at then moves past the end of the text and
      // the loop stops.
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      at = end + 1;
      if (line.rfind(name, 0) == 0)
        in = true;
      else if (line.empty() || line[0] != ' ')
        in = false;
      if (in) out.push_back(line);
    }
    return out;
  }

  // Nothing sent, counted, recorded or placed.
  void expect_untouched() {
    EXPECT_TRUE(netmails().empty());
    EXPECT_FALSE(exists(dir / "OUT/FILE.ZIP"));
    // Nodes 1 to 4 are the ones whose counters are checked, whether or not the area under test
    // links them.
    for (uint16_t n = 1; n <= 4; ++n) EXPECT_EQ(node_bytes(n), 0u) << "node " << n;
    for (const char* tag : {"NORMAL", "HATCH", "HATCHND"}) EXPECT_EQ(area_bytes(tag), 0u) << tag;
    EXPECT_EQ(total_on_disk(), 0u);
    EXPECT_FALSE(state.counters_changed);
    // CRC.DAT may exist without a record: its first 16 bytes are not a record, and each recorded
    // file adds 8. A size above 16 therefore means that something was recorded.
    EXPECT_FALSE(exists(dir / "CRC.DAT") && read_file(dir / "CRC.DAT").size() > 16);
    EXPECT_FALSE(exists(dir / "FILES/NORMAL/FILE.ZIP"));
    EXPECT_FALSE(exists(dir / "FILES/HATCH/FILE.ZIP"));
    EXPECT_FALSE(exists(dir / "UPLOAD.LOG"));
    EXPECT_TRUE(state.tic_out.file.empty());
  }
  // 24 bytes are the 16 at the front plus one record of 8. The size alone would not show which
  // file was recorded, so the fixture's CRC bytes must be found as well.
  bool crc_recorded() {
    std::string history = exists(dir / "CRC.DAT") ? read_file(dir / "CRC.DAT") : "";
    return history.size() >= 24 && history.find(test::road_crc_bytes()) != std::string::npos;
  }

  std::optional<test::ScopedEnv> drive;
};

// One area and everything a hatch into it must leave behind. The defaults describe a hatch that
// succeeds with no receivers, no placement and no record, so a case sets just what differs.
struct routing_case {
  std::string name;
  std::string area;
  // Changes the system after SetUp and before the hatch; left empty when the fixture already fits.
  std::function<void(processor_state&)> before;
  int result = 1;
  std::vector<std::string> log;  // these lines in this order
  // The order counts: the test walks the netmails in step with this list.
  std::vector<receiver> sends;
  std::vector<std::string> seenby;  // of every TIC sent
  // The address expected in ORIGIN, FROM and the sender of the netmails that attach TICs.
  std::string from = "2:201/330";
  std::string placed;  // the directory the file is placed in, or empty
  // The file's CRC-32 is recorded in CRC.DAT. In the table this goes with placement in an area
  // that is not a hatch lane.
  bool crc = false;
  bool total = false;  // total_bytes grows
};

// Lets GoogleTest print a parameter by its name; without it the raw bytes of the struct would be
// shown.
void PrintTo(const routing_case& c, std::ostream* os) { *os << c.name; }

routing_case hatched(std::string name, std::string area) {
  routing_case c;
  c.name = std::move(name);
  // The log line is built before area is moved into the case; the other way round it would end in
  // an empty tag.
  c.log = {stamped("H FILE.ZIP hatched into " + area)};
  c.area = std::move(area);
  return c;
}

// A refused case lists no sends and no placement. The test then requires this log line and that
// nothing at all has changed.
routing_case refused(std::string name, std::string area, std::string line) {
  routing_case c;
  c.name = std::move(name);
  c.area = std::move(area);
  c.result = 0;
  c.log = {stamped(line)};
  return c;
}

// The receivers as the fixture sets them up. Node 2 takes no TIC, so it gets one netmail per file
// where the others get two. A hatch into NORMAL, which goes to nodes 1 and 2, thus makes three
// netmails.
const receiver feed_100{'F', "2:201/100", "AREAPW", true, 0};
const receiver node_10{'N', "2:201/10", "N1PW", true, 1};
const receiver node_20{'N', "2:201/20", "N2PW", false, 2};
const receiver node_30{'N', "2:201/30", "HATCH", true, 3};

std::vector<routing_case> routing_cases() {
  std::vector<routing_case> cases;
  {
    // Node 4 has flag V and node 5 is deleted: neither gets the file.
    routing_case c = hatched("NormalAreaWithLinks", "NORMAL");
    c.sends = {node_10, node_20};
    c.seenby = {"2:201/10", "2:201/20", "2:201/330"};
    c.placed = "FILES/NORMAL";
    c.crc = c.total = true;
    cases.push_back(c);
  }
  // An area with no block is refused, while one with an empty block, in the next case, is hatched:
  // the file is placed, counted and recorded although nobody receives it.
  cases.push_back(refused("NormalAreaWithoutABlock", "NOBLOCK",
                          "Not hatched: area NOBLOCK is not a hatch lane and has no links in DROPS.DAT"));
  {
    routing_case c = hatched("NormalAreaWithAnEmptyBlock", "EMPTY");
    c.placed = "FILES/NORMAL";
    c.crc = c.total = true;
    cases.push_back(c);
  }
  {
    // The feed is sent to first but stands last in SEENBY, after the nodes and the sending
    // address. Sends and SEENBY therefore need separate lists.
    routing_case c = hatched("HatchLaneToFeedAndNodes", "HATCH");
    c.sends = {feed_100, node_10, node_20, node_30};
    c.seenby = {"2:201/10", "2:201/20", "2:201/30", "2:201/331", "2:201/100"};
    c.from = "2:201/331";
    c.placed = "FILES/HATCH";
    c.total = true;
    cases.push_back(c);
  }
  {
    // With No Downlinks the file goes to the feed alone and is not placed, so total_bytes stays as
    // it was. The area's own counter still grows by 1000.
    routing_case c = hatched("HatchLaneWithoutDownlinks", "HATCHND");
    c.sends = {feed_100};
    c.seenby = {"2:201/330", "2:201/100"};
    cases.push_back(c);
  }
  // Feed 2 lacks S and the nodes are barred by No Downlinks, so no receiver and no placement
  // remain. Such a hatch is refused instead of reported as done.
  cases.push_back(refused("HatchLaneWithoutDownlinksWhoseFeedLacksS", "NDNS",
                          "Not hatched: area NDNS would neither send FILE.ZIP nor place it"));
  cases.push_back(refused("HatchLaneWithoutDownlinksOrFeed", "LONELY",
                          "Not hatched: area LONELY would neither send FILE.ZIP nor place it"));
  {
    routing_case c = refused("HatchLaneWithoutDownlinksWhoseFeedIsDeleted", "HATCHND",
                             "Not hatched: area HATCHND would neither send FILE.ZIP nor place it");
    // HATCHND hatches in an earlier case thanks to its feed. With feed 1 deleted it has neither
    // receiver nor placement left, and the same area is refused.
    c.before = [](processor_state& s) { ASSERT_EQ(feed_delete(s.store, 1), 1); };
    cases.push_back(c);
  }
  {
    // A feed without S is passed over while the nodes still get the file, and its address stays
    // out of SEENBY.
    routing_case c = hatched("HatchLaneWhoseFeedLacksS", "HATCHNS");
    c.sends = {node_10};
    c.seenby = {"2:201/10", "2:201/330"};
    c.placed = "FILES/HATCH";
    c.total = true;
    cases.push_back(c);
  }
  {
    routing_case c = hatched("HatchLaneWhoseFeedLacksSWithAnEmptyBlock", "NSEMPTY");
    c.placed = "FILES/HATCH";
    c.total = true;
    cases.push_back(c);
  }
  {
    // Differs from the empty-block case in one point: the file is placed and the area counter
    // grows, but total_bytes does not. That is why c.total is left false here.
    routing_case c = hatched("HatchLaneWhoseFeedLacksSWithoutABlock", "NSNOBLK");
    c.placed = "FILES/HATCH";
    cases.push_back(c);
  }
  cases.push_back(refused("DeletedArea", "DELETED", "Not hatched: unknown area DELETED"));
  {
    routing_case c = hatched("AreaWhoseAkaIsMissingSendsFromAka1", "BADAKA");
    // The warning is written before the line that reports the hatch, and in_order checks the
    // sequence, so it has to go in at the front.
    c.log.insert(c.log.begin(), " \376 AKA 9 of area BADAKA does not exist; 2:201/330 is used");
    c.sends = {node_10};
    c.seenby = {"2:201/10", "2:201/330"};
    c.placed = "FILES/NORMAL";
    c.crc = c.total = true;
    cases.push_back(c);
  }
  return cases;
}

class HatchRouting : public HatchTest, public ::testing::WithParamInterface<routing_case> {};

// Runs one case and checks its whole result: log, netmails and their TICs, counters, CRC.DAT,
// upload log, placement and list entry. Absence is checked as strictly as presence, so an extra
// receiver or a copy in the wrong directory fails too.
TEST_P(HatchRouting, LeavesWhatTheAreaSays) {
  const routing_case& c = GetParam();
  if (c.before) c.before(state);
  EXPECT_EQ(hatch_from_file(state, keyword_file(keywords(c.area))), c.result);
  EXPECT_TRUE(state.tic_out.file.empty());
  EXPECT_TRUE(exists(dir / "NEW/FILE.ZIP"));  // the hatched file stays where it is

  const auto lines = log_lines();
  EXPECT_TRUE(test::in_order(lines, c.log));
  size_t sent_lines = 0;
  for (const auto& l : lines) sent_lines += l.find(" Sent to ") != std::string::npos ? 1 : 0;
  // The count together with the search for each receiver's line proves that the log names exactly
  // the expected receivers.
  EXPECT_EQ(sent_lines, c.sends.size());
  for (const receiver& r : c.sends)
    EXPECT_TRUE(test::has_line(lines, continued(std::string(1, r.mark) + " Sent to " + r.to)));
  if (c.result == 0) {
    expect_untouched();
    return;
  }

  // For each receiver the TIC's attach (when it gets one), then the file's.
  auto msgs = netmails();
  // Walks the netmails by number. Each receiver uses up one or two of them, depending on its tic
  // flag, and nothing may remain at the end. For HATCH that is 2 + 2 + 1 + 2 = 7.
  auto m = msgs.begin();
  for (const receiver& r : c.sends) {
    SCOPED_TRACE(r.to);
    if (r.tic) {
      ASSERT_NE(m, msgs.end());
      const netmail_header& h = m->second.header;
      EXPECT_EQ(h.attribute(), 0x0191);
      EXPECT_EQ(addr_to_text(h.dest()), r.to);
      EXPECT_EQ(addr_to_text(h.orig()), c.from);
      auto tic = tic_lines(h.subject());
      for (const std::string& l :
           std::vector<std::string>{"AREA " + c.area, "ORIGIN " + c.from, "FROM " + c.from, "TO " + r.to, "PW " + r.pw,
                                    "CRC " + test::road_crc(), "DESC A new file", "LDESC First line", "RELEASE 0",
                                    "DATE 915148800", "SIZE 1000"})
        EXPECT_TRUE(test::has_line(tic, l)) << l;
      std::vector<std::string> seenby;
      for (const auto& l : tic)
        if (l.rfind("SEENBY ", 0) == 0) seenby.push_back(l.substr(7));
      // The whole SEENBY list is compared, order included, and it must be the same in each TIC: a
      // receiver's TIC already names those sent to after it.
      EXPECT_EQ(seenby, c.seenby);
      ++m;
    }
    ASSERT_NE(m, msgs.end());
    EXPECT_EQ(m->second.header.subject(), dir / "OUT/FILE.ZIP");
    EXPECT_EQ(addr_to_text(m->second.header.dest()), r.to);
    ++m;
  }
  EXPECT_EQ(m, msgs.end()) << "more netmails than expected";
  // The copy in OUT is what the netmails attach, so it must be there when somebody receives the
  // file and must not be made when nobody does.
  EXPECT_EQ(exists(dir / "OUT/FILE.ZIP"), !c.sends.empty());

  for (uint16_t n = 1; n <= 4; ++n) {
    bool sent = false;
    // The feed has node number 0 and so never matches n, which starts at 1.
    for (const receiver& r : c.sends) sent = sent || r.node == n;
    EXPECT_EQ(node_bytes(n), sent ? 1000u : 0u) << "node " << n;
  }
  feed_record feed;
  ASSERT_EQ(feed_read(state.store, &feed, 1), lookup_status::found);
  // Sending to the feed does not count towards the feed's bytes, even in the cases where it
  // receives the file.
  EXPECT_EQ(feed.bytes(), 0u);
  // The area counts the file's 1000 bytes once per hatch, whatever the number of receivers: the
  // same for four in HATCH and for none in EMPTY.
  EXPECT_EQ(area_bytes(c.area), 1000u);
  EXPECT_EQ(total_on_disk(), c.total ? 1000u : 0u);
  // The flag follows total_bytes alone. In HATCHND the area counter grows and the flag still stays
  // false.
  EXPECT_EQ(state.counters_changed, c.total);
  EXPECT_EQ(crc_recorded(), c.crc);

  // The upload log's record, for the placed file only.
  const std::string uploads = exists(dir / "UPLOAD.LOG") ? read_file(dir / "UPLOAD.LOG") : "";
  EXPECT_EQ(uploads, c.placed.empty() ? "" : "(U),TOLVAN " + c.area + ",03-04-1999,09:05,FILE.ZIP,L,0,2300\r\n");
  for (const char* d : {"FILES/NORMAL", "FILES/HATCH"}) {
    SCOPED_TRACE(d);
    // Both directories and both lists are looked at in each case, so a file placed or listed under
    // the wrong one is caught.
    const bool here = c.placed == d;
    EXPECT_EQ(exists(dir / (std::string(d) + "/FILE.ZIP")), here);
    auto entry = list_entry(dir / (std::string(d) + ".LST"), "FILE.ZIP");
    if (here) {
      // Name in 12 columns, size in 9, the day placed, the description in 45.
      const std::string first =
          "FILE.ZIP    " + std::string("     1000") + "  03-04-99  " + "A new file" + std::string(45 - 10, ' ');
      // The description starts after 12 + 9 + 12 = 33 columns. The LDESC line has 31 blanks, a bar
      // and a blank, which also makes 33, so its text lines up below the description.
      EXPECT_EQ(entry, (std::vector<std::string>{first, std::string(31, ' ') + "| First line"}));
    } else {
      EXPECT_TRUE(entry.empty());
    }
  }
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Hatch, HatchRouting, ::testing::ValuesIn(routing_cases()),
                         [](const ::testing::TestParamInfo<routing_case>& info) { return info.param.name; });

using Hatch = HatchTest;

// Calls hatch_send directly, without a keyword file, and fixes the complete TIC including the
// order of its lines. The tag appears as it was typed, Hatch, not as the area stores it, and the
// empty second LDESC is left out without ending the list. RELEASE 915148800 is midnight UTC, so
// the expected text depends on the fixture's time zone as well as on its clock.
TEST_F(Hatch, OutboundTicLineByLine) {
  hatch_input in = inputs("Hatch", "H:\\NEW\\FILE.ZIP", "", {"First", "", "Third"}, "OLD.ZIP", "01/01/99 00:00:00");
  ASSERT_EQ(hatch_send(state, in), 1);
  auto msgs = netmails();
  ASSERT_FALSE(msgs.empty());
  // The feed's TIC comes first; the empty description is an empty DESC.
  EXPECT_EQ(tic_lines(msgs.begin()->second.header.subject()),
            (std::vector<std::string>{"AREA Hatch",
                                      "FILE FILE.ZIP",
                                      "ORIGIN 2:201/331",
                                      "FROM 2:201/331",
                                      "TO 2:201/100",
                                      "CRC " + test::road_crc(),
                                      "REPLACES OLD.ZIP",
                                      "RELEASE 915148800",
                                      "SIZE 1000",
                                      "DATE 915148800",
                                      "DESC ",
                                      "LDESC First",
                                      "LDESC Third",
                                      "CREATED by TOLVAN 2.06",
                                      "PATH 2:201/331 920538300 Thu Mar 04 09:05:00 1999 GMT",
                                      "SEENBY 2:201/10",
                                      "SEENBY 2:201/20",
                                      "SEENBY 2:201/30",
                                      "SEENBY 2:201/331",
                                      "SEENBY 2:201/100",
                                      "PW AREAPW"}));
  EXPECT_TRUE(
      test::in_order(log_lines(), {stamped("H FILE.ZIP hatched into Hatch"), continued("F Sent to 2:201/100")}));
}

TEST_F(Hatch, TheDefaultReleaseStandsForAMisshapenOne) {
  // The month has one digit, so the shape is wrong. Text like this still converts to a time, as
  // the release table shows, so the RELEASE 0 below proves that the default took its place.
  keyword_file(keywords("NORMAL") + "RELEASE 1/01/05 00:00:00\r\n");
  ASSERT_EQ(hatch_from_file(state, dir / "HATCH.TXT"), 1);
  auto msgs = netmails();
  ASSERT_FALSE(msgs.empty());
  EXPECT_TRUE(test::has_line(tic_lines(msgs.begin()->second.header.subject()), "RELEASE 0"));
}

TEST_F(Hatch, RefusalsSendCountAndPlaceNothing) {
  // Brings the path to 7 + 50 + 9 = 66 characters, one more than the 65 allowed.
  const std::string deep(50, 'D');
  test::make_dirs(dir / ("NEW/" + deep));
  // The files with refused names and paths really exist, so those cases cannot pass merely because
  // the file was not found.
  new_file(deep + "/FILE.ZIP");
  new_file("LONGFILENAME.ZIP");
  new_file("A,B.ZIP");
  const std::string file = "FILE H:\\NEW\\FILE.ZIP\n";
  struct refusal {
    const char* name;
    std::optional<std::string> text;  // the keyword file's; none: no keyword file is named
    std::string line;
  };
  const std::string kw = dir / "HATCH.TXT";
  // Each text breaks one rule and keeps the others. NORMALNORMALNORM has 16 characters against 15
  // allowed and LONGFILENAME.ZIP has 16 against 12. The line of 70006 characters stays well below
  // the file limit, while the 1048576 line ends, added to two short lines, pass the file limit
  // without any long line.
  const refusal cases[] = {
      {"NoKeywordFileNamed", std::nullopt, "Not hatched: no keyword file was named"},
      {"NoArea", file, "Not hatched: the keyword file " + kw + " names no area (AREA)"},
      {"NoFile", "AREA NORMAL\n", "Not hatched: the keyword file " + kw + " names no file (FILE)"},
      {"FileMissing", "AREA NORMAL\nFILE H:\\NEW\\NONE.ZIP\n",
       "Not hatched: the file H:\\NEW\\NONE.ZIP does not exist"},
      {"AreaTagTooLong", "AREA NORMALNORMALNORM\n" + file,
       "Not hatched: the area tag NORMALNORMALNORM is longer than 15 characters"},
      {"PathTooLong", "AREA NORMAL\nFILE H:\\NEW\\" + deep + "\\FILE.ZIP\n",
       "Not hatched: the path H:\\NEW\\" + deep + "\\FILE.ZIP is longer than 65 characters"},
      {"NameTooLong", "AREA NORMAL\nFILE H:\\NEW\\LONGFILENAME.ZIP\n",
       "Not hatched: LONGFILENAME.ZIP is not a bare file name of at most 12 characters without a comma"},
      {"NameWithAComma", "AREA NORMAL\nFILE H:\\NEW\\A,B.ZIP\n",
       "Not hatched: A,B.ZIP is not a bare file name of at most 12 characters without a comma"},
      {"ReplacesTooLong", "AREA NORMAL\n" + file + "REPLACES " + std::string(66, 'R') + "\n",
       "Not hatched: REPLACES " + std::string(66, 'R') + " is longer than 65 characters"},
      {"UnknownArea", "AREA NOSUCH\n" + file, "Not hatched: unknown area NOSUCH"},
      {"AnOverLongLine", "AREA NORMAL\n" + file + "LDESC " + std::string(70000, 'x') + "\n",
       "Not hatched: the keyword file " + kw + " has a line longer than 65536 characters"},
      {"AKeywordFileOverTheLimit", "AREA NORMAL\n" + file + std::string(1 << 20, '\n'),
       "Not hatched: the keyword file " + kw + " holds more than 1048576 bytes"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path;
    // Without a text the path stays empty, which stands for a run that names no keyword file. It
    // is a different refusal from the one for a named file that cannot be read, tested after the
    // loop.
    if (c.text) path = keyword_file(*c.text);
    EXPECT_EQ(hatch_from_file(state, path), 0);
    const auto lines = log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), stamped(c.line));
    // Checked after each case on the same system, so anything a refusal left behind shows up at
    // the case that caused it.
    expect_untouched();
  }
  EXPECT_EQ(hatch_from_file(state, dir / "NONE.TXT"), 0);
  EXPECT_EQ(log_lines().back(), stamped("Not hatched: the keyword file " + dir / "NONE.TXT" + " cannot be read"));
}

TEST_F(Hatch, AFileThatCannotBeReadIsNotHatched) {
  test::IoFailGuard guard;
  // The read fails while the CRC-32 is computed, which happens before the first send; that is why
  // nothing has to be undone.
  io_fail(IoOp::read, "FILE.ZIP");
  EXPECT_EQ(hatch_from_file(state, keyword_file(keywords("NORMAL"))), 0);
  EXPECT_EQ(log_lines().back(), stamped("Not hatched: the CRC-32 of H:\\NEW\\FILE.ZIP could not be computed"));
  // The failure is lifted before the checks, which read files themselves.
  io_fail_clear();
  expect_untouched();
}

TEST_F(Hatch, AStoreThatCannotBeReadStopsTheHatch) {
  // HATCH is used because its hatch needs all the stores listed below: area, links, feed, AKA and
  // nodes. An area without a feed might never read FEEDS.DAT.
  keyword_file(keywords("HATCH"));
  for (const char* file : {"AREAS.IDX", "AREAS.DAT", "DROPS.DAT", "FEEDS.DAT", "AKAS.DAT", "NODES.IDX", "NODES.DAT"}) {
    SCOPED_TRACE(file);
    test::IoFailGuard guard;
    io_fail(IoOp::read, file);
    EXPECT_EQ(hatch_from_file(state, dir / "HATCH.TXT"), 0);
    io_fail_clear();
    const auto lines = log_lines();
    ASSERT_FALSE(lines.empty());
    // The line must begin with the path of a file in the test directory, so the refusal names the
    // store that failed and is not mistaken for an unknown area or a missing link.
    EXPECT_EQ(lines.back().rfind(stamped("Not hatched: " + dir.path()), 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find(" could not be read"), std::string::npos) << lines.back();
    expect_untouched();
  }
  // Readable again, the same keyword file hatches.
  EXPECT_EQ(hatch_from_file(state, dir / "HATCH.TXT"), 1);
  // One hatch's worth of bytes: the seven failed attempts left neither counts nor anything owed
  // that this hatch would have paid as well.
  EXPECT_EQ(area_bytes("HATCH"), 1000u);
}

// A receiver whose TIC cannot be written is owed: the hatch fails and
// says so, the file is placed and counted once, and hatching it again
// with the same inputs resumes it and pays that receiver alone.
TEST_F(Hatch, AFailedSendIsOwedAndHatchingAgainPaysIt) {
  test::IoFailGuard guard;
  // Node 1's TIC takes the clock's number; node 2 gets no TIC.
  io_fail(IoOp::open, "TVDE4CBC.TIC");
  // The result is 0 although most of the work is done, because one receiver is still owed. The
  // caller learns from it that the hatch must be repeated.
  EXPECT_EQ(hatch_from_file(state, keyword_file(keywords("NORMAL"))), 0);
  EXPECT_TRUE(test::in_order(
      log_lines(), {stamped("H FILE.ZIP hatched into NORMAL"),
                    continued("N Not sent to 2:201/10 now: its TIC could not be written; owed to the next run"),
                    continued("N Sent to 2:201/20"),
                    continued("FILE.ZIP hatched into NORMAL owes 1 receivers and 0 counters; hatch it again to pay "
                              "them")}));
  EXPECT_EQ(node_bytes(1), 0u);
  EXPECT_EQ(node_bytes(2), 1000u);
  EXPECT_EQ(area_bytes("NORMAL"), 1000u);
  EXPECT_EQ(total_on_disk(), 1000u);
  EXPECT_TRUE(exists(dir / "FILES/NORMAL/FILE.ZIP"));
  // The CRC-32 is recorded once no receiver is owed any more, so its absence here marks the hatch
  // as unfinished.
  EXPECT_FALSE(crc_recorded());

  io_fail_clear();
  EXPECT_EQ(hatch_from_file(state, dir / "HATCH.TXT"), 1);
  // The resumed hatch's block says first what the earlier one had done.
  EXPECT_TRUE(test::in_order(log_lines(), {stamped("FILE.ZIP: an earlier run had sent it to 1 of 2 receivers; done "
                                                   "after the sends: node counters, area counter, total bytes, "
                                                   "copy into the area, upload-log record, list entry"),
                                           stamped("H FILE.ZIP: the hatch into NORMAL that an earlier run began is "
                                                   "resumed"),
                                           continued("N Sent to 2:201/10")}));
  EXPECT_EQ(node_bytes(1), 1000u);
  EXPECT_EQ(node_bytes(2), 1000u);
  // The area counter and the total still show one hatch. The resumed run does not repeat the steps
  // listed in its first log line.
  EXPECT_EQ(area_bytes("NORMAL"), 1000u);
  EXPECT_EQ(total_on_disk(), 1000u);
  EXPECT_EQ(read_file(dir / "CRC.DAT").size(), 24u);
  std::map<uint16_t, int> attaches;
  for (const auto& [n, m] : netmails()) ++attaches[m.header.dest_node()];
  // Node 1 has its TIC and its file, node 2 still the one netmail from the first run. The failed
  // send had therefore left no file attach without its TIC, or node 1 would have three.
  EXPECT_EQ(attaches, (std::map<uint16_t, int>{{10, 2}, {20, 1}}));
  EXPECT_EQ(list_entry(dir / "FILES/NORMAL.LST", "FILE.ZIP").size(), 2u);  // DESC and LDESC, once
}

TEST_F(Hatch, AFileThatCannotBePlacedIsNotRecordedAndTheHatchFails) {
  std::filesystem::remove_all(dir / "FILES/NORMAL");
  // A plain file now has the directory's name, so the copy cannot be written and the directory
  // cannot be created either.
  test::write_file(dir / "FILES/NORMAL", "not a directory");
  // The sends succeed and count, yet the hatch reports failure because the placement is part of
  // it. Without the placement the CRC-32 must stay unrecorded as well.
  EXPECT_EQ(hatch_from_file(state, keyword_file(keywords("NORMAL"))), 0);
  EXPECT_TRUE(test::in_order(log_lines(), {stamped("H FILE.ZIP hatched into NORMAL"), continued("N Sent to 2:201/20"),
                                           continued("FILE.ZIP was sent but not placed; its CRC-32 is not recorded")}));
  EXPECT_EQ(netmails().size(), 3u);
  EXPECT_EQ(node_bytes(1), 1000u);
  EXPECT_FALSE(crc_recorded());
  EXPECT_TRUE(state.tic_out.file.empty());
}

TEST_F(Hatch, AnOlderFileStillWaitingInTheHoldingDirectoryStopsTheHatch) {
  // The contents differ from the file to hatch and the netmail below still attaches this path.
  // Replacing the file would send the waiting receiver something else, so the hatch must stop
  // before it touches OUT.
  test::write_file(dir / "OUT/FILE.ZIP", "an older file");
  netmail_fields waiting;
  waiting.subject = dir / "OUT/FILE.ZIP";
  waiting.attribute = 0x0191;
  ASSERT_TRUE(netmail_writer(dir / "NETMAIL/").write(waiting, netmail_body{}, "", ""));
  EXPECT_EQ(hatch_from_file(state, keyword_file(keywords("NORMAL"))), 0);
  EXPECT_EQ(log_lines().back(),
            stamped("Not hatched: " + dir / "OUT/FILE.ZIP" + " differs and a netmail still attaches it"));
  EXPECT_EQ(read_file(dir / "OUT/FILE.ZIP"), "an older file");
  // The one netmail is the waiting one written above.
  EXPECT_EQ(netmails().size(), 1u);
  EXPECT_EQ(node_bytes(1), 0u);
  EXPECT_EQ(area_bytes("NORMAL"), 0u);
}

// Every hatch is a distribution of its own: the same file hatched again,
// with a corrected DESC or just again, reaches every receiver each time,
// counts each time and is recorded each time; an earlier hatch that still
// owed is paid from its own record first, with its own DESC.
TEST_F(Hatch, EachHatchOfTheSameFileReachesEveryReceiver) {
  // Four hatches in a row on the same system. The second is left owing node 1; the third first
  // pays that debt with the second's DESC and then makes its own hatch, and the fourth repeats the
  // third's inputs as a new distribution.
  struct step {
    const char* desc;
    bool fail_node1;  // node 1's TIC cannot be written this time
    int result;
    const char* first_line;  // the stamped line before the sends
  } steps[] = {
      {"A new file", false, 1, "H FILE.ZIP hatched into NORMAL"},
      {"A corrected description", true, 0, "H FILE.ZIP hatched into NORMAL"},
      {"Corrected once more", false, 1, "H FILE.ZIP: the earlier hatch into NORMAL, begun with other inputs, is "
                                        "finished first"},
      {"Corrected once more", false, 1, "H FILE.ZIP hatched into NORMAL"},
  };
  std::vector<std::string> descs_to_node1;  // DESC of every TIC node 1 got, in order
  unsigned hatched = 0;
  for (const step& st : steps) {
    SCOPED_TRACE(st.desc);
    test::IoFailGuard guard;
    // The pattern covers all TIC names, but node 1 is the one receiver in NORMAL that gets a TIC,
    // so node 2's send still succeeds.
    if (st.fail_node1) io_fail(IoOp::open, "TV*.TIC");
    const size_t before = log_lines().size();
    EXPECT_EQ(hatch_from_file(state, keyword_file("AREA NORMAL\r\nFILE H:\\NEW\\FILE.ZIP\r\nDESC " +
                                                  std::string(st.desc) + "\r\n")),
              st.result);
    // The position before the hatch picks the first line it wrote, since later lines of the third
    // step also report its own hatch.
    EXPECT_EQ(log_lines().at(before), stamped(st.first_line));
    hatched += st.result;
  }
  for (const auto& [n, m] : netmails()) {
    const std::string subject = m.header.subject();
    // Skips the netmails that attach the file itself and keeps those that attach a TIC.
    if (subject.size() < 4 || subject.substr(subject.size() - 4) != ".TIC") continue;
    tic_record t;
    ASSERT_EQ(tic_read(subject, t), 1);
    if (m.header.dest_node() == 10) descs_to_node1.push_back(t.desc.value_or(""));
  }
  EXPECT_EQ(descs_to_node1, (std::vector<std::string>{"A new file", "A corrected description", "Corrected once more",
                                                      "Corrected once more"}));
  std::map<uint16_t, int> attaches;
  for (const auto& [n, m] : netmails()) ++attaches[m.header.dest_node()];
  // Four distributions: two netmails each for node 1 and one each for node 2.
  EXPECT_EQ(attaches, (std::map<uint16_t, int>{{10, 8}, {20, 4}}));
  EXPECT_EQ(node_bytes(1), 4000u);
  EXPECT_EQ(node_bytes(2), 4000u);
  EXPECT_EQ(area_bytes("NORMAL"), 4000u);
  EXPECT_EQ(total_on_disk(), 4000u);
  EXPECT_EQ(read_file(dir / "CRC.DAT").size(), 16u + 8u * 4);
  // Placing the file again replaces its list entry, so there is one line with the last DESC
  // instead of four entries. These keyword files have no LDESC, hence no second line.
  EXPECT_EQ(list_entry(dir / "FILES/NORMAL.LST", "FILE.ZIP").size(), 1u);
  EXPECT_NE(read_file(dir / "FILES/NORMAL.LST").find("Corrected once more"), std::string::npos);
  // The second step returned 0 and is not counted, although its distribution was completed later
  // by the third. That is why three successes go with four distributions in the counters.
  EXPECT_EQ(hatched, 3u);
}

TEST_F(Hatch, ThroughTheProgramAndIntoTheMessageBase) {
  keyword_file(keywords("NORMAL"));
  const std::string base = dir / "MSGS/NORMAL";
  test::make_dirs(dir / "MSGS");
  // The base must exist before the area names it; the program is expected to post the announcement
  // into it at the end of the run.
  ASSERT_EQ(pcb_base_create(base), 1);
  area_record a;
  ASSERT_EQ(area_read_by_tag(state.store, &a, "NORMAL"), lookup_status::found);
  a.set_msg_base(base);
  ASSERT_EQ(area_update(state.store, &a), 1);
  hooks.reset();
  // The program runs as a process of its own and writes the same log, so this process closes its
  // log first.
  log_close(state);
  test::RunResult r = dir.run("tolvan2", {pcb_option(), "-!@" + dir / "HATCH.TXT"},
                              {{"PCBDAT", ""}, {"PCBDRIVE", ""}, {"PCBDIR", ""}, {"TOLVAN_DRIVE_H", dir.path()}});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(exists(dir / "NEW/FILE.ZIP"));
  EXPECT_TRUE(exists(dir / "FILES/NORMAL/FILE.ZIP"));
  EXPECT_FALSE(list_entry(dir / "FILES/NORMAL.LST", "FILE.ZIP").empty());
  const std::string text = log();
  // The search leaves out the time in front of the first line, so it does not depend on when the
  // program ran. The indentation and line ends are matched exactly.
  EXPECT_NE(text.find("   H FILE.ZIP hatched into NORMAL\r\n                    N Sent to 2:201/10\r\n"
                      "                    N Sent to 2:201/20\r\n"),
            std::string::npos)
      << text;
  auto msgs = netmails();
  ASSERT_EQ(msgs.size(), 3u);
  for (const auto& [n, m] : msgs) EXPECT_EQ(m.header.attribute(), 0x0191);
  EXPECT_EQ(node_bytes(1), 1000u);
  EXPECT_EQ(area_bytes("NORMAL"), 1000u);
  configuration written;
  // The program's counters live in its own process, so the total is read back from TOLVAN.CFG.
  // This also proves that the program saved it before it ended.
  ASSERT_TRUE(config_read(dir / "TOLVAN.CFG", written));
  EXPECT_EQ(written.config.total_bytes(), 1000u);
  EXPECT_EQ(read_file(dir / "CRC.DAT").size(), 24u);
  // The announcement of the placed file, at the end of the run.
  test::StoredBase posted = test::read_base(base);
  ASSERT_EQ(posted.messages.size(), 1u);
  const auto body = test::lines_of(posted.messages[0].body);
  bool announced = false;
  for (const auto& l : body) announced = announced || l.rfind("FILE.ZIP ", 0) == 0;
  EXPECT_TRUE(announced) << ::testing::PrintToString(body);
  EXPECT_FALSE(exists(dir / "WORK/$ANN"));
}

TEST_F(Hatch, EveryMessageOfTheHatchIsInTheMessageFile) {
  std::vector<uint16_t> numbers = {0xE11A, 0xE11B, 0xE11C, 0xE208, 0xE209, 0xE20A, 0xE20B, 0xE20C, 0xE20D};
  for (uint16_t n = 0xE420; n <= 0xE432; ++n) numbers.push_back(n);
  // A text beginning with "Error: Message" is taken as the sign that the number has no entry. A
  // message number added to the hatch must be added to the list above to be covered.
  for (uint16_t n : numbers) EXPECT_EQ(msg_text_get(n).rfind("Error: Message", 0), std::string::npos) << std::hex << n;
  hatch_input in;
  hatch_input_clear(in);
  // The release that hatch_input_clear sets must pass the shape check and still convert to 0,
  // because that is what a hatch without a RELEASE puts into its TICs.
  EXPECT_TRUE(release_text_shaped(in.release));
  EXPECT_EQ(release_text_time(in.release, 99), 0u);
}

}  // namespace
}  // namespace tv
