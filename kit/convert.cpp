// Conversions between numbers and field texts.
#include "kit/convert.h"

#include <cstdlib>

#include "lib/format.h"

namespace tv {

int text_to_int(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 32768) value = 32768;  // held, never wrapped
  }
  if (negative) value = -value;
  if (value > 32767) value = 32767;
  return static_cast<int>(value);
}

double text_to_real(std::string_view text) {
  std::string s(text);
  return std::strtod(s.c_str(), nullptr);
}

std::string int_to_text(int16_t value, int width) { return fmt("%*d", width, static_cast<int>(value)); }

std::string real_to_text(double value, int width, int decimals) { return fmt("%*.*f", width, decimals, value); }

}  // namespace tv
