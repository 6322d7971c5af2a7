// The processor's screen: the desktop, the version, status and log
// windows, the bottom line, and the phase and status lines written there.
#pragma once

#include <cstdint>
#include <string_view>

#include "processor/processor_state.h"

namespace tv {

// The desktop: the whole screen, blank.
void desktop_open(processor_state& s);
// The bottom line (row R-1) that status_line_show fills.
void bottom_line_open(processor_state& s);
// The version window (rows 0-3, columns 0-32) with its two centred lines.
void version_window_show(processor_state& s);
// The log window (rows) of the phase lines.
void log_window_open(processor_state& s);
// The status window (rows 5-19, columns 20-60) of a phase's steps.
void status_window_open(processor_state& s);

// The text of the version window's first line for this build.
std::string version_text();

// `text` into the log window, or into the status window, at its cursor.
void log_window_put(processor_state& s, std::string_view text = "\n");
void status_window_put(processor_state& s, std::string_view text = "\n");

// Message `number` into the log window and, as a debug line, the log.
void phase_line(processor_state& s, uint16_t number);
// Message `number` into the status window.
void status_put(processor_state& s, uint16_t number);

// Holds (true) or lets go (false) the status lines that go to a standard
// output that is not a terminal, so that one TIC's lines go out in one
// write; on a terminal the screen is drawn as before.
void status_lines_hold(processor_state& s, bool on);

// Redraws the bottom line: the configuration path (and, in the DOS
// build, the free memory).
void status_line_show(processor_state& s);
// The bottom line's text for this build.
std::string status_line_text(const processor_state& s);

}  // namespace tv
