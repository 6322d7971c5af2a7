// Reading, creating and writing back the configuration file.
#include "store/config.h"

#include "lib/environment.h"
#include "lib/fileio.h"

namespace tv {

configuration config_defaults() {
  configuration c;
  c.config.set_signature("C200");
  c.config.set_main_address_set(1);
  c.config.set_average_cps(2300);
  c.config.set_cost_per_minute(0.15f);
  c.config.set_check_crc(1);
  c.config.set_swap_mode(swap_none);
  // The array takes its size from alias_block::count, so a longer list does not compile, while a
  // shorter one would hand null pointers to set_alias.
  const char* names[alias_block::count] = {"TOLVAN", "ALLFIX", "RAID", "FILEMGR", "SEAL"};
  for (int i = 0; i < alias_block::count; ++i) c.aliases.set_alias(i, names[i]);
  return c;
}

namespace {

// Writes from the current position, so an open file must stand at offset 0. The order is the file
// layout: settings at 0, aliases at 1024, archivers at 1088. A failure stops the chain but leaves
// the earlier blocks written.
bool write_blocks(File& f, const configuration& cfg) {
  return f.write(cfg.config.raw.data(), config_block_size) && f.write(cfg.aliases.raw.data(), alias_block_size) &&
         f.write(cfg.archivers.raw.data(), archiver_block_size);
}

}  // namespace

// A short file leaves the rest of the blocks as they were; a read error
// is no short file and leaves all of them as they were.
bool config_read(std::string_view path, configuration& cfg) {
  FilePtr f = File::open(path, "rb");
  if (!f) return false;
  configuration read = cfg;
  // The read counts are ignored because a short file is allowed: 1100 bytes fill the settings, the
  // aliases and 12 bytes of the archivers.
  f->read(read.config.raw.data(), config_block_size);
  f->read(read.aliases.raw.data(), alias_block_size);
  f->read(read.archivers.raw.data(), archiver_block_size);
  if (f->error()) return false;
  f->close();
  cfg = read;
  return true;
}

bool config_create(std::string_view path, const configuration& cfg) {
  FilePtr f = File::open(path, "wb");
  if (!f) return false;
  bool ok = write_blocks(*f, cfg);
  // Closing comes first so that it happens after a failed write too; its result counts because
  // buffered bytes may only reach the file then.
  return f->close() && ok;
}

bool config_write(std::string_view path, const configuration& cfg) {
  FilePtr f = File::open(path, "r+b");
  if (!f) return false;
  bool ok = write_blocks(*f, cfg);
  return f->close() && ok;
}

bool config_write_total_bytes(std::string_view path, uint32_t total_bytes) {
  FilePtr f = File::open(path, "r+b");
  if (!f) return false;
  // The same range as in the other locking functions, so that they exclude each other.
  bool ok = share_lock(*f, 0, static_cast<off_t>(config_file_size), true);
  uint8_t bytes[config_block::total_bytes_width];
  put_u32(bytes, total_bytes);
  ok = ok && f->seek(static_cast<int64_t>(config_block::total_bytes_offset)) && f->write(bytes, sizeof bytes) && f->flush();
  return f->close() && ok;
}

bool config_write_keeping_total(std::string_view path, configuration& cfg, uint32_t total_loaded) {
  FilePtr f = share_open(path, "r+b", share_deny_none);
  if (!f) return false;
  if (!share_lock(*f, 0, static_cast<off_t>(config_file_size), true)) return false;
  configuration out = cfg;
  // With 500 loaded and 700 now on disk, a cfg still at 500 saves 700, while one edited to 900
  // saves 900. Afterwards the caller needs cfg's total as its new `total_loaded`, or the next save
  // takes 700 for an edit.
  if (cfg.config.total_bytes() == total_loaded) {
    // A file too short to hold the counter keeps the one in memory.
    uint8_t bytes[config_block::total_bytes_width];
    if (f->seek(static_cast<int64_t>(config_block::total_bytes_offset)) && f->read_exact(bytes, sizeof bytes))
      out.config.set_total_bytes(get_u32(bytes));
    if (f->error()) return false;
  }
  // The counter read moved the position, hence the seek.
  bool ok = f->seek(0) && write_blocks(*f, out) && f->flush();
  if (!(f->close() && ok)) return false;
  cfg.config.set_total_bytes(out.config.total_bytes());
  return true;
}

bool config_add_total_bytes(std::string_view path, uint32_t added) {
  return config_total_bytes_update(path, [&](uint32_t on_disk, std::optional<uint32_t>& write) {
    write = on_disk + added;
    return true;
  });
}

bool config_total_bytes_update(std::string_view path, const total_bytes_change& change) {
  FilePtr f = File::open(path, "r+b");
  if (!f) return false;
  const auto at = static_cast<int64_t>(config_block::total_bytes_offset);
  uint8_t bytes[config_block::total_bytes_width];
  bool ok = share_lock(*f, 0, static_cast<off_t>(config_file_size), true) && f->seek(at) &&
            f->read_exact(bytes, sizeof bytes);
  std::optional<uint32_t> write;
  // Runs with the lock held, and only after a whole counter was read.
  ok = ok && change(get_u32(bytes), write);
  if (ok && write) {
    put_u32(bytes, *write);
    // Without seeking back, the write would land on offset 809, new_node_allow.
    ok = f->seek(at) && f->write(bytes, sizeof bytes) && f->flush();
  }
  return f->close() && ok;
}

}  // namespace tv
