// The AKA store: records read from the end of the header on, in file order.
#include "store/akas.h"

#include <functional>
#include <limits>
#include <vector>

#include "lib/environment.h"
#include "store/index.h"
#include "store/record_file.h"
#include "store/record_rewrite.h"

namespace tv {
namespace {

// What header_refresh needs to know of AKAS.DAT.
struct aka_kind {
  using header = aka_file_header;
  using record = aka_record;
  static header& head(store_state& s) { return s.aka_header; }
};

constexpr uint32_t no_limit = std::numeric_limits<uint32_t>::max();

// Reads at most `limit` records from the end of the header on: the offset
// of the first that `match` accepts (read into `found`); none at the end
// of the file or the limit, failed on a read error. `end` is left behind
// the last whole record read.
lookup<int64_t> aka_scan(File& f, uint32_t limit, const std::function<bool(const aka_record&)>& match,
                         aka_record& found, int64_t* end = nullptr) {
  int64_t offset = aka_file_header::size;
  if (end) *end = offset;
  if (!f.seek(offset)) return lookup<int64_t>::fail();
  for (uint32_t i = 0; i < limit && read_record(f, found); ++i, offset += aka_record::size) {
    if (end) *end = offset + aka_record::size;
    if (match(found)) return lookup<int64_t>::hit(offset);
  }
  return f.error() ? lookup<int64_t>::fail() : lookup<int64_t>::miss();
}

// The same over AKAS.DAT as kept for the run: failed when it cannot be
// read.
lookup<int64_t> aka_scan_kept(store_state& s, uint32_t limit, const std::function<bool(const aka_record&)>& match,
                              aka_record& found) {
  const std::string* bytes = s.kept.akas_dat.contents(s.paths.akas_dat, s.kept.look);
  if (!bytes) return lookup<int64_t>::fail();
  int64_t offset = aka_file_header::size;
  for (uint32_t i = 0; i < limit && record_from(*bytes, offset, found); ++i, offset += aka_record::size) {
    if (match(found)) return lookup<int64_t>::hit(offset);
  }
  return lookup<int64_t>::miss();
}

// AKAS.DAT opened for a change under the update lock; null, logged, when
// it cannot be had.
FilePtr aka_open_locked(store_state& s) {
  FilePtr f = share_open(s.paths.akas_dat, "r+b", share_deny_none);
  if (!f) {
    store_refuse(store_fault::open, s.paths.akas_dat);
  } else if (!record_file_lock(*f)) {
    store_refuse(store_fault::lock, s.paths.akas_dat);
    f.reset();
  }
  return f;
}

// The same for an add, with the header count taken from the file when
// another program has raised it.
FilePtr aka_open_for_add(store_state& s) {
  FilePtr f = aka_open_locked(s);
  if (f && !header_refresh<aka_kind>(s, *f)) {
    store_refuse(store_fault::read, s.paths.akas_dat);
    f.reset();
  }
  return f;
}

auto number_is(uint16_t number) {
  return [number](const aka_record& r) { return r.number() == number; };
}

// Writes `record` with its deleted byte cleared at `offset`; 0, logged,
// when it cannot be written.
int aka_write_live(store_state& s, File& f, int64_t offset, aka_record& record) {
  record.set_deleted(0);
  if (write_record_at(f, offset, record) && f.flush()) return 1;
  return store_refuse(store_fault::write, s.paths.akas_dat);
}

// Appends `records` at `end` and writes the header with `count`; on a
// failure (logged) the file and the count in memory are as they were.
bool aka_append(store_state& s, File& f, int64_t end, const std::vector<aka_record>& records, uint16_t count) {
  const aka_file_header before = s.aka_header;
  int64_t old_size = f.size();
  s.aka_header.set_count(count);
  bool ok = old_size >= 0 && f.seek(end);
  for (const aka_record& r : records) ok = ok && write_record(f, r);
  ok = ok && write_record_at(f, 0, s.aka_header) && f.flush();
  if (!ok) {
    file_cut_back(f, old_size);
    s.aka_header = before;
    store_refuse(store_fault::write, s.paths.akas_dat);
  }
  return ok;
}

}  // namespace

lookup_status aka_find_by_address(store_state& s, aka_record* record) {
  if (!record) return lookup_status::failed;
  aka_record found;
  auto live_match = [&](const aka_record& r) { return r.deleted() == 0 && same_address(r, *record); };
  auto at = aka_scan_kept(s, s.aka_header.count(), live_match, found);
  if (at.found()) record->set_number(found.number());
  return at.status;
}

int aka_update(store_state& s, aka_record* record) {
  if (!record) return 0;
  FilePtr f = aka_open_locked(s);
  if (!f) return 0;
  aka_record found;
  auto at = aka_scan(*f, s.aka_header.count(), number_is(record->number()), found);
  if (at.failed()) return store_refuse(store_fault::read, s.paths.akas_dat);
  return at.found() ? aka_write_live(s, *f, at.value, *record) : 0;
}

int aka_put(store_state& s, aka_record* record) {
  if (!record) return 0;
  FilePtr f = aka_open_for_add(s);
  if (!f) return 0;
  aka_record found;
  int64_t end = 0;
  auto at = aka_scan(*f, no_limit, number_is(record->number()), found, &end);
  // After a read error `end` is not the end of the file.
  if (at.failed()) return store_refuse(store_fault::read, s.paths.akas_dat);
  if (at.found()) return aka_write_live(s, *f, at.value, *record);

  std::vector<aka_record> records;
  uint16_t count = s.aka_header.count();
  for (uint32_t n = count + 1u; n < record->number(); ++n) {
    aka_record placeholder;
    placeholder.set_number(static_cast<uint16_t>(n));
    placeholder.set_deleted(1);
    records.push_back(placeholder);
  }
  if (record->number() > count) count = record->number();
  records.push_back(*record);
  return aka_append(s, *f, end, records, count) ? 1 : 0;
}

uint16_t aka_add(store_state& s, aka_record* record) {
  if (!record) return 0;
  FilePtr f = aka_open_for_add(s);
  if (!f) return 0;
  aka_record found;
  int64_t end = 0;
  auto at = aka_scan(*f, no_limit, [](const aka_record& r) { return r.deleted() != 0; }, found, &end);
  if (at.failed()) return store_refuse(store_fault::read, s.paths.akas_dat);
  if (at.found()) {
    aka_record copy = *record;
    copy.set_number(found.number());
    return aka_write_live(s, *f, at.value, copy) ? found.number() : 0;
  }
  uint16_t count = s.aka_header.count();
  if (count == std::numeric_limits<uint16_t>::max()) return store_refuse(store_fault::full, s.paths.akas_dat);
  aka_record fresh = *record;
  fresh.set_number(static_cast<uint16_t>(count + 1));
  if (!aka_append(s, *f, end, {fresh}, fresh.number())) return 0;
  record->set_number(fresh.number());
  return fresh.number();
}

lookup_status aka_read_first(store_state& s, aka_record* buffer, int n) {
  if (!buffer || n < 0) return lookup_status::failed;
  if (n > s.aka_header.count()) return lookup_status::none;
  if (n == 0) return lookup_status::found;
  aka_record last;
  int read = 0;
  auto at = aka_scan_kept(s, static_cast<uint32_t>(n), [&](const aka_record&) { return ++read == n; }, last);
  if (at.found()) *buffer = last;
  return at.status;
}

lookup_status aka_read(store_state& s, aka_record* out, uint16_t number) {
  if (!out) return lookup_status::failed;
  if (number > s.aka_header.count()) return lookup_status::none;
  aka_record found;
  auto at = aka_scan_kept(s, no_limit, number_is(number), found);
  if (at.found()) *out = found;
  return at.status;
}

int aka_delete(store_state& s, uint16_t number) {
  FilePtr f = aka_open_locked(s);
  if (!f) return 0;
  aka_record found;
  auto at = aka_scan(*f, no_limit, number_is(number), found);
  if (at.failed()) return store_refuse(store_fault::read, s.paths.akas_dat);
  if (at.none()) return 0;
  found.set_deleted(1);
  if (write_record_at(*f, at.value, found) && f->flush()) return 1;
  return store_refuse(store_fault::write, s.paths.akas_dat);
}

rewrite_outcome aka_rewrite(store_state& s, uint16_t number, const record_change<aka_record>& change) {
  // The count as the file holds it: another program may have added AKAs.
  FilePtr f = aka_open_for_add(s);
  if (!f) return rewrite_outcome::failed;
  aka_record fresh;
  auto at = aka_scan(*f, s.aka_header.count(), number_is(number), fresh);
  if (at.failed()) {
    store_refuse(store_fault::read, s.paths.akas_dat);
    return rewrite_outcome::failed;
  }
  if (at.none()) return rewrite_outcome::none;
  if (change && !change(fresh)) return rewrite_outcome::unchanged;
  fresh.set_number(number);
  return aka_write_live(s, *f, at.value, fresh) ? rewrite_outcome::written : rewrite_outcome::failed;
}

}  // namespace tv
