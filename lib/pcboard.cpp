// PCBOARD.DAT location, the line reader and the upload-log records.
#include "lib/pcboard.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "lib/clock.h"
#include "lib/environment.h"
#include "lib/host.h"
#include "lib/paths.h"

namespace tv {
namespace {

constexpr size_t kPcbdatPathMax = 259;
constexpr size_t kUploadLogPathMax = 126;
constexpr size_t kRecordMax = 255;

// Logs a path too long for PCBOARD.DAT's location; true when it fits.
bool length_fits(std::string_view path) {
  if (path.size() <= kPcbdatPathMax) return true;
  log_plain(" \376 PCBOARD.DAT path too long, ignored: %.60s...\n", path);
  return false;
}

// Touches `pcb` only on success, so callers clear the old location first. The length test comes
// before the file test, so an overlong path is never looked up.
bool found_at(pcboard_location& pcb, std::string path) {
  if (!length_fits(path) || !path_is_file(path)) return false;
  pcb.pcbdat = std::move(path);
  pcb.found = true;
  return true;
}

// An unset variable reads the same as an empty one; the check matters because a std::string must
// not be built from a null pointer.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string strftime_text(const char* format, const std::tm& tm) {
  char buf[64];
  size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

}  // namespace

int pcbdat_set(pcboard_location& pcb, std::string_view path) {
  pcb.pcbdat.clear();
  pcb.found = false;
  if (path.empty()) return 0;
  return found_at(pcb, std::string(path)) ? 1 : 0;
}

int pcbdat_search(pcboard_location& pcb) {
  pcb.pcbdat.clear();
  pcb.found = false;
  std::string pcbdat = env("PCBDAT");
  // A PCBDAT that is set rules out PCBDRIVE and PCBDIR even when its file is absent: the search
  // then goes straight to the current directory. Without it, "C:" and "\PCB" give
  // "C:\PCB\PCBOARD.DAT".
  if (!pcbdat.empty()) {
    if (found_at(pcb, pcbdat)) return 1;
  } else if (found_at(pcb, env("PCBDRIVE") + env("PCBDIR") + "\\PCBOARD.DAT")) {
    return 1;
  }
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) && found_at(pcb, path_join(cwd, "PCBOARD.DAT"))) return 1;
  return 0;
}

// An empty path is not the same as no path: it goes to pcbdat_set, which forgets the location and
// gives 0, while no path keeps a location already found.
int pcbdat_ready(pcboard_location& pcb, std::optional<std::string_view> path) {
  if (path) return pcbdat_set(pcb, *path);
  if (!pcb.found) return pcbdat_search(pcb);
  return 1;
}

std::optional<std::string> pcbdat_path(pcboard_location& pcb) {
  if (!pcb.found) pcbdat_search(pcb);
  if (!pcb.found) return std::nullopt;
  return pcb.pcbdat;
}

std::optional<std::string> text_line_get(File& stream, unsigned n, bool no_rewind, size_t size) {
  // `size` - 1 is the read limit below, so 0 would wrap around and 1 would leave no room for a
  // character.
  if (size < 2) return std::nullopt;
  if (!no_rewind) stream.seek(0);
  if (n == 0) n = 1;
  std::string line;
  for (unsigned i = 1; i <= n; ++i) {
    if (!stream.gets(line, size - 1)) return std::nullopt;
  }
  // The last line of a file may lack its line feed, so it is removed only when there.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

int pcb_log_path_load(pcboard_location& pcb) {
  // Cleared before any step that can fail, so a failed reload leaves no earlier path in use.
  pcb.upload_log.clear();
  pcb.upload_log_loaded = false;
  if (!pcb.found && !pcbdat_ready(pcb)) return 0;
  FilePtr f = share_open(pcb.pcbdat, "rt", share_deny_none);
  if (!f) return 0;
  // A piece as long as the buffer is a line too long for it: refused, not cut.
  std::optional<std::string> line = text_line_get(*f, 46, false, 512);
  f->close();
  if (!line) return 0;
  if (line->size() > kUploadLogPathMax) {
    log_plain(" \376 Line 46 of %s is too long for the upload log path\n", pcb.pcbdat);
    return 0;
  }
  pcb.upload_log = *line;
  pcb.upload_log_loaded = true;
  return 1;
}

std::string pcb_log_path(const pcboard_location& pcb) { return pcb.upload_log_loaded ? pcb.upload_log : std::string(); }

int pcb_log_append(pcboard_location& pcb, const char* kind, const char* name, const char* date, const char* time,
                   const char* file, const char* protocol, int number, unsigned long count) {
  if (!kind || !name || !file) return 0;
  if (!pcb.upload_log_loaded && !pcb_log_path_load(pcb)) return 0;
  // One reading of the clock for both fields, so that a record written
  // across midnight never pairs the old day with the new time.
  const std::tm now = local_time(clock().now());
  std::string record = fmt("(%s),%s,", kind, name);
  record += date ? fmt("%s,", date) : strftime_text("%m-%d-%Y,", now);
  record += time ? fmt("%s,", time) : strftime_text("%H:%M,", now);
  record += fmt("%s,%s,", file, protocol ? protocol : "L");
  record += fmt("%d,%lu", number, count);
  // The line feed is not yet counted: a record of 255 characters passes and puts 256 in the log.
  // Testing before the open leaves the log untouched on refusal.
  if (record.size() > kRecordMax) {
    log_plain(" \376 Upload log record too long, not written: %.60s...\n", record);
    return 0;
  }
  FilePtr f = share_open(pcb.upload_log, "at", share_deny_none);
  if (!f) return 0;
  record += '\n';
  bool ok = f->puts(record) && f->flush();
  // The close comes first in the test so that it runs even after a failed write, and its own
  // failure also gives 0.
  return f->close() && ok ? 1 : 0;
}

}  // namespace tv
