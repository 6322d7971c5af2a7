// The index files AREAS.IDX, NODES.IDX and FEEDS.IDX: one generic body for
// the three (kept current entry by entry, or rebuilt whole from the record
// file), described per file by a kind.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "lib/fileio.h"
#include "lib/lookup.h"
#include "store/record_file.h"
#include "store/records.h"
#include "store/store_state.h"

namespace tv {

// What sets one indexed record file apart from the others.
struct area_kind {
  using record = area_record;
  using entry = area_index_entry;
  using header = area_file_header;
  using number_type = uint32_t;
  static const std::string& dat_path(const store_state& s) { return s.paths.areas_dat; }
  static const std::string& idx_path(const store_state& s) { return s.paths.areas_idx; }
  static header& head(store_state& s) { return s.area_header; }
  static kept_file& dat_kept(store_state& s) { return s.kept.areas_dat; }
  static kept_file& idx_kept(store_state& s) { return s.kept.areas_idx; }
  // The fields an index update copies into the entry: the tag's 16 bytes
  // as they lie, level, feed, group and the deleted byte.
  static void copy_fields(entry& e, const record& r) {
    e.set_tag_bytes(r.tag_bytes());
    e.set_level(r.level());
    e.set_feed(r.feed());
    e.set_group(r.group());
    e.set_deleted(r.deleted());
  }
  // A rebuild takes only the tag's characters into its zeroed entry.
  static void copy_fields_clean(entry& e, const record& r) {
    copy_fields(e, r);
    e.set_tag(r.tag());
  }
};

// Nodes and feeds: the address and the deleted byte.
template <class Record, class Header, std::string data_paths::*Dat, std::string data_paths::*Idx,
          Header store_state::*Head, kept_file kept_files::*DatKept, kept_file kept_files::*IdxKept>
struct address_kind {
  using record = Record;
  using entry = address_index_entry;
  using header = Header;
  using number_type = uint16_t;
  static const std::string& dat_path(const store_state& s) { return s.paths.*Dat; }
  static const std::string& idx_path(const store_state& s) { return s.paths.*Idx; }
  static header& head(store_state& s) { return s.*Head; }
  static kept_file& dat_kept(store_state& s) { return s.kept.*DatKept; }
  static kept_file& idx_kept(store_state& s) { return s.kept.*IdxKept; }
  static void copy_fields(entry& e, const record& r) {
    e.set_zone(r.zone());
    e.set_net(r.net());
    e.set_node(r.node());
    e.set_point(r.point());
    e.set_deleted(r.deleted());
  }
  static void copy_fields_clean(entry& e, const record& r) { copy_fields(e, r); }
};
using node_kind = address_kind<node_record, node_file_header, &data_paths::nodes_dat, &data_paths::nodes_idx,
                               &store_state::node_header, &kept_files::nodes_dat, &kept_files::nodes_idx>;
using feed_kind = address_kind<feed_record, feed_file_header, &data_paths::feeds_dat, &data_paths::feeds_idx,
                               &store_state::feed_header, &kept_files::feeds_dat, &kept_files::feeds_idx>;

// The record file and the index of kind K as they are now, kept for the
// run; null when they cannot be opened or read.
template <class K>
const std::string* kept_dat(store_state& s) {
  return K::dat_kept(s).contents(K::dat_path(s), s.kept.look);
}
template <class K>
const std::string* kept_idx(store_state& s) {
  return K::idx_kept(s).contents(K::idx_path(s), s.kept.look);
}

// Takes the header from the record file `dat` when its count is above the
// one in memory: another program may have added since this one read it,
// while a count in memory that is ahead belongs to a caller that holds the
// lock and has not written its header yet. The file's count is taken no
// higher than the records the file holds (a damaged header, which the
// start-up load has logged). False when the header cannot be read (a file
// too short to hold one leaves the count in memory).
template <class K>
bool header_refresh(store_state& s, File& dat) {
  typename K::header on_disk;
  lookup_status read = read_record_status(dat, 0, on_disk);
  if (read == lookup_status::failed) return false;
  if (read != lookup_status::found) return true;
  int64_t size = dat.size();
  if (size < 0) return false;
  const uint64_t held = static_cast<uint64_t>(size - static_cast<int64_t>(K::header::size)) / K::record::size;
  if (on_disk.count() > held) on_disk.set_count(static_cast<decltype(on_disk.count())>(held));
  if (on_disk.count() > K::head(s).count()) K::head(s) = on_disk;
  return true;
}

// Rewrites the entry of the record's number in place, or, when the index
// has none, appends one for the record as found in the record file.
// 1 when an entry was written; 0 otherwise (the caller then rebuilds).
template <class K>
int index_update(store_state& s, const typename K::record& r);

// Rebuilds the index whole from the record file, under the shared update
// lock; the old index stays when anything fails, and the failure is
// logged. `work_dir` is left ending in a separator, in memory.
template <class K>
int index_rebuild(store_state& s);

// The same for a caller that already holds the update lock on `dat`, the
// record file opened for reading; the header is refreshed from it first.
template <class K>
int index_rebuild_in(store_state& s, File& dat);

// The first entry from the start of the index that `match` accepts; none
// when the whole index was read without one; failed when it cannot be
// opened or read. `match` reads nothing of the store itself.
template <class K>
lookup<typename K::entry> index_find(store_state& s, const std::function<bool(const typename K::entry&)>& match);

#define TV_INDEX_EXTERN(K)                                                                        \
  extern template int index_update<K>(store_state&, const K::record&);                            \
  extern template int index_rebuild<K>(store_state&);                                             \
  extern template int index_rebuild_in<K>(store_state&, File&);                                   \
  extern template lookup<K::entry> index_find<K>(store_state&, const std::function<bool(const K::entry&)>&);
TV_INDEX_EXTERN(area_kind)
TV_INDEX_EXTERN(node_kind)
TV_INDEX_EXTERN(feed_kind)
#undef TV_INDEX_EXTERN

// The index family under the names the rest of the system uses.
int node_index_update(store_state& s, const node_record& r);
int node_index_rebuild(store_state& s);
int feed_index_update(store_state& s, const feed_record& r);
int feed_index_rebuild(store_state& s);
int area_index_update(store_state& s, const area_record& r);
int area_index_rebuild(store_state& s);
// For a caller that holds the update lock on its open AREAS.DAT (the NA
// import): rebuilds from that stream without taking the lock again.
int area_index_rebuild_in(store_state& s, File& areas_dat);

}  // namespace tv
