// The entry of the file processor.
#pragma once

#include <string>
#include <vector>

#include "processor/processor_state.h"

namespace tv {

// Runs the program with `args` (argv[0] first) and returns the
// errorlevel; every end goes through one of the exit routines.
int processor_run(processor_state& s, const std::vector<std::string>& args);

// The program: processor_run on the program's state; returns the
// errorlevel for main to end with.
int processor_main(int argc, char** argv);


// The banner line (and, off the OS/2 build's own name, the environment).
std::string banner_text(const processor_state& s);

}  // namespace tv
