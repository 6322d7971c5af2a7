// The area links editor, menu K: link every tagged node to every tagged
// area, remove such links, and list the nodes linked to one area.
#pragma once

#include "manager/manager_state.h"

namespace tv {

// A tagged area without a link block gets an empty one first, so that no
// tagged link is dropped.
void menu_drops_add(sm_state& s);
void menu_drops_delete(sm_state& s);
void menu_drops_list(sm_state& s);

// The list-open callback of the list of an area's nodes.
void drops_list_title();

}  // namespace tv
