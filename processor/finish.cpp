// The ends of a run and the configuration write-back.
#include "processor/finish.h"

#include <cstdio>

#include "kit/kit.h"
#include "lib/format.h"
#include "lib/host.h"
#include "processor/log.h"
#include "processor/phases.h"
#include "store/config.h"

namespace tv {

namespace {

void print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushed at once, so the text is out before the caller goes on to close the log and return.
  std::fflush(stdout);
}

// The message of each code that shows the error window.
uint16_t error_message(int code) {
  // The numbers follow no formula: 3 gives 0xEE04 but 7 gives 0xEE03, so a new code needs its own
  // case.
  switch (code) {
    case 3: return 0xEE04;
    case 5: return 0xEE05;
    case 6: return 0xEE06;
    case 7: return 0xEE03;
    default: return 0;
  }
}

void error_window_show(int code) {
  uint16_t message = error_message(code);
  // A code without a message, such as 0 or 4, returns here, so it opens no window and costs no
  // wait.
  if (!message) return;
  int handle = window_open(10, 7, 12, 72, border_error, 0x4E, 0x40);
  window_title(msg_text_get(0xEE00), 0xCF);
  window_puts(msg_line_get(message));
  key_wait(3000);
  window_close(handle);
}

}  // namespace

std::string usage_text() {
  return "\nSyntax:\n"
         "TOLVAN -cCfgFile [-A] [-E] [-D] [-Pdatfile] [-![@file]] [-?]\n\n"
         "    -cCfgFile       Config file to use [default: tolvan.cfg]\n"
         "    -A              Create Accounting Reports\n"
         "    -E              Clear all byte fields\n"
         "    -D              Debug Mode [Activates Debug Logging]\n"
         "    -P              Location of PCBOARD.DAT to use\n"
         "    -!              Start Interactive hatch Mode\n"
         "    -!@file         Start Hatch Mode - use info from file\n"
         "    -?              Display Help\n";
}

// Unlike the other two ends, this one runs no announce_cleanup_phase.
int usage_show(processor_state& s) {
  print(usage_text());
  log_close(s);
  return 99;
}

int early_error_exit(processor_state& s, int code) {
  announce_cleanup_phase(s);
  // Codes 1 and 2 share the argument message; another code, say 4, prints "Unlisted Error: 4".
  print(code == 1 || code == 2 ? std::string("\n\nInvalid/Not enough Arguments\n")
                               : fmt("\n\nUnlisted Error: %d\n", code));
  log_close(s);
  return code;
}

// The order matters: the error window needs the screen before window_close_all, and the debug
// lines need the log before log_close.
int terminate(processor_state& s, int code) {
  announce_cleanup_phase(s);
  error_window_show(code);
  log_debug("%s", msg_line_get(0xED57));
  window_close_all();
  // Reset with the windows closed, so the state keeps nothing that refers to them.
  s.windows = processor_windows();
  log_debug(msg_line_get(0xED58), code);
  log_debug("\n\n");
  log_close(s);
  return code;
}

// Passes this run's increment, not a total: a second call with the same counter would add those
// bytes twice.
int config_write_back(processor_state& s) {
  const std::string& path = s.store.paths.config;
  return config_add_total_bytes(path, s.total_bytes_added) ? 1 : 0;
}

}  // namespace tv
