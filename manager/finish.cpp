// The usage text and the exit routine.
#include "manager/finish.h"

#include <cstdio>
#include <cstdlib>

#include "kit/kit.h"
#include "lib/host.h"
#include "manager/log.h"

namespace tv {

namespace {

// The text is written by length and not as a format, so a percent sign in it stays as it is. The
// flush puts it out at once.
void print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

std::string sm_usage_text() {
  return "\nSyntax:\n"
         "TV_SM -cCfgFile [-L] [-D]\n\n"
         "    -cCfgFile       Config file to use [REQUIRED]\n"
         "    -L              Write to Log file\n"
         "    -D              Debug Mode [Activates Logging automatically]\n\n";
}

void sm_usage() { print(sm_usage_text()); }

int sm_exit_steps(sm_state& s, int code) {
  if (code == 1 || code == 2) {
    if (s.kit_running) {
      int handle = window_open(10, 7, 12, 72, border_error, 0x4E, 0x40);
      window_title(msg_text_get(0xEE00), 0x4E);
      window_puts(msg_text_get(0xEE01));
      key_wait(10000);
      window_close(handle);
    } else {
      print("\n\nInvalid/Not enough Arguments\n");
    }
  }
  log_debug("\n \376 Closing all windows");
  if (s.kit_running) {
    // Closing all windows leaves the handles kept in s.windows stale, so they are reset to their
    // initial state.
    window_close_all();
    s.windows = sm_windows();
  }
  log_debug("\n \376 Terminating Logging, exiting with errorlevel: %d", code);
  log_plain("\n \376 TV_SM Session Done\n\n");
  // The log is closed last because the closing lines above still go through it.
  sm_log_close(s);
  return code;
}

// std::exit does not run the destructors of the callers' local objects, so cleanup that must
// happen belongs in sm_exit_steps.
void sm_exit(sm_state& s, int code) { std::exit(sm_exit_steps(s, code)); }

}  // namespace tv
