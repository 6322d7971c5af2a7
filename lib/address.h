// FidoNet 4D addresses and their text form "zone:net/node.point".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

struct fido_address {
  uint16_t zone = 0, net = 0, node = 0, point = 0;
  friend bool operator==(const fido_address& a, const fido_address& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
  }
};

// "%u:%u/%u.%u", or "%u:%u/%u" when `point` is 0 and `force_point` is not set.
std::string addr_to_text(uint16_t zone, uint16_t net, uint16_t node, uint16_t point, bool force_point = false);
inline std::string addr_to_text(const fido_address& a, bool force_point = false) {
  return addr_to_text(a.zone, a.net, a.node, a.point, force_point);
}

// Splits `text` at every run of ":", "/" and "."; the first four tokens
// are zone, net, node and point, each read as atoi reads (kept to 16
// bits), a missing one 0. No validation: "2/3" is zone 2, net 3.
fido_address addr_from_text(std::string_view text);

}  // namespace tv
