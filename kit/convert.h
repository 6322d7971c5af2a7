// The kit's conversions between numbers and their texts in fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

// The number a text begins with, as atoi reads it (leading blanks, an
// optional sign, digits), held to the signed 16-bit range; 0 when none.
int text_to_int(std::string_view text);
// The number a text begins with, as atol reads it, kept in its low 32
// bits: a field of an unsigned or a 32-bit value takes the bits it holds
// ("70000" as 16 bits is 4464, "-1" as 32 bits 0xFFFFFFFF).
uint32_t text_to_uint(std::string_view text);
// The number a text begins with, as atof reads it; 0 when none.
double text_to_real(std::string_view text);
// A signed 16-bit value right-justified in `width` columns.
std::string int_to_text(int16_t value, int width);
// An unsigned value right-justified in `width` columns.
std::string uint_to_text(uint32_t value, int width);
// A value with `decimals` decimals, right-justified in `width` columns.
std::string real_to_text(double value, int width, int decimals);

}  // namespace tv
