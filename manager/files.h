// The two operations that open and close a run's data: creating the
// configuration file and the missing record files, and saving the
// configuration after the yes/no question.
#pragma once

#include "manager/manager_state.h"

namespace tv {

// Creates config_path with the defaults (reading instead the file another
// program made meanwhile), then every missing record file; reads the
// headers of the record files that exist. Every step is shown in a window
// and logged. 1 when everything was created or read; 0 when the
// configuration file cannot be created (nothing else is attempted) or any
// record file cannot be created or read (the others are still attempted).
int sm_create_missing_files(sm_state& s);

// Asks whether to save the changed configuration (Y or N; Esc does
// nothing) and for Y writes the three blocks in place, keeping the counter
// that the file processor keeps in the file. 1 when answered and, for Y,
// written; 0 when the answer was Y and the file could not be written.
int sm_config_save(sm_state& s);

}  // namespace tv
