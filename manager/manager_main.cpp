// The system manager's entry: the console phase, the start of the kit and
// the log, the start-up screen, the main menu and the save question.
#include "manager/manager_main.h"

#include <cstdio>
#include <cstdlib>

#include "kit/cp437.h"
#include "kit/kit.h"
#include "lib/clock.h"
#include "lib/environment.h"
#include "lib/host.h"
#include "lib/version.h"
#include "manager/files.h"
#include "manager/finish.h"
#include "manager/log.h"
#include "manager/menu_tree.h"
#include "manager/options.h"
#include "manager/startup.h"

namespace tv {

std::string sm_banner_text(const sm_state& s) {
  std::string text = fmt("%s %s%s", s.program_name, tolvan_version, tolvan_version_suffix) + " -  FidoNet file echo system manager for PCBoard\n";
  if (!s.os2_named && s.os_type != os_dos) text += fmt("%s detected\n", os_name(s.os_type));
  return text + "Initializing...\n";
}

const char* const sm_no_terminal_line =
    "The system manager needs a terminal of at least 80 x 24; nothing was changed\n";

int sm_leave(sm_state& s) {
  if (s.config_modified && !sm_config_save(s)) return 6;
  return 0;
}

int manager_run(sm_state& s, const std::vector<std::string>& args) {
  scoped_manager_hooks hooks(s);
  scoped_message_file messages(s.messages);
  s.kit_running = false;
  s.config_modified = false;
  s.os_type = os_detect();
  sm_paths_set(s, args.empty() ? std::string("TV_SM") : args[0]);
  std::fputs(sm_banner_text(s).c_str(), stdout);
  std::fflush(stdout);

  s.store.run_options = sm_run_start;
  sm_options_result parsed =
      sm_options_parse(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()),
                       build_is_dos() ? sm_config_path_max_dos : sm_config_path_max);
  if (parsed.outcome == sm_options_outcome::usage) {
    sm_usage();
    return sm_exit_steps(s, 99);
  }
  if (parsed.outcome == sm_options_outcome::bad_option) return sm_exit_steps(s, 2);
  s.store.run_options |= parsed.options.run_bits;
  if (parsed.options.config_path) s.store.paths.config = *parsed.options.config_path;

  // The manager is a full-screen program: without a screen it changes nothing.
  if (!ui_init(ui_need::screen)) {
    std::fputs(sm_no_terminal_line, stdout);
    std::fflush(stdout);
    return sm_exit_steps(s, 4);
  }
  s.kit_running = true;
  // Searched once the kit runs, so that a run without a screen prints only its line.
  if (!s.messages.select("TV_SM.HLP", s.program_drive + s.program_dir, running_program_dir()))
    s.console_after += message_file_missing_line(s.messages, "TV_SM.HLP");

  sm_log_open(s);
  if (!s.console_after.empty()) log_plain("%s", s.console_after);
  log_plain("%s", sm_log_header(clock().now(), s.os_type));
  log_debug(msg_text_get(0xED00), s.store.paths.config);

  s.startup_recording = true;
  int code = sm_startup_screen_and_load(s);
  s.startup_recording = false;
  if (code) {
    // The reasons were in a window or only in the log: the console keeps them.
    if (code == 3 || code == 5) s.console_after += cp437_to_utf8(s.startup_lines);
    return sm_exit_steps(s, code);
  }
  s.startup_lines.clear();

  log_debug("%s", msg_text_get(0xED01));
  main_menu_run(s);
  return sm_exit_steps(s, sm_leave(s));
}

void sm_main(int argc, char** argv) {
  static sm_state state;  // lives until the exit handlers have run
  int code = manager_run(state, std::vector<std::string>(argv, argv + argc));
  if (!state.console_after.empty()) {
    ui_shutdown();  // the terminal back first, so that the lines stay on it
    std::fputs(state.console_after.c_str(), stdout);
    std::fflush(stdout);
  }
  std::exit(code);
}

}  // namespace tv
