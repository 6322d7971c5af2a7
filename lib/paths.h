// Stored path texts (DOS or Linux) turned into Linux paths, DOS-style
// directory search, path splitting, and the program-directory rule.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// The Linux path of a stored path text: "\" and "/" both separate; a drive
// "X:" maps to $TOLVAN_DRIVE_X (to "/" when unset); each existing component
// is matched without regard to case (exact case first, else the first in
// sorted order); a component that does not exist keeps the case given.
// A text that begins with the program directory (path_program_dir_set)
// keeps that beginning as the Linux path it is; only the rest is resolved.
std::string path_resolve(std::string_view stored);

// What the resolver saw at the path it gave: the lstat answer of its last
// component, so that a caller need not stat the same path again.
struct path_seen {
  bool known = false;   // the resolver looked at the path itself
  bool exists = false;  // something (perhaps a link) stands there
  struct stat st {};    // its lstat answer when it exists
  int error = 0;        // lstat's errno when it does not
};
std::string path_resolve(std::string_view stored, path_seen& seen);

// Names in a directory without regard to case, from a listing that the
// process keeps for each directory it looks in: read once, checked before
// each answer by one stat of the directory (device, inode and change
// time; a listing read within one timestamp tick of that change time is
// read again), and kept up to date with the process's own creations,
// renames and removals (dir_listing_added, dir_listing_removed). The name
// of `linux_dir` that equals `name` without regard to case (exact case
// first, else the first in sorted order), or empty when none does.
std::string dir_name_find(const std::string& linux_dir, std::string_view name);
// Every name of `linux_dir` from its kept listing (read when it is not
// current); empty when it cannot be read.
std::vector<std::string> dir_names(const std::string& linux_dir);
// This process is about to make, rename or remove the Linux path
// `linux_path`: a kept listing of its directory is checked now, so that
// it takes the change after (dir_listing_added and the rest) only when
// nothing else changed the directory before it; else it is read again.
void dir_listing_before(std::string_view linux_path, bool creating = false);
// The same for both names of a rename (one look when they share a directory).
void dir_listing_before_rename(std::string_view from, std::string_view to);
// This process made, or renamed something to, the Linux path `linux_path`,
// or removed or renamed away what stood there: a kept listing of its
// directory, checked just before, takes the change and the directory's
// new change time.
void dir_listing_added(std::string_view linux_path);
void dir_listing_removed(std::string_view linux_path);
// Both, for a rename from `from` to `to`.
void dir_listing_renamed(std::string_view from, std::string_view to);

// Sets the program directory, a Linux path as program_dir_find gives it:
// its own components never go through the resolver (a "\" in them is part
// of a name), while the names inside it are still matched without regard
// to case. Empty clears it.
void path_program_dir_set(std::string_view linux_dir);

// The stat of what `stored` names, a link followed as stat(2) does,
// from the resolver's own look where it saw no link; false when nothing
// is there (errno says why).
bool path_stat(std::string_view stored, struct stat& st);
bool path_exists(std::string_view stored);      // file or directory
bool path_is_dir(std::string_view stored);
bool path_is_file(std::string_view stored);     // a regular file

// A path split as DOS splits it: "C:", "\BBS\", "TOLVAN", ".EXE".
struct PathParts {
  std::string drive;  // "X:" or empty
  std::string dir;    // with its trailing separator, or empty
  std::string name;
  std::string ext;    // with its dot, or empty
};
PathParts path_split(std::string_view path);

// `dir` and `name` joined by the separator that `dir` already uses
// ("/" for a text holding "/" and no "\", else "\"); none is added when
// `dir` is empty or already ends in one.
std::string path_join(std::string_view dir, std::string_view name);
bool ends_with_separator(std::string_view path);

// Removes trailing blanks, then one trailing "\" or "/".
void path_strip_separator(std::string& text);
// Removes trailing blanks, then appends the separator of path_join ("/"
// for a text holding "/" and no "\", else "\") unless the text is empty
// or ends in "\", "/" or ":".
void path_add_separator(std::string& text);

// A file name that comes from outside (a TIC, a netmail word) is a bare
// name: no "/", "\", ":", no "..", no control character, not empty.
bool safe_bare_name(std::string_view name);

// DOS attribute bits of directory search.
enum : unsigned {
  attr_read_only = 0x01,
  attr_hidden = 0x02,
  attr_system = 0x04,
  attr_subdir = 0x10,
  attr_archive = 0x20,
};

struct DirEntry {
  std::string name;
  unsigned attributes = 0;  // attr_subdir, attr_hidden, attr_read_only
  uint64_t size = 0;
  std::time_t mtime = 0;
  bool is_dir() const { return (attributes & attr_subdir) != 0; }
};

// DOS wildcard match of `name` against `pattern` ("*" and "?" on the name
// and on the extension, "*.*" matches every name), without regard to case.
bool dos_name_match(std::string_view pattern, std::string_view name);

// The entries of the directory of `spec` whose names match its last
// component, sorted by name. Regular files always count; dot-files only
// with attr_hidden; directories only with attr_subdir ("." and ".." never).
std::vector<DirEntry> dir_search(std::string_view spec, unsigned attributes = 0);

// The directory that holds the program file, found as DOS finds it: the
// directory of argv[0] as given when it holds a "/", else the first
// directory of PATH that holds it, else that of /proc/self/exe. Ends with
// "/" unless it is empty.
std::string program_dir_find(std::string_view argv0);

// How a program finds itself at start: argv[0] split as DOS splits it,
// with `dir` the directory its data files lie in (program_dir_find), which
// becomes the program directory of the resolver (path_program_dir_set).
struct program_location {
  std::string drive, dir, name, ext;
  // drive + dir: where the data files' names are joined on.
  std::string home() const { return drive + dir; }
};
program_location program_locate(std::string_view argv0);

}  // namespace tv
