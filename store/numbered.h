// The operations that every indexed record file (areas, nodes, feeds)
// shares: look-up through the index, read, update, add into the first free
// slot, delete. Numbered from 1; a deleted record keeps its slot and number.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

#include "lib/lookup.h"
#include "store/index.h"
#include "store/record_file.h"
#include "store/record_rewrite.h"

namespace tv {

// Offset of the first index entry with `number`, deleted or not. None
// when the index holds no such entry; failed when it cannot be read or
// the entry names a place inside the header (a damaged entry).
template <class K>
lookup<uint32_t> record_offset(store_state& s, typename K::number_type number);

// Number of the first index entry whose deleted byte is set; none when
// the index has none; failed when it cannot be read.
template <class K>
lookup<typename K::number_type> record_free_slot(store_state& s);

// The offset of an index entry, failed when it lies inside the header or
// off the record slots (a damaged entry: a write there would spoil two
// records).
template <class K>
lookup<uint32_t> entry_offset(const typename K::entry& e) {
  if (e.offset() < K::header::size || (e.offset() - K::header::size) % K::record::size != 0)
    return lookup<uint32_t>::fail();
  return lookup<uint32_t>::hit(e.offset());
}

// True when the file holds a whole record at `offset`, which the index
// gave: only such a slot is written over, never one behind the end.
template <class K>
bool slot_held(File& dat, uint32_t offset) {
  int64_t size = dat.size();
  return size >= 0 && static_cast<int64_t>(offset) + static_cast<int64_t>(K::record::size) <= size;
}

// The slot behind the last record, for an add that finds no deleted one:
// claim() raises the header count in memory and gives the number and the
// offset; release() takes them back after a failed write, so that no
// number is handed out twice.
template <class K>
struct end_slot {
  typename K::header before;
  int64_t old_size = -1;
  int64_t offset = 0;
  typename K::number_type number = 0;
  store_fault why = store_fault::full;

  // False, with `why` set, when the size of the file cannot be had, the
  // count would wrap to 0 or the offset would not fit an index entry.
  bool claim(store_state& s, File& dat) {
    before = K::head(s);
    why = store_fault::full;
    if (before.count() >= std::numeric_limits<typename K::number_type>::max()) return false;
    old_size = dat.size();
    if (old_size < 0) {
      why = store_fault::read;
      return false;
    }
    // Behind the last whole record: a record cut short at the end (a
    // write that did not finish) is written over, so every record keeps
    // to its slot.
    offset = old_size < static_cast<int64_t>(K::header::size)
                 ? K::header::size
                 : old_size - (old_size - static_cast<int64_t>(K::header::size)) % K::record::size;
    if (offset > std::numeric_limits<uint32_t>::max()) return false;
    number = static_cast<typename K::number_type>(before.count() + 1);
    K::head(s).set_count(number);
    return true;
  }
  void release(store_state& s, File& dat) {
    file_cut_back(dat, old_size);
    K::head(s) = before;
  }
};

// Reads the record at `offset`, which the index gave. Found when a whole
// record was read (only then is `out` changed); failed when `out` is null
// or the file cannot be opened or read or ends inside the record, since
// the index names a record there.
template <class K>
lookup_status record_read_at(store_state& s, typename K::record* out, uint32_t offset);

// Reads the record with `number`, deleted or not (only a found record
// changes `out`); none when the index has no such number.
template <class K>
lookup_status record_read(store_state& s, typename K::record* out, typename K::number_type number);

// Writes `record` (its deleted byte cleared, in the caller's copy too) at
// `offset` under the update lock, then updates the index entry, or
// rebuilds the index when that fails. 0 when the file cannot be opened,
// locked or written (logged); else 1 or the rebuild's result (a failed
// rebuild is logged).
template <class K>
int record_write_at(store_state& s, uint32_t offset, typename K::record* record);

// Rewrites the record under its number; 0 when it has no index entry, or,
// logged, when the index cannot be read.
template <class K>
int record_update(store_state& s, typename K::record* record);

// Stores a new record in the first deleted slot or at the end, under the
// update lock with the header count re-read from the file; stores and
// returns its number. `before_reuse` runs before a deleted slot's number
// is handed out again and may refuse it (logging why). 0 when nothing was
// stored; every refusal is logged. A record stored whose index could not
// be kept current is logged and still counts as stored.
template <class K>
typename K::number_type record_add(store_state& s, typename K::record* record,
                                   const std::function<bool(typename K::number_type)>& before_reuse = nullptr);

// Marks the record deleted in its file and its index entry; 0 when the
// number has no entry, or, logged, when a file cannot be read or written.
template <class K>
int record_delete(store_state& s, typename K::number_type number);

// Reads record `number` again under the update lock, lets `change` set
// its changes into it and writes it back live, with its index entry.
template <class K>
rewrite_outcome record_rewrite(store_state& s, typename K::number_type number,
                               const record_change<typename K::record>& change);

// Calls `each` for every whole record of the file, from behind the header
// to its end, in slot order. Found when the whole file was read; failed
// when it cannot be opened or read.
template <class K>
lookup_status records_each(store_state& s, const std::function<void(const typename K::record&)>& each);

// The first live record with the address of `record` (zone, net, node,
// point), read into `record`, with its number. None when no live entry
// has the address; failed when the index or the record cannot be read
// (`record` is then unchanged).
template <class K>
lookup<typename K::number_type> record_find_by_address(store_state& s, typename K::record* record);

#define TV_NUMBERED_EXTERN(K)                                                                             \
  extern template lookup<uint32_t> record_offset<K>(store_state&, K::number_type);                        \
  extern template lookup<K::number_type> record_free_slot<K>(store_state&);                               \
  extern template lookup_status record_read_at<K>(store_state&, K::record*, uint32_t);                    \
  extern template lookup_status record_read<K>(store_state&, K::record*, K::number_type);                 \
  extern template int record_write_at<K>(store_state&, uint32_t, K::record*);                             \
  extern template int record_update<K>(store_state&, K::record*);                                         \
  extern template K::number_type record_add<K>(store_state&, K::record*,                                  \
                                               const std::function<bool(K::number_type)>&);               \
  extern template int record_delete<K>(store_state&, K::number_type);                                  \
  extern template rewrite_outcome record_rewrite<K>(store_state&, K::number_type,                         \
                                                    const record_change<K::record>&);                     \
  extern template lookup_status records_each<K>(store_state&, const std::function<void(const K::record&)>&);
TV_NUMBERED_EXTERN(area_kind)
TV_NUMBERED_EXTERN(node_kind)
TV_NUMBERED_EXTERN(feed_kind)
#undef TV_NUMBERED_EXTERN
extern template lookup<node_kind::number_type> record_find_by_address<node_kind>(store_state&, node_record*);
extern template lookup<feed_kind::number_type> record_find_by_address<feed_kind>(store_state&, feed_record*);

// After a record changed in `dat` (held under the update lock): its index
// entry, or the whole index when the entry cannot be written. 0, logged,
// when the index could be kept current neither way.
template <class K>
int index_follow(store_state& s, const typename K::record& r, File& dat);

extern template int index_follow<area_kind>(store_state&, const area_record&, File&);
extern template int index_follow<node_kind>(store_state&, const node_record&, File&);
extern template int index_follow<feed_kind>(store_state&, const feed_record&, File&);

}  // namespace tv
