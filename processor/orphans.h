// Orphan deletion: the files of the holding directory that no stored
// netmail names any more are deleted at the end of a normal run.
#pragma once

#include "processor/processor_state.h"

namespace tv {

// Deletes every regular file of hatch_dir whose full path no message of
// netmail_dir has at the start of its subject (compared without regard to
// case; a subject spares at most one file, the longest it names) and no
// subject names by another text (the file itself, as the resolver finds
// it: other separators, its Linux path). Deletes
// nothing, with a log line, when hatch_dir is empty or is the netmail,
// inbound, work or program directory, when the netmail directory cannot
// be searched, or when a message cannot be read whole. Symbolic links are
// never followed nor deleted.
void orphans_delete(processor_state& s);

}  // namespace tv
