// Index update and rebuild, once for the three indexed record files.
#include "store/index.h"

#include "lib/environment.h"
#include "lib/host.h"
#include "lib/paths.h"
#include "lib/rewrite.h"
#include "store/load.h"
#include "store/record_file.h"

namespace tv {

template <class K>
int index_update(store_state& s, const typename K::record& r) {
  FilePtr idx = share_open(K::idx_path(s), "r+b", share_deny_none);
  if (!idx) return 0;
  typename K::entry e;
  int64_t pos = 0;
  for (;;) {
    pos = idx->tell();
    if (!read_record(*idx, e)) break;
    if (e.number() == r.number()) {
      K::copy_fields(e, r);
      bool ok = write_record_at(*idx, pos, e);
      return idx->close() && ok ? 1 : 0;
    }
  }
  // A read error is no end of the index: an entry appended there would
  // overwrite a live one.
  if (idx->error()) return 0;
  // No entry has the number: find the record's slot in the record file and
  // append an entry for it behind the last whole entry.
  bool written = false;
  if (FilePtr dat = share_open(K::dat_path(s), "rb", share_deny_none)) {
    typename K::record found;
    int64_t offset = K::header::size;
    bool more = dat->seek(offset);
    while (more && read_record(*dat, found)) {
      if (found.number() == r.number()) {
        typename K::entry fresh;
        fresh.set_number(r.number());
        fresh.set_offset(static_cast<uint32_t>(offset));
        K::copy_fields(fresh, r);
        written = write_record_at(*idx, pos, fresh);
        break;
      }
      offset += K::record::size;
    }
  }
  return idx->close() && written ? 1 : 0;
}

namespace {

// The rebuild's side effect on the configuration in memory: `work_dir`
// loses and regains its separator, so it ends in one afterwards. A field
// with no room left for the separator stays as stored; the run's text in
// the store's state keeps the separator all the same.
void work_dir_normalise(store_state& s) {
  std::string dir = s.cfg.config.work_dir();
  path_strip_separator(dir);
  path_add_separator(dir);
  s.work_dir = dir;
  if (dir.size() < config_path_width) {
    s.cfg.config.set_work_dir(dir);
  } else if (!s.work_dir_full_logged) {
    s.work_dir_full_logged = true;
    log_plain(" \376 The work directory field is full: %s keeps its separator for this run only\n", dir);
  }
}

}  // namespace

template <class K>
int index_rebuild_in(store_state& s, File& dat) {
  work_dir_normalise(s);
  const std::string& dat_path = K::dat_path(s);
  const std::string& idx_path = K::idx_path(s);
  if (!header_refresh<K>(s, dat)) return store_refuse(store_fault::read, dat_path);
  FileRewrite out(idx_path);
  if (!out.ok()) return store_refuse(store_fault::write, idx_path);
  if (K::head(s).count() != 0) {
    if (!dat.seek(K::header::size)) return store_refuse(store_fault::read, dat_path);
    typename K::record r;
    int64_t offset = K::header::size;
    while (read_record(dat, r)) {
      // An entry holds a 32-bit offset.
      if (offset > std::numeric_limits<uint32_t>::max()) return store_refuse(store_fault::full, dat_path);
      typename K::entry e;
      e.set_number(r.number());
      e.set_offset(static_cast<uint32_t>(offset));
      K::copy_fields_clean(e, r);
      if (!write_record(out.out(), e)) return store_refuse(store_fault::write, idx_path);
      offset += K::record::size;
    }
    // Only the end of the file ends the index; a read error keeps the old one.
    if (dat.error()) return store_refuse(store_fault::read, dat_path);
  }
  return out.commit() ? 1 : store_refuse(store_fault::write, idx_path);
}

template <class K>
int index_rebuild(store_state& s) {
  work_dir_normalise(s);
  FilePtr dat = share_open(K::dat_path(s), "rb", share_deny_none);
  if (!dat) return store_refuse(store_fault::open, K::dat_path(s));
  if (!record_file_lock_shared(*dat)) return store_refuse(store_fault::lock, K::dat_path(s));
  return index_rebuild_in<K>(s, *dat);
}

template <class K>
lookup<typename K::entry> index_find(store_state& s, const std::function<bool(const typename K::entry&)>& match) {
  using result = lookup<typename K::entry>;
  const std::string* idx = kept_idx<K>(s);
  if (!idx) return result::fail();
  typename K::entry e;
  // A torn last entry ends the index.
  for (uint64_t at = 0; record_from(*idx, at, e); at += K::entry::size) {
    if (match(e)) return result::hit(e);
  }
  return result::miss();
}

#define TV_INDEX_INSTANCE(K)                                                               \
  template int index_update<K>(store_state&, const K::record&);                            \
  template int index_rebuild<K>(store_state&);                                             \
  template int index_rebuild_in<K>(store_state&, File&);                                   \
  template lookup<K::entry> index_find<K>(store_state&, const std::function<bool(const K::entry&)>&);
TV_INDEX_INSTANCE(area_kind)
TV_INDEX_INSTANCE(node_kind)
TV_INDEX_INSTANCE(feed_kind)
#undef TV_INDEX_INSTANCE

int node_index_update(store_state& s, const node_record& r) { return index_update<node_kind>(s, r); }
int node_index_rebuild(store_state& s) { return index_rebuild<node_kind>(s); }
int feed_index_update(store_state& s, const feed_record& r) { return index_update<feed_kind>(s, r); }
int feed_index_rebuild(store_state& s) { return index_rebuild<feed_kind>(s); }
int area_index_update(store_state& s, const area_record& r) { return index_update<area_kind>(s, r); }
int area_index_rebuild(store_state& s) { return index_rebuild<area_kind>(s); }
int area_index_rebuild_in(store_state& s, File& areas_dat) { return index_rebuild_in<area_kind>(s, areas_dat); }

}  // namespace tv
