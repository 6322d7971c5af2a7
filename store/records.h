// The byte layouts of the record files AREAS, NODES, FEEDS, DROPS and AKAS,
// their headers and the entries of the three index files: each a fixed-size
// byte buffer with named accessors at its offsets, so that a record read
// from a file is written back byte for byte.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/record_bytes.h"

namespace tv {

// Headers: `count` first, zero bytes after it.
//   area_file_header   16 bytes  u32 count: highest area number handed out
//   node_file_header   64 bytes  u16 count: highest node (or feed) number
//   drops_file_header   8 bytes  u32 count: drop blocks in the file
//   aka_file_header    14 bytes  u16 count: highest AKA number = records
struct area_file_header : record_bytes<16> {
  TV_REC_U32(count, 0)
};
struct node_file_header : record_bytes<64> {
  TV_REC_U16(count, 0)
};
using feed_file_header = node_file_header;
struct drops_file_header : record_bytes<8> {
  TV_REC_U32(count, 0)
};
struct aka_file_header : record_bytes<14> {
  TV_REC_U16(count, 0)
};

// area_record (384 bytes):
//   0 u32 number        4 char[16] tag       20 char[66] description
//  86 char[9] password  95 u16 level         97 u16 feed       99 u16 group
// 101 char[66] file_dir 167 char[66] list_file 233 char[66] msg_base
// 299 char[26] to_name 325 u8 private  326 u8 echoed  327 u32 bytes
// 331 u8 active  332 u8 hatch_lane  333 u8 passthru  334 u16 aka
// 336 u8 deleted  337 u8 no_downlinks  338..383 unused
struct area_record : record_bytes<384> {
  TV_REC_U32(number, 0)
  TV_REC_TEXT(tag, 4, 16)
  TV_REC_TEXT(description, 20, 66)
  TV_REC_TEXT(password, 86, 9)
  TV_REC_U16(level, 95)
  TV_REC_U16(feed, 97)
  TV_REC_U16(group, 99)
  TV_REC_TEXT(file_dir, 101, 66)
  TV_REC_TEXT(list_file, 167, 66)
  TV_REC_TEXT(msg_base, 233, 66)
  TV_REC_TEXT(to_name, 299, 26)
  TV_REC_U8(is_private, 325)  // `private`
  TV_REC_U8(echoed, 326)
  TV_REC_U32(bytes, 327)
  TV_REC_U8(active, 331)
  TV_REC_U8(hatch_lane, 332)
  TV_REC_U8(passthru, 333)
  TV_REC_U16(aka, 334)
  TV_REC_U8(deleted, 336)
  TV_REC_U8(no_downlinks, 337)
  // The tag_width bytes of the tag field as they lie, bytes after the NUL included.
  const uint8_t* tag_bytes() const { return raw.data() + tag_offset; }
};

// area_index_entry (32 bytes):
//   0 u32 number  4 char[16] tag  20 u16 level  22 u16 feed  24 u16 group
//  26 u32 offset  30 u8 deleted  31 zero
struct area_index_entry : record_bytes<32> {
  TV_REC_U32(number, 0)
  TV_REC_TEXT(tag, 4, 16)
  TV_REC_U16(level, 20)
  TV_REC_U16(feed, 22)
  TV_REC_U16(group, 24)
  TV_REC_U32(offset, 26)
  TV_REC_U8(deleted, 30)
  // Copies a record's tag field whole, bytes after the NUL included.
  void set_tag_bytes(const uint8_t* bytes) { std::copy(bytes, bytes + tag_width, raw.begin() + tag_offset); }
};
static_assert(area_index_entry::tag_width == area_record::tag_width);

// node_flags: the bits of a node's or a feed's `flags`, each shown by its letter.
enum : uint16_t {
  node_flag_n = 0x001,
  node_flag_s = 0x002,  // a node may send into hatch lanes; a feed receives from them
  node_flag_r = 0x004,
  node_flag_o = 0x010,
  node_flag_c = 0x020,  // netmail to it goes crash
  node_flag_h = 0x040,  // netmail to it is held for pickup (before C)
  node_flag_i = 0x080,  // netmail to it goes crash as well
  node_flag_v = 0x100,  // inactive: left out of distribution
};

// node_record (64 bytes):
//   0 u16 number  2 u16 zone  4 u16 net  6 u16 node  8 u16 point  10 u16 aka
//  12 u16 level  14 u16 flags  16 u8 send_tic  17 char[9] password
//  26 u32 bytes  30 char[25] sysop  55 u8 skip  56 u8 deleted  57..63 unused
struct node_record : record_bytes<64> {
  TV_REC_U16(number, 0)
  TV_REC_ADDRESS(2)
  TV_REC_U16(aka, 10)
  TV_REC_U16(level, 12)
  TV_REC_U16(flags, 14)
  TV_REC_U8(send_tic, 16)
  TV_REC_TEXT(password, 17, 9)
  TV_REC_U32(bytes, 26)
  TV_REC_TEXT(sysop, 30, 25)
  TV_REC_U8(skip, 55)
  TV_REC_U8(deleted, 56)
};

// feed_record (64 bytes):
//   0 u16 number  2 u16 zone  4 u16 net  6 u16 node  8 u16 point  10 u16 aka
//  12 u16 flags  14 u16 processor_type  16 u8 skip  17 char[9] password
//  26 char[26] processor_name  52 u32 bytes  56 u8 deleted  57..63 unused
struct feed_record : record_bytes<64> {
  TV_REC_U16(number, 0)
  TV_REC_ADDRESS(2)
  TV_REC_U16(aka, 10)
  TV_REC_U16(flags, 12)
  TV_REC_U16(processor_type, 14)
  TV_REC_U8(skip, 16)
  TV_REC_TEXT(password, 17, 9)
  TV_REC_TEXT(processor_name, 26, 26)
  TV_REC_U32(bytes, 52)
  TV_REC_U8(deleted, 56)
};

// address_index_entry (24 bytes), of NODES.IDX and FEEDS.IDX:
//   0 u16 number  2 u32 offset  6 u16 zone  8 u16 net  10 u16 node
//  12 u16 point  14 u8 deleted  15..23 zero
struct address_index_entry : record_bytes<24> {
  TV_REC_U16(number, 0)
  TV_REC_U32(offset, 2)
  TV_REC_ADDRESS(6)
  TV_REC_U8(deleted, 14)
};

// drop_block_head (8 bytes): 0 u32 area  4 u16 count  6 zero.
struct drop_block_head : record_bytes<8> {
  TV_REC_U32(area, 0)
  TV_REC_U16(count, 4)
};

// drop_entry (8 bytes): 0 u16 node  2..7 zero.
struct drop_entry : record_bytes<8> {
  TV_REC_U16(node, 0)
};

// aka_record (16 bytes):
//   0 u16 number  2 u16 zone  4 u16 net  6 u16 node  8 u16 point
//  10 u8 skip  11 u8 deleted  12..15 unused
struct aka_record : record_bytes<16> {
  TV_REC_U16(number, 0)
  TV_REC_ADDRESS(2)
  TV_REC_U8(skip, 10)
  TV_REC_U8(deleted, 11)
};

static_assert(sizeof(area_file_header) == 16 && sizeof(node_file_header) == 64);
static_assert(sizeof(drops_file_header) == 8 && sizeof(aka_file_header) == 14);
static_assert(sizeof(area_record) == 384 && sizeof(area_index_entry) == 32);
static_assert(sizeof(node_record) == 64 && sizeof(feed_record) == 64 && sizeof(address_index_entry) == 24);
static_assert(sizeof(drop_block_head) == 8 && sizeof(drop_entry) == 8 && sizeof(aka_record) == 16);

// True when the two addresses' four parts are equal.
template <class A, class B>
bool same_address(const A& a, const B& b) {
  return a.zone() == b.zone() && a.net() == b.net() && a.node() == b.node() && a.point() == b.point();
}

// Tags compare letter by letter with letters folded to one case, up to and
// including the terminating NUL: a prefix of a tag does not match it.
inline bool tag_equal(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace tv
