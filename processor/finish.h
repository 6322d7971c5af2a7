// The ends of a run: the usage text, the early exit before the screen, the
// terminate routine with its error window, and the configuration
// write-back. Each end returns the errorlevel for processor_run to hand
// back; none ends the process itself.
#pragma once

#include <string>

#include "processor/processor_state.h"

namespace tv {

// The usage text of -? and -H.
std::string usage_text();
// Prints the usage text and closes the log; returns 99.
int usage_show(processor_state& s);

// For errors before the screen starts: the message on standard output and
// the log closed; returns `code`.
int early_error_exit(processor_state& s, int code);

// Every other end: the error window for codes 3, 5, 6 and 7 (3 seconds, a
// key ends it sooner), all windows closed, the log closed; returns `code`.
int terminate(processor_state& s, int code);

// Writes total_bytes back into the configuration file in place (nothing
// else, so that what the system manager saved meanwhile stays): the bytes
// this run added are added to the value on disk, so that runs that overlap
// lose no count (clearing the counters wrote 0 there already). 1 written,
// 0 the file could not be opened or written.
int config_write_back(processor_state& s);

}  // namespace tv
