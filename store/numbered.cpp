// Look-up, read, update, add and delete, once for areas, nodes and feeds.
#include "store/numbered.h"

#include <limits>

#include "lib/messages.h"
#include "lib/environment.h"
#include "lib/host.h"

namespace tv {

// Turns a number, a free slot or an address into an offset through the index, then reads or writes
// the data file at that place. Reads are served from the bytes kept_dat gives, while changes open
// the file, take the update lock, check the slot, write and flush. Each change then ends in
// index_follow, which brings the index in line with the record just stored. A look-up that failed
// is kept apart from one that found nothing, because an add may append only in the second case.
template <class K>
lookup<uint32_t> record_offset(store_state& s, typename K::number_type number) {
  auto e = index_find<K>(s, [&](const typename K::entry& e) { return e.number() == number; });
  return e.found() ? entry_offset<K>(e.value) : lookup<uint32_t>::same_as(e);
}

// The number is taken from the entry itself, not from its position in the index, and the first
// deleted entry wins.
template <class K>
lookup<typename K::number_type> record_free_slot(store_state& s) {
  using result = lookup<typename K::number_type>;
  auto e = index_find<K>(s, [](const typename K::entry& e) { return e.deleted() != 0; });
  return e.found() ? result::hit(e.value.number()) : result::same_as(e);
}

template <class K>
lookup_status record_read(store_state& s, typename K::record* out, typename K::number_type number) {
  // A null target is refused before the index is searched. After that, none can only come from the
  // index: once an entry gives an offset, an unreadable record counts as failed.
  if (!out) return lookup_status::failed;
  auto offset = record_offset<K>(s, number);
  return offset.found() ? record_read_at<K>(s, out, offset.value) : offset.status;
}

template <class K>
lookup_status record_read_at(store_state& s, typename K::record* out, uint32_t offset) {
  if (!out) return lookup_status::failed;
  const std::string* dat = kept_dat<K>(s);
  // Read into a local first, so a record that cannot be read whole leaves the caller's copy as it
  // was.
  typename K::record r;
  if (!dat || !record_from(*dat, offset, r)) return lookup_status::failed;
  *out = r;
  return lookup_status::found;
}

template <class K>
int index_follow(store_state& s, const typename K::record& r, File& dat) {
  // The rebuild is tried only when the single entry could not be updated, and it works on the
  // handle the caller already has open and locked. Callers flush the record before coming here.
  if (index_update<K>(s, r) || index_rebuild_in<K>(s, dat)) return 1;
  log_plain(msg_text_get(0xE085), K::idx_path(s));
  return 0;
}

// The offset must belong to the record's own number: the check below proves only that a whole slot
// lies there, not whose it is.
template <class K>
int record_write_at(store_state& s, uint32_t offset, typename K::record* record) {
  if (!record) return 0;
  const std::string& path = K::dat_path(s);
  FilePtr dat = share_open(path, "r+b", share_deny_none);
  if (!dat) return store_refuse(store_fault::open, path);
  if (!record_file_lock(*dat)) return store_refuse(store_fault::lock, path);
  if (!slot_held<K>(*dat, offset)) return store_refuse(store_fault::read, path);
  // Cleared only after the open, lock and slot checks, so a refusal by those leaves the caller's
  // record untouched.
  record->set_deleted(0);
  if (!write_record_at(*dat, offset, *record) || !dat->flush()) return store_refuse(store_fault::write, path);
  return index_follow<K>(s, *record, *dat);
}

template <class K>
int record_update(store_state& s, typename K::record* record) {
  if (!record) return 0;
  // The record's own number picks the slot, so it must be set before the call. An unknown number
  // gives 0 without a log line.
  auto offset = record_offset<K>(s, record->number());
  if (offset.failed()) return store_refuse(store_fault::read, K::idx_path(s));
  return offset.found() ? record_write_at<K>(s, offset.value, record) : 0;
}

template <class K>
typename K::number_type record_add(store_state& s, typename K::record* record,
                                   const std::function<bool(typename K::number_type)>& before_reuse) {
  using number_type = typename K::number_type;
  if (!record) return 0;
  const std::string& path = K::dat_path(s);
  FilePtr dat = share_open(path, "r+b", share_deny_none);
  if (!dat) return store_refuse(store_fault::open, path);
  // The lock comes before the header is re-read and the free slot is chosen; otherwise two
  // programs adding at once could settle on the same number.
  if (!record_file_lock(*dat)) return store_refuse(store_fault::lock, path);
  // A count that cannot be re-read could hand out a number twice.
  if (!header_refresh<K>(s, *dat)) return store_refuse(store_fault::read, path);

  // A free slot that cannot be looked up must not turn into an append.
  auto free = record_free_slot<K>(s);
  if (free.failed()) return store_refuse(store_fault::read, K::idx_path(s));
  number_type number = 0;
  int64_t offset = 0;
  // Declared outside the branch because a failed write further down needs the old size and header
  // it remembers.
  end_slot<K> end;
  bool appended = free.none();
  if (!appended) {
    number = free.value;
    auto at = record_offset<K>(s, number);
    if (!at.found()) return store_refuse(store_fault::read, K::idx_path(s));
    offset = at.value;
    // Checked before the hook runs, so the hook's work is not done for a slot that lies behind the
    // end of the file.
    if (!slot_held<K>(*dat, at.value)) return store_refuse(store_fault::read, path);
    if (before_reuse && !before_reuse(number)) return 0;
  } else {
    // With a count of 7 and seven whole records in the file, this gives number 8 and an offset of
    // the header size plus 7 record sizes. The count in memory is already 8 afterwards.
    if (!end.claim(s, *dat)) return store_refuse(end.why, path);
    number = end.number;
    offset = end.offset;
  }
  record->set_number(number);
  // The header is written for a reused slot too, although only an append raises its count. When an
  // append fails, release cuts the file back to its old length and restores the header in memory,
  // so a count raised from 7 to 8 is 7 again. A reused slot has claimed nothing to give back.
  if (!write_record_at(*dat, offset, *record) || !write_record_at(*dat, 0, K::head(s)) || !dat->flush()) {
    if (appended) end.release(s, *dat);
    return store_refuse(store_fault::write, path);
  }
  // The record is stored either way; a stale index has been logged.
  index_follow<K>(s, *record, *dat);
  return number;
}

// Only the deleted byte changes; the record stays in its slot with its number, where
// record_free_slot can find it for a later add. Deleting a record twice simply writes the same
// state again.
template <class K>
int record_delete(store_state& s, typename K::number_type number) {
  auto offset = record_offset<K>(s, number);
  if (offset.failed()) return store_refuse(store_fault::read, K::idx_path(s));
  if (offset.none()) return 0;
  const std::string& path = K::dat_path(s);
  FilePtr dat = share_open(path, "r+b", share_deny_none);
  if (!dat) return store_refuse(store_fault::open, path);
  if (!record_file_lock(*dat)) return store_refuse(store_fault::lock, path);
  typename K::record work;
  // Read under the lock, so the whole record written back carries the current values of its other
  // fields.
  if (read_record_status(*dat, offset.value, work) != lookup_status::found)
    return store_refuse(store_fault::read, path);
  work.set_deleted(1);
  if (!write_record_at(*dat, offset.value, work) || !dat->flush()) return store_refuse(store_fault::write, path);
  return index_follow<K>(s, work, *dat);
}

template <class K>
rewrite_outcome record_rewrite(store_state& s, typename K::number_type number,
                               const record_change<typename K::record>& change) {
  auto offset = record_offset<K>(s, number);
  if (offset.failed()) {
    store_refuse(store_fault::read, K::idx_path(s));
    return rewrite_outcome::failed;
  }
  if (offset.none()) return rewrite_outcome::none;
  const std::string& path = K::dat_path(s);
  auto refused = [&](store_fault why) {
    store_refuse(why, path);
    return rewrite_outcome::failed;
  };
  FilePtr dat = share_open(path, "r+b", share_deny_none);
  if (!dat) return refused(store_fault::open);
  if (!record_file_lock(*dat)) return refused(store_fault::lock);
  typename K::record fresh;
  // A slot that holds another number is a damaged index: writing there
  // would spoil that record.
  if (read_record_status(*dat, offset.value, fresh) != lookup_status::found || fresh.number() != number)
    return refused(store_fault::read);
  // An empty `change` counts as consent, and the record is then written back live. A `change` that
  // returns false ends the call before anything is written.
  if (change && !change(fresh)) return rewrite_outcome::unchanged;
  // Set after the callback, so it can neither move the record to another number nor leave it
  // deleted.
  fresh.set_number(number);
  fresh.set_deleted(0);
  if (!write_record_at(*dat, offset.value, fresh) || !dat->flush()) return refused(store_fault::write);
  // Failed here can also mean that the record is in the data file but its index could not be kept
  // current.
  return index_follow<K>(s, fresh, *dat) ? rewrite_outcome::written : rewrite_outcome::failed;
}

template <class K>
lookup_status records_each(store_state& s, const std::function<void(const typename K::record&)>& each) {
  const std::string* dat = kept_dat<K>(s);
  if (!dat) return lookup_status::failed;
  // Copied first: `each` may read the store again.
  const std::string bytes = *dat;
  typename K::record r;
  // Slot n starts at the header size plus n - 1 record sizes. The walk stops at the first place
  // without a whole record, so a tail cut short is passed over and a file holding only a header
  // gives no calls but still counts as found. Deleted records are handed over too, so `each` must
  // test for them if it matters.
  for (uint64_t at = K::header::size; record_from(bytes, at, r); at += K::record::size) each(r);
  return lookup_status::found;
}

template <class K>
lookup<typename K::number_type> record_find_by_address(store_state& s, typename K::record* record) {
  using result = lookup<typename K::number_type>;
  if (!record) return result::fail();
  // `record` is both the key and the target: its address is compared with the index entries, and
  // it is overwritten only once the matching record has been read whole.
  auto e = index_find<K>(s, [&](const typename K::entry& e) { return e.deleted() == 0 && same_address(e, *record); });
  if (!e.found()) return result::same_as(e);
  // The entry names a live record; one that cannot be read is no stranger.
  auto offset = entry_offset<K>(e.value);
  if (!offset.found() || record_read_at<K>(s, record, offset.value) != lookup_status::found) return result::fail();
  return result::hit(e.value.number());
}

// The template bodies are visible only in this file, so each kind must be instantiated here to
// link elsewhere. A new kind needs a line here and one in the matching extern list of the header.
// The search by address stands apart because it is instantiated for nodes and feeds but not for
// areas.
#define TV_NUMBERED_INSTANCE(K)                                                                    \
  template lookup<uint32_t> record_offset<K>(store_state&, K::number_type);                        \
  template lookup<K::number_type> record_free_slot<K>(store_state&);                               \
  template lookup_status record_read_at<K>(store_state&, K::record*, uint32_t);                    \
  template lookup_status record_read<K>(store_state&, K::record*, K::number_type);                 \
  template int record_write_at<K>(store_state&, uint32_t, K::record*);                             \
  template int record_update<K>(store_state&, K::record*);                                         \
  template K::number_type record_add<K>(store_state&, K::record*,                                  \
                                        const std::function<bool(K::number_type)>&);               \
  template int record_delete<K>(store_state&, K::number_type);                                     \
  template rewrite_outcome record_rewrite<K>(store_state&, K::number_type, const record_change<K::record>&); \
  template lookup_status records_each<K>(store_state&, const std::function<void(const K::record&)>&); \
  template int index_follow<K>(store_state&, const K::record&, File&);
TV_NUMBERED_INSTANCE(area_kind)
TV_NUMBERED_INSTANCE(node_kind)
TV_NUMBERED_INSTANCE(feed_kind)
#undef TV_NUMBERED_INSTANCE
template lookup<node_kind::number_type> record_find_by_address<node_kind>(store_state&, node_record*);
template lookup<feed_kind::number_type> record_find_by_address<feed_kind>(store_state&, feed_record*);

}  // namespace tv
