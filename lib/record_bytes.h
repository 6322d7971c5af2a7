// Fixed-size records kept as their bytes, with named little-endian
// fields at their offsets: a record read from a file is written back byte
// for byte, and only the codec knows where a field lies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
};

#define TV_REC_U8(name, off)                                  \
  static_assert((off) + 1 <= size, "field beyond record");    \
  uint8_t name() const { return get_u8(raw.data() + (off)); } \
  void set_##name(uint8_t v) { put_u8(raw.data() + (off), v); }
#define TV_REC_U16(name, off)                                   \
  static_assert((off) + 2 <= size, "field beyond record");      \
  uint16_t name() const { return get_u16(raw.data() + (off)); } \
  void set_##name(uint16_t v) { put_u16(raw.data() + (off), v); }
#define TV_REC_U32(name, off)                                   \
  static_assert((off) + 4 <= size, "field beyond record");      \
  uint32_t name() const { return get_u32(raw.data() + (off)); } \
  void set_##name(uint32_t v) { put_u32(raw.data() + (off), v); }
#define TV_REC_TEXT(name, off, width)                                       \
  static_assert((off) + (width) <= size, "field beyond record");            \
  static constexpr size_t name##_width = (width);                           \
  std::string name() const { return get_text(raw.data() + (off), width); } \
  void set_##name(std::string_view v) { put_text(raw.data() + (off), width, v); }
#define TV_REC_ADDRESS(off)     \
  TV_REC_U16(zone, (off))       \
  TV_REC_U16(net, (off) + 2)    \
  TV_REC_U16(node, (off) + 4)   \
  TV_REC_U16(point, (off) + 6)

}  // namespace tv
