// The distribution record over the road's fixture system: its lines read
// back, a TIC resumed from its record after an outcome set it aside, the
// start of a run finishing what a stopped run left, receivers that left
// meanwhile, and a counter add that a run announced but did not finish.
#include "processor/distribution.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "lib/environment.h"
#include "processor/inbound.h"
#include "processor/orphans.h"
#include "store/nodes.h"
#include "tests/processor/road_fixture.h"
#include "tests/support/pcb_base_reader.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using test::continued;
using test::exists;
using test::read_file;
using test::stamped;

TEST(DistributionRecord, LinesReadBackAndATornLastLineIsIgnored) {
  for (const char* text : {"", "plain", "two words", "100%", "a\tb\nc", "\x01\x7F\xFE"}) {
    SCOPED_TRACE(text);
    const std::string field = dist_field(text);
    EXPECT_EQ(field.find_first_of(" \n\t"), std::string::npos);
    EXPECT_EQ(dist_unfield(field), text);
  }
  dist_header h;
  h.kind = dist_kind::road;
  h.tic_name = "A B.TIC";
  h.tic_dev = 7;
  h.tic_ino = 99;
  h.file = "A.ZIP";
  h.data_path = "C:\\IN\\A.ZIP";
  h.size = 1000;
  h.crc = 0xDEADBEEF;
  h.length = 1000;
  h.area = 3;
  h.tag = "NORMAL";
  h.own = "2:201/330";
  h.plan = {true, true, true, false};
  h.path = {"2:201/330 920538300 Thu Mar 04 09:05:00 1999 GMT"};
  h.seenby = {"2:201/10", "2:201/100"};
  dist_receiver node;
  node.mark = 'N';
  node.number = 1;
  node.address = "2:201/10";
  node.send_tic = true;
  h.receivers = {node};
  const std::string steps = "i tic 0 C:\\OUT\\TV1.TIC 300\nd tic 0\ni tmsg 0 17\ni area 5000\nd area\ni dmsg 0 18";
  distribution d;
  ASSERT_TRUE(dist_parse(dist_header_text(h) + steps, d));
  EXPECT_EQ(d.h.tic_name, "A B.TIC");
  EXPECT_EQ(d.h.crc, 0xDEADBEEFu);
  EXPECT_EQ(d.h.seenby, h.seenby);
  EXPECT_EQ(d.h.path, h.path);
  EXPECT_FALSE(d.h.plan.record_crc);
  ASSERT_EQ(d.h.receivers.size(), 1u);
  const dist_receiver& r = d.h.receivers[0];
  EXPECT_EQ(r.tic_path, "C:\\OUT\\TV1.TIC");
  EXPECT_TRUE(r.tic_written);
  EXPECT_EQ(r.tic_msg, 17);
  EXPECT_FALSE(r.tic_msg_sent);
  EXPECT_FALSE(r.data_msg.has_value());  // the torn last line
  EXPECT_TRUE(d.done(dist_step::area));
  EXPECT_FALSE(d.done(dist_step::crc));
  // A record without its whole header is no record.
  distribution torn;
  const std::string text = dist_header_text(h);
  EXPECT_FALSE(dist_parse(text.substr(0, text.size() - 6), torn));
}

class Distribution : public test::RoadTest {
 protected:
  std::map<uint16_t, int> attaches_by_node() const {
    std::map<uint16_t, int> out;
    for (const auto& [n, m] : netmails()) ++out[m.header.dest_node()];
    return out;
  }
  std::vector<std::string> records() const {
    std::vector<std::string> out;
    if (!exists(dir / "WORK/$DST")) return out;
    for (const auto& e : fs::directory_iterator(dir / "WORK/$DST")) out.push_back(e.path().filename().string());
    return out;
  }
};

// A TIC renamed by an outcome keeps its record: renamed back once its data
// file is there again, it is resumed and sends only what it owed.
TEST_F(Distribution, ATicSetAsideKeepsItsRecordAndIsResumedWhenRenamedBack) {
  {
    test::IoFailGuard guard;
    io_fail(IoOp::open, "TVDE4CBC.TIC");  // node 1's TIC: owed
    inbound(test::tic_spec{});
    inbound_tics_process(state);
  }
  ASSERT_EQ(records().size(), 1u);
  fs::rename(dir / "IN/FILE.ZIP", dir / "AWAY.ZIP");
  inbound_tics_process(state);
  EXPECT_TRUE(exists(dir / "IN/FILE.FIL"));
  EXPECT_EQ(records().size(), 1u);

  // Another file in its place is not the one the distribution began with.
  test::write_file(dir / "IN/FILE.ZIP", std::string(1000, 'x'));
  fs::rename(dir / "IN/FILE.FIL", dir / "IN/FILE.TIC");
  inbound_tics_process(state);
  EXPECT_TRUE(log_has(stamped("FILE.ZIP: the data file is not the one its distribution began with; the TIC is "
                              "renamed .BAD")));
  EXPECT_EQ(read_file(dir / "IN/FILE.ZIP"), std::string(1000, 'x'));

  fs::rename(dir / "AWAY.ZIP", dir / "IN/FILE.ZIP");
  fs::rename(dir / "IN/FILE.BAD", dir / "IN/FILE.TIC");
  inbound_tics_process(state);
  EXPECT_FALSE(exists(dir / "IN/FILE.TIC"));
  EXPECT_FALSE(exists(dir / "IN/FILE.ZIP"));
  EXPECT_EQ(attaches_by_node(), (std::map<uint16_t, int>{{10, 2}, {20, 1}}));
  EXPECT_EQ(node_bytes(1), 1000u);
  EXPECT_EQ(node_bytes(2), 1000u);
  EXPECT_EQ(area_bytes("NORMAL"), 1000u);
  EXPECT_EQ(records(), std::vector<std::string>{});
}

// A file of the holding directory that a record names is still to be
// sent, whether a message attaches it yet or not: orphan deletion spares
// it, and the next run attaches the TIC written for the owed receiver.
TEST_F(Distribution, OrphanDeletionSparesWhatARecordNames) {
  {
    test::IoFailGuard guard;
    io_fail_nth(FailPoint::netmail, 1);  // node 1's TIC attach
    inbound(test::tic_spec{});
    inbound_tics_process(state);
  }
  ASSERT_TRUE(exists(dir / "OUT/TVDE4CBC.TIC"));
  test::write_file(dir / "OUT/STRAY.ZIP", "nobody's");
  orphans_delete(state);
  EXPECT_TRUE(exists(dir / "OUT/TVDE4CBC.TIC"));
  EXPECT_TRUE(exists(dir / "OUT/FILE.ZIP"));
  EXPECT_FALSE(exists(dir / "OUT/STRAY.ZIP"));
  inbound_tics_process(state);
  bool attached = false;
  for (const auto& [n, m] : netmails()) attached = attached || m.header.subject() == dir / "OUT/TVDE4CBC.TIC";
  EXPECT_TRUE(attached);
  EXPECT_EQ(attaches_by_node(), (std::map<uint16_t, int>{{10, 2}, {20, 1}}));
}

// A receiver deleted, or whose number holds another address now, is
// logged and dropped; the others owed are paid.
TEST_F(Distribution, AReceiverThatLeftMeanwhileIsDroppedWithALine) {
  test::tic_spec hatch;
  hatch.area = "HATCH";
  hatch.from = "2:201/30";
  hatch.pw = "HATCH";
  {
    test::IoFailGuard guard;
    io_fail(IoOp::open, "TV*.TIC");  // every receiver with a TIC: the feed and node 1
    inbound(hatch);
    inbound_tics_process(state);
  }
  EXPECT_EQ(attaches_by_node(), (std::map<uint16_t, int>{{20, 1}}));
  ASSERT_EQ(node_delete(state.store, 1), 1);
  state.feed_work.clear();
  ASSERT_EQ(feed_read(state.store, &state.feed_work, 1), lookup_status::found);
  state.feed_work.set_node(101);
  ASSERT_EQ(feed_update(state.store, &state.feed_work), 1);
  inbound_tics_process(state);
  EXPECT_TRUE(log_has(continued("N 2:201/10 no longer receives the file: its record is deleted")));
  EXPECT_TRUE(log_has(continued("F 2:201/100 no longer receives the file: its number now holds 2:201/101")));
  EXPECT_FALSE(exists(dir / "IN/FILE.TIC"));
  EXPECT_EQ(attaches_by_node(), (std::map<uint16_t, int>{{20, 1}}));
  EXPECT_EQ(records(), std::vector<std::string>{});
}

// A counter add that a run announced and could not finish: made now when
// the counter still holds the value read then, taken as made (with a
// line) when another program changed it meanwhile.
TEST_F(Distribution, AnAnnouncedCounterAddIsMadeOnceOrTakenAsMade) {
  struct counter_case {
    const char* what;
    uint32_t changed_by_other;  // added to node 1's counter meanwhile
    uint32_t node1_after;
    bool logged;
  } cases[] = {{"unchanged", 0, 1000, false}, {"changed by another program", 5, 5, true}};
  state.store.cfg.config.set_check_dups(0);  // the same file twice
  for (const counter_case& c : cases) {
    SCOPED_TRACE(c.what);
    node_record n;
    ASSERT_EQ(node_read(state.store, &n, 1), lookup_status::found);
    n.set_bytes(0);
    ASSERT_EQ(node_update(state.store, &n), 1);
    {
      test::IoFailGuard guard;
      io_fail(IoOp::write, "NODES.DAT");  // the intent is written, the counters are not
      inbound(test::tic_spec{});
      inbound_tics_process(state);
    }
    EXPECT_TRUE(log_has(continued("A byte counter in " + state.store.paths.nodes_dat +
                                  " could not be added now; owed to the next run")));
    EXPECT_TRUE(exists(dir / "IN/FILE.TIC"));
    EXPECT_EQ(node_bytes(1), 0u);
    if (c.changed_by_other) {
      ASSERT_TRUE(node_bytes_add(state.store, {1}, c.changed_by_other));
    }
    inbound_tics_process(state);
    EXPECT_FALSE(exists(dir / "IN/FILE.TIC"));
    EXPECT_EQ(node_bytes(1), c.node1_after);
    EXPECT_EQ(log_has(continued("The byte counter of 2:201/10 was changed by another program meanwhile; taken as "
                                "added")),
              c.logged);
    EXPECT_EQ(records(), std::vector<std::string>{});
  }
  EXPECT_EQ(area_bytes("NORMAL"), 2000u);
}

// NODES.DAT locked by another program for longer than the bounded wait:
// the run waits no longer, the nodes' counter is owed with a line and the
// TIC stays; the next run adds it, once, and finishes the file.
// A counter whose file another program keeps locked past the bounded
// wait is owed, the TIC kept with its record; the next run adds it once.
TEST_F(Distribution, ACounterLockedPastTheWaitIsOwedAndPaidByTheNextRun) {
  struct locked_case {
    const char* what;
    std::string path;
    off_t start;
    uint32_t node_first, total_first;
    const char* name;  // the TIC's and its file's, and a fill that makes the file another
    const char* fill;
  };
  const locked_case cases[] = {
      {"The nodes' counters", state.store.paths.nodes_dat, lock_byte_update, 0, 1000, "FILE", ""},
      {"The configuration's total_bytes", state.store.paths.config, 0, 1000, 0, "OTHER", "x"},
  };
  uint32_t before = 0;
  for (const locked_case& c : cases) {
    SCOPED_TRACE(c.what);
    test::tic_spec t;
    t.file = std::string(c.name) + ".ZIP";
    inbound(t, std::string(c.name) + ".TIC", t.file, c.fill);
    const size_t sleeps_before = fake.sleeps().size();
    {
      test::LockHolder other(c.path, c.start, 1);
      ASSERT_TRUE(other.locked());
      inbound_tics_process(state);
    }
    unsigned long slept = 0;
    for (size_t i = sleeps_before; i < fake.sleeps().size(); ++i) slept += fake.sleeps()[i];
    EXPECT_LE(slept, share_wait_ms);
    EXPECT_TRUE(log_has(continued("A byte counter in " + c.path + " could not be added now; owed to the next run")));
    EXPECT_TRUE(exists(dir / ("IN/" + std::string(c.name) + ".TIC")));
    EXPECT_EQ(node_bytes(1), before + c.node_first);
    EXPECT_EQ(area_bytes("NORMAL"), before + 1000u);
    EXPECT_EQ(total_on_disk(), before + c.total_first);

    inbound_tics_process(state);
    before += 1000;
    EXPECT_FALSE(exists(dir / ("IN/" + std::string(c.name) + ".TIC")));
    EXPECT_EQ(node_bytes(1), before);
    EXPECT_EQ(node_bytes(2), before);
    EXPECT_EQ(area_bytes("NORMAL"), before);
    EXPECT_EQ(total_on_disk(), before);
    EXPECT_EQ(records(), std::vector<std::string>{});
  }
}

// At start, a record whose TIC is gone with its removal recorded is
// finished: the CRC recorded and the data file removed when it is the
// recorded one; a new file of that name stays. A record a running
// program holds is left alone.
TEST_F(Distribution, TheStartOfARunFinishesWhatAStoppedRunLeft) {
  struct finish_case {
    const char* what;
    bool replaced;  // a new file came under the data file's name
    bool held;      // a running program holds the record
  } cases[] = {{"the recorded data file", false, false},
               {"a new file of the same name", true, false},
               {"held by a running program", false, true}};
  for (const finish_case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "CRC.DAT");
    state.dup_history.reset();
    {
      test::IoFailGuard guard;
      io_fail(IoOp::write, "CRC.DAT");  // the TIC goes; the CRC and the data file wait
      inbound(test::tic_spec{});
      inbound_tics_process(state);
    }
    ASSERT_FALSE(exists(dir / "IN/FILE.TIC"));
    ASSERT_TRUE(exists(dir / "IN/FILE.ZIP"));
    ASSERT_EQ(records().size(), 1u);
    if (c.replaced) {
      // The same bytes in a new file: kept by its inode alone, which the
      // old file, linked elsewhere, keeps from being handed out again.
      fs::remove(dir / "KEPT.ZIP");
      fs::create_hard_link(dir / "IN/FILE.ZIP", dir / "KEPT.ZIP");
      fs::remove(dir / "IN/FILE.ZIP");
      test::write_file(dir / "IN/FILE.ZIP", test::road_data());
    }
    std::optional<test::LockHolder> holder;
    if (c.held) {
      holder.emplace(dir / ("WORK/$DST/" + records()[0]), lock_byte_update, 1);
      ASSERT_TRUE(holder->locked());
    }
    state.dup_history.reset();
    distribution_finish_at_start(state);
    if (c.held) {
      EXPECT_EQ(records().size(), 1u);
      EXPECT_TRUE(exists(dir / "IN/FILE.ZIP"));
      holder.reset();
      distribution_finish_at_start(state);
    }
    EXPECT_EQ(records(), std::vector<std::string>{});
    EXPECT_EQ(read_file(dir / "CRC.DAT").size(), 24u);
    EXPECT_EQ(exists(dir / "IN/FILE.ZIP"), c.replaced);
    if (c.replaced) {
      EXPECT_TRUE(log_has(" \xFE " + dir / "IN/FILE.ZIP" + " is not the file its distribution recorded; it is left in "
                                                           "place"));
      fs::remove(dir / "IN/FILE.ZIP");
    }
    EXPECT_TRUE(log_has(" \xFE FILE.TIC: the distribution of FILE.ZIP that a stopped run left is finished"));
  }
}

}  // namespace
}  // namespace tv
