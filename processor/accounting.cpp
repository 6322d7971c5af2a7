// Byte counters, the accounting reports, the area list and the values of
// the system macros.
#include "processor/accounting.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "lib/messages.h"
#include "lib/bytes.h"
#include "lib/environment.h"
#include "lib/fileops.h"
#include "lib/format.h"
#include "lib/host.h"
#include "lib/netmail.h"
#include "lib/pcboard.h"
#include "processor/log.h"
#include "processor/mail.h"
#include "store/akas.h"
#include "store/config.h"
#include "store/drops.h"
#include "store/record_file.h"
#include "store/records.h"

namespace tv {

namespace {

std::string msg(uint16_t number) { return msg_text_get(number); }

// The flag lines of a report, in their order.
struct flag_line {
  uint16_t bit;
  uint16_t message;
};
const flag_line flag_lines[] = {
    {node_flag_r, 0xE737}, {node_flag_s, 0xE738}, {node_flag_n, 0xE739}, {node_flag_o, 0xE73A},
    {node_flag_c, 0xE73B}, {node_flag_h, 0xE73C}, {node_flag_i, 0xE73D}, {node_flag_v, 0xE73E},
};

// No flags at all have a message of their own. Otherwise each set bit adds its message in the
// order of flag_lines, whatever the bits' values; a bit missing from the table adds nothing.
std::string flags_text(uint16_t flags) {
  if (flags == 0) return msg(0xE736);
  std::string text;
  for (const flag_line& f : flag_lines)
    if (flags & f.bit) text += msg(f.message);
  return text;
}

// Takes the time held in the state instead of reading the clock. The result is 14 characters, well
// within the buffer.
std::string cached_time_text(const processor_state& s) {
  char buf[32];
  size_t n = std::strftime(buf, sizeof buf, "%m-%d-%y %H:%M", &s.now_local);
  return std::string(buf, n);
}

// `text` in a new temporary file in `directory`: its path, or none with
// nothing left behind.
std::optional<std::string> temp_text_write(std::string_view directory, const std::string& text) {
  std::string path = temp_name_in(directory);
  if (path.empty()) return std::nullopt;
  FilePtr f = File::open(path, "wt");
  bool ok = f && f->puts(text);
  // close stands before `ok` so that the file is closed even after a failed write. Its result
  // counts too, since buffered text may fail only when it is flushed.
  ok = f && f->close() && ok;
  if (!ok) {
    file_remove(path);
    return std::nullopt;
  }
  return path;
}

// Zeroes the counter at `bytes_at` of every whole record behind the header.
bool counters_clear_in(const std::string& path, size_t header_size, size_t record_size, size_t bytes_at) {
  // Other writers are shut out before the first read, by the share mode and the record lock;
  // without both nothing is changed.
  FilePtr f = share_open(path, "r+b", share_deny_write);
  if (!f || !record_file_lock(*f)) return false;
  std::vector<uint8_t> record(record_size);
  static const uint8_t zero[4] = {};
  // Each round seeks to its record's start, because a write leaves the position just behind the
  // counter, inside the record. The walk goes on to the end of the file, not to the header's
  // count, and clears deleted records as well. Counters already 0 are not written.
  for (int64_t at = static_cast<int64_t>(header_size);; at += static_cast<int64_t>(record_size)) {
    if (!f->seek(at)) return false;
    if (!f->read_exact(record.data(), record_size)) break;
    if (get_u32(record.data() + bytes_at) != 0 && !(f->seek(at + static_cast<int64_t>(bytes_at)) && f->write(zero, 4)))
      return false;
  }
  // The loop ends alike at the end of the file, at an incomplete last record and on a read error;
  // only error() tells the last from the others.
  return !f->error() && f->close();
}

// Writes one node's report to a temporary file, appends that to the run's report file and sends it
// to the node as netmail. A failure is logged and never stops the run; a failed append still lets
// the netmail go out.
void node_account(processor_state& s, const node_record& node, std::string_view directory) {
  std::optional<std::string> report = node_report_write(s, &node, directory);
  if (!report) {
    log_continued(s, "The accounting report for %s could not be written\n",
                  addr_to_text(node.address()));
    return;
  }
  if (!file_append(s.report_path, *report)) log_debug(msg(0xED75), "Node #", node.number(), *report);

  const config_block& c = s.store.cfg.config;
  // The sender is the AKA that the node's record names; the main address stands in when that AKA
  // is deleted or cannot be read.
  fido_address own = c.main_address();
  aka_record aka;
  if (aka_read(s.store, &aka, node.aka()) == lookup_status::found && !aka.deleted())
    own = aka.address();
  const fido_address dest = node.address();
  const std::string node_text = addr_to_text(dest);

  netmail_fields f;
  f.from = fmt(msg(0xE114), addr_to_text(own));
  f.to = fmt(msg(0xE115), node_text);
  f.subject = "Accounting Report";
  f.orig = own;
  f.dest = dest;
  f.attribute = netmail_private | netmail_local;
  if (processor_netmail_send(s, f, netmail_body::from_file(*report)))
    log_continued_text(s, fmt(msg(0xE318), node_text));
  else
    log_continued(s, "The accounting report for %s could not be written\n", node_text);
  // The netmail takes its body from this file, so it may be removed only after the send. It goes
  // whether or not the send succeeded.
  file_remove(*report);
}

// As node_account, but without a netmail: a feed's report goes only into the run's report file.
void feed_account(processor_state& s, const feed_record& feed, std::string_view directory) {
  std::optional<std::string> report = feed_report_write(s, &feed, directory);
  if (!report) {
    log_continued(s, "The accounting report for feed %s could not be written\n",
                  addr_to_text(feed.address()));
    return;
  }
  if (!file_append(s.report_path, *report)) log_debug(msg(0xED75), "Feed #", feed.number(), *report);
  file_remove(*report);
}

// Calls `each` for every live record among the first header-count records
// of `path`, read with a plain open; a file that cannot be read is passed over.
template <class Header, class Record, class Each>
void live_records(const std::string& path, Each each) {
  // The file stays open while `each` works, so it is open during the reports and netmails of
  // accounting_run. The count in the header keeps the loop from records behind it, and a failed
  // read ends it in a file shorter than its count.
  FilePtr f = File::open(path, "rb");
  Header head;
  if (!f || !read_record(*f, head)) return;
  Record r;
  for (uint32_t i = 0; i < head.count() && read_record(*f, r); ++i)
    if (!r.deleted()) each(r);
}

}  // namespace

// Clears the counters in the three record files, then the total in memory and in the configuration
// file. A failure is logged and the remaining steps still run, so the result is 1 in either case.
int byte_counters_clear(processor_state& s) {
  log_stamped_text(s, fmt(msg(0xE316)));
  const data_paths& p = s.store.paths;
  const struct {
    const std::string& path;
    size_t header, record, bytes_at;
  } files[] = {
      {p.areas_dat, area_file_header::size, area_record::size, area_record::bytes_offset},
      {p.nodes_dat, node_file_header::size, node_record::size, node_record::bytes_offset},
      {p.feeds_dat, feed_file_header::size, feed_record::size, feed_record::bytes_offset},
  };
  for (const auto& f : files)
    if (!counters_clear_in(f.path, f.header, f.record, f.bytes_at))
      log_continued(s, "The byte counters of %s could not be cleared\n", f.path);

  s.store.cfg.config.set_total_bytes(0);
  s.counters_changed = true;
  // Written now under the configuration's lock, so that a run that
  // overlaps and writes its own count back adds to 0.
  if (!config_write_total_bytes(p.config, 0))
    log_continued(s, "The total byte counter of %s could not be cleared\n", p.config);
  return 1;
}

// Minutes on the line times the price of a minute, divided among `share`. At 0.10 a minute and
// 1000 characters a second, 600000 bytes take 10 minutes and cost 1.00, or 0.25 with a share of 4.
// A speed or share of 0 gives 0 instead of a division by zero.
float transfer_cost(float cost_per_minute, uint16_t average_cps, uint32_t bytes, uint32_t share) {
  if (average_cps == 0 || share == 0) return 0.0f;
  long double minutes = static_cast<long double>(bytes) / (static_cast<long double>(average_cps) * 60.0L);
  return static_cast<float>(static_cast<long double>(cost_per_minute) * minutes * (1.0L / static_cast<long double>(share)));
}

std::optional<std::string> node_report_write(processor_state& s, const node_record* node, std::string_view directory) {
  if (!node) return std::nullopt;
  const config_block& c = s.store.cfg.config;
  const std::string address = addr_to_text(node->zone(), node->net(), node->node(), node->point());
  log_debug(msg(0xED6E), address);
  // A node bears its cost divided by the record count of the node header; a feed, with a share of
  // 1, bears the whole.
  const float cost = transfer_cost(c.cost_per_minute(), c.average_cps(), node->bytes(), s.store.node_header.count());
  std::string text = fmt(msg(0xE730)) + fmt(msg(0xE731), cached_time_text(s)) + fmt(msg(0xE732), address) +
                     fmt(msg(0xE733), node->sysop()) + fmt(msg(0xE734), static_cast<unsigned>(node->level())) +
                     fmt(msg(0xE735)) + flags_text(node->flags()) +
                     fmt(msg(0xE73F), node->send_tic() ? "Yes" : "No") +
                     fmt(msg(0xE740), static_cast<unsigned long>(node->bytes())) +
                     fmt(msg(0xE741), static_cast<double>(cost)) + "\n\n";
  return temp_text_write(directory, text);
}

std::optional<std::string> feed_report_write(processor_state& s, const feed_record* feed, std::string_view directory) {
  if (!feed) return std::nullopt;
  const config_block& c = s.store.cfg.config;
  const std::string address = addr_to_text(feed->zone(), feed->net(), feed->node(), feed->point());
  log_debug(msg(0xED6E), address);
  const float cost = transfer_cost(c.cost_per_minute(), c.average_cps(), feed->bytes(), 1);
  // The time line, the flags heading and the flag lines use the same messages as the node report,
  // so a change to one of those shows in both.
  std::string text = fmt(msg(0xE742)) + fmt(msg(0xE731), cached_time_text(s)) + fmt(msg(0xE743), address) +
                     fmt(msg(0xE744), feed->processor_name()) + fmt(msg(0xE735)) + flags_text(feed->flags()) +
                     fmt(msg(0xE745), static_cast<unsigned long>(feed->bytes())) +
                     fmt(msg(0xE746), static_cast<double>(cost));
  return temp_text_write(directory, text);
}

// Lists the live areas, those linked to the node, those not linked, or both. No path comes back
// without a node, or when the areas or their links cannot be read. The caller removes the file.
std::optional<std::string> area_list_write(processor_state& s, const node_record* node, bool linked, bool unlinked,
                                           std::string_view directory) {
  if (!node) return std::nullopt;
  FilePtr areas = File::open(s.store.paths.areas_dat, "rb");
  area_file_header head;
  if (!areas || !read_record(*areas, head)) return std::nullopt;
  log_debug(msg(0xED6F), linked ? "Y" : "N", unlinked ? "Y" : "N", node->number());

  std::string text = fmt(msg(0xE720));
  if (linked && unlinked) text += fmt(msg(0xE721));
  for (uint16_t n = 0xE722; n <= 0xE726; ++n) text += fmt(msg(n));
  area_record area;
  for (uint32_t i = 0; i < head.count() && read_record(*areas, area); ++i) {
    if (area.deleted()) continue;
    lookup<std::vector<uint16_t>> links = drops_of_area(s.store, area.number());
    // A failed lookup is not the same as an area without links: going on would list linked areas
    // as unlinked, so the whole list is given up.
    if (links.failed()) {
      log_continued(s, "The area list for node %u cannot be made: DROPS.DAT cannot be read\n", node->number());
      return std::nullopt;
    }
    // Node number 0 is linked to no area, so all areas count as unlinked for it.
    bool is_linked = node->number() != 0 && links.found() &&
                     std::find(links.value.begin(), links.value.end(), node->number()) != links.value.end();
    // With only `linked` set, an unlinked area is skipped, and the other way round; with neither
    // set, only the headings remain.
    if (is_linked ? !linked : !unlinked) continue;
    text += fmt(msg(0xE727), is_linked ? '*' : ' ', area.tag(), static_cast<unsigned>(area.group()),
                static_cast<unsigned>(area.level()), area.hatch_lane() ? '*' : ' ', area.description());
  }
  // A read error also ends the loop, and a list cut short by it must not pass for a full one.
  if (areas->error()) return std::nullopt;
  return temp_text_write(directory, text);
}

// Nodes come before feeds in the report file. Failures are logged record by record, so the result
// is 1 in either case.
int accounting_run(processor_state& s, std::string_view directory) {
  log_stamped_text(s, fmt(msg(0xE317)));
  live_records<node_file_header, node_record>(s.store.paths.nodes_dat,
                                              [&](const node_record& n) { node_account(s, n, directory); });
  live_records<feed_file_header, feed_record>(s.store.paths.feeds_dat,
                                              [&](const feed_record& f) { feed_account(s, f, directory); });
  return 1;
}

}  // namespace tv
