// The file processor's entry: the console phase, the start of the kit, one
// branch, and the end of the run.
#include "processor/processor_main.h"

#include <cstdio>

#include "kit/kit.h"
#include "lib/environment.h"
#include "lib/host.h"
#include "lib/pcboard.h"
#include "lib/version.h"
#include "processor/branches.h"
#include "processor/distribution.h"
#include "processor/finish.h"
#include "processor/log.h"
#include "processor/options.h"
#include "processor/phases.h"
#include "processor/startup.h"

namespace tv {

std::string banner_text(const processor_state& s) {
  std::string text = fmt("%s %s%s", s.program_name, tolvan_version, tolvan_version_suffix) +
                     "- FidoNet file echo processor for PCBoard\n";
  if (!s.os2_named && s.os_type != os_dos) text += fmt("%s detected\n", os_name(s.os_type));
  return text;
}

namespace {

void options_apply(processor_state& s, const processor_options& o) {
  s.store.run_options |= o.run_bits;
  if (o.config_path) s.store.paths.config = *o.config_path;
  if (o.pcbdat_path) s.pcboard.given = pcbdat_ready(s.pcboard, std::string_view(*o.pcbdat_path)) == 1;
}

}  // namespace

int processor_run(processor_state& s, const std::vector<std::string>& args) {
  scoped_processor_hooks hooks(s);
  scoped_message_file messages(s.messages);
  scoped_temp_override temp_dir(s.temp_dir);
  s.counters_changed = false;
  s.store.run_options = 0;  // no debug lines until -D
  s.os_type = os_detect();
  program_paths_set(s, args.empty() ? std::string("TOLVAN") : args[0]);
  std::fputs(banner_text(s).c_str(), stdout);

  s.store.run_options = run_start;
  log_open(s);
  options_result parsed = options_parse(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
  if (parsed.outcome == options_outcome::usage) return usage_show(s);
  if (parsed.outcome == options_outcome::bad_switch) return early_error_exit(s, 2);
  const processor_options& o = parsed.options;
  options_apply(s, o);
  // Beside the program first, as the data files are: a run started by
  // cron in / finds it there. Looked for before the debug line, so that
  // the line about a missing file stands on its own.
  if (!s.messages.select("TV_SM.HLP", s.program_drive + s.program_dir, running_program_dir())) {
    std::string line = message_file_missing_line(s.messages, "TV_SM.HLP");
    std::fputs(line.c_str(), stdout);
    log_plain("%s", line);
  }
  if (s.debug_mode()) log_debug("\n\nDebug Mode On");
  ui_init();
  std::fflush(stdout);
  now_refresh(s);

  if (int code = startup_screen_and_load(s)) return terminate(s, code);
  // What a run that was stopped left half done is finished first.
  distribution_finish_at_start(s);
  branch_run(s, o);

  upload_test_phase(s);
  log_debug("%s", msg_line_get(0xED5B));
  announce_cleanup_phase(s);

  if (s.counters_changed && !config_write_back(s)) return terminate(s, 6);
  return terminate(s, 0);
}

int processor_main(int argc, char** argv) {
  static processor_state state;  // lives until the exit handlers have run
  return processor_run(state, std::vector<std::string>(argv, argv + argc));
}

}  // namespace tv
