// The lists over an index that the editors choose records from: FEEDS.IDX
// and NODES.IDX (address entries) and AREAS.IDX (tags). One builder reads
// the live entries, one runner shows them for one choice or for tagging.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "manager/manager_state.h"

namespace tv {

// What a list was built from: every live entry of the index, in index
// order, as many as the file holds (not the header count): its text
// ("zone:net/node.point" with the point, or the tag) beside its number.
struct index_items {
  enum class outcome { listed, none, failed } result = outcome::none;
  std::vector<std::string> texts;
  std::vector<uint32_t> numbers;
  std::string path;  // the index read
};

index_items feed_items_read(sm_state& s);
index_items node_items_read(sm_state& s);
index_items area_items_read(sm_state& s);

// How one kind of list is shown and what it logs.
struct index_list_spec {
  index_items (*read)(sm_state&) = nullptr;
  std::function<void()> on_open{};  // the title and prompt
  uint16_t debug_unreadable = 0;    // debug line: the index cannot be read
  uint16_t debug_no_memory = 0;     // debug line: no memory for the items
};

// Builds the list and lets the operator choose one entry: its number, or
// 0 with `flags` saying why (Esc; the index could not be read, which an
// error window has said, naming the file; or nothing to list).
uint32_t index_pick(sm_state& s, const index_list_spec& spec, pick_flags& flags);
// The same as a tag list: the numbers of the tagged entries in the order
// they were tagged; empty when nothing was tagged or listed, or after Esc.
std::vector<uint32_t> index_pick_tagged(sm_state& s, const index_list_spec& spec, pick_flags& flags);

// Message `number` (a title) and `prompt` on the open list window.
void list_title_set(uint16_t number, uint16_t prompt);

}  // namespace tv
