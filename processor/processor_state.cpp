// The program's own paths and the cached current time.
#include "processor/processor_state.h"

#include <strings.h>

#include "lib/clock.h"
#include "lib/paths.h"

namespace tv {

void program_paths_set(processor_state& s, const std::string& argv0) {
  program_location at = program_locate(argv0);
  s.program_drive = at.drive;
  s.program_dir = at.dir;
  s.program_name = at.name;
  s.program_ext = at.ext;
  s.os2_named = strcasecmp(s.program_name.c_str(), "TOLVAN2") == 0;

  const std::string home = s.program_drive + s.program_dir;
  // Replaces the whole set of paths at once, so a configuration path given on the command line
  // must be applied after this call, as processor_run does.
  s.store.paths = data_paths_in(home);
  s.log_path = home + "TOLVAN.LOG";
  s.help_path = home + "TV_SM.HLP";
  s.crc_dat_path = home + "CRC.DAT";
  s.report_path = home + "TOLVAN.RPT";
  s.announce_hdr_path = home + "ANNOUNCE.HDR";
  if (!path_exists(s.announce_hdr_path)) s.announce_hdr_path.clear();
}

void now_refresh(processor_state& s) {
  s.now_time = clock().now();
  // Converted from now_time and not from a second clock reading, so both fields name the same
  // moment.
  s.now_local = local_time(s.now_time);
}

crc_history& run_dup_history(processor_state& s) {
  // crc_dat_path is used at the first call only; changing it later has no effect on the run.
  if (!s.dup_history) s.dup_history.emplace(s.crc_dat_path);
  return *s.dup_history;
}

void total_bytes_add(processor_state& s, uint32_t bytes) {
  s.store.cfg.config.set_total_bytes(s.store.cfg.config.total_bytes() + bytes);
  s.total_bytes_added += bytes;
  // Makes processor_run write the configuration back before it ends.
  s.counters_changed = true;
}

}  // namespace tv
