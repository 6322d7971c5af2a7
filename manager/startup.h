// The start-up screen and the creation or load of the data files.
#pragma once

#include "manager/manager_state.h"

namespace tv {

// Lays out the screen (help, desktop, status and title windows), then
// creates the configuration file and the missing record files when
// config_path names no existing file, or else loads them. 0 ready, 3 the
// load failed, 5 creating the missing files failed.
int sm_startup_screen_and_load(sm_state& s);

}  // namespace tv
