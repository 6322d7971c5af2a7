// The ends of a run: the usage text and the exit routine with its
// errorlevels.
#pragma once

#include <string>

#include "manager/manager_state.h"

namespace tv {

// The usage text of -? and -H.
std::string sm_usage_text();
// Prints the usage text on the console.
void sm_usage();

// The exit routine up to the end of the process: a bad argument (1, 2)
// reported in a window while the kit runs, else on the console; the
// closing log lines; every window closed; the log closed. Returns `code`.
int sm_exit_steps(sm_state& s, int code);
// The same, then the process ends with `code`.
[[noreturn]] void sm_exit(sm_state& s, int code);

}  // namespace tv
