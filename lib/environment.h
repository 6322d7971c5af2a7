// The operating-environment service, the retrying shared open, the
// directory chores of the work directories and temporary names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/fileio.h"

namespace tv {

enum : int { os_dos = 0, os_os2 = 1, os_desqview = 2, os_windows_std = 3, os_windows_386 = 4 };

// The names of the environments, indexed by os_type.
extern const char* const os_names[5];
// The name of `type`, or "" for a value outside the table.
const char* os_name(int type);

// One body per build (platform/os2, platform/dos).
// Detects the environment and returns its os_type; the program keeps the
// result (the library keeps no copy) and hands it on through its host
// hooks.
int os_detect();
// Gives up the rest of the time slice in the manner of `type`.
void os_release_slice(int type);
// The screen buffer to write to in place of `segment` (offered; unused).
uint32_t screen_buffer_get(uint32_t segment);
// Free memory in bytes as the status lines of the DOS build show it.
int32_t heap_free_bytes();
// True in the DOS-layer build.
bool build_is_dos();

// Opens `path` (a stored path text) with a stream mode and a sharing flag;
// after a failure of any kind it tries again, up to five more times, one
// second apart, giving up the time slice between tries in the manner of
// the program's os_type (host_hooks().os_type()).
FilePtr share_open(std::string_view path, std::string_view mode, int share_flag);

// How long share_open waits in all (its five retries a second apart).
constexpr unsigned share_wait_ms = 5000;

// Takes the byte-range lock of `length` bytes from `start` on the open
// `f` (exclusive or shared), waiting in all as long as share_open does and
// no longer, through the clock, in growing steps. False when it could not
// be had; errno EWOULDBLOCK when another program still held it, so that
// the caller can tell a busy file from a broken one.
bool share_lock(File& f, off_t start, off_t length, bool exclusive);

// Makes the directory of `path` current (its name part is ignored).
// -1 done or `path` empty (nothing changed), 0 the directory cannot be made current.
int chdir_to_path(std::string_view path);

// Deletes what matches `spec` (a directory and a name pattern) and, when
// `with_subdirs` is set, the matching subdirectories with their matching
// contents. Never follows a symbolic link and never changes the current
// directory. The directory of `spec` itself stays.
// 0 done, -1 the directory of `spec` cannot be opened (nothing deleted).
int dir_purge(std::string_view spec, int with_subdirs);

// The temporary-directory override of a run: the directory temp_name
// prefers to TEMP and TMP while it is set. The program owns it and
// installs it with temp_override_use.
struct temp_override {
  bool set = false;
  std::string dir;  // kept when cleared, but no longer used
};

// Sets `o` to `path` when `path` exists and is shorter than 128
// characters (1); otherwise clears it (0).
int temp_dir_set(temp_override& o, std::string_view path);
// The directory text of `o`, or empty when it is not set.
std::string temp_dir_override(const temp_override& o);
// Installs the override that temp_name honours (not owned); nullptr: none.
void temp_override_use(const temp_override* o);
const temp_override* temp_override_current();

// Installs an override for a scope and puts the one before back.
class scoped_temp_override {
 public:
  explicit scoped_temp_override(const temp_override& o) : previous_(temp_override_current()) {
    temp_override_use(&o);
  }
  ~scoped_temp_override() { temp_override_use(previous_); }
  scoped_temp_override(const scoped_temp_override&) = delete;
  scoped_temp_override& operator=(const scoped_temp_override&) = delete;

 private:
  const temp_override* previous_;
};

// A new temporary file "$QMZ<n>.$$$" in `directory`, created exclusively
// and open with `mode` ("wb", "wt", ...). The open holds the temporary-file
// lock (lock_byte_temp), so that the debris sweep of another program that
// starts meanwhile leaves the file alone. None when the directory cannot
// take one; nothing is left behind then.
struct temp_file {
  std::string name;  // the stored path text: `directory` joined with the name
  FilePtr file;
};
std::optional<temp_file> temp_file_create(std::string_view directory, std::string_view mode = "wb");

// A new file name in `directory` beginning with "$QMZ": the file is created
// empty and exclusively, so no other writer can take the same name, and the
// program holds the temporary-file lock on it until the name is removed or
// renamed (seen at the next call) or the program ends. When `directory`
// cannot take one, a name in the current directory; empty when no file
// could be created at all.
std::string temp_name_in(std::string_view directory);
// The same in the installed override's directory when it is set, else in
// TEMP, else TMP, else the current directory.
std::string temp_name();

// Removes every "$QMZ*.$$$" file in `directory` that no running program
// holds: what a run killed while it wrote a temporary file left behind.
// One log line per file removed; returns how many were removed.
int temp_debris_remove(std::string_view directory);

}  // namespace tv
