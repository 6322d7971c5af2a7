// The area store, AREAS.DAT with AREAS.IDX: areas found by number or by
// tag, added into the first deleted slot, rewritten and deleted.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "lib/fileio.h"
#include "store/records.h"
#include "store/store_state.h"

namespace tv {

// Rewrites the area under its number and makes it live; 0 when `record`
// is null, the number has no index entry or AREAS.DAT cannot be opened or
// written; else 1, or the index rebuild's result when the entry could not
// be written.
int area_update(store_state& s, area_record* record);
// Rewrites the area whose tag is the record's tag, under the number stored
// in the file (copied into the record); 0 for a null record or an empty or
// unknown tag, else as area_update.
int area_update_by_tag(store_state& s, area_record* record);
// Stores a new area in the first deleted slot, else under the next number;
// the number is returned and stored into the record; 0 when nothing was
// stored.
uint32_t area_add(store_state& s, area_record* record);
// Stores a new area through `areas_dat`, which the caller opened for
// update and keeps open, into the first deleted slot or at the end; the
// header and the index are left to the caller (the end slot raises the
// count in memory). The caller holds record_file_lock on the stream and
// rebuilds through area_index_rebuild_in. The number, or 0 when `record`
// is null or the write failed.
uint32_t area_append_open(store_state& s, File& areas_dat, area_record* record);
// Reads area `number`, deleted or not; 1 when a whole record was read.
int area_read(store_state& s, area_record* out, uint32_t number);
// Reads the first area whose tag equals `tag` without regard to case,
// deleted or not; 0 for an empty or unknown tag.
int area_read_by_tag(store_state& s, area_record* out, std::string_view tag);
// Marks area `number` deleted in the file and the index.
int area_delete(store_state& s, uint32_t number);
// Marks every listed area deleted (unknown numbers are skipped) and
// rebuilds the index; 1 when it ran, 0 when AREAS.DAT cannot be opened or
// a listed record cannot be read or written.
int area_delete_list(store_state& s, const std::vector<uint32_t>& numbers);
// The number of the first deleted index entry; 0 when none.
uint32_t area_free_slot(store_state& s);
// As area_free_slot, storing that entry's offset (0 when none) into
// `slot_offset`; 0 at once when it is null.
uint32_t area_free_slot_offset(store_state& s, uint32_t* slot_offset);
// The offset in AREAS.DAT of area `number`, deleted or not; 0 when none.
uint32_t area_offset(store_state& s, uint32_t number);
// The offset of the first entry whose whole tag equals `tag` without
// regard to case; 0 when none or `tag` is empty (the index is not read).
uint32_t area_offset_by_tag(store_state& s, std::string_view tag);

}  // namespace tv
