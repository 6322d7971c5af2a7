// Address text in both directions.
#include "lib/address.h"

#include "lib/format.h"

namespace tv {

// Formats addresses and parses them back; the parser goes by the order of the tokens and ignores
// which separator stood between them.
std::string addr_to_text(uint16_t zone, uint16_t net, uint16_t node, uint16_t point, bool force_point) {
  if (point != 0 || force_point) return fmt("%u:%u/%u.%u", zone, net, node, point);
  return fmt("%u:%u/%u", zone, net, node);
}

fido_address addr_from_text(std::string_view text) {
  uint16_t parts[4] = {0, 0, 0, 0};
  size_t i = 0;
  for (int k = 0; k < 4; ++k) {
    auto is_sep = [&](size_t j) { return text[j] == ':' || text[j] == '/' || text[j] == '.'; };
    while (i < text.size() && is_sep(i)) ++i;
    if (i >= text.size()) break;
    size_t end = i;
    while (end < text.size() && !is_sep(end)) ++end;
    parts[k] = static_cast<uint16_t>(atoi_prefix(text.substr(i, end - i)));
    // Leaves i on the separator for the next pass to skip, so "2::5/9" reads as zone 2, net 5,
    // node 9.
    i = end;
  }
  return fido_address{parts[0], parts[1], parts[2], parts[3]};
}

}  // namespace tv
