// The node and feed stores and the index family: numbering, reuse of
// deleted slots, look-ups, index update and rebuild, failures, and adds
// from two processes at once.
#include "store/nodes.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <numeric>
#include <set>

#include "lib/environment.h"
#include "store/index.h"
#include "store/load.h"
#include "tests/store/store_fixture.h"
#include "tests/support/pcb_base_reader.h"

namespace tv {
namespace {

using test::address_entry_bytes;
using test::header64;
using test::hit;
using test::node_bytes;
using test::StoreDir;

node_record node_at(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0) {
  node_record r;
  r.set_zone(zone);
  r.set_net(net);
  r.set_node(node);
  r.set_point(point);
  return r;
}

// NODES.DAT with header count `count` and nodes 2:net/node (deleted or
// not) in slots 1, 2, ..., and the NODES.IDX that goes with it.
void put_nodes(StoreDir& d, unsigned count, const std::vector<std::array<unsigned, 3>>& net_node_deleted) {
  std::string dat = header64(count), idx;
  unsigned number = 1;
  for (const auto& [net, node, deleted] : net_node_deleted) {
    dat += node_bytes(number, 2, net, node, 0, deleted);
    idx += address_entry_bytes(number, 64 * number, 2, net, node, 0, deleted);
    ++number;
  }
  d.put("NODES.DAT", dat);
  d.put("NODES.IDX", idx);
  d.s.node_header.set_count(static_cast<uint16_t>(count));
}

TEST(NodeStore, NumberingFromOneAndReuseOfTheDeletedSlot) {
  StoreDir d;
  ASSERT_TRUE(node_file_create(d.s));
  for (uint16_t i = 1; i <= 3; ++i) {
    node_record r = node_at(2, 250, i);
    EXPECT_EQ(node_add(d.s, &r), i);
    EXPECT_EQ(r.number(), i);
  }
  EXPECT_EQ(d.s.node_header.count(), 3);
  EXPECT_EQ(d.file("NODES.DAT"),
            header64(3) + node_bytes(1, 2, 250, 1, 0) + node_bytes(2, 2, 250, 2, 0) + node_bytes(3, 2, 250, 3, 0));
  EXPECT_EQ(d.file("NODES.IDX"), address_entry_bytes(1, 64, 2, 250, 1, 0) + address_entry_bytes(2, 128, 2, 250, 2, 0) +
                                     address_entry_bytes(3, 192, 2, 250, 3, 0));

  EXPECT_EQ(node_delete(d.s, 2), 1);
  EXPECT_EQ(d.file("NODES.IDX").substr(24, 24), address_entry_bytes(2, 128, 2, 250, 2, 0, 1));
  EXPECT_EQ(node_free_slot(d.s), hit<uint16_t>(2));

  node_record again = node_at(2, 250, 9);
  EXPECT_EQ(node_add(d.s, &again), 2);
  EXPECT_EQ(node_offset(d.s, 2), hit(128u));
  EXPECT_EQ(d.s.node_header.count(), 3);
  EXPECT_EQ(d.file("NODES.DAT").substr(128, 64), node_bytes(2, 2, 250, 9, 0));
  EXPECT_EQ(d.file("NODES.IDX").substr(24, 24), address_entry_bytes(2, 128, 2, 250, 9, 0));
  EXPECT_EQ(d.file("NODES.DAT").size(), 64u * 4);
}

TEST(NodeStore, TheFirstDeletedEntryOfTheIndexIsReused) {
  StoreDir d;
  put_nodes(d, 3, {{250, 1, 0}, {250, 2, 0}, {250, 3, 0}});
  ASSERT_EQ(node_delete(d.s, 3), 1);
  ASSERT_EQ(node_delete(d.s, 1), 1);
  node_record r = node_at(2, 250, 7);
  EXPECT_EQ(node_add(d.s, &r), 1);
}

TEST(NodeStore, FindByAddressSeesOnlyLiveNodes) {
  StoreDir d;
  put_nodes(d, 3, {{250, 10, 1}, {250, 10, 0}, {250, 20, 1}});
  node_record found = node_at(2, 250, 10);
  EXPECT_EQ(node_find_by_address(d.s, &found), hit<uint16_t>(2));
  EXPECT_EQ(found.number(), 2);
  EXPECT_EQ(found.deleted(), 0);

  node_record gone = node_at(2, 250, 20);
  gone.set_sysop("unchanged");
  EXPECT_EQ(node_find_by_address(d.s, &gone).status, lookup_status::none);
  EXPECT_EQ(gone.sysop(), "unchanged");

  // By number a deleted node is found, with its deleted byte.
  node_record by_number;
  EXPECT_EQ(node_read(d.s, &by_number, 3), lookup_status::found);
  EXPECT_EQ(by_number.deleted(), 1);
  EXPECT_EQ(by_number.node(), 20);
  EXPECT_EQ(node_read(d.s, &by_number, 4), lookup_status::none);
}

TEST(NodeStore, FindByAddressFailsWhenTheRecordCannotBeRead) {
  StoreDir d;
  put_nodes(d, 1, {{250, 10, 0}});
  io_fail(IoOp::read, "NODES.DAT");
  node_record r = node_at(2, 250, 10);
  r.set_sysop("unchanged");
  EXPECT_EQ(node_find_by_address(d.s, &r).status, lookup_status::failed);
  EXPECT_EQ(r.sysop(), "unchanged");
}

TEST(NodeStore, UpdateOfADeletedNodeMakesItLive) {
  StoreDir d;
  put_nodes(d, 2, {{250, 1, 0}, {250, 2, 1}});
  node_record r;
  ASSERT_EQ(node_read(d.s, &r, 2), lookup_status::found);
  r.set_node(22);
  EXPECT_EQ(node_update(d.s, &r), 1);
  EXPECT_EQ(r.deleted(), 0);
  EXPECT_EQ(d.file("NODES.DAT").substr(128, 64), node_bytes(2, 2, 250, 22, 0));
  EXPECT_EQ(d.file("NODES.IDX").substr(24, 24), address_entry_bytes(2, 128, 2, 250, 22, 0));
}

TEST(NodeStore, UnknownNumbersAndNullRecordsChangeNothing) {
  StoreDir d;
  put_nodes(d, 1, {{250, 1, 0}});
  const std::string dat = d.file("NODES.DAT"), idx = d.file("NODES.IDX");
  node_record r = node_at(2, 250, 5);
  r.set_number(9);
  EXPECT_EQ(node_delete(d.s, 9), 0);
  EXPECT_EQ(node_update(d.s, &r), 0);
  EXPECT_EQ(node_update(d.s, nullptr), 0);
  EXPECT_EQ(node_add(d.s, nullptr), 0);
  EXPECT_EQ(node_read(d.s, nullptr, 1), lookup_status::failed);
  EXPECT_EQ(node_find_by_address(d.s, nullptr).status, lookup_status::failed);
  EXPECT_EQ(node_offset(d.s, 9).status, lookup_status::none);
  EXPECT_EQ(d.file("NODES.DAT"), dat);
  EXPECT_EQ(d.file("NODES.IDX"), idx);
}

TEST(NodeStore, AnIndexEntryThatCannotBeWrittenIsRebuilt) {
  StoreDir d;
  put_nodes(d, 2, {{250, 1, 0}, {250, 2, 0}});
  node_record r;
  ASSERT_EQ(node_read(d.s, &r, 2), lookup_status::found);
  r.set_net(251);
  io_fail(IoOp::write, "NODES.IDX");  // the temporary file of the rebuild is not affected
  EXPECT_EQ(node_update(d.s, &r), 1);
  io_fail_clear();
  EXPECT_EQ(d.file("NODES.IDX"), address_entry_bytes(1, 64, 2, 250, 1, 0) + address_entry_bytes(2, 128, 2, 251, 2, 0));

  // When the rebuild fails too, the update reports it and the old index
  // stays; the log says why and that the index is behind. An add keeps
  // its number all the same: its record is stored.
  test::ShippedMessages messages;
  const std::string idx = d.file("NODES.IDX");
  io_fail(IoOp::write, "NODES.IDX");
  io_fail(IoOp::rename, "NODES.IDX");
  r.set_net(252);
  EXPECT_EQ(node_update(d.s, &r), 0);
  node_record added = node_at(2, 250, 3);
  EXPECT_EQ(node_add(d.s, &added), 3);
  io_fail_clear();
  EXPECT_EQ(d.file("NODES.IDX"), idx);
  EXPECT_EQ(d.file("NODES.DAT").substr(192), node_bytes(3, 2, 250, 3, 0));
  const std::vector<std::string> lines = {
      " \376 Unable to write " + d.path("NODES.IDX") + "\n",
      " \376 " + d.path("NODES.IDX") + " is out of date; delete it to have it rebuilt at the next start\n"};
  EXPECT_EQ(d.hooks.plain_lines, (std::vector<std::string>{lines[0], lines[1], lines[0], lines[1]}));
}

TEST(NodeStore, AFailedAddWritesNothingAndHandsOutNoNumber) {
  StoreDir d;
  put_nodes(d, 1, {{250, 1, 0}});
  const std::string dat = d.file("NODES.DAT");
  io_fail(IoOp::write, "NODES.DAT");
  node_record r = node_at(2, 250, 2);
  EXPECT_EQ(node_add(d.s, &r), 0);
  io_fail_clear();
  EXPECT_EQ(d.file("NODES.DAT"), dat);
  EXPECT_EQ(d.s.node_header.count(), 1);
  EXPECT_EQ(node_add(d.s, &r), 2);
}

// A change waits for a record file's update lock as the shared opens wait
// for a file, through the clock, and no longer: held past that by another
// process, the change is refused with its log line and writes nothing;
// let go within it, the change is made.
TEST(NodeStore, AnUpdateLockHeldByAnotherProcessIsWaitedForBoundedly) {
  test::ShippedMessages messages;
  struct Case {
    const char* what;
    size_t released_after;  // sleeps; 0 never
    bool done;
  } cases[] = {{"held throughout", 0, false}, {"let go after two seconds", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreDir d;
    put_nodes(d, 1, {{250, 1, 0}});
    const std::string dat = d.file("NODES.DAT");
    test::LockHolder holder(d.path("NODES.DAT"), lock_byte_update, 1);
    ASSERT_TRUE(holder.locked());
    d.clock.on_sleep = [&](size_t sleeps) {
      if (sleeps == c.released_after) holder.release();
    };
    node_record r = node_at(2, 250, 1);
    r.set_number(1);
    r.set_level(77);
    errno = 0;
    EXPECT_EQ(node_update(d.s, &r), c.done ? 1 : 0);
    const std::vector<unsigned>& slept = d.clock.sleeps();
    const unsigned waited = std::accumulate(slept.begin(), slept.end(), 0u);
    if (c.done) {
      EXPECT_EQ(slept.size(), c.released_after);
      EXPECT_LT(waited, share_wait_ms);
    } else {
      EXPECT_EQ(waited, share_wait_ms);  // as long as a shared open waits, and no longer
    }
    if (c.done) {
      EXPECT_NE(d.file("NODES.DAT"), dat);
      EXPECT_TRUE(d.hooks.plain_lines.empty());
    } else {
      EXPECT_EQ(errno, EWOULDBLOCK);
      EXPECT_EQ(d.file("NODES.DAT"), dat);
      EXPECT_EQ(d.hooks.plain_lines,
                std::vector<std::string>{" \376 Unable to lock " + d.path("NODES.DAT") + ": another program holds it\n"});
    }
  }
}

TEST(NodeStore, ACountThatWouldWrapIsRefused) {
  test::ShippedMessages messages;
  StoreDir d;
  // A file that holds all 65535 nodes its header counts.
  std::string full = header64(65535);
  for (unsigned n = 1; n <= 65535; ++n) full += node_bytes(n, 2, 250, n, 0);
  d.put("NODES.DAT", full);
  d.put("NODES.IDX", "");
  node_record r = node_at(2, 250, 2);
  EXPECT_EQ(node_add(d.s, &r), 0);
  EXPECT_EQ(d.file("NODES.DAT"), full);
  EXPECT_EQ(d.hooks.plain_lines,
            std::vector<std::string>{" \376 " + d.path("NODES.DAT") + " is full, nothing added\n"});
}

TEST(NodeStore, AnAddTakesTheCountFromTheFile) {
  // Another program added two nodes after this one read the header.
  StoreDir d;
  put_nodes(d, 2, {{250, 1, 0}, {250, 2, 0}});
  d.s.node_header.set_count(0);
  node_record r = node_at(2, 250, 3);
  EXPECT_EQ(node_add(d.s, &r), 3);
  EXPECT_EQ(d.s.node_header.count(), 3);
}

TEST(NodeStore, AnAddTrustsNoCountAboveWhatTheFileHolds) {
  // A damaged header claims 60000 nodes; the file holds two. The load cut
  // the count in memory to 2; the add must not take the file's word either.
  StoreDir d;
  put_nodes(d, 2, {{250, 1, 0}, {250, 2, 0}});
  std::string dat = d.file("NODES.DAT");
  d.put("NODES.DAT", header64(60000) + dat.substr(64));
  node_record r = node_at(2, 250, 3);
  EXPECT_EQ(node_add(d.s, &r), 3);
  EXPECT_EQ(d.s.node_header.count(), 3);
  EXPECT_EQ(d.file("NODES.DAT"), header64(3) + dat.substr(64) + node_bytes(3, 2, 250, 3, 0));
}

TEST(NodeStore, AnAddBehindATornLastRecordKeepsToTheSlots) {
  // A write cut short left 10 bytes of a record behind node 1: the new
  // node takes slot 2, where a rebuild will look for it.
  StoreDir d;
  put_nodes(d, 1, {{250, 1, 0}});
  const std::string dat = d.file("NODES.DAT");
  d.put("NODES.DAT", dat + std::string(10, '\x55'));
  node_record r = node_at(2, 250, 2);
  EXPECT_EQ(node_add(d.s, &r), 2);
  EXPECT_EQ(d.file("NODES.DAT"), header64(2) + dat.substr(64) + node_bytes(2, 2, 250, 2, 0));
  EXPECT_EQ(node_offset(d.s, 2), hit(128u));
  const std::string idx = d.file("NODES.IDX");
  EXPECT_EQ(node_index_rebuild(d.s), 1);
  EXPECT_EQ(d.file("NODES.IDX"), idx);
}

TEST(NodeIndex, Rebuild) {
  StoreDir d;
  put_nodes(d, 2, {{250, 1, 0}, {250, 2, 1}});
  const std::string idx = d.file("NODES.IDX");
  d.put("NODES.IDX", "stale");
  d.s.cfg.config.set_work_dir("C:\\WORK");
  EXPECT_EQ(node_index_rebuild(d.s), 1);
  EXPECT_EQ(d.file("NODES.IDX"), idx);
  EXPECT_EQ(d.s.cfg.config.work_dir(), "C:\\WORK\\");

  // A header count of 0 gives an empty index whatever the file holds.
  d.put("NODES.DAT", header64(0) + node_bytes(1, 2, 250, 1, 0));
  d.s.node_header.set_count(0);
  EXPECT_EQ(node_index_rebuild(d.s), 1);
  EXPECT_EQ(d.file("NODES.IDX"), "");

  // No data file: 0, the index as it was, no temporary file left.
  test::ShippedMessages messages;
  std::remove(d.path("NODES.DAT").c_str());
  EXPECT_EQ(node_index_rebuild(d.s), 0);
  EXPECT_EQ(d.names(), std::vector<std::string>{"NODES.IDX"});
  EXPECT_EQ(d.hooks.plain_lines, std::vector<std::string>{" \376 Unable to open " + d.path("NODES.DAT") + "\n"});
}

TEST(NodeIndex, UpdateAppendsAnEntryForARecordTheIndexLacks) {
  StoreDir d;
  put_nodes(d, 2, {{250, 1, 0}, {250, 2, 0}});
  d.put("NODES.IDX", address_entry_bytes(1, 64, 2, 250, 1, 0) + "partial");  // a torn last entry
  node_record r;
  r.raw = std::array<uint8_t, 64>{};
  std::string two = node_bytes(2, 2, 250, 2, 0);
  std::copy(two.begin(), two.end(), r.raw.begin());
  EXPECT_EQ(node_index_update(d.s, r), 1);
  EXPECT_EQ(d.file("NODES.IDX"), address_entry_bytes(1, 64, 2, 250, 1, 0) + address_entry_bytes(2, 128, 2, 250, 2, 0));
}

TEST(NodeIndex, AReadErrorIsNotTheEndOfTheFile) {
  StoreDir d;
  put_nodes(d, 2, {{250, 1, 0}, {250, 2, 0}});
  const std::string idx = d.file("NODES.IDX");
  node_record r;
  ASSERT_EQ(node_read(d.s, &r, 2), lookup_status::found);
  r.set_net(251);

  // An index that cannot be read gets no entry written over its first one.
  io_fail(IoOp::read, "NODES.IDX");
  EXPECT_EQ(node_index_update(d.s, r), 0);
  io_fail_clear();
  EXPECT_EQ(d.file("NODES.IDX"), idx);

  // A record file that cannot be read gives no rebuilt index at all.
  io_fail(IoOp::read, "NODES.DAT");
  EXPECT_EQ(node_index_rebuild(d.s), 0);
  io_fail_clear();
  EXPECT_EQ(d.file("NODES.IDX"), idx);
  EXPECT_EQ(d.names(), (std::vector<std::string>{"NODES.DAT", "NODES.IDX"}));
}

TEST(FeedStore, TheTwinWorksOnTheFeedFiles) {
  StoreDir d;
  ASSERT_TRUE(feed_file_create(d.s));
  feed_record a, b;
  a.set_zone(1);
  a.set_net(1);
  a.set_node(1);
  a.set_processor_name("Allfix");
  b = a;
  b.set_node(2);
  EXPECT_EQ(feed_add(d.s, &a), 1);
  EXPECT_EQ(feed_add(d.s, &b), 2);
  EXPECT_EQ(d.s.feed_header.count(), 2);
  EXPECT_EQ(d.s.node_header.count(), 0);
  EXPECT_FALSE(test::exists(d.path("NODES.DAT")));
  EXPECT_EQ(d.file("FEEDS.IDX"), address_entry_bytes(1, 64, 1, 1, 1, 0) + address_entry_bytes(2, 128, 1, 1, 2, 0));

  EXPECT_EQ(feed_delete(d.s, 1), 1);
  feed_record probe;
  probe.set_zone(1);
  probe.set_net(1);
  probe.set_node(1);
  EXPECT_EQ(feed_find_by_address(d.s, &probe).status, lookup_status::none);
  probe.set_node(2);
  EXPECT_EQ(feed_find_by_address(d.s, &probe), hit<uint16_t>(2));
  EXPECT_EQ(probe.processor_name(), "Allfix");
  EXPECT_EQ(feed_free_slot(d.s), hit<uint16_t>(1));
  EXPECT_EQ(feed_offset(d.s, 2), hit(128u));
  feed_record read;
  EXPECT_EQ(feed_read(d.s, &read, 1), lookup_status::found);
  EXPECT_EQ(read.deleted(), 1);
  EXPECT_EQ(feed_update(d.s, &read), 1);
  EXPECT_EQ(feed_free_slot(d.s).status, lookup_status::none);
  EXPECT_EQ(feed_index_rebuild(d.s), 1);
  EXPECT_EQ(d.file("FEEDS.IDX"), address_entry_bytes(1, 64, 1, 1, 1, 0) + address_entry_bytes(2, 128, 1, 1, 2, 0));
}

TEST(NodeStore, TwoProcessesAddingAtOnceGetDistinctNumbers) {
  StoreDir d;
  put_nodes(d, 4, {{250, 1, 0}, {250, 2, 1}, {250, 3, 1}, {250, 4, 0}});
  constexpr int kAdds = 100;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      clock_set(nullptr);  // the lock waits are real here
      store_state own = d.s;  // each program holds its own copy of the counts
      int failures = 0;
      for (int i = 0; i < kAdds; ++i) {
        node_record r = node_at(static_cast<uint16_t>(10 + c), 1, static_cast<uint16_t>(i));
        if (node_add(own, &r) == 0) ++failures;
      }
      _exit(failures == 0 ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const std::string dat = d.file("NODES.DAT"), idx = d.file("NODES.IDX");
  const unsigned slots = 4 + 2 * kAdds - 2;
  ASSERT_EQ(dat.size(), 64u * (slots + 1));
  ASSERT_EQ(idx.size(), 24u * slots);
  EXPECT_EQ(get_u16(reinterpret_cast<const uint8_t*>(dat.data())), slots);
  std::set<unsigned> added, indexed;
  for (unsigned slot = 1; slot <= slots; ++slot) {
    const auto* rec = reinterpret_cast<const uint8_t*>(dat.data()) + 64 * slot;
    EXPECT_EQ(get_u16(rec), slot);
    if (get_u16(rec + 2) >= 10) added.insert(get_u16(rec));
  }
  for (unsigned i = 0; i < slots; ++i) {
    const auto* e = reinterpret_cast<const uint8_t*>(idx.data()) + 24 * i;
    unsigned number = get_u16(e);
    indexed.insert(number);
    ASSERT_GE(number, 1u);
    ASSERT_LE(number, slots);
    EXPECT_EQ(get_u32(e + 2), 64 * number);
    // The entry's address and deleted byte are those of its record.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 6), 8), dat.substr(64 * number + 2, 8)) << number;
    EXPECT_EQ(e[14], static_cast<uint8_t>(dat[64 * number + 56])) << number;
  }
  EXPECT_EQ(added.size(), 2u * kAdds);
  EXPECT_TRUE(added.count(2) && added.count(3));
  EXPECT_EQ(indexed.size(), slots);
}

}  // namespace
}  // namespace tv
