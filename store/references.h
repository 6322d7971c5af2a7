// Who names an AKA or a feed by its number: the live areas, nodes and
// feeds, and the new-node defaults in memory. A record named this way is
// not to be deleted, since the next add would hand its number to another.
#pragma once

#include <cstdint>
#include <string>

#include "lib/lookup.h"
#include "store/store_state.h"

namespace tv {

struct record_users {
  // Found when every file was read; failed when `unreadable` could not be
  // (the counts are then not to be trusted).
  lookup_status status = lookup_status::found;
  std::string unreadable;
  uint32_t areas = 0;
  uint32_t nodes = 0, feeds = 0;
  bool new_node_defaults = false;
  bool any() const { return areas || nodes || feeds || new_node_defaults; }
};

// The live areas, nodes and feeds whose `aka` is `aka`, and whether the
// new-node defaults in memory name it.
record_users aka_users(store_state& s, uint16_t aka);
// The live areas whose `feed` is `feed`.
record_users feed_users(store_state& s, uint16_t feed);

}  // namespace tv
