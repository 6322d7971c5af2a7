// The inbound road, run in process over a fixture system: every row of the
// who-may-send table and every rejection, each checked for what it leaves
// in the inbound directory, the log, the netmail and holding directories,
// the counters, CRC.DAT and the area.
#include <gtest/gtest.h>

#include <functional>

#include "processor/finish.h"
#include "tests/processor/road_fixture.h"

namespace tv {
namespace {

using namespace std::string_literals;
using test::continued;
using test::exists;
using test::read_file;
using test::stamped;

// One receiver of an accepted file, in the order it is sent to.
struct receiver {
  char mark;        // 'F' feed, 'N' node
  std::string to;   // its address
  std::string pw;   // the TIC's PW line
  bool tic;         // a TIC is attached
  uint16_t node;    // its node number (0 for the feed)
};

struct road_case {
  std::string name;
  test::tic_spec tic;
  std::function<void(processor_state&)> before;  // settings or history before the run
  // What the run leaves.
  std::string ext;                  // the TIC's new extension; empty: accepted and deleted
  bool killed = false;              // the renamed TIC and the data file were deleted
  std::vector<std::string> log;     // these lines, in this order
  std::vector<std::string> absent;  // and none of these
  int response = 0;                 // the reason answered, 0 none
  std::vector<receiver> sends;
  std::vector<std::string> seenby;  // the SEENBY lines of every outbound TIC
  std::string placed;               // the directory the file is placed in, or empty
  bool crc_recorded = false;
};

void PrintTo(const road_case& c, std::ostream* os) { *os << c.name; }

const std::string accepted_normal = stamped("\xFB FILE.ZIP accepted into NORMAL");
const std::string accepted_hatch = stamped("\xFB FILE.ZIP accepted into HATCH");

const char* const reason_texts[] = {
    "",
    "Your system is neither a feed nor a node of this system.",
    "The password of your TIC does not match the one agreed for your node.",
    "The area is not a hatch lane: nodes may not send files into it.",
    "Your node may not send files into this hatch lane.",
};

void allow_unknown(processor_state& s) { s.store.cfg.config.set_allow_unknown_areas(1); }

road_case make(std::string name, test::tic_spec tic) {
  road_case c;
  c.name = std::move(name);
  c.tic = std::move(tic);
  return c;
}

std::vector<road_case> road_cases() {
  using test::tic_spec;
  auto spec = [](std::string area, std::string from, std::string pw) {
    tic_spec t;
    t.area = std::move(area);
    t.from = std::move(from);
    t.pw = std::move(pw);
    return t;
  };
  std::vector<road_case> cases;
  // The who-may-send table.
  {
    road_case c = make("FeedIntoNormalArea", spec("NORMAL", "2:201/100", "areapw"));
    c.log = {accepted_normal, continued("N Sent to 2:201/10"), continued("N Sent to 2:201/20")};
    c.sends = {{'N', "2:201/10", "N1PW", true, 1}, {'N', "2:201/20", "N2PW", false, 2}};
    c.seenby = {"2:201/100", "2:201/10", "2:201/20"};
    c.placed = "FILES/NORMAL";
    c.crc_recorded = true;
    cases.push_back(c);
  }
  {
    road_case c = make("FeedIntoHatchLane", spec("HATCH", "2:201/100", "AREAPW"));
    c.log = {accepted_hatch, continued("N Sent to 2:201/10"), continued("N Sent to 2:201/20"),
             continued("N Sent to 2:201/30")};
    c.sends = {{'N', "2:201/10", "N1PW", true, 1}, {'N', "2:201/20", "N2PW", false, 2},
               {'N', "2:201/30", "HATCH", true, 3}};
    c.seenby = {"2:201/100", "2:201/10", "2:201/20", "2:201/30"};
    c.placed = "FILES/HATCH";
    cases.push_back(c);
  }
  {
    road_case c = make("FeedIntoHatchLaneWithoutDownlinks", spec("HATCHND", "2:201/100", "AREAPW"));
    c.log = {stamped("\xFB FILE.ZIP accepted into HATCHND")};
    c.absent = {continued("N Sent to 2:201/10")};
    cases.push_back(c);
  }
  {
    road_case c = make("NodeHatchesToFeedAndNodes", spec("HATCH", "2:201/30", "hatch"));
    c.log = {accepted_hatch, continued("F Sent to 2:201/100"), continued("N Sent to 2:201/10"),
             continued("N Sent to 2:201/20")};
    c.sends = {{'F', "2:201/100", "AREAPW", true, 0},
               {'N', "2:201/10", "N1PW", true, 1},
               {'N', "2:201/20", "N2PW", false, 2}};
    c.seenby = {"2:201/30", "2:201/10", "2:201/20", "2:201/100"};
    c.placed = "FILES/HATCH";
    cases.push_back(c);
  }
  {
    road_case c = make("NodeHatchesIntoLaneWithoutDownlinks", spec("HATCHND", "2:201/30", "HATCH"));
    c.log = {stamped("\xFB FILE.ZIP accepted into HATCHND"), continued("F Sent to 2:201/100")};
    c.sends = {{'F', "2:201/100", "AREAPW", true, 0}};
    c.seenby = {"2:201/30", "2:201/100"};
    cases.push_back(c);
  }
  {
    road_case c = make("NodeHatchesWhereTheFeedLacksS", spec("HATCHNS", "2:201/30", "HATCH"));
    c.log = {stamped("\xFB FILE.ZIP accepted into HATCHNS"), continued("N Sent to 2:201/10")};
    c.absent = {continued("F Sent to 2:201/200")};
    c.sends = {{'N', "2:201/10", "N1PW", true, 1}};
    c.seenby = {"2:201/30", "2:201/10"};
    c.placed = "FILES/HATCH";
    cases.push_back(c);
  }
  {
    road_case c = make("NodeIntoNormalArea", spec("NORMAL", "2:201/10", "N1PW"));
    c.ext = ".NOH";
    c.log = {stamped("X FILE.ZIP: node 2:201/10 sent a file"),
             continued("into area NORMAL, which is not a hatch lane;"), continued("the TIC is renamed .NOH")};
    c.response = 3;
    cases.push_back(c);
  }
  {
    road_case c = make("NodeWithoutS", spec("HATCH", "2:201/10", "N1PW"));
    c.ext = ".PRM";
    c.log = {stamped("X FILE.ZIP: node 2:201/10 may not hatch"), continued("into area HATCH without flag S;"),
             continued("the TIC is renamed .PRM")};
    c.response = 4;
    cases.push_back(c);
  }
  {
    road_case c = make("NodeWithWrongPassword", spec("HATCH", "2:201/30", "WRONG"));
    c.ext = ".PWD";
    c.log = {stamped("X FILE.ZIP: wrong password"), continued("The TIC is renamed .PWD")};
    c.absent = {stamped("X FILE.ZIP: wrong password WRONG")};
    c.response = 2;
    cases.push_back(c);
  }
  {
    road_case c = make("FeedThatIsNotTheAreasFeed", spec("NORMAL", "2:201/200", "AREAPW"));
    c.ext = ".FED";
    c.log = {stamped("X FILE.ZIP: feed 2:201/200 sent a file"), continued("into area NORMAL, whose feed it is not;"),
             continued("the TIC is renamed .FED")};
    cases.push_back(c);
  }
  {
    road_case c = make("FeedWithWrongPassword", spec("NORMAL", "2:201/100", "FEEDPW"));
    c.ext = ".PWD";
    c.log = {stamped("X FILE.ZIP: wrong password"), continued("The TIC is renamed .PWD")};
    cases.push_back(c);
  }
  {
    road_case c = make("UnknownSender", spec("NORMAL", "2:999/1", "AREAPW"));
    c.ext = ".UNA";
    c.log = {stamped("X FILE.ZIP: sender 2:999/1 is neither a feed nor a node"), continued("The TIC is renamed .UNA")};
    c.response = 1;
    cases.push_back(c);
  }
  {
    road_case c = make("AnyFeedIntoTheUnknownArea", spec("NEWAREA", "2:201/200", ""));
    c.before = allow_unknown;
    c.absent = {stamped("\xFB FILE.ZIP accepted into NEWAREA")};
    c.placed = "UNKNOWN";
    c.crc_recorded = true;
    cases.push_back(c);
  }
  {
    road_case c = make("NodeIntoTheUnknownArea", spec("NEWAREA", "2:201/10", "N1PW"));
    c.before = allow_unknown;
    c.ext = ".NOH";
    c.log = {stamped("X FILE.ZIP: node 2:201/10 sent a file"), continued("into area NEWAREA, which is not a hatch lane;")};
    c.response = 3;
    cases.push_back(c);
  }
  {
    road_case c = make("UnknownAreaNotTaken", spec("NEWAREA", "2:201/100", "AREAPW"));
    c.ext = ".UNK";
    c.log = {stamped("U FILE.ZIP: unknown area NEWAREA"), continued("Unknown areas are not taken; the TIC is renamed .UNK")};
    cases.push_back(c);
  }
  {
    road_case c = make("DeletedAreaIsUnknown", spec("gone", "2:201/100", "AREAPW"));
    c.ext = ".UNK";
    c.log = {stamped("U FILE.ZIP: unknown area gone")};
    cases.push_back(c);
  }
  {
    road_case c = make("TagWithACommaIsNeverTheUnknownArea", spec("NEW,AREA", "2:201/100", ""));
    c.before = allow_unknown;
    c.ext = ".UNK";
    c.log = {stamped("U FILE.ZIP: unknown area NEW,AREA")};
    cases.push_back(c);
  }
  // The checks of the file.
  {
    road_case c = make("DataFileMissing", spec("NORMAL", "2:201/100", "AREAPW"));
    c.tic.file = "MISSING.ZIP";
    c.ext = ".FIL";
    c.log = {stamped("M MISSING.ZIP: the data file is not in the inbound directory"),
             continued("The TIC is renamed .FIL")};
    cases.push_back(c);
  }
  {
    road_case c = make("CrcMismatch", spec("NORMAL", "2:201/100", "AREAPW"));
    c.tic.crc = "DEADBEEF";
    c.ext = ".CRC";
    c.log = {stamped("C FILE.ZIP: CRC-32 mismatch"), continued("The TIC is renamed .CRC")};
    cases.push_back(c);
  }
  {
    road_case c = make("NoCrcLine", spec("NORMAL", "2:201/100", "AREAPW"));
    c.tic.crc = "";
    c.ext = ".CRC";
    c.log = {stamped("C FILE.ZIP: CRC-32 mismatch")};
    cases.push_back(c);
  }
  {
    road_case c = make("DuplicateKept", spec("NORMAL", "2:201/100", "AREAPW"));
    c.before = [](processor_state& s) {
      ASSERT_EQ(crc_history_add(run_dup_history(s), crc32_block(test::road_data()), 1), 1);
    };
    c.ext = ".DUP";
    c.log = {stamped("D FILE.ZIP: duplicate, its CRC-32 is in the history"), continued("The duplicate is kept as .DUP")};
    cases.push_back(c);
  }
  {
    road_case c = make("DuplicateKilled", spec("NORMAL", "2:201/100", "AREAPW"));
    c.before = [](processor_state& s) {
      s.store.cfg.config.set_kill_dups(1);
      ASSERT_EQ(crc_history_add(run_dup_history(s), crc32_block(test::road_data()), 1), 1);
    };
    c.ext = ".DUP";
    c.killed = true;
    c.log = {stamped("D FILE.ZIP: duplicate, its CRC-32 is in the history"),
             continued("The duplicate and its TIC are deleted")};
    cases.push_back(c);
  }
  {
    // HATCH uses AKA 2.
    road_case c = make("PathLoopThroughTheAreasAka", spec("HATCH", "2:201/100", "AREAPW"));
    c.tic.extra = {"Path 2:201/331 920000000 Thu Feb 25 00:00:00 1999 GMT"};
    c.ext = ".DUP";
    c.log = {stamped("D FILE.ZIP: path loop, this system is in its PATH"), continued("The duplicate is kept as .DUP")};
    cases.push_back(c);
  }
  return cases;
}

class RoadScenario : public test::RoadTest, public ::testing::WithParamInterface<road_case> {};

TEST_P(RoadScenario, LeavesWhatTheTableSays) {
  const road_case& c = GetParam();
  if (c.before) c.before(state);
  inbound(c.tic);
  ASSERT_EQ(inbound_tics_process(state), 1);

  const bool accepted = c.ext.empty();
  // The TIC and the data file.
  EXPECT_FALSE(exists(dir / "IN/FILE.TIC"));
  if (!accepted) {
    EXPECT_EQ(exists(dir / ("IN/FILE" + c.ext)), !c.killed);
  }
  if (c.tic.file == "FILE.ZIP") {
    EXPECT_EQ(exists(dir / "IN/FILE.ZIP"), !accepted && !c.killed);
  }

  // The log.
  const auto lines = log_lines();
  EXPECT_TRUE(test::in_order(lines, c.log));
  for (const auto& line : c.absent) EXPECT_FALSE(test::has_line(lines, line)) << line;
  EXPECT_EQ(log().find("PW "), std::string::npos);  // no password reaches the log

  // The netmails, in the order written: for each receiver the TIC's attach
  // (when it gets one) before the data file's; then the response.
  auto msgs = netmails();
  auto m = msgs.begin();
  for (const receiver& r : c.sends) {
    SCOPED_TRACE(r.to);
    if (r.tic) {
      ASSERT_NE(m, msgs.end());
      const netmail_header& h = m->second.header;
      EXPECT_EQ(h.attribute(), 0x0191);
      EXPECT_EQ(addr_to_text(h.dest()), r.to);
      EXPECT_EQ(addr_to_text(h.orig()), c.tic.area == "HATCH" ? "2:201/331" : "2:201/330");
      const std::string tic = h.subject();
      EXPECT_EQ(tic.rfind(dir / "OUT/TV", 0), 0u) << tic;
      auto lines = tic_lines(tic);
      EXPECT_TRUE(test::has_line(lines, "TO " + r.to));
      EXPECT_TRUE(test::has_line(lines, "PW " + r.pw));
      std::vector<std::string> seenby;
      for (const auto& l : lines)
        if (l.rfind("SEENBY ", 0) == 0) seenby.push_back(l.substr(7));
      EXPECT_EQ(seenby, c.seenby);
      ++m;
    }
    ASSERT_NE(m, msgs.end());
    EXPECT_EQ(m->second.header.attribute(), 0x0191);
    EXPECT_EQ(m->second.header.subject(), dir / "OUT/FILE.ZIP");
    EXPECT_EQ(addr_to_text(m->second.header.dest()), r.to);
    ++m;
  }
  if (c.response) {
    ASSERT_NE(m, msgs.end());
    const test::stored_msg& r = m->second;
    EXPECT_EQ(r.header.attribute(), 0x0101);
    EXPECT_EQ(r.header.subject(), "Unauthorized File Response");
    EXPECT_EQ(addr_to_text(r.header.dest()), c.tic.from);
    EXPECT_EQ(addr_to_text(r.header.orig()), "2:201/330");
    EXPECT_EQ(r.body_lines(), (std::vector<std::string>{
                                  "Dear Sysop Name of The Board,", "",
                                  "The file FILE.ZIP for area " + c.tic.area + " from " + c.tic.from + " was not accepted.",
                                  reason_texts[c.response], "", "--- TOLVAN 2.06"}));
    ++m;
  }
  EXPECT_EQ(m, msgs.end()) << "more netmails than expected";
  if (c.sends.empty()) {
    EXPECT_FALSE(exists(dir / "OUT/FILE.ZIP"));
  }

  // The counters: the receivers' bytes, the area's, the run's total.
  for (uint16_t n = 1; n <= 4; ++n) {
    bool sent = false;
    for (const receiver& r : c.sends) sent = sent || r.node == n;
    EXPECT_EQ(node_bytes(n), sent ? 1000u : 0u) << "node " << n;
  }
  feed_record feed;
  ASSERT_EQ(feed_read(state.store, &feed, 1), lookup_status::found);
  EXPECT_EQ(feed.bytes(), 0u);
  area_record area;
  if (area_read_by_tag(state.store, &area, c.tic.area) == lookup_status::found && !area.deleted()) {
    EXPECT_EQ(area.bytes(), accepted ? 1000u : 0u);
  }
  EXPECT_EQ(state.total_bytes_added, accepted ? 1000u : 0u);
  EXPECT_EQ(state.counters_changed, accepted);

  // CRC.DAT and the placement.
  std::string history = exists(dir / "CRC.DAT") ? read_file(dir / "CRC.DAT") : "";
  const bool recorded = history.size() >= 24 && history.find(test::road_crc_bytes()) != std::string::npos;
  if (c.name.rfind("Duplicate", 0) != 0) {
    EXPECT_EQ(recorded, c.crc_recorded);
  }
  for (const char* d : {"FILES/NORMAL", "FILES/HATCH", "UNKNOWN"})
    EXPECT_EQ(exists(dir / (std::string(d) + "/FILE.ZIP")), c.placed == d) << d;
}

INSTANTIATE_TEST_SUITE_P(Road, RoadScenario, ::testing::ValuesIn(road_cases()),
                         [](const ::testing::TestParamInfo<road_case>& info) { return info.param.name; });

}  // namespace
}  // namespace tv
