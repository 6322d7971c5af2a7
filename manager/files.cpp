// Creating the missing files at start and saving the configuration at exit.
#include "manager/files.h"

#include "kit/kit.h"
#include "lib/environment.h"
#include "lib/host.h"
#include "lib/paths.h"
#include "lib/rewrite.h"
#include "manager/log.h"
#include "manager/screen.h"
#include "store/config.h"
#include "store/load.h"

namespace tv {

namespace {

// The configuration file with its defaults, block by block; the blocks in
// `cfg` (those of another program's file when it made one meanwhile).
// False, with " Failed" shown, when it could be neither created nor read.
bool config_file_make(sm_state& s, configuration& cfg) {
  cfg = config_defaults();
  auto block = [&](File& f, const char* line, const auto& b) {
    sm_show_and_log(s, line);
    return f.write(b.raw.data(), b.raw.size()) && f.flush();
  };
  create_outcome made = file_create_whole(s.store.paths.config, [&](File& f) {
    return block(f, "\n    Configuration\n", cfg.config) && block(f, "    Aliases\n", cfg.aliases) &&
           block(f, "    Archivers\n", cfg.archivers);
  });
  if (made == create_outcome::created) {
    sm_show_and_log(s, "   Success\n");
    return true;
  }
  if (made == create_outcome::exists && config_read(s.store.paths.config, cfg)) {
    sm_show_and_log(s, " Made meanwhile, read\n");
    return true;
  }
  sm_show_and_log(s, " Failed\n");
  return false;
}

// One record file: its header read when it exists, else created by `make`
// with the lines `name` and, for an indexed file, `index_name`. A file
// another program made meanwhile is read like one that existed. Sets
// `existed`; false when the file could be neither created nor read.
bool record_file_step(sm_state& s, record_file which, const std::string& path, const char* name,
                      const char* index_name, const std::function<create_outcome()>& make, bool& existed) {
  existed = path_exists(path);
  if (!existed) {
    sm_show_and_log(s, " \376 %s File...", name);
    create_outcome made = make ? make() : create_outcome::failed;
    if (made == create_outcome::created) {
      if (index_name) sm_show_and_log(s, "Success\n   %s Index File...", index_name);
      sm_show_and_log(s, "Success\n");
      return true;
    }
    if (made == create_outcome::failed) {
      sm_show_and_log(s, "failed\n");
      return false;
    }
    sm_show_and_log(s, "made meanwhile, read\n");
    existed = true;
  }
  if (record_header_load(s.store, which)) return true;
  sm_show_and_log(s, " \376 %s File...failed\n", name);
  return false;
}

}  // namespace

int sm_create_missing_files(sm_state& s) {
  int handle = window_open(4, 4, 20, 76, border_framed, 0x4F, 0x4E);
  sm_show_and_log(s, " \376 Creating Missing Files\n");
  sm_show_and_log(s, " \376 TOLVAN.CFG...");
  configuration cfg;
  if (!config_file_make(s, cfg)) {
    key_wait(3000);
    window_close(handle);
    return 0;
  }
  s.store.cfg = cfg;
  s.store.work_dir = cfg.config.work_dir();
  s.total_bytes_loaded = cfg.config.total_bytes();

  // What killed runs left beside the data files.
  PathParts home = path_split(s.store.paths.areas_dat);
  temp_debris_remove(home.drive + home.dir);

  store_state& st = s.store;
  int result = 1;
  bool areas_existed = false, existed = false;
  bool areas_ok = record_file_step(s, record_file::areas, st.paths.areas_dat, "Area", "Area",
                                   [&] { return area_file_make(st); }, areas_existed);
  if (!areas_ok) result = 0;
  // The old links belong to areas that are gone; DROPS.DAT is made anew below.
  if (areas_ok && !areas_existed) file_remove(st.paths.drops_dat);
  if (!record_file_step(s, record_file::nodes, st.paths.nodes_dat, "Node", "Node", [&] { return node_file_make(st); },
                        existed))
    result = 0;
  if (!record_file_step(s, record_file::feeds, st.paths.feeds_dat, "Feed", "Feed", [&] { return feed_file_make(st); },
                        existed))
    result = 0;
  // A new DROPS.DAT holds an empty block for every area AREAS.DAT holds, so
  // that those areas can be linked; an AREAS.DAT that could not be read
  // leaves that count unknown, and DROPS.DAT is then not made.
  std::function<create_outcome()> drops_make;
  if (areas_ok) {
    uint32_t blocks = areas_existed ? st.area_header.count() : 0;
    drops_make = [&st, blocks] { return drops_file_make(st, blocks); };
  }
  if (!record_file_step(s, record_file::drops, st.paths.drops_dat, "Drops", nullptr, drops_make, existed)) result = 0;
  if (!record_file_step(s, record_file::akas, st.paths.akas_dat, "Akas", nullptr, [&] { return aka_file_make(st); },
                        existed))
    result = 0;

  window_puts("\nPress Any Key to Continue\n");
  key_wait(-1);
  window_close(handle);
  return result;
}

int sm_config_save(sm_state& s) {
  int handle = window_open(12, 8, 15, 71, border_message, 0x40, 0x4F);
  window_puts_centred(msg_text_get(0xE01C));
  escape_allow(false);
  // Only Y or N ends the question; when no key can come at all, nothing is saved.
  int answer = key_yes_no(0);
  escape_allow(true);
  int result = 1;
  if (answer == 'Y') {
    if (config_write_keeping_total(s.store.paths.config, s.store.cfg, s.total_bytes_loaded)) {
      sm_log_put(s, msg_text_get(0xE01E));
    } else {
      sm_show_and_log(s, "%s", msg_text_get(0xE01D));
      key_wait(5000);
      result = 0;
    }
  } else {
    sm_log_put(s, msg_text_get(0xE01F));
  }
  window_close(handle);
  return result;
}

}  // namespace tv
