// The NA-list import: the line reader and judge, the loop that adds the
// new areas under AREAS.DAT's update lock, and the file field's check.
#include "store/na_import.h"

#include <algorithm>
#include <new>
#include <vector>

#include "lib/environment.h"
#include "lib/host.h"
#include "lib/messages.h"
#include "lib/paths.h"
#include "lib/text.h"
#include "store/areas.h"
#include "store/drops.h"
#include "store/numbered.h"

namespace tv {
namespace {

constexpr size_t na_tag_max = 15;
constexpr size_t na_description_max = 65;
constexpr long na_level_max = 65535;

// The next word of `rest` after its blanks; `rest` keeps what follows it.
std::string_view next_word(std::string_view& rest) {
  size_t begin = rest.find_first_not_of(' ');
  if (begin == std::string_view::npos) {
    rest = {};
    return {};
  }
  size_t end = std::min(rest.find(' ', begin), rest.size());
  std::string_view word = rest.substr(begin, end - begin);
  rest.remove_prefix(end);
  return word;
}

bool tag_usable(std::string_view tag) {
  return std::none_of(tag.begin(), tag.end(), [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return c == ',' || u < 0x20 || u == 0x7F;
  });
}

// The error window of the import's early failures.
void import_error_window(uint16_t number) { host_error_window(12, 8, 14, 71, msg_text_get(number)); }

// One import on its way: the progress window, the counters and the tags
// that count as taken.
struct na_import_run {
  na_import_run(store_state& state, std::string_view path, const area_record& t)
      : s(state), list_path(path), tmpl(t) {}
  store_state& s;
  std::string list_path;
  const area_record& tmpl;
  HostHooks& host = host_hooks();
  int window = 0;
  std::vector<std::string> taken;  // the live tags of AREAS.IDX, then those added
  unsigned long lines = 0, area_lines = 0, added = 0;
  bool stopped = false;  // a read or a write failed

  void show(std::string_view text) { host.window_puts(window, text); }
  // The last lines of the window: `text`, the key prompt, a key, closed.
  void finish_window(std::string_view text) {
    show(text);
    show(msg_text_get(0xE103));
    host.key_wait();
    host.window_close(window);
    window = 0;
  }
  bool is_taken(std::string_view tag) const {
    return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return tag_equal(t, tag); });
  }
};

// Collects the live tags of AREAS.IDX; false after the error window.
bool live_tags_collect(na_import_run& r) {
  lookup<area_index_entry> read;
  try {
    read = index_find<area_kind>(r.s, [&](const area_index_entry& e) {
      if (!e.deleted()) r.taken.push_back(e.tag());
      return false;
    });
  } catch (const std::bad_alloc&) {
    r.taken.clear();
    import_error_window(0xE048);
    log_debug("%s", msg_line_get(0xE044));
    return false;
  }
  if (!read.failed()) return true;
  log_debug("%s", msg_line_get(0xE041));
  import_error_window(0xE041);
  log_debug("%s", msg_line_get(0xE047));
  return false;
}

// A write of AREAS.DAT, AREAS.IDX or DROPS.DAT failed (its own line names
// the file): the import goes no further.
void import_stopped(na_import_run& r) {
  if (r.stopped) return;
  r.stopped = true;
  r.show(msg_text_get(0xE062));
  log_plain("%s", msg_text_get(0xE062));
}

// Stores one new area through the open AREAS.DAT; false when the import
// must stop.
bool area_store(na_import_run& r, File& dat, const na_area_line& line) {
  area_record rec = r.tmpl;
  rec.set_tag(line.tag);
  long level = static_cast<long>(r.tmpl.level()) + line.level;
  long held = std::clamp(level, 0L, na_level_max);
  if (held != level) log_debug(msg_text_get(0xED98), line.tag, level, held);
  rec.set_level(static_cast<uint16_t>(held));
  if (line.no_downlinks) rec.set_no_downlinks(1);
  if (line.hatch_lane) rec.set_hatch_lane(1);
  rec.set_description(line.description);

  uint32_t number = area_append_open(r.s, dat, &rec);
  if (!number) {
    r.show(line.tag + " not added\n");
    log_debug("%s %s\n", msg_text_get(0xED12), line.tag);
    return false;
  }
  r.taken.push_back(line.tag);
  r.show(line.tag + " added\n");
  log_debug("%s %s\n", msg_text_get(0xED11), line.tag);
  ++r.added;
  // The next line's free-slot search must see this area, and the area
  // must have a block to take links.
  return index_follow<area_kind>(r.s, rec, dat) && drop_block_add(r.s, number);
}

// Reads the list line by line; false when a read or a write stopped it.
bool lines_import(na_import_run& r, File& list, File& dat) {
  na_line_reader reader(list);
  std::string text;
  for (;;) {
    na_line_reader::status got = reader.next(text);
    if (got == na_line_reader::status::end) return true;
    if (got == na_line_reader::status::error) {
      store_refuse(store_fault::read, r.list_path);
      import_stopped(r);
      return false;
    }
    if (++r.lines % 10 == 0) os_release_slice(r.host.os_type());
    if (got == na_line_reader::status::too_long) {
      log_plain(msg_text_get(0xE061), r.list_path, r.lines, static_cast<unsigned long>(na_line_max));
      continue;
    }
    na_area_line line;
    na_line_kind kind = na_line_parse(text, line);
    if (kind == na_line_kind::comment || kind == na_line_kind::other) continue;
    ++r.area_lines;
    switch (kind) {
      case na_line_kind::no_tag: continue;
      case na_line_kind::bad_tag:
        r.show(printable(line.tag) + " skipped\n");
        log_plain(msg_text_get(0xE060), r.list_path, printable(line.tag));
        continue;
      default: break;
    }
    if (r.is_taken(line.tag)) {
      r.show(line.tag + " *duplicate*\n");
      log_debug("\n \376 Not Added - Duplicate %s\n", line.tag);
      continue;
    }
    if (kind != na_line_kind::area) continue;
    if (!area_store(r, dat, line)) {
      import_stopped(r);
      return false;
    }
  }
}

// The header after the import: never below the count on disk, which
// another writer may have raised.
bool header_write(na_import_run& r, File& dat) {
  const std::string& path = r.s.paths.areas_dat;
  bool done = header_refresh<area_kind>(r.s, dat) ? true : store_refuse(store_fault::read, path);
  if (done && !(write_record_at(dat, 0, r.s.area_header) && dat.flush() && dat.close()))
    done = store_refuse(store_fault::write, path);
  if (!done) import_stopped(r);
  return done;
}

}  // namespace

na_line_reader::status na_line_reader::next(std::string& line) {
  line.clear();
  bool any = false, too_long = false;
  for (;;) {
    int c = f_.getc();
    if (c < 0) {
      if (f_.error()) return status::error;
      if (!any) return status::end;
      break;  // a last line without its line end
    }
    any = true;
    if (c == '\n') break;
    if (line.size() < max_)
      line += static_cast<char>(c);
    else
      too_long = true;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (too_long) {
    line.clear();
    return status::too_long;
  }
  return status::line;
}

na_line_kind na_line_parse(std::string_view line, na_area_line& out) {
  out = na_area_line{};
  if (!line.empty() && line[0] == '%') return na_line_kind::comment;
  if (line.size() < 5 || !equal_nocase(line.substr(0, 4), "AREA") || line[4] != ' ') return na_line_kind::other;
  std::string_view rest = line.substr(5);
  std::string_view tag = next_word(rest);
  if (tag.empty()) return na_line_kind::no_tag;
  out.tag = std::string(tag.substr(0, na_tag_max));
  if (!tag_usable(out.tag)) return na_line_kind::bad_tag;
  std::string_view level = next_word(rest);
  std::string_view flags = next_word(rest);
  size_t description = rest.find_first_not_of(' ');
  if (level.empty() || flags.empty() || description == std::string_view::npos) return na_line_kind::incomplete;
  out.level = atoi_prefix(level);
  out.no_downlinks = flags.find('&') != std::string_view::npos;
  out.hatch_lane = flags.find('*') != std::string_view::npos;
  out.description = std::string(rest.substr(description, na_description_max));
  return na_line_kind::area;
}

int na_list_import(store_state& s, std::string_view list_path, const area_record* tmpl) {
  if (list_path.empty() || !tmpl) return 0;
  na_import_run r(s, list_path, *tmpl);
  if (!live_tags_collect(r)) return 0;

  r.window = r.host.window_open(4, 20, 21, 60, 0, 0x0A, 0x04);
  r.host.window_title(r.window, msg_text_get(0xE102), 0x0A);
  // A plain open, which takes only a regular file and cannot block.
  FilePtr list = File::open(list_path, "rt");
  if (!list) {
    log_debug(msg_text_get(0xE104), list_path);
    r.finish_window(msg_text_get(0xE105));
    return 1;
  }
  // Held under the update lock until the header is written, so that no
  // other add takes a slot or a number that this import hands out.
  FilePtr dat = share_open(s.paths.areas_dat, "r+b", share_deny_none);
  bool dat_ready = dat != nullptr;
  if (dat && !record_file_lock(*dat)) dat_ready = store_refuse(store_fault::lock, s.paths.areas_dat);
  if (dat_ready && !header_refresh<area_kind>(s, *dat)) dat_ready = store_refuse(store_fault::read, s.paths.areas_dat);
  if (!dat_ready) {
    list.reset();
    log_debug(msg_text_get(0xE046), list_path);
    r.finish_window(msg_text_get(0xE046));
    return 1;
  }

  lines_import(r, *list, *dat);
  list.reset();
  header_write(r, *dat);
  dat.reset();

  r.show("\n Rebuilding Index...\n");
  log_debug("\n \376 Rebuilding Index...");
  log_debug(area_index_rebuild(s) ? "success\n" : "Rebuild Failed\n");

  std::string totals = fmt(msg_text_get(0xED41), r.lines, r.area_lines, r.added);
  log_debug("%s", totals);
  r.finish_window(totals);
  host_status_line_show();
  log_debug("%s", msg_line_get(0xED39));
  return 1;
}

int file_field_check(std::string_view text) {
  log_debug(msg_text_get(0xED2C), text);
  if (text.empty() || path_is_file(text)) return 0;
  log_debug("%s", msg_line_get(0xE019));
  host_error_window(1, 1, 3, 76, msg_text_get(0xE019));
  return 1;
}

}  // namespace tv
