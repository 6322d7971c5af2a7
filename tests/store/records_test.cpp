// The record, header and index-entry layouts against golden bytes built
// from the layout tables.
#include "store/records.h"

#include <gtest/gtest.h>

#include "tests/store/store_fixture.h"

namespace tv {
namespace {

using test::Bytes;

// Copies R::size bytes by explicit length, so zero bytes inside the record do not end the string.
// Comparing two such strings therefore checks the whole image, and a stray byte outside the field
// just set fails the test as well.
template <class R>
std::string bytes_of(const R& r) {
  return std::string(reinterpret_cast<const char*>(r.data()), R::size);
}

// Area and drops counts take four bytes, node and AKA counts two. Bytes starts out zero-filled, so
// each comparison also demands that the rest of the header is zero in a newly built object.
TEST(RecordLayout, Headers) {
  area_file_header a;
  a.set_count(0x01020304);
  EXPECT_EQ(bytes_of(a), Bytes(16).u32(0, 0x01020304).str());
  node_file_header n;
  n.set_count(0xBEEF);
  EXPECT_EQ(bytes_of(n), Bytes(64).u16(0, 0xBEEF).str());
  drops_file_header d;
  // 70000 is 0x00011170, more than 16 bits can hold, so a count stored in two bytes would lose its
  // third byte, 01, and fail.
  d.set_count(70000);
  EXPECT_EQ(bytes_of(d), Bytes(8).u32(0, 70000).str());
  aka_file_header k;
  k.set_count(4);
  EXPECT_EQ(bytes_of(k), Bytes(14).u16(0, 4).str());
}

TEST(RecordLayout, AreaRecord) {
  area_record r;
  r.set_number(0x11223344);
  r.set_tag("PDNFILES");
  r.set_description("Public domain files");
  r.set_password("SECRET");
  r.set_level(0x0102);
  r.set_feed(3);
  r.set_group(4);
  r.set_file_dir("C:\\FILES\\PDN\\");
  r.set_list_file("C:\\PCB\\DIR1");
  r.set_msg_base("C:\\PCB\\MAIN\\MSGS");
  r.set_to_name("All");
  r.set_is_private(1);
  r.set_echoed(1);
  r.set_bytes(0xA1B2C3D4);
  r.set_active(1);
  r.set_hatch_lane(1);
  r.set_passthru(1);
  r.set_aka(0x0506);
  r.set_deleted(1);
  r.set_no_downlinks(1);
  // The values are placed by offset and not through the setters, so a wrong offset in the codec
  // cannot hide. The gaps count too: "SECRET" fills 86 to 91, and the zeros up to 94 must be there
  // before the level at 95. Nothing is set past 337, so the tail up to 383 must be zero.
  std::string golden = Bytes(384)
                           .u32(0, 0x11223344)
                           .text(4, "PDNFILES")
                           .text(20, "Public domain files")
                           .text(86, "SECRET")
                           .u16(95, 0x0102)
                           .u16(97, 3)
                           .u16(99, 4)
                           .text(101, "C:\\FILES\\PDN\\")
                           .text(167, "C:\\PCB\\DIR1")
                           .text(233, "C:\\PCB\\MAIN\\MSGS")
                           .text(299, "All")
                           .u8(325, 1)
                           .u8(326, 1)
                           .u32(327, 0xA1B2C3D4)
                           .u8(331, 1)
                           .u8(332, 1)
                           .u8(333, 1)
                           .u16(334, 0x0506)
                           .u8(336, 1)
                           .u8(337, 1);
  EXPECT_EQ(bytes_of(r), golden);
  // A text is cut to its field: 15 characters and the NUL.
  r.set_tag("ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(r.tag(), "ABCDEFGHIJKLMNO");
  // The tag starts at 4 and is 16 bytes wide, so its last byte is 19. The description begins at
  // 20, and a missing NUL here would let the tag run on into it.
  EXPECT_EQ(r.raw[19], 0);
}

TEST(RecordLayout, AreaIndexEntry) {
  area_index_entry e;
  e.set_number(9);
  e.set_tag("ABC");
  e.set_level(0x0A0B);
  e.set_feed(2);
  e.set_group(0x0C0D);
  e.set_offset(0x00010203);
  e.set_deleted(1);
  // The offset sits at 26, which is not a multiple of four, so the entry is packed without
  // alignment padding. Byte 31 belongs to no field set here and must stay zero.
  EXPECT_EQ(bytes_of(e),
            Bytes(32).u32(0, 9).text(4, "ABC").u16(20, 0x0A0B).u16(22, 2).u16(24, 0x0C0D).u32(26, 0x00010203).u8(30, 1).str());
}

TEST(RecordLayout, NodeRecord) {
  node_record r;
  r.set_number(7);
  r.set_zone(2);
  r.set_net(250);
  r.set_node(10);
  r.set_point(1);
  r.set_aka(3);
  r.set_level(0x1234);
  r.set_flags(0x0123);
  r.set_send_tic(1);
  r.set_password("PW");
  r.set_bytes(0xDEADBEEF);
  r.set_sysop("Jane Sysop");
  r.set_skip(1);
  r.set_deleted(1);
  // The fields follow one another closely: the password starts at the odd offset 17 and the
  // four-byte counter at 26. Bytes 57 to 63 are expected to be zero.
  EXPECT_EQ(bytes_of(r), Bytes(64)
                             .u16(0, 7)
                             .u16(2, 2)
                             .u16(4, 250)
                             .u16(6, 10)
                             .u16(8, 1)
                             .u16(10, 3)
                             .u16(12, 0x1234)
                             .u16(14, 0x0123)
                             .u8(16, 1)
                             .text(17, "PW")
                             .u32(26, 0xDEADBEEF)
                             .text(30, "Jane Sysop")
                             .u8(55, 1)
                             .u8(56, 1)
                             .str());
}

// Close to the node record but not interchangeable with it: skip is at 16, where a node keeps
// send_tic, the processor name takes 26, where a node keeps its counter, and the counter moves to
// 52. The deleted byte is at 56 in both.
TEST(RecordLayout, FeedRecord) {
  feed_record r;
  r.set_number(2);
  r.set_zone(1);
  r.set_net(2);
  r.set_node(3);
  r.set_point(4);
  r.set_aka(5);
  r.set_flags(0x0102);
  r.set_processor_type(6);
  r.set_skip(1);
  r.set_password("FEEDPW");
  r.set_processor_name("Allfix");
  r.set_bytes(0x01020304);
  r.set_deleted(1);
  EXPECT_EQ(bytes_of(r), Bytes(64)
                             .u16(0, 2)
                             .u16(2, 1)
                             .u16(4, 2)
                             .u16(6, 3)
                             .u16(8, 4)
                             .u16(10, 5)
                             .u16(12, 0x0102)
                             .u16(14, 6)
                             .u8(16, 1)
                             .text(17, "FEEDPW")
                             .text(26, "Allfix")
                             .u32(52, 0x01020304)
                             .u8(56, 1)
                             .str());
}

TEST(RecordLayout, AddressIndexEntry) {
  address_index_entry e;
  e.set_number(0x0102);
  e.set_offset(0x03040506);
  e.set_zone(2);
  e.set_net(250);
  e.set_node(10);
  e.set_point(0);
  e.set_deleted(1);
  // Other store tests build their index files with address_entry_bytes, so the helper is held
  // against the codec here. The next check spells out the same offsets by hand; it leaves out 12
  // because the point is 0.
  EXPECT_EQ(bytes_of(e), test::address_entry_bytes(0x0102, 0x03040506, 2, 250, 10, 0, 1));
  EXPECT_EQ(bytes_of(e), Bytes(24).u16(0, 0x0102).u32(2, 0x03040506).u16(6, 2).u16(8, 250).u16(10, 10).u8(14, 1).str());
}

// The block head and its entries are 8 bytes each, though the head uses only the first six and an
// entry only two. The remaining bytes must be zero.
TEST(RecordLayout, DropsAndAkas) {
  drop_block_head h;
  h.set_area(0x00010002);
  h.set_count(3);
  EXPECT_EQ(bytes_of(h), Bytes(8).u32(0, 0x00010002).u16(4, 3).str());
  drop_entry d;
  d.set_node(0x0809);
  EXPECT_EQ(bytes_of(d), Bytes(8).u16(0, 0x0809).str());
  aka_record a;
  a.set_number(1);
  a.set_zone(2);
  a.set_net(250);
  a.set_node(100);
  a.set_point(5);
  a.set_skip(1);
  a.set_deleted(1);
  EXPECT_EQ(bytes_of(a), Bytes(16).u16(0, 1).u16(2, 2).u16(4, 250).u16(6, 100).u16(8, 5).u8(10, 1).u8(11, 1).str());
}

// Letter case is ignored, but length counts: "PDN" against "PDNFILES" is tried in both orders, so
// a comparison that stops at the end of either argument fails.
TEST(RecordLayout, TagComparison) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"PDNFILES", "pdnfiles", true}, {"PDN", "PDNFILES", false}, {"PDNFILES", "PDN", false},
      {"", "", true},                 {"A1-B", "a1-b", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(tag_equal(c.a, c.b), c.equal);
  }
}

}  // namespace
}  // namespace tv
