// Microsoft Binary Format reals (single and double) to and from IEEE 754.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace tv {

// Four bytes as they lie in a file: bytes 0 to 2 the mantissa below an
// implied leading 1, bit 7 of byte 2 the sign, byte 3 the exponent with
// bias 129 (exponent byte 0 is zero, whatever the other bytes hold).
using mbf_single = std::array<uint8_t, 4>;
// Eight bytes: byte 7 the exponent (bias 129), bit 7 of byte 6 the sign,
// the 55 bits below it the mantissa.
using mbf_double = std::array<uint8_t, 8>;

inline mbf_single mbf_get(const uint8_t* p) {
  mbf_single v;
  std::memcpy(v.data(), p, v.size());
  return v;
}
inline void mbf_put(uint8_t* p, const mbf_single& v) { std::memcpy(p, v.data(), v.size()); }
inline mbf_double mbf_double_get(const uint8_t* p) {
  mbf_double v;
  std::memcpy(v.data(), p, v.size());
  return v;
}
inline void mbf_double_put(uint8_t* p, const mbf_double& v) { std::memcpy(p, v.data(), v.size()); }

// The value of `v`, rounded to nearest only for MBF's two smallest
// exponents, which fall into IEEE's subnormal range; every other value is
// exact.
float mbf_to_float(const mbf_single& v);
// Exact for every IEEE single of MBF's range. Beyond it: magnitudes above
// the largest MBF value and infinities give the largest with their sign,
// magnitudes below 2^-128 give zero, and so does NaN; -0.0 gives zero.
mbf_single float_to_mbf(float v);

// Exact.
double mbf_to_double(const mbf_single& v);
// Rounded to nearest (ties to even) at 24 bits; out of range as float_to_mbf.
mbf_single double_to_mbf(double v);

// The mantissa is cut from 55 to 52 bits; the exponent always fits.
double mbf_double_to_double(const mbf_double& v);
// Exact (the mantissa is widened); out of range as float_to_mbf, the
// limits being those of the MBF double.
mbf_double double_to_mbf_double(double v);

// The whole part, truncated toward zero; magnitudes below 1 give 0, and
// values beyond the int32 range give its nearest limit.
int32_t mbf_to_long(const mbf_single& v);
int32_t mbf_double_to_long(const mbf_double& v);

}  // namespace tv
