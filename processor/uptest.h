// The upload test: every file placed in this run is listed, with its
// area's description list, in three list files of work_dir + "$TST"; at
// the end of the run the configured program runs over the lists (or once
// per listed file) and the work directory is removed.
#pragma once

#include <string_view>

#include "processor/processor_state.h"

namespace tv {

// How test_batch_type runs the program.
enum : uint8_t {
  uptest_none = 0,      // nothing is listed or run
  uptest_two_lists = 1, // once: TVTS1.LST, TVTS2.LST
  uptest_one_list = 2,  // once: TVTST.LST
  uptest_each_file = 3, // per listed file: its path, its list's path, "UPLOAD"
};

// Makes the work directory and forms the list paths; stale lists of an
// earlier run are removed. 1 ready (also when it already was); 0 when no
// test is configured or the directory cannot be made (a log line).
int uptest_prepare(processor_state& s);

// Lists the placed file `target` with its area's description list
// `list_file` (empty when the area has none), as Linux paths, one LF line
// in each list. Prepares first when not ready. 1 listed; 0 when nothing
// was listed (no test configured, no directory, no target, a list that
// cannot be opened or written; the lists then stay in step).
int uptest_add(processor_state& s, std::string_view target, std::string_view list_file);

// 1 when a file was listed in this run.
int uptest_pending(const processor_state& s);

// Runs the program over what was listed, full screen, waiting for each
// run. 0 when not ready, for a type other than 1 to 3, or when type 3
// cannot read its lists; 1 otherwise (also when nothing was listed).
int uptest_run(processor_state& s);

// Removes the work directory with everything in it, when it is ready.
void uptest_cleanup(processor_state& s);

}  // namespace tv
