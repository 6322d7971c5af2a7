// The entry of the system manager.
#pragma once

#include <string>
#include <vector>

#include "manager/manager_state.h"

namespace tv {

// Runs the program with `args` (argv[0] first) and returns the errorlevel;
// every end goes through the exit routine's steps.
int manager_run(sm_state& s, const std::vector<std::string>& args);

// The program: manager_run, then the end of the process with its errorlevel.
[[noreturn]] void sm_main(int argc, char** argv);

// The console's lines before the kit starts: the banner, the environment
// (off the OS/2 build's own name) and "Initializing...".
std::string sm_banner_text(const sm_state& s);

// The end of the main menu: when a configuration form was accepted, the
// save question. 0, or 6 when the configuration could not be saved.
int sm_leave(sm_state& s);

}  // namespace tv
