// Layout tables for byte-record tests: each row gives a field's offset and
// width as the format's table states them and the accessors under test;
// check_layout gives every field a value of its own and checks that it
// lands at its offset, touches no other byte and is read back from there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tv::test {

// One row of a layout table. A row without accessors is a stretch of
// bytes that no field covers.
template <class R>
struct layout_row {
  std::string name;
  size_t offset;
  size_t width;
  bool is_text;
  // Stores the value whose encoded bytes are given.
  std::function<void(R&, const std::string&)> store;
  // The value read, as its encoded bytes.
  std::function<std::string(const R&)> load;
};

// Little-endian, written here without the codec under test.
inline uint32_t le_value(const std::string& b) {
  uint32_t v = 0;
  for (size_t i = b.size(); i-- > 0;) v = (v << 8) | static_cast<uint8_t>(b[i]);
  return v;
}
inline std::string le_bytes(uint32_t v, size_t n) {
  std::string b;
  for (size_t i = 0; i < n; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}

template <class T>
T value_from_bytes(const std::string& b) {
  uint32_t u = le_value(b);
  if constexpr (std::is_same_v<T, float>) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
  } else {
    return static_cast<T>(u);
  }
}
template <class T>
std::string bytes_from_value(T v) {
  uint32_t u;
  if constexpr (std::is_same_v<T, float>) {
    std::memcpy(&u, &v, sizeof u);
  } else {
    u = static_cast<std::make_unsigned_t<T>>(v);
  }
  return le_bytes(u, sizeof(T));
}

// A number field of the type its table gives: a codec that declares
// another type does not compile against the row.
template <class T, class R>
layout_row<R> number_row(std::string name, size_t offset, std::function<T(const R&)> get,
                         std::function<void(R&, T)> set) {
  return {std::move(name), offset, sizeof(T), false, [set](R& r, const std::string& b) { set(r, value_from_bytes<T>(b)); },
          [get](const R& r) { return bytes_from_value<T>(get(r)); }};
}
template <class R>
layout_row<R> u8(std::string name, size_t offset, uint8_t (R::*get)() const, void (R::*set)(uint8_t)) {
  return number_row<uint8_t, R>(std::move(name), offset, get, set);
}
template <class R>
layout_row<R> u16(std::string name, size_t offset, uint16_t (R::*get)() const, void (R::*set)(uint16_t)) {
  return number_row<uint16_t, R>(std::move(name), offset, get, set);
}
template <class R>
layout_row<R> i16(std::string name, size_t offset, int16_t (R::*get)() const, void (R::*set)(int16_t)) {
  return number_row<int16_t, R>(std::move(name), offset, get, set);
}
template <class R>
layout_row<R> u32(std::string name, size_t offset, uint32_t (R::*get)() const, void (R::*set)(uint32_t)) {
  return number_row<uint32_t, R>(std::move(name), offset, get, set);
}
template <class R>
layout_row<R> f32(std::string name, size_t offset, float (R::*get)() const, void (R::*set)(float)) {
  return number_row<float, R>(std::move(name), offset, get, set);
}

// A char[width] field. The value stored is longer than the field, so the
// row also checks where the codec cuts it and puts the NUL.
template <class R>
layout_row<R> text_row(std::string name, size_t offset, size_t width, std::function<std::string(const R&)> get,
                       std::function<void(R&, std::string_view)> set) {
  return {std::move(name), offset, width, true,
          [set](R& r, const std::string& b) { set(r, b.substr(0, b.size() - 1) + "overlong"); },
          [get](const R& r) { return get(r) + std::string(1, '\0'); }};
}
template <class R>
layout_row<R> text(std::string name, size_t offset, size_t width, std::string (R::*get)() const,
                   void (R::*set)(std::string_view)) {
  return text_row<R>(std::move(name), offset, width, get, set);
}

// Element i of an array field; its setter must accept the index.
template <class R>
layout_row<R> u8_at(std::string name, size_t offset, int i, uint8_t (R::*get)(int) const,
                    bool (R::*set)(int, uint8_t)) {
  return number_row<uint8_t, R>(
      std::move(name) + "[" + std::to_string(i) + "]", offset, [get, i](const R& r) { return (r.*get)(i); },
      [set, i](R& r, uint8_t v) { EXPECT_TRUE((r.*set)(i, v)) << "index " << i; });
}
template <class R>
layout_row<R> text_at(std::string name, size_t offset, size_t width, int i, std::string (R::*get)(int) const,
                      bool (R::*set)(int, std::string_view)) {
  return text_row<R>(
      std::move(name) + "[" + std::to_string(i) + "]", offset, width, [get, i](const R& r) { return (r.*get)(i); },
      [set, i](R& r, std::string_view v) { EXPECT_TRUE((r.*set)(i, v)) << "index " << i; });
}

template <class R>
layout_row<R> unused(size_t offset, size_t width) {
  return {"unused", offset, width, false, nullptr, nullptr};
}

// The value of field k: bytes that differ from every other field's and
// from one another within the field (so a swapped byte order shows);
// texts fill the field's characters, then the NUL.
inline std::string distinct_value(size_t k, size_t width, bool is_text) {
  std::string b;
  if (is_text) {
    for (size_t j = 0; j + 1 < width; ++j) b += static_cast<char>(0x21 + (k * 7 + j) % 94);
    return b + std::string(1, '\0');
  }
  for (size_t j = 0; j < width; ++j) b += static_cast<char>((k + 1) + 64 * j);
  return b;
}

// The offsets at which two images differ, for a readable failure.
inline std::string differing_offsets(const std::string& got, const std::string& want) {
  std::string out;
  int shown = 0;
  for (size_t i = 0; i < got.size() && i < want.size() && shown < 12; ++i) {
    if (got[i] != want[i]) {
      out += (out.empty() ? "" : " ") + std::to_string(i);
      ++shown;
    }
  }
  if (got.size() != want.size()) out += " (sizes " + std::to_string(got.size()) + "/" + std::to_string(want.size()) + ")";
  return out;
}

template <class R>
std::string image_of(const R& r) {
  return std::string(reinterpret_cast<const char*>(r.data()), R::size);
}

// Checks the rows against each other (they must cover the record's bytes
// in order, each byte once) and then the codec against the rows.
template <class R>
void check_layout(const std::vector<layout_row<R>>& rows) {
  size_t next = 0;
  for (const auto& row : rows) {
    ASSERT_EQ(row.offset, next) << "the table leaves a gap or overlaps before " << row.name;
    next += row.width;
  }
  ASSERT_EQ(next, R::size) << "the table does not end with the record";

  std::string golden(R::size, '\0');
  std::vector<std::string> values;
  for (size_t k = 0; k < rows.size(); ++k) {
    ASSERT_LT(k, 63u);  // distinct_value keeps fields apart up to here
    const auto& row = rows[k];
    values.push_back(row.store ? distinct_value(k, row.width, row.is_text) : std::string());
    golden.replace(row.offset, values[k].size(), values[k]);
  }

  R all{};
  for (size_t k = 0; k < rows.size(); ++k) {
    if (!rows[k].store) continue;
    SCOPED_TRACE(rows[k].name + " at " + std::to_string(rows[k].offset));
    // Alone, the field changes its own bytes and no other.
    R one{};
    rows[k].store(one, values[k]);
    std::string want(R::size, '\0');
    want.replace(rows[k].offset, values[k].size(), values[k]);
    EXPECT_EQ(differing_offsets(image_of(one), want), "");
    rows[k].store(all, values[k]);
  }
  EXPECT_EQ(differing_offsets(image_of(all), golden), "") << "every field set";

  R read{};
  std::memcpy(read.data(), golden.data(), R::size);
  for (size_t k = 0; k < rows.size(); ++k) {
    if (!rows[k].load) continue;
    SCOPED_TRACE(rows[k].name + " at " + std::to_string(rows[k].offset));
    EXPECT_EQ(rows[k].load(read), values[k]);
  }
}

}  // namespace tv::test
