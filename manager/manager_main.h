// The entry of the system manager.
#pragma once

#include <string>
#include <vector>

#include "manager/manager_state.h"

namespace tv {

// Runs the program with `args` (argv[0] first) and returns the errorlevel;
// every end goes through the exit routine's steps. Without a screen (no
// terminal on standard input and output, a TERM that curses cannot drive,
// or one under 80 x 24) it prints sm_no_terminal_line after the options,
// writes no file and returns 4. What the console shall get once the
// screen is given back is left in s.console_after.
int manager_run(sm_state& s, const std::vector<std::string>& args);

// The one console line of a run without a screen.
extern const char* const sm_no_terminal_line;

// The program: manager_run, then s.console_after on the console once the
// terminal is put back, then the end of the process with its errorlevel.
[[noreturn]] void sm_main(int argc, char** argv);

// The console's lines before the kit starts: the banner, the environment
// (off the OS/2 build's own name) and "Initializing...".
std::string sm_banner_text(const sm_state& s);

// The end of the main menu: when a configuration form was accepted, the
// save question. 0, or 6 when the configuration could not be saved.
int sm_leave(sm_state& s);

}  // namespace tv
