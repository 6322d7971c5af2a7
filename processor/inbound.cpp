// The inbound road: the checks of a TIC in the order they are made, the
// outcome table that says what each result does, and the distribution of
// an accepted file.
#include "processor/inbound.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <set>

#include "lib/messages.h"
#include "lib/address.h"
#include "lib/crc32.h"
#include "lib/environment.h"
#include "lib/fileio.h"
#include "lib/fileops.h"
#include "lib/format.h"
#include "lib/host.h"
#include "lib/paths.h"
#include "lib/text.h"
#include "lib/version.h"
#include "lib/pcboard.h"
#include "processor/distribution.h"
#include "processor/dup_history.h"
#include "processor/log.h"
#include "processor/mail.h"
#include "processor/placement.h"
#include "processor/screen.h"
#include "processor/tic_send.h"
#include "store/areas.h"
#include "store/nodes.h"

namespace tv {

constexpr std::array<outcome_action, tic_outcome_count> tic_outcomes{{
    {tic_outcome::accepted, nullptr, mark_accepted, {0xE40D, "mfa"}, {}, 0, false},
    {tic_outcome::unreadable, ".BAD", 0, {0xE411, "tw"}, {}, 0, false},
    {tic_outcome::missing_file, ".FIL", mark_missing, {0xE306, "mf"}, {{{0xE307, ""}}}, 0, false},
    {tic_outcome::unknown_area, ".UNK", mark_unknown_area, {0xE308, "mfa"}, {{{0xE309, ""}}}, 0, false},
    {tic_outcome::unknown_sender, ".UNA", mark_not_allowed, {0xE30A, "mfr"}, {{{0xE30B, ""}}}, 1, false},
    {tic_outcome::node_password, ".PWD", mark_not_allowed, {0xE30C, "mf"}, {{{0xE30D, ""}}}, 2, false},
    {tic_outcome::not_hatch_lane, ".NOH", mark_not_allowed, {0xE30E, "mfr"}, {{{0xE30F, "a"}, {0xE400, ""}}}, 3, false},
    {tic_outcome::no_hatch_permission, ".PRM", mark_not_allowed, {0xE401, "mfr"}, {{{0xE402, "a"}, {0xE403, ""}}},
     4, false},
    {tic_outcome::not_area_feed, ".FED", mark_not_allowed, {0xE404, "mfr"}, {{{0xE405, "a"}, {0xE406, ""}}}, 0, false},
    {tic_outcome::area_password, ".PWD", mark_not_allowed, {0xE30C, "mf"}, {{{0xE30D, ""}}}, 0, false},
    {tic_outcome::crc_mismatch, ".CRC", mark_crc, {0xE407, "mf"}, {{{0xE408, ""}}}, 0, false},
    {tic_outcome::duplicate, ".DUP", mark_duplicate, {0xE409, "mf"}, {}, 0, true},
    {tic_outcome::path_loop, ".DUP", mark_duplicate, {0xE40C, "mf"}, {}, 0, true},
    {tic_outcome::placement_failed, ".BAD", 0, {0xE415, "fw"}, {}, 0, false},
    {tic_outcome::store_failed, nullptr, 0, {0xE410, "tw"}, {}, 0, false},
    {tic_outcome::crc_unreadable, nullptr, 0, {0xE412, "tf"}, {}, 0, false},
    {tic_outcome::holding_busy, nullptr, 0, {0xE413, "tw"}, {}, 0, false},
    {tic_outcome::holding_failed, nullptr, 0, {0xE414, "tw"}, {}, 0, false},
    {tic_outcome::held_elsewhere, nullptr, 0, {0xE418, "t"}, {}, 0, false},
    {tic_outcome::tic_link, ".BAD", 0, {0xE230, "t"}, {}, 0, false},
    {tic_outcome::data_link, ".FIL", mark_missing, {0xE306, "mf"}, {{{0xE231, "w"}, {0xE307, ""}}}, 0, false},
    {tic_outcome::area_is_inbound, ".BAD", 0, {0xE232, "fwa"}, {}, 0, false},
    {tic_outcome::record_failed, nullptr, 0, {0xE233, "tw"}, {}, 0, false},
    {tic_outcome::data_changed, ".BAD", 0, {0xE234, "f"}, {}, 0, false},
    {tic_outcome::area_gone, ".BAD", 0, {0xE235, "fa"}, {}, 0, false},
}};

constexpr bool tic_outcomes_in_order() {
  for (size_t i = 0; i < tic_outcomes.size(); ++i)
    if (static_cast<size_t>(tic_outcomes[i].outcome) != i) return false;
  return true;
}
static_assert(tic_outcomes_in_order(), "tic_outcomes is indexed by tic_outcome, one entry each");

const outcome_action& outcome_action_of(tic_outcome outcome) { return tic_outcomes[static_cast<size_t>(outcome)]; }

namespace {

enum class sender_kind { unknown, feed, node };

// What one call of tic_process knows of its TIC.
struct tic_road {
  tic_road(processor_state& state, const std::string& path) : s(state), tic_path(path) {}
  processor_state& s;
  const std::string& tic_path;
  tic_record rx;  // the received TIC
  tic_read_error read_error = tic_read_error::none;
  sender_kind sender = sender_kind::unknown;
  uint16_t sender_number = 0;
  bool unknown_area = false;  // the file goes into the unknown-area pseudo area
  std::string detail;         // what failed, for the outcome's log line
  uint32_t crc = 0;
  uint32_t length = 0;  // as the file system reports it: the bytes counted
  std::string own;      // the own address text for the area
  area_route route;
  bool send_feed = false;
  bool nothing_to_send = false;
  bool will_send = false;  // some receiver is to be sent the file
  FilePtr data;            // the data file, opened once: what is measured is what is sent and placed
  uint64_t tic_dev = 0, tic_ino = 0;
};

bool has_control(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

std::string read_error_text(tic_read_error e) {
  switch (e) {
    case tic_read_error::too_large:
      return fmt("it holds more than %lu bytes", static_cast<unsigned long>(tic_file_max));
    case tic_read_error::line_too_long:
      return fmt("a line is longer than %lu characters", static_cast<unsigned long>(tic_line_max));
    default: return "it cannot be read";
  }
}

void line_write(tic_road& r, const outcome_line& line, char mark, bool stamped) {
  if (!line.number) return;
  std::vector<FmtArg> args;
  for (const char* a = line.args; *a; ++a) {
    switch (*a) {
      case 'm': args.emplace_back(static_cast<int>(static_cast<unsigned char>(mark))); break;
      case 'f': args.emplace_back(printable(r.rx.file)); break;
      case 'a': args.emplace_back(printable(r.rx.area)); break;
      case 'r': args.emplace_back(printable(r.rx.from)); break;
      case 't': args.emplace_back(printable(r.tic_path)); break;
      case 'w': args.emplace_back(printable(r.detail)); break;
    }
  }
  std::string text = format_checked(msg_text_get(line.number), args);
  if (stamped)
    log_stamped_text(r.s, std::move(text));
  else
    log_continued_text(r.s, std::move(text));
}

// The one place where an outcome acts: its log lines, the new name of the
// TIC, the duplicate's fate and the response.
void outcome_apply(tic_road& r, tic_outcome outcome) {
  const outcome_action& a = outcome_action_of(outcome);
  line_write(r, a.stamped, a.mark, true);
  for (const outcome_line& c : a.continued) line_write(r, c, a.mark, false);
  if (!a.extension) return;

  const std::string renamed = path_change_extension(r.tic_path, a.extension);
  const bool moved = file_rename_no_replace(r.tic_path, renamed);
  if (moved)
    r.s.tic_name = renamed;
  else
    log_continued(r.s, msg_text_get(0xE417), printable(renamed));
  if (a.duplicate) {
    const bool kill = r.s.store.cfg.config.kill_dups() != 0 && moved;
    log_continued(r.s, msg_text_get(kill ? 0xE40B : 0xE40A));
    if (kill) {
      file_remove(renamed);
      file_remove(r.s.data_path);
    }
  }
  // A TIC that keeps its name would earn a new response in every run.
  if (moved && a.response) unauthorized_response_send(r.s, r.rx, a.response);
}

// Reads the TIC through the stream that holds its lock.
bool tic_load(File& f, tic_road& r) {
  int64_t size = f.size();
  if (size < 0) {
    r.read_error = tic_read_error::read;
    return false;
  }
  if (static_cast<uint64_t>(size) > tic_file_max) {
    r.read_error = tic_read_error::too_large;
    return false;
  }
  std::string bytes;
  try {
    bytes.resize(static_cast<size_t>(size) + 1);
  } catch (const std::bad_alloc&) {
    r.read_error = tic_read_error::memory;
    return false;
  }
  size_t got = f.read(bytes.data(), bytes.size());
  if (f.error()) {
    r.read_error = tic_read_error::read;
    return false;
  }
  // A TIC still growing is taken as far as it was written when measured.
  bytes.resize(std::min(got, static_cast<size_t>(size)));
  return tic_parse(bytes, r.rx, &r.read_error, r.tic_path) == 1;
}

tic_outcome store_failure(tic_road& r, const std::string& path) {
  r.detail = path;
  return tic_outcome::store_failed;
}

// Opens the data file at data_path, a regular file of the inbound
// directory itself: a link is never followed, so that nothing outside is
// read, sent or placed in its name.
tic_outcome data_open(tic_road& r) {
  r.data = File::open(r.s.data_path, "rbn");
  if (r.data) return tic_outcome::accepted;
  if (errno != ELOOP) return tic_outcome::missing_file;
  r.detail = r.s.data_path;
  return tic_outcome::data_link;
}

// The checks, in the order they are made; each gives accepted to go on.

tic_outcome check_read(tic_road& r) {
  switch (r.read_error) {
    case tic_read_error::none: return tic_outcome::accepted;
    case tic_read_error::too_large:
    case tic_read_error::line_too_long: r.detail = read_error_text(r.read_error); return tic_outcome::unreadable;
    default: return store_failure(r, r.tic_path);
  }
}

tic_outcome check_file(tic_road& r) {
  processor_state& s = r.s;
  // A name that is not bare is never joined to a directory.
  if (!tic_file_usable(r.rx.file) || s.store.cfg.config.inbound_dir().empty()) return tic_outcome::missing_file;
  s.data_path = path_join(s.store.cfg.config.inbound_dir(), r.rx.file);
  return data_open(r);
}

tic_outcome check_area(tic_road& r) {
  processor_state& s = r.s;
  const std::string& tag = r.rx.area;
  // A tag that would break the upload log's record is no area at all.
  if (tag.empty() || has_control(tag) || tag.find(',') != std::string::npos) return tic_outcome::unknown_area;
  lookup_status found = area_read_live_by_tag(s.store, &s.area_work, tag);
  if (failed(found)) return store_failure(r, s.store.paths.areas_dat);
  if (tv::found(found)) return tic_outcome::accepted;
  // The directory must fit the area record that carries it to the placement.
  std::string unknown_dir = s.store.cfg.config.unknown_area_dir();
  if (!s.store.cfg.config.allow_unknown_areas() || unknown_dir.empty() ||
      unknown_dir.size() >= area_record::file_dir_width || !path_is_dir(unknown_dir))
    return tic_outcome::unknown_area;
  r.unknown_area = true;
  s.area_work.clear();
  s.area_work.set_tag(tag);
  return tic_outcome::accepted;
}

tic_outcome check_sender(tic_road& r) {
  processor_state& s = r.s;
  const fido_address from = addr_from_text(r.rx.from);
  s.feed_work.clear();
  s.feed_work.set_address(from);
  auto feed = feed_find_by_address(s.store, &s.feed_work);
  if (feed.failed()) return store_failure(r, s.store.paths.feeds_dat);
  if (feed.found()) {
    r.sender = sender_kind::feed;
    r.sender_number = feed.value;
    return tic_outcome::accepted;
  }
  s.node_work.clear();
  s.node_work.set_address(from);
  auto node = node_find_by_address(s.store, &s.node_work);
  if (node.failed()) return store_failure(r, s.store.paths.nodes_dat);
  if (node.found()) {
    r.sender = sender_kind::node;
    r.sender_number = node.value;
  }
  return tic_outcome::accepted;
}

// Who may send what: the feed of the area with the area's password, or a
// node with flag S and its own password into a hatch lane; any defined
// feed into the unknown area, without a password.
tic_outcome check_authority(tic_road& r) {
  const processor_state& s = r.s;
  const area_record& area = s.area_work;
  switch (r.sender) {
    case sender_kind::feed:
      if (r.unknown_area) return tic_outcome::accepted;
      if (area.feed() != s.feed_work.number()) return tic_outcome::not_area_feed;
      if (!equal_nocase(r.rx.pw, area.password())) return tic_outcome::area_password;
      return tic_outcome::accepted;
    case sender_kind::node:
      if (!area.hatch_lane()) return tic_outcome::not_hatch_lane;
      if (!(s.node_work.flags() & node_flag_s)) return tic_outcome::no_hatch_permission;
      if (!equal_nocase(r.rx.pw, s.node_work.password())) return tic_outcome::node_password;
      return tic_outcome::accepted;
    case sender_kind::unknown: break;
  }
  return tic_outcome::unknown_sender;
}

tic_outcome measure(tic_road& r) {
  processor_state& s = r.s;
  int64_t length = 0;
  // A file of CRC 0 is never distributed for a file that could not be read.
  if (crc32_stream(*r.data, r.crc, length) != 1) return tic_outcome::crc_unreadable;
  tic_record& out = s.tic_out;
  out.crc = crc32_hex(r.crc);
  out.size = static_cast<uint32_t>(length);
  r.length = out.size;
  struct stat st;
  uint32_t file_date = 0;
  if (fstat(r.data->fd(), &st) == 0) {
    r.length = static_cast<uint32_t>(st.st_size);
    std::time_t t = packed_time_to_unix(unix_to_packed_time(st.st_mtime));
    if (t > 0) file_date = static_cast<uint32_t>(t);
  }
  if (r.rx.date == 0) r.rx.date = file_date;
  return tic_outcome::accepted;
}

tic_outcome check_crc(tic_road& r) {
  if (!r.s.store.cfg.config.check_crc()) return tic_outcome::accepted;
  uint32_t claimed = static_cast<uint32_t>(std::strtoul(r.rx.crc.c_str(), nullptr, 16));
  return claimed == r.crc ? tic_outcome::accepted : tic_outcome::crc_mismatch;
}

tic_outcome check_duplicate(tic_road& r) {
  if (!r.s.store.cfg.config.check_dups()) return tic_outcome::accepted;
  lookup_status dup = crc_history_find(run_dup_history(r.s), r.crc, 0);
  if (failed(dup)) return store_failure(r, r.s.crc_dat_path);
  return found(dup) ? tic_outcome::duplicate : tic_outcome::accepted;
}

// The outgoing record's copies of the received one.
void copies_take(const tic_record& rx, tic_record& out) {
  out.area = rx.area;
  out.file = rx.file;
  out.origin = rx.origin;
  out.release = rx.release;
  out.date = rx.date;
  out.replaces = rx.replaces;
  out.desc = rx.desc;
}

// The outgoing record's copies of the received one, and the own address.
tic_outcome own_address(tic_road& r) {
  processor_state& s = r.s;
  copies_take(r.rx, s.tic_out);

  const uint16_t number = r.unknown_area ? 1 : s.area_work.aka();
  auto own = own_address_read(s, number, r.rx.area);
  if (own.failed()) return store_failure(r, s.store.paths.akas_dat);
  r.own = own.value;
  return tic_outcome::accepted;
}

tic_outcome check_path_loop(tic_road& r) {
  for (const auto& entry : r.rx.path) {
    if (!entry) continue;
    // The first blank-delimited word: blanks before it are not a word.
    std::string_view word(*entry);
    word.remove_prefix(std::min(word.find_first_not_of(' '), word.size()));
    word = word.substr(0, word.find(' '));
    if (equal_nocase(word, r.own)) return tic_outcome::path_loop;
  }
  return tic_outcome::accepted;
}

// The unknown area as the placement sees it.
void pseudo_area_build(processor_state& s, const std::string& tag) {
  const config_block& c = s.store.cfg.config;
  area_record& a = s.area_work;
  a.clear();
  a.set_tag(tag);
  a.set_description("Unknown Area");
  a.set_file_dir(c.unknown_area_dir());
  a.set_list_file(c.unknown_area_list());
  a.set_msg_base(c.unknown_area_msgbase());
  a.set_to_name("ALL");
  a.set_active(1);
  a.set_aka(1);
}

tic_outcome receivers_find(tic_road& r) {
  processor_state& s = r.s;
  if (r.unknown_area) {
    pseudo_area_build(s, r.rx.area);
    return tic_outcome::accepted;
  }
  const area_record& area = s.area_work;
  const bool hatch = area.hatch_lane() != 0, no_downlinks = area.no_downlinks() != 0;

  area_route& route = r.route;
  if (auto failed_path = route_read(s, area, route)) return store_failure(r, *failed_path);
  r.send_feed = route.feed_receives && r.sender != sender_kind::feed;
  r.nothing_to_send = (!hatch && route.linked.empty()) || (hatch && no_downlinks && !route.has_feed) ||
                      (hatch && !no_downlinks && route.linked.empty() && !route.has_feed);

  tic_record& out = s.tic_out;
  out.from = r.own;
  tic_path_alloc(out, 1);
  tic_path_set(out, 0, path_line_make(r.own, s.now_time));
  // Neither the sender itself nor a node that has seen the file receives it.
  auto skip = [&](const node_record& n, const std::string& text) {
    if (r.sender == sender_kind::node && n.number() == r.sender_number) return true;
    for (const auto& entry : r.rx.seenby)
      if (entry && equal_nocase(*entry, text)) return true;
    return false;
  };
  if (auto failed_path = route_receivers(s, area, route, skip)) return store_failure(r, *failed_path);
  r.will_send = !r.nothing_to_send && (r.send_feed || (!no_downlinks && !route.receivers.empty()));
  return tic_outcome::accepted;
}

// An area (or the unknown area) whose file directory is the inbound
// directory would take the placed copy for the inbound file, and the road
// would then delete it.
tic_outcome check_area_directory(tic_road& r) {
  processor_state& s = r.s;
  const area_record& area = s.area_work;
  if (area.hatch_lane() && area.no_downlinks()) return tic_outcome::accepted;  // never placed
  const std::string file_dir = area.file_dir();
  if (!s.inbound_identity) {
    struct stat st;
    const bool there = ::stat(path_resolve(s.store.cfg.config.inbound_dir()).c_str(), &st) == 0;
    s.inbound_identity = there ? std::make_pair(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino))
                               : std::make_pair(uint64_t(0), uint64_t(0));
  }
  struct stat st;
  if (file_dir.empty() || ::stat(path_resolve(file_dir).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      std::make_pair(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)) != *s.inbound_identity)
    return tic_outcome::accepted;
  r.detail = file_dir;
  return tic_outcome::area_is_inbound;
}

tic_outcome holding_check(tic_road& r) {
  if (!r.will_send) return tic_outcome::accepted;
  r.detail = holding_copy_path(r.s, r.s.tic_out);
  switch (holding_copy_ensure(r.s, r.s.data_path, r.s.tic_out, r.data.get())) {
    case holding_status::ready: return tic_outcome::accepted;
    case holding_status::busy: return tic_outcome::holding_busy;
    case holding_status::failed: break;
  }
  return tic_outcome::holding_failed;
}

tic_outcome tic_check(tic_road& r) {
  using step = tic_outcome (*)(tic_road&);
  for (step check : {check_read, check_file, check_area, check_sender, check_authority, measure, check_crc,
                     check_duplicate, own_address, check_path_loop, receivers_find, check_area_directory,
                     holding_check}) {
    tic_outcome o = check(r);
    if (o != tic_outcome::accepted) return o;
  }
  return tic_outcome::accepted;
}

// The inbound files go only once every copy they were to give exists.
std::optional<std::string> copy_missing(tic_road& r, const distribution& d) {
  processor_state& s = r.s;
  if (d.h.plan.place && !s.area_work.file_dir().empty()) {
    std::string target = path_join(s.area_work.file_dir(), s.tic_out.file);
    if (!path_is_file(target)) return target;
  }
  if (!d.h.receivers.empty()) {
    std::string copy = holding_copy_path(s, s.tic_out);
    if (!path_is_file(copy)) return copy;
  }
  return std::nullopt;
}

// The record of an accepted file: what the checks decided.
dist_header header_of(const tic_road& r) {
  const processor_state& s = r.s;
  const area_record& area = s.area_work;
  const bool hatch = area.hatch_lane() != 0;
  dist_header h;
  h.kind = dist_kind::road;
  const PathParts tic = path_split(r.tic_path);
  h.tic_name = tic.name + tic.ext;
  h.tic_dev = r.tic_dev;
  h.tic_ino = r.tic_ino;
  h.file = s.tic_out.file;
  h.data_path = s.data_path;
  h.size = s.tic_out.size;
  h.crc = r.crc;
  h.length = r.length;
  h.data_dev = static_cast<uint64_t>(r.data->opened().st_dev);
  h.data_ino = static_cast<uint64_t>(r.data->opened().st_ino);
  h.date = s.tic_out.date;
  h.area = r.unknown_area ? 0 : area.number();
  h.tag = r.rx.area;
  h.own = r.own;
  h.plan.count_area = !r.unknown_area;
  h.plan.count_total = true;
  h.plan.place = !(hatch && area.no_downlinks());
  h.plan.record_crc = !hatch;
  static const std::vector<node_record> none;
  const bool nodes = r.will_send && !area.no_downlinks();
  dist_route_fill(h, s.tic_out, r.will_send && r.send_feed ? &s.feed_work : nullptr, nodes ? r.route.receivers : none);
  return h;
}

// Sends, counts and places the file as its record says, then removes the
// TIC, records the CRC and removes the data file; what cannot be done now
// is owed, and the TIC stays with its record. `nodes`: the receivers'
// records as the checks just read them, for a new distribution.
int distribute(tic_road& r, distribution& d, const std::vector<node_record>* nodes) {
  processor_state& s = r.s;
  const area_record& area = s.area_work;
  dist_tic_out_fill(d, s.tic_out);
  unsigned owed = 0;
  if (!d.h.receivers.empty()) {
    log_window_put(s, msg_text_get(0xE203));
    owed = dist_send_all(s, d, &r.rx, area.password(), nodes);
  }
  unsigned counters_owed = 0;
  for (bool (*count)(processor_state&, distribution&) : {dist_count_nodes, dist_count_area, dist_count_total})
    if (!count(s, d)) ++counters_owed;

  if (d.h.plan.place) {
    status_put(s, 0xE20D);
    // The outgoing record leaves LDESC to the received one; the list entry needs it.
    s.tic_out.ldesc = r.rx.ldesc;
    dist_placement_record steps(s, d);
    if (!file_place_in_area(s, area, s.data_path, s.tic_out, r.data.get(), &steps)) {
      if (!steps.failed()) {
        r.detail = path_join(area.file_dir(), s.tic_out.file);
        outcome_apply(r, tic_outcome::placement_failed);
      }
      d.release();
      return 1;
    }
  }
  if (auto missing = copy_missing(r, d)) {
    r.detail = *missing;
    outcome_apply(r, tic_outcome::placement_failed);
    d.release();
    return 1;
  }
  if (owed || counters_owed) {
    log_continued(s, msg_text_get(0xE221), printable(r.tic_path), owed, counters_owed);
    d.release();
    return 1;
  }
  // The TIC goes first: a run stopped after this leaves at most the data
  // file, with a record that the start of the next run finishes. The CRC
  // is recorded only then.
  if (!dist_tic_remove(s, d, r.tic_path) || !dist_crc_record(s, d)) {
    d.release();
    return 1;
  }
  dist_data_remove(s, d, r.data.get());
  r.data.reset();
  d.remove();
  status_put(s, 0xE20B);
  log_window_put(s, msg_text_get(0xE211));
  return 1;
}

// A TIC accepted now: its record, then its distribution.
int distribute_new(tic_road& r) {
  processor_state& s = r.s;
  distribution d;
  const dist_path record = road_record_path(s, r.tic_dev, r.tic_ino);
  if (!distribution_create(s, record, header_of(r), d)) {
    r.detail = record.stored;
    outcome_apply(r, tic_outcome::record_failed);
    return 1;
  }
  if (!r.unknown_area) {
    now_refresh(s);
    outcome_apply(r, tic_outcome::accepted);
  }
  return distribute(r, d, &r.route.receivers);
}

// A TIC whose record an earlier run made: not checked again; only its
// data file must be the recorded one. The area and the receivers are the
// recorded ones.
int distribute_resumed(tic_road& r, distribution& d) {
  processor_state& s = r.s;
  auto stop = [&](tic_outcome o) {
    outcome_apply(r, o);
    d.release();
    return 1;
  };
  if (r.read_error == tic_read_error::memory) {
    d.release();
    return 0;
  }
  dist_resumed_log(s, d);
  if (r.read_error != tic_read_error::none) {
    store_failure(r, r.tic_path);
    return stop(tic_outcome::store_failed);
  }
  s.data_path = d.h.data_path;
  if (tic_outcome o = data_open(r); o != tic_outcome::accepted) return stop(o);
  if (measure(r) != tic_outcome::accepted) return stop(tic_outcome::crc_unreadable);
  if (r.crc != d.h.crc || s.tic_out.size != d.h.size) return stop(tic_outcome::data_changed);

  r.unknown_area = d.h.area == 0;
  if (r.unknown_area) {
    pseudo_area_build(s, d.h.tag);
  } else {
    lookup_status found = area_read(s.store, &s.area_work, d.h.area);
    if (failed(found)) {
      store_failure(r, s.store.paths.areas_dat);
      return stop(tic_outcome::store_failed);
    }
    if (!tv::found(found) || s.area_work.deleted() || !equal_nocase(s.area_work.tag(), d.h.tag))
      return stop(tic_outcome::area_gone);
  }
  tic_record& out = s.tic_out;
  copies_take(r.rx, out);
  r.own = d.h.own;
  dist_tic_out_fill(d, out);
  if (!d.h.receivers.empty()) {
    r.detail = holding_copy_path(s, out);
    switch (holding_copy_ensure(s, s.data_path, out, r.data.get())) {
      case holding_status::ready: break;
      case holding_status::busy: return stop(tic_outcome::holding_busy);
      case holding_status::failed: return stop(tic_outcome::holding_failed);
    }
  }
  now_refresh(s);
  log_stamped(s, msg_text_get(0xE223), printable(r.rx.file), printable(d.h.tag));
  return distribute(r, d, nullptr);
}

// The lock that keeps two runs from handling one TIC at once.
class tic_lock {
 public:
  enum class result { taken, gone, held, unreadable, link };
  result take(const std::string& path) {
    f_ = File::open(path, "r+bn");
    if (!f_) {
      if (errno == ELOOP) return result::link;
      return path_exists(path) ? result::unreadable : result::gone;
    }
    if (!f_->lock(lock_byte_update, 1, true, false)) return result::held;
    // The TIC may have been handled and removed while this run waited.
    struct stat now;
    if (fstat(f_->fd(), &held_) != 0 || ::lstat(path_resolve(path).c_str(), &now) != 0 ||
        held_.st_dev != now.st_dev || held_.st_ino != now.st_ino)
      return result::gone;
    return result::taken;
  }
  File& file() { return *f_; }
  uint64_t dev() const { return static_cast<uint64_t>(held_.st_dev); }
  uint64_t ino() const { return static_cast<uint64_t>(held_.st_ino); }

 private:
  FilePtr f_;
  struct stat held_ {};
};

}  // namespace

std::string path_change_extension(std::string_view path, std::string_view extension) {
  PathParts p = path_split(path);
  return p.drive + p.dir + p.name + std::string(extension);
}

void unauthorized_response_send(processor_state& s, const tic_record& received, int reason) {
  static const uint16_t reasons[] = {0xE40F, 0xE500, 0xE501, 0xE502};
  if (reason < 1 || reason > 4) return;
  const config_block& c = s.store.cfg.config;
  const std::string response = c.unauthorized_file();
  if (response.empty() || !path_is_file(response)) return;
  const fido_address to = addr_from_text(received.from);
  if (to == fido_address{}) return;  // a sender without an address cannot be answered
  log_debug(msg_text_get(0xED71), reason);

  const std::string body = temp_name_in(work_dir_of(s.store));
  if (body.empty()) return;
  // A text whose macros cannot be expanded goes as it stands.
  bool ok = file_copy(response, body) == 1 && (text_file_expand(body, system_macro_values_of(s)) || true);
  if (ok) {
    const std::string tail =
        fmt(msg_text_get(0xE40E), printable(received.file), printable(received.area), printable(received.from)) +
        msg_text_get(reasons[reason - 1]) + fmt(msg_text_get(0xE504), product_name, tolvan_version, tolvan_version_suffix, "");
    FilePtr f = File::open(body, "at");
    ok = f && f->puts(tail);
    ok = f && f->close() && ok;
  }
  if (ok) {
    netmail_fields m;
    // Formatted without arguments: the names' texts may hold conversions
    // for the addresses that the file attaches give them.
    m.from = fmt(msg_text_get(0xE114));
    m.to = fmt(msg_text_get(0xE115));
    m.subject = "Unauthorized File Response";
    m.orig = c.main_address();
    m.dest = to;
    m.attribute = netmail_private | netmail_local;
    processor_netmail_send(s, m, netmail_body::from_file(body));
  }
  file_remove(body);
}

int tic_process(processor_state& s, const std::string& tic_path) {
  if (tic_path.empty()) return 0;
  log_block block(s);
  tic_road r(s, tic_path);
  now_refresh(s);
  tic_lock lock;
  switch (lock.take(tic_path)) {
    case tic_lock::result::gone: return 0;
    case tic_lock::result::held: outcome_apply(r, tic_outcome::held_elsewhere); return 0;
    case tic_lock::result::link: outcome_apply(r, tic_outcome::tic_link); return 1;
    case tic_lock::result::unreadable:
      store_failure(r, tic_path);
      outcome_apply(r, tic_outcome::store_failed);
      return 1;
    case tic_lock::result::taken: break;
  }
  log_window_put(s, msg_text_get(0xE205));
  log_debug(msg_text_get(0xED70), printable(tic_path));
  tic_free(s.tic_out);
  s.data_path.clear();
  s.holding_ready.clear();
  r.tic_dev = lock.dev();
  r.tic_ino = lock.ino();
  tic_load(lock.file(), r);

  // A TIC that has a record is resumed from it, not checked again.
  distribution d;
  const dist_path record = road_record_path(s, r.tic_dev, r.tic_ino);
  int result = 1;
  switch (distribution_open(record, d)) {
    case dist_open::held: outcome_apply(r, tic_outcome::held_elsewhere); return 0;
    case dist_open::failed:
      r.detail = record.stored;
      outcome_apply(r, tic_outcome::record_failed);
      return 1;
    case dist_open::opened:
      if (d.h.tic_dev == r.tic_dev && d.h.tic_ino == r.tic_ino && !d.done(dist_step::tic_removed)) {
        result = distribute_resumed(r, d);
        tic_free(s.tic_out);
        return result;
      }
      // The record of a file that is done, whose TIC's inode this new TIC
      // took: finished first; this TIC is a new distribution.
      if (!distribution_finish_removed(s, d)) {
        r.detail = record.stored;
        outcome_apply(r, tic_outcome::record_failed);
        return 1;
      }
      break;
    case dist_open::none: break;
  }
  if (r.read_error == tic_read_error::memory) return 0;

  tic_outcome outcome = tic_check(r);
  result = outcome == tic_outcome::accepted ? distribute_new(r) : (outcome_apply(r, outcome), 1);
  tic_free(s.tic_out);
  return result;
}

int inbound_tics_process(processor_state& s) {
  const std::string dir = s.store.cfg.config.inbound_dir();
  const std::string pattern = path_join(dir, "*.TIC");
  log_debug(msg_text_get(0xED72), pattern);
  if (dir.empty()) return 1;  // never the current directory's TICs
  // A directory that cannot be read says so: "no TICs" is not what it holds.
  if (DIR* d = opendir(path_resolve(dir).c_str())) {
    closedir(d);
  } else {
    log_plain(msg_text_get(0xE22C), printable(dir), std::strerror(errno));
    return 1;
  }
  for (const DirEntry& e : dir_search(pattern)) tic_process(s, path_join(dir, e.name));
  distribution_dir_tidy(s);
  return 1;
}

}  // namespace tv
