// The node and feed stores, NODES.DAT and FEEDS.DAT with their indexes:
// twins over one body, told apart only by file, header and record.
#pragma once

#include <cstdint>

#include "lib/lookup.h"
#include "store/records.h"
#include "store/store_state.h"

namespace tv {

// Look-ups and reads say found, none (the files were read and hold no
// such node) or failed (a file could not be opened or read). Changes
// return 1 or a number when done and 0 when refused; every refusal but
// an unknown number or a null record is logged with its file and reason.

// Rewrites the node under its number and makes it live; 0 when `record`
// is null, the number has no index entry or a file cannot be read or
// written; else 1, or the result of the index rebuild when the entry
// could not be written.
int node_update(store_state& s, node_record* record);
// Stores a new node in the first deleted slot, else under the next number;
// the number is returned and stored into the record. A reused number is
// first unlinked from every area, so the new node inherits no links.
// 0 when nothing was stored.
uint16_t node_add(store_state& s, node_record* record);
// Reads node `number`, deleted or not; found when a whole record was read.
lookup_status node_read(store_state& s, node_record* out, uint16_t number);
// Marks node `number` deleted; 0 when it has no index entry or cannot be
// changed, else as node_update.
int node_delete(store_state& s, uint16_t number);
// The first live node with the address of `record`, read into it, with
// its number; `record` is unchanged unless found.
lookup<uint16_t> node_find_by_address(store_state& s, node_record* record);
// The number of the first deleted index entry.
lookup<uint16_t> node_free_slot(store_state& s);
// The offset in NODES.DAT of node `number`, deleted or not.
lookup<uint32_t> node_offset(store_state& s, uint16_t number);

// The feed twins: the same contracts on FEEDS.DAT and FEEDS.IDX (a reused
// feed number has no links to drop).
int feed_update(store_state& s, feed_record* record);
uint16_t feed_add(store_state& s, feed_record* record);
lookup_status feed_read(store_state& s, feed_record* out, uint16_t number);
int feed_delete(store_state& s, uint16_t number);
lookup<uint16_t> feed_find_by_address(store_state& s, feed_record* record);
lookup<uint16_t> feed_free_slot(store_state& s);
lookup<uint32_t> feed_offset(store_state& s, uint16_t number);

}  // namespace tv
