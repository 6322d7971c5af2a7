// Microsoft Binary Format reals: golden bytes, round trips over the
// limits, rounding, saturation and the conversion to whole numbers.
#include "lib/mbf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace tv {
namespace {

// Exponent byte FF stands for 2^(255-129) = 2^126, and 24 set significand bits give 2 - 2^-23. A
// float reaches twice as far, so the values between the two limits have to saturate.
const float kMbfMax = std::ldexp(2.0f - std::ldexp(1.0f, -23), 126);  // FF FF 7F FF
// Exponent byte 01 stands for 2^(1-129) = 2^-128. That lies below IEEE's smallest normal float,
// 2^-126, so a float holds it as a subnormal, though still exactly.
const float kMbfMin = std::ldexp(1.0f, -128);                         // 00 00 00 01

// Each row is checked in both directions, through float and through double. 5.0 shows the layout:
// it is 1.25 * 2^2, so the exponent byte is 129 + 2 = 0x83, and the fraction .25 is bit 0x20 of
// the third byte, whose top bit is the sign. The leading 1 of the significand is not stored.
TEST(Mbf, SingleGoldenBytes) {
  struct Case {
    mbf_single bytes;
    float value;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x81}, 1.0f},
      {{0x00, 0x00, 0x80, 0x81}, -1.0f},
      {{0x00, 0x00, 0x20, 0x83}, 5.0f},
      {{0x00, 0x00, 0x00, 0x80}, 0.5f},
      {{0x00, 0x00, 0x40, 0x83}, 6.0f},
      {{0x40, 0xC5, 0x6A, 0x92}, 240405.0f},  // a reply date as the BBS wrote it
      {{0x00, 0x00, 0x80, 0xA0}, -2147483648.0f},
      {{0xFF, 0xFF, 0x7F, 0xFF}, kMbfMax},
      {{0xFF, 0xFF, 0xFF, 0xFF}, -kMbfMax},
      {{0x00, 0x00, 0x00, 0x01}, kMbfMin},
      {{0x00, 0x00, 0x00, 0x02}, std::ldexp(1.0f, -127)},
      {{0x00, 0x00, 0x00, 0x03}, std::ldexp(1.0f, -126)},  // IEEE's smallest normal
      {{0x00, 0x00, 0x00, 0x00}, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(mbf_to_float(c.bytes), c.value);
    EXPECT_EQ(float_to_mbf(c.value), c.bytes);
    EXPECT_EQ(mbf_to_double(c.bytes), static_cast<double>(c.value));
    // The float widens to double without loss, so this path has to give the same four bytes.
    EXPECT_EQ(double_to_mbf(c.value), c.bytes);
  }
  // Exponent 0 is zero whatever the mantissa and sign bytes say.
  EXPECT_EQ(mbf_to_float({0x12, 0x34, 0xD6, 0x00}), 0.0f);
  EXPECT_EQ(mbf_to_double({0x12, 0x34, 0xD6, 0x00}), 0.0);
}

TEST(Mbf, SingleRoundTripKeepsEveryValueInRange) {
  // Both formats carry 24 significant bits, so nothing may be lost in range: 16777215 is 2^24 - 1
  // and uses them all. The values near 2^-128 are float subnormals, with fewer bits than MBF
  // offers there.
  const float values[] = {1.0f, -1.0f, 0.1f, -3.14159265f, 16777215.0f, -16777215.0f, 1e-38f, 1e38f,
                          kMbfMax, -kMbfMax, kMbfMin, -kMbfMin, std::ldexp(1.5f, -127), std::ldexp(1.75f, -128),
                          std::nextafter(kMbfMin, 1.0f)};
  for (float v : values) {
    SCOPED_TRACE(v);
    EXPECT_EQ(mbf_to_float(float_to_mbf(v)), v);
    EXPECT_EQ(static_cast<float>(mbf_to_double(double_to_mbf(v))), v);
  }
}

// Too large a magnitude becomes the largest one with its sign kept. 2^-129 would need exponent
// byte 0, which already means zero, so it and anything smaller give zero, as does NaN.
TEST(Mbf, SingleOutOfRangeSaturatesOrGivesZero) {
  const mbf_single largest{0xFF, 0xFF, 0x7F, 0xFF}, most_negative{0xFF, 0xFF, 0xFF, 0xFF}, zero{};
  struct Case {
    const char* name;
    float value;
    mbf_single want;
  } cases[] = {
      {"2^127", std::ldexp(1.0f, 127), largest},
      {"largest float", std::numeric_limits<float>::max(), largest},
      {"-largest float", -std::numeric_limits<float>::max(), most_negative},
      {"infinity", std::numeric_limits<float>::infinity(), largest},
      {"-infinity", -std::numeric_limits<float>::infinity(), most_negative},
      {"2^-129", std::ldexp(1.0f, -129), zero},
      {"smallest subnormal", std::numeric_limits<float>::denorm_min(), zero},
      {"NaN", std::numeric_limits<float>::quiet_NaN(), zero},
      {"-0.0", -0.0f, zero},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The comparison is on bytes, so the -0.0 row also demands a clear sign bit; comparing floats
    // would not show the difference.
    EXPECT_EQ(float_to_mbf(c.value), c.want);
  }
}

TEST(Mbf, RoundsToNearestWhereBitsAreLost) {
  // MBF's two smallest exponents land among IEEE's subnormals, which hold
  // one or two bits fewer: ties go to even.
  EXPECT_EQ(mbf_to_float({0x01, 0x00, 0x00, 0x01}), kMbfMin);                                  // 1/4 down
  // Float subnormals lie 2^-149 apart, while MBF mantissas at exponent 1 step by 2^-151. Mantissa
  // 3 is therefore 3/4 of a float step above 2^-128 and goes up to the next float.
  EXPECT_EQ(mbf_to_float({0x03, 0x00, 0x00, 0x01}), std::nextafter(kMbfMin, 1.0f));            // 3/4 up
  // At exponent 2 the MBF step is 2^-150, exactly half a float step.
  EXPECT_EQ(mbf_to_float({0x01, 0x00, 0x00, 0x02}), std::ldexp(1.0f, -127));                    // tie, even
  // 8388609 is 2^23 + 1, the full significand with its leading 1; a double has room for it, so no
  // rounding takes place.
  EXPECT_EQ(mbf_to_double({0x01, 0x00, 0x00, 0x01}), std::ldexp(8388609.0, -151));              // exact
  // From a double, rounding at 24 bits, carrying into the exponent.
  EXPECT_EQ(double_to_mbf(1.0 + std::ldexp(1.0, -24)), float_to_mbf(1.0f));                     // tie, even
  // This is a tie as well, halfway between 1 + 2^-23 and 1 + 2^-22. The second has the even last
  // bit, so here the tie goes up.
  EXPECT_EQ(double_to_mbf(1.0 + std::ldexp(3.0, -24)), float_to_mbf(1.0f + std::ldexp(1.0f, -22)));
  EXPECT_EQ(double_to_mbf(2.0 - std::ldexp(1.0, -30)), (mbf_single{0x00, 0x00, 0x00, 0x82}));  // 2.0
  // Rounding up would carry past exponent FF to 2^127, so the result has to saturate instead of
  // wrapping to exponent 0.
  EXPECT_EQ(double_to_mbf(std::ldexp(2.0 - std::ldexp(1.0, -30), 126)), (mbf_single{0xFF, 0xFF, 0x7F, 0xFF}));
  // The value is just under 2^-128 and rounds up to it. The test for too small must therefore look
  // at the rounded value, or this would become zero.
  EXPECT_EQ(double_to_mbf(std::ldexp(2.0 - std::ldexp(1.0, -30), -129)), (mbf_single{0x00, 0x00, 0x00, 0x01}));
}

// The eight-byte form has the same exponent byte and range but 55 stored fraction bits to IEEE's
// 52. A double thus fits without loss, and only the way back can drop bits.
TEST(Mbf, DoubleGoldenBytesAndRoundTrip) {
  EXPECT_EQ(double_to_mbf_double(1.0), (mbf_double{0, 0, 0, 0, 0, 0, 0x00, 0x81}));
  EXPECT_EQ(double_to_mbf_double(-1.0), (mbf_double{0, 0, 0, 0, 0, 0, 0x80, 0x81}));
  EXPECT_EQ(double_to_mbf_double(5.0), (mbf_double{0, 0, 0, 0, 0, 0, 0x20, 0x83}));
  EXPECT_EQ(double_to_mbf_double(0.0), mbf_double{});
  EXPECT_EQ(mbf_double_to_double({1, 2, 3, 4, 5, 6, 7, 0}), 0.0);

  const double largest = std::ldexp(2.0 - std::ldexp(1.0, -52), 126);
  const double values[] = {1.0, -1.0, 0.1, -3.141592653589793, 1e30, -1e-30, 4294967295.0,
                           std::ldexp(1.0, -128), -std::ldexp(1.0, -128), largest, -largest};
  for (double v : values) {
    SCOPED_TRACE(v);
    EXPECT_EQ(mbf_double_to_double(double_to_mbf_double(v)), v);
  }
  // The smallest and largest MBF doubles, with every mantissa bit set: the
  // three bits below IEEE's 52 are cut.
  EXPECT_EQ(mbf_double_to_double({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}), largest);
  EXPECT_EQ(mbf_double_to_double({0x07, 0, 0, 0, 0, 0, 0x00, 0x01}), std::ldexp(1.0, -128));
  // 0x08 is the lowest bit that survives, worth 8 * 2^-55 = 2^-52 of the significand. The row
  // above sets the three bits below it, which vanish.
  EXPECT_EQ(mbf_double_to_double({0x08, 0, 0, 0, 0, 0, 0x80, 0x01}), -std::ldexp(1.0 + std::ldexp(1.0, -52), -128));
}

TEST(Mbf, DoubleOutOfRangeSaturatesOrGivesZero) {
  // Saturation sets all 55 fraction bits. Converting the largest in-range double would leave the
  // lowest three clear and end in 0xF8.
  const mbf_double largest{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF};
  const mbf_double most_negative{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(double_to_mbf_double(std::ldexp(1.0, 127)), largest);
  EXPECT_EQ(double_to_mbf_double(-1e300), most_negative);
  EXPECT_EQ(double_to_mbf_double(std::numeric_limits<double>::infinity()), largest);
  EXPECT_EQ(double_to_mbf_double(std::ldexp(1.0, -129)), mbf_double{});
  EXPECT_EQ(double_to_mbf_double(std::numeric_limits<double>::denorm_min()), mbf_double{});
  EXPECT_EQ(double_to_mbf_double(std::numeric_limits<double>::quiet_NaN()), mbf_double{});
  EXPECT_EQ(double_to_mbf(1e300), (mbf_single{0xFF, 0xFF, 0x7F, 0xFF}));
  EXPECT_EQ(double_to_mbf(-1e-300), mbf_single{});
}

// -2.75 must give -2, where rounding down would give -3. -2^31 fits exactly, while 2^31, the same
// bytes without the sign bit, is one too many and saturates.
TEST(Mbf, ToLongTruncatesTowardZeroAndSaturates) {
  const int32_t max = std::numeric_limits<int32_t>::max(), min = std::numeric_limits<int32_t>::min();
  struct Case {
    const char* name;
    mbf_single bytes;
    int32_t want;
  } cases[] = {
      {"5.0", {0x00, 0x00, 0x20, 0x83}, 5},
      {"0.5", {0x00, 0x00, 0x00, 0x80}, 0},
      {"zero", {0x00, 0x00, 0x00, 0x00}, 0},
      {"tiny exponent", {0x00, 0x00, 0x00, 0x10}, 0},
      {"-5.0", {0x00, 0x00, 0xA0, 0x83}, -5},
      {"2.75", float_to_mbf(2.75f), 2},
      {"-2.75", float_to_mbf(-2.75f), -2},
      {"16777215", float_to_mbf(16777215.0f), 16777215},
      {"2^30", float_to_mbf(1073741824.0f), 1073741824},
      {"-2^31", {0x00, 0x00, 0x80, 0xA0}, min},
      {"2^31", {0x00, 0x00, 0x00, 0xA0}, max},
      {"1e20", float_to_mbf(1e20f), max},
      {"-1e20", float_to_mbf(-1e20f), min},
      {"largest", {0xFF, 0xFF, 0x7F, 0xFF}, max},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mbf_to_long(c.bytes), c.want);
    // A double holds any MBF single exactly, so each row also serves the eight-byte conversion
    // with the same expected result.
    double value = mbf_to_double(c.bytes);
    EXPECT_EQ(mbf_double_to_long(double_to_mbf_double(value)), c.want);
  }
  // A fraction far below IEEE's precision does not reach the whole part.
  EXPECT_EQ(mbf_double_to_long({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x82}), 3);
}

}  // namespace
}  // namespace tv
