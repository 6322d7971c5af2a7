// The start-up load of the configuration and the record-file headers,
// the creation of missing record files, and the separator helpers.
#include "store/load.h"

#include <functional>

#include "lib/host.h"
#include "lib/paths.h"
#include "lib/rewrite.h"
#include "store/index.h"

namespace tv {

void path_strip_separator(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
}

void path_add_separator(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (!text.empty() && text.back() != '\\' && text.back() != '/' && text.back() != ':') text += '\\';
}

namespace {

// Creates `path` exclusively and lets `fill` write it; a file that could
// not be filled is removed again, so the next start creates it afresh.
bool create_exclusive(const std::string& path, const std::function<bool(File&)>& fill) {
  FilePtr f = File::open(path, "wbx");
  if (!f) return false;
  bool ok = fill(*f);
  ok = f->close() && ok;
  if (!ok) file_remove(path);
  return ok;
}

// An empty index in place of whatever stood there: a new record file has
// no records for an old index to point at. A failure is not reported; the
// next start finds the index missing and rebuilds it.
void index_make_empty(const std::string& path) {
  FileRewrite out(path);
  out.commit();
}

template <class H>
bool indexed_file_create(const std::string& dat, const std::string& idx, H& head) {
  H fresh;
  if (!create_exclusive(dat, [&](File& f) { return write_record(f, fresh); })) return false;
  head = fresh;
  index_make_empty(idx);
  return true;
}

enum class header_step { read, created, failed };

// One record file at start: its header read, or, when the file does not
// exist, the file created (with a null `create`: left missing, no line).
// A file that exists but cannot be opened is left alone.
template <class H>
header_step header_load(const std::string& path, H& head, const char* header_name, const char* file_name,
                        const std::function<bool()>& create) {
  if (record_header_read(path, head)) {
    log_debug(" \376 %s Header Read\n", header_name);
    return header_step::read;
  }
  if (path_exists(path)) {
    log_plain(" \376 Unable to open %s File\n", file_name);
    return header_step::failed;
  }
  if (!create) return header_step::failed;
  log_plain(" \376 Unable to open %s File, Creating\n", file_name);
  if (!create()) {
    log_plain(" \376 Unable to create %s File!\n", file_name);
    return header_step::failed;
  }
  return header_step::created;
}

// Rebuilds a missing index; `announce` names the file in a line before.
bool index_load(store_state& s, const std::string& idx, const char* announce, int (*rebuild)(store_state&)) {
  if (path_exists(idx)) return true;
  if (announce) log_debug(" \376 %s Index Missing, rebuilding\n", announce);
  bool ok = rebuild(s) != 0;
  log_debug(ok ? " \376 Rebuild Successful\n" : " \376 Rebuild Failed\n");
  return ok;
}

}  // namespace

bool area_file_create(store_state& s) {
  return indexed_file_create(s.paths.areas_dat, s.paths.areas_idx, s.area_header);
}

bool node_file_create(store_state& s) {
  return indexed_file_create(s.paths.nodes_dat, s.paths.nodes_idx, s.node_header);
}

bool feed_file_create(store_state& s) {
  return indexed_file_create(s.paths.feeds_dat, s.paths.feeds_idx, s.feed_header);
}

bool drops_file_create(store_state& s, uint32_t blocks) {
  drops_file_header head;
  head.set_count(blocks);
  bool ok = create_exclusive(s.paths.drops_dat, [&](File& f) {
    if (!write_record(f, head)) return false;
    for (uint32_t area = 1; area != 0 && area <= blocks; ++area) {
      drop_block_head block;
      block.set_area(area);
      if (!write_record(f, block)) return false;
    }
    return true;
  });
  if (ok) s.drops_header = head;
  return ok;
}

bool aka_file_create(store_state& s) {
  aka_file_header head;
  head.set_count(1);
  aka_record main;
  main.set_number(1);
  main.set_zone(s.cfg.config.main_zone());
  main.set_net(s.cfg.config.main_net());
  main.set_node(s.cfg.config.main_node());
  main.set_point(s.cfg.config.main_point());
  bool ok = create_exclusive(s.paths.akas_dat, [&](File& f) { return write_record(f, head) && write_record(f, main); });
  if (ok) s.aka_header = head;
  return ok;
}

int data_files_load(store_state& s) {
  if (!config_read(s.paths.config, s.cfg)) {
    log_plain(" \376 Unable to open Config File\n");
    return 0;
  }
  log_debug(" \376 Config Read\n");
  int result = 1;

  // AREAS.DAT, NODES.DAT and FEEDS.DAT with their indexes.
  auto indexed = [&](const std::string& dat, const std::string& idx, auto& head, const char* name,
                     const char* announce, bool (*create)(store_state&), int (*rebuild)(store_state&)) {
    header_step step = header_load(dat, head, name, name, [&] { return create(s); });
    if (step == header_step::failed || (step == header_step::read && !index_load(s, idx, announce, rebuild)))
      result = 0;
    return step;
  };
  bool areas_existed = true;
  header_step areas = indexed(s.paths.areas_dat, s.paths.areas_idx, s.area_header, "Area", "Area",
                              area_file_create, area_index_rebuild);
  if (areas == header_step::created) {
    // The old links belong to areas that are gone; DROPS.DAT is made anew below.
    file_remove(s.paths.drops_dat);
    areas_existed = false;
  }
  // An AREAS.DAT that exists but was not read leaves its area count, and
  // with it the blocks a new DROPS.DAT needs, unknown.
  bool drops_may_create = areas != header_step::failed || !path_exists(s.paths.areas_dat);
  indexed(s.paths.nodes_dat, s.paths.nodes_idx, s.node_header, "Node", "Node", node_file_create, node_index_rebuild);
  indexed(s.paths.feeds_dat, s.paths.feeds_idx, s.feed_header, "Feed", nullptr, feed_file_create, feed_index_rebuild);

  uint32_t blocks = areas_existed ? s.area_header.count() : 0;
  std::function<bool()> drops_create;
  if (drops_may_create) drops_create = [&] { return drops_file_create(s, blocks); };
  if (header_load(s.paths.drops_dat, s.drops_header, "Drop File", "Drops", drops_create) == header_step::failed)
    result = 0;

  if (header_load(s.paths.akas_dat, s.aka_header, "Aka", "Aka", [&] { return aka_file_create(s); }) ==
      header_step::failed)
    result = 0;

  return result;
}

}  // namespace tv
