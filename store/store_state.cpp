// The data files' paths in a program directory.
#include "store/store_state.h"

namespace tv {

data_paths data_paths_in(const std::string& dir) {
  data_paths p;
  p.config = dir + "TOLVAN.CFG";
  p.akas_dat = dir + "AKAS.DAT";
  p.areas_dat = dir + "AREAS.DAT";
  p.nodes_dat = dir + "NODES.DAT";
  p.feeds_dat = dir + "FEEDS.DAT";
  p.drops_dat = dir + "DROPS.DAT";
  p.areas_idx = dir + "AREAS.IDX";
  p.nodes_idx = dir + "NODES.IDX";
  p.feeds_idx = dir + "FEEDS.IDX";
  return p;
}

}  // namespace tv
