// Fixed-size records kept as their bytes, with named little-endian
// fields at their offsets: a record read from a file is written back byte
// for byte, and only the codec knows where a field lies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/address.h"
#include "lib/bytes.h"

namespace tv {

// The bytes of one record as they lie in the file.
template <size_t N>
struct record_bytes {
  static constexpr size_t size = N;
  std::array<uint8_t, N> raw{};
  uint8_t* data() { return raw.data(); }
  const uint8_t* data() const { return raw.data(); }
  void clear() { raw.fill(0); }

 protected:
  // True when `i` names one of `count` elements of an array field.
  static constexpr bool index_ok(int i, int count) { return i >= 0 && i < count; }
};

// Each field macro declares the field's offset and width once, as
// `name_offset` and `name_width`, checks at compile time that the field
// ends inside the record, and derives the accessors from those two.
#define TV_REC_SCALAR(type, getter, putter, name, off)                         \
  static constexpr size_t name##_offset = (off);                               \
  static constexpr size_t name##_width = sizeof(type);                         \
  static_assert(name##_offset + name##_width <= size, "field beyond record");  \
  type name() const { return getter(raw.data() + name##_offset); }             \
  void set_##name(type v) { putter(raw.data() + name##_offset, v); }
#define TV_REC_U8(name, off) TV_REC_SCALAR(uint8_t, get_u8, put_u8, name, off)
#define TV_REC_U16(name, off) TV_REC_SCALAR(uint16_t, get_u16, put_u16, name, off)
#define TV_REC_I16(name, off) TV_REC_SCALAR(int16_t, get_i16, put_i16, name, off)
#define TV_REC_U32(name, off) TV_REC_SCALAR(uint32_t, get_u32, put_u32, name, off)
#define TV_REC_I32(name, off) TV_REC_SCALAR(int32_t, get_i32, put_i32, name, off)
#define TV_REC_F32(name, off) TV_REC_SCALAR(float, get_f32, put_f32, name, off)
// A text field of `width` bytes read and written by `getter` and `putter`
// (which take the field's start and width).
#define TV_REC_TEXT_BY(getter, putter, name, off, width)                               \
  static constexpr size_t name##_offset = (off);                                       \
  static constexpr size_t name##_width = (width);                                      \
  static_assert(name##_offset + name##_width <= size, "field beyond record");          \
  std::string name() const { return getter(raw.data() + name##_offset, name##_width); } \
  void set_##name(std::string_view v) { putter(raw.data() + name##_offset, name##_width, v); }
#define TV_REC_TEXT(name, off, width) TV_REC_TEXT_BY(get_text, put_text, name, off, width)
// A text field that may fill its whole width, without a terminating NUL.
#define TV_REC_TEXT_WHOLE(name, off, width) TV_REC_TEXT_BY(get_text, put_text_whole, name, off, width)
// A 4D address: zone, net, node and point, with the whole address too.
#define TV_REC_ADDRESS(off)                                                     \
  TV_REC_U16(zone, (off))                                                       \
  TV_REC_U16(net, (off) + 2)                                                    \
  TV_REC_U16(node, (off) + 4)                                                   \
  TV_REC_U16(point, (off) + 6)                                                  \
  fido_address address() const { return {zone(), net(), node(), point()}; }    \
  void set_address(const fido_address& a) {                                     \
    set_zone(a.zone);                                                           \
    set_net(a.net);                                                             \
    set_node(a.node);                                                           \
    set_point(a.point);                                                         \
  }

// Array fields: `count` elements of `width` bytes, `stride` bytes apart
// from `base` (declared once as name_base, name_stride, name_width,
// name_count). An index outside 0..count-1 reads "" or 0, and a set
// with it changes nothing and returns false.
#define TV_REC_ARRAY_LAYOUT(name, base, stride, width, count)                                       \
  static constexpr size_t name##_base = (base);                                                     \
  static constexpr size_t name##_stride = (stride);                                                 \
  static constexpr size_t name##_width = (width);                                                   \
  static constexpr int name##_count = (count);                                                      \
  static_assert(name##_count > 0 && name##_stride >= name##_width, "array elements overlap");       \
  static_assert(name##_base + name##_stride * (name##_count - 1) + name##_width <= size,            \
                "last element beyond record");                                                      \
  static constexpr size_t name##_offset_of(int i) { return name##_base + name##_stride * static_cast<size_t>(i); }
#define TV_REC_TEXT_ARRAY(name, base, stride, width, count)                                         \
  TV_REC_ARRAY_LAYOUT(name, base, stride, width, count)                                             \
  std::string name(int i) const {                                                                   \
    return index_ok(i, name##_count) ? get_text(raw.data() + name##_offset_of(i), name##_width) : std::string(); \
  }                                                                                                 \
  bool set_##name(int i, std::string_view v) {                                                      \
    if (!index_ok(i, name##_count)) return false;                                                   \
    put_text(raw.data() + name##_offset_of(i), name##_width, v);                                    \
    return true;                                                                                    \
  }
#define TV_REC_U8_ARRAY(name, base, count)                                                          \
  TV_REC_ARRAY_LAYOUT(name, base, 1, 1, count)                                                      \
  uint8_t name(int i) const { return index_ok(i, name##_count) ? get_u8(raw.data() + name##_offset_of(i)) : 0; } \
  bool set_##name(int i, uint8_t v) {                                                               \
    if (!index_ok(i, name##_count)) return false;                                                   \
    put_u8(raw.data() + name##_offset_of(i), v);                                                    \
    return true;                                                                                    \
  }

}  // namespace tv
