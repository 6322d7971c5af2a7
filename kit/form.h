// Data-entry forms built from descriptor tables: labels, fields with
// pictures and mode bits, field hooks, a key hook, and the copy of the
// texts back to their owners only when the form is accepted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/field.h"

namespace tv {

// Form options.
enum : unsigned {
  form_enter_wraps = 0x0001,  // Enter on the last field goes to the first (else it accepts)
};

// Run when the cursor enters the field.
using field_enter_hook = std::function<void()>;
// Sees the field's text as it would be stored; 0 lets the cursor leave,
// any other value keeps it in the field.
using field_validate_hook = std::function<int(const std::string& text)>;
// Run whenever the cursor leaves the field: on a move, on accepting the
// form and on Esc.
using field_leave_hook = std::function<void()>;
// Sees every key first: reads it (event_get) and returns the key the form
// shall process (0: none).
using form_key_hook = std::function<int()>;

// Where a field's text comes from and where it goes: `get` is read when the
// form starts, `set` is called only when the form is accepted. A record's
// field is bound through the record's named accessors.
struct field_buffer {
  std::function<std::string()> get{};
  std::function<void(std::string_view)> set{};
};

// A buffer over a text the caller keeps.
field_buffer buffer_of(std::string& text);
// A buffer over a text field of a record (TV_REC_TEXT accessors).
template <class R>
field_buffer buffer_of(R& record, std::string (R::*get)() const, void (R::*set)(std::string_view)) {
  return {[&record, get] { return (record.*get)(); }, [&record, set](std::string_view t) { (record.*set)(t); }};
}

// One field of a form table. Positions are inside the form's window; the
// field is as wide as its picture. With `set_when_changed` an accepted form
// hands the field's text to its buffer only when the operator changed it
// (form_field::changed), so that a stored value the field cannot show
// whole (a text longer than the field, a number it shows another way)
// comes back as it was when the field is left alone.
struct form_field_entry {
  std::string label{};  // may be empty
  int label_row = 0, label_col = 0;
  field_buffer buffer{};
  int row = 0, col = 0;
  std::string picture{};
  field_enter_hook on_enter{};
  field_validate_hook validate{};
  field_leave_hook on_leave{};
  int number = 0;  // by which hooks find the field
  uint16_t help = 0;
  unsigned mode = 0;
  bool set_when_changed = false;
};

// A form: its fields in tab order, its key hook, options and colours.
struct form_table {
  std::vector<form_field_entry> fields{};
  form_key_hook key_hook{};  // none: keys come from event_get
  unsigned options = 0;
  uint8_t label_attr = 0x0B;
  uint8_t field_attr = 0x70;    // a field the cursor is not in
  uint8_t current_attr = 0x71;  // the field the cursor is in
  uint8_t display_attr = 0x78;  // a display-only field
};

// A field of a built form: its entry, its text as edited, and the text it
// was filled with when the form started (the buffer's text as the field
// shows it: cut to its width, justified by its mode).
struct form_field {
  form_field_entry entry;
  field_editor editor;
  std::string filled{};
  // True when the field's text differs from the one it was filled with;
  // a field retyped to the same text is unchanged.
  bool changed() const { return editor.text() != filled; }
};

// A form built from its table, ready to run.
struct form {
  form_key_hook key_hook;
  unsigned options = 0;
  uint8_t label_attr = 0, field_attr = 0, current_attr = 0, display_attr = 0;
  std::vector<form_field> fields;
  int current = -1;  // the field the cursor is in while the form runs
  int window = 0;    // the window the form runs in
};

enum class form_result { accepted, abandoned };

form form_from_table(const form_table& table);

// Runs the form in the active window from its first field that can be
// edited. Accepted by the accept key 0x1C0A (a key hook turns F10 into
// it), and by Enter on the last field unless form_enter_wraps: the current
// field's validator must pass and no required field may be blank; then the
// leave hook runs and every field that is not display-only hands its text
// to its buffer's `set` (a set_when_changed field only when it changed);
// ui_error is 0. After the run form_field::changed of each field tells
// what the operator changed (on either end). Esc (or no key that can come) runs
// the leave hook and abandons: no buffer is touched; ui_error is
// ui_error_escape. The accept key and F10 give the same result.
form_result form_run(form& f);

// The field numbered `number` of the innermost running form (the first of
// that number), or null when none runs or it has none.
form_field* form_field_find(int number);
// Whether the field numbered `number` of `f` (the first of that number)
// was changed; false when it has none.
bool form_field_changed(const form& f, int number);
// The field's text as it stands (one character per position).
std::string form_field_text(const form_field* field);
// Puts `text` into the field, cut to its width. False for a null field.
bool form_field_text_set(form_field* field, std::string_view text);

}  // namespace tv
