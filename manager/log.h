// TV_SM.LOG: opened only with -L or -D, its session header, the writers
// every manager screen uses, and the host hooks through which the data
// store reaches it.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "kit/window.h"
#include "lib/format.h"
#include "kit/host_hooks.h"
#include "lib/host.h"
#include "manager/manager_state.h"

namespace tv {

// Opens log_path for appending (text mode, deny-write, through share_open)
// when run_options asks for the log and it is not open yet. A log that
// cannot be opened stays closed and the run goes on without it.
void sm_log_open(sm_state& s);
void sm_log_close(sm_state& s);
// Writes `text` unchanged and flushes; 1 done, 0 when the log is closed or
// the write failed.
int sm_log_put(sm_state& s, std::string_view text);

// The session's header line for this build at the local time `t`, with
// the environment's name after the band, and its line end.
std::string sm_log_header(std::time_t t, int os_type);

// The text into the active window (its control characters act) and into
// the log when it is open.
int sm_show_and_log_text(sm_state& s, const std::string& text);
template <class... A>
int sm_show_and_log(sm_state& s, std::string_view tmpl, const A&... args) {
  return sm_show_and_log_text(s, fmt(tmpl, args...));
}

// `text` as a debug line, with a line end unless it brings one (a text
// that is also shown in a window has none).
void debug_line(std::string_view text);
// Message `number` as a debug line, the same way.
void debug_message(uint16_t number);

// log_plain and log_debug of lib/host.h reach the log through these hooks
// while they are installed; the status line hook redraws the status line,
// and the store's windows open on the kit's screen.
class manager_hooks final : public kit_hooks {
 public:
  explicit manager_hooks(sm_state& s) : s_(s) {}
  void plain(std::string_view text) override;
  void debug(std::string_view text) override;
  void status_line() override;

 private:
  sm_state& s_;
};

// Installs the hooks for a scope.
class scoped_manager_hooks {
 public:
  explicit scoped_manager_hooks(sm_state& s) : hooks_(s) { host_hooks_set(&hooks_); }
  ~scoped_manager_hooks() { host_hooks_set(nullptr); }
  scoped_manager_hooks(const scoped_manager_hooks&) = delete;
  scoped_manager_hooks& operator=(const scoped_manager_hooks&) = delete;

 private:
  manager_hooks hooks_;
};

}  // namespace tv
