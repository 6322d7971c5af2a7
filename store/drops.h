// The area links in DROPS.DAT: one drop block per area listing the
// numbers of the nodes linked to it.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/lookup.h"
#include "store/store_state.h"

namespace tv {

// Every change of DROPS.DAT is made under a lock on AREAS.DAT; the
// rewrites copy the file into a temporary file beside it and rename that
// over it, so a failed rewrite leaves the old file as it was (result 0).
// Every refusal is logged with the file and the reason.

// Links every listed node to every listed area that has a block; a node
// already linked is not added again. 1 when done (also when nothing
// changed); 0 when DROPS.DAT cannot be read or rewritten, or when a block
// would hold more links than its count can say (nothing is written).
int drops_add(store_state& s, const std::vector<uint32_t>& areas, const std::vector<uint16_t>& nodes);
// Removes every listed node from the blocks of the listed areas.
int drops_remove(store_state& s, const std::vector<uint32_t>& areas, const std::vector<uint16_t>& nodes);
// Appends an empty block for `area` unless it has one (in place). 1 when
// the file could be opened and, if needed, written.
int drop_block_add(store_state& s, uint32_t area);
// Removes the block of `area` with its links.
int drop_block_remove(store_state& s, uint32_t area);
// Appends an empty block for every listed area that has none; 1 at once
// for an empty list.
int drop_block_add_list(store_state& s, const std::vector<uint32_t>& areas);
// Removes the blocks of the listed areas with their links; 1 at once for
// an empty list.
int drop_block_remove_list(store_state& s, const std::vector<uint32_t>& areas);
// The node numbers of the area's block in link order; {0} for a block
// without links; none when DROPS.DAT was read and has no block for the
// area; failed when it cannot be opened or read.
lookup<std::vector<uint16_t>> drops_of_area(store_state& s, uint32_t area);
// Removes `node` from every block, before its number is handed to a new
// node. 1 when done or when there is no DROPS.DAT to hold links.
int drops_unlink_node(store_state& s, uint16_t node);
// Removes every link of `area`'s block (the block stays), before its
// number is handed to a new area. 1 when done or when there is no
// DROPS.DAT to hold links.
int drops_unlink_area(store_state& s, uint32_t area);

}  // namespace tv
