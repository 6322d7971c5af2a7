// The semaphore file that tells a polling mailer new mail is waiting.
#pragma once

#include "processor/processor_state.h"

namespace tv {

// When the configured semaphore_file is not empty, creates it as an empty
// file (an existing one is cut to zero length) and closes it. Called after
// every netmail the processor writes. 1 done or nothing configured; 0 when
// the file could not be made (with a plain log line).
int semaphore_touch(processor_state& s);

}  // namespace tv
