// Windows: the stack of open windows, their text areas, and the screen
// composed from them.
#include "kit/window.h"

#include <algorithm>

#include "kit/kit_state.h"

namespace tv {

using kit_detail::kit;
using kit_detail::window;

namespace kit_detail {

// Keeps the open windows as a list in the shared kit state and paints them, first to last, into a
// fresh grid when the screen is composed. Writing calls look a window up, with handle 0 standing
// for the active one, change its cells or cursor, and then refresh. Opening and closing change the
// list itself, so a pointer from window_find must not be kept across either. Activating a window
// redirects the handle-0 calls but leaves the drawing order alone.
window* window_find(int handle) {
  state& k = kit();
  if (handle == 0) handle = k.active;
  for (window& w : k.windows)
    if (w.handle == handle) return &w;
  return nullptr;
}

}  // namespace kit_detail

namespace {

// Corners and lines of a border type: top-left, top, top-right, side,
// bottom-left, bottom-right (the bottom line is the top one).
struct frame {
  uint8_t tl, h, tr, v, bl, br;
};

frame frame_of(int border_type) {
  switch (border_type) {
    case border_error: return {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};
    case 2: return {0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xBD};
    case 3:
    case border_message: return {0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xBE};
    case 4: return {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB};
    // Also takes any type not listed above, so an unknown number still gets a single-line frame.
    default: return {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};
  }
}

// Writes `text` into the border row `row` of `w` at its position.
void border_text(screen_grid& g, const window& w, int row, const std::string& text, int position, uint8_t attr) {
  // Columns between the two corners; longer text is cut to this so that it never overwrites a
  // corner.
  int inner = w.right - w.left - 1;
  if (inner <= 0 || text.empty()) return;
  std::string t = text.substr(0, static_cast<size_t>(inner));
  int len = static_cast<int>(t.size());
  // With left 10, right 20 and 4 characters, inner is 9: left starts at column 11, right at 16
  // (ending at 19, beside the corner) and centre at 11 + 5 / 2 = 13.
  int col = position == title_left    ? w.left + 1
            : position == title_right ? w.right - len
                                      : w.left + 1 + (inner - len) / 2;
  for (int i = 0; i < len; ++i) g.at(row, col + i) = cell{static_cast<uint8_t>(t[i]), attr};
}

// Order matters here: title and message go over the finished border lines. The shadow recolours
// what the grid already holds, so windows drawn earlier show through it darkened and later ones
// cover it.
void draw(screen_grid& g, const window& w) {
  if (w.bordered()) {
    frame f = frame_of(w.border_type);
    uint8_t a = w.border_attr;
    for (int c = w.left + 1; c < w.right; ++c) {
      g.at(w.top, c) = cell{f.h, a};
      g.at(w.bottom, c) = cell{f.h, a};
    }
    for (int r = w.top + 1; r < w.bottom; ++r) {
      g.at(r, w.left) = cell{f.v, a};
      g.at(r, w.right) = cell{f.v, a};
    }
    g.at(w.top, w.left) = cell{f.tl, a};
    g.at(w.top, w.right) = cell{f.tr, a};
    g.at(w.bottom, w.left) = cell{f.bl, a};
    g.at(w.bottom, w.right) = cell{f.br, a};
    border_text(g, w, w.top, w.title, w.title_pos, w.title_attr);
    border_text(g, w, w.bottom, w.message, title_centre, w.border_attr);
  }
  for (int r = 0; r < w.rows; ++r)
    for (int c = 0; c < w.cols; ++c) g.at(w.text_top() + r, w.text_left() + c) = w.cells[static_cast<size_t>(r * w.cols + c)];
  if (w.shadow) {
    // Keeps the character and changes only the attribute. The bounds check is needed because a
    // shadow may reach past the screen's right or bottom edge.
    auto dim = [&](int r, int c) {
      if (g.inside(r, c)) g.at(r, c).attr = 0x08;
    };
    // The right side is two columns wide and begins one row below the top, which makes the shadow
    // look offset.
    for (int r = w.top + 1; r <= w.bottom + 1; ++r) {
      dim(r, w.right + 1);
      dim(r, w.right + 2);
    }
    // Stops at the right border because the loop above has already darkened the corner cells
    // beyond it.
    for (int c = w.left + 2; c <= w.right; ++c) dim(w.bottom + 1, c);
  }
}

void scroll_up(window& w) {
  // Without rows the buffer is empty, and stepping one line into it would run past its end.
  if (w.rows == 0) return;
  std::move(w.cells.begin() + w.cols, w.cells.end(), w.cells.begin());
  std::fill(w.cells.end() - w.cols, w.cells.end(), cell{' ', w.text_attr});
}

// A line end on the last line leaves the cursor below it and scrolls only
// when more text follows, so that a window's last line stays in view
// (a one-line window keeps showing "text\n").
void new_line(window& w) {
  w.cur_col = 0;
  // cur_row may equal rows, meaning a scroll is owed. In a 3-row window a line end on row 2 only
  // moves to 3; the next one scrolls once and stays at 3.
  if (w.cur_row >= w.rows) scroll_up(w);
  else ++w.cur_row;
}

}  // namespace

// Brings a cursor left below the last line back onto it.
void kit_detail::scroll_pending(window& w) {
  // Must run before a cell is written at the cursor, since row number rows lies outside the
  // buffer.
  if (w.cur_row >= w.rows && w.rows > 0) {
    scroll_up(w);
    w.cur_row = w.rows - 1;
  }
}

namespace {

using kit_detail::scroll_pending;

void put_char(window& w, unsigned char ch) {
  switch (ch) {
    case '\n': new_line(w); return;
    case '\r': w.cur_col = 0; return;
    case '\b':
      // Moves without erasing, and stops at column 0 instead of going back to the previous line.
      if (w.cur_col > 0) --w.cur_col;
      return;
    case '\t': {
      scroll_pending(w);
      if (w.rows == 0) return;
      // Column 5 goes to 8, and column 8 to 16. The cells passed over are blanked, and the tab
      // stops at the right edge without wrapping.
      int next = (w.cur_col / 8 + 1) * 8;
      while (w.cur_col < next && w.cur_col < w.cols) w.at(w.cur_row, w.cur_col++) = cell{' ', w.text_attr};
      return;
    }
    default: break;
  }
  if (w.rows == 0 || w.cols == 0) return;
  // The wrap waits for the next character, so a line exactly as wide as the window followed by
  // "\n" uses one row, not two. new_line may leave the cursor below the last row, hence the
  // scroll_pending after it.
  if (w.cur_col >= w.cols) new_line(w);
  scroll_pending(w);
  w.at(w.cur_row, w.cur_col++) = cell{ch, w.text_attr};
}

void write_text(window& w, std::string_view text) {
  for (char c : text) put_char(w, static_cast<unsigned char>(c));
}

void write_centred(window& w, std::string_view text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty()) {
      // Cuts an overlong line to the window's width, so centred text never wraps.
      if (line.size() > static_cast<size_t>(w.cols)) line = line.substr(0, static_cast<size_t>(w.cols));
      scroll_pending(w);
      // A 5-character line in 20 columns starts at column 7; an odd blank left over falls on the
      // right.
      w.cur_col = (w.cols - static_cast<int>(line.size())) / 2;
      write_text(w, line);
    }
    if (nl == std::string_view::npos) break;
    // Runs only for a line end in the text, so the cursor stays behind the last line when none
    // follows it.
    new_line(w);
    start = nl + 1;
  }
}

void written(int handle, std::string_view text) {
  if (kit().backend) kit().backend->text_written(handle, text);
  kit_detail::refresh();
}

}  // namespace

int window_open(int top, int left, int bottom, int right, int border_type, uint8_t border_attr, uint8_t text_attr) {
  window_spec s;
  s.top = top;
  s.left = left;
  s.bottom = bottom;
  s.right = right;
  s.border_type = border_type;
  s.border_attr = border_attr;
  s.text_attr = text_attr;
  return window_open_full(s);
}

int window_open_full(const window_spec& s) {
  // Bottom and right are inclusive, so the largest allowed values are one less than the screen's
  // size.
  if (s.top < 0 || s.left < 0 || s.bottom >= screen_rows() || s.right >= screen_cols() || s.top > s.bottom ||
      s.left > s.right)
    return -1;
  window w;
  w.top = s.top;
  w.left = s.left;
  w.bottom = s.bottom;
  w.right = s.right;
  w.border_type = s.border_type;
  w.border_attr = s.border_attr;
  w.text_attr = s.text_attr;
  w.title = s.title;
  w.title_attr = s.title_attr;
  w.title_pos = s.title_pos;
  w.shadow = s.shadow;
  int frame_size = w.bordered() ? 2 : 0;
  // A bordered window from row 5 to 10 has 10 - 5 + 1 - 2 = 4 text rows. One too small for its
  // border gets 0 and an empty buffer, which the writing code checks for.
  w.rows = std::max(0, s.bottom - s.top + 1 - frame_size);
  w.cols = std::max(0, s.right - s.left + 1 - frame_size);
  w.cells.assign(static_cast<size_t>(w.rows * w.cols), cell{' ', s.text_attr});
  auto& k = kit();
  w.handle = k.next_handle++;
  k.windows.push_back(std::move(w));
  // Read back from the list because w has been moved from.
  k.active = k.windows.back().handle;
  kit_detail::refresh();
  return k.active;
}

bool window_place(int handle, int top, int left, int bottom, int right) {
  window* w = kit_detail::window_find(handle);
  if (!w || top < 0 || left < 0 || bottom >= screen_rows() || right >= screen_cols() || top > bottom || left > right)
    return false;
  int frame_size = w->bordered() ? 2 : 0;
  int rows = std::max(0, bottom - top + 1 - frame_size), cols = std::max(0, right - left + 1 - frame_size);
  // The copy is made while the window still has its old size, as the old cells are laid out by the
  // old column count.
  std::vector<cell> cells(static_cast<size_t>(rows * cols), cell{' ', w->text_attr});
  for (int r = 0; r < std::min(rows, w->rows); ++r)
    for (int c = 0; c < std::min(cols, w->cols); ++c) cells[static_cast<size_t>(r * cols + c)] = w->at(r, c);
  w->top = top;
  w->left = left;
  w->bottom = bottom;
  w->right = right;
  w->rows = rows;
  w->cols = cols;
  w->cells = std::move(cells);
  // Clamped to rows and cols, not one less, because those values are the valid states of a scroll
  // or wrap still owed.
  w->cur_row = std::min(w->cur_row, rows);
  w->cur_col = std::min(w->cur_col, cols);
  kit_detail::refresh();
  return true;
}

bool window_close(int handle) {
  auto& k = kit();
  window* w = kit_detail::window_find(handle);
  if (!w) return false;
  // Saved first: after the erase, w no longer points at the closed window.
  int closing = w->handle;
  k.windows.erase(k.windows.begin() + (w - k.windows.data()));
  if (k.backend) k.backend->window_closed(closing);
  if (k.active == closing) k.active = k.windows.empty() ? 0 : k.windows.back().handle;
  kit_detail::refresh();
  return true;
}

void window_close_all() {
  while (!kit().windows.empty()) window_close(kit().windows.back().handle);
}

bool window_activate(int handle) {
  window* w = kit_detail::window_find(handle);
  // Handle 0 would otherwise resolve to the active window and count as a success.
  if (!w || handle == 0) return false;
  kit().active = w->handle;
  return true;
}

int window_active() { return kit().active; }

bool window_exists(int handle) { return handle != 0 && kit_detail::window_find(handle) != nullptr; }

bool window_title(std::string_view text, uint8_t attr, int position) {
  window* w = kit_detail::window_find(0);
  if (!w) return false;
  w->title = std::string(text);
  w->title_attr = attr;
  w->title_pos = position;
  kit_detail::refresh();
  return true;
}

bool window_message(std::string_view text) {
  window* w = kit_detail::window_find(0);
  if (!w) return false;
  w->message = std::string(text);
  kit_detail::refresh();
  return true;
}

bool window_shadow() {
  window* w = kit_detail::window_find(0);
  if (!w) return false;
  w->shadow = true;
  kit_detail::refresh();
  return true;
}

bool window_puts_in(int handle, std::string_view text) {
  window* w = kit_detail::window_find(handle);
  if (!w) return false;
  write_text(*w, text);
  // Passes the window's own handle, so the backend gets the real number even when the caller gave
  // 0.
  written(w->handle, text);
  return true;
}

void window_puts(std::string_view text) { window_puts_in(0, text); }

bool window_puts_centred_in(int handle, std::string_view text) {
  window* w = kit_detail::window_find(handle);
  if (!w) return false;
  write_centred(*w, text);
  written(w->handle, text);
  return true;
}

void window_puts_centred(std::string_view text) { window_puts_centred_in(0, text); }

std::vector<std::string> text_lines_broken(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // A width of 0 turns breaking off and leaves only the split at line ends.
    while (width > 0 && line.size() > width) {
      // The search includes the character just past the width, so "hello world" at width 5 gives
      // "hello" and "world".
      size_t cut = line.rfind(' ', width);
      // A blank at the very front would give an empty line, so it is treated like no blank at all.
      if (cut == std::string_view::npos || cut == 0) cut = width;
      lines.emplace_back(line.substr(0, cut));
      line.remove_prefix(cut);
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    }
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

bool window_goto(int row, int col) {
  window* w = kit_detail::window_find(0);
  if (!w || row < 0 || col < 0 || row >= w->rows || col >= w->cols) return false;
  w->cur_row = row;
  w->cur_col = col;
  return true;
}

int window_rows() {
  window* w = kit_detail::window_find(0);
  return w ? w->rows : 0;
}

int window_cols() {
  window* w = kit_detail::window_find(0);
  return w ? w->cols : 0;
}

bool window_put_at(int row, int col, std::string_view text, uint8_t attr) {
  window* w = kit_detail::window_find(0);
  if (!w || row < 0 || row >= w->rows) return false;
  // Text is clipped on both sides: "abcd" at column -2 puts "cd" at column 0.
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < w->cols; ++i)
    if (col + static_cast<int>(i) >= 0) w->at(row, col + static_cast<int>(i)) = cell{static_cast<uint8_t>(text[i]), attr};
  kit_detail::refresh();
  return true;
}

void screen_clear() {
  window* w = kit_detail::window_find(0);
  if (!w) return;
  std::fill(w->cells.begin(), w->cells.end(), cell{' ', w->text_attr});
  w->cur_row = w->cur_col = 0;
  kit_detail::refresh();
}

void cursor_push() { kit().cursor_stack.push_back(kit().cursor); }

void cursor_pop() {
  auto& k = kit();
  if (k.cursor_stack.empty()) return;
  k.cursor = k.cursor_stack.back();
  k.cursor_stack.pop_back();
  kit_detail::refresh();
}

void cursor_show_at(int row, int col) {
  window* w = kit_detail::window_find(0);
  auto& k = kit();
  // Converted to screen coordinates once, so moving the window later does not carry the cursor
  // along. With no window open, row and col are taken as screen coordinates.
  k.cursor.row = w ? w->text_top() + row : row;
  k.cursor.col = w ? w->text_left() + col : col;
  k.cursor.visible = true;
  kit_detail::refresh();
}

void cursor_hide() {
  kit().cursor.visible = false;
  kit_detail::refresh();
}

int screen_rows() { return kit().rows; }
int screen_cols() { return kit().cols; }

screen_grid screen_compose() {
  screen_grid g(screen_rows(), screen_cols());
  for (const window& w : kit().windows) draw(g, w);
  return g;
}

}  // namespace tv
