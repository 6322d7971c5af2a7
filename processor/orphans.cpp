// Orphan deletion from the holding directory.
#include "processor/orphans.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "lib/fileio.h"
#include "lib/host.h"
#include "lib/netmail.h"
#include "lib/paths.h"
#include "processor/distribution.h"
#include "store/record_file.h"
#include "store/records.h"

namespace tv {

namespace {

// The longest subject a header holds: a longer path is cut to it.
constexpr size_t subject_width = netmail_header::subject_width - 1;

struct candidate {
  std::string path;        // the holding directory's text and the name, as a subject names it
  std::string linux_path;  // the file itself
  dev_t dev = 0;
  ino_t ino = 0;
  bool spared = false;
};

std::optional<std::pair<dev_t, ino_t>> dir_identity(const std::string& stored) {
  if (stored.empty()) return std::nullopt;
  struct stat st;
  if (stat(path_resolve(stored).c_str(), &st) != 0) return std::nullopt;
  return std::make_pair(st.st_dev, st.st_ino);
}

// True, with its log line, when the holding directory is one that must
// never be cleaned: not set, a directory of the system's own, or where
// placed files lie (an area's file directory, deleted areas' too, or the
// unknown-area directory). Areas that cannot be read refuse as well.
bool hatch_dir_forbidden(processor_state& s) {
  const config_block& c = s.store.cfg.config;
  const std::string hatch = c.hatch_dir();
  auto refuse = [&](uint16_t number, const auto&... args) {
    log_plain(msg_text_get(number), hatch, args...);
    return true;
  };
  if (hatch.find_first_not_of(' ') == std::string::npos) return refuse(0xED89);
  auto hatch_id = dir_identity(hatch);
  if (!hatch_id) return false;  // nothing there to delete
  for (const std::string& other :
       {c.netmail_dir(), c.inbound_dir(), work_dir_of(s.store), s.program_drive + s.program_dir}) {
    if (dir_identity(other) == hatch_id) return refuse(0xED89);
  }
  if (dir_identity(c.unknown_area_dir()) == hatch_id) return refuse(0xE324);
  FilePtr areas = File::open(s.store.paths.areas_dat, "rb");
  area_file_header head;
  if (!areas || !read_record(*areas, head)) return refuse(0xE325, s.store.paths.areas_dat);
  area_record area;
  for (uint32_t i = 0; i < head.count() && read_record(*areas, area); ++i)
    if (dir_identity(area.file_dir()) == hatch_id) return refuse(0xE323, area.tag());
  if (areas->error()) return refuse(0xE325, s.store.paths.areas_dat);
  return false;
}

// The regular files of the holding directory, not following links.
std::vector<candidate> candidates_of(const std::string& hatch) {
  std::vector<candidate> out;
  const std::string dir = path_resolve(hatch);
  for (const DirEntry& e : dir_search(path_join(hatch, "*.*"))) {
    candidate c{path_join(hatch, e.name), path_join(ends_with_separator(dir) ? dir : dir + "/", e.name)};
    struct stat st;
    if (lstat(c.linux_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    c.dev = st.st_dev;
    c.ino = st.st_ino;
    out.push_back(std::move(c));
  }
  return out;
}

// Whether `subject` names `path`: it begins with the path, or, cut to the
// field's width, is the path's start.
bool subject_names(const std::string& subject, const std::string& path) {
  if (subject.size() >= path.size()) return strncasecmp(subject.c_str(), path.c_str(), path.size()) == 0;
  return subject.size() == subject_width && strncasecmp(subject.c_str(), path.c_str(), subject.size()) == 0;
}

}  // namespace

void orphans_delete(processor_state& s) {
  log_debug("%s", msg_text_get(0xED85));
  const config_block& c = s.store.cfg.config;
  const std::string hatch = c.hatch_dir(), netmail = c.netmail_dir();
  if (hatch_dir_forbidden(s)) return;
  std::vector<candidate> list = candidates_of(hatch);
  if (list.empty()) return;

  // Only a netmail directory that can be read shows which files are still wanted.
  DIR* d = netmail.find_first_not_of(' ') == std::string::npos ? nullptr : opendir(path_resolve(netmail).c_str());
  if (!d) {
    log_plain(msg_text_get(0xED8A), netmail);
    return;
  }
  closedir(d);

  for (const DirEntry& m : dir_search(path_join(netmail, "*.MSG"))) {
    const std::string path = path_join(netmail, m.name);
    netmail_header header;
    FilePtr f = File::open(path, "rbn");
    // A link (never followed), a device or a directory is no message of ours.
    if (!f && (errno == ELOOP || errno == ENXIO || errno == EISDIR)) {
      log_plain(msg_text_get(0xE321), path);
      continue;
    }
    bool whole = f && f->read_exact(header.data(), netmail_header::size);
    if (f) f->close();
    if (!whole) {
      log_debug(msg_text_get(0xED83), path);
      log_plain(msg_text_get(0xED8B), path);
      return;
    }
    const std::string subject = header.subject();
    // A subject that names the file itself through another text (other
    // separators, the Linux path) spares it as well.
    struct stat named;
    const bool names_file = !subject.empty() && stat(path_resolve(subject).c_str(), &named) == 0;
    candidate* best = nullptr;
    for (candidate& k : list) {
      if (k.spared) continue;
      if (names_file && k.dev == named.st_dev && k.ino == named.st_ino) {
        best = &k;
        break;
      }
      if (!subject_names(subject, k.path)) continue;
      if (!best || k.path.size() > best->path.size()) best = &k;
    }
    if (best) best->spared = true;
  }

  // A file that a distribution record names is still to be sent.
  for (const std::string& named : distribution_named_files(s))
    for (candidate& k : list)
      if (!k.spared && strcasecmp(k.path.c_str(), named.c_str()) == 0) k.spared = true;

  for (const candidate& k : list) {
    if (k.spared) continue;
    log_debug(msg_text_get(0xED84), k.path);
    ::unlink(k.linux_path.c_str());
  }
}

}  // namespace tv
