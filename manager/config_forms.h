// The configuration forms of main menu items A to D: General Settings,
// Directories/Files, New Node Defaults and Switch Options. Each edits the
// main configuration block in memory; an accept with F10 marks the
// configuration modified, and the file is written when the program is
// left and the save question answered Y.
#pragma once

#include "manager/manager_state.h"

namespace tv {

// General Settings: the main address, GMT offset, CPS rate, cost, total
// bytes received, swap mode, work directory and PCBOARD.DAT. After an
// accept AKA 1 of AKAS.DAT is rewritten with the main address at once
// (appended when the file has no AKA 1), also when the configuration is
// then not saved; a failure is logged and shown in a failure window.
void form_general_settings(sm_state& s);
// Directories/Files: the inbound, netmail, hatch and unknown-area
// directories (each given its separator after an accept) and five files.
void form_directories(sm_state& s);
// New Node Defaults: what a node gets when it is created unknown.
void form_new_node_defaults(sm_state& s);
// Switch Options: sixteen yes/no switches and the test batch type.
void form_switch_options(sm_state& s);

// The key hook of New Node Defaults: F2 in its AKA field opens the AKA
// list, F10 marks the configuration modified and accepts; other keys as
// they come.
int new_node_key_hook(sm_state& s);

}  // namespace tv
