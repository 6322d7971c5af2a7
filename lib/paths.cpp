// The path resolver, DOS directory search, path splitting and the
// program-directory rule.
#include "lib/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <unordered_map>

#include "lib/fileio.h"

namespace tv {
namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

bool has_drive(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

std::vector<std::string> components(std::string_view p) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && is_sep(p[i])) ++i;
    size_t j = i;
    while (j < p.size() && !is_sep(p[j])) ++j;
    if (j > i) out.emplace_back(p.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string join_linux(const std::string& base, const std::string& comp) {
  if (base.empty()) return comp;
  if (base.back() == '/') return base + comp;
  return base + "/" + comp;
}

bool lexists(const std::string& p) {
  struct stat st;
  return lstat(p.empty() ? "." : p.c_str(), &st) == 0;
}

std::string& program_dir_text() {
  static std::string dir;
  return dir;
}

// A directory's names as this process last read them, with what they
// were read for: the directory's identity and change time.
struct dir_listing {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec ctime {};
  bool sure = false;      // no later change can share its change time
  bool distinct = false;  // the file system tells every later change by its change time
  bool armed = false;     // found current just before a change of this process
  std::unordered_map<std::string, std::set<std::string>> names;  // lower-cased name: the names of that spelling
};

// Kept listings by directory; a process that looks into more directories
// than this starts afresh.
constexpr size_t kListingsKept = 256;

std::unordered_map<std::string, dir_listing>& listings() {
  static std::unordered_map<std::string, dir_listing> kept;
  return kept;
}

std::string lower_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// One key per directory: "/a/b/" and "/a/b" are one, "" is ".".
std::string listing_key(std::string_view dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  return dir.empty() ? std::string(".") : std::string(dir);
}

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool listing_current(const dir_listing& l, const struct stat& st) {
  return l.sure && l.dev == st.st_dev && l.ino == st.st_ino && same_time(l.ctime, st.st_ctim);
}

// Whether a directory's change time tells every later change apart: a
// file system that gives a change made after a stat its own fine-grained
// time (Linux 6.13 on ext4, XFS, Btrfs and tmpfs). Elsewhere changes made
// within one timestamp tick may share a change time.
bool change_times_distinct(const std::string& dir) {
  static const bool kernel = [] {
    struct utsname u {};
    unsigned major = 0, minor = 0;
    return uname(&u) == 0 && std::sscanf(u.release, "%u.%u", &major, &minor) == 2 &&
           (major > 6 || (major == 6 && minor >= 13));
  }();
  struct statfs fs {};
  if (!kernel || statfs(dir.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // XFS
    case 0x9123683EUL:  // Btrfs
    case 0x01021994UL:  // tmpfs
      return true;
    default: return false;
  }
}

// The timestamp tick: changes within it may share one change time.
int64_t tick_ns() {
  static const int64_t tick = [] {
    struct timespec res {};
    int64_t ns = clock_getres(CLOCK_REALTIME_COARSE, &res) == 0 ? res.tv_sec * 1000000000LL + res.tv_nsec : 0;
    return std::max<int64_t>(ns, 10000000);  // at least 10 ms
  }();
  return tick;
}

// Reads the directory `dir` (its stat `st`, taken before the read) into `l`.
bool listing_read(const std::string& dir, const struct stat& st, dir_listing& l) {
  io_count_dir_scan(dir);
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  l.names.clear();
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
    l.names[lower_name(e->d_name)].insert(e->d_name);
  }
  closedir(d);
  const bool first = l.dev == 0 && l.ino == 0;
  l.dev = st.st_dev;
  l.ino = st.st_ino;
  l.ctime = st.st_ctim;
  if (first) l.distinct = change_times_distinct(dir);
  // The stat came before the read: any change after it shows in a new
  // change time, unless it fell in the same tick on a coarse clock.
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t age = (now.tv_sec - st.st_ctim.tv_sec) * 1000000000LL + (now.tv_nsec - st.st_ctim.tv_nsec);
  l.sure = l.distinct || age > tick_ns();
  return true;
}

// The name in `dir` (a directory whose stat is `st`) that equals `comp`
// without regard to case, from its kept listing.
std::string listing_find(const std::string& dir, const struct stat& st, std::string_view comp) {
  auto& kept = listings();
  const std::string key = listing_key(dir);
  auto it = kept.find(key);
  if (it == kept.end() || !listing_current(it->second, st)) {
    if (it == kept.end()) {
      if (kept.size() >= kListingsKept) kept.clear();
      it = kept.emplace(key, dir_listing{}).first;
    }
    if (!listing_read(key, st, it->second)) {
      kept.erase(it);
      return {};
    }
  }
  auto found = it->second.names.find(lower_name(comp));
  if (found == it->second.names.end() || found->second.empty()) return {};
  if (found->second.count(std::string(comp))) return std::string(comp);
  return *found->second.begin();
}

// The name in directory `dir` that equals `comp` without regard to case:
// exact case first, else the first in sorted order; empty when none does.
std::string find_nocase(const std::string& dir, const std::string& comp) {
  struct stat st;
  if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return listing_find(dir.empty() ? std::string(".") : dir, st, comp);
}

// A change of this process to the name `linux_path`: its directory's kept
// listing, if any, takes it; `then` is a second change in the same
// directory (a rename within it). The directory's new change time is
// taken once both are made.
void listing_change(std::string_view linux_path, bool added, std::string_view then = {}) {
  auto& kept = listings();
  if (kept.empty()) return;
  auto dir_of = [](std::string_view p) {
    const size_t slash = p.rfind('/');
    return listing_key(slash == std::string_view::npos ? std::string_view() : p.substr(0, slash + 1));
  };
  auto name_of = [](std::string_view p) {
    const size_t slash = p.rfind('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
  };
  const std::string key = dir_of(linux_path);
  if (!then.empty() && dir_of(then) != key) {
    listing_change(linux_path, added);
    listing_change(then, !added);
    return;
  }
  auto it = kept.find(key);
  if (it == kept.end()) return;
  dir_listing& l = it->second;
  auto differs = [&](const std::string& name, bool add) {
    auto found = l.names.find(lower_name(name));
    return add != (found != l.names.end() && found->second.count(name) != 0);
  };
  const std::string first = name_of(linux_path), second = then.empty() ? std::string() : name_of(then);
  // A name already as the change leaves it: the directory is unchanged.
  if (!differs(first, added) && (then.empty() || !differs(second, !added))) return;
  // Only a listing found current just before the change may take it:
  // what another program changed since the last look is then read.
  if (!l.armed) {
    kept.erase(it);
    return;
  }
  l.armed = false;
  auto apply = [&](const std::string& name, bool add) {
    auto& spellings = l.names[lower_name(name)];
    if (add) spellings.insert(name);
    else spellings.erase(name);
  };
  apply(first, added);
  if (!then.empty()) apply(second, !added);
  struct stat st;
  if (::stat(key.c_str(), &st) != 0 || st.st_dev != l.dev || st.st_ino != l.ino) {
    kept.erase(it);
    return;
  }
  l.ctime = st.st_ctim;
}

// DOS wildcard match of one part (name or extension).
bool part_match(std::string_view pat, std::string_view s) {
  size_t p = 0, t = 0, star_p = std::string_view::npos, star_t = 0;
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  while (t < s.size()) {
    if (p < pat.size() && pat[p] == '*') {
      star_p = ++p;
      star_t = t;
    } else if (p < pat.size() && (pat[p] == '?' || lower(pat[p]) == lower(s[t]))) {
      ++p;
      ++t;
    } else if (star_p != std::string_view::npos) {
      p = star_p;
      t = ++star_t;
    } else {
      return false;
    }
  }
  // What is left of the pattern may only be "*" and trailing "?", which
  // match nothing at the end of a part, as on DOS.
  while (p < pat.size() && (pat[p] == '*' || pat[p] == '?')) ++p;
  return p == pat.size();
}

void split_name(std::string_view n, std::string_view& base, std::string_view& ext) {
  size_t dot = n.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    base = n;
    ext = {};
  } else {
    base = n.substr(0, dot);
    ext = n.substr(dot + 1);
  }
}

}  // namespace

void path_program_dir_set(std::string_view linux_dir) {
  std::string dir(linux_dir);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  program_dir_text() = dir;
}

std::string path_resolve(std::string_view stored, path_seen& seen) {
  seen = path_seen{};
  std::string base;
  std::string_view rest = stored;
  const std::string& program_dir = program_dir_text();
  if (!program_dir.empty() && rest.substr(0, program_dir.size()) == program_dir) {
    base = program_dir;
    rest.remove_prefix(program_dir.size());
  } else if (has_drive(rest)) {
    char var[] = "TOLVAN_DRIVE_X";
    var[sizeof var - 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    const char* root = std::getenv(var);
    base = root && *root ? root : "/";
    rest.remove_prefix(2);
  } else if (!rest.empty() && is_sep(rest[0])) {
    base = "/";
  }
  bool trailing = !rest.empty() && is_sep(rest.back());
  std::vector<std::string> comps = components(rest);

  std::string direct = base;
  for (const auto& c : comps) direct = join_linux(direct, c);
  if (direct.empty()) return trailing ? "./" : ".";
  seen.known = true;
  seen.exists = lstat(direct.c_str(), &seen.st) == 0;
  if (!seen.exists) seen.error = errno;
  if (!seen.exists) {
    // Most often only the last name is missing as typed: its directory as
    // typed answers, from its kept listing.
    const std::string& last = comps.empty() ? std::string() : comps.back();
    std::string parent = base;
    for (size_t i = 0; i + 1 < comps.size(); ++i) parent = join_linux(parent, comps[i]);
    struct stat pst;
    if (!comps.empty() && last != "." && last != ".." &&
        ::stat(parent.empty() ? "." : parent.c_str(), &pst) == 0 && S_ISDIR(pst.st_mode)) {
      std::string found = listing_find(parent.empty() ? std::string(".") : parent, pst, last);
      if (!found.empty()) {
        direct = join_linux(parent, found);
        seen.exists = lstat(direct.c_str(), &seen.st) == 0;
        seen.error = seen.exists ? 0 : errno;
      }
    } else {
      std::string cur = base;
      bool parent_exists = true;
      for (const auto& c : comps) {
        std::string next = join_linux(cur, c);
        if (parent_exists && c != "." && c != ".." && !lexists(next)) {
          std::string found = find_nocase(cur, c);
          if (!found.empty()) next = join_linux(cur, found);
          else parent_exists = false;
        }
        cur = next;
      }
      direct = cur;
      seen.known = false;
    }
  }
  if (trailing && direct.back() != '/') direct += '/';
  return direct;
}

std::string path_resolve(std::string_view stored) {
  path_seen seen;
  return path_resolve(stored, seen);
}

std::string dir_name_find(const std::string& linux_dir, std::string_view name) { return find_nocase(linux_dir, std::string(name)); }

std::vector<std::string> dir_names(const std::string& linux_dir) {
  std::vector<std::string> out;
  struct stat st;
  const std::string dir = linux_dir.empty() ? std::string(".") : linux_dir;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return out;
  listing_find(dir, st, ".");  // brings the listing up to date
  auto it = listings().find(listing_key(dir));
  if (it == listings().end()) return out;
  for (const auto& entry : it->second.names)
    for (const std::string& name : entry.second) out.push_back(name);
  return out;
}

void dir_listing_before(std::string_view linux_path, bool creating) {
  auto& kept = listings();
  if (kept.empty()) return;
  const size_t slash = linux_path.rfind('/');
  const std::string key = listing_key(slash == std::string_view::npos ? std::string_view() : linux_path.substr(0, slash + 1));
  auto it = kept.find(key);
  if (it == kept.end()) return;
  if (creating) {
    // An open that may create a name the listing holds changes nothing it
    // would take; were the file gone meanwhile, the next look sees the
    // directory's new change time.
    const std::string name(slash == std::string_view::npos ? linux_path : linux_path.substr(slash + 1));
    auto found = it->second.names.find(lower_name(name));
    if (found != it->second.names.end() && found->second.count(name) != 0) return;
  }
  struct stat st;
  it->second.armed = ::stat(key.c_str(), &st) == 0 && listing_current(it->second, st);
  if (!it->second.armed) kept.erase(it);
}

void dir_listing_before_rename(std::string_view from, std::string_view to) {
  auto dir_of = [](std::string_view p) { return p.substr(0, p.rfind('/') + 1); };
  dir_listing_before(from);
  if (dir_of(from) != dir_of(to)) dir_listing_before(to);
}

void dir_listing_added(std::string_view linux_path) { listing_change(linux_path, true); }
void dir_listing_removed(std::string_view linux_path) { listing_change(linux_path, false); }
void dir_listing_renamed(std::string_view from, std::string_view to) { listing_change(from, false, to); }

bool path_stat(std::string_view stored, struct stat& st) {
  path_seen seen;
  const std::string path = path_resolve(stored, seen);
  if (seen.known && !seen.exists) {
    errno = seen.error;
    return false;
  }
  if (seen.known && !S_ISLNK(seen.st.st_mode)) {
    st = seen.st;
    return true;
  }
  return stat(path.c_str(), &st) == 0;
}

bool path_exists(std::string_view stored) {
  struct stat st;
  return path_stat(stored, st);
}

bool path_is_dir(std::string_view stored) {
  struct stat st;
  return path_stat(stored, st) && S_ISDIR(st.st_mode);
}

bool path_is_file(std::string_view stored) {
  struct stat st;
  return path_stat(stored, st) && S_ISREG(st.st_mode);
}

PathParts path_split(std::string_view path) {
  PathParts parts;
  if (has_drive(path)) {
    parts.drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  size_t last = path.find_last_of("/\\");
  if (last != std::string_view::npos) {
    parts.dir = std::string(path.substr(0, last + 1));
    path.remove_prefix(last + 1);
  }
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path == "." || path == "..") {
    parts.name = std::string(path);
  } else {
    parts.name = std::string(path.substr(0, dot));
    parts.ext = std::string(path.substr(dot));
  }
  return parts;
}

bool ends_with_separator(std::string_view path) { return !path.empty() && is_sep(path.back()); }

void path_strip_separator(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (!text.empty() && is_sep(text.back())) text.pop_back();
}

namespace {

// The separator a directory text already uses: "/" for a text that holds
// "/" and no backslash, else the backslash.
char separator_of(std::string_view dir) {
  return dir.find('/') != std::string_view::npos && dir.find('\\') == std::string_view::npos ? '/' : '\\';
}

}  // namespace

void path_add_separator(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (!text.empty() && !is_sep(text.back()) && text.back() != ':') text += separator_of(text);
}

std::string path_join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && !ends_with_separator(out) && !(out.size() == 2 && out[1] == ':')) out += separator_of(out);
  out += name;
  return out;
}

bool safe_bare_name(std::string_view name) {
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool dos_name_match(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  std::string_view pb, pe, nb, ne;
  split_name(pattern, pb, pe);
  split_name(name, nb, ne);
  return part_match(pb, nb) && part_match(pe, ne);
}

std::vector<DirEntry> dir_search(std::string_view spec, unsigned attributes) {
  std::vector<DirEntry> out;
  std::string_view dir, pattern;
  size_t last = spec.find_last_of("/\\");
  if (last != std::string_view::npos) {
    dir = spec.substr(0, last + 1);
    pattern = spec.substr(last + 1);
  } else if (has_drive(spec)) {
    dir = spec.substr(0, 2);
    pattern = spec.substr(2);
  } else {
    pattern = spec;
  }
  if (pattern.empty()) pattern = "*.*";
  std::string linux_dir = dir.empty() ? std::string(".") : path_resolve(dir);
  io_count_dir_scan(linux_dir);
  DIR* d = opendir(linux_dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!dos_name_match(pattern, name)) continue;
    struct stat st;
    if (stat(join_linux(linux_dir, name).c_str(), &st) != 0) continue;
    DirEntry entry;
    entry.name = name;
    if (S_ISDIR(st.st_mode)) {
      if (!(attributes & attr_subdir)) continue;
      entry.attributes |= attr_subdir;
    } else if (!S_ISREG(st.st_mode)) {
      continue;
    }
    if (name[0] == '.') {
      if (!(attributes & attr_hidden)) continue;
      entry.attributes |= attr_hidden;
    }
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) entry.attributes |= attr_read_only;
    entry.size = static_cast<uint64_t>(st.st_size);
    entry.mtime = st.st_mtime;
    out.push_back(std::move(entry));
  }
  closedir(d);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::string program_dir_find(std::string_view argv0) {
  std::string a(argv0);
  auto dir_of = [](const std::string& p) {
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
  };
  if (a.find('/') != std::string::npos) return dir_of(a);
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest = path;
    while (true) {
      size_t colon = rest.find(':');
      std::string d(rest.substr(0, colon));
      if (d.empty()) d = ".";
      std::string candidate = join_linux(d, a);
      struct stat st;
      if (!a.empty() && stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
        return d.back() == '/' ? d : d + "/";
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return dir_of(std::string(buf, n));
  return {};
}

program_location program_locate(std::string_view argv0) {
  PathParts parts = path_split(argv0);
  program_location at{parts.drive, program_dir_find(argv0), parts.name, parts.ext};
  path_program_dir_set(at.dir);
  return at;
}

}  // namespace tv
