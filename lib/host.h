// The functions that the library and the data store call and that each
// program supplies: a plain log line, a debug-only log line, the status
// line, the environment type the program detected, and the windows and
// keys of the store's screens. Until a program installs its own, the
// lines go nowhere and no window opens.
#pragma once

#include <cstdint>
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

  // The program's screen, for the data store's windows, in the kit's
  // terms: a window over screen rows and columns with a border type and PC
  // attributes, its handle (0: none was opened, and the calls with it do
  // nothing); a title; text written at its cursor or centred; a key waited
  // for without a time-out; the window closed. The defaults show nothing
  // and wait for no key.
  virtual int window_open(int top, int left, int bottom, int right, int border_type, uint8_t border_attr,
                          uint8_t text_attr) {
    return 0;
  }
  virtual void window_title(int handle, std::string_view text, uint8_t attr) {}
  virtual void window_puts(int handle, std::string_view text) {}
  virtual void window_puts_centred(int handle, std::string_view text) {}
  virtual int key_wait() { return 0; }
  virtual void window_close(int handle) {}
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

// Shows `text` centred in a message window (border type 0x60, white on
// red) over the rectangle, waits for a key and closes the window;
// nothing when the window cannot be opened.
void host_error_window(int top, int left, int bottom, int right, std::string_view text);

}  // namespace tv
