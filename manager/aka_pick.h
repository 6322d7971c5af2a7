// The AKA pick list that the AKA fields of every form open with F2.
#pragma once

#include <cstdint>

#include "manager/manager_state.h"

namespace tv {

// Lets the operator choose one live AKA of AKAS.DAT, listed in file order
// as "zone:net/node.point"; the list holds every live record the file
// holds. Its number, or 0 when the list was left with Esc, holds nothing
// (no list is shown) or could not be built (a debug line says why).
uint16_t aka_pick(sm_state& s);

// The list-open callback of the AKA pick list: its title and prompt.
void aka_pick_title();

}  // namespace tv
