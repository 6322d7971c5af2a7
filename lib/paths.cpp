// The path resolver, DOS directory search, path splitting and the
// program-directory rule.
#include "lib/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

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

// The name in directory `dir` that equals `comp` without regard to case:
// the first in sorted order, or empty when none does.
std::string find_nocase(const std::string& dir, const std::string& comp) {
  io_count_dir_scan(dir);
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, comp.c_str()) == 0) {
      std::string name = e->d_name;
      if (best.empty() || name < best) best = name;
    }
  }
  closedir(d);
  return best;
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

std::string path_resolve(std::string_view stored) {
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
  if (!lexists(direct)) {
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
  }
  if (trailing && direct.back() != '/') direct += '/';
  return direct;
}

bool path_exists(std::string_view stored) {
  struct stat st;
  return stat(path_resolve(stored).c_str(), &st) == 0;
}

bool path_is_dir(std::string_view stored) {
  struct stat st;
  return stat(path_resolve(stored).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool path_is_file(std::string_view stored) {
  struct stat st;
  return stat(path_resolve(stored).c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
