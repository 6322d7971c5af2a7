// The node editor, menu I: add a node from the New Node Defaults, pick one
// and edit it, pick one and delete it; and the node lists, one choice or
// tagged, of the links editor. Each change is written to NODES.DAT at
// once.
#pragma once

#include <cstdint>
#include <vector>

#include "manager/manager_state.h"

namespace tv {

void menu_node_add(sm_state& s);
void menu_node_edit(sm_state& s);
// Marks the node deleted; its links stay in DROPS.DAT, and a node added
// later under its number starts without them.
void menu_node_delete(sm_state& s);

// The number of the node chosen from every live node of NODES.IDX, or 0;
// then node_pick_flags says whether the list was left with Esc or
// NODES.IDX could not be read (an error window named it), and neither
// when there was no live node to list.
uint16_t node_pick(sm_state& s);
// The numbers of the tagged nodes, in the order they were tagged; empty
// when nothing was tagged or listed, or after Esc (node_pick_flags).
std::vector<uint16_t> node_pick_multi(sm_state& s);
inline bool node_pick_escaped(const sm_state& s) { return s.node_pick_flags.escaped; }
void node_pick_title();
void node_pick_multi_title();

// The key hook of the node form and the hooks of its "Aka to Use" field (6).
int node_key_hook(sm_state& s);
void node_aka_field_enter(sm_state& s);
void node_aka_field_leave(sm_state& s);

}  // namespace tv
