// The parts of the environment service that both builds share: the
// retrying open, the work-directory chores and temporary names.
#include "lib/environment.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string temp_name_in(std::string_view directory) {
  for (unsigned n = 0;; ++n) {
    std::string candidate = path_join(directory, "$QMZ" + std::to_string(n) + ".$$$");
    if (file_create_exclusive(candidate)) return candidate;
    if (errno != EEXIST || n > 999999) break;
  }
  // The directory cannot take a file: fall back to the current directory.
  for (unsigned n = 0; n < 1000000; ++n) {
    std::string candidate = ".\\$QMZ" + std::to_string(n) + ".$$$";
    if (file_create_exclusive(candidate)) return candidate;
    if (errno != EEXIST) break;
  }
  return {};  // no name could be taken: never hand out one that may be another's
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
