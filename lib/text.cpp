// Small shared text helpers.
#include "lib/text.h"

#include <strings.h>

namespace tv {

std::string printable(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  // The sizes are compared first, so strncasecmp gets a length that holds for both views, neither
  // of which needs a terminating null.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tv
