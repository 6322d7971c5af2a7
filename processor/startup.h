// The start of a run: the screen laid out, the configuration checked and
// loaded, PCBOARD.DAT located.
#pragma once

#include "processor/processor_state.h"

namespace tv {

// 0 ready, 5 the configuration file is missing, 3 the data could not be
// loaded, 7 PCBOARD.DAT was not found.
int startup_screen_and_load(processor_state& s);

}  // namespace tv
