// The hatch: the keyword file's table and reader, the release text, the
// outcome table of a hatch and its sending steps.
#include "processor/hatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <new>
#include <optional>
#include <vector>

#include "lib/clock.h"
#include "lib/crc32.h"
#include "lib/fileio.h"
#include "lib/format.h"
#include "lib/messages.h"
#include "lib/paths.h"
#include "lib/text.h"
#include "processor/distribution.h"
#include "processor/dup_history.h"
#include "processor/log.h"
#include "processor/placement.h"
#include "processor/routing.h"
#include "processor/screen.h"
#include "processor/tic_send.h"
#include "store/areas.h"

namespace tv {
namespace {

// The readers of the keyword table.
template <std::string hatch_input::*Field>
void read_whole(hatch_input& in, const keyword_line& l) {
  in.*Field = std::string(l.value);
}

void read_ldesc(hatch_input& in, const keyword_line& l) {
  if (in.ldesc_lines < hatch_ldesc_lines) in.ldesc[in.ldesc_lines++] = std::string(l.value.substr(0, hatch_text_max));
}

// In the order the keywords are tried: a word that begins with one of
// them is that keyword.
const std::array<keyword_entry<hatch_input>, 6> hatch_keywords{{
    {"LDESC", read_ldesc},
    {"AREA", read_whole<&hatch_input::area>},
    {"RELEASE", keyword_read_field<hatch_input, &hatch_input::release, hatch_release_max + 1>},
    {"REPLACES", read_whole<&hatch_input::replaces>},
    {"FILE", read_whole<&hatch_input::file_path>},
    {"DESC", keyword_read_field<hatch_input, &hatch_input::desc, hatch_text_max + 1>},
}};

void keyword_line_store(hatch_input& in, std::string_view line) {
  size_t k = line.find_first_not_of(' ');
  if (k == std::string_view::npos) return;  // no keyword: skipped
  size_t end = std::min(line.find(' ', k), line.size());
  keyword_line l{line, line.substr(k, end - k), end < line.size() ? line.substr(end + 1) : std::string_view(), {}};
  if (const keyword_entry<hatch_input>* entry = keyword_find(hatch_keywords, l.keyword, true)) entry->read(in, l);
}

// What becomes of a hatch.
enum class hatch_outcome : unsigned char {
  hatched,
  no_keyword_file,          // no path was given
  keyword_file_unreadable,  // it cannot be opened or read
  keyword_file_refused,     // it is too large or has an over-long line
  no_area,                  // it names no area
  no_file,                  // it names no file
  file_missing,             // no file lies at the path
  area_too_long,
  path_too_long,
  name_unusable,  // the file's name does not fit a TIC's FILE or the upload log
  replaces_too_long,
  unknown_area,     // no such live area
  store_failed,     // a record or index file could not be read
  file_unreadable,  // the file could not be read for its CRC-32 or measured
  file_too_large,   // its size does not fit a TIC's SIZE
  no_links,         // an area that is not a hatch lane has no block in DROPS.DAT
  nowhere,          // the file would be neither sent nor placed
  holding_busy,     // the holding directory holds another file of that name, still attached
  holding_failed,   // the copy into the holding directory failed
  not_placed,       // sent, but the copy into the area failed
  held,             // another run is hatching the same file into the area
  record_failed,    // its distribution record could not be made or read
  earlier_owed,     // an earlier hatch of the file into the area could not be finished first
  owed,             // hatched, but receivers or counters are owed
};

// The log line of an outcome: its message and its arguments, one letter
// each: k the keyword file, a the area tag, p the file's path, f its
// name, r REPLACES, w what failed, n the outcome's limit, o the receivers
// and c the counters owed.
struct hatch_line {
  hatch_outcome outcome;
  uint16_t number;
  const char* args;
  unsigned limit;
  bool stamped;  // else a continuation of the line before
};

constexpr std::array<hatch_line, 24> hatch_lines{{
    {hatch_outcome::hatched, 0, "", 0, true},
    {hatch_outcome::no_keyword_file, 0xE420, "", 0, true},
    {hatch_outcome::keyword_file_unreadable, 0xE421, "k", 0, true},
    {hatch_outcome::keyword_file_refused, 0xE422, "kw", 0, true},
    {hatch_outcome::no_area, 0xE423, "k", 0, true},
    {hatch_outcome::no_file, 0xE424, "k", 0, true},
    {hatch_outcome::file_missing, 0xE425, "p", 0, true},
    {hatch_outcome::area_too_long, 0xE426, "an", hatch_area_max, true},
    {hatch_outcome::path_too_long, 0xE427, "pn", hatch_text_max, true},
    {hatch_outcome::name_unusable, 0xE428, "fn", tic_file_width - 1, true},
    {hatch_outcome::replaces_too_long, 0xE429, "rn", hatch_text_max, true},
    {hatch_outcome::unknown_area, 0xE42A, "a", 0, true},
    {hatch_outcome::store_failed, 0xE42B, "w", 0, true},
    {hatch_outcome::file_unreadable, 0xE42C, "p", 0, true},
    {hatch_outcome::file_too_large, 0xE42D, "p", 0, true},
    {hatch_outcome::no_links, 0xE42E, "a", 0, true},
    {hatch_outcome::nowhere, 0xE42F, "af", 0, true},
    {hatch_outcome::holding_busy, 0xE430, "w", 0, true},
    {hatch_outcome::holding_failed, 0xE431, "w", 0, true},
    {hatch_outcome::not_placed, 0xE432, "f", 0, false},
    {hatch_outcome::held, 0xE236, "fa", 0, true},
    {hatch_outcome::record_failed, 0xE237, "w", 0, true},
    {hatch_outcome::earlier_owed, 0xE239, "fa", 0, true},
    {hatch_outcome::owed, 0xE23A, "faoc", 0, false},
}};

constexpr bool hatch_lines_in_order() {
  for (size_t i = 0; i < hatch_lines.size(); ++i)
    if (static_cast<size_t>(hatch_lines[i].outcome) != i) return false;
  return true;
}
static_assert(hatch_lines_in_order(), "hatch_lines is indexed by hatch_outcome");

// What one hatch knows on its way.
struct hatch_run {
  hatch_run(processor_state& state, const hatch_input& input, std::string keyword_path = {})
      : s(state), in(input), keyword_file(std::move(keyword_path)) {}
  processor_state& s;
  const hatch_input& in;
  std::string keyword_file;
  std::string name;    // the file's name and extension
  std::string detail;  // what failed
  uint32_t crc = 0;
  uint32_t size = 0;    // as the CRC pass counted it
  uint32_t length = 0;  // as the file system reports it: the bytes counted
  uint32_t date = 0;    // the file's date
  uint64_t dev = 0, ino = 0;
  FilePtr data;         // the file, opened once: what is measured is what is sent and placed
  unsigned owed = 0, counters_owed = 0;
};

hatch_outcome outcome_log(hatch_run& r, hatch_outcome outcome) {
  const hatch_line& line = hatch_lines[static_cast<size_t>(outcome)];
  if (!line.number) return outcome;
  std::vector<FmtArg> args;
  for (const char* a = line.args; *a; ++a) {
    switch (*a) {
      case 'k': args.emplace_back(printable(r.keyword_file)); break;
      case 'a': args.emplace_back(printable(r.in.area)); break;
      case 'p': args.emplace_back(printable(r.in.file_path)); break;
      case 'f': args.emplace_back(printable(r.name)); break;
      case 'r': args.emplace_back(printable(r.in.replaces)); break;
      case 'w': args.emplace_back(r.detail); break;
      case 'n': args.emplace_back(line.limit); break;
      case 'o': args.emplace_back(r.owed); break;
      case 'c': args.emplace_back(r.counters_owed); break;
    }
  }
  std::string text = format_checked(msg_text_get(line.number), args);
  if (line.stamped)
    log_stamped_text(r.s, std::move(text));
  else
    log_continued_text(r.s, std::move(text));
  return outcome;
}

int refuse(hatch_run& r, hatch_outcome outcome) {
  outcome_log(r, outcome);
  return 0;
}

hatch_outcome store_failure(hatch_run& r, const std::string& path) {
  r.detail = path;
  return hatch_outcome::store_failed;
}

// The checks of the inputs that no cut may turn into another name.
hatch_outcome inputs_check(hatch_run& r) {
  const hatch_input& in = r.in;
  const PathParts parts = path_split(in.file_path);
  r.name = parts.name + parts.ext;
  if (in.area.size() > hatch_area_max) return hatch_outcome::area_too_long;
  if (in.file_path.size() > hatch_text_max) return hatch_outcome::path_too_long;
  // The name reaches the TIC's FILE and the upload log's record.
  if (r.name.size() >= tic_file_width || !tic_file_usable(r.name)) return hatch_outcome::name_unusable;
  if (in.replaces.size() > hatch_text_max) return hatch_outcome::replaces_too_long;
  return hatch_outcome::hatched;
}

hatch_outcome area_find(hatch_run& r) {
  processor_state& s = r.s;
  // A deleted area is no area, as for the inbound road.
  lookup_status found = area_read_live_by_tag(s.store, &s.area_work, r.in.area);
  if (failed(found)) return store_failure(r, s.store.paths.areas_dat);
  if (!tv::found(found)) return hatch_outcome::unknown_area;
  return hatch_outcome::hatched;
}

hatch_outcome measure(hatch_run& r) {
  processor_state& s = r.s;
  const std::string& path = r.in.file_path;
  if (!path_is_file(path)) return hatch_outcome::file_missing;
  r.data = File::open(path, "rb");
  if (!r.data) return hatch_outcome::file_unreadable;
  int64_t crc_length = 0;
  if (crc32_stream(*r.data, r.crc, crc_length) != 1 || crc_length < 0) return hatch_outcome::file_unreadable;
  struct stat st;
  if (fstat(r.data->fd(), &st) != 0) return hatch_outcome::file_unreadable;
  if (static_cast<uint64_t>(crc_length) > UINT32_MAX || static_cast<uint64_t>(st.st_size) > UINT32_MAX)
    return hatch_outcome::file_too_large;
  r.length = static_cast<uint32_t>(st.st_size);
  r.size = static_cast<uint32_t>(crc_length);
  r.dev = static_cast<uint64_t>(st.st_dev);
  r.ino = static_cast<uint64_t>(st.st_ino);
  std::time_t date = packed_time_to_unix(unix_to_packed_time(st.st_mtime));
  r.date = date > 0 ? static_cast<uint32_t>(date) : 0;
  s.data_path = path;
  return hatch_outcome::hatched;
}

// The outgoing record from the inputs and the file's measures.
void record_fill(hatch_run& r) {
  const hatch_input& in = r.in;
  tic_record& out = r.s.tic_out;
  out.area = in.area;
  out.file = r.name;
  out.crc = crc32_hex(r.crc);
  out.size = r.size;
  out.date = r.date;
  out.release = in.release.empty() ? 0 : release_text_time(in.release, r.s.now_local.tm_year);
  out.desc = in.desc;  // an empty description is an empty DESC, not "<none>"
  if (!in.replaces.empty()) out.replaces = in.replaces;
  size_t lines = 0;
  for (const std::string& l : in.ldesc) lines += l.empty() ? 0 : 1;
  if (lines && tic_ldesc_alloc(out, lines)) {
    size_t at = 0;
    for (const std::string& l : in.ldesc)
      if (!l.empty()) tic_ldesc_set(out, at++, l);
  }
}

// The inputs as a record keeps them, and back.
dist_hatch_inputs inputs_of(const hatch_input& in) {
  dist_hatch_inputs k{in.file_path, in.desc, in.replaces, in.release, {}};
  for (const std::string& l : in.ldesc)
    if (!l.empty()) k.ldesc.push_back(l);
  return k;
}

hatch_input input_from(const distribution& d) {
  hatch_input in;
  in.area = d.h.tag;
  in.file_path = d.h.hatch.file_path;
  in.desc = d.h.hatch.desc;
  in.replaces = d.h.hatch.replaces;
  in.release = d.h.hatch.release;
  for (size_t i = 0; i < d.h.hatch.ldesc.size() && i < hatch_ldesc_lines; ++i) in.ldesc[i] = d.h.hatch.ldesc[i];
  in.ldesc_lines = std::min(d.h.hatch.ldesc.size(), hatch_ldesc_lines);
  return in;
}

// Whether the hatch of `r` into the area of area_work is the one the
// record began: every input and the file the same.
bool same_hatch(const hatch_run& r, const distribution& d) {
  return d.h.area == r.s.area_work.number() && d.h.tag == r.in.area && d.h.size == r.size && d.h.crc == r.crc &&
         d.h.length == r.length && d.h.hatch == inputs_of(r.in);
}

hatch_outcome holding_ready(hatch_run& r) {
  r.detail = holding_copy_path(r.s, r.s.tic_out);
  switch (holding_copy_ensure(r.s, r.s.data_path, r.s.tic_out, r.data.get())) {
    case holding_status::ready: return hatch_outcome::hatched;
    case holding_status::busy: return hatch_outcome::holding_busy;
    case holding_status::failed: break;
  }
  return hatch_outcome::holding_failed;
}

// Sends, counts, places and records the file as its record says; the
// record goes once everything is done, else it stays with what is owed.
hatch_outcome hatch_distribute(hatch_run& r, distribution& d, const area_record& area,
                               const std::vector<node_record>* nodes = nullptr) {
  processor_state& s = r.s;
  tic_record& out = s.tic_out;
  dist_tic_out_fill(d, out);
  out.origin = d.h.own;
  if (!d.h.receivers.empty()) r.owed = dist_send_all(s, d, nullptr, area.password(), nodes);
  for (bool (*count)(processor_state&, distribution&) : {dist_count_nodes, dist_count_total, dist_count_area})
    if (!count(s, d)) ++r.counters_owed;
  if (d.h.plan.place) {
    status_put(s, 0xE20D);
    dist_placement_record steps(s, d);
    if (!file_place_in_area(s, area, s.data_path, out, r.data.get(), &steps)) {
      d.release();
      return steps.failed() ? hatch_outcome::owed : hatch_outcome::not_placed;
    }
  }
  // Recorded only once placed, so that a hatch stopped before can be run again.
  if (!r.owed && !r.counters_owed && !dist_crc_record(s, d)) ++r.counters_owed;
  if (r.owed || r.counters_owed) {
    d.release();
    return hatch_outcome::owed;
  }
  d.remove();
  status_put(s, 0xE20B);
  log_window_put(s, msg_text_get(0xE20B));
  return hatch_outcome::hatched;
}

// An earlier hatch of the same file into the area, begun with other
// inputs: finished from its record first, as it was begun. False when it
// still owes; true when it is done, or cannot be done at all (its file or
// its area is no longer the one it sent: what it owed is dropped).
bool hatch_earlier_finish(processor_state& s, distribution& d) {
  const hatch_input in = input_from(d);
  hatch_run old(s, in);
  old.name = d.h.file;
  log_stamped(s, msg_text_get(0xE23C), mark_hatched, printable(d.h.file), printable(d.h.tag));
  const area_record now = s.area_work;
  auto drop = [&](const std::string& why) {
    log_continued(s, msg_text_get(0xE23D), why);
    d.remove();
    return true;
  };
  area_record area;
  lookup_status found = area_read(s.store, &area, d.h.area);
  if (failed(found)) {
    d.release();
    return false;
  }
  if (!tv::found(found) || area.deleted() || !equal_nocase(area.tag(), d.h.tag))
    return drop(fmt(msg_text_get(0xE23E), printable(d.h.tag)));
  if (measure(old) != hatch_outcome::hatched || old.crc != d.h.crc || old.size != d.h.size)
    return drop(fmt(msg_text_get(0xE23F), printable(d.h.hatch.file_path)));
  tic_free(s.tic_out);
  s.holding_ready.clear();
  record_fill(old);
  bool done = false;
  if (d.h.receivers.empty() || holding_ready(old) == hatch_outcome::hatched) {
    s.area_work = area;
    done = hatch_distribute(old, d, area) == hatch_outcome::hatched;
  } else {
    d.release();
  }
  tic_free(s.tic_out);
  s.holding_ready.clear();
  s.area_work = now;
  return done;
}

// The record of a new hatch: what its steps decided.
dist_header header_of(const hatch_run& r, const area_route& route, bool place, bool count_total) {
  const processor_state& s = r.s;
  const area_record& area = s.area_work;
  dist_header h;
  h.kind = dist_kind::hatch;
  h.file = r.name;
  h.data_path = r.in.file_path;
  h.size = r.size;
  h.crc = r.crc;
  h.length = r.length;
  h.data_dev = r.dev;
  h.data_ino = r.ino;
  h.date = r.date;
  h.area = area.number();
  h.tag = r.in.area;
  h.own = s.tic_out.from;
  h.plan = {true, count_total, place, !area.hatch_lane()};
  h.hatch = inputs_of(r.in);
  static const std::vector<node_record> none;
  dist_route_fill(h, s.tic_out, route.feed_receives ? &s.feed_work : nullptr,
                  area.no_downlinks() ? none : route.receivers);
  return h;
}

// Sends, counts, places and records the file; the area is in area_work.
hatch_outcome hatch_steps(hatch_run& r) {
  processor_state& s = r.s;
  hatch_outcome o = inputs_check(r);
  if (o == hatch_outcome::hatched) o = area_find(r);
  if (o == hatch_outcome::hatched) o = measure(r);
  if (o != hatch_outcome::hatched) return o;

  // A record of this file in this area: the same hatch resumed, or an
  // earlier one finished first.
  distribution d;
  const dist_path record = hatch_record_path(s, s.area_work.tag(), r.name);
  switch (distribution_open(record, d)) {
    case dist_open::held: return hatch_outcome::held;
    case dist_open::failed: r.detail = record.stored; return hatch_outcome::record_failed;
    case dist_open::none: break;
    case dist_open::opened:
      if (same_hatch(r, d)) {
        const area_record area = s.area_work;
        record_fill(r);
        if (!d.h.receivers.empty())
          if (hatch_outcome held = holding_ready(r); held != hatch_outcome::hatched) {
            d.release();
            return held;
          }
        dist_resumed_log(s, d);
        log_stamped(s, msg_text_get(0xE23B), mark_hatched, printable(r.name), printable(r.in.area));
        return hatch_distribute(r, d, area);
      }
      if (!hatch_earlier_finish(s, d)) return hatch_outcome::earlier_owed;
      // The earlier hatch read the file through its own open.
      s.data_path = r.in.file_path;
      break;
  }
  record_fill(r);

  const area_record& area = s.area_work;
  const bool hatch = area.hatch_lane() != 0, no_downlinks = area.no_downlinks() != 0;
  area_route route;
  if (auto failed_path = route_read(s, area, route)) return store_failure(r, *failed_path);
  if (!hatch && !route.has_block) return hatch_outcome::no_links;

  auto own = own_address_read(s, area.aka(), area.tag());
  if (own.failed()) return store_failure(r, s.store.paths.akas_dat);
  tic_record& out = s.tic_out;
  out.origin = own.value;
  out.from = own.value;
  tic_path_alloc(out, 1);
  tic_path_set(out, 0, path_line_make(own.value, s.now_time));
  if (hatch && !route.has_feed && (no_downlinks || !route.has_block)) return hatch_outcome::nowhere;

  if (auto failed_path = route_receivers(s, area, route)) return store_failure(r, *failed_path);
  seenby_append(out, own.value);
  const bool place = !(hatch && no_downlinks);
  const bool sends = route.feed_receives || (!no_downlinks && !route.receivers.empty());
  if (!place && !sends) return hatch_outcome::nowhere;
  if (sends)
    if (hatch_outcome held = holding_ready(r); held != hatch_outcome::hatched) return held;

  const dist_header header = header_of(r, route, place, !no_downlinks && route.has_block);
  if (!distribution_create(s, record, header, d)) {
    r.detail = record.stored;
    return hatch_outcome::record_failed;
  }
  // From here the file is on its way: send, count, place, then record.
  log_stamped(s, msg_text_get(0xE11B), mark_hatched, printable(r.name), printable(out.area));
  return hatch_distribute(r, d, area, &route.receivers);
}

std::string release_default() { return std::string(msg_text_get(0xE11A)).substr(0, hatch_release_max); }

std::string read_error_text(hatch_read_error e) {
  switch (e) {
    case hatch_read_error::too_large:
      return fmt("holds more than %lu bytes", static_cast<unsigned long>(hatch_keyword_file_max));
    case hatch_read_error::line_too_long:
      return fmt("has a line longer than %lu characters", static_cast<unsigned long>(hatch_keyword_line_max));
    default: return "cannot be read";
  }
}

}  // namespace

void hatch_input_clear(hatch_input& in) {
  in = hatch_input{};
  in.release = release_default();
}

hatch_read_error hatch_keywords_parse(std::string_view bytes, hatch_input& in) {
  if (bytes.size() > hatch_keyword_file_max) return hatch_read_error::too_large;
  // Every line is checked before any is taken, so that a refused file
  // leaves the inputs as they were.
  std::optional<std::vector<std::string_view>> lines = text_lines(bytes, hatch_keyword_line_max);
  if (!lines) return hatch_read_error::line_too_long;
  for (std::string_view line : *lines) keyword_line_store(in, line);
  return hatch_read_error::none;
}

hatch_read_error hatch_keywords_read(std::string_view path, hatch_input& in) {
  std::string bytes;
  switch (file_read_bounded(path, hatch_keyword_file_max, bytes)) {
    case read_whole_error::none: return hatch_keywords_parse(bytes, in);
    case read_whole_error::open: return hatch_read_error::open;
    case read_whole_error::too_large: return hatch_read_error::too_large;
    case read_whole_error::read:
    case read_whole_error::memory: break;
  }
  return hatch_read_error::read;
}

bool release_text_shaped(std::string_view text) {
  return text.size() >= 15 && text[2] == '/' && text[5] == '/' && text[11] == ':' && text[14] == ':';
}

uint32_t release_text_time(std::string_view text, int current_year) {
  static const char delimiters[] = {'/', '/', ' ', ':', ':', ' '};
  long part[6] = {};
  size_t pos = 0;
  for (size_t i = 0; i < 6 && pos < text.size(); ++i) {
    size_t end = text.find(delimiters[i], pos);
    if (end == std::string_view::npos) end = text.size();
    part[i] = atoi_prefix(text.substr(pos, end - pos));
    pos = end < text.size() ? end + 1 : end;
  }
  bool all_zero = true;
  for (long p : part) all_zero = all_zero && p == 0;
  if (all_zero) return 0;
  for (long& p : part) p = std::max(p, 0L);
  auto limit = [](long v, long lo, long hi) { return static_cast<int>(std::min(std::max(v, lo), hi)); };

  std::tm tm{};
  long year = part[2];
  if (year >= 39 && year <= 69)
    year = current_year;
  else if (year <= 38)
    year += 100;
  // Any year past this one lies beyond what 32 bits hold.
  tm.tm_year = limit(year, 0, 1000);
  tm.tm_mon = limit(part[0], 1, 12) - 1;
  tm.tm_mday = limit(part[1], 1, 31);
  tm.tm_hour = limit(part[3], 0, 23);
  tm.tm_min = limit(part[4], 0, 59);
  tm.tm_sec = limit(part[5], 0, 59);
  tm.tm_isdst = -1;  // the zone's daylight-saving rule decides
  time_zone_refresh();
  std::time_t t = std::mktime(&tm);
  if (t <= 0 || t > INT32_MAX) return 0;
  return static_cast<uint32_t>(t);
}

int hatch_from_file(processor_state& s, const std::string& path) {
  log_block block(s);
  tic_free(s.tic_out);
  now_refresh(s);
  hatch_input in;
  hatch_input_clear(in);
  hatch_run r(s, in, path);
  if (path.empty()) return refuse(r, hatch_outcome::no_keyword_file);
  hatch_read_error e = hatch_keywords_read(path, in);
  if (e != hatch_read_error::none) {
    r.detail = read_error_text(e);
    bool refused = e == hatch_read_error::too_large || e == hatch_read_error::line_too_long;
    return refuse(r, refused ? hatch_outcome::keyword_file_refused : hatch_outcome::keyword_file_unreadable);
  }
  if (!in.release.empty() && !release_text_shaped(in.release)) in.release = release_default();
  if (in.area.empty()) return refuse(r, hatch_outcome::no_area);
  if (in.file_path.empty()) return refuse(r, hatch_outcome::no_file);
  if (!path_is_file(in.file_path)) return refuse(r, hatch_outcome::file_missing);
  log_window_put(s, msg_text_get(0xE208));
  status_put(s, 0xE208);
  return hatch_send(s, in);
}

int hatch_send(processor_state& s, const hatch_input& in) {
  log_block block(s);
  tic_free(s.tic_out);
  s.data_path.clear();
  s.holding_ready.clear();
  now_refresh(s);
  hatch_run r(s, in);
  hatch_outcome o = hatch_steps(r);
  tic_free(s.tic_out);
  distribution_dir_tidy(s);
  outcome_log(r, o);
  return o == hatch_outcome::hatched ? 1 : 0;
}

}  // namespace tv
