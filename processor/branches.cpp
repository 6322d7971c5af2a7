// The four branches of a run.
#include "processor/branches.h"

#include "kit/kit.h"
#include "lib/clock.h"
#include "lib/host.h"
#include "processor/phases.h"
#include "processor/screen.h"

namespace tv {

namespace {

// Runs a single branch per call, picked by branch_choose from the options and the store's run
// options, and passes the same processor state to each phase it calls. Status and phase lines are
// put around the phases, so their order is what the user sees. In the two hatch branches the
// phase's result picks the closing messages, while announcements follow either way. Interactive
// hatching returns straight from branch_run; the other three share its end lines and the optional
// pause.
void interactive_hatch_branch(processor_state& s) {
  status_put(s, 0xE315);
  phase_line(s, 0xE20F);
  status_put(s, 0xE301);
  if (!hatch_interactive_phase(s)) {
    // A hatch that placed its file and owes a send announces it all the same.
    announcements_phase(s);
    phase_line(s, 0xE210);
    status_put(s, 0xE303);
  } else {
    announcements_phase(s);
    phase_line(s, 0xE211);
    status_put(s, 0xE304);
    // Put here because branch_run returns right after this branch and so does not reach its own
    // 0xE305.
    status_put(s, 0xE305);
  }
  status_line_show(s);
  status_put(s, 0xE11D);
  event_get();
}

void hatch_from_file_branch(processor_state& s, const processor_options& o) {
  status_put(s, 0xE314);
  log_window_put(s, msg_line_get(0xE203));
  status_put(s, 0xE301);
  if (!hatch_from_file_phase(s, o.hatch_file_path)) {
    // A hatch that placed its file and owes a send announces it all the same.
    announcements_phase(s);
    phase_line(s, 0xE210);
    status_put(s, 0xE302);
  } else {
    announcements_phase(s);
    phase_line(s, 0xE211);
    status_put(s, 0xE304);
  }
  status_line_show(s);
}

void accounting_branch(processor_state& s) {
  status_put(s, 0xE314);
  // The two bits are tested separately. With both set, accounting works on the counters before
  // they are cleared, so swapping the blocks would lose them.
  if (s.store.run_options & run_accounting) {
    log_window_put(s, msg_line_get(0xE206));
    log_debug("%s", msg_line_get(0xED76));
    status_put(s, 0xE310);
    accounting_phase(s);
    status_line_show(s);
  }
  if (s.store.run_options & run_clear_counters) {
    phase_line(s, 0xE207);
    status_put(s, 0xE311);
    counters_clear_phase(s);
    status_line_show(s);
  }
}

void normal_run_branch(processor_state& s) {
  status_put(s, 0xE314);
  phase_line(s, 0xE201);
  status_put(s, 0xE312);
  maintenance_requests_phase(s);
  status_line_show(s);
  phase_line(s, 0xE204);
  status_put(s, 0xE313);
  inbound_tics_phase(s);
  status_line_show(s);
  // Follows the inbound phase, so files taken in by this run can be announced in the same run.
  announcements_phase(s);
  phase_line(s, 0xE211);
  status_put(s, 0xE304);
  if (s.store.cfg.config.delete_orphans()) {
    phase_line(s, 0xE20E);
    status_put(s, 0xE319);
    orphans_phase(s);
    status_line_show(s);
  }
}

}  // namespace

void branch_run(processor_state& s, const processor_options& o) {
  branch b = branch_choose(o, s.store.run_options);
  switch (b) {
    case branch::interactive_hatch: interactive_hatch_branch(s); return;  // no end lines, no pause
    case branch::hatch_from_file: hatch_from_file_branch(s, o); break;
    case branch::accounting: accounting_branch(s); break;
    case branch::normal_run: normal_run_branch(s); break;
  }
  phase_line(s, 0xE212);
  status_put(s, 0xE305);
  if (o.pause_seconds) sleep_seconds(o.pause_seconds);
}

}  // namespace tv
