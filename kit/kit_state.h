// The kit's own state, shared by its modules (not for callers).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/backend.h"
#include "kit/keys.h"
#include "kit/screen.h"
#include "lib/messages.h"

namespace tv::kit_detail {

struct window {
  int handle = 0;
  int top = 0, left = 0, bottom = 0, right = 0;  // the outer rectangle
  int border_type = 0;
  uint8_t border_attr = 0x07, text_attr = 0x07;
  std::string title;
  uint8_t title_attr = 0x07;
  int title_pos = 1;
  std::string message;
  bool shadow = false;
  int rows = 0, cols = 0;  // the text area
  std::vector<cell> cells;
  int cur_row = 0, cur_col = 0;

  bool bordered() const { return border_type != 5; }
  int text_top() const { return top + (bordered() ? 1 : 0); }
  int text_left() const { return left + (bordered() ? 1 : 0); }
  cell& at(int r, int c) { return cells[static_cast<size_t>(r * cols + c)]; }
};

struct state {
  std::unique_ptr<ui_backend> backend;
  bool running = false;
  // The screen's size as the backend reported it at start or last resize.
  int rows = screen_rows_standard, cols = screen_cols_standard;
  std::function<void()> resize_hook;
  std::vector<window> windows;  // bottom first
  int active = 0;
  int next_handle = 1;
  cursor_state cursor;
  std::vector<cursor_state> cursor_stack;
  int error = 0;
  bool escape_allowed = true;
  int suspended = 0;
  // help
  bool help_on = false;
  message_file help_file;  // the help windows' file, once help_open read it
  int help_key = key_f1;
  uint16_t help_topic = 0;
  int help_top = 5, help_left = 3, help_bottom = 20, help_right = 76;
  bool in_help = false;
};

state& kit();
// The window `handle` (0: the active one), or null.
window* window_find(int handle);
// Scrolls a window whose cursor stands below its last line (after a line
// end there) and puts the cursor on the last line.
void scroll_pending(window& w);
// Shows the screen after a change (when the backend shows one).
void refresh();
// Takes the backend's screen size (held at least 24 x 80).
void size_take();
// The next key from the backend, with the help key handled; nothing on a
// time-out or when no key can come.
std::optional<int> key_next(int timeout_ms);

}  // namespace tv::kit_detail
