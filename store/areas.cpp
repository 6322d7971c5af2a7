// The area store over the shared body of the indexed files, with its own
// look-ups by tag, the add through an open stream and the bulk delete.
#include "store/areas.h"

#include "lib/messages.h"
#include "lib/environment.h"
#include "lib/host.h"
#include "store/drops.h"
#include "store/numbered.h"

namespace tv {

int area_update(store_state& s, area_record* record) { return record_update<area_kind>(s, record); }

namespace {

// Before a deleted area's number is handed out again: its old links go,
// or the number is refused with a line that says why.
bool area_links_dropped(store_state& s, uint32_t number) {
  if (drops_unlink_area(s, number)) return true;
  log_plain(msg_text_get(0xE087), number, s.paths.drops_dat);
  return false;
}

}  // namespace

uint32_t area_add(store_state& s, area_record* record) {
  // The callback is the same check that area_append_open makes before it reuses a deleted area's
  // slot.
  return record_add<area_kind>(s, record, [&](uint32_t number) { return area_links_dropped(s, number); });
}

lookup_status area_read(store_state& s, area_record* out, uint32_t number) {
  return record_read<area_kind>(s, out, number);
}

int area_delete(store_state& s, uint32_t number) { return record_delete<area_kind>(s, number); }

rewrite_outcome area_rewrite(store_state& s, uint32_t number, const record_change<area_record>& change) {
  return record_rewrite<area_kind>(s, number, change);
}

lookup<uint32_t> area_free_slot(store_state& s) { return record_free_slot<area_kind>(s); }

lookup<uint32_t> area_offset(store_state& s, uint32_t number) { return record_offset<area_kind>(s, number); }

// Deleted entries match as well: the first entry with the tag wins, live or not. Callers that need
// a live area use area_read_live_by_tag.
lookup<uint32_t> area_offset_by_tag(store_state& s, std::string_view tag) {
  if (tag.empty()) return lookup<uint32_t>::miss();
  auto e = index_find<area_kind>(s, [&](const area_index_entry& e) { return tag_equal(e.tag(), tag); });
  return e.found() ? entry_offset<area_kind>(e.value) : lookup<uint32_t>::same_as(e);
}

// Hands back two values: the result carries the area number, `slot_offset` the place of its record
// in the data file. The offset stays 0 unless a slot is found.
lookup<uint32_t> area_free_slot_offset(store_state& s, uint32_t* slot_offset) {
  if (!slot_offset) return lookup<uint32_t>::fail();
  *slot_offset = 0;
  auto e = index_find<area_kind>(s, [](const area_index_entry& e) { return e.deleted() != 0; });
  if (!e.found()) return lookup<uint32_t>::same_as(e);
  auto offset = entry_offset<area_kind>(e.value);
  // An entry without a usable offset is a failure, not a miss, because area_append_open takes a
  // miss as leave to append.
  if (!offset.found()) return lookup<uint32_t>::fail();
  *slot_offset = offset.value;
  return lookup<uint32_t>::hit(e.value.number());
}

lookup_status area_read_by_tag(store_state& s, area_record* out, std::string_view tag) {
  if (!out) return lookup_status::failed;
  auto offset = area_offset_by_tag(s, tag);
  return offset.found() ? record_read_at<area_kind>(s, out, offset.value) : offset.status;
}

lookup_status area_read_live_by_tag(store_state& s, area_record* out, std::string_view tag) {
  if (!out) return lookup_status::failed;
  if (tag.empty()) return lookup_status::none;
  // The deleted test belongs inside the match: a deleted entry with the same tag further ahead
  // would otherwise hide the live one.
  auto e = index_find<area_kind>(
      s, [&](const area_index_entry& e) { return e.deleted() == 0 && tag_equal(e.tag(), tag); });
  if (!e.found()) return e.status;
  auto offset = entry_offset<area_kind>(e.value);
  area_record rec;
  // The index has named this record, so even a plain "none" from the read counts as a failure
  // here.
  if (!offset.found() || record_read_at<area_kind>(s, &rec, offset.value) != lookup_status::found)
    return lookup_status::failed;
  // The index can lag behind the data file, as after a failed rebuild in area_delete_list, so the
  // record's own deleted byte has the last word. `out` is still untouched at this point.
  if (rec.deleted()) return lookup_status::none;
  *out = rec;
  return lookup_status::found;
}

int area_update_by_tag(store_state& s, area_record* record) {
  if (!record || record->tag().empty()) return 0;
  auto offset = area_offset_by_tag(s, record->tag());
  // A tag that cannot be looked up is no unknown tag.
  if (offset.failed()) return store_refuse(store_fault::read, s.paths.areas_idx);
  if (offset.none()) return 0;
  area_record stored;
  if (record_read_at<area_kind>(s, &stored, offset.value) != lookup_status::found)
    return store_refuse(store_fault::read, s.paths.areas_dat);
  // The tag alone selects the area; whatever number the caller's record carried is replaced by the
  // stored one before the write.
  record->set_number(stored.number());
  return record_write_at<area_kind>(s, offset.value, record);
}

// Reuses the first deleted slot the index names, else claims a new one at the end, and writes
// through the caller's stream. Returns the area's number, or 0 when refused.
uint32_t area_append_open(store_state& s, File& areas_dat, area_record* record) {
  if (!record) return 0;
  uint32_t slot = 0;
  // A free slot that cannot be looked up must not turn into an append.
  auto free = area_free_slot_offset(s, &slot);
  if (free.failed()) return store_refuse(store_fault::read, s.paths.areas_idx);
  uint32_t number = free.value;
  end_slot<area_kind> end;
  bool appended = free.none();
  if (appended) {
    if (!end.claim(s, areas_dat)) return store_refuse(end.why, s.paths.areas_dat);
    number = end.number;
    slot = static_cast<uint32_t>(end.offset);
  } else if (!slot_held<area_kind>(areas_dat, slot)) {
    // This check comes before the links are dropped, so that a slot that fails it costs no links.
    return store_refuse(store_fault::read, s.paths.areas_dat);
  } else if (!area_links_dropped(s, number)) {
    return 0;
  }
  // Number and deleted byte are set in the caller's record itself, and stay set there even when
  // the write fails.
  record->set_number(number);
  record->set_deleted(0);
  if (!write_record_at(areas_dat, slot, *record) || !areas_dat.flush()) {
    // Only an appended slot was claimed, so only that one is given back; a reused slot has no
    // claim to release.
    if (appended) end.release(s, areas_dat);
    return store_refuse(store_fault::write, s.paths.areas_dat);
  }
  return number;
}

// Marks all the areas under one lock and rebuilds the index once at the end, rather than once per
// area.
int area_delete_list(store_state& s, const std::vector<uint32_t>& numbers) {
  const std::string& path = s.paths.areas_dat;
  FilePtr dat = share_open(path, "r+b", share_deny_none);
  if (!dat) return store_refuse(store_fault::open, path);
  if (!record_file_lock(*dat)) return store_refuse(store_fault::lock, path);
  bool ok = true, changed = false;
  area_record work;
  for (uint32_t number : numbers) {
    // Offsets come from the index, which this loop leaves alone; marking a record rewrites it in
    // place, so the offsets of the others stay right.
    auto offset = area_offset(s, number);
    if (offset.none()) continue;  // unknown numbers are skipped
    if (offset.failed()) {
      ok = store_refuse(store_fault::read, s.paths.areas_idx);
      // Leaves the loop rather than the function: areas marked before the failure must still reach
      // the index.
      break;
    }
    if (read_record_status(*dat, offset.value, work) != lookup_status::found) {
      ok = store_refuse(store_fault::read, path);
      break;
    }
    work.set_deleted(1);
    if (!write_record_at(*dat, offset.value, work) || !dat->flush()) {
      ok = store_refuse(store_fault::write, path);
      break;
    }
    // Set only after the flush, so it tells whether the data file holds at least one new mark.
    changed = true;
  }
  // Refused before anything changed: the index stays as it is.
  if (!ok && !changed) return 0;
  // A failed rebuild has logged why; the index then lags behind the areas
  // marked deleted.
  if (!area_index_rebuild_in(s, *dat) && changed) {
    log_plain(msg_text_get(0xE085), s.paths.areas_idx);
    ok = false;
  }
  // For 5, 900, 7 with 900 unknown the result is 1. If writing 7 fails, 5 stays deleted and is
  // indexed, yet the result is 0.
  return ok ? 1 : 0;
}

}  // namespace tv
