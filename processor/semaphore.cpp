// The semaphore file.
#include "processor/semaphore.h"

#include "lib/fileio.h"
#include "lib/host.h"

namespace tv {

// Makes the file by a truncating open and an immediate close; a failed close counts as failure
// like a failed open.
int semaphore_touch(processor_state& s) {
  const std::string name = s.store.cfg.config.semaphore_file();
  if (name.empty()) return 1;
  FilePtr f = File::open(name, "wb");
  if (f && f->close()) return 1;
  log_plain(" \376 Unable to create the semaphore file %s\n", name);
  return 0;
}

}  // namespace tv
