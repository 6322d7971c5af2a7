// The changed-field rewrite of an area, node, feed or AKA: the record is
// read again under its file's update lock, the caller sets only what it
// changed into that fresh copy, and it is written back with its index
// entry. Whatever another program wrote meanwhile (byte counters, a
// password changed by netmail) stays, and so does every field the caller
// leaves alone, byte for byte.
#pragma once

#include <cstdint>
#include <functional>

#include "store/records.h"
#include "store/store_state.h"

namespace tv {

enum class rewrite_outcome {
  written,    // the change was written, and the index follows it
  unchanged,  // the change function declined: nothing was written
  none,       // no record has the number (AKAs: among the header count)
  failed,     // a file could not be opened, locked, read or written (logged)
};

// Sets the caller's changes into the record as the file holds it now
// (deleted or not); false leaves the record as it is, unwritten. The
// record's number is kept whatever the function does with it.
template <class R>
using record_change = std::function<bool(R&)>;

// Rewrites record `number` through `change`; a record written is live
// (its deleted byte cleared, as an update does). Failed, logged, also
// when the record was written but its index could be kept current
// neither way, or when the slot the index names holds another number.
rewrite_outcome area_rewrite(store_state& s, uint32_t number, const record_change<area_record>& change);
rewrite_outcome node_rewrite(store_state& s, uint16_t number, const record_change<node_record>& change);
rewrite_outcome feed_rewrite(store_state& s, uint16_t number, const record_change<feed_record>& change);
rewrite_outcome aka_rewrite(store_state& s, uint16_t number, const record_change<aka_record>& change);

}  // namespace tv
