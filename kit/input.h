// Keys and input: waiting for keys, the yes/no question and formatted
// input of one field at the active window's cursor.
#pragma once

#include <string>
#include <string_view>

namespace tv {

// Values of ui_error after an interactive call (forms, menus, lists,
// input): ended normally; left with Esc (or no key could come); a list
// handed no entries; a window that could not be opened.
enum : int { ui_error_none = 0, ui_error_escape = 1, ui_error_empty = 2, ui_error_window = 3 };

// The next key, waiting as long as it takes; the help key opens the
// current help topic. Esc when no key can ever come (line mode), so that
// no loop waits for ever.
int event_get();
// The next key within `timeout_ms` milliseconds (-1: no time-out); 0 on
// a time-out. Without a time-out it is event_get; with 0 it only looks for
// a key already typed. In line mode it returns at once.
int key_wait(int timeout_ms);
// Waits for Y or N (either case); Enter gives `default_answer` ('Y' or
// 'N'; with 0 there is none and Enter is ignored). 'Y' or 'N', or 0 on Esc
// when escape_allow permits (Esc is ignored otherwise). When no key can
// come: `default_answer`, or 0 with ui_error set when there is none.
int key_yes_no(int default_answer);
// Whether Esc may end key_yes_no (on by default).
void escape_allow(bool allowed);

// Edits `buffer` at the active window's cursor under `format` and the mode
// bits. The format may open with prompt texts in single quotes (blanks
// after each closing quote only separate them): they are shown at the
// cursor, never edited and never part of the result, and the field
// follows them. An unclosed quote makes a prompt of the rest. The rest of
// the format is the picture, one position per picture character (see
// kit/field.h). 0 accepted (Enter or 0x1C0A; `buffer` gets the field's
// text); non-zero after Esc or when no key can come (`buffer` kept).
// ui_error says the same.
int input_formatted(std::string& buffer, std::string_view format, unsigned mode = 0);

}  // namespace tv
