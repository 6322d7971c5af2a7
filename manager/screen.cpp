// The manager's windows and its status line.
#include "manager/screen.h"

#include <algorithm>
#include <vector>

#include "kit/input.h"
#include "kit/kit.h"
#include "lib/clock.h"
#include "lib/environment.h"
#include "lib/format.h"
#include "lib/version.h"

namespace tv {

namespace {

// The light shade over the whole of the desktop window.
void desktop_fill(int handle) {
  // window_put_at names no window and writes to the active one, so the desktop is made active for
  // the fill. The window that was active before gets that place back, or text written after a
  // resize would land on the desktop. A previous value of 0 means there was none to restore.
  int previous = window_active();
  window_activate(handle);
  const std::string shade(static_cast<size_t>(screen_cols()), '\xB0');
  for (int r = 0; r < screen_rows(); ++r) window_put_at(r, 0, shade, 1);
  if (previous) window_activate(previous);
}

}  // namespace

void desktop_open(sm_state& s) {
  s.windows.desktop = window_open(0, 0, screen_rows() - 1, screen_cols() - 1, border_none, 1, 1);
  desktop_fill(s.windows.desktop);
}

void status_window_open(sm_state& s) {
  int r = screen_rows();
  s.windows.status = window_open(r - 1, 0, r - 1, 79, border_none, 0x70, 0x71);
}

// The shade and the status text are drawn again only for a window that window_place could move. On
// 50 rows the status window goes to row 49 and the help windows get rows 5 to 45.
void sm_screen_resized(sm_state& s) {
  int r = screen_rows();
  if (window_place(s.windows.desktop, 0, 0, r - 1, screen_cols() - 1)) desktop_fill(s.windows.desktop);
  if (window_place(s.windows.status, r - 1, 0, r - 1, 79)) status_line_show(s);
  help_window_set(5, 3, r - 5, 76);
}

std::string sm_title_text() {
  return fmt(build_is_dos() ? "TOLVAN System Mgr %s%s\n" : "TOLVAN System Mgr/2 %s%s\n", tolvan_version, tolvan_version_suffix);
}

void title_window_show(sm_state& s) {
  s.windows.title = window_open(0, 0, 3, 32, border_framed, 0x30, 0x3F);
  window_puts_centred_in(s.windows.title, sm_title_text());
  window_puts_centred_in(s.windows.title, msg_text_get(0xEF05));
}

// The path is padded or cut to exactly 50 characters, so the memory figure keeps its column
// whatever the path's length; a longer path loses its end.
std::string sm_status_line_text(const sm_state& s) {
  const char* mark = s.config_modified ? "*" : " ";
  if (build_is_dos())
    return fmt("\nEditing: %1.1s%-50.50s mem: %ldk", mark, s.store.paths.config,
               static_cast<long>(heap_free_bytes() / 1024));
  return fmt("\nEditing: %1.1s%-50.50s", mark, s.store.paths.config);
}

void status_line_show(sm_state& s) {
  if (window_exists(s.windows.status)) window_puts_in(s.windows.status, sm_status_line_text(s));
}

// Padded or cut to 79 of the window's 80 columns.
void status_note(sm_state& s, std::string_view text) {
  if (window_exists(s.windows.status)) window_puts_in(s.windows.status, fmt("\n%-79.79s", text));
}

namespace {

struct message_place {
  int left, right;
};

message_place place_of(message_kind kind) {
  switch (kind) {
    case message_kind::error: return {8, 71};
    case message_kind::question: return {25, 55};
    case message_kind::done: return {30, 50};
    case message_kind::failure: return {20, 60};
    case message_kind::working: return {8, 71};
  }
  // Reached only by a value outside the enumerators, which gets the error window's columns.
  return {8, 71};
}

}  // namespace

namespace {

// The lines of `text` that hold something, each broken at blanks to at
// most `width` characters.
std::vector<std::string> lines_within(std::string_view text, size_t width) {
  std::vector<std::string> lines = text_lines_broken(text, width);
  lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string& l) { return l.empty(); }), lines.end());
  return lines;
}

// The window of `kind` for `text`: with `grow`, as wide and as high as
// its lines want (broken at the screen's width); else the kind's own
// columns, the text cut to them.
int message_shown(message_kind kind, std::string_view text, bool grow) {
  message_place at = place_of(kind);
  const int widest = screen_cols() - 2;
  // Without `grow` the width is the text's own length, so only its line ends divide it.
  std::vector<std::string> lines = lines_within(text, grow ? static_cast<size_t>(widest) : text.size());
  // An empty text still gets one row, so the window keeps its height of three.
  if (lines.empty()) lines.emplace_back();
  int inner = at.right - at.left - 1;
  if (grow)
    for (const std::string& l : lines) inner = std::max(inner, static_cast<int>(l.size()));
  // Widens around the middle of the kind's columns. An error line of 70 on an 80-column screen:
  // centre 39, left 39 - 35 - 1 = 3, right 3 + 70 + 1 = 74. The last step takes the left edge from
  // the right one again, in case the screen's edge cut it.
  if (inner > at.right - at.left - 1) {
    int centre = (at.left + at.right) / 2;
    at.left = std::max(0, centre - (inner + 1) / 2 - 1);
    at.right = std::min(screen_cols() - 1, at.left + inner + 1);
    at.left = at.right - inner - 1;
  }
  // The borders take two rows: one line gives rows 12 to 14, three lines rows 12 to 16.
  int handle = window_open(12, at.left, 13 + static_cast<int>(lines.size()), at.right, border_message, 0x40, 0x4F);
  // 0 tells the caller that there is no window to close; message_question then still waits for its
  // answer.
  if (handle < 0) return 0;
  std::string joined;
  for (const std::string& l : lines) joined += (joined.empty() ? "" : "\n") + l;
  window_puts_centred(joined);
  // The caller now owns the window and must close it.
  if (kind == message_kind::question || kind == message_kind::working) return handle;
  // A done window waits on the clock, so that a key typed ahead is left
  // for what follows.
  if (kind == message_kind::done) clock().sleep_ms(1000);
  else key_wait(-1);
  window_close(handle);
  return 0;
}

}  // namespace

int message_window(message_kind kind, uint16_t number) { return message_shown(kind, msg_text_get(number), false); }

int message_box(message_kind kind, std::string_view text) { return message_shown(kind, text, true); }

int message_question(uint16_t number) {
  int handle = message_window(message_kind::question, number);
  int answer = key_yes_no(0);
  if (handle) window_close(handle);
  return answer;
}

void sm_message_window() { message_window(message_kind::error, 0xEDFF); }

}  // namespace tv
