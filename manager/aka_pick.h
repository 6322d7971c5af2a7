// The AKA pick list that the AKA fields of every form open with F2.
#pragma once

#include <cstdint>

#include "manager/index_list.h"
#include "manager/manager_state.h"

namespace tv {

// Every live record of AKAS.DAT in file order, as "zone:net/node.point",
// as many as the file holds (not the header count).
index_items aka_items_read(sm_state& s);

// Lets the operator choose one live AKA of AKAS.DAT. Its number, or 0
// when the list was left with Esc, holds nothing (no list is shown) or
// AKAS.DAT could not be read (an error window names it).
uint16_t aka_pick(sm_state& s);

// The list-open callback of the AKA pick list: its title and prompt.
void aka_pick_title();

}  // namespace tv
