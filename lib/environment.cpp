// The parts of the environment service that both builds share: the
// retrying open, the work-directory chores and temporary names.
#include "lib/environment.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "lib/clock.h"
#include "lib/host.h"
#include "lib/paths.h"

namespace tv {

const char* const os_names[5] = {"DOS", "OS/2", "DESQview", "Windows Std", "Windows 386"};

const char* os_name(int type) { return type >= 0 && type < 5 ? os_names[type] : ""; }

FilePtr share_open(std::string_view path, std::string_view mode, int share_flag) {
  FilePtr f = File::open(path, mode, share_flag);
  for (int retry = 0; !f && retry < 5; ++retry) {
    sleep_seconds(1);
    os_release_slice(host_hooks().os_type());
    f = File::open(path, mode, share_flag);
  }
  return f;
}

bool share_lock(File& f, off_t start, off_t length, bool exclusive) {
  // In steps that begin short and grow, so that a lock held for a moment
  // (another run's record update) costs about a moment.
  unsigned waited = 0, step = 1;
  for (;;) {
    if (f.lock(start, length, exclusive, false)) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EWOULDBLOCK) return false;
    if (waited >= share_wait_ms) break;
    const unsigned ms = std::min(step, share_wait_ms - waited);
    clock().sleep_ms(ms);
    waited += ms;
    step = std::min(step * 2, 250u);
    os_release_slice(host_hooks().os_type());
  }
  errno = EWOULDBLOCK;
  return false;
}

int chdir_to_path(std::string_view path) {
  if (path.empty()) return -1;
  PathParts parts = path_split(path);
  std::string dir = parts.drive + parts.dir;
  if (dir.empty()) return -1;
  if (parts.dir.empty()) dir += '\\';  // "D:" alone names the drive's root
  return ::chdir(path_resolve(dir).c_str()) == 0 ? -1 : 0;
}

namespace {

// Deletes what matches `pattern` in the open directory `dfd`; descends
// into matching subdirectories when `with_subdirs` is set.
void purge_walk(int dfd, const std::string& pattern, bool with_subdirs) {
  int scan = dup(dfd);
  if (scan < 0) return;
  DIR* d = fdopendir(scan);
  if (!d) {
    ::close(scan);
    return;
  }
  std::vector<std::pair<std::string, bool>> entries;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !dos_name_match(pattern, name)) continue;
    struct stat st;
    if (fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.emplace_back(name, S_ISDIR(st.st_mode));
  }
  closedir(d);
  for (const auto& [name, is_dir] : entries) {
    if (!is_dir) {
      unlinkat(dfd, name.c_str(), 0);  // a link is removed itself, never its target
      continue;
    }
    if (!with_subdirs) continue;
    int sub = openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) {
      purge_walk(sub, pattern, with_subdirs);
      ::close(sub);
    }
    unlinkat(dfd, name.c_str(), AT_REMOVEDIR);  // fails quietly when something is left
  }
}

const temp_override* installed_override = nullptr;

}  // namespace

int dir_purge(std::string_view spec, int with_subdirs) {
  PathParts parts = path_split(spec);
  std::string dir = parts.drive + parts.dir;
  std::string pattern = parts.name + parts.ext;
  if (pattern.empty()) pattern = "*.*";
  std::string linux_dir = dir.empty() ? std::string(".") : path_resolve(dir);
  int dfd = ::open(linux_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return -1;
  purge_walk(dfd, pattern, with_subdirs != 0);
  ::close(dfd);
  return 0;
}

int temp_dir_set(temp_override& o, std::string_view path) {
  if (!path.empty() && path.size() < 128 && path_exists(path)) {
    o.dir = std::string(path);
    o.set = true;
    return 1;
  }
  o.set = false;
  return 0;
}

std::string temp_dir_override(const temp_override& o) { return o.set ? o.dir : std::string(); }

void temp_override_use(const temp_override* o) { installed_override = o; }

const temp_override* temp_override_current() { return installed_override; }

namespace {

bool same_file(const std::string& linux_path, int fd) {
  struct stat by_name, by_fd;
  return lstat(linux_path.c_str(), &by_name) == 0 && fstat(fd, &by_fd) == 0 && by_name.st_dev == by_fd.st_dev &&
         by_name.st_ino == by_fd.st_ino;
}

// The same for a stream, whose open knows its file already.
bool same_file(const File& f) {
  struct stat by_name;
  return lstat(f.path().c_str(), &by_name) == 0 && by_name.st_dev == f.opened().st_dev &&
         by_name.st_ino == f.opened().st_ino;
}

// The names handed out by temp_name_in, each held open under the
// temporary-file lock while the name still stands for the file made.
std::vector<temp_file>& held_names() {
  static std::vector<temp_file> held;
  return held;
}

void held_names_prune() {
  auto& held = held_names();
  for (size_t i = 0; i < held.size();) {
    if (same_file(*held[i].file)) {
      ++i;
      continue;
    }
    held[i].file->close();
    held.erase(held.begin() + static_cast<long>(i));
  }
}

enum class temp_try { made, taken, refused };

// Tries the name `candidate` (its Linux path `linux_candidate`, taken as
// it is: a temporary name of our own needs no directory read).
temp_try temp_try_name(const std::string& candidate, const std::string& linux_candidate, std::string_view mode,
                       std::optional<temp_file>& out) {
  FilePtr f = File::open_linux(linux_candidate, std::string(mode) + "x");
  if (!f) return errno == EEXIST ? temp_try::taken : temp_try::refused;
  // A starting program's sweep may hold the file between the create and
  // the writer's lock: wait for it (a sweep holds its lock only while it
  // looks), then make sure the name is still this file, since the sweep
  // may have removed it. With the lock held no sweep can.
  if (!f->lock(lock_byte_temp, 1, false, true)) {
    if (same_file(*f)) ::unlink(f->path().c_str());
    return temp_try::refused;
  }
  if (!same_file(*f)) return temp_try::taken;
  out = temp_file{candidate, std::move(f)};
  return temp_try::made;
}

}  // namespace

std::optional<temp_file> temp_file_create(std::string_view directory, std::string_view mode) {
  std::optional<temp_file> made;
  std::string linux_dir = path_resolve(directory);
  if (!linux_dir.empty() && linux_dir.back() != '/') linux_dir += '/';
  for (unsigned n = 0; n < 1000000; ++n) {
    const std::string name = "$QMZ" + std::to_string(n) + ".$$$";
    if (temp_try_name(path_join(directory, name), linux_dir + name, mode, made) != temp_try::taken) break;
  }
  return made;
}

std::string temp_name_in(std::string_view directory) {
  held_names_prune();
  std::optional<temp_file> made = temp_file_create(directory);
  // The directory cannot take a file: fall back to the current directory.
  for (unsigned n = 0; !made && n < 1000000; ++n) {
    const std::string name = "$QMZ" + std::to_string(n) + ".$$$";
    if (temp_try_name(".\\" + name, "./" + name, "wb", made) != temp_try::taken) break;
  }
  if (!made) return {};  // no name could be taken: never hand out one that may be another's
  // The caller opens the name itself, perhaps deny-write: only the
  // temporary-file lock stays (an exclusive creation takes no writer's lock).
  std::string name = made->name;
  held_names().push_back(std::move(*made));
  return name;
}

int temp_debris_remove(std::string_view directory) {
  int removed = 0;
  std::string linux_dir = path_resolve(directory);
  for (const DirEntry& e : dir_search(path_join(directory, "$QMZ*.$$$"))) {
    std::string linux_path = linux_dir.empty() || linux_dir.back() == '/' ? linux_dir + e.name : linux_dir + "/" + e.name;
    int fd = ::open(linux_path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // Any lock on the sharing, update or temporary-file bytes means that a
    // running program holds the file.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = lock_byte_writer;
    fl.l_len = lock_byte_temp - lock_byte_writer + 1;
    struct stat st;
    bool free_to_remove = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_OFD_SETLK, &fl) == 0 &&
                          same_file(linux_path, fd);
    if (free_to_remove && ::unlink(linux_path.c_str()) == 0) {
      ++removed;
      log_plain(" \376 Removed %s, a temporary file left by a run that did not end\n", linux_path);
    }
    ::close(fd);
  }
  return removed;
}

std::string temp_name() {
  if (installed_override && installed_override->set) return temp_name_in(installed_override->dir);
  const char* dir = std::getenv("TEMP");
  if (!dir || !*dir) dir = std::getenv("TMP");
  if (dir && *dir) return temp_name_in(dir);
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) return temp_name_in(cwd);
  return temp_name_in(".");
}

}  // namespace tv
