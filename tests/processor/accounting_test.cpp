// The byte counters and their reports: the cost, the node and feed reports
// of -A with their netmails and TOLVAN.RPT, the area list, and -E.
#include "processor/accounting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "lib/paths.h"

#include "tests/processor/maint_fixture.h"

namespace tv {
namespace {

using test::text_of;

class Accounting : public test::MaintSystem {
 protected:
  uint16_t node_with(fido_address a, uint32_t bytes, uint16_t flags, uint16_t aka, bool send_tic = false) {
    uint16_t number = add_node(a, "PW", 50, flags, fmt("Sysop %u", a.node), aka);
    node_record n = node(number);
    n.set_bytes(bytes);
    n.set_send_tic(send_tic);
    EXPECT_EQ(node_update(state.store, &n), 1);
    return number;
  }
  uint16_t feed_with(fido_address a, uint32_t bytes, uint16_t flags) {
    uint16_t number = add_feed(a, "FILEFIX", 1, "UPPW", flags);
    feed_record f;
    EXPECT_EQ(feed_read(state.store, &f, number), lookup_status::found);
    f.set_bytes(bytes);
    EXPECT_EQ(feed_update(state.store, &f), 1);
    return number;
  }
  static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= text.size()) {
      size_t end = text.find_first_of("\r\n", at);
      if (end == std::string::npos) end = text.size();
      out.push_back(text.substr(at, end - at));
      at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return out;
  }
};

TEST(AccountingCost, MinutesAtTheAverageSpeedSharedByTheNodes) {
  struct {
    float per_minute;
    uint16_t cps;
    uint32_t bytes, share;
    float cost;
  } cases[] = {
      {0.15f, 2300, 1380000, 3, 0.5f},          // 10 minutes, a third of them
      {0.15f, 2300, 1380000, 1, 1.5f},          // a feed's whole cost
      {0.15f, 0, 1380000, 3, 0.0f},             // no speed: no division by zero
      {0.15f, 2300, 1380000, 0, 0.0f},          // no nodes counted
      {0.15f, 2300, 0xFFFFFFFFu, 1, 4668.4429f}, // the counter read as unsigned
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_NEAR(transfer_cost(c.per_minute, c.cps, c.bytes, c.share), c.cost, 1e-3);
  }
}

// -A: a report for each live node, sent to it and added to TOLVAN.RPT,
// then each live feed's report; deleted records have none.
TEST_F(Accounting, ReportsOfLiveNodesAndFeedsAppendedAndSent) {
  start();
  aka_record second;
  second.set_number(2);
  second.set_zone(2);
  second.set_net(250);
  second.set_node(101);
  ASSERT_EQ(aka_put(state.store, &second), 1);
  node_with({2, 250, 10, 0}, 2760000, 0x006, 2, true);  // S and R, sent from AKA 2
  node_with({2, 250, 20, 0}, 0, 0x000, 7);              // no AKA 7: the main address
  const uint16_t gone = node_with({2, 250, 30, 0}, 99, 0, 1);
  node_with({2, 250, 40, 3}, 1380000, 0x120, 1);        // C and V
  ASSERT_EQ(node_delete(state.store, gone), 1);
  feed_with({2, 250, 1, 0}, 2760000, 0x040);
  const uint16_t gone_feed = feed_with({2, 250, 2, 0}, 5, 0);
  feed_with({2, 250, 3, 0}, 0, 0);
  ASSERT_EQ(feed_delete(state.store, gone_feed), 1);
  test::write_file(dir / "TOLVAN.RPT", "earlier reports\n");

  ASSERT_EQ(run_program({"-A"}), 0);

  // The node report: its lines in their order; the cost is shared by the
  // header's count of 4 nodes (the deleted one counts).
  const std::vector<std::string> first = {
      text_of(0xE730),           text_of(0xE731, "03-04-99 09:05"), text_of(0xE732, "2:250/10"),
      text_of(0xE733, "Sysop 10"), text_of(0xE734, 50u),              text_of(0xE735),
      text_of(0xE737),           text_of(0xE738),                   text_of(0xE73F, "Yes"),
      text_of(0xE740, 2760000ul), text_of(0xE741, 0.75),             "",
      ""};
  std::vector<test::stored_msg> out = messages_from(0);
  ASSERT_EQ(out.size(), 3u);
  const fido_address own{2, 250, 100, 0};
  const struct {
    fido_address dest, orig;
  } sent[] = {{{2, 250, 10, 0}, {2, 250, 101, 0}}, {{2, 250, 20, 0}, own}, {{2, 250, 40, 3}, own}};
  for (size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out[i].header.subject(), "Accounting Report");
    EXPECT_EQ(out[i].header.attribute(), 0x0101);  // never flavoured
    EXPECT_EQ(out[i].header.dest(), sent[i].dest);
    EXPECT_EQ(out[i].header.orig(), sent[i].orig);
    EXPECT_EQ(out[i].header.from_user(), fmt(msg_text_get(0xE114), addr_to_text(sent[i].orig)));
    EXPECT_EQ(out[i].header.to_user(), fmt(msg_text_get(0xE115), addr_to_text(sent[i].dest)));
  }
  EXPECT_EQ(out[0].body_lines(), first);
  EXPECT_TRUE(test::has_line(out[1].body_lines(), text_of(0xE736)));  // no flags: one line
  EXPECT_TRUE(test::in_order(out[2].body_lines(), {text_of(0xE73B), text_of(0xE73E), text_of(0xE73F, "No")}));

  // TOLVAN.RPT: what it held, the three node reports, then the feeds'.
  std::vector<std::string> rpt = lines_of(test::read_file(dir / "TOLVAN.RPT"));
  EXPECT_EQ(rpt.front(), "earlier reports");
  EXPECT_TRUE(test::in_order(rpt, first));
  EXPECT_TRUE(test::in_order(rpt, {text_of(0xE732, "2:250/10"), text_of(0xE732, "2:250/20"),
                                   text_of(0xE732, "2:250/40.3"), text_of(0xE742), text_of(0xE743, "2:250/1"),
                                   text_of(0xE744, "FILEFIX"), text_of(0xE735), text_of(0xE73C),
                                   text_of(0xE745, 2760000ul), text_of(0xE746, 3.0), text_of(0xE743, "2:250/3")}));
  EXPECT_FALSE(test::has_line(rpt, text_of(0xE732, "2:250/30")));
  EXPECT_FALSE(test::has_line(rpt, text_of(0xE743, "2:250/2")));
  EXPECT_EQ(std::count(rpt.begin(), rpt.end(), text_of(0xE730)), 3);
  EXPECT_EQ(std::count(rpt.begin(), rpt.end(), text_of(0xE742)), 2);

  std::string log = this->log();
  for (const char* a : {"2:250/10", "2:250/20", "2:250/40.3"})
    EXPECT_NE(log.find(text_of(0xE318, a) + "\r\n"), std::string::npos) << a;
  EXPECT_TRUE(dir_search(dir / "WORK/*.*").empty());  // no report file left
}

// A report that cannot be written is skipped with a log line; nothing is
// sent or appended for it.
TEST_F(Accounting, AReportThatCannotBeWrittenIsLogged) {
  start();
  node_with({2, 250, 10, 0}, 1000, 0, 1);
  feed_with({2, 250, 1, 0}, 3000, 0);
  {
    test::IoFailGuard guard;
    io_fail(IoOp::write, "$QMZ*.$$$");
    EXPECT_EQ(accounting_run(state, dir / "WORK/"), 1);
  }
  EXPECT_TRUE(messages_from(0).empty());
  EXPECT_FALSE(test::exists(dir / "TOLVAN.RPT"));
  std::string log = this->log();
  EXPECT_NE(log.find("The accounting report for 2:250/10 could not be written"), std::string::npos) << log;
  EXPECT_NE(log.find("The accounting report for feed 2:250/1 could not be written"), std::string::npos) << log;
  EXPECT_TRUE(dir_search(dir / "WORK/*.*").empty());
}

// -E: every counter is 0, deleted records' too, and every other byte of
// the record files is as it was; the configuration's total is 0.
TEST_F(Accounting, ClearingZeroesEveryCounterAndNothingElse) {
  cfg.config.set_total_bytes(123456);
  start();
  node_with({2, 250, 10, 0}, 1000, 0x006, 1);
  const uint16_t gone = node_with({2, 250, 20, 0}, 2000, 0, 1);
  ASSERT_EQ(node_delete(state.store, gone), 1);
  feed_with({2, 250, 1, 0}, 3000, 0);
  const uint32_t a1 = add_area({"ONE"}), a2 = add_area({"TWO"});
  for (uint32_t number : {a1, a2}) {
    area_record a = area(number);
    a.set_bytes(4000 + number);
    ASSERT_EQ(area_update(state.store, &a), 1);
  }
  ASSERT_EQ(area_delete(state.store, a2), 1);

  struct file {
    const char* name;
    size_t header, record, bytes_at;
  } files[] = {{"AREAS.DAT", 16, 384, 327}, {"NODES.DAT", 64, 64, 26}, {"FEEDS.DAT", 64, 64, 52}};
  std::map<std::string, std::string> want;
  for (const file& f : files) {
    std::string bytes = test::read_file(dir / f.name);
    size_t records = 0;
    for (size_t at = f.header; at + f.record <= bytes.size(); at += f.record, ++records) {
      EXPECT_NE(bytes.substr(at + f.bytes_at, 4), std::string(4, '\0')) << f.name;  // a count to clear
      bytes.replace(at + f.bytes_at, 4, std::string(4, '\0'));
    }
    EXPECT_GE(records, 1u);
    want[f.name] = bytes;
  }

  ASSERT_EQ(run_program({"-E"}), 0);
  for (const file& f : files) EXPECT_EQ(test::read_file(dir / f.name), want[f.name]) << f.name;
  configuration after;
  ASSERT_TRUE(config_read(dir / "TOLVAN.CFG", after));
  EXPECT_EQ(after.config.total_bytes(), 0u);
  EXPECT_NE(log().find(text_of(0xE316) + "\r\n"), std::string::npos);
}

TEST_F(Accounting, AFileThatCannotBeClearedIsLoggedAndTheOthersAreCleared) {
  start();
  const uint16_t n = node_with({2, 250, 10, 0}, 1000, 0, 1);
  const uint16_t f = feed_with({2, 250, 1, 0}, 3000, 0);
  {
    test::IoFailGuard guard;
    io_fail(IoOp::open, "FEEDS.DAT");
    EXPECT_EQ(byte_counters_clear(state), 1);
  }
  EXPECT_EQ(node(n).bytes(), 0u);
  feed_record fr;
  ASSERT_EQ(feed_read(state.store, &fr, f), lookup_status::found);
  EXPECT_EQ(fr.bytes(), 3000u);
  EXPECT_TRUE(state.counters_changed);
  EXPECT_NE(log().find("The byte counters of " + state.store.paths.feeds_dat + " could not be cleared"),
            std::string::npos);
}

// The area list of a node linked to areas 1 and 3 of areas 1 to 4, area 2
// deleted; in area 3's block it stands between two other nodes.
TEST_F(Accounting, AreaListOfLinkedAndUnlinkedAreas) {
  start();
  const uint16_t me = add_node({2, 250, 10, 0}, "PW");
  const uint32_t one = add_area({"ONE", 10, false, true, 0, true, false, 3, false, "First area"});
  add_area({"TWO", 0, false, true, 0, true, true});
  const uint32_t three = add_area({"THREE", 20, false, true, 0, true, false, 4, true, "Third, a hatch lane"});
  add_area({"FOUR", 30, false, true, 0, true, false, 5, true, "Fourth"});
  link(one, me);
  link(three, 7);
  link(three, me);
  link(three, 9);
  node_record n = node(me);

  std::vector<std::string> heading = {text_of(0xE720)};
  for (uint16_t m = 0xE722; m <= 0xE726; ++m) heading.push_back(text_of(m));
  const std::string l1 = text_of(0xE727, '*', "ONE", 3u, 10u, ' ', "First area");
  const std::string l3 = text_of(0xE727, '*', "THREE", 4u, 20u, '*', "Third, a hatch lane");
  const std::string l4 = text_of(0xE727, ' ', "FOUR", 5u, 30u, '*', "Fourth");
  struct {
    bool linked, unlinked;
    std::vector<std::string> areas;
  } cases[] = {{true, true, {l1, l3, l4}}, {true, false, {l1, l3}}, {false, true, {l4}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.linked ? "linked" : "") + (c.unlinked ? " unlinked" : ""));
    std::optional<std::string> path = area_list_write(state, &n, c.linked, c.unlinked, dir / "WORK/");
    ASSERT_TRUE(path);
    std::vector<std::string> want = heading;
    if (c.linked && c.unlinked) want.insert(want.begin() + 1, text_of(0xE721));
    want.insert(want.end(), c.areas.begin(), c.areas.end());
    want.push_back("");  // the last line's end
    EXPECT_EQ(lines_of(test::read_file(*path)), want);
    file_remove(*path);
  }
  EXPECT_EQ(l1.substr(0, 6), "* ONE ");
  EXPECT_FALSE(area_list_write(state, nullptr, true, true, dir / "WORK/"));
  file_remove(state.store.paths.areas_dat);
  EXPECT_FALSE(area_list_write(state, &n, true, true, dir / "WORK/"));
  EXPECT_TRUE(dir_search(dir / "WORK/*.*").empty());
}

}  // namespace
}  // namespace tv
