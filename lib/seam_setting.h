// The settings of the test seams that a program takes from outside. A
// program reads them only when its main installs a reader: the copies of
// the programs built for the program tests (build/test-bin, from
// tests/seams/) install the environment; the programs of build/bin and
// those that `cmake --install` puts in place install none and read no
// setting, so that no stray variable can hold or fail a real run.
//
// The settings (their meaning: lib/fileio.h):
//   TOLVAN_IO_HOLD, TOLVAN_IO_HOLD_AT  the holding seam: stop at the n-th
//                                      matching file operation
//   TOLVAN_FAIL_AT                     the n-th-operation failure seam:
//                                      "netmail:3" fails the third netmail
// A test runs a seam copy through test::ProgramDir(test::programs::with_seams)
// and sets the variables in that program's environment only:
//   test::ProgramDir dir(test::programs::with_seams);
//   dir.run("tolvan2", {...}, {{"TOLVAN_FAIL_AT", "netmail:3"}});
#pragma once

namespace tv {

// Gives the value of a setting by name, null when it is not set.
using seam_reader = const char* (*)(const char* name);

// Installs the reader of the seam settings; null (the start) reads none.
void seam_settings_use(seam_reader reader);

// The value of the seam setting `name`; null when it is not set or no
// reader is installed.
const char* seam_setting(const char* name);

}  // namespace tv
