// The start-up screen and the creation or load of the data files.
#include "manager/startup.h"

#include "kit/kit.h"
#include "lib/host.h"
#include "lib/paths.h"
#include "manager/files.h"
#include "manager/screen.h"
#include "store/load.h"

namespace tv {

namespace {

void step(uint16_t debug_number) { log_debug("%s", msg_text_get(debug_number)); }

}  // namespace

int sm_startup_screen_and_load(sm_state& s) {
  step(0xED02);
  help_open(s.help_path, key_f1);
  help_window_set(5, 3, screen_rows() - 5, 76);

  step(0xED03);
  desktop_open(s);

  step(0xED04);
  status_window_open(s);
  s.config_modified = false;
  status_line_show(s);

  step(0xED05);
  title_window_show(s);
  ui_resize_hook_set([&s] { sm_screen_resized(s); });

  step(0xED06);
  step(0xED07);
  // An empty path (a bare -c) names no file, as the access test of DOS says.
  const std::string& config = s.store.paths.config;
  if (config.empty() || !path_exists(config)) return sm_create_missing_files(s) ? 0 : 5;
  if (!data_files_load(s.store)) return 3;
  s.total_bytes_loaded = s.store.cfg.config.total_bytes();
  return 0;
}

}  // namespace tv
