// Update locks, the log line of a refused change, and cutting a file
// back after a failed append.
#include "store/record_file.h"

#include <cerrno>

#include "lib/environment.h"
#include "lib/host.h"
#include "lib/messages.h"

namespace tv {

int store_refuse(store_fault why, const std::string& path) {
  uint16_t number = 0xE080;
  switch (why) {
    case store_fault::open: number = 0xE080; break;
    case store_fault::lock: number = 0xE081; break;
    case store_fault::read: number = 0xE082; break;
    case store_fault::write: number = 0xE083; break;
    case store_fault::full: number = 0xE084; break;
  }
  // The caller may still tell why, as the failed call left it.
  const int why_errno = errno;
  log_plain(msg_text_get(number), path);
  errno = why_errno;
  return 0;
}

bool record_file_lock(File& dat) { return share_lock(dat, lock_byte_update, 1, true); }

bool record_file_lock_shared(File& dat) { return share_lock(dat, lock_byte_update, 1, false); }

bool file_cut_back(File& f, int64_t size) {
  FilePtr again = size >= 0 ? File::open(f.path(), "r+b") : nullptr;
  return again && again->truncate(size) && again->close();
}

}  // namespace tv
