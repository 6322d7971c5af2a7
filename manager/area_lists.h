// The two area lists over AREAS.IDX, by tag: one area chosen, or any
// number tagged. The area editor, the re-assignment, the NA import and
// the links editor choose their areas with them.
#pragma once

#include <cstdint>
#include <vector>

#include "manager/manager_state.h"

namespace tv {

// The number of the area chosen, or 0; then area_pick_flags says whether
// the list was left with Esc or AREAS.IDX could not be read (an error
// window named it), and neither when no live area was there to list.
uint32_t area_pick(sm_state& s);
// The numbers of the tagged areas in the order they were tagged; empty
// when nothing was tagged, listed or read (area_pick_flags as above).
std::vector<uint32_t> area_pick_multi(sm_state& s);
// True when the last area list was left with Esc.
inline bool area_pick_escaped(const sm_state& s) { return s.area_pick_flags.escaped; }

// The list-open callbacks: title and prompt of the single and the tag list.
void area_pick_open();
void area_tag_open();

}  // namespace tv
