// Conversions between Microsoft Binary Format reals and IEEE 754.
#include "lib/mbf.h"

#include <limits>

namespace tv {
namespace {

constexpr uint64_t kMant55 = (uint64_t{1} << 55) - 1;

uint32_t single_word(const mbf_single& v) {
  return static_cast<uint32_t>(v[0]) | (static_cast<uint32_t>(v[1]) << 8) | (static_cast<uint32_t>(v[2]) << 16) |
         (static_cast<uint32_t>(v[3]) << 24);
}

mbf_single single_bytes(uint32_t w) {
  return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16),
          static_cast<uint8_t>(w >> 24)};
}

uint64_t double_word(const mbf_double& v) {
  uint64_t w = 0;
  for (int i = 7; i >= 0; --i) w = (w << 8) | v[i];
  return w;
}

mbf_double double_bytes(uint64_t w) {
  mbf_double v;
  for (int i = 0; i < 8; ++i) v[i] = static_cast<uint8_t>(w >> (8 * i));
  return v;
}

uint64_t ieee_bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

double ieee_value(uint64_t b) {
  double d;
  std::memcpy(&d, &b, sizeof d);
  return d;
}

int32_t saturate(int64_t magnitude, bool negative) {
  int64_t v = negative ? -magnitude : magnitude;
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

double mbf_to_double(const mbf_single& v) {
  uint32_t w = single_word(v);
  uint32_t exponent = w >> 24;
  if (exponent == 0) return 0.0;
  bool negative = (w & 0x00800000u) != 0;
  // MBF's 1.m x 2^(e-129) is IEEE's exponent e - 129 + 1023; the 23
  // mantissa bits move up to the top of IEEE's 52.
  uint64_t bits = (uint64_t{negative} << 63) | (uint64_t{exponent + 894} << 52) |
                  (uint64_t{w & 0x007FFFFFu} << 29);
  return ieee_value(bits);
}

// Every MBF single is exact as a double; the conversion to float rounds
// only in the subnormal range.
float mbf_to_float(const mbf_single& v) { return static_cast<float>(mbf_to_double(v)); }

mbf_single double_to_mbf(double d) {
  uint64_t bits = ieee_bits(d);
  uint32_t sign = static_cast<uint32_t>(bits >> 63) << 23;
  int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const mbf_single largest = single_bytes(0xFF000000u | sign | 0x007FFFFFu);
  if (exponent == 0x7FF) return fraction ? mbf_single{} : largest;  // NaN, infinity
  if (exponent == 0) return mbf_single{};  // zero, and subnormals far below MBF's range
  uint64_t mantissa = (uint64_t{1} << 52) | fraction;
  uint64_t kept = mantissa >> 29, rest = mantissa & ((uint64_t{1} << 29) - 1);
  const uint64_t half = uint64_t{1} << 28;
  if (rest > half || (rest == half && (kept & 1))) ++kept;
  int mbf_exponent = exponent - 894;
  if (kept == (uint64_t{1} << 24)) {
    kept >>= 1;
    ++mbf_exponent;
  }
  if (mbf_exponent < 1) return mbf_single{};
  if (mbf_exponent > 255) return largest;
  return single_bytes((static_cast<uint32_t>(mbf_exponent) << 24) | sign | (static_cast<uint32_t>(kept) & 0x007FFFFFu));
}

// A float is exact as a double, so this is one rounding at most, and none
// within MBF's range.
mbf_single float_to_mbf(float v) { return double_to_mbf(static_cast<double>(v)); }

double mbf_double_to_double(const mbf_double& v) {
  uint64_t w = double_word(v);
  uint64_t exponent = w >> 56;
  if (exponent == 0) return 0.0;
  uint64_t negative = (w >> 55) & 1;
  return ieee_value((negative << 63) | ((exponent + 894) << 52) | ((w & kMant55) >> 3));
}

mbf_double double_to_mbf_double(double d) {
  uint64_t bits = ieee_bits(d);
  uint64_t sign = (bits >> 63) << 55;
  int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const mbf_double largest = double_bytes((uint64_t{0xFF} << 56) | sign | kMant55);
  if (exponent == 0x7FF) return fraction ? mbf_double{} : largest;
  if (exponent == 0) return mbf_double{};
  int mbf_exponent = exponent - 894;
  if (mbf_exponent < 1) return mbf_double{};
  if (mbf_exponent > 255) return largest;
  return double_bytes((static_cast<uint64_t>(mbf_exponent) << 56) | sign | (fraction << 3));
}

int32_t mbf_to_long(const mbf_single& v) {
  uint32_t w = single_word(v);
  int exponent = static_cast<int>(w >> 24);
  if (exponent < 0x81) return 0;  // magnitudes below 1, and zero
  bool negative = (w & 0x00800000u) != 0;
  int64_t mantissa = 0x00800000 | (w & 0x007FFFFF);
  // The mantissa with its leading 1 is the value times 2^(152 - exponent).
  int shift = 152 - exponent;
  if (shift >= 0) return saturate(mantissa >> shift, negative);
  if (exponent > 160) return saturate(int64_t{1} << 40, negative);
  return saturate(mantissa << -shift, negative);
}

int32_t mbf_double_to_long(const mbf_double& v) {
  uint64_t w = double_word(v);
  int exponent = static_cast<int>(w >> 56);
  if (exponent < 0x81) return 0;
  bool negative = ((w >> 55) & 1) != 0;
  if (exponent > 160) return saturate(int64_t{1} << 40, negative);
  // The 56-bit mantissa is the value times 2^(184 - exponent), at least 2^24.
  uint64_t mantissa = (uint64_t{1} << 55) | (w & kMant55);
  return saturate(static_cast<int64_t>(mantissa >> (184 - exponent)), negative);
}

}  // namespace tv
