// File placement: REPLACES, the copy into the area, the upload-log record,
// the description and the list entry.
#include "processor/placement.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "lib/clock.h"
#include "lib/environment.h"
#include "lib/fileio.h"
#include "lib/filelist.h"
#include "lib/fileops.h"
#include "lib/format.h"
#include "lib/host.h"
#include "lib/messages.h"
#include "lib/paths.h"
#include "lib/pcboard.h"
#include "lib/rewrite.h"
#include "lib/text.h"
#include "processor/announce.h"
#include "processor/diz.h"
#include "processor/log.h"
#include "processor/uptest.h"

namespace tv {
namespace {

constexpr size_t kDizRead = 126;        // characters a read of a FILE_ID.DIZ line
constexpr size_t kDizWidth = 44;        // characters kept of a FILE_ID.DIZ line
constexpr size_t kDizRoom = 46;         // what one more DIZ line may need
constexpr size_t kLdescLines = 10;      // LDESC lines that a description takes
constexpr size_t kLdescStop = 768;      // no LDESC line is added to a longer text
constexpr size_t kTagTail = 11;         // tag characters of the "Received by:" line
constexpr size_t kBlankColumns = 76;    // columns an announced line is judged by

std::string time_text(const std::tm& tm, const char* format) {
  char buf[64];
  size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

// Two stored paths that name one file: the same text in any case, or the
// same file on disk.
bool same_file(std::string_view a, std::string_view b) {
  if (equal_nocase(a, b)) return true;
  struct stat sa, sb;
  return stat(path_resolve(a).c_str(), &sa) == 0 && stat(path_resolve(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A word from outside as it may stand in a log line: control characters
// shown as "?", at most 60 characters.
std::string word_shown(std::string_view word) { return printable(word.substr(0, 60)); }

enum class copy_result { copied, in_place, failed };

// Copies the data file to `target` in `file_dir` through a temporary file
// beside it, renamed over the target only once the copy is whole, so that
// a failed copy leaves an older file of the same name as it was. A data
// file that already is the target is left in place. A `date` other than
// 0 is the copy's last-write time. `why` gets the reason of a failure.
copy_result copy_into_area(const std::string& data_path, File* source, const std::string& file_dir,
                           const std::string& target, uint32_t date, std::string& why) {
  // A trailing separator would make a plain file look missing.
  std::string_view dir = file_dir;
  while (dir.size() > 1 && ends_with_separator(dir)) dir.remove_suffix(1);
  struct stat dir_st;
  if (!path_stat(dir, dir_st)) {
    why = fmt("the area's directory %s does not exist", file_dir);
    return copy_result::failed;
  }
  if (!S_ISDIR(dir_st.st_mode)) {
    why = fmt("the area's directory %s is not a directory", file_dir);
    return copy_result::failed;
  }
  if (equal_nocase(data_path, target)) return copy_result::in_place;
  struct stat to, from;
  if (path_stat(target, to)) {
    const bool from_known = source ? (from = source->opened(), true) : path_stat(data_path, from);
    if (from_known && from.st_dev == to.st_dev && from.st_ino == to.st_ino) return copy_result::in_place;
  }
  FilePtr opened;
  if (!source) {
    opened = File::open(data_path, "rbn");
    if (!opened) {
      why = fmt("%s could not be copied into %s", data_path, file_dir);
      return copy_result::failed;
    }
    source = opened.get();
  }
  // The temporary file is made once, written from the source at its
  // offsets and renamed into place.
  FileRewrite copy(target, "wb");
  if (!copy.ok()) {
    why = fmt("no temporary file can be made in %s", file_dir);
    return copy_result::failed;
  }
  if (file_copy_into(*source, copy.out(), date) != 1) {
    why = fmt("%s could not be copied into %s", data_path, file_dir);
    return copy_result::failed;
  }
  if (!copy.commit()) {
    why = fmt("the copy could not be renamed to %s", target);
    return copy_result::failed;
  }
  return copy_result::copied;
}

// Removes the files that REPLACES names from the area's directory and
// their entries from its list. Only bare names count, matched inside the
// directory; wildcards only with "Allow Wildcard Replacing". The new file
// itself and the area's list are never removed.
void replaced_files_remove(processor_state& s, const area_record& area, const tic_record& record,
                           bool list_usable) {
  const config_block& cfg = s.store.cfg.config;
  if (!record.replaces || !cfg.allow_replace()) return;
  log_debug("%s", msg_text_get(0xED73));
  const std::string& replaces = *record.replaces;
  if (replaces.size() > tic_replaces_max) {
    log_stamped(s, " \376 REPLACES of %s is longer than %u characters, ignored\n", record.file,
                static_cast<unsigned>(tic_replaces_max));
    return;
  }
  const std::string file_dir = area.file_dir();
  const std::string list_file = area.list_file();
  size_t pos = 0;
  while (pos < replaces.size()) {
    size_t start = replaces.find_first_not_of(" \r\n", pos);
    if (start == std::string::npos) break;
    size_t end = std::min(replaces.find_first_of(" \r\n", start), replaces.size());
    std::string_view word = std::string_view(replaces).substr(start, end - start);
    pos = end;
    if (!safe_bare_name(word)) {
      log_debug(" \376 REPLACES word %s is not a bare name, skipped\n", word_shown(word));
      continue;
    }
    if (word.find_first_of("*?") != std::string_view::npos && !cfg.allow_wildcard_replace()) {
      log_debug(" \376 REPLACES word %s is a wildcard and wildcard replacing is off\n", word);
      continue;
    }
    for (const DirEntry& found : dir_search(path_join(file_dir, word))) {
      if (equal_nocase(found.name, record.file)) continue;  // the copy overwrote it
      const std::string path = path_join(file_dir, found.name);
      if (list_usable && same_file(path, list_file)) continue;
      if (list_usable && !filelist_entry_replace(list_file, {}, found.name))
        log_stamped(s, " \376 The entry of %s could not be removed from %s\n", found.name, list_file);
      log_debug(msg_text_get(0xED74), found.name);
      if (!file_remove(path)) log_stamped(s, " \376 %s, replaced by %s, could not be deleted\n", path, record.file);
    }
  }
}

// The size of the upload log before a record is appended: what finds the
// record again after a run that stopped.
std::string upload_log_size(processor_state& s) {
  if (!s.pcboard.upload_log_loaded) pcb_log_path_load(s.pcboard);
  struct stat st;
  const std::string path = pcb_log_path(s.pcboard);
  return fmt("%lld", !path.empty() && path_stat(path, st) ? static_cast<long long>(st.st_size) : 0LL);
}

bool upload_log_record(processor_state& s, const area_record& area, const tic_record& record,
                       placement_record* steps) {
  if (steps && steps->done(place_step::upload_log)) return true;
  if (steps && !steps->begin(place_step::upload_log, {upload_log_size(s)})) return false;
  log_debug("%s", msg_text_get(0xED65));
  // One reading of the clock for both fields, so they cannot straddle midnight.
  const std::tm now = local_time(clock().now());
  const std::string name = "TOLVAN " + area.tag();
  if (!pcb_log_append(s.pcboard, "U", name.c_str(), time_text(now, "%m-%d-%Y").c_str(), time_text(now, "%H:%M").c_str(),
                      record.file.c_str(), "L", 0, s.store.cfg.config.average_cps()))
    log_debug("%s", msg_text_get(0xED55));
  if (steps) steps->end(place_step::upload_log);
  return true;
}

// The file's entry in the area's list, as it is written there.
std::vector<std::string> list_entry_make(processor_state& s, const area_record& area, const tic_record& record,
                                         const std::optional<std::string>& diz) {
  const config_block& cfg = s.store.cfg.config;
  const std::string description = placement_description(s, area, record, diz);
  const std::tm file_day =
      cfg.use_archive_date() && record.date != 0 ? local_time(static_cast<std::time_t>(record.date)) : s.now_local;
  log_debug("%s", msg_text_get(0xED6B));
  return filelist_entry_format(record.file, fmt("%lu", static_cast<unsigned long>(record.size)),
                               time_text(file_day, "%m-%d-%y"), description);
}

// The area's list held by this run while it writes an entry, so that two
// runs placing into one area take turns instead of writing over each
// other's entry; the lock sits on the list as it stands once held, since
// a rewrite puts a new file in its place. None when it cannot be held
// within the wait (the entry is written all the same).
FilePtr list_hold(const std::string& list) {
  for (int tries = 0; tries < 5; ++tries) {
    FilePtr f = File::open(list, "r+b", share_deny_none);
    if (!f || !share_lock(*f, lock_byte_update, 1, true)) return nullptr;
    struct stat held, now;
    if (fstat(f->fd(), &held) == 0 && ::stat(path_resolve(list).c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino)
      return f;
  }
  return nullptr;
}

// Writes the file's entry into the area's list, replacing its old one.
void list_entry_write(processor_state& s, const area_record& area, const tic_record& record,
                      const std::vector<std::string>& entry) {
  FilePtr held = list_hold(area.list_file());
  if (!filelist_entry_replace(area.list_file(), entry, record.file))
    log_stamped(s, " \376 The entry of %s could not be written into %s\n", record.file, area.list_file());
}

}  // namespace

std::string received_by_line(std::string_view tag, std::string_view date_text) {
  std::string_view tail = tag.size() > kTagTail ? tag.substr(tag.size() - kTagTail) : tag;
  return fmt("Received by: TOLVAN %.8s From:%s", date_text.empty() ? std::string_view("00-00-00") : date_text,
             tail);
}

std::optional<std::string> diz_read(std::string_view path, size_t max_lines, size_t size) {
  if (path.empty() || max_lines == 0 || size == 0) return std::nullopt;
  FilePtr f = File::open(path, "rt", share_deny_none);
  if (!f) return std::nullopt;
  log_debug("%s", msg_text_get(0xED6D));
  std::string text, line;
  for (size_t n = 0; n < max_lines; ++n) {
    // Checked before each line, the first one too, so no text outgrows `size`.
    if (text.size() + kDizRoom > size) break;
    if (!f->gets(line, kDizRead)) break;
    if (line.back() == '\n') line.pop_back();
    if (line.size() > kDizWidth) line.resize(kDizWidth);
    text += line;
    text += '\n';
  }
  if (f->error()) return std::nullopt;
  return text;
}

std::string placement_description(const processor_state& s, const area_record& area, const tic_record& record,
                                  const std::optional<std::string>& diz) {
  std::string text;
  if (diz) {
    text = *diz;
    if (text.empty() || text.back() != '\n') text += '\n';
  } else {
    if (record.desc) text = record.desc->substr(0, tic_desc_max) + "\n";
    for (size_t i = 0; i < std::min(kLdescLines, record.ldesc.size()); ++i) {
      if (text.size() > kLdescStop) break;
      const auto& line = record.ldesc[i];
      if (line && !line->empty()) text += *line + "\n";
    }
  }
  if (text.size() > tic_desc_max) {
    text.resize(tic_desc_max - 1);
    text += '\n';
  }
  if (s.store.cfg.config.add_received_by())
    text += received_by_line(area.tag(), s.now_time != 0 ? time_text(s.now_local, "%m-%d-%y") : std::string());
  return text;
}

std::vector<std::string> announced_lines(const std::vector<std::string>& entry) {
  std::vector<std::string> out;
  for (size_t i = 0; i < entry.size(); ++i) {
    const std::string& line = entry[i];
    if (line.find("Received by: ") != std::string::npos) break;
    if (i > 0) {
      std::string_view head = std::string_view(line).substr(0, std::min(kBlankColumns, line.find('\n')));
      if (head.find_first_not_of(' ') == std::string_view::npos) break;
    }
    out.push_back(line);
  }
  return out;
}

bool file_place_in_area(processor_state& s, const area_record& area, const std::string& data_path,
                        const tic_record& record, File* source, placement_record* steps) {
  const config_block& cfg = s.store.cfg.config;
  log_debug(msg_text_get(0xED63), record.file);
  const std::string file_dir = area.file_dir();
  if (file_dir.empty()) return true;  // nothing is placed, nothing replaced
  const std::string list_file = area.list_file();
  const bool list_usable = !list_file.empty() && path_is_file(list_file);

  if (!steps || !steps->done(place_step::copy)) {
    if (steps && !steps->begin(place_step::copy, {path_join(file_dir, record.file)})) return false;
    log_debug("%s", msg_text_get(0xED64));
    std::string why;
    copy_result copy = copy_result::failed;
    std::string target;
    if (!tic_file_usable(record.file)) {
      why = fmt("the file name %s is not a bare name", word_shown(record.file));
    } else {
      target = path_join(file_dir, record.file);
      copy = copy_into_area(data_path, source, file_dir, target, cfg.use_archive_date() ? record.date : 0, why);
    }
    if (copy == copy_result::failed) {
      log_debug("%s", msg_text_get(0xED54));
      log_stamped(s, " \376 %s was not placed into area %s: %s\n", word_shown(record.file), area.tag(), why);
      return false;
    }
    if (copy == copy_result::copied) {
      uptest_add(s, target, list_file);
    } else {
      log_debug(" \376 %s already lies in the area's directory: not copied\n", target);
    }
    replaced_files_remove(s, area, record, list_usable);
    if (steps) steps->end(place_step::copy);
  }

  if (!upload_log_record(s, area, record, steps)) return false;

  if (!list_usable) return true;
  const std::string msg_base = area.msg_base();
  const bool announced = !msg_base.empty() && path_exists(msg_base);
  const bool list_due = !steps || !steps->done(place_step::list);
  const bool announce_due = announced && (!steps || !steps->done(place_step::announce));
  if (!list_due && !announce_due) return true;
  log_debug("%s", msg_text_get(0xED66));
  // With "Use FILE_ID.DIZ" set the archive's FILE_ID.DIZ describes the
  // file; without one, DESC and LDESC do.
  std::optional<std::string> diz = diz_extract(s, data_path);
  std::vector<std::string> entry = list_entry_make(s, area, record, diz);
  if (list_due) {
    if (steps && !steps->begin(place_step::list, {area.list_file()})) return false;
    list_entry_write(s, area, record, entry);
  }
  if (announce_due) {
    log_debug("%s", msg_text_get(0xED6C));
    auto before = [&](const std::string& text_path, int64_t size) {
      return !steps || steps->begin(place_step::announce, {text_path, fmt("%lld", static_cast<long long>(size))});
    };
    if (announce_add_lines(s, area, announced_lines(entry), before) && steps) steps->end(place_step::announce);
  }
  if (list_due && steps) steps->end(place_step::list);
  return true;
}

}  // namespace tv
