// The menu tree A to K of the system manager.
#pragma once

#include "kit/menu.h"
#include "manager/manager_state.h"

namespace tv {

// The main menu with its sub-menus, each item with its hot key, its help
// topic (0x100 times the main item's position plus the sub-item's) and its
// handler.
menu_table main_menu_table(sm_state& s);

// Runs the main menu until the operator leaves it with Esc.
void main_menu_run(sm_state& s);

}  // namespace tv
