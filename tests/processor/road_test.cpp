// The inbound road, run in process over a fixture system: every row of the
// who-may-send table and every rejection, each checked for what it leaves
// in the inbound directory, the log, the netmail and holding directories,
// the counters, CRC.DAT and the area.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
  char mark;       // 'F' feed, 'N' node
  std::string to;  // its address
  // Compared when `tic` is set. A node's TIC carries the node's own password; a feed's TIC carries
  // the area's, AREAPW in these rows, and not the FEEDPW of the feed record.
  std::string pw;  // the TIC's PW line
  bool tic;        // a TIC is attached
  // The counter check looks for a receiver with this number among nodes 1 to 4, so the 0 of a feed
  // matches none of them.
  uint16_t node;   // its node number (0 for the feed)
};

// One row of the scenario table. The defaults describe a file that is accepted, sent to nobody,
// placed nowhere and answered with nothing, so a row states just what differs from that.
struct road_case {
  // Becomes the gtest name of the row, so it has to be unique and made of letters and digits. A
  // name that begins with "Duplicate" also switches off the check of `crc_recorded`.
  std::string name;
  test::tic_spec tic;
  // Called on the system that SetUp has built and loaded, before the TIC is written into the
  // inbound directory. An empty function is skipped.
  std::function<void(processor_state&)> before;  // settings or history before the run
  // What the run leaves.
  std::string ext;                  // the TIC's new extension; empty: accepted and deleted
  // Has a meaning only beside a non-empty `ext`, which then names the file that must not be there.
  bool killed = false;              // the renamed TIC and the data file were deleted
  std::vector<std::string> log;     // these lines, in this order
  std::vector<std::string> absent;  // and none of these
  // Also the index of the expected sentence in reason_texts.
  int response = 0;                 // the reason answered, 0 none
  std::vector<receiver> sends;
  // Compared as a whole list, so the order counts. It names receivers that get no TIC as well,
  // such as node 2.
  std::vector<std::string> seenby;  // the SEENBY lines of every outbound TIC
  // Relative to the program directory. An empty value also means that no description list gains an
  // entry and that the upload log stays empty.
  std::string placed;               // the directory the file is placed in, or empty
  // Whether the run itself adds the CRC to CRC.DAT. In this table that is so for files taken into
  // NORMAL or into the unknown area, and not for files taken into a hatch lane.
  bool crc_recorded = false;
};

// gtest finds this by argument-dependent lookup, so it has to stand in the namespace of road_case.
// A failing row is then printed by its name and not as a dump of its bytes.
void PrintTo(const road_case& c, std::ostream* os) { *os << c.name; }

// The blank after \xFB also ends the hex escape, which would otherwise take in the F of FILE.
const std::string accepted_normal = stamped("\xFB FILE.ZIP accepted into NORMAL");
const std::string accepted_hatch = stamped("\xFB FILE.ZIP accepted into HATCH");

// Indexed by road_case::response. The empty first entry stands for 0, no answer, so that the
// reasons count from 1. Each text is compared with a whole line of the response body.
const char* const reason_texts[] = {
    "",
    "Your system is neither a feed nor a node of this system.",
    "The password of your TIC does not match the one agreed for your node.",
    "The area is not a hatch lane: nodes may not send files into it.",
    "Your node may not send files into this hatch lane.",
};

// Changes the loaded configuration, on top of the 0 that the fixture sets.
void allow_unknown(processor_state& s) { s.store.cfg.config.set_allow_unknown_areas(1); }

road_case make(std::string name, test::tic_spec tic) {
  road_case c;
  c.name = std::move(name);
  c.tic = std::move(tic);
  return c;
}

// Builds the table. Each block starts from a TIC that would be good but for the point under test,
// so a refusal can be put down to that one point. The numbers of nodes, feeds and areas are those
// in the comment above RoadTest.
std::vector<road_case> road_cases() {
  using test::tic_spec;
  // Varies just the area, the sender and the password. File, CRC and descriptions keep the
  // defaults of tic_spec: FILE.ZIP of 1000 bytes with its right CRC.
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
    // The password is given in lower case and still matches the area's AREAPW. NORMAL is linked to
    // nodes 1, 2, 4 and 5, but node 4 carries flag V and node 5 is deleted, so two receivers are
    // left.
    road_case c = make("FeedIntoNormalArea", spec("NORMAL", "2:201/100", "areapw"));
    c.log = {accepted_normal, continued("N Sent to 2:201/10"), continued("N Sent to 2:201/20")};
    // Node 2 has its send-TIC setting off: it gets one message, for the data file, where node 1
    // gets two.
    c.sends = {{'N', "2:201/10", "N1PW", true, 1}, {'N', "2:201/20", "N2PW", false, 2}};
    // The SEENBY of the inbound TIC comes first, then the receivers in the order of sending.
    c.seenby = {"2:201/100", "2:201/10", "2:201/20"};
    c.placed = "FILES/NORMAL";
    c.crc_recorded = true;
    cases.push_back(c);
  }
  {
    road_case c = make("LinkedNodeAlreadyInSeenBy", spec("NORMAL", "2:201/100", "AREAPW"));
    // Stands after the "Seenby 2:201/100" that each TIC of the fixture carries. Node 2 is linked
    // to the area, yet counts as served and is passed over.
    c.tic.extra = {"SEENBY 2:201/20"};
    c.log = {accepted_normal, continued("N Sent to 2:201/10")};
    c.absent = {continued("N Sent to 2:201/20")};
    c.sends = {{'N', "2:201/10", "N1PW", true, 1}};
    // The two inbound entries keep their order and the one new receiver is appended, so 20 stands
    // before 10.
    c.seenby = {"2:201/100", "2:201/20", "2:201/10"};
    c.placed = "FILES/NORMAL";
    c.crc_recorded = true;
    cases.push_back(c);
  }
  {
    // Node 3 may itself hatch into this lane, but here it is an ordinary link and receives the
    // file like the others.
    road_case c = make("FeedIntoHatchLane", spec("HATCH", "2:201/100", "AREAPW"));
    c.log = {accepted_hatch, continued("N Sent to 2:201/10"), continued("N Sent to 2:201/20"),
             continued("N Sent to 2:201/30")};
    c.sends = {
        {'N', "2:201/10", "N1PW", true, 1}, {'N', "2:201/20", "N2PW", false, 2}, {'N', "2:201/30", "HATCH", true, 3}};
    c.seenby = {"2:201/100", "2:201/10", "2:201/20", "2:201/30"};
    c.placed = "FILES/HATCH";
    cases.push_back(c);
  }
  {
    // An accepted file that goes no further. The area and the total still count its 1000 bytes and
    // the inbound files are deleted, but there is no message, no placed copy and no list entry.
    road_case c = make("FeedIntoHatchLaneWithoutDownlinks", spec("HATCHND", "2:201/100", "AREAPW"));
    c.log = {stamped("\xFB FILE.ZIP accepted into HATCHND")};
    c.absent = {continued("N Sent to 2:201/10")};
    cases.push_back(c);
  }
  {
    // Node 3 is linked to HATCH as well, but the sender does not get its own file back. Its
    // password, HATCH in the node record, is again matched whatever its case.
    road_case c = make("NodeHatchesToFeedAndNodes", spec("HATCH", "2:201/30", "hatch"));
    c.log = {accepted_hatch, continued("F Sent to 2:201/100"), continued("N Sent to 2:201/10"),
             continued("N Sent to 2:201/20")};
    c.sends = {
        {'F', "2:201/100", "AREAPW", true, 0}, {'N', "2:201/10", "N1PW", true, 1}, {'N', "2:201/20", "N2PW", false, 2}};
    // The feed is the first to be sent to, yet the last to be added to SEENBY.
    c.seenby = {"2:201/30", "2:201/10", "2:201/20", "2:201/100"};
    c.placed = "FILES/HATCH";
    cases.push_back(c);
  }
  {
    // No Downlinks holds back the linked nodes and not the feed, which still gets the file and its
    // TIC. The area keeps no copy.
    road_case c = make("NodeHatchesIntoLaneWithoutDownlinks", spec("HATCHND", "2:201/30", "HATCH"));
    c.log = {stamped("\xFB FILE.ZIP accepted into HATCHND"), continued("F Sent to 2:201/100")};
    c.sends = {{'F', "2:201/100", "AREAPW", true, 0}};
    c.seenby = {"2:201/30", "2:201/100"};
    cases.push_back(c);
  }
  {
    // LONELY has neither a feed nor downlinks to serve, and still the file is accepted and
    // counted.
    road_case c = make("NodeHatchesIntoLaneWithoutDownlinksOrFeed", spec("LONELY", "2:201/30", "HATCH"));
    c.log = {stamped("\xFB FILE.ZIP accepted into LONELY")};
    c.absent = {continued("N Sent to 2:201/10")};
    cases.push_back(c);
  }
  {
    // The area's feed is number 2, which lacks flag S. It is left out of the sends and of SEENBY,
    // while the linked node is served as usual.
    road_case c = make("NodeHatchesWhereTheFeedLacksS", spec("HATCHNS", "2:201/30", "HATCH"));
    c.log = {stamped("\xFB FILE.ZIP accepted into HATCHNS"), continued("N Sent to 2:201/10")};
    c.absent = {continued("F Sent to 2:201/200")};
    c.sends = {{'N', "2:201/10", "N1PW", true, 1}};
    c.seenby = {"2:201/30", "2:201/10"};
    c.placed = "FILES/HATCH";
    cases.push_back(c);
  }
  {
    // The password is the right one and the node is linked to the area, so the kind of area alone
    // decides.
    road_case c = make("NodeIntoNormalArea", spec("NORMAL", "2:201/10", "N1PW"));
    c.ext = ".NOH";
    c.log = {stamped("X FILE.ZIP: node 2:201/10 sent a file"),
             continued("into area NORMAL, which is not a hatch lane;"), continued("the TIC is renamed .NOH")};
    c.response = 3;
    cases.push_back(c);
  }
  {
    // Node 1 is linked to HATCH and gives its right password, but a link lets it receive and not
    // send.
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
    // The password that was offered must not be written to the log.
    c.absent = {stamped("X FILE.ZIP: wrong password WRONG")};
    // A node with a wrong password is answered. The feed in FeedWithWrongPassword gets the same
    // extension and log lines, but no answer.
    c.response = 2;
    cases.push_back(c);
  }
  {
    // Feed 2 is known and the password is the area's, but NORMAL belongs to feed 1. None of the
    // rows that refuse a feed expects a response.
    road_case c = make("FeedThatIsNotTheAreasFeed", spec("NORMAL", "2:201/200", "AREAPW"));
    c.ext = ".FED";
    c.log = {stamped("X FILE.ZIP: feed 2:201/200 sent a file"), continued("into area NORMAL, whose feed it is not;"),
             continued("the TIC is renamed .FED")};
    cases.push_back(c);
  }
  {
    // FEEDPW is the password in the feed's own record. A feed is measured by the area's password,
    // so this one is refused.
    road_case c = make("FeedWithWrongPassword", spec("NORMAL", "2:201/100", "FEEDPW"));
    c.ext = ".PWD";
    c.log = {stamped("X FILE.ZIP: wrong password"), continued("The TIC is renamed .PWD")};
    cases.push_back(c);
  }
  {
    road_case c = make("UnknownSender", spec("NORMAL", "2:999/1", "AREAPW"));
    c.ext = ".UNA";
    c.log = {stamped("X FILE.ZIP: sender 2:999/1 is neither a feed nor a node"), continued("The TIC is renamed .UNA")};
    // The answer goes to the From address of the TIC, although no record of the system holds that
    // address.
    c.response = 1;
    cases.push_back(c);
  }
  {
    // Feed 2 is the feed of no such area and gives no password, as an empty one leaves the Pw line
    // out. Both are accepted here, and the file goes to no receiver.
    road_case c = make("AnyFeedIntoTheUnknownArea", spec("NEWAREA", "2:201/200", ""));
    c.before = allow_unknown;
    c.absent = {stamped("\xFB FILE.ZIP accepted into NEWAREA")};
    c.placed = "UNKNOWN";
    c.crc_recorded = true;
    cases.push_back(c);
  }
  {
    // Taking unknown areas opens them to feeds alone: for a node the area counts as one that is
    // not a hatch lane.
    road_case c = make("NodeIntoTheUnknownArea", spec("NEWAREA", "2:201/10", "N1PW"));
    c.before = allow_unknown;
    c.ext = ".NOH";
    c.log = {stamped("X FILE.ZIP: node 2:201/10 sent a file"),
             continued("into area NEWAREA, which is not a hatch lane;")};
    c.response = 3;
    cases.push_back(c);
  }
  {
    road_case c = make("UnknownAreaNotTaken", spec("NEWAREA", "2:201/100", "AREAPW"));
    c.ext = ".UNK";
    c.log = {stamped("U FILE.ZIP: unknown area NEWAREA"),
             continued("Unknown areas are not taken; the TIC is renamed .UNK")};
    cases.push_back(c);
  }
  {
    // The record of GONE is still in the store, marked deleted, and must not be taken for a live
    // area. The log repeats the tag in the case in which the TIC wrote it.
    road_case c = make("DeletedAreaIsUnknown", spec("gone", "2:201/100", "AREAPW"));
    c.ext = ".UNK";
    c.log = {stamped("U FILE.ZIP: unknown area gone")};
    cases.push_back(c);
  }
  {
    // Unknown areas are allowed in this row, so it is the comma that keeps the tag from being
    // taken.
    road_case c = make("TagWithACommaIsNeverTheUnknownArea", spec("NEW,AREA", "2:201/100", ""));
    c.before = allow_unknown;
    c.ext = ".UNK";
    c.log = {stamped("U FILE.ZIP: unknown area NEW,AREA")};
    cases.push_back(c);
  }
  // The checks of the file.
  {
    road_case c = make("DataFileMissing", spec("NORMAL", "2:201/100", "AREAPW"));
    // inbound() still writes FILE.ZIP, which this TIC does not name. The scenario therefore skips
    // its check of the data file for this row.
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
    // An empty string leaves the Crc line out, where an unset value would fill in the right CRC.
    // With the CRC check on, a TIC without the line is refused like one with a wrong value.
    c.tic.crc = "";
    c.ext = ".CRC";
    c.log = {stamped("C FILE.ZIP: CRC-32 mismatch")};
    cases.push_back(c);
  }
  {
    road_case c = make("DuplicateKept", spec("NORMAL", "2:201/100", "AREAPW"));
    // Puts the CRC of the data file into the history first, so that the one TIC of this row
    // already meets it.
    c.before = [](processor_state& s) {
      ASSERT_EQ(crc_history_add(run_dup_history(s), crc32_block(test::road_data()), 1), 1);
    };
    c.ext = ".DUP";
    c.log = {stamped("D FILE.ZIP: duplicate, its CRC-32 is in the history"),
             continued("The duplicate is kept as .DUP")};
    cases.push_back(c);
  }
  {
    road_case c = make("DuplicateKilled", spec("NORMAL", "2:201/100", "AREAPW"));
    c.before = [](processor_state& s) {
      s.store.cfg.config.set_kill_dups(1);
      ASSERT_EQ(crc_history_add(run_dup_history(s), crc32_block(test::road_data()), 1), 1);
    };
    c.ext = ".DUP";
    // The .DUP file must be absent here, and so must FILE.ZIP.
    c.killed = true;
    c.log = {stamped("D FILE.ZIP: duplicate, its CRC-32 is in the history"),
             continued("The duplicate and its TIC are deleted")};
    cases.push_back(c);
  }
  {
    // HATCH uses AKA 2.
    road_case c = make("PathLoopThroughTheAreasAka", spec("HATCH", "2:201/100", "AREAPW"));
    // Adds a second PATH line, naming 2:201/331. That is the address of AKA 2 and not the main
    // address 2:201/330, so the loop shows only when the area's own address is compared.
    c.tic.extra = {"Path 2:201/331 920000000 Thu Feb 25 00:00:00 1999 GMT"};
    c.ext = ".DUP";
    c.log = {stamped("D FILE.ZIP: path loop, this system is in its PATH"), continued("The duplicate is kept as .DUP")};
    cases.push_back(c);
  }
  {
    // Blanks after the keyword belong to the value; its first word is still the address.
    road_case c = make("PathLoopAfterFurtherBlanks", spec("NORMAL", "2:201/100", "AREAPW"));
    c.tic.extra = {"Path   2:201/330 920000000 Thu Feb 25 00:00:00 1999 GMT"};
    c.ext = ".DUP";
    c.log = {stamped("D FILE.ZIP: path loop, this system is in its PATH")};
    cases.push_back(c);
  }
  return cases;
}

// gtest makes a new fixture for each row, so each row starts from a freshly built system and no
// row sees the counters, history or messages of another.
class RoadScenario : public test::RoadTest, public ::testing::WithParamInterface<road_case> {};

// Runs one row and compares everything the run can leave. The netmails are walked with a single
// iterator, so one too many, one too few or one out of order fails; files, counters, history and
// lists are then checked against the same row.
TEST_P(RoadScenario, LeavesWhatTheTableSays) {
  const road_case& c = GetParam();
  // A failed ASSERT inside `before` returns from that function alone; the test goes on with the
  // run.
  if (c.before) c.before(state);
  inbound(c.tic);
  // The return value is 1 for refused TICs too: it tells that the run went through, not that the
  // file was taken.
  ASSERT_EQ(inbound_tics_process(state), 1);

  const bool accepted = c.ext.empty();
  // The TIC and the data file.
  EXPECT_FALSE(exists(dir / "IN/FILE.TIC"));
  if (!accepted) {
    EXPECT_EQ(exists(dir / ("IN/FILE" + c.ext)), !c.killed);
  }
  // The row whose TIC names another file leaves FILE.ZIP in the inbound directory, though this
  // table would expect it by neither rule, and is left out.
  if (c.tic.file == "FILE.ZIP") {
    EXPECT_EQ(exists(dir / "IN/FILE.ZIP"), !accepted && !c.killed);
  }

  // The log.
  const auto lines = log_lines();
  EXPECT_TRUE(test::in_order(lines, c.log));
  for (const auto& line : c.absent) EXPECT_FALSE(test::has_line(lines, line)) << line;
  // Searches the whole text of the log, not just the lines that the row lists.
  EXPECT_EQ(log().find("PW "), std::string::npos);  // no password reaches the log

  // The netmails, in the order written: for each receiver the TIC's attach
  // (when it gets one) before the data file's; then the response.
  auto msgs = netmails();
  // The map is keyed by message number, so the iterator follows the order of writing. Each
  // expected message moves it on by one.
  auto m = msgs.begin();
  for (const receiver& r : c.sends) {
    SCOPED_TRACE(r.to);
    if (r.tic) {
      // Has to be an ASSERT: with a message too few, the next line would read through the end
      // iterator.
      ASSERT_NE(m, msgs.end());
      const netmail_header& h = m->second.header;
      EXPECT_EQ(h.attribute(), 0x0191);
      EXPECT_EQ(addr_to_text(h.dest()), r.to);
      // HATCH is the one area of the fixture with AKA 2. The messages of the other areas come from
      // the main address.
      EXPECT_EQ(addr_to_text(h.orig()), c.tic.area == "HATCH" ? "2:201/331" : "2:201/330");
      const std::string tic = h.subject();
      // rfind with position 0 tests for a prefix. What follows TV is taken from the clock and is
      // not compared here.
      EXPECT_EQ(tic.rfind(dir / "OUT/TV", 0), 0u) << tic;
      // Hides the log's `lines` up to the end of this block; the checks below look at the attached
      // TIC.
      auto lines = tic_lines(tic);
      EXPECT_TRUE(test::has_line(lines, "TO " + r.to));
      EXPECT_TRUE(test::has_line(lines, "PW " + r.pw));
      // Collects the values without their keyword, so "SEENBY 2:201/10" gives "2:201/10".
      std::vector<std::string> seenby;
      for (const auto& l : lines)
        if (l.rfind("SEENBY ", 0) == 0) seenby.push_back(l.substr(7));
      EXPECT_EQ(seenby, c.seenby);
      ++m;
    }
    ASSERT_NE(m, msgs.end());
    EXPECT_EQ(m->second.header.attribute(), 0x0191);
    // Every receiver's message attaches the same holding copy. It is made once per file and not
    // once per receiver.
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
    // The response comes from the main address even for HATCH, whose file messages carry AKA 2.
    EXPECT_EQ(addr_to_text(r.header.orig()), "2:201/330");
    EXPECT_EQ(r.body_lines(), (std::vector<std::string>{"Dear Sysop Name of The Board,", "",
                                                        "The file FILE.ZIP for area " + c.tic.area + " from " +
                                                            c.tic.from + " was not accepted.",
                                                        reason_texts[c.response], "", "--- TOLVAN 2.06"}));
    ++m;
  }
  EXPECT_EQ(m, msgs.end()) << "more netmails than expected";
  // No receiver, no holding copy: this covers the refused rows and also the accepted ones that are
  // sent to nobody.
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
  // Holds in the rows that send to feed 1 as well: what a feed is sent is not counted in its
  // record.
  EXPECT_EQ(feed.bytes(), 0u);
  area_record area;
  // A tag may have no record, as NEWAREA, or a deleted one, as gone; neither has a counter to
  // compare.
  if (area_read_by_tag(state.store, &area, c.tic.area) == lookup_status::found && !area.deleted()) {
    EXPECT_EQ(area.bytes(), accepted ? 1000u : 0u);
  }
  // Read from TOLVAN.CFG before the write-back below, so the run itself must already have stored
  // the total.
  EXPECT_EQ(total_on_disk(), accepted ? 1000u : 0u);
  EXPECT_EQ(state.counters_changed, accepted);
  // Writing the configuration back must not add the run's bytes a second time: the total stays at
  // 1000 and does not become 2000.
  ASSERT_EQ(config_write_back(state), 1);
  configuration written;
  ASSERT_TRUE(config_read(dir / "TOLVAN.CFG", written));
  EXPECT_EQ(written.config.total_bytes(), accepted ? 1000u : 0u);

  // CRC.DAT and the placement.
  std::string history = exists(dir / "CRC.DAT") ? read_file(dir / "CRC.DAT") : "";
  // CRC.DAT has a header of 16 bytes and records of 8, so a file with one record has 24. The CRC
  // is looked for as its four stored bytes.
  const bool recorded = history.size() >= 24 && history.find(test::road_crc_bytes()) != std::string::npos;
  // In the Duplicate rows the CRC is in the file before the run begins, so finding it there says
  // nothing about the run.
  if (c.name.rfind("Duplicate", 0) != 0) {
    EXPECT_EQ(recorded, c.crc_recorded);
  }
  for (const char* d : {"FILES/NORMAL", "FILES/HATCH", "UNKNOWN"})
    EXPECT_EQ(exists(dir / (std::string(d) + "/FILE.ZIP")), c.placed == d) << d;

  // The list entry, with DESC and LDESC, in the placed area's list alone,
  // and the upload-log record under the TIC's tag.
  const std::string listed = c.placed.empty() ? "" : c.placed == "UNKNOWN" ? "UNKNOWN" : c.tic.area;
  // The description starts after 33 characters. The continuation lines have 31 blanks and then "|
  // ", so their text begins in the same column.
  const std::string entry = "FILE.ZIP         1000  03-04-99  " + test::padded("A test file", 45) + "\r\n" +
                            std::string(31, ' ') + "| First line\r\n" + std::string(31, ' ') + "| Second line\r\n";
  // The other lists are read too and must still be empty, as the fixture made them.
  for (const char* tag : {"NORMAL", "HATCH", "HATCHND", "HATCHNS", "LONELY", "UNKNOWN"})
    EXPECT_EQ(read_file(list_path(tag)), listed == tag ? entry : "") << tag;
  EXPECT_EQ(upload_log(), listed.empty() ? "" : "(U),TOLVAN " + c.tic.area + ",03-04-1999,09:05,FILE.ZIP,L,0,2300\r\n");
}

// The last argument names each test after its row, as in
// Road/RoadScenario.LeavesWhatTheTableSays/NodeWithoutS, in place of a running number.
INSTANTIATE_TEST_SUITE_P(Road, RoadScenario, ::testing::ValuesIn(road_cases()),
                         [](const ::testing::TestParamInfo<road_case>& info) { return info.param.name; });

using Road = test::RoadTest;

TEST_F(Road, OutboundTicLineByLine) {
  inbound(test::tic_spec{});
  inbound_tics_process(state);
  auto msgs = netmails();
  ASSERT_FALSE(msgs.empty());
  // The first message attaches the TIC for node 1. The whole file is compared, order included. The
  // line with App passes through in its own case, the sender's "Created by" gives way to this
  // program's, and a PATH line is added: 920538300 is 300 seconds after the sender's 920538000, so
  // 09:05 follows 09:00.
  EXPECT_EQ(tic_lines(msgs.begin()->second.header.subject()),
            (std::vector<std::string>{"AREA NORMAL",
                                      "FILE FILE.ZIP",
                                      "ORIGIN 2:201/100",
                                      "FROM 2:201/330",
                                      "TO 2:201/10",
                                      "CRC " + test::road_crc(),
                                      "RELEASE 0",
                                      "SIZE 1000",
                                      "DATE 915148800",
                                      "DESC A test file",
                                      "LDESC First line",
                                      "LDESC Second line",
                                      "App Foo 1.0",
                                      "CREATED by TOLVAN 2.06",
                                      "PATH 2:201/100 920538000 Thu Mar 04 09:00:00 1999 GMT",
                                      "PATH 2:201/330 920538300 Thu Mar 04 09:05:00 1999 GMT",
                                      "SEENBY 2:201/100",
                                      "SEENBY 2:201/10",
                                      "SEENBY 2:201/20",
                                      "PW N1PW"}));
}

TEST_F(Road, HostileTicsTouchNothingOutsideTheirDirectoryAndTheRunGoesOn) {
  const std::string areas = read_file(dir / "AREAS.DAT");
  test::tic_spec up;
  up.file = "../AREAS.DAT";
  // The empty file name keeps inbound() from writing the data file, which would land on the
  // system's own AREAS.DAT. The same holds for the next TIC.
  inbound(up, "A1.TIC", "");
  test::tic_spec back;
  back.file = "..\\TOLVAN.CFG";
  inbound(back, "A2.TIC", "");
  test::tic_spec replaces;
  replaces.file = "LONG.ZIP";
  // With the 12 characters added below, the text is 2000 characters long. Were the line split
  // after the x's, its tail would stand as a REPLACES line of its own, which the loop over the
  // outbound TICs looks for.
  const std::string ldesc(1988, 'x');
  replaces.extra = {"LDesc " + ldesc + "REPLACES *.*"};
  // The data of the two files to be accepted differs, "long" here and "lower" below. With the same
  // bytes the second would be refused as a duplicate.
  inbound(replaces, "A3.TIC", "LONG.ZIP", "long");
  std::string garbage;
  // 37 is odd, so the product runs through all 256 byte values, zero and line ends among them, 16
  // times in 4096 bytes, and is the same on every run.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 37) & 0xFF);
  test::write_file(dir / "IN/A4.TIC", garbage);
  test::write_file(dir / "IN/A5.TIC", "");
  test::tic_spec lower;
  lower.file = "NODELIST.Z34";
  // The TIC names the file in capitals while the file on disk has a name in small letters.
  inbound(lower, "A6.TIC", "nodelist.z34", "lower");
  test::write_file(dir / "IN/A7.TIC", "Area NORMAL\r\nLDesc " + std::string(70000, 'y') + "\r\nFile FILE.ZIP\r\n");
  // The two header lines come on top of 1048576 line ends, which puts the file over the size limit
  // while each line stays short.
  test::write_file(dir / "IN/A8.TIC", "Area NORMAL\r\nFile FILE.ZIP\r\n" + std::string(1 << 20, '\n'));
  // Names that lie in the inbound directory, yet no TIC may name.
  test::tic_spec comma;
  comma.file = "A,B.ZIP";
  inbound(comma, "A9.TIC", comma.file);
  test::tic_spec control;
  // The literal is in two parts because B is a hex digit: in one piece, \x01B would be read as a
  // single escape.
  control.file = "A\x01" "B.ZIP";
  inbound(control, "AA.TIC", control.file);

  ASSERT_EQ(inbound_tics_process(state), 1);
  // Just the size is compared, because the two accepted files rightly change the byte counter in
  // the record of NORMAL.
  EXPECT_EQ(read_file(dir / "AREAS.DAT").size(), areas.size());
  EXPECT_TRUE(exists(dir / "TOLVAN.CFG"));
  for (const char* renamed : {"A1.FIL", "A2.FIL", "A4.FIL", "A5.FIL", "A7.BAD", "A8.BAD", "A9.FIL", "AA.FIL"})
    EXPECT_TRUE(exists(dir / ("IN/" + std::string(renamed)))) << renamed;
  const auto lines = log_lines();
  EXPECT_TRUE(test::has_line(lines, stamped("M ../AREAS.DAT: the data file is not in the inbound directory")));
  // The name in the log is cut to 12 characters: "..\TOLVAN.CFG" has 13 and loses its G, while
  // "../AREAS.DAT" has 12 and stays whole.
  EXPECT_TRUE(test::has_line(lines, stamped("M ..\\TOLVAN.CF: the data file is not in the inbound directory")));
  // The empty A5.TIC names no file, so the place of the name is empty.
  EXPECT_TRUE(test::has_line(lines, stamped("M : the data file is not in the inbound directory")));
  EXPECT_TRUE(test::has_line(lines, stamped("M A,B.ZIP: the data file is not in the inbound directory")));
  // The control character appears as a question mark, and the next check makes sure that the raw
  // byte is nowhere in the log.
  EXPECT_TRUE(test::has_line(lines, stamped("M A?B.ZIP: the data file is not in the inbound directory")));
  EXPECT_EQ(log().find('\x01'), std::string::npos);
  EXPECT_TRUE(
      test::has_line(lines, stamped(dir / "IN/A7.TIC is renamed .BAD: a line is longer than 65536 characters")));
  EXPECT_TRUE(test::has_line(lines, stamped(dir / "IN/A8.TIC is renamed .BAD: it holds more than 1048576 bytes")));

  // The long description went on whole, and replaced nothing.
  EXPECT_TRUE(test::has_line(lines, stamped("\xFB LONG.ZIP accepted into NORMAL")));
  EXPECT_TRUE(exists(dir / "FILES/NORMAL/LONG.ZIP"));
  bool found_ldesc = false;
  for (const auto& [n, m] : netmails()) {
    const std::string subject = m.header.subject();
    // Skips the messages that attach a data file. The length test comes first because the
    // subtraction would wrap around for a shorter subject.
    if (subject.size() < 4 || subject.substr(subject.size() - 4) != ".TIC") continue;
    for (const auto& l : tic_lines(subject)) {
      EXPECT_NE(l.rfind("REPLACES", 0), 0u) << subject;
      found_ldesc = found_ldesc || l == "LDESC " + ldesc + "REPLACES *.*";
    }
  }
  EXPECT_TRUE(found_ldesc);

  // A file that arrived in lower case is the TIC's file.
  EXPECT_TRUE(test::has_line(lines, stamped("\xFB NODELIST.Z34 accepted into NORMAL")));
  EXPECT_FALSE(exists(dir / "IN/nodelist.z34"));
  EXPECT_FALSE(exists(dir / "IN/A6.TIC"));
  // Two accepted files, LONG.ZIP and NODELIST.Z34, of 1000 bytes each; the others add nothing.
  EXPECT_EQ(area_bytes("NORMAL"), 2000u);
}

// The TIC and its data file must be files of the inbound directory
// itself: a link there, to a file outside the system, is never followed.
// The outside file stays as it was and unread (its bytes stand nowhere),
// the TIC is set aside with a line that says it is a link, and nothing is
// sent, counted or placed.
TEST_F(Road, AnInboundTicOrDataFileThatIsALinkIsNotRead) {
  // The link is replaced either for the data file or for the TIC. In the second row the rename
  // moves the link itself, so `set_aside` and `link_now` are the same name there.
  struct link_case {
    const char* what;
    const char* link;       // where the link stands in the inbound directory
    const char* set_aside;  // what the TIC is renamed
    const char* link_now;   // where the link stands after the run, itself
    std::string line;
  } cases[] = {
      {"the data file", "FILE.ZIP", "FILE.FIL", "FILE.ZIP", ""},
      {"the TIC", "FILE.TIC", "FILE.BAD", "FILE.BAD", ""},
  };
  cases[0].line = continued(dir / "IN/FILE.ZIP is a link: it is not read");
  cases[1].line = stamped(dir / "IN/FILE.TIC is a link, not a file of the inbound directory: it is not read; renamed .BAD");
  // Shaped like a TIC, so that following the link would give readable lines. The phrase "outside
  // bytes" is what the search through the system looks for.
  const std::string secret = "Area NORMAL\r\nFile SECRET.ZIP\r\nPw outside bytes that no run may read\r\n";
  for (const link_case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir outside;
    test::write_file(outside / "target", secret);
    inbound(test::tic_spec{});
    // The regular file has to go first, as symlink() fails when the name is taken.
    std::filesystem::remove(dir / ("IN/" + std::string(c.link)));
    ASSERT_EQ(symlink((outside / "target").c_str(), (dir / ("IN/" + std::string(c.link))).c_str()), 0);
    inbound_tics_process(state);
    EXPECT_EQ(read_file(outside / "target"), secret);
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
      // Links are passed over because reading one would return the outside bytes and fail the
      // check for no reason.
      if (e.is_regular_file() && !e.is_symlink()) {
        EXPECT_EQ(read_file(e.path().string()).find("outside bytes"), std::string::npos) << e.path();
      }
    }
    // symlink_status looks at the link itself. The plain status would follow it and report the
    // regular file outside.
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(dir / ("IN/" + std::string(c.link_now)))));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir / ("IN/" + std::string(c.set_aside)))));
    EXPECT_TRUE(log_has(c.line)) << log();
    EXPECT_TRUE(netmails().empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir / "OUT"));
    EXPECT_EQ(read_file(list_path("NORMAL")), "");
    EXPECT_EQ(total_on_disk(), 0u);
    // Removes the links themselves and not their targets. A link left behind would stand where the
    // next row writes its own files.
    for (const auto& e : std::filesystem::directory_iterator(dir / "IN")) std::filesystem::remove(e.path());
  }
}

// An area whose file directory is the inbound directory, or the unknown
// areas' directory when it is, would take the placed copy for the inbound
// file and delete it with the TIC: refused among the checks, before
// anything is sent, and nothing is deleted.
TEST_F(Road, AnAreaWhoseDirectoryIsTheInboundDirectoryIsRefused) {
  struct dir_case {
    const char* what;
    std::function<void(processor_state&)> configure;
    test::tic_spec tic;
    // The area as the log line names it; it also tells which spelling of the directory to expect
    // there.
    std::string tag;
  };
  test::tic_spec unknown;
  unknown.area = "NOSUCH";
  std::vector<dir_case> cases = {
      {"an area's file directory",
       [this](processor_state& s) {
         area_record a;
         ASSERT_EQ(area_read_by_tag(s.store, &a, "NORMAL"), lookup_status::found);
         a.set_file_dir(dir / "IN/");
         ASSERT_EQ(area_update(s.store, &a), 1);
       },
       test::tic_spec{}, "NORMAL"},
      {"the unknown areas' directory",
       [this](processor_state& s) {
         s.store.cfg.config.set_allow_unknown_areas(1);
         // Given without the slash at the end, unlike the area's directory above: both spellings
         // must be recognised as the inbound directory.
         s.store.cfg.config.set_unknown_area_dir(dir / "IN");
       },
       unknown, "NOSUCH"},
  };
  for (const dir_case& c : cases) {
    SCOPED_TRACE(c.what);
    // The settings add up: NORMAL still points to the inbound directory in the second row, which
    // is why that row uses another tag.
    c.configure(state);
    inbound(c.tic);
    inbound_tics_process(state);
    EXPECT_TRUE(exists(dir / "IN/FILE.BAD"));
    // The data file must survive with its bytes, because a placed copy would have had this very
    // path.
    EXPECT_EQ(read_file(dir / "IN/FILE.ZIP"), test::road_data());
    EXPECT_TRUE(log_has(stamped("FILE.ZIP: the directory " + dir / (c.tag == "NORMAL" ? "IN/" : "IN") + " of area " +
                                c.tag + " is the inbound directory; the TIC is renamed .BAD")))
        << log();
    EXPECT_TRUE(netmails().empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir / "OUT"));
    EXPECT_EQ(total_on_disk(), 0u);
    // A CRC.DAT of 16 bytes is a header without records, so the file may exist as long as it is no
    // longer than that.
    EXPECT_FALSE(exists(dir / "CRC.DAT") && read_file(dir / "CRC.DAT").size() > 16);
    std::filesystem::remove(dir / "IN/FILE.BAD");
  }
}

// The own address of an area whose AKA is missing: AKA 1 stands in, and
// the main address when AKA 1 is missing too; the line names the address
// that is used.
TEST_F(Road, AMissingAkaIsLoggedWithTheAddressUsedInItsPlace) {
  // AKA 1 gets node 333, apart from the main address 2:201/330, so that the result shows which of
  // the two stood in.
  aka_record one;
  one.set_number(1);
  one.set_zone(2);
  one.set_net(201);
  one.set_node(333);
  ASSERT_EQ(aka_put(state.store, &one), 1);
  // The order matters: the last row deletes AKA 1, and it stays deleted. Number 2 exists and is
  // used without a line; number 9 falls back first to AKA 1 and then to the main address.
  struct aka_case {
    uint16_t number;
    bool delete_aka1;
    const char* used;
    bool logged;
  } cases[] = {{2, false, "2:201/331", false}, {9, false, "2:201/333", true}, {9, true, "2:201/330", true}};
  for (const aka_case& c : cases) {
    SCOPED_TRACE(c.number);
    if (c.delete_aka1) {
      ASSERT_EQ(aka_delete(state.store, 1), 1);
    }
    // Lets go of the fixture's hooks so that the recorder receives the line. From the second row
    // on they are gone already and this does nothing.
    hooks.reset();
    test::HookRecorder recorder;
    auto own = own_address_read(state, c.number, "AREA");
    ASSERT_TRUE(own.found());
    EXPECT_EQ(own.value, c.used);
    const std::string line =
        fmt(" \xFE AKA %u of area AREA does not exist; %s is used\n", static_cast<unsigned>(c.number), c.used);
    EXPECT_EQ(recorder.plain_lines, c.logged ? std::vector<std::string>{line} : std::vector<std::string>{});
  }
}

// An inbound directory that cannot be read says so with its error; it
// is not a directory without TICs.
TEST_F(Road, AnInboundDirectoryThatCannotBeReadIsLogged) {
  // The directory is not created by the fixture. The run still returns 1, so the log line is what
  // tells this from an empty directory.
  state.store.cfg.config.set_inbound_dir(dir / "NOWHERE/");
  EXPECT_EQ(inbound_tics_process(state), 1);
  EXPECT_TRUE(log_has(" \xFE The inbound directory " + dir / "NOWHERE/" + " cannot be read: No such file or directory"))
      << log();
}

TEST_F(Road, TheNameOfATicReachesTheLogWithoutItsControlCharacters) {
  // Debug lines are on so that the "Inbound TIC" line is written too: both places that print the
  // name are then checked.
  state.store.run_options |= run_debug;
  const std::string name = "A\x1b[2J\x07.TIC";
  // Made too large on purpose, so that the TIC is refused with a line that quotes its path.
  test::write_file(dir / ("IN/" + name), "Area NORMAL\r\nFile FILE.ZIP\r\n" + std::string(1 << 20, '\n'));
  inbound_tics_process(state);
  // The file keeps the raw characters in its new name; they are replaced in the log alone.
  EXPECT_TRUE(exists(dir / "IN/A\x1b[2J\x07.BAD"));
  EXPECT_TRUE(log_has(stamped(dir / "IN/A?[2J?.TIC is renamed .BAD: it holds more than 1048576 bytes")));
  EXPECT_TRUE(log_has("Inbound TIC " + dir / "IN/A?[2J?.TIC"));
  EXPECT_EQ(log().find_first_of("\x1b\x07"), std::string::npos);
}

// The TIC set aside when the copy into the area failed: the data file kept
// and the CRC not recorded, so that the file may come again once the area
// is mended.
class RoadPlacement : public Road {
 protected:
  // Expects the caller to have broken the copy into FILES/NORMAL beforehand. It then runs an
  // otherwise good TIC.
  void expect_set_aside() {
    inbound(test::tic_spec{});
    inbound_tics_process(state);
    EXPECT_TRUE(exists(dir / "IN/FILE.ZIP"));
    EXPECT_TRUE(exists(dir / "IN/FILE.BAD"));
    EXPECT_TRUE(log_has(stamped("FILE.ZIP: " + dir / "FILES/NORMAL/FILE.ZIP" +
                                " was not made; the data file stays and the TIC is renamed .BAD")));
    // 16 bytes are the header alone: no CRC was recorded, so the file is no duplicate when it
    // comes again.
    EXPECT_EQ(read_file(dir / "CRC.DAT").size(), 16u);
  }
};

TEST_F(RoadPlacement, AFileWhereTheAreasDirectoryShouldBe) {
  // A plain file under the directory's name cannot be written into, nor can a directory be made in
  // its place.
  std::filesystem::remove_all(dir / "FILES/NORMAL");
  test::write_file(dir / "FILES/NORMAL", "not a directory");
  expect_set_aside();
}

TEST_F(RoadPlacement, ACopyIntoTheAreaThatCannotBeWritten) {
  test::IoFailGuard guard;
  // The copy is written under a temporary name beside its target.
  io_fail(IoOp::write, dir / "FILES/NORMAL/$QMZ*.$$$");
  expect_set_aside();
}

// A receiver whose TIC cannot be written is owed: the TIC stays with its
// record, the file is placed and counted once, and the next run sends the
// owed receiver alone, counts its node and finishes the file.
TEST_F(Road, AFailedSendIsOwedAndTheNextRunSendsOnlyThat) {
  // The name that fails below follows from the fixed clock: 920538300 is 0x36DE4CBC, and its low
  // 24 bits, DE4CBC, stand between TV and .TIC.
  test::IoFailGuard guard;
  // Node 1's TIC takes the clock's number; node 2 gets no TIC.
  io_fail(IoOp::open, "TVDE4CBC.TIC");
  inbound(test::tic_spec{});
  inbound_tics_process(state);
  EXPECT_TRUE(test::in_order(
      log_lines(),
      {accepted_normal,
       continued("N Not sent to 2:201/10 now: its TIC could not be written; owed to the next run"),
       continued("N Sent to 2:201/20"),
       continued(dir / "IN/FILE.TIC stays in the inbound directory with its record: 1 receivers and 0 counters are "
                       "owed to the next run")}));
  // Takes what differs between the two runs, the counters of the nodes. The area's bytes, the
  // total, the upload log and the list entry must be the same after both, so the second run may
  // not count or list the file again.
  auto counted = [&](uint32_t node1, uint32_t node2) {
    EXPECT_EQ(node_bytes(1), node1);
    EXPECT_EQ(node_bytes(2), node2);
    EXPECT_EQ(area_bytes("NORMAL"), 1000u);
    EXPECT_EQ(total_on_disk(), 1000u);
    EXPECT_EQ(upload_log().size(), upload_log().find('\n') + 1);  // one record
    // The first and the last place of the name are the same, so the list does not hold it twice.
    const std::string list = read_file(list_path("NORMAL"));
    EXPECT_EQ(list.find("FILE.ZIP"), list.rfind("FILE.ZIP"));
  };
  counted(0, 1000);
  EXPECT_TRUE(exists(dir / "IN/FILE.TIC"));
  EXPECT_TRUE(exists(dir / "IN/FILE.ZIP"));
  // Until each receiver is served the CRC is not recorded; the file grows to 24 bytes after the
  // second run.
  EXPECT_FALSE(exists(dir / "CRC.DAT") && read_file(dir / "CRC.DAT").size() > 16);
  // The one message is node 2's data file. Node 1 got neither its TIC nor the data file without
  // it.
  EXPECT_EQ(netmails().size(), 1u);

  io_fail_clear();
  inbound_tics_process(state);
  EXPECT_TRUE(test::in_order(log_lines(), {stamped("FILE.ZIP: the distribution into NORMAL that an earlier run "
                                                   "began is resumed"),
                                           continued("N Sent to 2:201/10")}));
  counted(1000, 1000);
  EXPECT_FALSE(exists(dir / "IN/FILE.TIC"));
  EXPECT_FALSE(exists(dir / "IN/FILE.ZIP"));
  EXPECT_EQ(read_file(dir / "CRC.DAT").size(), 24u);
  // Counts the messages of both runs by node: 10 has its TIC and the data file from the second
  // run, 20 its single message from the first.
  std::map<uint16_t, int> attaches;
  for (const auto& [n, m] : netmails()) ++attaches[m.header.dest_node()];
  EXPECT_EQ(attaches, (std::map<uint16_t, int>{{10, 2}, {20, 1}}));
  EXPECT_FALSE(exists(dir / "WORK/$DST"));
}

// A TIC without a record is a new distribution, even while the same file
// still waits in the holding directory for its earlier send: sent again
// with Check Dups off, it reaches every receiver again, counts again and
// is recorded again; the holding copy is the same one, the list entry one.
TEST_F(Road, AnInboundTicSentTwiceWithCheckDupsOffReachesEveryReceiverTwice) {
  state.store.cfg.config.set_check_dups(0);
  for (int i = 0; i < 2; ++i) {
    inbound(test::tic_spec{});
    inbound_tics_process(state);
    EXPECT_FALSE(exists(dir / "IN/FILE.TIC"));
  }
  std::map<std::pair<uint16_t, bool>, int> attaches;  // (node, a TIC) -> messages
  // The flag is true when the message attaches something other than the holding copy, which here
  // is a TIC.
  for (const auto& [n, m] : netmails()) ++attaches[{m.header.dest_node(), m.header.subject() != dir / "OUT/FILE.ZIP"}];
  EXPECT_EQ(attaches, (std::map<std::pair<uint16_t, bool>, int>{{{10, true}, 2}, {{10, false}, 2}, {{20, false}, 2}}));
  EXPECT_EQ(node_bytes(1), 2000u);
  EXPECT_EQ(node_bytes(2), 2000u);
  EXPECT_EQ(area_bytes("NORMAL"), 2000u);
  EXPECT_EQ(total_on_disk(), 2000u);
  // Each record: the CRC and the TIC's DATE, 915148800 (0x368C1000).
  const std::string record = test::road_crc_bytes() + std::string("\x00\x10\x8C\x36", 4);
  // The header is "D200" and 12 zero bytes, followed by two equal records of 8 bytes, 32 bytes in
  // all. With the check off the CRC is still recorded, each time.
  EXPECT_EQ(read_file(dir / "CRC.DAT"), std::string("D200") + std::string(12, '\0') + record + record);
  const std::string list = read_file(list_path("NORMAL"));
  EXPECT_EQ(list.find("FILE.ZIP"), list.rfind("FILE.ZIP"));
}

TEST_F(Road, AStoreThatCannotBeReadLeavesTheTicForTheNextRun) {
  // Each read fails on the road of a TIC that would otherwise be accepted.
  struct failing {
    const char* file;
    test::tic_spec tic;
  };
  // A node's TIC into a hatch lane has its sender looked up among the nodes and goes on to the
  // feed, which the NODES.IDX and FEEDS.DAT rows need.
  test::tic_spec from_node;
  from_node.area = "HATCH";
  from_node.from = "2:201/30";
  from_node.pw = "HATCH";
  const failing cases[] = {
      {"AREAS.IDX", {}}, {"AREAS.DAT", {}}, {"FEEDS.IDX", {}}, {"NODES.IDX", from_node}, {"DROPS.DAT", {}},
      {"AKAS.DAT", {}},  {"CRC.DAT", {}},   {"NODES.DAT", {}}, {"FEEDS.DAT", from_node},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test::IoFailGuard guard;
    // Drops the history held in memory, so that each row has to read CRC.DAT again and its failure
    // can show.
    state.dup_history.reset();
    inbound(c.tic);
    io_fail(IoOp::read, c.file);
    EXPECT_EQ(tic_process(state, dir / "IN/FILE.TIC"), 1);
    // Cleared before the checks, which read the system's files themselves.
    io_fail_clear();
    EXPECT_TRUE(exists(dir / "IN/FILE.TIC"));
    EXPECT_TRUE(exists(dir / "IN/FILE.ZIP"));
    const auto lines = log_lines();
    ASSERT_FALSE(lines.empty());
    // Just the beginning of the line is compared, as the reason after the colon differs from file
    // to file.
    EXPECT_EQ(lines.back().rfind(stamped(dir / "IN/FILE.TIC stays for the next run: "), 0), 0u) << lines.back();
    // Holds for every row: each of these reads comes before the first message and the holding
    // copy, so a failure leaves nothing half sent.
    EXPECT_TRUE(netmails().empty());
    EXPECT_FALSE(exists(dir / "OUT/FILE.ZIP"));
    EXPECT_EQ(total_on_disk(), 0u);
  }
  // Readable again, the same TIC goes through.
  inbound_tics_process(state);
  EXPECT_FALSE(exists(dir / "IN/FILE.TIC"));
  // 1000 and no more: the failed attempts before it counted nothing.
  EXPECT_EQ(total_on_disk(), 1000u);
}

// A CRC that cannot be computed is no mismatch: the TIC keeps its name for the next run and is not
// renamed .CRC.
TEST_F(Road, ADataFileThatCannotBeReadIsNotSentWithCrcZero) {
  test::IoFailGuard guard;
  inbound(test::tic_spec{});
  io_fail(IoOp::read, "FILE.ZIP");
  inbound_tics_process(state);
  EXPECT_TRUE(exists(dir / "IN/FILE.TIC"));
  EXPECT_TRUE(
      log_has(stamped(dir / "IN/FILE.TIC stays for the next run: the CRC-32 of FILE.ZIP could not be computed")));
  EXPECT_TRUE(netmails().empty());
}

TEST_F(Road, ATicAnotherRunHoldsIsSkipped) {
  inbound(test::tic_spec{});
  // `locked` tells the test that the child has tried the lock, and `done` tells the child to end.
  // The child closes its own copy of the write end of `done`, or its read would not see the end of
  // the pipe when the test closes the other.
  int locked[2], done[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  if (child == 0) {
    // The other run: a process of its own, as locks between runs are. It
    // holds the lock until the test closes its pipe.
    close(done[1]);
    FilePtr f = File::open(dir / "IN/FILE.TIC", "r+b");
    // `f` stays open until the process ends, and the lock with it. A file that cannot be opened is
    // reported as 'n', like a lock that was not granted.
    char c = f && f->lock(lock_byte_update, 1, true, false) ? 'y' : 'n';
    ssize_t w = write(locked[1], &c, 1);
    // Waits here until the test closes its end; the read then returns 0.
    ssize_t r = read(done[0], &c, 1);
    // Leaves without running the destructors and exit handlers that the child has copied from the
    // test process.
    _exit(w == 1 && r >= 0 ? 0 : 1);
  }
  close(done[0]);
  char c = 0;
  // Waiting for the byte makes sure that the lock is held before tic_process tries it, without any
  // guess at timing.
  ASSERT_EQ(read(locked[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  // 0 tells that the TIC was skipped; the call after the lock is gone returns 1.
  EXPECT_EQ(tic_process(state, dir / "IN/FILE.TIC"), 0);
  EXPECT_TRUE(exists(dir / "IN/FILE.TIC"));
  EXPECT_TRUE(exists(dir / "IN/FILE.ZIP"));
  EXPECT_TRUE(log_has(stamped(dir / "IN/FILE.TIC is being handled by another run and is skipped")));
  EXPECT_TRUE(netmails().empty());
  close(done[1]);
  int status = 0;
  // The child has to be gone before the second attempt, as its lock ends with it.
  waitpid(child, &status, 0);
  close(locked[0]);
  close(locked[1]);
  EXPECT_EQ(tic_process(state, dir / "IN/FILE.TIC"), 1);
  EXPECT_FALSE(exists(dir / "IN/FILE.TIC"));
}

// The TIC keeps its name, so the next run meets it again; an answer sent now would be repeated
// with each such run.
TEST_F(Road, ATicThatCannotBeRenamedEarnsNoResponse) {
  test::IoFailGuard guard;
  io_fail(IoOp::rename, "FILE.UNA");
  test::tic_spec t;
  t.from = "2:999/1";
  inbound(t);
  inbound_tics_process(state);
  EXPECT_TRUE(exists(dir / "IN/FILE.TIC"));
  EXPECT_TRUE(test::in_order(log_lines(), {stamped("X FILE.ZIP: sender 2:999/1 is neither a feed nor a node"),
                                           continued("The TIC could not be renamed " + dir / "IN/FILE.UNA")}));
  EXPECT_TRUE(netmails().empty());
}

TEST_F(Road, AnOlderFileStillWaitingInTheHoldingDirectoryIsNotSwapped) {
  // Two things come together here: the holding copy has other bytes than the new file, and a
  // waiting message still attaches it. Replacing it would send the earlier receiver the wrong
  // file.
  test::write_file(dir / "OUT/FILE.ZIP", "an older file");
  netmail_fields waiting;
  waiting.subject = dir / "OUT/FILE.ZIP";
  waiting.attribute = 0x0191;
  ASSERT_TRUE(netmail_writer(dir / "NETMAIL/").write(waiting, netmail_body{}, "", ""));
  inbound(test::tic_spec{});
  inbound_tics_process(state);
  EXPECT_TRUE(exists(dir / "IN/FILE.TIC"));
  EXPECT_EQ(read_file(dir / "OUT/FILE.ZIP"), "an older file");
  EXPECT_TRUE(log_has(stamped(dir / "IN/FILE.TIC stays for the next run: " +
                              dir / "OUT/FILE.ZIP differs and a netmail still attaches it")));
  // The one message is the waiting one written above.
  EXPECT_EQ(netmails().size(), 1u);
  EXPECT_EQ(total_on_disk(), 0u);
}

TEST_F(Road, ALiveAreaIsFoundPastADeletedOneOfTheSameTag) {
  // The manager gave area 6 the tag of the deleted area 5 and made it a
  // normal area of feed 1.
  area_record a;
  // Number 6 was LONELY, linked to node 1 alone, so that node is the receiver to expect. The
  // deleted area 5 comes before it under the same tag.
  ASSERT_EQ(area_read(state.store, &a, 6), lookup_status::found);
  a.set_tag("GONE");
  a.set_feed(1);
  a.set_hatch_lane(0);
  a.set_no_downlinks(0);
  a.set_file_dir(dir / "FILES/NORMAL/");
  ASSERT_EQ(area_update(state.store, &a), 1);
  test::tic_spec t;
  t.area = "gone";
  inbound(t);
  inbound_tics_process(state);
  EXPECT_TRUE(
      test::in_order(log_lines(), {stamped("\xFB FILE.ZIP accepted into gone"), continued("N Sent to 2:201/10")}));
  EXPECT_TRUE(exists(dir / "FILES/NORMAL/FILE.ZIP"));
  // The bytes go to the live record. The deleted one keeps its mark and its counter of 0.
  ASSERT_EQ(area_read(state.store, &a, 6), lookup_status::found);
  EXPECT_EQ(a.bytes(), 1000u);
  ASSERT_EQ(area_read(state.store, &a, 5), lookup_status::found);
  EXPECT_EQ(a.deleted(), 1);
  EXPECT_EQ(a.bytes(), 0u);
}

TEST_F(Road, ADeletedFeedReceivesNothingAndIsNotWrittenBack) {
  // The same TIC is sent to feed 1 in the NodeHatchesToFeedAndNodes row; the deletion is the one
  // difference.
  ASSERT_EQ(feed_delete(state.store, 1), 1);
  test::tic_spec t;
  t.area = "HATCH";
  t.from = "2:201/30";
  t.pw = "HATCH";
  inbound(t);
  inbound_tics_process(state);
  EXPECT_FALSE(log_has(continued("F Sent to 2:201/100")));
  EXPECT_TRUE(log_has(continued("N Sent to 2:201/10")));
  feed_record feed;
  ASSERT_EQ(feed_read(state.store, &feed, 1), lookup_status::found);
  // The run has not written an older copy of the record over the deleted one.
  EXPECT_EQ(feed.deleted(), 1);
}

TEST_F(Road, CountersAreAddedToTheRecordAsItStandsOnDisk) {
  // The manager changed node 1's password after the run read it.
  node_record n;
  ASSERT_EQ(node_read(state.store, &n, 1), lookup_status::found);
  n.set_password("NEWPW");
  // Starts from 5 so that adding shows: 5 and 100 give 105, where an overwritten counter would
  // hold 100.
  n.set_bytes(5);
  ASSERT_EQ(node_update(state.store, &n), 1);
  // One call with a live, a deleted and an unknown number. It succeeds although two of the three
  // have nothing to count.
  ASSERT_TRUE(node_bytes_add(state.store, {1, 5, 77}, 100));
  ASSERT_EQ(node_read(state.store, &n, 1), lookup_status::found);
  EXPECT_EQ(n.password(), "NEWPW");
  EXPECT_EQ(n.bytes(), 105u);
  // A deleted node stays deleted and unchanged; an unknown number is passed over.
  ASSERT_EQ(node_read(state.store, &n, 5), lookup_status::found);
  EXPECT_EQ(n.deleted(), 1);
  EXPECT_EQ(n.bytes(), 0u);

  test::IoFailGuard guard;
  io_fail(IoOp::write, "NODES.DAT");
  // A record that could not be written is reported as false.
  EXPECT_FALSE(node_bytes_add(state.store, {1}, 1));
}

TEST_F(Road, TheResponseBodyHasEmptyMacrosWhereBoardLinesAreMissing) {
  test::write_file(dir / "PCBOARD.DAT", "line 1\n\n");
  test::tic_spec t;
  t.from = "2:999/1";
  inbound(t);
  // The two lines about empty macros are looked for in the log with debug output on.
  state.store.run_options |= run_debug;
  inbound_tics_process(state);
  auto msgs = netmails();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs.begin()->second.body_lines().front(), "Dear  of ,");
  EXPECT_TRUE(log_has("@SYSOP@ is empty: line 2 of PCBOARD.DAT is missing or empty"));
  EXPECT_TRUE(log_has("@BOARDNAME@ is empty: line 94 of PCBOARD.DAT is missing or empty"));
}

TEST_F(Road, OneRowThroughTheProgram) {
  inbound(test::tic_spec{});
  // The hooks and the log are given up first, since the program runs as a process of its own and
  // writes the same log.
  hooks.reset();
  log_close(state);
  test::RunResult r = dir.run("tolvan2", {pcb_option()}, {{"PCBDAT", ""}, {"PCBDRIVE", ""}, {"PCBDIR", ""}});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_FALSE(exists(dir / "IN/FILE.TIC"));
  EXPECT_FALSE(exists(dir / "IN/FILE.ZIP"));
  EXPECT_TRUE(exists(dir / "FILES/NORMAL/FILE.ZIP"));
  const std::string text = log();
  // The text begins behind the date and time of the stamp, so these are not compared. The line
  // ends and the 20 blanks of the continued lines are.
  EXPECT_NE(text.find("   \xFB FILE.ZIP accepted into NORMAL\r\n                    N Sent to 2:201/10\r\n"
                      "                    N Sent to 2:201/20\r\n"),
            std::string::npos)
      << text;
  auto msgs = netmails();
  // Two messages for node 1, its TIC and the data file, and one for node 2.
  ASSERT_EQ(msgs.size(), 3u);
  for (const auto& [n, m] : msgs) EXPECT_EQ(m.header.attribute(), 0x0191);
  EXPECT_EQ(node_bytes(1), 1000u);
  EXPECT_EQ(area_bytes("NORMAL"), 1000u);
  configuration written;
  ASSERT_TRUE(config_read(dir / "TOLVAN.CFG", written));
  EXPECT_EQ(written.config.total_bytes(), 1000u);
  EXPECT_EQ(read_file(dir / "CRC.DAT").size(), 24u);
}

TEST_F(Road, ARunReadsTheHoldingAndNetmailDirectoriesOnce) {
  for (int i = 0; i < 5; ++i) {
    test::tic_spec t;
    t.file = "FILE" + std::to_string(i) + ".ZIP";
    // Each file gets its own content, "file 0" to "file 4" repeated, so that none is taken for a
    // duplicate of another.
    inbound(t, "FILE" + std::to_string(i) + ".TIC", t.file, "file " + std::to_string(i));
  }
  // The scans made so far are subtracted below, so that just those of the run count.
  const unsigned long out = io_dir_scans(dir / "OUT"), mail = io_dir_scans(dir / "NETMAIL");
  inbound_tics_process(state);
  // Five files with three messages each. Both directories may still be read just once, so the run
  // has to keep track of what it adds to them.
  EXPECT_EQ(netmails().size(), 15u);
  EXPECT_EQ(io_dir_scans(dir / "OUT") - out, 1u);
  EXPECT_EQ(io_dir_scans(dir / "NETMAIL") - mail, 1u);
}

TEST_F(Road, EveryMessageOfTheRoadIsInTheMessageFile) {
  // Gathers the message numbers that are looked up at the end: single ones here, two ranges, the
  // first with three numbers left out, and those in the table of outcomes.
  std::vector<uint16_t> numbers = {0xE203, 0xE205, 0xE208, 0xE209, 0xE20A, 0xE20B, 0xE20C, 0xE20D,
                                   0xE211, 0xED70, 0xED71, 0xED72, 0xE11C, 0xE40A, 0xE40B, 0xE40E,
                                   0xE40F, 0xE500, 0xE501, 0xE502, 0xE504, 0xE112, 0xE114, 0xE115,
                                   0xE417, 0xE419, 0xE41A, 0xE41B, 0xE41C, 0xE41E};
  for (uint16_t n = 0xE220; n <= 0xE23F; ++n)
    if (n != 0xE22D && n != 0xE22E && n != 0xE22F) numbers.push_back(n);
  for (uint16_t n = 0xE601; n <= 0xE60F; ++n) numbers.push_back(n);
  // A continued line with number 0 stands for no line and is not looked up.
  for (const outcome_action& a : tic_outcomes) {
    numbers.push_back(a.stamped.number);
    for (const outcome_line& c : a.continued)
      if (c.number) numbers.push_back(c.number);
  }
  // The table must list the outcomes in the order of their values, so that an outcome can serve as
  // the index of its own entry.
  for (size_t i = 0; i < tic_outcomes.size(); ++i) EXPECT_EQ(static_cast<size_t>(tic_outcomes[i].outcome), i);
  // A number without a text gives one that begins with "Error: Message", so that beginning marks
  // the gap.
  for (uint16_t n : numbers) EXPECT_EQ(msg_text_get(n).rfind("Error: Message", 0), std::string::npos) << std::hex << n;
}

}  // namespace
}  // namespace tv
