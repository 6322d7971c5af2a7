// The receivers of a file in its area, its sends and the byte counters.
#include "processor/routing.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lib/address.h"
#include "lib/messages.h"
#include "lib/text.h"
#include "processor/log.h"
#include "processor/screen.h"
#include "processor/tic_send.h"
#include "store/akas.h"
#include "store/drops.h"
#include "store/index.h"
#include "store/nodes.h"
#include "store/numbered.h"
#include "store/record_file.h"

namespace tv {
namespace {

// The records of `numbers` (0 and numbers without an index entry left
// out), read through one pass over the kept index and record file;
// failed when a file cannot be read.
template <class K>
lookup<std::vector<typename K::record>> records_read(store_state& s,
                                                     const std::vector<typename K::number_type>& numbers) {
  using result = lookup<std::vector<typename K::record>>;
  std::vector<std::optional<uint32_t>> offsets(numbers.size());
  auto scan = index_find<K>(s, [&](const typename K::entry& e) {
    for (size_t i = 0; i < numbers.size(); ++i)
      if (numbers[i] && !offsets[i] && e.number() == numbers[i]) offsets[i] = e.offset();
    return false;
  });
  if (scan.failed()) return result::fail();
  std::vector<typename K::record> out;
  const std::string* dat = nullptr;
  for (const auto& offset : offsets) {
    if (!offset) continue;
    if (*offset < K::header::size) return result::fail();
    if (!dat) dat = kept_dat<K>(s);
    typename K::record rec;
    if (!dat || !record_from(*dat, *offset, rec)) return result::fail();
    out.push_back(rec);
  }
  return result::hit(std::move(out));
}

// The offsets of `numbers` (0 for none) through one pass over the index.
template <class K>
std::optional<std::vector<uint32_t>> offsets_find(store_state& s, const std::vector<typename K::number_type>& numbers) {
  std::vector<uint32_t> offsets(numbers.size(), 0);
  auto scan = index_find<K>(s, [&](const typename K::entry& e) {
    for (size_t i = 0; i < numbers.size(); ++i)
      if (!offsets[i] && e.number() == numbers[i] && e.offset() >= K::header::size) offsets[i] = e.offset();
    return false;
  });
  if (scan.failed()) return std::nullopt;
  return offsets;
}

// Records of a record file read and written together: the bytes from
// `begin` to `end`, which hold the records of the adds listed.
struct counter_span {
  uint32_t begin = 0, end = 0;
  std::vector<size_t> adds;
  std::string read, written;
  size_t changed_end = 0;  // the bytes of `written` up to the last record changed
};

// Records this close are read and written with the bytes between them
// (unchanged, under the update lock) rather than apart.
constexpr uint32_t counter_span_gap = 4096;

// The spans of the records at `offsets` (0: no record), each add in one.
std::vector<counter_span> counter_spans(const std::vector<uint32_t>& offsets, uint32_t record_size) {
  std::vector<size_t> order;
  for (size_t i = 0; i < offsets.size(); ++i)
    if (offsets[i]) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return offsets[a] < offsets[b]; });
  std::vector<counter_span> spans;
  for (size_t i : order) {
    const uint64_t end = uint64_t(offsets[i]) + record_size;
    if (spans.empty() || offsets[i] > uint64_t(spans.back().end) + counter_span_gap) {
      spans.emplace_back();
      spans.back().begin = offsets[i];
    }
    counter_span& span = spans.back();
    span.end = static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(span.end, end), UINT32_MAX));
    span.adds.push_back(i);
  }
  return spans;
}

// The span's bytes as the file holds them (fewer where it ends), read at
// its offset through the stream's descriptor, which has read nothing.
bool span_read(File& dat, counter_span& span) {
  if (io_failing(IoOp::read, dat.path())) return false;
  span.read.resize(span.end - span.begin);
  size_t got = 0;
  while (got < span.read.size()) {
    ssize_t n = pread(dat.fd(), span.read.data() + got, span.read.size() - got, off_t(span.begin) + off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  span.read.resize(got);
  if (got) io_hold_point(IoOp::read, dat.path());
  return true;
}

// Writes the span's changed bytes back with one write.
bool span_write(File& dat, const counter_span& span) {
  if (io_failing(IoOp::write, dat.path())) return false;
  size_t done = 0;
  while (done < span.changed_end) {
    ssize_t n = pwrite(dat.fd(), span.written.data() + done, span.changed_end - done, off_t(span.begin) + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  io_hold_point(IoOp::write, dat.path());
  return true;
}

template <class K>
std::optional<std::vector<counter_outcome>> counters_add(store_state& s, const std::vector<counter_add>& adds,
                                                         uint32_t bytes, const counter_notice& notice) {
  using result = std::optional<std::vector<counter_outcome>>;
  auto refuse = [](store_fault why, const std::string& path) {
    store_refuse(why, path);
    return result();
  };
  std::vector<counter_outcome> outcomes(adds.size(), counter_outcome::absent);
  if (adds.empty()) return outcomes;
  std::vector<typename K::number_type> numbers;
  for (const counter_add& a : adds) numbers.push_back(static_cast<typename K::number_type>(a.number));
  auto offsets = offsets_find<K>(s, numbers);
  if (!offsets) return refuse(store_fault::read, K::idx_path(s));
  const std::string& path = K::dat_path(s);
  FilePtr dat = share_open(path, "r+b", share_deny_none);
  if (!dat) return refuse(store_fault::open, path);
  if (!record_file_lock(*dat)) return refuse(store_fault::lock, path);
  // Every record is read before the first is written, under the lock, in
  // spans of records that lie close together: one read and one write a span.
  std::vector<counter_span> spans = counter_spans(*offsets, K::record::size);
  std::vector<std::pair<uint32_t, uint32_t>> values;
  for (counter_span& span : spans) {
    if (!span_read(*dat, span)) return refuse(store_fault::read, path);
    span.written = span.read;
    for (size_t i : span.adds) {
      const size_t at = (*offsets)[i] - span.begin;
      typename K::record rec;
      // A record behind the end of the file is none; an update would
      // bring a deleted record back to life.
      if (!record_from(span.read, at, rec) || rec.deleted()) continue;
      const uint32_t now = rec.bytes();
      if (adds[i].before && now != *adds[i].before) {
        // An add announced before: made, or made over by someone else.
        outcomes[i] = now == *adds[i].before + bytes ? counter_outcome::found_added : counter_outcome::changed;
        continue;
      }
      outcomes[i] = counter_outcome::added;
      if (bytes == 0) continue;
      values.emplace_back(adds[i].number, now);
      rec.set_bytes(now + bytes);
      std::memcpy(span.written.data() + at, rec.data(), K::record::size);
      span.changed_end = std::max(span.changed_end, at + K::record::size);
    }
  }
  if (notice && !values.empty() && !notice(values)) return result();
  for (const counter_span& span : spans) {
    if (span.changed_end == 0) continue;
    if (!span_write(*dat, span)) return refuse(store_fault::write, path);
  }
  if (!dat->close()) return refuse(store_fault::write, path);
  return outcomes;
}

std::vector<counter_add> plain_adds(const std::vector<uint32_t>& numbers) {
  std::vector<counter_add> adds;
  for (uint32_t n : numbers) adds.push_back({n, std::nullopt});
  return adds;
}

}  // namespace

std::optional<std::string> route_read(processor_state& s, const area_record& area, area_route& route) {
  route = area_route{};
  auto links = drops_of_area(s.store, area.number());
  if (links.failed()) return s.store.paths.drops_dat;
  route.has_block = links.found();
  for (uint16_t n : links.value)
    if (n) route.linked.push_back(n);
  if (area.feed()) {
    lookup_status feed = feed_read(s.store, &s.feed_work, area.feed());
    if (failed(feed)) return s.store.paths.feeds_dat;
    route.has_feed = found(feed) && !s.feed_work.deleted();
  }
  route.feed_receives = area.hatch_lane() && route.has_feed && (s.feed_work.flags() & node_flag_s);
  return std::nullopt;
}

std::optional<std::string> route_receivers(processor_state& s, const area_record& area, area_route& route,
                                           const route_skip& skip) {
  tic_record& out = s.tic_out;
  // Room for every link and the further entries the area's kind adds.
  const size_t count = std::max<size_t>(route.linked.size(), 1);
  tic_seenby_alloc(out, !area.hatch_lane() ? count + 1 : area.no_downlinks() ? 2 : count + 2);
  route.receivers.clear();
  if (area.no_downlinks()) return std::nullopt;
  auto nodes = records_read<node_kind>(s.store, route.linked);
  if (nodes.failed()) return s.store.paths.nodes_dat;
  for (const node_record& n : nodes.value) {
    // A deleted node receives nothing.
    if (n.deleted() || (n.flags() & node_flag_v)) continue;
    std::string text = addr_to_text(n.address());
    if (skip && skip(n, text)) continue;
    seenby_append(out, text);
    route.receivers.push_back(n);
  }
  return std::nullopt;
}

void seenby_append(tic_record& out, const std::string& text) {
  size_t at = 0;
  while (at < out.seenby.size() && out.seenby[at]) ++at;
  if (!tic_seenby_set(out, at, text)) out.seenby.emplace_back(text);
}

lookup<std::string> own_address_read(processor_state& s, uint16_t number, std::string_view tag) {
  using result = lookup<std::string>;
  lookup_status aka = aka_read(s.store, &s.aka_work, number);
  if (failed(aka)) return result::fail();
  const bool missing = !found(aka) || s.aka_work.deleted();
  if (missing) {
    aka = number == 1 ? lookup_status::none : aka_read(s.store, &s.aka_work, 1);
    if (failed(aka)) return result::fail();
    if (!found(aka) || s.aka_work.deleted()) {
      const config_block& c = s.store.cfg.config;
      s.aka_work.clear();
      s.aka_work.set_number(1);
      s.aka_work.set_address(c.main_address());
    }
  }
  const aka_record& a = s.aka_work;
  std::string text = addr_to_text(a.address());
  // Logged once the address that stands in is known.
  if (missing) log_plain(msg_text_get(0xE41E), static_cast<unsigned>(number), printable(tag), text);
  return result::hit(std::move(text));
}

lookup<std::vector<node_record>> nodes_read(store_state& s, const std::vector<uint16_t>& numbers) {
  return records_read<node_kind>(s, numbers);
}

bool node_bytes_add(store_state& s, const std::vector<uint16_t>& numbers, uint32_t bytes) {
  return counters_add<node_kind>(s, plain_adds({numbers.begin(), numbers.end()}), bytes, {}).has_value();
}

bool area_bytes_add(store_state& s, uint32_t number, uint32_t bytes) {
  return counters_add<area_kind>(s, plain_adds({number}), bytes, {}).has_value();
}

std::optional<std::vector<counter_outcome>> node_counters_add(store_state& s, const std::vector<counter_add>& adds,
                                                              uint32_t bytes, const counter_notice& notice) {
  return counters_add<node_kind>(s, adds, bytes, notice);
}

std::optional<std::vector<counter_outcome>> area_counters_add(store_state& s, const std::vector<counter_add>& adds,
                                                              uint32_t bytes, const counter_notice& notice) {
  return counters_add<area_kind>(s, adds, bytes, notice);
}

}  // namespace tv
