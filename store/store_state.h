// What the data store works on in each program: the configuration held
// for the whole run, the paths of the data files, and the run options.
#pragma once

#include <cstdint>
#include <string>

#include "store/config.h"
#include "store/kept.h"
#include "store/records.h"

namespace tv {

// The data files' paths: the program file's drive and directory followed
// by the fixed names (the configuration's may come from -c instead).
struct data_paths {
  std::string config;
  std::string akas_dat, areas_dat, nodes_dat, feeds_dat, drops_dat;
  std::string areas_idx, nodes_idx, feeds_idx;
};

// Fills every path from the program directory `dir` (with its separator);
// the configuration's becomes dir + "TOLVAN.CFG".
data_paths data_paths_in(const std::string& dir);

struct store_state {
  configuration cfg;
  data_paths paths;
  uint32_t run_options = 0;
  // The work directory for this run: the stored field as the load read it,
  // and after an index rebuild with its separator, which stays here even
  // when the 71-byte field has no room left for it.
  std::string work_dir;
  bool work_dir_full_logged = false;  // the line about a full field was written
  // The record-file headers, read at start; adds raise their counts.
  area_file_header area_header;
  node_file_header node_header;
  feed_file_header feed_header;
  drops_file_header drops_header;
  aka_file_header aka_header;
  // The record files and indexes as this program last read them.
  kept_files kept;
};

// The work directory of the run: as the load and the index rebuilds keep
// it, else (before the load) the stored field.
inline std::string work_dir_of(const store_state& s) { return s.work_dir.empty() ? s.cfg.config.work_dir() : s.work_dir; }

}  // namespace tv
