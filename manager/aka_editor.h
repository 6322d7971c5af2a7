// The AKA editor, menu G: add an AKA, edit or delete any but AKA 1, list
// them all. Each change is written to AKAS.DAT at once.
#pragma once

#include "manager/manager_state.h"

namespace tv {

void menu_aka_add(sm_state& s);
void menu_aka_edit(sm_state& s);
// An AKA that a live area, node or feed, or the New Node Defaults in
// memory, still name is not deleted: the next add would hand its number
// to another address.
void menu_aka_delete(sm_state& s);
void menu_aka_list(sm_state& s);

// The list-open callback of the AKA list: its title and prompt.
void aka_list_title();

}  // namespace tv
