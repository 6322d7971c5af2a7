// The start-up load of the data files: the configuration, every record
// file's header, the creation of missing record files and the rebuild of
// missing indexes; and the separator helpers for directory texts.
#pragma once

#include <cstdint>
#include <string>

#include "lib/fileio.h"
#include "store/record_file.h"
#include "store/store_state.h"

namespace tv {

// Reads the configuration and the five headers into `s`, creates a record
// file that does not exist (DROPS.DAT not while an existing AREAS.DAT could
// not be read), rebuilds an index that does not exist. 0 when
// the configuration cannot be opened (nothing else touched) or when any
// file cannot be opened, created or rebuilt (the other steps still run).
int data_files_load(store_state& s);

// Removes trailing blanks, then one trailing "\" or "/".
void path_strip_separator(std::string& text);
// Removes trailing blanks, then appends "\" unless the text is empty or
// ends in "\", "/" or ":".
void path_add_separator(std::string& text);

// Creating one missing record file with its first contents. Each creates
// exclusively (an existing file is never replaced), sets the header in
// `s`, and returns false when the file exists or cannot be written (a file
// it made but could not fill is removed again).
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

// Reads a record file's header with a plain open; a short file leaves the
// rest of `head` as it was. False when the file cannot be opened.
template <class H>
bool record_header_read(const std::string& path, H& head) {
  FilePtr f = File::open(path, "rb");
  if (!f) return false;
  f->read(head.data(), H::size);
  f->close();
  return true;
}

}  // namespace tv
