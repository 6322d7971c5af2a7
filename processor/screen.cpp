// The processor's windows.
#include "processor/screen.h"

#include "kit/kit.h"
#include "lib/environment.h"
#include "lib/host.h"
#include "lib/version.h"

namespace tv {

// Opens the processor's windows, keeps their handles in s.windows and writes message texts into
// them. Each put goes through the handle its open function stored, so the window has to be opened
// first; only the bottom line is checked for that. Rows count from 0 and the lower windows are
// placed from the screen height.
void desktop_open(processor_state& s) {
  s.windows.desktop = window_open(0, 0, screen_rows() - 1, screen_cols() - 1, border_none, 0, 0);
}

void bottom_line_open(processor_state& s) {
  int r = screen_rows();
  s.windows.bottom_line = window_open(r - 1, 0, r - 1, 79, border_none, 0x70, 0x71);
}

std::string version_text() {
  return fmt(build_is_dos() ? "TOLVAN Processor %s%s\n" : "TOLVAN/2 Processor %s%s\n", tolvan_version,
             tolvan_version_suffix);
}

// The frame leaves two of the four rows; the newline ending version_text() puts the second text on
// its own row.
void version_window_show(processor_state& s) {
  s.windows.version = window_open(0, 0, 3, 32, border_framed, 0x30, 0x3F);
  window_puts_centred_in(s.windows.version, version_text());
  window_puts_centred_in(s.windows.version, msg_line_get(0xEF05));
}

// Ends just above the bottom line: on 25 rows it takes rows 21 to 23.
void log_window_open(processor_state& s) {
  int r = screen_rows();
  s.windows.log = window_open(r - 4, 0, r - 2, 79, border_framed, 0x5E, 0x5F);
  // window_title takes no handle, so it follows its window_open directly.
  window_title(msg_text_get(0xEF41), 0x5E);
}

void status_window_open(processor_state& s) {
  s.windows.status = window_open(5, 20, 19, 60, border_framed, 0x1E, 0x1F);
  window_title(msg_text_get(0xEF42), 0x1E);
}

void log_window_put(processor_state& s, std::string_view text) { window_puts_in(s.windows.log, text); }

void status_window_put(processor_state& s, std::string_view text) { window_puts_in(s.windows.status, text); }

void phase_line(processor_state& s, uint16_t number) {
  std::string text = msg_line_get(number);
  log_window_put(s, text);
  // Passed as an argument, so a percent sign in the message is not read as a format.
  log_debug("%s", text);
}

void status_put(processor_state& s, uint16_t number) { status_window_put(s, msg_line_get(number)); }

void status_lines_hold(processor_state&, bool on) {
  if (ui_backend* b = ui_backend_current()) b->lines_hold(on);
}

std::string status_line_text(const processor_state& s) {
  std::string text = build_is_dos()
                         ? fmt("\n%-60.60s mem: %ldk", s.store.paths.config, static_cast<long>(heap_free_bytes() / 1024))
                         : fmt("\n%-50.50s", s.store.paths.config);
  // The leading newline counts too: with 640k free the DOS text has 1 + 60 + 6 + 4 = 71
  // characters.
  if (text.size() > 79) text.resize(79);  // the line's 80-byte buffer
  return text;
}

void status_line_show(processor_state& s) {
  if (s.windows.bottom_line) window_puts_in(s.windows.bottom_line, status_line_text(s));
}

}  // namespace tv
