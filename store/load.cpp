// The start-up load of the configuration and the record-file headers, the
// creation of missing record files and the removal of temporary debris.
#include "store/load.h"

#include <cerrno>
#include <functional>

#include "lib/environment.h"
#include "lib/host.h"
#include "lib/paths.h"
#include "lib/rewrite.h"
#include "store/index.h"

namespace tv {

namespace {

std::string directory_of(const std::string& path) {
  PathParts parts = path_split(path);
  return parts.drive + parts.dir;
}

// An empty index in place of whatever stood there: a new record file has
// no records for an old index to point at. A failure is not reported; the
// next start finds the index missing and rebuilds it.
void index_make_empty(const std::string& path) {
  FileRewrite out(path);
  out.commit();
}

template <class H>
create_outcome indexed_file_make(const std::string& dat, const std::string& idx, H& head) {
  H fresh;
  create_outcome made = file_create_whole(dat, [&](File& f) { return write_record(f, fresh); });
  if (made == create_outcome::created) {
    head = fresh;
    index_make_empty(idx);
  }
  return made;
}

}  // namespace

create_outcome drops_file_make(store_state& s, uint32_t blocks) {
  drops_file_header head;
  head.set_count(blocks);
  create_outcome made = file_create_whole(s.paths.drops_dat, [&](File& f) {
    if (!write_record(f, head)) return false;
    for (uint32_t area = 1; area != 0 && area <= blocks; ++area) {
      drop_block_head block;
      block.set_area(area);
      if (!write_record(f, block)) return false;
    }
    return true;
  });
  if (made == create_outcome::created) s.drops_header = head;
  return made;
}

create_outcome aka_file_make(store_state& s) {
  aka_file_header head;
  head.set_count(1);
  aka_record main;
  main.set_number(1);
  main.set_address(s.cfg.config.main_address());
  create_outcome made =
      file_create_whole(s.paths.akas_dat, [&](File& f) { return write_record(f, head) && write_record(f, main); });
  if (made == create_outcome::created) s.aka_header = head;
  return made;
}

namespace {

// How many records (or drop blocks) an open record file of `size` bytes
// really holds, counting no further than its header's `count`; none on a
// read error.
using held_count = std::function<std::optional<uint64_t>(File& f, int64_t size, uint64_t count)>;

template <class H, class R>
held_count fixed_records() {
  return [](File&, int64_t size, uint64_t) -> std::optional<uint64_t> {
    return size > static_cast<int64_t>(H::size) ? static_cast<uint64_t>(size - H::size) / R::size : 0;
  };
}

// The whole drop blocks behind the header: each is its head and as many
// entries as the head counts.
std::optional<uint64_t> drop_blocks_held(File& f, int64_t size, uint64_t count) {
  uint64_t held = 0;
  int64_t pos = drops_file_header::size;
  if (!f.seek(pos)) return std::nullopt;
  drop_block_head head;
  while (held < count && read_record(f, head)) {
    int64_t next = pos + static_cast<int64_t>(drop_block_head::size + drop_entry::size * head.count());
    if (next > size) break;
    if (head.count() != 0 && !f.seek(next)) return std::nullopt;
    pos = next;
    ++held;
  }
  if (f.error()) return std::nullopt;
  return held;
}

enum class header_step { read, created, failed };

// One record file at start: its header read and checked against what the
// file holds, or, when the file does not exist, the file created; when
// another program created it first, its file is read. With a null
// `create` a missing file is left missing, without a line. A file that
// exists but cannot be opened (not a regular file, refused) or read fails.
template <class H>
header_step header_load(const std::string& path, H& head, const char* header_name, const char* file_name,
                        const std::function<create_outcome()>& create, const held_count& held, const char* unit) {
  for (bool first = true;; first = false) {
    FilePtr f = File::open(path, "rb");
    if (!f) {
      const bool missing = errno == ENOENT;
      if (missing && !create) return header_step::failed;
      if (!missing || !first) {
        log_plain(" \376 Unable to open %s File\n", file_name);
        return header_step::failed;
      }
      log_plain(" \376 Unable to open %s File, Creating\n", file_name);
      create_outcome made = create();
      if (made == create_outcome::created) return header_step::created;
      if (made == create_outcome::failed) {
        log_plain(" \376 Unable to create %s File!\n", file_name);
        return header_step::failed;
      }
      continue;  // made meanwhile by a program that started at the same time
    }
    std::optional<int64_t> size = record_header_read(*f, head);
    std::optional<uint64_t> holds = size ? held(*f, *size, head.count()) : std::nullopt;
    f->close();
    if (!holds) {
      log_plain(" \376 Unable to read %s File\n", file_name);
      return header_step::failed;
    }
    log_debug(" \376 %s Header Read\n", header_name);
    if (head.count() > *holds) {
      log_plain(" \376 %s counts %lu %s in its header but holds %lu\n", path, static_cast<uint64_t>(head.count()), unit,
                *holds);
      head.set_count(static_cast<decltype(head.count())>(*holds));
    }
    return header_step::read;
  }
}

// Rebuilds a missing index; `announce` names the file in a line before.
// An index that is there but not a regular file is rebuilt too (and the
// rebuild then fails, as it cannot replace it).
bool index_load(store_state& s, const std::string& idx, const char* announce, int (*rebuild)(store_state&)) {
  if (path_is_file(idx)) return true;
  if (announce) log_debug(" \376 %s Index Missing, rebuilding\n", announce);
  bool ok = rebuild(s) != 0;
  log_debug(ok ? " \376 Rebuild Successful\n" : " \376 Rebuild Failed\n");
  return ok;
}

}  // namespace

create_outcome area_file_make(store_state& s) {
  return indexed_file_make(s.paths.areas_dat, s.paths.areas_idx, s.area_header);
}

create_outcome node_file_make(store_state& s) {
  return indexed_file_make(s.paths.nodes_dat, s.paths.nodes_idx, s.node_header);
}

create_outcome feed_file_make(store_state& s) {
  return indexed_file_make(s.paths.feeds_dat, s.paths.feeds_idx, s.feed_header);
}

bool area_file_create(store_state& s) { return area_file_make(s) == create_outcome::created; }

bool node_file_create(store_state& s) { return node_file_make(s) == create_outcome::created; }

bool feed_file_create(store_state& s) { return feed_file_make(s) == create_outcome::created; }

bool drops_file_create(store_state& s, uint32_t blocks) {
  return drops_file_make(s, blocks) == create_outcome::created;
}

bool aka_file_create(store_state& s) { return aka_file_make(s) == create_outcome::created; }

bool record_header_load(store_state& s, record_file which) {
  const std::function<create_outcome()> no_create;
  header_step step = header_step::failed;
  switch (which) {
    case record_file::areas:
      step = header_load(s.paths.areas_dat, s.area_header, "Area", "Area", no_create,
                         fixed_records<area_file_header, area_record>(), "records");
      break;
    case record_file::nodes:
      step = header_load(s.paths.nodes_dat, s.node_header, "Node", "Node", no_create,
                         fixed_records<node_file_header, node_record>(), "records");
      break;
    case record_file::feeds:
      step = header_load(s.paths.feeds_dat, s.feed_header, "Feed", "Feed", no_create,
                         fixed_records<feed_file_header, feed_record>(), "records");
      break;
    case record_file::drops:
      step = header_load(s.paths.drops_dat, s.drops_header, "Drop File", "Drops", no_create, drop_blocks_held,
                         "blocks");
      break;
    case record_file::akas:
      step = header_load(s.paths.akas_dat, s.aka_header, "Aka", "Aka", no_create,
                         fixed_records<aka_file_header, aka_record>(), "records");
      break;
  }
  return step == header_step::read;
}

int data_files_load(store_state& s) {
  if (!config_read(s.paths.config, s.cfg)) {
    log_plain(" \376 Unable to open Config File\n");
    return 0;
  }
  log_debug(" \376 Config Read\n");
  s.work_dir = s.cfg.config.work_dir();
  int result = 1;

  // What killed runs left; the temporary files of running programs are held.
  const std::string program_dir = directory_of(s.paths.areas_dat);
  temp_debris_remove(program_dir);
  if (!s.work_dir.empty() && path_is_dir(s.work_dir) && path_resolve(s.work_dir) != path_resolve(program_dir))
    temp_debris_remove(s.work_dir);

  // AREAS.DAT, NODES.DAT and FEEDS.DAT with their indexes.
  auto indexed = [&](const std::string& dat, const std::string& idx, auto& head, const char* name,
                     const char* announce, int (*rebuild)(store_state&), const held_count& held) {
    header_step step =
        header_load(dat, head, name, name, [&] { return indexed_file_make(dat, idx, head); }, held, "records");
    if (step == header_step::failed || (step == header_step::read && !index_load(s, idx, announce, rebuild)))
      result = 0;
    return step;
  };
  bool areas_existed = true;
  header_step areas = indexed(s.paths.areas_dat, s.paths.areas_idx, s.area_header, "Area", "Area",
                              area_index_rebuild, fixed_records<area_file_header, area_record>());
  if (areas == header_step::created) {
    // The old links belong to areas that are gone; DROPS.DAT is made anew below.
    file_remove(s.paths.drops_dat);
    areas_existed = false;
  }
  // An AREAS.DAT that exists but was not read leaves its area count, and
  // with it the blocks a new DROPS.DAT needs, unknown.
  bool drops_may_create = areas != header_step::failed || !path_exists(s.paths.areas_dat);
  indexed(s.paths.nodes_dat, s.paths.nodes_idx, s.node_header, "Node", "Node", node_index_rebuild,
          fixed_records<node_file_header, node_record>());
  indexed(s.paths.feeds_dat, s.paths.feeds_idx, s.feed_header, "Feed", nullptr, feed_index_rebuild,
          fixed_records<feed_file_header, feed_record>());

  // The area count was cut to the records AREAS.DAT holds.
  uint32_t blocks = areas_existed ? s.area_header.count() : 0;
  std::function<create_outcome()> drops_create;
  if (drops_may_create) drops_create = [&] { return drops_file_make(s, blocks); };
  if (header_load(s.paths.drops_dat, s.drops_header, "Drop File", "Drops", drops_create, drop_blocks_held,
                  "blocks") == header_step::failed)
    result = 0;

  if (header_load(s.paths.akas_dat, s.aka_header, "Aka", "Aka", [&] { return aka_file_make(s); },
                  fixed_records<aka_file_header, aka_record>(), "records") == header_step::failed)
    result = 0;

  return result;
}

}  // namespace tv
