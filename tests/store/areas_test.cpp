// The area store: look-ups by tag and number, add into a deleted slot,
// the tag in index entries, update by tag, the add through an open stream
// and the bulk delete.
#include "store/areas.h"

#include <gtest/gtest.h>

#include "store/index.h"
#include "store/record_file.h"
#include "tests/store/store_fixture.h"

namespace tv {
namespace {

using test::area_bytes;
using test::area_entry_bytes;
using test::header16;
using test::hit;
using test::StoreDir;

// AREAS.DAT with `tags` in slots 1, 2, ... (a leading "-" marks a deleted
// area) and the AREAS.IDX that goes with it.
void put_areas(StoreDir& d, const std::vector<std::string>& tags) {
  std::string dat = header16(static_cast<uint32_t>(tags.size())), idx;
  uint32_t number = 1;
  for (std::string tag : tags) {
    unsigned deleted = tag[0] == '-';
    if (deleted) tag.erase(0, 1);
    dat += area_bytes(number, tag, deleted);
    idx += area_entry_bytes(number, tag, 16 + 384 * (number - 1), deleted);
    ++number;
  }
  d.put("AREAS.DAT", dat);
  d.put("AREAS.IDX", idx);
  d.s.area_header.set_count(static_cast<uint32_t>(tags.size()));
}

// A deleted area keeps its tag; the live area that was given it later is
// the one the live look-up finds.
TEST(AreaStore, LiveLookUpByTagPassesDeletedAreas) {
  StoreDir d;
  put_areas(d, {"-PDN", "OTHER", "PDN", "-GONE"});
  area_record r;
  EXPECT_EQ(area_read_by_tag(d.s, &r, "pdn"), lookup_status::found);
  EXPECT_EQ(r.number(), 1u);
  ASSERT_EQ(area_read_live_by_tag(d.s, &r, "pdn"), lookup_status::found);
  EXPECT_EQ(r.number(), 3u);
  EXPECT_EQ(r.deleted(), 0u);
  EXPECT_EQ(area_read_live_by_tag(d.s, &r, "GONE"), lookup_status::none);
  EXPECT_EQ(area_read_live_by_tag(d.s, &r, ""), lookup_status::none);
  test::IoFailGuard guard;
  io_fail(IoOp::read, "AREAS.IDX");
  EXPECT_EQ(area_read_live_by_tag(d.s, &r, "PDN"), lookup_status::failed);
}

TEST(AreaStore, LookUpByTag) {
  StoreDir d;
  put_areas(d, {"PDNFILES", "-OLDAREA", "PDN"});
  struct Case {
    const char* tag;
    uint32_t number;  // 0: not found
    unsigned deleted;
  } cases[] = {
      {"pdnfiles", 1, 0},  // case does not matter
      {"PDNFILES", 1, 0},
      {"PDNF", 0, 0},      // a prefix is not the tag
      {"PDN", 3, 0},
      {"OldArea", 2, 1},   // deleted areas are found by tag
      {"NOSUCH", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    area_record r;
    EXPECT_EQ(area_read_by_tag(d.s, &r, c.tag), c.number ? lookup_status::found : lookup_status::none);
    if (c.number) {
      EXPECT_EQ(r.number(), c.number);
      EXPECT_EQ(r.deleted(), c.deleted);
      EXPECT_EQ(area_offset_by_tag(d.s, c.tag), hit(16 + 384 * (c.number - 1)));
    }
  }
  area_record r;
  EXPECT_EQ(area_read_by_tag(d.s, nullptr, "PDN"), lookup_status::failed);
  EXPECT_EQ(area_read(d.s, &r, 2), lookup_status::found);
  EXPECT_EQ(r.tag(), "OLDAREA");
}

TEST(AreaStore, AnEmptyTagIsRefusedWithoutReadingTheIndex) {
  StoreDir d;
  put_areas(d, {"ONE"});
  io_fail(IoOp::open, "AREAS.IDX");  // a read of the index would be retried through the clock
  area_record r;
  EXPECT_EQ(area_offset_by_tag(d.s, "").status, lookup_status::none);
  EXPECT_EQ(area_read_by_tag(d.s, &r, ""), lookup_status::none);
  EXPECT_EQ(area_update_by_tag(d.s, &r), 0);
  EXPECT_TRUE(d.clock.sleeps().empty());
}

TEST(AreaStore, AddTakesTheFirstDeletedSlot) {
  StoreDir d;
  put_areas(d, {"A1", "A2", "A3", "A4", "-A5", "A6", "A7"});
  area_record r;
  r.set_tag("NEW");
  r.set_level(10);
  EXPECT_EQ(area_add(d.s, &r), 5u);
  EXPECT_EQ(area_offset(d.s, 5), hit(16u + 4 * 384));
  EXPECT_EQ(d.s.area_header.count(), 7u);
  EXPECT_EQ(d.file("AREAS.DAT").substr(1552, 384), area_bytes(5, "NEW", 0, 10));
  EXPECT_EQ(d.file("AREAS.IDX").substr(4 * 32, 32), area_entry_bytes(5, "NEW", 1552, 0, 10));

  area_record next;
  next.set_tag("EIGHT");
  EXPECT_EQ(area_add(d.s, &next), 8u);
  EXPECT_EQ(d.file("AREAS.DAT").substr(0, 16), header16(8));
  EXPECT_EQ(d.file("AREAS.IDX").substr(7 * 32), area_entry_bytes(8, "EIGHT", 16 + 7 * 384));
}

TEST(AreaIndex, TheTagAfterARebuildAndAfterAnUpdateInPlace) {
  StoreDir d;
  // Tag ABC with bytes after its NUL that carry no meaning.
  std::string rec = area_bytes(1, "ABC");
  rec[4 + 5] = 'x';
  d.put("AREAS.DAT", header16(1) + rec);
  d.s.area_header.set_count(1);
  ASSERT_EQ(area_index_rebuild(d.s), 1);
  std::string entry = d.file("AREAS.IDX");
  EXPECT_EQ(entry.substr(4, 3), "ABC");
  EXPECT_EQ(entry.substr(7, 13), std::string(13, '\0'));

  area_record r;
  ASSERT_EQ(area_read(d.s, &r, 1), lookup_status::found);
  ASSERT_EQ(area_index_update(d.s, r), 1);
  EXPECT_EQ(d.file("AREAS.IDX").substr(4, 16), rec.substr(4, 16));
}

TEST(AreaStore, UpdateOfADeletedAreaMakesItLive) {
  StoreDir d;
  put_areas(d, {"ONE", "-TWO"});
  area_record r;
  ASSERT_EQ(area_read(d.s, &r, 2), lookup_status::found);
  ASSERT_EQ(r.deleted(), 1);
  r.set_bytes(1234);
  EXPECT_EQ(area_update(d.s, &r), 1);
  EXPECT_EQ(r.deleted(), 0);
  area_record back;
  ASSERT_EQ(area_read(d.s, &back, 2), lookup_status::found);
  EXPECT_EQ(back.deleted(), 0);
  EXPECT_EQ(back.bytes(), 1234u);
  EXPECT_EQ(d.file("AREAS.IDX").substr(32), area_entry_bytes(2, "TWO", 400));
  EXPECT_EQ(area_free_slot(d.s).status, lookup_status::none);
}

TEST(AreaStore, UpdateByTagKeepsTheStoredNumber) {
  StoreDir d;
  put_areas(d, {"ONE", "TWO"});
  area_record r;
  r.set_number(77);
  r.set_tag("two");
  r.set_description("changed");
  EXPECT_EQ(area_update_by_tag(d.s, &r), 1);
  EXPECT_EQ(r.number(), 2u);
  area_record back;
  ASSERT_EQ(area_read(d.s, &back, 2), lookup_status::found);
  EXPECT_EQ(back.description(), "changed");
  EXPECT_EQ(back.tag(), "two");  // the caller's record is written whole
  r.set_tag("NONE");
  EXPECT_EQ(area_update_by_tag(d.s, &r), 0);
  EXPECT_EQ(area_update_by_tag(d.s, nullptr), 0);
}

TEST(AreaStore, DeleteOneAndDeleteAList) {
  StoreDir d;
  put_areas(d, {"A1", "A2", "A3", "A4"});
  EXPECT_EQ(area_delete(d.s, 4), 1);
  EXPECT_EQ(area_delete(d.s, 9), 0);
  EXPECT_EQ(area_delete_list(d.s, {2, 99, 3}), 1);
  for (uint32_t n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    area_record r;
    ASSERT_EQ(area_read(d.s, &r, n), lookup_status::found);
    EXPECT_EQ(r.deleted(), n == 1 ? 0 : 1);
  }
  EXPECT_EQ(d.file("AREAS.IDX"), area_entry_bytes(1, "A1", 16) + area_entry_bytes(2, "A2", 400, 1) +
                                     area_entry_bytes(3, "A3", 784, 1) + area_entry_bytes(4, "A4", 1168, 1));
  EXPECT_EQ(area_free_slot(d.s), hit(2u));
  uint32_t slot = 0;
  EXPECT_EQ(area_free_slot_offset(d.s, &slot), hit(2u));
  EXPECT_EQ(slot, 400u);
  EXPECT_EQ(area_free_slot_offset(d.s, nullptr).status, lookup_status::failed);
}

TEST(AreaStore, AppendThroughAnOpenStream) {
  StoreDir d;
  put_areas(d, {"ONE", "-TWO"});
  FilePtr dat = File::open(d.path("AREAS.DAT"), "r+b");
  ASSERT_TRUE(dat && record_file_lock(*dat));
  area_record r;
  r.set_tag("NEWTWO");
  r.set_deleted(1);
  EXPECT_EQ(area_append_open(d.s, *dat, &r), 2u);  // the deleted slot
  EXPECT_EQ(r.deleted(), 0);
  ASSERT_EQ(area_index_update(d.s, r), 1);
  area_record third;
  third.set_tag("THREE");
  EXPECT_EQ(area_append_open(d.s, *dat, &third), 3u);  // at the end; the header waits for the caller
  EXPECT_EQ(d.s.area_header.count(), 3u);
  EXPECT_EQ(d.file("AREAS.DAT").substr(0, 16), header16(2));
  EXPECT_EQ(d.file("AREAS.DAT").substr(400, 384), area_bytes(2, "NEWTWO"));
  EXPECT_EQ(d.file("AREAS.DAT").substr(784, 384), area_bytes(3, "THREE"));
  EXPECT_EQ(area_append_open(d.s, *dat, nullptr), 0u);

  // The rebuild under the caller's lock uses the count in memory.
  EXPECT_EQ(area_index_rebuild_in(d.s, *dat), 1);
  EXPECT_EQ(d.file("AREAS.IDX"),
            area_entry_bytes(1, "ONE", 16) + area_entry_bytes(2, "NEWTWO", 400) + area_entry_bytes(3, "THREE", 784));

  // A failed write hands out no number.
  io_fail(IoOp::write, "AREAS.DAT");
  area_record fourth;
  EXPECT_EQ(area_append_open(d.s, *dat, &fourth), 0u);
  EXPECT_EQ(d.s.area_header.count(), 3u);
}

TEST(AreaStore, ARecordThatCannotBeReadIsNotReportedDeleted) {
  StoreDir d;
  put_areas(d, {"A1", "A2"});
  const std::string dat = d.file("AREAS.DAT");
  io_fail(IoOp::read, "AREAS.DAT");
  EXPECT_EQ(area_delete_list(d.s, {2}), 0);
  io_fail_clear();
  EXPECT_EQ(d.file("AREAS.DAT"), dat);
}

TEST(AreaStore, AnAppendNeverWritesOverTheHeader) {
  // A torn index whose deleted entry names offset 0.
  StoreDir d;
  put_areas(d, {"ONE"});
  d.put("AREAS.IDX", area_entry_bytes(1, "ONE", 16) + area_entry_bytes(2, "TWO", 0, 1));
  const std::string dat = d.file("AREAS.DAT");
  FilePtr f = File::open(d.path("AREAS.DAT"), "r+b");
  ASSERT_TRUE(f && record_file_lock(*f));
  area_record r;
  r.set_tag("NEW");
  EXPECT_EQ(area_append_open(d.s, *f, &r), 0u);
  f.reset();
  EXPECT_EQ(d.file("AREAS.DAT"), dat);
}

}  // namespace
}  // namespace tv
