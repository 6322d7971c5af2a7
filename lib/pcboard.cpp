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

struct PcbState {
  std::string pcbdat;  // location of PCBOARD.DAT
  bool found = false;
  std::string upload_log;  // line 46 of PCBOARD.DAT
  bool upload_log_loaded = false;
};
PcbState pcb;

bool found_at(std::string path) {
  if (path.size() > kPcbdatPathMax || !path_is_file(path)) return false;
  pcb.pcbdat = std::move(path);
  pcb.found = true;
  return true;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string strftime_text(const char* format) {
  std::tm tm = local_time(clock().now());
  char buf[64];
  size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

}  // namespace

int pcbdat_set(std::string_view path) {
  pcb.pcbdat.clear();
  pcb.found = false;
  if (path.size() > kPcbdatPathMax) {
    log_plain(" \376 PCBOARD.DAT path too long, ignored: %.60s...\n", path);
    return 0;
  }
  if (path.empty() || !path_is_file(path)) return 0;
  return found_at(std::string(path)) ? 1 : 0;
}

int pcbdat_search() {
  pcb.pcbdat.clear();
  pcb.found = false;
  std::string pcbdat = env("PCBDAT");
  if (!pcbdat.empty()) {
    if (found_at(pcbdat)) return 1;
  } else if (found_at(env("PCBDRIVE") + env("PCBDIR") + "\\PCBOARD.DAT")) {
    return 1;
  }
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) && found_at(path_join(cwd, "PCBOARD.DAT"))) return 1;
  return 0;
}

int pcbdat_ready(std::optional<std::string_view> path) {
  if (path) return pcbdat_set(*path);
  if (!pcb.found) return pcbdat_search();
  return 1;
}

std::optional<std::string> pcbdat_path() {
  if (!pcb.found) pcbdat_search();
  if (!pcb.found) return std::nullopt;
  return pcb.pcbdat;
}

void pcbdat_reset() { pcb = PcbState{}; }

std::optional<std::string> text_line_get(File& stream, unsigned n, bool no_rewind, size_t size) {
  if (size < 2) return std::nullopt;
  if (!no_rewind) stream.seek(0);
  if (n == 0) n = 1;
  std::string line;
  for (unsigned i = 1; i <= n; ++i) {
    if (!stream.gets(line, size - 1)) return std::nullopt;
  }
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

int pcb_log_path_load() {
  pcb.upload_log.clear();
  pcb.upload_log_loaded = false;
  if (!pcb.found && !pcbdat_ready()) return 0;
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

std::string pcb_log_path() { return pcb.upload_log_loaded ? pcb.upload_log : std::string(); }

int pcb_log_append(const char* kind, const char* name, const char* date, const char* time, const char* file,
                   const char* protocol, int number, unsigned long count) {
  if (!kind || !name || !file) return 0;
  if (!pcb.upload_log_loaded && !pcb_log_path_load()) return 0;
  std::string record = fmt("(%s),%s,", kind, name);
  record += date ? fmt("%s,", date) : strftime_text("%m-%d-%Y,");
  record += time ? fmt("%s,", time) : strftime_text("%H:%M,");
  record += fmt("%s,%s,", file, protocol ? protocol : "L");
  record += fmt("%d,%lu", number, count);
  if (record.size() > kRecordMax) {
    log_plain(" \376 Upload log record too long, not written: %.60s...\n", record);
    return 0;
  }
  FilePtr f = share_open(pcb.upload_log, "at", share_deny_none);
  if (!f) return 0;
  record += '\n';
  bool ok = f->puts(record) && f->flush();
  return f->close() && ok ? 1 : 0;
}

}  // namespace tv
