// The manager's screen: the desktop, the title and status windows, the
// status line, and the one-line message windows that every editor shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "manager/manager_state.h"

namespace tv {

// The desktop over the whole screen, filled with the PC's light shade.
void desktop_open(sm_state& s);
// The one-row status window on the bottom row, which status_line_show fills.
void status_window_open(sm_state& s);
// After the screen changed its size: the desktop over the whole screen
// again, the status window on the new bottom row, the help windows' place.
void sm_screen_resized(sm_state& s);
// The title window (rows 0-3, columns 0-32) with its two centred lines.
void title_window_show(sm_state& s);
// The title window's first line for this build.
std::string sm_title_text();

// The status line for this build: the modified mark and config_path (and,
// in the DOS build, the free memory), after a line end that replaces the
// row's previous contents.
std::string sm_status_line_text(const sm_state& s);
// Redraws the status line (nothing while the status window is closed).
void status_line_show(sm_state& s);
// `text` in place of the status line until it is next redrawn.
void status_note(sm_state& s, std::string_view text);

// The message windows: one numbered message, centred, over rows 12 to 14.
enum class message_kind {
  error,     // columns 8 to 71, waits for a key
  question,  // columns 25 to 55, stays open for the answer
  done,      // columns 30 to 50, stays one second (on the clock: keys typed ahead stay)
  failure,   // columns 20 to 60, waits for a key
  working,   // columns 8 to 71, stays open while the work is done
};
// Shows message `number` in a window of `kind` and, but for a question or
// a working window, closes it again; for those the window's handle (to
// close after the answer or the work), else 0.
int message_window(message_kind kind, uint16_t number);
// The same for a text of several lines, or one too long for the kind's
// window: the window grows down from row 12 by a row per line and, from
// the kind's columns, wide enough for the longest line (at most the
// screen's width; a longer line is broken at blanks).
int message_box(message_kind kind, std::string_view text);
// Message `number` in the question window, answered Y or N (key_yes_no
// without a default: Enter alone answers nothing); 'Y', 'N', or 0 after Esc
// or when no key can come.
int message_question(uint16_t number);

// The offered message window: message 0xEDFF until a key is pressed.
void sm_message_window();

}  // namespace tv
