// Record and index files kept in memory for the run: each is read whole
// through a descriptor held open read-only, and answered from memory only
// while a stat of its path shows the file as it was when it was read.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/fileio.h"

namespace tv {

// How a path is looked at before its copy is trusted: stat(2), unless a
// test stands in a file system that keeps coarser times.
using kept_stat_fn = int (*)(const char* path, struct stat* st);

// One file's copy. Another program's change is seen by the stat of the
// path: device and inode (a file renamed over the name leaves the open
// descriptor on the old one), size and change time (a rewrite in place
// keeps the size). A copy read within one timestamp tick after the change
// time it saw may have missed a later write that kept that time, so it is
// read again at its next use.
class kept_file {
 public:
  kept_file() = default;
  ~kept_file() = default;
  // A copy of the state starts with nothing kept: descriptors are not shared.
  kept_file(const kept_file&) {}
  kept_file& operator=(const kept_file&) {
    forget();
    return *this;
  }

  // The whole file at the stored path as it is now, through `look`; null
  // (errno set) when it cannot be opened, looked at or read. The bytes
  // stay valid until the next call or forget().
  const std::string* contents(const std::string& stored_path, kept_stat_fn look);
  // Drops the copy and closes the descriptor.
  void forget();

 private:
  bool same_file(const struct stat& st) const;

  std::string stored_, linux_path_;
  FilePtr file_;  // read-only, for the run
  bool valid_ = false, sure_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  off_t size_ = 0;
  struct timespec ctime_ {};
  std::string bytes_;
};

// The kept copies of one program's data files.
struct kept_files {
  kept_file areas_dat, areas_idx, nodes_dat, nodes_idx, feeds_dat, feeds_idx, akas_dat, drops_dat;
  kept_stat_fn look = &::stat;
};

// The largest file kept: a record file is far smaller; a larger one is
// refused as unreadable rather than allocated.
constexpr int64_t kept_size_max = int64_t(512) << 20;

// True when a copy read at `read_at` cannot have missed a write that kept
// the change time `changed` it saw: the read began at least one tick after
// it. The tick is the coarse clock's, or two seconds for a time in whole
// milliseconds (a file system that keeps coarse times).
bool kept_copy_sure(const struct timespec& read_at, const struct timespec& changed);

}  // namespace tv
