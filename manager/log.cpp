// TV_SM.LOG and the host hooks that reach it.
#include "manager/log.h"

#include <ctime>

#include "lib/clock.h"
#include "lib/environment.h"
#include "lib/messages.h"
#include "manager/screen.h"

namespace tv {

// Writes the session log and passes shown text on to it. The shared state is s.log: while it is
// null sm_log_put returns 0, so the other writers need no check of their own. Debug lines leave
// through log_debug and come back through the installed hooks, where they are dropped unless debug
// mode is on.
void sm_log_open(sm_state& s) {
  if (s.log || !(s.store.run_options & sm_run_log)) return;
  s.log = share_open(s.log_path, "at", share_deny_write);
}

void sm_log_close(sm_state& s) {
  if (!s.log) return;
  s.log->close();
  s.log.reset();
}

int sm_log_put(sm_state& s, std::string_view text) {
  if (!s.log) return 0;
  return s.log->puts(text) && s.log->flush() ? 1 : 0;
}

std::string sm_log_header(std::time_t t, int os_type) {
  std::tm local = local_time(t);
  const char* tmpl = build_is_dos() ? "TV_SM   Session: %m-%d-%y %H:%M " : "TV_SM/2 Session: %m-%d-%y %H:%M ";
  char buf[80];
  // Both templates give 32 characters, so the band starts in the same column in either build.
  size_t n = std::strftime(buf, sizeof buf, tmpl, &local);
  // The band of line characters: a left tee, 24 horizontal lines, a right tee.
  std::string header = std::string(buf, n) + "\xC3" + std::string(24, '\xC4') + "\xB4";
  return fmt("%s%s\n", header, os_name(os_type));
}

int sm_show_and_log_text(sm_state& s, const std::string& text) {
  window_puts(text);
  if (s.startup_recording) s.startup_lines += text;
  return sm_log_put(s, text);
}

void debug_line(std::string_view text) {
  if (!text.empty() && text.back() == '\n') log_debug("%s", text);
  else log_debug("%s\n", text);
}

void debug_message(uint16_t number) { debug_line(msg_text_get(number)); }

void manager_hooks::plain(std::string_view text) {
  std::string line = msg_missing_text_ended(text);
  // Recorded before the write and whatever its result, so a failed start can still show the line
  // on the console.
  if (s_.startup_recording) s_.startup_lines += line;
  sm_log_put(s_, line);
}

void manager_hooks::debug(std::string_view text) {
  if (s_.debug_mode()) sm_log_put(s_, msg_missing_text_ended(text));
}

void manager_hooks::status_line() { status_line_show(s_); }

}  // namespace tv
