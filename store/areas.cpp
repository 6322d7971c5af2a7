// The area store over the shared body of the indexed files, with its own
// look-ups by tag, the add through an open stream and the bulk delete.
#include "store/areas.h"

#include "lib/environment.h"
#include "store/numbered.h"

namespace tv {

int area_update(store_state& s, area_record* record) { return record_update<area_kind>(s, record); }

uint32_t area_add(store_state& s, area_record* record) { return record_add<area_kind>(s, record); }

int area_read(store_state& s, area_record* out, uint32_t number) { return record_read<area_kind>(s, out, number); }

int area_delete(store_state& s, uint32_t number) { return record_delete<area_kind>(s, number); }

uint32_t area_free_slot(store_state& s) { return record_free_slot<area_kind>(s); }

uint32_t area_offset(store_state& s, uint32_t number) { return record_offset<area_kind>(s, number); }

uint32_t area_offset_by_tag(store_state& s, std::string_view tag) {
  if (tag.empty()) return 0;
  auto e = index_find<area_kind>(s, [&](const area_index_entry& e) { return tag_equal(e.tag(), tag); });
  return e ? e->offset() : 0;
}

uint32_t area_free_slot_offset(store_state& s, uint32_t* slot_offset) {
  if (!slot_offset) return 0;
  auto e = index_find<area_kind>(s, [](const area_index_entry& e) { return e.deleted() != 0; });
  *slot_offset = e ? e->offset() : 0;
  return e ? e->number() : 0;
}

int area_read_by_tag(store_state& s, area_record* out, std::string_view tag) {
  if (!out) return 0;
  uint32_t offset = area_offset_by_tag(s, tag);
  return offset == 0 ? 0 : record_read_at<area_kind>(s, out, offset);
}

int area_update_by_tag(store_state& s, area_record* record) {
  if (!record || record->tag().empty()) return 0;
  uint32_t offset = area_offset_by_tag(s, record->tag());
  area_record stored;
  if (offset == 0 || !record_read_at<area_kind>(s, &stored, offset)) return 0;
  record->set_number(stored.number());
  return record_write_at<area_kind>(s, offset, record);
}

uint32_t area_append_open(store_state& s, File& areas_dat, area_record* record) {
  if (!record) return 0;
  uint32_t slot = 0;
  uint32_t number = area_free_slot_offset(s, &slot);
  end_slot<area_kind> end;
  bool appended = number == 0;
  if (appended) {
    if (!end.claim(s, areas_dat)) return 0;
    number = end.number;
    slot = static_cast<uint32_t>(end.offset);
  } else if (slot == 0) {
    return 0;  // a torn index entry: offset 0 is the header
  }
  record->set_number(number);
  record->set_deleted(0);
  if (!write_record_at(areas_dat, slot, *record) || !areas_dat.flush()) {
    if (appended) end.release(s, areas_dat);
    return 0;
  }
  return number;
}

int area_delete_list(store_state& s, const std::vector<uint32_t>& numbers) {
  FilePtr dat = share_open(s.paths.areas_dat, "r+b", share_deny_none);
  if (!dat || !record_file_lock(*dat)) return 0;
  bool ok = true;
  area_record work;
  for (uint32_t number : numbers) {
    uint32_t offset = area_offset(s, number);
    if (offset == 0) continue;  // unknown numbers are skipped
    if (!read_record_at(*dat, offset, work)) {
      ok = false;
      continue;
    }
    work.set_deleted(1);
    ok = write_record_at(*dat, offset, work) && ok;
  }
  ok = dat->flush() && ok;
  area_index_rebuild_in(s, *dat);
  return ok ? 1 : 0;
}

}  // namespace tv
