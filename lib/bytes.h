// Little-endian field access over byte buffers, and fixed-width text fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace tv {

static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559, "float32 fields are IEEE single");

inline uint8_t get_u8(const uint8_t* p) { return p[0]; }
inline uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t get_i16(const uint8_t* p) { return static_cast<int16_t>(get_u16(p)); }
inline int32_t get_i32(const uint8_t* p) { return static_cast<int32_t>(get_u32(p)); }
inline float get_f32(const uint8_t* p) {
  uint32_t bits = get_u32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

inline void put_u8(uint8_t* p, uint8_t v) { p[0] = v; }
inline void put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put_i16(uint8_t* p, int16_t v) { put_u16(p, static_cast<uint16_t>(v)); }
inline void put_i32(uint8_t* p, int32_t v) { put_u32(p, static_cast<uint32_t>(v)); }
inline void put_f32(uint8_t* p, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  put_u32(p, bits);
}

// A char[width] field: the text up to its first NUL, never beyond the field,
// even when the NUL is missing.
inline std::string get_text(const uint8_t* p, size_t width) {
  size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Stores `text` into a char[width] field: at most width-1 characters, then
// NUL bytes to the end of the field.
inline void put_text(uint8_t* p, size_t width, std::string_view text) {
  if (width == 0) return;
  size_t n = text.size() < width - 1 ? text.size() : width - 1;
  std::memcpy(p, text.data(), n);
  std::memset(p + n, 0, width - n);
}

// Stores `text` into a char[width] field that may be filled to its last
// byte: at most `width` characters, NUL bytes after a shorter text.
inline void put_text_whole(uint8_t* p, size_t width, std::string_view text) {
  size_t n = text.size() < width ? text.size() : width;
  std::memcpy(p, text.data(), n);
  std::memset(p + n, 0, width - n);
}

// A cursor over a byte span whose error sticks: reading past the end
// gives zeros (or "") and sets `ok()` false for good.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  size_t offset() const { return pos_; }
  void seek(size_t pos) {
    if (pos > size_) ok_ = false;
    else pos_ = pos;
  }
  uint8_t u8() { return take(1) ? get_u8(data_ + pos_ - 1) : 0; }
  uint16_t u16() { return take(2) ? get_u16(data_ + pos_ - 2) : 0; }
  int16_t i16() { return take(2) ? get_i16(data_ + pos_ - 2) : 0; }
  uint32_t u32() { return take(4) ? get_u32(data_ + pos_ - 4) : 0; }
  float f32() { return take(4) ? get_f32(data_ + pos_ - 4) : 0.0f; }
  // A char[width] field, read as get_text reads it.
  std::string text(size_t width) { return take(width) ? get_text(data_ + pos_ - width, width) : std::string(); }
  void skip(size_t n) { take(n); }

 private:
  bool take(size_t n) {
    if (!ok_ || size_ - pos_ < n) {
      ok_ = false;
      return false;
    }
    pos_ += n;
    return true;
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// The writing cursor to match ByteReader: a value that does not fit in
// what is left of the span writes nothing and sets `ok()` false for good.
class ByteWriter {
 public:
  ByteWriter(uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  size_t offset() const { return pos_; }
  void seek(size_t pos) {
    if (pos > size_) ok_ = false;
    else pos_ = pos;
  }
  void u8(uint8_t v) {
    if (take(1)) put_u8(data_ + pos_ - 1, v);
  }
  void u16(uint16_t v) {
    if (take(2)) put_u16(data_ + pos_ - 2, v);
  }
  void i16(int16_t v) {
    if (take(2)) put_i16(data_ + pos_ - 2, v);
  }
  void u32(uint32_t v) {
    if (take(4)) put_u32(data_ + pos_ - 4, v);
  }
  void f32(float v) {
    if (take(4)) put_f32(data_ + pos_ - 4, v);
  }
  // A char[width] field, stored as put_text stores it.
  void text(size_t width, std::string_view v) {
    if (take(width)) put_text(data_ + pos_ - width, width, v);
  }
  // `n` zero bytes.
  void zeros(size_t n) {
    if (take(n)) std::memset(data_ + pos_ - n, 0, n);
  }

 private:
  bool take(size_t n) {
    if (!ok_ || size_ - pos_ < n) {
      ok_ = false;
      return false;
    }
    pos_ += n;
    return true;
  }
  uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace tv
