// Update locks, and cutting a file back after a failed append.
#include "store/record_file.h"

namespace tv {

bool record_file_lock(File& dat) { return dat.lock(lock_byte_update, 1, true, true); }

bool record_file_lock_shared(File& dat) { return dat.lock(lock_byte_update, 1, false, true); }

bool file_cut_back(File& f, int64_t size) {
  FilePtr again = size >= 0 ? File::open(f.path(), "r+b") : nullptr;
  return again && again->truncate(size) && again->close();
}

}  // namespace tv
