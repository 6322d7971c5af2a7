// Kept copies of the data files, checked against a stat of the path.
#include "store/kept.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <new>

#include "lib/environment.h"
#include "lib/paths.h"

namespace tv {
namespace {

int64_t ns_of(const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

int64_t coarse_tick_ns() {
  static const int64_t tick = [] {
    struct timespec res {};
    const int64_t ns = clock_getres(CLOCK_REALTIME_COARSE, &res) == 0 ? ns_of(res) : 0;
    // A clock that claims less than a millisecond is taken at a millisecond.
    return ns < 1000000 ? int64_t(1000000) : ns;
  }();
  return tick;
}

}  // namespace

bool kept_copy_sure(const struct timespec& read_at, const struct timespec& changed) {
  const int64_t tick = changed.tv_nsec % 1000000 == 0 ? int64_t(2000000000) : coarse_tick_ns();
  return ns_of(read_at) - ns_of(changed) >= tick;
}

void kept_file::forget() {
  file_.reset();
  valid_ = sure_ = false;
  bytes_.clear();
  bytes_.shrink_to_fit();
}

bool kept_file::same_file(const struct stat& st) const {
  return st.st_dev == dev_ && st.st_ino == ino_ && st.st_size == size_ && st.st_ctim.tv_sec == ctime_.tv_sec &&
         st.st_ctim.tv_nsec == ctime_.tv_nsec;
}

const std::string* kept_file::contents(const std::string& stored_path, kept_stat_fn look) {
  if (stored_path != stored_ || linux_path_.empty()) {
    forget();
    stored_ = stored_path;
    linux_path_ = path_resolve(stored_path);
  }
  // A test's failing open or read fails a copy in memory too.
  if (io_failing(IoOp::open, linux_path_)) forget();
  if (io_failing(IoOp::read, linux_path_)) {
    forget();
    errno = EIO;
    return nullptr;
  }
  // Taken before the stat: a write after it either shows in the change
  // time or falls within the tick that kept_copy_sure allows for.
  struct timespec started {};
  clock_gettime(CLOCK_REALTIME, &started);
  struct stat now {};
  bool looked = look(linux_path_.c_str(), &now) == 0;
  if (!looked && errno == ENOENT) {
    // The name may be there in another case now.
    std::string again = path_resolve(stored_path);
    if (again != linux_path_) {
      linux_path_ = again;
      forget();
      looked = look(linux_path_.c_str(), &now) == 0;
    }
  }
  if (looked && valid_ && sure_ && same_file(now)) return &bytes_;
  valid_ = sure_ = false;
  if (!looked || !file_ || now.st_dev != dev_ || now.st_ino != ino_) {
    // Another file at the name, or none open yet: opened as every reader
    // of the store opens, with its retries.
    file_ = share_open(stored_path, "rb", share_deny_none);
    if (!file_) return nullptr;
    struct stat opened {};
    if (fstat(file_->fd(), &opened) != 0) {
      forget();
      return nullptr;
    }
    // The name moved on since it was looked at: the open file is read,
    // and read again at its next use.
    if (!looked || opened.st_dev != now.st_dev || opened.st_ino != now.st_ino) {
      now = opened;
      now.st_ctim = {};
    }
  }
  if (now.st_size < 0 || now.st_size > kept_size_max) {
    forget();
    errno = EFBIG;
    return nullptr;
  }
  try {
    bytes_.resize(static_cast<size_t>(now.st_size));
  } catch (const std::bad_alloc&) {
    forget();
    errno = ENOMEM;
    return nullptr;
  }
  size_t got = 0;
  while (got < bytes_.size()) {
    ssize_t n = pread(file_->fd(), bytes_.data() + got, bytes_.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int why = errno;
      forget();
      errno = why;
      return nullptr;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != 0) io_hold_point(IoOp::read, linux_path_);
  // A file cut short meanwhile is kept as read, and read again next time.
  const bool whole = got == bytes_.size();
  bytes_.resize(got);
  dev_ = now.st_dev;
  ino_ = now.st_ino;
  size_ = now.st_size;
  ctime_ = now.st_ctim;
  valid_ = true;
  sure_ = whole && (ctime_.tv_sec != 0 || ctime_.tv_nsec != 0) && kept_copy_sure(started, ctime_);
  return &bytes_;
}

}  // namespace tv
