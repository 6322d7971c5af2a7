// The start-up screen and load.
#include "processor/startup.h"

#include "kit/kit.h"
#include "lib/host.h"
#include "lib/paths.h"
#include "lib/pcboard.h"
#include "processor/screen.h"
#include "store/config.h"
#include "store/load.h"

namespace tv {

namespace {

// Lays out the screen first, then checks the configuration path, loads the data and looks for
// PCBOARD.DAT, stopping at the first failure with that failure's own code. A debug line goes out
// before each stage, so the log's last one shows where a start ended.
void step(uint16_t debug_number) { log_debug("%s", msg_line_get(debug_number)); }

}  // namespace

int startup_screen_and_load(processor_state& s) {
  step(0xED02);
  help_open(s.help_path, key_f1);
  help_window_set(5, 3, screen_rows() - 5, 76);

  step(0xED03);
  desktop_open(s);

  step(0xED04);
  bottom_line_open(s);
  s.counters_changed = false;
  status_line_show(s);

  step(0xED05);
  version_window_show(s);
  log_window_open(s);
  status_window_open(s);
  phase_line(s, 0xE200);

  step(0xED50);
  if (!path_exists(s.store.paths.config)) return 5;

  step(0xED51);
  if (!data_files_load(s.store)) return 3;

  step(0xED07);
  if (s.pcboard.given) return 0;
  // The second call, without the configured path, runs only when the first fails.
  if (pcbdat_ready(s.pcboard, s.store.cfg.config.pcboard_dat_path()) || pcbdat_ready(s.pcboard)) return 0;
  return 7;
}

}  // namespace tv
