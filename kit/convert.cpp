// Conversions between numbers and field texts.
#include "kit/convert.h"

#include <cstdlib>

#include "lib/format.h"

namespace tv {

// Reading takes the number a text begins with and leaves the rest unreported, so a caller can't
// tell "0" from a text without a number; writing widens the result beyond `width` when the number
// needs more columns.
int text_to_int(std::string_view text) {
  long value = atoi_prefix(text);  // held at the 16-bit limits, never wrapped
  return static_cast<int>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

uint32_t text_to_uint(std::string_view text) { return static_cast<uint32_t>(atoi_prefix(text)); }

double text_to_real(std::string_view text) {
  // strtod needs a terminating zero, which a string_view does not promise, hence the copy.
  std::string s(text);
  return std::strtod(s.c_str(), nullptr);
}

std::string int_to_text(int16_t value, int width) { return fmt("%*d", width, static_cast<int>(value)); }

std::string uint_to_text(uint32_t value, int width) { return fmt("%*u", width, value); }

std::string real_to_text(double value, int width, int decimals) { return fmt("%*.*f", width, decimals, value); }

}  // namespace tv
