// The little-endian cursors and the byte-record codec over a layout that
// is not the data store's: the 190-byte stored-message header.
#include "lib/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "lib/netmail.h"
#include "lib/record_bytes.h"
#include "tests/support/layout_table.h"

namespace tv {
namespace {

using namespace test;

std::string image(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// One value of each kind in a row: u8 7, u16 0x0102, i16 -2, u32
// 0x0A0B0C0D, f32 0.15, char[6] "C200", two zero bytes.
const std::string kRow = std::string("\x07\x02\x01\xFE\xFF\x0D\x0C\x0B\x0A\x9A\x99\x19\x3E" "C200\0\0\0\0", 21);

TEST(ByteCursors, WriteAndReadARow) {
  std::array<uint8_t, 21> buf;
  buf.fill(0xEE);
  ByteWriter w(buf.data(), buf.size());
  w.u8(7);
  w.u16(0x0102);
  w.i16(-2);
  w.u32(0x0A0B0C0D);
  w.f32(0.15f);
  w.text(6, "C200");
  w.zeros(2);
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(w.offset(), 21u);
  EXPECT_EQ(image(buf.data(), buf.size()), kRow);

  ByteReader r(buf.data(), buf.size());
  EXPECT_EQ(r.u8(), 7);
  EXPECT_EQ(r.u16(), 0x0102);
  EXPECT_EQ(r.i16(), -2);
  EXPECT_EQ(r.u32(), 0x0A0B0C0Du);
  EXPECT_EQ(r.f32(), 0.15f);
  EXPECT_EQ(r.text(6), "C200");
  r.skip(2);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.offset(), 21u);
}

TEST(ByteCursors, AnOverrunSticksAndWritesNothing) {
  std::array<uint8_t, 5> buf{};
  ByteWriter w(buf.data(), buf.size());
  w.u16(0x0102);
  w.u32(0xFFFFFFFF);  // 2 bytes left: refused whole
  w.u8(9);            // would fit, but the error sticks
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(image(buf.data(), buf.size()), std::string("\x02\x01\0\0\0", 5));
  ByteWriter far(buf.data(), buf.size());
  far.seek(6);
  EXPECT_FALSE(far.ok());

  ByteReader r(buf.data(), buf.size());
  EXPECT_EQ(r.u16(), 0x0102);
  EXPECT_EQ(r.text(4), "");  // 3 bytes left
  EXPECT_EQ(r.u8(), 0);
  EXPECT_FALSE(r.ok());
  ByteReader back(buf.data(), buf.size());
  back.seek(5);
  EXPECT_TRUE(back.ok());
  EXPECT_EQ(back.u8(), 0);
  EXPECT_FALSE(back.ok());
}

// The stored-message header's layout: four char fields of 36, 36, 72 and
// 20 bytes, then 13 words, each at its own offset.
using stored_message_header = netmail_header;

TEST(RecordBytes, ServesTheStoredMessageHeader) {
  using H = stored_message_header;
  check_layout<H>({
      text("from_user", 0, 36, &H::from_user, &H::set_from_user),
      text("to_user", 36, 36, &H::to_user, &H::set_to_user),
      text("subject", 72, 72, &H::subject, &H::set_subject),
      text("date_time", 144, 20, &H::date_time, &H::set_date_time),
      u16("times_read", 164, &H::times_read, &H::set_times_read),
      u16("dest_node", 166, &H::dest_node, &H::set_dest_node),
      u16("orig_node", 168, &H::orig_node, &H::set_orig_node),
      u16("cost", 170, &H::cost, &H::set_cost),
      u16("orig_net", 172, &H::orig_net, &H::set_orig_net),
      u16("dest_net", 174, &H::dest_net, &H::set_dest_net),
      u16("dest_zone", 176, &H::dest_zone, &H::set_dest_zone),
      u16("orig_zone", 178, &H::orig_zone, &H::set_orig_zone),
      u16("dest_point", 180, &H::dest_point, &H::set_dest_point),
      u16("orig_point", 182, &H::orig_point, &H::set_orig_point),
      u16("reply_to", 184, &H::reply_to, &H::set_reply_to),
      u16("attribute", 186, &H::attribute, &H::set_attribute),
      u16("next_reply", 188, &H::next_reply, &H::set_next_reply),
  });
  // A peer that fills a name field to the last byte, without its NUL:
  // the name ends with the field, not in the next one.
  H h;
  std::fill(h.raw.begin(), h.raw.begin() + 72, 'n');
  EXPECT_EQ(h.from_user(), std::string(36, 'n'));
  h.set_date_time("04 Mar 99  09:05:00");  // 19 characters and the NUL
  EXPECT_EQ(h.date_time(), "04 Mar 99  09:05:00");
  EXPECT_EQ(h.raw[163], 0);
}

}  // namespace
}  // namespace tv
