// The start-up load of the data files: the configuration, every record
// file's header, the creation of missing record files and the rebuild of
// missing indexes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lib/fileio.h"
#include "lib/paths.h"
#include "lib/rewrite.h"
#include "store/record_file.h"
#include "store/store_state.h"

namespace tv {

// Reads the configuration and the five headers into `s`, creates a record
// file that does not exist (DROPS.DAT not while an existing AREAS.DAT could
// not be read), rebuilds an index that does not exist. First it removes the
// temporary files that killed runs left in the program directory and in
// `work_dir`. A header count above what its file holds is logged and cut
// to what the file holds. 0 when the configuration cannot be opened
// (nothing else touched) or when any file cannot be opened, read, created
// or rebuilt (the other steps still run).
int data_files_load(store_state& s);

// Creating one missing record file with its first contents. Each writes
// the file whole under a temporary name and puts it in place only while
// no file of that name exists (file_create_whole), sets the header in `s`,
// and returns false when the file exists or cannot be written (nothing is
// left behind then).
// AREAS.DAT with a zero header, and an empty AREAS.IDX.
bool area_file_create(store_state& s);
// NODES.DAT with a zero header, and an empty NODES.IDX.
bool node_file_create(store_state& s);
// FEEDS.DAT with a zero header, and an empty FEEDS.IDX.
bool feed_file_create(store_state& s);
// DROPS.DAT with `blocks` empty drop blocks for the areas 1 to `blocks`.
bool drops_file_create(store_state& s, uint32_t blocks);
// AKAS.DAT with AKA 1, the configuration's main address.
bool aka_file_create(store_state& s);

// The same creations with the helper's outcome, for a caller that opens
// the file another program made meanwhile (`exists`).
create_outcome area_file_make(store_state& s);
create_outcome node_file_make(store_state& s);
create_outcome feed_file_make(store_state& s);
create_outcome drops_file_make(store_state& s, uint32_t blocks);
create_outcome aka_file_make(store_state& s);

enum class record_file { areas, nodes, feeds, drops, akas };

// Reads the header of one existing record file into `s` as the start-up
// load does: checked against what the file holds (a count above it is
// logged and cut). False, logged, when the file cannot be opened or read;
// false without a line when it does not exist.
bool record_header_load(store_state& s, record_file which);

// Reads a record file's header from the start of the open `f`; a short
// file leaves the rest of `head` as it was. The file's size in bytes, or
// none on a read error (never taken for a short file).
template <class H>
std::optional<int64_t> record_header_read(File& f, H& head) {
  f.read(head.data(), H::size);
  if (f.error()) return std::nullopt;
  int64_t size = f.size();
  if (size < 0) return std::nullopt;
  return size;
}

}  // namespace tv
