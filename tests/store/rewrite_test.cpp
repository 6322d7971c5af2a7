// The changed-field rewrite of areas, nodes, feeds and AKAs, and the
// reference counts of AKAs and feeds.
#include "store/record_rewrite.h"

#include <gtest/gtest.h>

#include "store/nodes.h"
#include "store/references.h"
#include "tests/store/store_fixture.h"

namespace tv {
namespace {

using test::address_entry_bytes;
using test::area_bytes;
using test::area_entry_bytes;
using test::Bytes;
using test::header16;
using test::header64;
using test::StoreDir;

// node_record: number 0, address 2..9, aka 10, send_tic 16, password 17,
// bytes 26, sysop 30, deleted 56.
std::string node_full(unsigned number, unsigned node, const std::string& password, uint32_t bytes,
                      unsigned deleted = 0) {
  return Bytes(64).u16(0, number).u16(2, 2).u16(4, 250).u16(6, node).u16(10, 1).text(17, password).u32(26, bytes)
      .text(30, "SYSOP").u8(56, deleted);
}
// feed_record: processor_name 26 (char[26]), bytes 52.
std::string feed_full(unsigned number, const std::string& name, uint32_t bytes) {
  return Bytes(64).u16(0, number).u16(2, 1).u16(4, 1).u16(6, number).u16(10, 1).text(26, name).u32(52, bytes);
}

struct Rewrite : ::testing::Test {
  StoreDir d;
  void SetUp() override {
    d.put("NODES.DAT", header64(2) + node_full(1, 10, "OLD", 7) + node_full(2, 20, "TWO", 9, 1));
    d.put("NODES.IDX", address_entry_bytes(1, 64, 2, 250, 10, 0) + address_entry_bytes(2, 128, 2, 250, 20, 0, 1));
    d.s.node_header.set_count(2);
  }
};

// The change lands on the record as the file holds it when the rewrite
// runs, not as the caller read it: a counter raised meanwhile stays.
TEST_F(Rewrite, OnlyTheChangedFieldReachesTheFreshRecord) {
  node_record stale;
  ASSERT_EQ(node_read(d.s, &stale, 1), lookup_status::found);
  d.put("NODES.DAT", header64(2) + node_full(1, 10, "NETMAIL", 507) + node_full(2, 20, "TWO", 9, 1));
  EXPECT_EQ(node_rewrite(d.s, 1, [](node_record& r) {
              r.set_node(11);
              r.set_number(99);  // the number stays whatever the change does
              return true;
            }),
            rewrite_outcome::written);
  EXPECT_EQ(d.file("NODES.DAT").substr(64, 64), node_full(1, 11, "NETMAIL", 507));
  EXPECT_EQ(d.file("NODES.IDX"), address_entry_bytes(1, 64, 2, 250, 11, 0) + address_entry_bytes(2, 128, 2, 250, 20, 0, 1));
}

TEST_F(Rewrite, Outcomes) {
  const std::string dat = d.file("NODES.DAT"), idx = d.file("NODES.IDX");
  auto set_password = [](node_record& r) {
    r.set_password("NEW");
    return true;
  };
  struct Case {
    const char* name;
    IoOp fail_op;
    const char* fail_file;  // null: nothing fails
    uint16_t number;
    record_change<node_record> change;
    rewrite_outcome outcome;
    std::string node_1, node_2;  // the slots afterwards; empty: as before
  } cases[] = {
      {"declined", IoOp::open, nullptr, 1, [](node_record&) { return false; }, rewrite_outcome::unchanged, "", ""},
      {"unknown number", IoOp::open, nullptr, 3, set_password, rewrite_outcome::none, "", ""},
      {"a deleted node comes back", IoOp::open, nullptr, 2, set_password, rewrite_outcome::written, "",
       node_full(2, 20, "NEW", 9)},
      {"index unreadable", IoOp::read, "NODES.IDX", 1, set_password, rewrite_outcome::failed, "", ""},
      {"record unreadable", IoOp::read, "NODES.DAT", 1, set_password, rewrite_outcome::failed, "", ""},
      {"record not writable", IoOp::write, "NODES.DAT", 1, set_password, rewrite_outcome::failed, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    d.put("NODES.DAT", dat);
    d.put("NODES.IDX", idx);
    io_fail_clear();
    if (c.fail_file) io_fail(c.fail_op, c.fail_file);
    EXPECT_EQ(node_rewrite(d.s, c.number, c.change), c.outcome);
    io_fail_clear();
    EXPECT_EQ(d.file("NODES.DAT").substr(64, 64), c.node_1.empty() ? dat.substr(64, 64) : c.node_1);
    EXPECT_EQ(d.file("NODES.DAT").substr(128, 64), c.node_2.empty() ? dat.substr(128, 64) : c.node_2);
    // Every failure says in the log which file and why.
    EXPECT_EQ(d.hooks.plain_lines.empty(), c.outcome != rewrite_outcome::failed);
    d.hooks.plain_lines.clear();
  }
}

// An index whose entry names the slot of another record: nothing is
// written over that record.
TEST_F(Rewrite, ASlotHoldingAnotherNumberIsNotWritten) {
  d.put("NODES.IDX", address_entry_bytes(1, 128, 2, 250, 10, 0));
  const std::string dat = d.file("NODES.DAT");
  EXPECT_EQ(node_rewrite(d.s, 1, [](node_record& r) { return r.set_password("X"), true; }), rewrite_outcome::failed);
  EXPECT_EQ(d.file("NODES.DAT"), dat);
}

// A text longer than an editor's field stays whole when only another
// field changes; an area's tag change reaches its index entry.
TEST_F(Rewrite, FeedsAreasAndAkas) {
  const std::string name25(25, 'M');
  d.put("FEEDS.DAT", header64(1) + feed_full(1, name25, 0xFFFFFFFF));
  d.put("FEEDS.IDX", address_entry_bytes(1, 64, 1, 1, 1, 0));
  d.s.feed_header.set_count(1);
  EXPECT_EQ(feed_rewrite(d.s, 1, [](feed_record& r) { return r.set_password("PW"), true; }), rewrite_outcome::written);
  EXPECT_EQ(d.file("FEEDS.DAT").substr(64), Bytes(64).u16(0, 1).u16(2, 1).u16(4, 1).u16(6, 1).u16(10, 1).text(17, "PW")
                                                .text(26, name25).u32(52, 0xFFFFFFFF).str());

  d.put("AREAS.DAT", header16(2) + area_bytes(1, "ONE") + area_bytes(2, "TWO"));
  d.put("AREAS.IDX", area_entry_bytes(1, "ONE", 16) + area_entry_bytes(2, "TWO", 400));
  d.s.area_header.set_count(2);
  EXPECT_EQ(area_rewrite(d.s, 2, [](area_record& r) { return r.set_tag("ZWEI"), true; }), rewrite_outcome::written);
  EXPECT_EQ(d.file("AREAS.DAT").substr(400), area_bytes(2, "ZWEI"));
  EXPECT_EQ(d.file("AREAS.IDX").substr(32), area_entry_bytes(2, "ZWEI", 400));

  // AKAS.DAT: header count 1 in memory, 2 in the file (another program added AKA 2).
  auto aka = [](unsigned number, unsigned node, unsigned skip) {
    return Bytes(16).u16(0, number).u16(2, 2).u16(4, 250).u16(6, node).u8(10, skip).str();
  };
  d.put("AKAS.DAT", Bytes(14).u16(0, 2).str() + aka(1, 1, 0) + aka(2, 2, 0));
  d.s.aka_header.set_count(1);
  EXPECT_EQ(aka_rewrite(d.s, 2, [](aka_record& r) { return r.set_skip(1), true; }), rewrite_outcome::written);
  EXPECT_EQ(d.file("AKAS.DAT").substr(30), aka(2, 2, 1));
  EXPECT_EQ(aka_rewrite(d.s, 3, [](aka_record&) { return true; }), rewrite_outcome::none);
  io_fail(IoOp::write, "AKAS.DAT");
  EXPECT_EQ(aka_rewrite(d.s, 2, [](aka_record& r) { return r.set_skip(0), true; }), rewrite_outcome::failed);
  io_fail_clear();
  EXPECT_EQ(d.file("AKAS.DAT").substr(30), aka(2, 2, 1));
}

// Only live records count; a file that cannot be read is named.
TEST(References, CountLiveUsersAndNameAnUnreadableFile) {
  StoreDir d;
  // area_record: feed 97, aka 334, deleted 336.
  auto area = [](uint32_t number, unsigned feed, unsigned aka, unsigned deleted) {
    return Bytes(384).u32(0, number).u16(97, feed).u16(334, aka).u8(336, deleted).str();
  };
  d.put("AREAS.DAT", header16(3) + area(1, 4, 3, 0) + area(2, 4, 3, 1) + area(3, 5, 2, 0));
  d.put("NODES.DAT", header64(2) + Bytes(64).u16(0, 1).u16(10, 3).str() + Bytes(64).u16(0, 2).u16(10, 3).u8(56, 1).str());
  d.put("FEEDS.DAT", header64(1) + Bytes(64).u16(0, 1).u16(10, 3).str());
  d.s.cfg.config.set_new_node_aka(3);

  record_users three = aka_users(d.s, 3);
  EXPECT_EQ(three.status, lookup_status::found);
  EXPECT_EQ(three.areas, 1u);
  EXPECT_EQ(three.nodes, 1u);
  EXPECT_EQ(three.feeds, 1u);
  EXPECT_TRUE(three.new_node_defaults);
  record_users two = aka_users(d.s, 2);
  EXPECT_EQ(two.areas, 1u);
  EXPECT_FALSE(two.nodes || two.feeds || two.new_node_defaults);
  record_users seven = aka_users(d.s, 7);
  EXPECT_FALSE(seven.any());

  EXPECT_EQ(feed_users(d.s, 4).areas, 1u);
  EXPECT_FALSE(feed_users(d.s, 6).any());

  io_fail(IoOp::read, "NODES.DAT");
  record_users failed = aka_users(d.s, 3);
  EXPECT_EQ(failed.status, lookup_status::failed);
  EXPECT_EQ(failed.unreadable, d.path("NODES.DAT"));
  io_fail_clear();
  file_remove(d.path("AREAS.DAT"));
  EXPECT_EQ(feed_users(d.s, 4).unreadable, d.path("AREAS.DAT"));
}

}  // namespace
}  // namespace tv
