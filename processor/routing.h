// Where a file of an area goes, for received and hatched files alike: the
// area's links and feed, the own address, the receivers put into SEEN-BY,
// the sends with their log lines and the byte counters.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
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
// aka_work: an AKA that is missing or deleted gives AKA 1 (logged with
// the area's `tag`), and AKA 1 missing as well the configured main
// address. Failed when AKAS.DAT cannot be read.
lookup<std::string> own_address_read(processor_state& s, uint16_t number, std::string_view tag);

// The address texts of the route's receivers: the feed when it receives
// and `to_feed` is set, and the nodes unless the area has "No Downlinks".
std::set<std::string> route_addresses(const processor_state& s, const area_record& area, const area_route& route,
                                      bool to_feed);

// Sends the file at `data_path` with tic_out: to the feed when it
// receives and `to_feed` is set (its address added to SEEN-BY, the
// area's password, a TIC always attached), then, unless the area has "No
// Downlinks", to each receiver with its password and "Send Tic". Each
// send writes its "sent to" line, or the line that it failed; each node
// sent to has `length` added to its byte counter. The feed's counter is
// not changed. With `held` (what a stopped run already sent of this
// file), a receiver that holds the file's attach (and, with "Send Tic",
// the TIC of this area's file) is not sent it again, and one that holds
// only its TIC gets the file's attach alone.
void route_send(processor_state& s, const area_record& area, const area_route& route, bool to_feed,
                const std::string& data_path, const tic_record* received, uint32_t length,
                const attaches_held* held = nullptr);

// Adds `bytes` to the byte counter of each listed node, or of the area, in
// one pass over the record file under its update lock, each record read
// again there so that a change made meanwhile stays; a deleted record, or
// a number without an index entry, is left as it is. False (logged) when a
// file cannot be read or written.
bool node_bytes_add(store_state& s, const std::vector<uint16_t>& numbers, uint32_t bytes);
bool area_bytes_add(store_state& s, uint32_t number, uint32_t bytes);

}  // namespace tv
