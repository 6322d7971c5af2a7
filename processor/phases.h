// The jobs that the branches of a run call, one seam per job: each calls
// its module's function once that module is part of the program, and does
// nothing before.
#pragma once

#include <string>

#include "processor/processor_state.h"

namespace tv {

// Hatch through the form; true when a file was hatched.
bool hatch_interactive_phase(processor_state& s);
// Hatch as the keyword file `path` says; true when a file was hatched.
bool hatch_from_file_phase(processor_state& s, const std::string& path);
// The accounting reports in the configured work directory.
void accounting_phase(processor_state& s);
// Clears every byte counter.
void counters_clear_phase(processor_state& s);
// Answers the area-maintenance requests.
void maintenance_requests_phase(processor_state& s);
// Checks and distributes every inbound TIC.
void inbound_tics_phase(processor_state& s);
// Posts the announcements of the placed files.
void announcements_phase(processor_state& s);
// Deletes orphan files from the holding directory.
void orphans_phase(processor_state& s);
// Runs the upload test over the placed files and removes its work directory.
void upload_test_phase(processor_state& s);
// Removes the announcement work directory.
void announce_cleanup_phase(processor_state& s);

}  // namespace tv
