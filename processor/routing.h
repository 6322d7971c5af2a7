// Where a file of an area goes, for received and hatched files alike: the
// area's links and feed, the own address, the receivers put into SEEN-BY,
// the sends with their log lines and the byte counters.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/lookup.h"
#include "processor/processor_state.h"
#include "processor/tic.h"
#include "processor/tic_send.h"
#include "store/records.h"
#include "store/store_state.h"

namespace tv {

// The receivers of one file in its area.
struct area_route {
  bool has_block = false;        // DROPS.DAT has a block for the area
  std::vector<uint16_t> linked;  // the block's node numbers in link order, 0 left out
  bool has_feed = false;         // the area's feed exists and is live; it is in feed_work
  bool feed_receives = false;    // a hatch lane whose live feed has flag S
  std::vector<node_record> receivers;  // the linked nodes the file goes to, in link order
};

// Reads the area's links and its feed (into feed_work). The path of the
// file that could not be read, or none.
std::optional<std::string> route_read(processor_state& s, const area_record& area, area_route& route);

// Unless the area has "No Downlinks", chooses the receivers among the
// linked nodes: a deleted node, a node with flag V, a number without a
// node and a node that `skip` names (with its address text) are left out;
// each receiver's address text is appended to tic_out's SEEN-BY, which is
// allocated here. The path of the file that could not be read, or none.
using route_skip = std::function<bool(const node_record& node, const std::string& address)>;
std::optional<std::string> route_receivers(processor_state& s, const area_record& area, area_route& route,
                                           const route_skip& skip = nullptr);

// Appends `text` to the record's SEEN-BY: into its first empty entry, or
// as a new one when the list is full.
void seenby_append(tic_record& out, const std::string& text);

// The own address text of an area whose AKA is `number`, with the AKA in
// aka_work: an AKA that is missing or deleted gives AKA 1, and AKA 1
// missing as well the configured main address (logged with the area's
// `tag` and the address used). Failed when AKAS.DAT cannot be read.
lookup<std::string> own_address_read(processor_state& s, uint16_t number, std::string_view tag);

// The records of the nodes `numbers` through one pass over NODES.IDX and
// NODES.DAT as kept for the run, in order; a number without an index entry (and
// 0) gives none. Failed when a file cannot be read.
lookup<std::vector<node_record>> nodes_read(store_state& s, const std::vector<uint16_t>& numbers);

// Adds `bytes` to the byte counter of each listed node, or of the area, in
// one pass over the record file under its update lock, each record read
// again there so that a change made meanwhile stays; a deleted record, or
// a number without an index entry, is left as it is. False (logged) when a
// file cannot be read or written.
bool node_bytes_add(store_state& s, const std::vector<uint16_t>& numbers, uint32_t bytes);
bool area_bytes_add(store_state& s, uint32_t number, uint32_t bytes);

// One byte counter to add to: its record's number and, when a run that
// stopped announced the add, the value the counter held before it.
struct counter_add {
  uint32_t number = 0;
  std::optional<uint32_t> before;
};
// What became of each counter of an add.
enum class counter_outcome {
  added,        // the bytes were added now
  found_added,  // an announced add: the counter holds its value plus the bytes
  changed,      // an announced add: the counter holds neither; taken as added
  absent,       // deleted, or no such record: nothing is added
};
// Hears, under the update lock and before the first write, the number and
// the value read of every counter to be written now; false writes nothing.
using counter_notice = std::function<bool(const std::vector<std::pair<uint32_t, uint32_t>>& values)>;
// node_bytes_add and area_bytes_add with these: an announced add is made
// only when the counter still holds the value then read. What became of
// each, in order; none (logged) when a file cannot be read, locked or
// written, or `notice` refused.
std::optional<std::vector<counter_outcome>> node_counters_add(store_state& s, const std::vector<counter_add>& adds,
                                                              uint32_t bytes, const counter_notice& notice = {});
std::optional<std::vector<counter_outcome>> area_counters_add(store_state& s, const std::vector<counter_add>& adds,
                                                              uint32_t bytes, const counter_notice& notice = {});

}  // namespace tv
