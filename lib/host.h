// The functions that the library and the data store call and that each
// program supplies: a plain log line, a debug-only log line, the status
// line, and the environment type the program detected. Until a program
// installs its own, the lines go nowhere.
#pragma once

#include <string_view>

#include "lib/format.h"

namespace tv {

class HostHooks {
 public:
  virtual ~HostHooks() = default;
  // A formatted line for the log, as it stands (it brings its own line end).
  virtual void plain(std::string_view text) {}
  // The same, written only when the program runs in debug mode.
  virtual void debug(std::string_view text) {}
  // Redraw the program's bottom status line.
  virtual void status_line() {}
  // The environment the program runs under, as it detected it at start;
  // the default detects it afresh.
  virtual int os_type();
};

// Installs `hooks` (not owned); nullptr puts the silent default back.
void host_hooks_set(HostHooks* hooks);
HostHooks& host_hooks();

template <class... A>
int log_plain(std::string_view tmpl, const A&... args) {
  host_hooks().plain(fmt(tmpl, args...));
  return 1;
}

template <class... A>
int log_debug(std::string_view tmpl, const A&... args) {
  host_hooks().debug(fmt(tmpl, args...));
  return 1;
}

// Asks the program to redraw its bottom status line (the processor's
// status_line_show, the manager's own).
inline void host_status_line_show() { host_hooks().status_line(); }

}  // namespace tv
