// Windows on the kit's screen: open with a border type and PC attributes,
// write text with "\n" and scrolling, titles, bottom-border messages and
// shadows, and the hardware cursor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/screen.h"

namespace tv {

// Border types.
enum : int {
  border_framed = 0,     // single line
  border_error = 1,      // double line
  border_none = 5,       // no border: the whole rectangle is text
  border_message = 0x60  // double top and bottom, single sides
};

enum title_position : int { title_left = 0, title_centre = 1, title_right = 2 };

// Opens a window over the rectangle (screen rows and columns, inclusive)
// and makes it active. The handle (from 1), or -1 when the rectangle does
// not fit the screen.
int window_open(int top, int left, int bottom, int right, int border_type, uint8_t border_attr, uint8_t text_attr);

// Everything a window can have, opened in one call.
struct window_spec {
  int top = 0, left = 0, bottom = screen_rows_standard - 1, right = screen_cols_standard - 1;
  int border_type = border_framed;
  uint8_t border_attr = 0x07, text_attr = 0x07;
  std::string title;
  uint8_t title_attr = 0x07;
  int title_pos = title_centre;
  bool shadow = false;
};
int window_open_full(const window_spec& spec);

// Moves window `handle` (0: the active one) to another rectangle; the
// text it holds stays from its top left corner on, as far as it fits, and
// the new part is blank. False when there is no such window or the
// rectangle does not fit the screen.
bool window_place(int handle, int top, int left, int bottom, int right);

// Closes window `handle` (0: the active one); the topmost left becomes
// active. False when there is no such window.
bool window_close(int handle = 0);
void window_close_all();
bool window_activate(int handle);
// The active window's handle, or 0 when none is open.
int window_active();
bool window_exists(int handle);

// The active window's title on its top border (empty: none).
bool window_title(std::string_view text, uint8_t attr, int position = title_centre);
// A prompt on the active window's bottom border in its border attribute;
// an empty text clears it.
bool window_message(std::string_view text);
// A shadow right of and below the active window.
bool window_shadow();

// Writes `text` at the window's cursor: "\n" starts a new line, "\r" goes
// to the line's start, "\t" to the next multiple of 8, "\b" one back;
// a full line wraps and the last line scrolls the text up.
void window_puts(std::string_view text);
bool window_puts_in(int handle, std::string_view text);
// Each line of `text` centred on the window's current line.
void window_puts_centred(std::string_view text);
bool window_puts_centred_in(int handle, std::string_view text);
// The lines of `text` (split at its line ends, blank lines kept), each
// wider than `width` broken at its last blank within the width, or at the
// width when it has none there.
std::vector<std::string> text_lines_broken(std::string_view text, size_t width);

// Moves the active window's cursor (rows and columns inside its border).
bool window_goto(int row, int col);
// The active window's text rows and columns (inside its border).
int window_rows();
int window_cols();
// Writes `text` at (row, col) of the active window in `attr`, without
// moving its cursor and without wrapping.
bool window_put_at(int row, int col, std::string_view text, uint8_t attr);

// Blanks the active window's text area and puts its cursor home.
void screen_clear();

// Saves the hardware cursor (position and visibility) and puts it back.
void cursor_push();
void cursor_pop();
// Shows the hardware cursor at (row, col) of the active window, or hides it.
void cursor_show_at(int row, int col);
void cursor_hide();

// The screen's size: the backend's at the kit's start or its last resize
// (at least 24 rows by 80 columns); 25 by 80 before the kit starts.
int screen_rows();
int screen_cols();
// The screen as it stands now, every window drawn.
screen_grid screen_compose();

}  // namespace tv
