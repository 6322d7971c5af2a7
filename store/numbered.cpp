// Look-up, read, update, add and delete, once for areas, nodes and feeds.
#include "store/numbered.h"

#include <limits>

#include "lib/environment.h"

namespace tv {

template <class K>
uint32_t record_offset(store_state& s, typename K::number_type number) {
  auto e = index_find<K>(s, [&](const typename K::entry& e) { return e.number() == number; });
  return e ? e->offset() : 0;
}

template <class K>
typename K::number_type record_free_slot(store_state& s) {
  auto e = index_find<K>(s, [](const typename K::entry& e) { return e.deleted() != 0; });
  return e ? e->number() : 0;
}

template <class K>
int record_read(store_state& s, typename K::record* out, typename K::number_type number) {
  if (!out) return 0;
  uint32_t offset = record_offset<K>(s, number);
  return offset == 0 ? 0 : record_read_at<K>(s, out, offset);
}

template <class K>
int record_read_at(store_state& s, typename K::record* out, uint32_t offset) {
  if (!out) return 0;
  FilePtr dat = share_open(K::dat_path(s), "rb", share_deny_none);
  typename K::record r;
  if (!dat || !read_record_at(*dat, offset, r)) return 0;
  *out = r;
  return 1;
}

namespace {

// After a record changed in `dat` (held under the update lock): its index
// entry, or the whole index when the entry cannot be written.
template <class K>
int index_follow(store_state& s, const typename K::record& r, File& dat) {
  return index_update<K>(s, r) ? 1 : index_rebuild_in<K>(s, dat);
}

}  // namespace

template <class K>
int record_write_at(store_state& s, uint32_t offset, typename K::record* record) {
  if (!record) return 0;
  FilePtr dat = share_open(K::dat_path(s), "r+b", share_deny_none);
  if (!dat || !record_file_lock(*dat)) return 0;
  record->set_deleted(0);
  if (!write_record_at(*dat, offset, *record) || !dat->flush()) return 0;
  return index_follow<K>(s, *record, *dat);
}

template <class K>
int record_update(store_state& s, typename K::record* record) {
  if (!record) return 0;
  uint32_t offset = record_offset<K>(s, record->number());
  return offset == 0 ? 0 : record_write_at<K>(s, offset, record);
}

template <class K>
typename K::number_type record_add(store_state& s, typename K::record* record,
                                   const std::function<bool(typename K::number_type)>& before_reuse) {
  using number_type = typename K::number_type;
  if (!record) return 0;
  FilePtr dat = share_open(K::dat_path(s), "r+b", share_deny_none);
  if (!dat || !record_file_lock(*dat)) return 0;
  header_refresh<K>(s, *dat);

  number_type number = record_free_slot<K>(s);
  int64_t offset = 0;
  end_slot<K> end;
  bool appended = number == 0;
  if (!appended) {
    offset = record_offset<K>(s, number);
    if (offset == 0) return 0;
    if (before_reuse && !before_reuse(number)) return 0;
  } else {
    if (!end.claim(s, *dat)) return 0;
    number = end.number;
    offset = end.offset;
  }
  record->set_number(number);
  if (!write_record_at(*dat, offset, *record) || !write_record_at(*dat, 0, K::head(s)) || !dat->flush()) {
    if (appended) end.release(s, *dat);
    return 0;
  }
  index_follow<K>(s, *record, *dat);
  return number;
}

template <class K>
int record_delete(store_state& s, typename K::number_type number) {
  uint32_t offset = record_offset<K>(s, number);
  if (offset == 0) return 0;
  FilePtr dat = share_open(K::dat_path(s), "r+b", share_deny_none);
  if (!dat || !record_file_lock(*dat)) return 0;
  typename K::record work;
  if (!read_record_at(*dat, offset, work)) return 0;
  work.set_deleted(1);
  if (!write_record_at(*dat, offset, work) || !dat->flush()) return 0;
  return index_follow<K>(s, work, *dat);
}

template <class K>
typename K::number_type record_find_by_address(store_state& s, typename K::record* record) {
  if (!record) return 0;
  auto e = index_find<K>(s, [&](const typename K::entry& e) { return e.deleted() == 0 && same_address(e, *record); });
  if (!e || !record_read<K>(s, record, e->number())) return 0;
  return e->number();
}

#define TV_NUMBERED_INSTANCE(K)                                                                    \
  template uint32_t record_offset<K>(store_state&, K::number_type);                                \
  template K::number_type record_free_slot<K>(store_state&);                                       \
  template int record_read_at<K>(store_state&, K::record*, uint32_t);                              \
  template int record_read<K>(store_state&, K::record*, K::number_type);                           \
  template int record_write_at<K>(store_state&, uint32_t, K::record*);                             \
  template int record_update<K>(store_state&, K::record*);                                         \
  template K::number_type record_add<K>(store_state&, K::record*,                                  \
                                        const std::function<bool(K::number_type)>&);               \
  template int record_delete<K>(store_state&, K::number_type);
TV_NUMBERED_INSTANCE(area_kind)
TV_NUMBERED_INSTANCE(node_kind)
TV_NUMBERED_INSTANCE(feed_kind)
#undef TV_NUMBERED_INSTANCE
template node_kind::number_type record_find_by_address<node_kind>(store_state&, node_record*);
template feed_kind::number_type record_find_by_address<feed_kind>(store_state&, feed_record*);

}  // namespace tv
