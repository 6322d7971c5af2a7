// The AKA store: storing under a number with placeholders, reuse of
// deleted records, look-ups by address and number, failed writes.
#include "store/akas.h"

#include <gtest/gtest.h>

#include "tests/store/store_fixture.h"

namespace tv {
namespace {

using test::Bytes;
using test::StoreDir;

// aka_file_header: count at 0, 14 bytes.
std::string aka_header_bytes(unsigned count) { return Bytes(14).u16(0, count); }
// aka_record: number 0, address 2..9, deleted 11.
std::string aka_bytes(unsigned number, unsigned zone, unsigned net, unsigned node, unsigned deleted = 0) {
  // Records are 16 bytes and follow the 14-byte header, so AKA n starts at 14 + 16 * (n - 1): AKA
  // 2 at 30, AKA 5 at 78.
  return Bytes(16).u16(0, number).u16(2, zone).u16(4, net).u16(6, node).u8(11, deleted);
}

aka_record aka_at(uint16_t number, uint16_t zone, uint16_t net, uint16_t node) {
  aka_record r;
  r.set_number(number);
  r.set_zone(zone);
  r.set_net(net);
  r.set_node(node);
  return r;
}

// The count exists twice, in the file's header and in d.s.aka_header, and the fixture sets both to
// 1. A test that puts another file in place must set the count in memory itself if it relies on
// it.
struct AkaStore : ::testing::Test {
  StoreDir d;
  void SetUp() override {
    d.put("AKAS.DAT", aka_header_bytes(1) + aka_bytes(1, 2, 250, 100));
    d.s.aka_header.set_count(1);
  }
};

TEST_F(AkaStore, PutBeyondTheEndFillsTheGapThenAddReusesIt) {
  aka_record four = aka_at(4, 2, 250, 104);
  // With one AKA stored, number 4 leaves 2 and 3 open. They are written as deleted placeholders,
  // so that a record's position still follows from its number.
  EXPECT_EQ(aka_put(d.s, &four), 1);
  EXPECT_EQ(d.s.aka_header.count(), 4);
  EXPECT_EQ(d.file("AKAS.DAT"), aka_header_bytes(4) + aka_bytes(1, 2, 250, 100) + aka_bytes(2, 0, 0, 0, 1) +
                                    aka_bytes(3, 0, 0, 0, 1) + aka_bytes(4, 2, 250, 104));

  aka_record added = aka_at(9, 1, 1, 1);
  EXPECT_EQ(aka_add(d.s, &added), 2);
  EXPECT_EQ(added.number(), 9);  // a reused number is not stored into the caller's record
  EXPECT_EQ(d.file("AKAS.DAT").substr(14 + 16, 16), aka_bytes(2, 1, 1, 1));

  aka_record again = aka_at(0, 1, 1, 3);
  EXPECT_EQ(aka_add(d.s, &again), 3);
  // Both placeholders are used up, so this add appends at count + 1 = 5. Unlike a reused number,
  // an appended one is stored into the caller's record.
  aka_record appended = aka_at(0, 1, 1, 5);
  EXPECT_EQ(aka_add(d.s, &appended), 5);
  EXPECT_EQ(appended.number(), 5);
  EXPECT_EQ(d.s.aka_header.count(), 5);
  EXPECT_EQ(d.file("AKAS.DAT").substr(0, 14), aka_header_bytes(5));
  EXPECT_EQ(d.file("AKAS.DAT").substr(14 + 4 * 16), aka_bytes(5, 1, 1, 5));
}

TEST_F(AkaStore, PutOfAnExistingNumberRewritesItInPlace) {
  // Deleting only sets the flag; the address stays in the record.
  ASSERT_EQ(aka_delete(d.s, 1), 1);
  EXPECT_EQ(d.file("AKAS.DAT").substr(14), aka_bytes(1, 2, 250, 100, 1));
  aka_record main = aka_at(1, 2, 250, 200);
  // The caller's flag is set to show that a put makes the AKA live, both in the file and in the
  // caller's record.
  main.set_deleted(1);
  EXPECT_EQ(aka_put(d.s, &main), 1);
  EXPECT_EQ(main.deleted(), 0);
  EXPECT_EQ(d.file("AKAS.DAT"), aka_header_bytes(1) + aka_bytes(1, 2, 250, 200));
}

TEST_F(AkaStore, LookUps) {
  d.put("AKAS.DAT", aka_header_bytes(3) + aka_bytes(1, 2, 250, 100) + aka_bytes(2, 2, 250, 102, 1) +
                        aka_bytes(3, 2, 250, 103));
  // The file was replaced directly, so the count in memory would still be 1 and AKA 3 would lie
  // beyond it.
  d.s.aka_header.set_count(3);

  aka_record probe = aka_at(0, 2, 250, 103);
  EXPECT_EQ(aka_find_by_address(d.s, &probe), lookup_status::found);
  EXPECT_EQ(probe.number(), 3);
  probe = aka_at(0, 2, 250, 102);  // only a deleted AKA has it
  EXPECT_EQ(aka_find_by_address(d.s, &probe), lookup_status::none);

  aka_record out;
  // Reading by number returns deleted AKAs too, while the look-up by address passes over them.
  EXPECT_EQ(aka_read(d.s, &out, 2), lookup_status::found);
  EXPECT_EQ(out.deleted(), 1);
  EXPECT_EQ(aka_read_first(d.s, &out, 3), lookup_status::found);
  EXPECT_EQ(out.number(), 3);
  EXPECT_EQ(aka_read_first(d.s, &out, 0), lookup_status::found);
  EXPECT_EQ(aka_read_first(d.s, &out, 4), lookup_status::none);

  // Beyond the count in memory: none without opening the file.
  io_fail(IoOp::open, "AKAS.DAT");
  EXPECT_EQ(aka_read(d.s, &out, 4), lookup_status::none);
  // A failed open would be retried with sleeps on the clock, so no sleeps means that no open was
  // tried.
  EXPECT_TRUE(d.clock.sleeps().empty());
  io_fail_clear();

  aka_record changed = aka_at(3, 2, 250, 33);
  EXPECT_EQ(aka_update(d.s, &changed), 1);
  EXPECT_EQ(d.file("AKAS.DAT").substr(14 + 32), aka_bytes(3, 2, 250, 33));
  // An update never extends the file: 4 is above the count of 3 and is refused, where aka_put
  // would store it.
  changed.set_number(4);
  EXPECT_EQ(aka_update(d.s, &changed), 0);
  EXPECT_EQ(aka_delete(d.s, 7), 0);
  EXPECT_EQ(aka_put(d.s, nullptr), 0);
  EXPECT_EQ(aka_add(d.s, nullptr), 0);
}

TEST_F(AkaStore, FailedWritesAndReadsAreReported) {
  // A read error must not pass for the end of the file: an append there
  // would land on AKA 1.
  const std::string before = d.file("AKAS.DAT");
  for (IoOp op : {IoOp::write, IoOp::read}) {
    SCOPED_TRACE(static_cast<int>(op));
    io_fail(op, "AKAS.DAT");
    aka_record r = aka_at(3, 1, 1, 1);
    // Number 3 would need a placeholder for 2 first. After a failure neither record may remain,
    // and the count in memory must still be 1.
    EXPECT_EQ(aka_put(d.s, &r), 0);
    EXPECT_EQ(aka_add(d.s, &r), 0);
    io_fail_clear();
    EXPECT_EQ(d.file("AKAS.DAT"), before);
    EXPECT_EQ(d.s.aka_header.count(), 1);
  }
}

TEST_F(AkaStore, ACountAboveWhatTheFileHoldsIsNotTrusted) {
  // A damaged header claims 60000 AKAs; the file holds one.
  d.put("AKAS.DAT", aka_header_bytes(60000) + aka_bytes(1, 2, 250, 100));
  aka_record r = aka_at(0, 1, 1, 1);
  // The file is 30 bytes long, room for one record, so the new AKA gets number 2 and not 60001,
  // and the header is corrected to 2.
  EXPECT_EQ(aka_add(d.s, &r), 2);
  EXPECT_EQ(d.file("AKAS.DAT"), aka_header_bytes(2) + aka_bytes(1, 2, 250, 100) + aka_bytes(2, 1, 1, 1));
  aka_record three = aka_at(3, 1, 1, 3);
  // The add above corrected the header and raised the count, so both are set back before the put
  // is tried.
  d.put("AKAS.DAT", aka_header_bytes(60000) + aka_bytes(1, 2, 250, 100));
  d.s.aka_header.set_count(1);
  EXPECT_EQ(aka_put(d.s, &three), 1);
  EXPECT_EQ(d.file("AKAS.DAT"),
            aka_header_bytes(3) + aka_bytes(1, 2, 250, 100) + aka_bytes(2, 0, 0, 0, 1) + aka_bytes(3, 1, 1, 3));
}

TEST_F(AkaStore, ACountThatWouldWrapIsRefused) {
  test::ShippedMessages messages;
  // A file that holds all 65535 AKAs its header counts.
  std::string full = aka_header_bytes(65535);
  // No record is deleted, so an add finds nothing to reuse and would have to append. The 16-bit
  // count would then go from 65535 to 0, and the header would claim an empty file.
  for (unsigned n = 1; n <= 65535; ++n) full += aka_bytes(n, 2, 250, n);
  d.put("AKAS.DAT", full);
  aka_record r = aka_at(0, 1, 1, 1);
  // The count in memory is still 1 from SetUp, so the refusal has to come from what the file
  // holds.
  EXPECT_EQ(aka_add(d.s, &r), 0);
  EXPECT_EQ(d.file("AKAS.DAT"), full);
  EXPECT_EQ(d.hooks.plain_lines, std::vector<std::string>{" \376 " + d.path("AKAS.DAT") + " is full, nothing added\n"});
}

}  // namespace
}  // namespace tv
