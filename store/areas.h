// The area store, AREAS.DAT with AREAS.IDX: areas found by number or by
// tag, added into the first deleted slot, rewritten and deleted.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "lib/fileio.h"
#include "lib/lookup.h"
#include "store/records.h"
#include "store/store_state.h"

namespace tv {

// Look-ups and reads say found, none (the files were read and hold no
// such area) or failed (a file could not be opened or read). Changes
// return 1 or a number when done and 0 when refused; every refusal but an
// unknown number or tag or a null record is logged with its file and
// reason.

// Rewrites the area under its number and makes it live; 0 when `record`
// is null, the number has no index entry or a file cannot be read or
// written; else 1, or the index rebuild's result when the entry could not
// be written.
int area_update(store_state& s, area_record* record);
// Rewrites the area whose tag is the record's tag, under the number stored
// in the file (copied into the record); 0 for a null record, an empty or
// unknown tag or a file that cannot be read, else as area_update.
int area_update_by_tag(store_state& s, area_record* record);
// Stores a new area in the first deleted slot, else under the next number;
// the number is returned and stored into the record. A reused number's
// links are removed first, so the new area inherits none. 0 when nothing
// was stored.
uint32_t area_add(store_state& s, area_record* record);
// Stores a new area through `areas_dat`, which the caller opened for
// update and keeps open, into the first deleted slot or at the end; the
// header and the index are left to the caller (the end slot raises the
// count in memory). The caller holds record_file_lock on the stream and
// rebuilds through area_index_rebuild_in. A reused number's links are
// removed first, as for area_add. The number, or 0 when `record` is null,
// the index cannot be read, the old links stay or the write failed.
uint32_t area_append_open(store_state& s, File& areas_dat, area_record* record);
// Reads area `number`, deleted or not; found when a whole record was read.
lookup_status area_read(store_state& s, area_record* out, uint32_t number);
// Reads the first area whose tag equals `tag` without regard to case,
// deleted or not; none for an empty or unknown tag.
lookup_status area_read_by_tag(store_state& s, area_record* out, std::string_view tag);
// The first live area whose tag is `tag` (without regard to case), read
// into `out`: a deleted record keeps its tag, and must not hide a live
// area that was given the same tag. Failed when AREAS.IDX or the record
// its entry names cannot be read.
lookup_status area_read_live_by_tag(store_state& s, area_record* out, std::string_view tag);
// Marks area `number` deleted in the file and the index.
int area_delete(store_state& s, uint32_t number);
// Marks every listed area deleted (unknown numbers are skipped) and
// rebuilds the index; 1 when it ran, 0 when AREAS.DAT cannot be opened,
// a file cannot be read or written (the areas after it are left as they
// were) or the changed index cannot be rebuilt.
int area_delete_list(store_state& s, const std::vector<uint32_t>& numbers);
// The number of the first deleted index entry.
lookup<uint32_t> area_free_slot(store_state& s);
// As area_free_slot, storing that entry's offset (0 unless found) into
// `slot_offset`; failed at once when it is null, and failed when the
// entry names a place inside the header.
lookup<uint32_t> area_free_slot_offset(store_state& s, uint32_t* slot_offset);
// The offset in AREAS.DAT of area `number`, deleted or not.
lookup<uint32_t> area_offset(store_state& s, uint32_t number);
// The offset of the first entry whose whole tag equals `tag` without
// regard to case; none when `tag` is empty (the index is not read).
lookup<uint32_t> area_offset_by_tag(store_state& s, std::string_view tag);

}  // namespace tv
