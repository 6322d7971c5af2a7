// Area links: the drop blocks of DROPS.DAT, read, changed in place or
// rewritten whole through a temporary file.
#include "store/drops.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

#include "lib/environment.h"
#include "lib/paths.h"
#include "lib/rewrite.h"
#include "store/record_file.h"

namespace tv {
namespace {

struct drop_block {
  drop_block_head head;
  std::vector<drop_entry> entries;
  bool cut_short = false;  // the file ended inside its entries
};

template <class T>
bool listed(const std::vector<T>& list, T value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Reads one block, head and entries; false when no whole head is left.
// Entries that the file ends inside are left out, and the head's count
// says so.
bool block_read(File& f, drop_block& b) {
  if (!read_record(f, b.head)) return false;
  b.entries.clear();
  drop_entry e;
  for (uint32_t i = 0; i < b.head.count() && read_record(f, e); ++i) b.entries.push_back(e);
  b.cut_short = b.entries.size() != b.head.count();
  b.head.set_count(static_cast<uint16_t>(b.entries.size()));
  return true;
}

bool block_write(File& f, const drop_block& b) {
  if (!write_record(f, b.head)) return false;
  for (const drop_entry& e : b.entries) {
    if (!write_record(f, e)) return false;
  }
  return true;
}

// Reads the header, into `s` too when it was read whole, and calls `each`
// for the header's count of blocks, until the file ends or `each` returns
// false.
void blocks_scan(store_state& s, File& f, drops_file_header& head, const std::function<bool(drop_block&)>& each) {
  if (read_record(f, head)) s.drops_header = head;
  drop_block b;
  for (uint32_t i = 0; i < head.count() && block_read(f, b); ++i) {
    if (!each(b)) break;
  }
}

// The lock that every writer of DROPS.DAT holds, on AREAS.DAT; null,
// logged, when it cannot be had.
FilePtr writers_lock(store_state& s) {
  FilePtr f = share_open(s.paths.areas_dat, "r+b", share_deny_none);
  if (!f) {
    store_refuse(store_fault::open, s.paths.areas_dat);
  } else if (!share_lock(*f, drops_lock_byte, 1, true)) {
    store_refuse(store_fault::lock, s.paths.areas_dat);
    f.reset();
  }
  return f;
}

// What a change of the list of blocks came to.
enum class change_result { unchanged, changed, full };

// Reads every block, lets `change` edit the list, and, when it says it
// changed something, writes the file anew with the count of blocks kept.
int drops_rewrite(store_state& s, const std::function<change_result(std::vector<drop_block>&)>& change) {
  const std::string& path = s.paths.drops_dat;
  FilePtr lock = writers_lock(s);
  if (!lock) return 0;
  FilePtr in = share_open(path, "rb", share_deny_none);
  if (!in) return store_refuse(store_fault::open, path);
  drops_file_header head;
  std::vector<drop_block> blocks;
  blocks_scan(s, *in, head, [&](drop_block& b) {
    blocks.push_back(std::move(b));
    return true;
  });
  // A read error is no end of the file: the blocks not read would be lost.
  bool read_ok = !in->error();
  in->close();
  if (!read_ok) return store_refuse(store_fault::read, path);
  change_result result = change(blocks);
  if (result == change_result::unchanged) return 1;
  if (result == change_result::full || blocks.size() > std::numeric_limits<uint32_t>::max())
    return store_refuse(store_fault::full, path);

  head.set_count(static_cast<uint32_t>(blocks.size()));
  FileRewrite out(path);
  if (!out.ok() || !write_record(out.out(), head)) return store_refuse(store_fault::write, path);
  for (const drop_block& b : blocks) {
    if (!block_write(out.out(), b)) return store_refuse(store_fault::write, path);
  }
  if (!out.commit()) return store_refuse(store_fault::write, path);
  s.drops_header = head;
  return 1;
}

}  // namespace

int drops_add(store_state& s, const std::vector<uint32_t>& areas, const std::vector<uint16_t>& nodes) {
  return drops_rewrite(s, [&](std::vector<drop_block>& blocks) {
    bool changed = false;
    for (drop_block& b : blocks) {
      if (!listed(areas, b.head.area())) continue;
      for (uint16_t node : nodes) {
        bool linked = std::any_of(b.entries.begin(), b.entries.end(),
                                  [&](const drop_entry& e) { return e.node() == node; });
        if (linked) continue;
        if (b.entries.size() >= std::numeric_limits<uint16_t>::max()) return change_result::full;
        drop_entry e;
        e.set_node(node);
        b.entries.push_back(e);
        changed = true;
      }
      b.head.set_count(static_cast<uint16_t>(b.entries.size()));
    }
    return changed ? change_result::changed : change_result::unchanged;
  });
}

namespace {

// Removes the entries that `unlink` names from the blocks that `pick` names.
int entries_remove(store_state& s, const std::function<bool(uint32_t)>& pick,
                   const std::function<bool(uint16_t)>& unlink) {
  return drops_rewrite(s, [&](std::vector<drop_block>& blocks) {
    bool changed = false;
    for (drop_block& b : blocks) {
      if (!pick(b.head.area())) continue;
      size_t before = b.entries.size();
      b.entries.erase(std::remove_if(b.entries.begin(), b.entries.end(),
                                     [&](const drop_entry& e) { return unlink(e.node()); }),
                      b.entries.end());
      b.head.set_count(static_cast<uint16_t>(b.entries.size()));
      changed = changed || b.entries.size() != before;
    }
    return changed ? change_result::changed : change_result::unchanged;
  });
}

// Leaves out the blocks whose area `pick` names.
int blocks_remove(store_state& s, const std::function<bool(uint32_t)>& pick) {
  return drops_rewrite(s, [&](std::vector<drop_block>& blocks) {
    size_t before = blocks.size();
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(), [&](const drop_block& b) { return pick(b.head.area()); }),
                 blocks.end());
    return blocks.size() != before ? change_result::changed : change_result::unchanged;
  });
}

}  // namespace

int drops_remove(store_state& s, const std::vector<uint32_t>& areas, const std::vector<uint16_t>& nodes) {
  return entries_remove(
      s, [&](uint32_t area) { return listed(areas, area); }, [&](uint16_t node) { return listed(nodes, node); });
}

int drops_unlink_node(store_state& s, uint16_t node) {
  if (!path_exists(s.paths.drops_dat)) return 1;
  return entries_remove(
      s, [](uint32_t) { return true; }, [&](uint16_t linked) { return linked == node; });
}

int drops_unlink_area(store_state& s, uint32_t area) {
  if (!path_exists(s.paths.drops_dat)) return 1;
  return entries_remove(
      s, [&](uint32_t a) { return a == area; }, [](uint16_t) { return true; });
}

int drop_block_remove(store_state& s, uint32_t area) {
  return blocks_remove(s, [&](uint32_t a) { return a == area; });
}

int drop_block_remove_list(store_state& s, const std::vector<uint32_t>& areas) {
  if (areas.empty()) return 1;
  return blocks_remove(s, [&](uint32_t a) { return listed(areas, a); });
}

int drop_block_add_list(store_state& s, const std::vector<uint32_t>& areas) {
  if (areas.empty()) return 1;
  return drops_rewrite(s, [&](std::vector<drop_block>& blocks) {
    bool changed = false;
    for (uint32_t area : areas) {
      bool present = std::any_of(blocks.begin(), blocks.end(), [&](const drop_block& b) { return b.head.area() == area; });
      if (present) continue;
      drop_block b;
      b.head.set_area(area);
      blocks.push_back(b);
      changed = true;
    }
    return changed ? change_result::changed : change_result::unchanged;
  });
}

int drop_block_add(store_state& s, uint32_t area) {
  const std::string& path = s.paths.drops_dat;
  FilePtr lock = writers_lock(s);
  if (!lock) return 0;
  FilePtr f = share_open(path, "r+b", share_deny_none);
  if (!f) return store_refuse(store_fault::open, path);
  drops_file_header head;
  bool found = false;
  int64_t end = drops_file_header::size;  // behind the last whole block
  uint32_t blocks = 0;
  // A last block that the file ends inside, with where its head lies and
  // the entries it really has: a head appended behind it would be read as
  // one of its links.
  std::optional<std::pair<int64_t, drop_block_head>> cut;
  blocks_scan(s, *f, head, [&](drop_block& b) {
    found = b.head.area() == area;
    if (b.cut_short) cut.emplace(end, b.head);
    end = f->tell();
    ++blocks;
    return !found;
  });
  if (f->error()) return store_refuse(store_fault::read, path);  // `end` is not behind the last block
  if (found) return 1;
  // Every block was read: the new count is the blocks the file holds, not
  // what a damaged header claims.
  if (blocks == std::numeric_limits<uint32_t>::max()) return store_refuse(store_fault::full, path);
  drop_block_head fresh;
  fresh.set_area(area);
  head.set_count(blocks + 1);
  bool ok = (!cut || write_record_at(*f, cut->first, cut->second)) && write_record_at(*f, end, fresh) &&
            write_record_at(*f, 0, head);
  ok = f->close() && ok;
  if (!ok) return store_refuse(store_fault::write, path);
  s.drops_header = head;
  return 1;
}

lookup<std::vector<uint16_t>> drops_of_area(store_state& s, uint32_t area) {
  using result = lookup<std::vector<uint16_t>>;
  const std::string* bytes = s.kept.drops_dat.contents(s.paths.drops_dat, s.kept.look);
  if (!bytes) return result::fail();
  result nodes = result::miss();
  drops_file_header head;
  if (!record_from(*bytes, 0, head)) return nodes;
  s.drops_header = head;
  // As blocks_scan reads a file: the header's count of blocks, each head
  // whole, its entries as far as the file holds them.
  uint64_t at = drops_file_header::size;
  drop_block_head block;
  for (uint32_t i = 0; i < head.count() && record_from(*bytes, at, block); ++i) {
    at += drop_block_head::size;
    if (block.area() != area) {
      at += uint64_t(drop_entry::size) * block.count();
      continue;
    }
    nodes.status = lookup_status::found;
    drop_entry e;
    for (uint32_t k = 0; k < block.count() && record_from(*bytes, at, e); ++k, at += drop_entry::size)
      nodes.value.push_back(e.node());
    if (nodes.value.empty()) nodes.value.push_back(0);  // a block without links
    break;
  }
  return nodes;
}

}  // namespace tv
