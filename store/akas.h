// The AKA store, AKAS.DAT: the system's own addresses, numbered from 1
// (AKA 1 is the main address), found by reading the file record by record.
#pragma once

#include <cstdint>

#include "lib/lookup.h"
#include "store/records.h"
#include "store/store_state.h"

namespace tv {

// Look-ups and reads say found, none (the file was read to its end, or to
// the header count, without the AKA) or failed (the file could not be
// opened or read, or the record pointer is null). Changes return 1 or a
// number when done and 0 when refused; every refusal but an unknown
// number or a null record is logged with its file and reason.

// Among the first header-count records, the first live one with the
// record's address: its number is stored into `record`.
lookup_status aka_find_by_address(store_state& s, aka_record* record);
// Rewrites the AKA with the record's number in place (deleted byte
// cleared, in the caller's copy too); 1 when found among the first
// header-count records and written.
int aka_update(store_state& s, aka_record* record);
// Stores the record under its own number: in place when the file holds
// that number, else appended behind placeholders (deleted records) for the
// numbers missing up to it. 1, or 0 when the file cannot be opened, read
// or written.
int aka_put(store_state& s, aka_record* record);
// Stores a new AKA in the first deleted record (the caller's record keeps
// its own number) or appended under the next number (stored into the
// record); the number, or 0 when nothing was stored.
uint16_t aka_add(store_state& s, aka_record* record);
// Reads the first `n` records in file order into `buffer`, which ends
// holding record n; none when n exceeds the header count or the file ends
// first; found for n = 0 without reading.
lookup_status aka_read_first(store_state& s, aka_record* buffer, int n);
// Reads the AKA with `number`, deleted or not; none at once when the
// number exceeds the header count.
lookup_status aka_read(store_state& s, aka_record* out, uint16_t number);
// Marks the first record with `number` deleted (AKA 1 included).
int aka_delete(store_state& s, uint16_t number);

}  // namespace tv
