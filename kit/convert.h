// The kit's conversions between numbers and their texts in fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

// The number a text begins with, as atoi reads it (leading blanks, an
// optional sign, digits), held to the signed 16-bit range; 0 when none.
int text_to_int(std::string_view text);
// The number a text begins with, as atof reads it; 0 when none.
double text_to_real(std::string_view text);
// A signed 16-bit value right-justified in `width` columns.
std::string int_to_text(int16_t value, int width);
// A value with `decimals` decimals, right-justified in `width` columns.
std::string real_to_text(double value, int width, int decimals);

}  // namespace tv
