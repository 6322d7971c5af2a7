// The AKA store, AKAS.DAT: the system's own addresses, numbered from 1
// (AKA 1 is the main address), found by reading the file record by record.
#pragma once

#include <cstdint>

#include "store/records.h"
#include "store/store_state.h"

namespace tv {

// Among the first header-count records, the first live one with the
// record's address: its number is stored into `record`; 1, else 0.
int aka_find_by_address(store_state& s, aka_record* record);
// Rewrites the AKA with the record's number in place (deleted byte
// cleared, in the caller's copy too); 1 when found among the first
// header-count records and written.
int aka_update(store_state& s, aka_record* record);
// Stores the record under its own number: in place when the file holds
// that number, else appended behind placeholders (deleted records) for the
// numbers missing up to it. 1, or 0 when the file cannot be opened or
// written.
int aka_put(store_state& s, aka_record* record);
// Stores a new AKA in the first deleted record (the caller's record keeps
// its own number) or appended under the next number (stored into the
// record); the number, or 0 when nothing was stored.
uint16_t aka_add(store_state& s, aka_record* record);
// Reads the first `n` records in file order into `buffer`, which ends
// holding record n; 0 when n exceeds the header count or the file ends
// first; 1 for n = 0 without reading.
int aka_read_first(store_state& s, aka_record* buffer, int n);
// Reads the AKA with `number`, deleted or not; 0 at once when the number
// exceeds the header count.
int aka_read(store_state& s, aka_record* out, uint16_t number);
// Marks the first record with `number` deleted (AKA 1 included).
int aka_delete(store_state& s, uint16_t number);

}  // namespace tv
