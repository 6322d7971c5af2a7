// The form engine: moving between fields, the field hooks, accepting and
// abandoning, and the field access of hooks.
#include "kit/form.h"

#include "kit/input.h"
#include "kit/kit.h"
#include "kit/kit_state.h"

namespace tv {

namespace {

// The forms running now, innermost last (a hook may run a form of its own).
std::vector<form*>& running_forms() {
  static std::vector<form*> forms;
  return forms;
}

bool no_key_can_come() {
  ui_backend* b = ui_backend_current();
  return !ui_running() || !b || !b->keys_possible();
}

bool can_stand_in(const form_field& f) { return !(f.entry.mode & mode_display_only); }

// The next field the cursor can stand in from `from` in direction `step`,
// wrapping round; -1 when there is none.
int field_step(const form& f, int from, int step) {
  int n = static_cast<int>(f.fields.size());
  for (int i = 1; i <= n; ++i) {
    int k = ((from + step * i) % n + n) % n;
    if (can_stand_in(f.fields[static_cast<size_t>(k)])) return k;
  }
  return -1;
}

int first_field(const form& f) { return f.fields.empty() ? -1 : field_step(f, -1, 1); }

int last_field(const form& f) { return f.fields.empty() ? -1 : field_step(f, 0, -1); }

void draw_labels(const form& f) {
  for (const form_field& fld : f.fields)
    if (!fld.entry.label.empty()) window_put_at(fld.entry.label_row, fld.entry.label_col, fld.entry.label, f.label_attr);
}

// Draws every field into the form's window (made active again: a hook may
// have opened and closed windows of its own) and puts the cursor.
void draw_fields(form& f) {
  if (!window_exists(f.window)) return;
  window_activate(f.window);
  for (size_t i = 0; i < f.fields.size(); ++i) {
    const form_field& fld = f.fields[i];
    uint8_t attr = !can_stand_in(fld) ? f.display_attr : static_cast<int>(i) == f.current ? f.current_attr : f.field_attr;
    window_put_at(fld.entry.row, fld.entry.col, fld.editor.shown(), attr);
  }
  if (f.current >= 0) {
    const form_field& cur = f.fields[static_cast<size_t>(f.current)];
    cursor_show_at(cur.entry.row, cur.entry.col + cur.editor.cursor());
  } else {
    cursor_hide();
  }
}

void enter(form& f, int index) {
  f.current = index;
  if (index < 0) return;
  form_field& fld = f.fields[static_cast<size_t>(index)];
  fld.editor.home();
  help_topic_set(fld.entry.help);
  if (fld.entry.on_enter) fld.entry.on_enter();
}

// The current field's validator; true when the cursor may leave.
bool validated(form& f) {
  if (f.current < 0) return true;
  form_field& fld = f.fields[static_cast<size_t>(f.current)];
  if (!fld.entry.validate) return true;
  return fld.entry.validate(fld.editor.text()) == 0;
}

// The cursor leaves the current field: justified, then its leave hook.
void leave(form& f) {
  if (f.current < 0) return;
  form_field& fld = f.fields[static_cast<size_t>(f.current)];
  fld.editor.justify();
  if (fld.entry.on_leave) fld.entry.on_leave();
}

void move_to(form& f, int index) {
  if (index < 0 || index == f.current) return;
  if (!validated(f)) return;
  leave(f);
  enter(f, index);
}

// True when the form may end accepted; otherwise the cursor stays in the
// refused field or goes to the first blank required one.
bool try_accept(form& f) {
  if (!validated(f)) return false;
  for (size_t i = 0; i < f.fields.size(); ++i) {
    const form_field& fld = f.fields[i];
    if ((fld.entry.mode & mode_required) && can_stand_in(fld) && fld.editor.blank()) {
      if (static_cast<int>(i) != f.current) {
        leave(f);
        enter(f, static_cast<int>(i));
      }
      return false;
    }
  }
  leave(f);
  return true;
}

enum class step { running, accepted, abandoned };

step form_key(form& f, int key) {
  switch (key) {
    case key_none: return step::running;
    case key_esc:
      leave(f);
      return step::abandoned;
    case key_accept: return try_accept(f) ? step::accepted : step::running;
    case key_enter:
      if (f.current == last_field(f) && !(f.options & form_enter_wraps))
        return try_accept(f) ? step::accepted : step::running;
      move_to(f, field_step(f, f.current, 1));
      return step::running;
    case key_tab:
    case key_down: move_to(f, field_step(f, f.current, 1)); return step::running;
    case key_shift_tab:
    case key_up: move_to(f, field_step(f, f.current, -1)); return step::running;
    default: break;
  }
  if (f.current < 0) return step::running;
  field_editor& ed = f.fields[static_cast<size_t>(f.current)].editor;
  if (ed.key(key) == field_editor::outcome::left_field)
    move_to(f, field_step(f, f.current, key == key_left ? -1 : 1));
  return step::running;
}

}  // namespace

field_buffer buffer_of(std::string& text) {
  return {[&text] { return text; }, [&text](std::string_view t) { text = std::string(t); }};
}

form form_from_table(const form_table& table) {
  form f;
  f.key_hook = table.key_hook;
  f.options = table.options;
  f.label_attr = table.label_attr;
  f.field_attr = table.field_attr;
  f.current_attr = table.current_attr;
  f.display_attr = table.display_attr;
  f.fields.reserve(table.fields.size());
  for (const form_field_entry& e : table.fields) f.fields.push_back(form_field{e, field_editor(e.picture, e.mode, "")});
  return f;
}

form_result form_run(form& f) {
  for (form_field& fld : f.fields) {
    fld.editor.set_text(fld.entry.buffer.get ? fld.entry.buffer.get() : std::string());
    fld.filled = fld.editor.text();
  }
  f.window = window_active();
  running_forms().push_back(&f);
  uint16_t topic = help_topic_current();
  cursor_push();
  draw_labels(f);
  enter(f, first_field(f));
  step s = step::running;
  while (s == step::running) {
    draw_fields(f);
    int key = key_esc;
    if (!no_key_can_come()) key = f.key_hook ? f.key_hook() : event_get();
    s = form_key(f, key);
  }
  if (s == step::accepted)
    for (form_field& fld : f.fields)
      if (can_stand_in(fld) && fld.entry.buffer.set && (!fld.entry.set_when_changed || fld.changed()))
        fld.entry.buffer.set(fld.editor.text());
  f.current = -1;
  draw_fields(f);
  running_forms().pop_back();
  cursor_pop();
  help_topic_set(topic);
  kit_detail::kit().error = s == step::accepted ? ui_error_none : ui_error_escape;
  return s == step::accepted ? form_result::accepted : form_result::abandoned;
}

form_field* form_field_find(int number) {
  if (running_forms().empty()) return nullptr;
  for (form_field& fld : running_forms().back()->fields)
    if (fld.entry.number == number) return &fld;
  return nullptr;
}

bool form_field_changed(const form& f, int number) {
  for (const form_field& fld : f.fields)
    if (fld.entry.number == number) return fld.changed();
  return false;
}

std::string form_field_text(const form_field* field) { return field ? field->editor.shown() : std::string(); }

bool form_field_text_set(form_field* field, std::string_view text) {
  if (!field) return false;
  field->editor.set_text(text);
  return true;
}

}  // namespace tv
