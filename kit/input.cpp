// Waiting for keys, the yes/no question and formatted input.
#include "kit/input.h"

#include <cctype>

#include "kit/field.h"
#include "kit/kit_state.h"
#include "kit/window.h"

namespace tv {

using kit_detail::kit;

namespace {

// Keys are asked for only while the kit runs with a backend that can still deliver one. Once that
// ends, event_get answers Esc, and the loops of key_yes_no and input_formatted stop instead of
// waiting for ever. Both loops leave their outcome in the kit's shared error, which tells an
// escape from an answer.
bool keys_possible() {
  auto& k = kit();
  return k.running && k.backend && k.backend->keys_possible();
}

// A format split into the prompt shown before the field and its picture.
struct input_format {
  std::string prompt;
  std::string_view picture;
};

input_format input_format_split(std::string_view format) {
  input_format f;
  size_t i = 0;
  // Quoted parts in a row are joined into one prompt, and blanks after each are skipped: 'Age: '
  // 99 gives the prompt "Age: " and the picture "99". A missing closing quote makes the rest
  // prompt, leaving no picture.
  while (i < format.size() && format[i] == '\'') {
    size_t close = format.find('\'', i + 1);
    if (close == std::string_view::npos) close = format.size();
    f.prompt.append(format.substr(i + 1, close - i - 1));
    i = close + 1;
    while (i < format.size() && format[i] == ' ') ++i;
  }
  f.picture = i < format.size() ? format.substr(i) : std::string_view();
  return f;
}

}  // namespace

int event_get() {
  if (!keys_possible()) return key_esc;
  std::optional<int> key = kit_detail::key_next(-1);
  return key ? *key : key_esc;
}

int key_wait(int timeout_ms) {
  if (timeout_ms < 0) return event_get();
  // Waited in slices so that a long time-out still sees a key at once; a
  // time-out of 0 still looks once for a key already typed.
  constexpr int slice_ms = 100;
  int left = timeout_ms;
  auto& k = kit();
  while (k.running && k.backend && k.backend->time_passes()) {
    // A time-out of 250 is waited as 100, 100 and 50.
    int slice = left < slice_ms ? left : slice_ms;
    if (std::optional<int> key = kit_detail::key_next(slice)) return *key;
    left -= slice;
    if (left <= 0) break;
  }
  return key_none;
}

int key_yes_no(int default_answer) {
  int upper = std::toupper(default_answer);
  // Any default but Y or N becomes 0, and Enter is then ignored.
  int fallback = upper == 'N' || upper == 'Y' ? upper : 0;
  auto& k = kit();
  k.error = ui_error_none;
  while (keys_possible()) {
    int key = event_get();
    int c = std::toupper(key_char(key));
    if (key == key_enter && fallback) return fallback;
    if (key == key_esc && k.escape_allowed) {
      k.error = ui_error_escape;
      return 0;
    }
    if (c == 'Y' || c == 'N') return c;
  }
  // When no more keys can come, the default stands as the answer; without one the question counts
  // as escaped.
  if (!fallback) k.error = ui_error_escape;
  return fallback;
}

void escape_allow(bool allowed) { kit().escape_allowed = allowed; }

int input_formatted(std::string& buffer, std::string_view format, unsigned mode) {
  auto& k = kit();
  kit_detail::window* w = kit_detail::window_find(0);
  if (w) kit_detail::scroll_pending(*w);
  input_format f = input_format_split(format);
  field_editor editor(f.picture, mode, buffer);
  int row = w ? w->cur_row : 0, col = w ? w->cur_col : 0;
  uint8_t attr = w ? w->text_attr : 0x07;
  window_put_at(row, col, f.prompt, attr);
  col += static_cast<int>(f.prompt.size());
  cursor_push();
  int result = ui_error_escape;
  // Only accepting or cancelling ends the loop; a key that would leave the field just redraws it.
  // Drawing comes before the key test, so the field is shown even when no key can come.
  while (true) {
    window_put_at(row, col, editor.shown(), attr);
    cursor_show_at(row, col + editor.cursor());
    if (!keys_possible()) break;
    field_editor::outcome out = editor.key(event_get());
    if (out == field_editor::outcome::accepted) {
      // The caller's text changes only here, so an escape leaves it as it was.
      buffer = editor.text();
      result = ui_error_none;
      break;
    }
    if (out == field_editor::outcome::cancelled) break;
  }
  cursor_pop();
  k.error = result;
  return result;
}

}  // namespace tv
