// The announcement work files, their assembly and the posts into the bases.
#include "processor/announce.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <ctime>
#include <limits>

#include "lib/address.h"
#include "lib/environment.h"
#include "lib/fileops.h"
#include "lib/format.h"
#include "lib/host.h"
#include "lib/messages.h"
#include "lib/paths.h"
#include "lib/text.h"
#include "processor/macros.h"
#include "processor/screen.h"

namespace tv {

namespace {

// `dir` with the separator its text already uses.
std::string with_separator(std::string_view dir) {
  std::string d = path_join(dir, "x");
  d.pop_back();
  return d;
}

void dir_remove(const std::string& dir_with_sep) {
  dir_purge(dir_with_sep + "*.*", 1);
  std::string dir = dir_with_sep;
  path_strip_separator(dir);
  ::rmdir(path_resolve(dir).c_str());
}


// Every whole record of the file; a short record at the end is left out,
// so no count beyond what the file holds drives the reads.
template <class R>
std::optional<std::vector<R>> records_read(File& f) {
  const int64_t size = f.size();
  if (size < 0 || !f.seek(0)) return std::nullopt;
  std::vector<R> records(static_cast<size_t>(size) / R::size);
  for (R& r : records)
    if (!f.read_exact(r.data(), R::size)) return std::nullopt;
  return records;
}

// Writes `r` as record `index` and cuts off what lay behind it (a short record).
template <class R>
bool record_put_last(File& f, size_t index, const R& r) {
  const int64_t at = static_cast<int64_t>(index * R::size);
  return f.seek(at) && f.write(r.data(), R::size) && f.flush() && f.truncate(at + static_cast<int64_t>(R::size));
}

bool init_failed(processor_state& s, std::string what, bool made) {
  announce_state& a = s.announce;
  if (made) dir_remove(a.dir);
  const bool logged = a.failure_logged;
  a = announce_state();
  a.failure_logged = true;
  if (!logged) log_plain(msg_line_get(0xE5F1), what);
  return false;
}

bool line_lost(const std::string& file, const std::string& tag) {
  log_plain(msg_line_get(0xE5F2), file, tag);
  return false;
}

std::string joined(const std::vector<std::string>& tags) {
  std::string out;
  for (const std::string& t : tags) out += (out.empty() ? "" : ", ") + t;
  return out;
}

std::string now_text(const processor_state& s, const char* format) {
  char buf[32];
  size_t n = std::strftime(buf, sizeof buf, format, &s.now_local);
  return std::string(buf, n);
}

// One run's collection of lines: its directory, its assembly directory
// and its ALIST.DAT.
struct collection {
  std::string dir, cmp_dir, alist_path;
};

collection collection_at(const std::string& dir_with_sep) {
  return {dir_with_sep, with_separator(dir_with_sep + "$CMP"), dir_with_sep + "ALIST.DAT"};
}

std::string list_path_in(const collection& c, uint32_t list) { return fmt("%s%lu.LST", c.dir, list); }
std::string ann_path_in(const collection& c, uint32_t list) { return fmt("%s%lu.ANN", c.cmp_dir, list); }
std::string text_path_in(const collection& c, uint32_t area, std::string_view tag, uint32_t list) {
  std::string name;
  if (area != 0) {
    name = fmt("%lu", area);
  } else {
    name = "0-";
    for (char ch : tag) name += fmt("%02X", static_cast<unsigned>(std::toupper(static_cast<unsigned char>(ch))));
  }
  return c.dir + name + "." + announce_list_extension(list);
}

announce_target target_of(const alist_record& r) {
  return announce_target{r.msg_base(), r.to_name(), r.is_private(), r.echoed(), r.list()};
}

// Copies the text file `in` to the end of `out`, line by line.
bool text_append(File& out, File& in) {
  std::string line;
  while (in.gets(line))
    if (!out.puts(line)) return false;
  return !in.error();
}

// The announcement text of a list, begun with ANNOUNCE.HDR when it is used.
FilePtr ann_create(processor_state& s, const std::string& path) {
  if (s.announce.header_used && file_copy(s.announce_hdr_path, path)) {
    text_file_expand(path, system_macro_values_of(s));
    return File::open(path, "at");
  }
  s.announce.header_used = false;  // not copied: the headings stand without it, with their date
  return File::open(path, "wt");
}

// Gathers each contributing area's heading and lines into the list's
// ".ANN" and removes the area texts and the list file; `tags` receives
// the areas gathered. False when the ".ANN" cannot be written whole (it
// is then removed).
bool list_assemble(processor_state& s, const collection& c, uint32_t list, std::vector<std::string>& tags) {
  const std::string list_path = list_path_in(c, list), ann_path = ann_path_in(c, list);
  FilePtr lst = File::open(list_path, "rb");
  if (!lst) return true;
  std::optional<std::vector<announce_list_entry>> entries = records_read<announce_list_entry>(*lst);
  lst->close();
  bool ok = entries.has_value();
  FilePtr ann;
  for (size_t i = 0; ok && i < entries->size(); ++i) {
    const announce_list_entry& e = (*entries)[i];
    const std::string text_path = text_path_in(c, e.area(), e.tag(), list);
    FilePtr in = File::open(text_path, "rt");
    if (!in) continue;
    if (!ann) ann = ann_create(s, ann_path);
    const std::string heading = s.announce.header_used ? fmt(msg_text_get(0xE5FF), e.tag())
                                                       : fmt(msg_text_get(0xE600), now_text(s, "%m-%d-%y"), e.tag());
    ok = ann && ann->puts(heading) && text_append(*ann, *in);
    in->close();
    tags.push_back(e.tag());
    file_remove(text_path);
  }
  if (ann) ok = ann->close() && ok;
  file_remove(list_path);
  if (!ok && path_exists(ann_path)) file_remove(ann_path);
  return ok;
}

// The lines of a text as file_split_lines counts them.
unsigned long lines_counted(const std::string& path) {
  unsigned long n = 0;
  FilePtr f = File::open(path, "rt");
  std::string line;
  while (f && f->gets(line, 1023)) ++n;
  return n;
}

bool file_empty(const std::string& path) {
  FilePtr f = File::open(path, "rb");
  return f && f->size() == 0;
}

// Posts the list's ".ANN" in pieces of at most 200 lines and removes the
// pieces and the text. A failed post is shown and logged; the next piece
// is still posted, and the failed one is not tried again.
void list_post(processor_state& s, const collection& c, const alist_record& record,
               const std::vector<std::string>& tags) {
  const uint32_t list = record.list();
  const std::string ann_path = ann_path_in(c, list);
  if (!path_is_file(ann_path)) return;
  std::optional<std::vector<std::string>> pieces =
      file_split_lines(ann_path, c.dir, fmt("%lx", list), announce_piece_lines, announce_max_pieces);
  if (!pieces) {
    log_plain(msg_line_get(0xE5F3), list, record.msg_base(), joined(tags), ann_path);
    file_remove(ann_path);
    return;
  }
  // The split stops at the last piece: what lies beyond it is not posted.
  const unsigned long room = static_cast<unsigned long>(announce_piece_lines) * announce_max_pieces;
  if (pieces->size() == announce_max_pieces) {
    const unsigned long lines = lines_counted(ann_path);
    if (lines > room)
      log_plain(msg_line_get(0xE5F5), list, record.msg_base(), joined(tags), lines - room, announce_max_pieces);
  }
  // A text of an exact multiple of 200 lines ends in an empty piece: no message for it.
  std::vector<std::string> texts;
  for (const std::string& p : *pieces) {
    if (file_empty(p)) file_remove(p);
    else texts.push_back(p);
  }
  const announce_target target = target_of(record);
  const unsigned n = static_cast<unsigned>(texts.size());
  for (unsigned i = 0; i < n; ++i) {
    pcb_msg_header header = announce_header(s, target, i + 1, n);
    const int code = pcb_msg_post(target.msg_base, header, {}, texts[i]);
    if (code != pcb_posted) {
      status_window_put(s, fmt("\nMSG base err#%d", code));
      log_plain(msg_line_get(0xE5F0), list, target.msg_base, joined(tags), i + 1, n, code);
    }
  }
  for (const std::string& p : texts) file_remove(p);
  file_remove(ann_path);
}

// Assembles and posts every list of the collection `c`.
void collection_post(processor_state& s, const collection& c) {
  std::optional<std::vector<alist_record>> targets;
  if (FilePtr f = File::open(c.alist_path, "rb")) {
    targets = records_read<alist_record>(*f);
    f->close();
  }
  if (!targets) {
    log_plain(msg_line_get(0xE5F4), c.alist_path);
    return;
  }
  log_debug("%s", msg_line_get(0xED62));
  now_refresh(s);
  std::vector<std::vector<std::string>> tags(targets->size());
  for (size_t i = 0; i < targets->size(); ++i)
    if (!list_assemble(s, c, (*targets)[i].list(), tags[i]))
      log_plain(msg_line_get(0xE5F3), (*targets)[i].list(), (*targets)[i].msg_base(), joined(tags[i]),
                ann_path_in(c, (*targets)[i].list()));
  for (size_t i = 0; i < targets->size(); ++i) list_post(s, c, (*targets)[i], tags[i]);
}

// The lock of a collection's OWNER file, held exclusively; none when a
// running program holds it (or it cannot be opened).
FilePtr owner_lock(const std::string& path, bool create) {
  FilePtr f = File::open(path, create ? "wbxn" : "r+bn");
  if (!f || !f->lock(lock_byte_update, 1, true, false)) return nullptr;
  return f;
}

// Makes the run's own collection: the first "C<n>" directory that no one
// has, held by the lock of its OWNER file. A poster that finds a
// collection without an OWNER, or takes its lock first, may remove it
// meanwhile: the next number is tried then.
bool collection_make(processor_state& s) {
  announce_state& a = s.announce;
  for (unsigned n = 0; n < 100000; ++n) {
    const std::string dir = a.root + fmt("C%u", n);
    if (::mkdir(path_resolve(dir).c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    a.dir = with_separator(dir);
    a.owner = owner_lock(a.dir + "OWNER", true);
    if (a.owner) return true;
  }
  return false;
}

// The collection at `dir` when no running program holds it: its OWNER's
// lock, taken; a collection without an OWNER is one that was never filled
// (its directory is removed when empty). None when it is held.
FilePtr collection_claim(const std::string& dir) {
  FilePtr owner = owner_lock(dir + "OWNER", false);
  if (!owner) {
    if (!path_exists(dir + "OWNER")) {
      std::string d = dir;
      path_strip_separator(d);
      ::rmdir(path_resolve(d).c_str());
    }
    return nullptr;
  }
  return owner;
}

}  // namespace

bool announce_target_same(const alist_record& r, const announce_target& t) {
  return equal_nocase(r.msg_base(), t.msg_base) && equal_nocase(r.to_name(), t.to_name) &&
         r.is_private() == t.is_private && r.echoed() == t.echoed;
}

std::string announce_list_extension(uint32_t list) { return fmt("%03lx", list); }

std::string announce_text_path(const processor_state& s, uint32_t area, std::string_view tag, uint32_t list) {
  return text_path_in(collection_at(s.announce.dir), area, tag, list);
}

std::string announce_list_path(const processor_state& s, uint32_t list) {
  return list_path_in(collection_at(s.announce.dir), list);
}

std::string announce_ann_path(const processor_state& s, uint32_t list) {
  return ann_path_in(collection_at(s.announce.dir), list);
}

bool announce_init(processor_state& s) {
  announce_state& a = s.announce;
  if (a.ready) return true;
  a.header_used = !s.announce_hdr_path.empty();
  log_debug("%s", msg_line_get(0xED5F));
  const config_block& c = s.store.cfg.config;
  std::string work = work_dir_of(s.store);
  path_strip_separator(work);
  temp_dir_set(s.temp_dir, work);

  // Every run collects apart, so that runs that overlap keep each other's
  // lines; a file or a link in the place of the directory is not ours.
  const std::string root = path_join(work_dir_of(s.store), "$ANN");
  struct stat st;
  if (::lstat(path_resolve(root).c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return init_failed(s, root, false);
  } else if (::mkdir(path_resolve(root).c_str(), 0700) != 0 && errno != EEXIST) {
    return init_failed(s, root, false);
  }
  a.root = with_separator(root);
  if (!collection_make(s)) return init_failed(s, root, false);
  a.cmp_dir = with_separator(a.dir + "$CMP");
  // Without it no announcement could be assembled: nothing is collected then.
  if (::mkdir(path_resolve(a.dir + "$CMP").c_str(), 0700) != 0) return init_failed(s, a.dir + "$CMP", true);

  a.alist_path = a.dir + "ALIST.DAT";
  alist_record unknown;
  unknown.set_list(0);
  unknown.set_msg_base(c.unknown_area_msgbase());
  unknown.set_to_name("SYSOP");
  FilePtr f = File::open(a.alist_path, "wb");
  bool ok = f && f->write(unknown.data(), unknown.size);
  ok = f && f->close() && ok;
  if (!ok) return init_failed(s, a.alist_path, true);
  a.ready = true;
  a.next_list_number = 1;
  return true;
}

void announce_cleanup(processor_state& s) {
  announce_state& a = s.announce;
  if (!a.ready) return;
  log_debug("%s", msg_line_get(0xED60));
  dir_remove(a.dir);
  // The parent goes too once no other run's collection is in it.
  std::string root = a.root;
  path_strip_separator(root);
  ::rmdir(path_resolve(root).c_str());
  const bool logged = a.failure_logged;
  a = announce_state();
  a.failure_logged = logged;
}

bool announce_add_line(processor_state& s, const area_record& area, std::string_view line) {
  return announce_add_lines(s, area, {std::string(line)});
}

bool announce_add_lines(processor_state& s, const area_record& area, const std::vector<std::string>& lines,
                        const announce_notice& before) {
  if (!announce_init(s)) return false;
  const std::string tag = area.tag();
  log_debug(msg_line_get(0xED61), tag);
  announce_target target{area.msg_base(), area.to_name(), area.is_private(), area.echoed(), 0};
  std::optional<uint32_t> list = alist_find_or_add(s, target);
  if (!list) return line_lost(s.announce.alist_path, tag);
  const std::string list_path = announce_list_path(s, *list);
  if (!announce_list_add_area(s, list_path, tag, area.number(), *list)) return line_lost(list_path, tag);

  std::string text;
  for (std::string line : lines) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += line + '\n';
  }
  const std::string text_path = announce_text_path(s, area.number(), tag, *list);
  FilePtr f = File::open(text_path, "at");
  // The lines go in with one write, after the caller has heard where.
  bool ok = f && (!before || before(text_path, f->size())) && f->puts(text);
  ok = f && f->close() && ok;
  return ok || line_lost(text_path, tag);
}

std::optional<uint32_t> alist_find_or_add(processor_state& s, announce_target& target) {
  announce_state& a = s.announce;
  if (!a.ready) return std::nullopt;
  FilePtr f = File::open(a.alist_path, "r+b");
  if (!f) return std::nullopt;
  std::optional<std::vector<alist_record>> records = records_read<alist_record>(*f);
  if (!records) return std::nullopt;
  uint32_t highest = 0;
  for (const alist_record& r : *records) {
    if (announce_target_same(r, target)) {
      target.list = r.list();
      return f->close() ? std::optional<uint32_t>(r.list()) : std::nullopt;
    }
    highest = std::max(highest, r.list());
  }
  if (highest == std::numeric_limits<uint32_t>::max()) return std::nullopt;
  // Above every number the file holds, so that a target never takes another's.
  const uint32_t list = std::max(a.next_list_number, highest + 1);
  alist_record r;
  r.set_list(list);
  r.set_msg_base(target.msg_base);
  r.set_to_name(target.to_name);
  r.set_is_private(target.is_private);
  r.set_echoed(target.echoed);
  bool ok = record_put_last(*f, records->size(), r);
  ok = f->close() && ok;
  if (!ok) return std::nullopt;
  a.next_list_number = list + 1;
  target.list = list;
  return list;
}

bool announce_list_add_area(processor_state& s, std::string_view list_path, std::string_view tag, uint32_t area,
                            uint32_t list) {
  if (!s.announce.ready) return false;
  if (!path_is_file(list_path)) {
    FilePtr made = File::open(list_path, "wb");
    if (!made || !made->close()) return false;
  }
  FilePtr f = File::open(list_path, "r+b");
  if (!f) return false;
  std::optional<std::vector<announce_list_entry>> entries = records_read<announce_list_entry>(*f);
  if (!entries) return false;
  const std::string wanted(tag);
  for (const announce_list_entry& e : *entries) {
    const bool same = area != 0 ? e.area() == area : e.area() == 0 && equal_nocase(e.tag(), wanted);
    if (same) return f->close();
  }
  announce_list_entry e;
  e.set_list(list);
  e.set_area(area);
  e.set_tag(tag);
  bool ok = record_put_last(*f, entries->size(), e);
  return f->close() && ok;
}

pcb_msg_header announce_header(const processor_state& s, const announce_target& target, unsigned piece,
                               unsigned pieces) {
  const config_block& c = s.store.cfg.config;
  pcb_msg_header h;
  h.raw.fill(' ');
  uint8_t status = ' ';
  if (target.is_private) status = equal_nocase(target.to_name, "SYSOP") ? '~' : '*';
  h.set_status(status);
  h.set_reference(0.0f);
  h.set_date(now_text(s, "%m-%d-%y"));
  h.set_time(now_text(s, "%H:%M"));
  h.set_to(target.to_name);
  h.set_reply_date(0.0f);
  h.set_reply_time("00:00");
  h.set_from(fmt("TOLVAN@%-18.18s", addr_to_text(c.main_address())));
  h.set_subject(pieces <= 1 ? std::string("File Arrival(s)")
                            : fmt("File Arrivals %11.11s", fmt("(%u/%u)", piece, pieces)));
  h.set_active_flag(0xE1);
  h.set_echo(target.echoed ? 'E' : ' ');
  return h;
}

void announce_post_all(processor_state& s) {
  announce_state& a = s.announce;
  if (!a.ready) return;
  collection_post(s, collection_at(a.dir));
  // What runs that were stopped before they posted collected.
  for (const DirEntry& e : dir_search(a.root + "C*", attr_subdir)) {
    if (!e.is_dir()) continue;
    const std::string dir = with_separator(a.root + e.name);
    if (dir == a.dir) continue;
    FilePtr owner = collection_claim(dir);
    if (!owner) continue;
    const collection c = collection_at(dir);
    if (path_exists(c.alist_path)) {
      log_plain(msg_line_get(0xE238), dir);
      collection_post(s, c);
    }
    dir_remove(dir);
  }
  // A later phase of the same run starts from an empty collection.
  announce_cleanup(s);
  announce_init(s);
}

}  // namespace tv
