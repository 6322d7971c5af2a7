// The shared form helpers of the system manager.
#include "manager/forms.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "kit/convert.h"
#include "kit/input.h"
#include "kit/kit.h"
#include "lib/host.h"
#include "lib/paths.h"
#include "manager/aka_pick.h"
#include "manager/screen.h"

namespace tv {

form_field_entry sm_field(std::string label, int label_row, int label_col, int row, int col, std::string picture,
                          field_buffer buffer, uint16_t help, unsigned mode, bool set_when_changed) {
  form_field_entry e;
  e.label = std::move(label);
  e.label_row = label_row;
  e.label_col = label_col;
  e.buffer = std::move(buffer);
  e.row = row;
  e.col = col;
  e.picture = std::move(picture);
  e.help = help;
  e.mode = mode;
  e.set_when_changed = set_when_changed;
  return e;
}

// Blocks until a key comes, then removes its window, so a validator can call it while the form
// stays open below.
void field_fault_show(int right, const std::string& text) {
  int handle = window_open(1, 1, 3, right, border_message, 0x40, 0x4F);
  window_puts_centred(text);
  key_wait(-1);
  window_close(handle);
}

// Builds a form that lives only for this call. A caller that needs the form afterwards uses the
// overload that takes a form by reference.
form_result sm_form_run(sm_state& s, const sm_form_spec& spec, form_table table) {
  form f = form_from_table(table);
  return sm_form_run(s, spec, f);
}

namespace {

// A form window that would reach the status line on the bottom row (the
// area form on a screen of 24 rows) ends above it when every field and
// label keeps its row, else moves up.
void form_rows_place(const form& f, int& top, int& bottom) {
  // Rows count from 0 and the last one holds the status line: on 24 rows that is row 23, so a
  // window may end at row 22 at most.
  const int last = screen_rows() - 2;
  if (bottom <= last) return;
  int used = 0;
  for (const form_field& fld : f.fields) used = std::max({used, fld.entry.row, fld.entry.label_row});
  // Shortening is tried first because it leaves the fields where they are. With top 2 and last 22
  // it works while the lowest field or label row is at most 18.
  if (used <= last - top - 2) {
    bottom = last;
    return;
  }
  // The window moves up by as much as it overshoots: top 4 and bottom 24 with last 22 become 2 and
  // 22. At row 0 it stops moving and loses height instead.
  top = std::max(0, top - (bottom - last));
  bottom = last;
}

}  // namespace

form_result sm_form_run(sm_state& s, const sm_form_spec& spec, form& f) {
  if (spec.debug_open) log_debug("%s", msg_text_get(spec.debug_open));
  int top = spec.top, bottom = spec.bottom;
  form_rows_place(f, top, bottom);
  int handle = window_open(top, spec.left, bottom, spec.right, border_framed, 0x0A, 0x0B);
  // Without a window the form is not run, and the caller sees the same result as after an abandon.
  if (handle < 0) return form_result::abandoned;
  if (spec.title) window_title(msg_text_get(spec.title), 0x0A);
  window_message(msg_text_get(spec.prompt));
  window_shadow();
  status_line_show(s);
  // The option is set in the caller's own form and stays set after the return.
  f.options |= form_enter_wraps;
  form_result result = form_run(f);
  if (result == form_result::accepted) {
    if (spec.configuration) s.config_modified = true;
    if (spec.debug_accepted) log_debug("%s", msg_text_get(spec.debug_accepted));
  } else if (spec.debug_abandoned) {
    log_debug("%s", msg_text_get(spec.debug_abandoned));
  }
  // Field hooks can open windows of their own, so the form's window is made active again before
  // its message is cleared.
  window_activate(handle);
  window_message("");
  window_close(handle);
  status_line_show(s);
  return result;
}

namespace {

// Turns F10 into the accept key and passes other keys through unchanged. The status line is
// redrawn when the modified mark is set.
int accept_key(sm_state& s, int key, bool marks_configuration) {
  if (key != key_f10) return key;
  if (marks_configuration) {
    s.config_modified = true;
    status_line_show(s);
  }
  return key_accept;
}

// The qualification is needed: inside this namespace the plain name finds only this overload and
// hides the one that takes text.
void field_fault_show(int right, uint16_t number) { tv::field_fault_show(right, msg_text_get(number)); }

std::string range_end_text(double v, int decimals) { return fmt("%.*f", decimals, v); }

}  // namespace

int form_accept_key_hook(sm_state& s) { return accept_key(s, event_get(), true); }

int aka_form_key_hook(sm_state& s, bool marks_configuration) {
  // The AKA field sees the key first, so F2 can open the list. It hands the key back unchanged,
  // and F10 therefore still reaches accept_key.
  return accept_key(s, aka_field_key(s, event_get()), marks_configuration);
}

int16_t address_field_check(std::string_view text) {
  log_debug(msg_text_get(0xED2B), text);
  bool colon = false, slash = false;
  size_t examined = 0;
  int16_t fault = 0;
  for (char c : text) {
    ++examined;
    if (c == ':') colon = true;
    else if (c == '/') slash = true;
    else if (c != ' ' && c != '.' && !(c >= '0' && c <= '9')) {
      fault = static_cast<int16_t>(examined);
      break;
    }
  }
  // The result is 0 or a position counted from 1. "1:2/3x" gives 6, the place of the x. A missing
  // colon or slash takes precedence and gives one past the characters examined: "1:23" gives 5 and
  // an empty text 1.
  if (!colon || !slash) fault = static_cast<int16_t>(examined + 1);
  if (fault) {
    field_fault_show(60, 0xE018);
    log_debug("%s\n", msg_text_get(0xE018));
  }
  return fault;
}

int16_t directory_field_check(std::string_view text, size_t width_with_separator) {
  log_debug(msg_text_get(0xED2D), text);
  // An empty field, or one of blanks only, names no directory.
  if (text.find_first_not_of(' ') == std::string_view::npos) return 0;
  std::string with_separator(text);
  path_add_separator(with_separator);
  // The length is tested with the separator because directory_separator_add may append it later:
  // at a width of 40, a 40-character path without one is refused. A width of 0 turns the test off.
  if (width_with_separator && with_separator.size() > width_with_separator) {
    field_fault_show(60, 0xE050);
    return 1;
  }
  std::string dir(text);
  path_strip_separator(dir);
  // A root ("\" or "/") is stripped to nothing and stands as it was typed.
  const std::string& tested = dir.empty() ? std::string(text) : dir;
  if (path_is_dir(tested)) return 0;
  int handle = window_open(1, 1, 3, 60, border_message, 0x40, 0x4F);
  window_puts_centred(msg_text_get(0xE01A));
  int answer = key_yes_no(0);
  window_close(handle);
  if (answer != 'Y') return 1;
  // mkdir makes one level only, so a missing parent directory ends in the failure window and the
  // field is refused. The umask can narrow the 0755.
  if (::mkdir(path_resolve(tested).c_str(), 0755) != 0) {
    log_debug("%s", msg_text_get(0xED2E));
    field_fault_show(76, 0xE01B);
    return 1;
  }
  log_debug("%s", msg_text_get(0xED2F));
  return 0;
}

void directory_separator_add(std::string& text, size_t width) {
  std::string added = text;
  path_add_separator(added);
  // A text that would grow past the width is left without its separator and is not cut.
  if (added.size() <= width) text = added;
}

std::optional<double> number_field_value(std::string_view text, const number_range& range) {
  size_t i = 0, n = text.size();
  auto blanks = [&] {
    while (i < n && text[i] == ' ') ++i;
  };
  blanks();
  bool negative = false;
  // At most one sign is taken, and it must touch the number: "+ 5" is refused because the blank
  // ends the digit loop early.
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  int decimals = -1;  // -1: no point seen
  for (; i < n; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      if (decimals >= 0) ++decimals;
    } else if (c == '.' && decimals < 0) {
      digits += c;
      decimals = 0;
    } else {
      break;
    }
  }
  blanks();
  // Everything but outer blanks must have been consumed. Without a point `decimals` is -1 and
  // passes for whole-number ranges; "12." has 0 decimals and passes there too, while "12.5" does
  // not.
  if (i != n || decimals > range.decimals) return std::nullopt;  // a sign inside, a letter, a second point
  bool has_digit = digits.find_first_of("0123456789") != std::string::npos;
  // A blank field counts as 0 and still has to lie in the range, but a lone sign or point is no
  // number.
  if (!has_digit && (negative || decimals >= 0 || text.find('+') != std::string_view::npos)) return std::nullopt;
  double value = has_digit ? std::strtod(digits.c_str(), nullptr) : 0;
  if (negative) value = -value;
  if (value < range.min || value > range.max) return std::nullopt;
  return value;
}

int16_t number_field_check(std::string_view text, const number_range& range) {
  if (number_field_value(text, range)) return 0;
  // The limits are printed with the decimals the field allows, so a minimum of 0 with two decimals
  // reads 0.00.
  std::string low = range_end_text(range.min, range.decimals), high = range_end_text(range.max, range.decimals);
  log_debug(msg_text_get(0xED90), text, low, high);
  field_fault_show(60, fmt(msg_text_get(0xE051), low, high));
  return 1;
}

field_validate_hook number_field_validator(number_range range) {
  // The range is captured by value, so the hook stays valid after the caller's range is gone.
  return [range](const std::string& text) { return static_cast<int>(number_field_check(text, range)); };
}

std::string node_flags_to_text(uint16_t flags) {
  std::string t;
  // N suppresses S and R, O suppresses H, C and I, and H wins over C. For example 0x183 gives NIV,
  // its 0x002 being hidden by N, and 0x066 gives SRH.
  if (flags & 0x001) {
    t += 'N';
  } else {
    if (flags & 0x002) t += 'S';
    if (flags & 0x004) t += 'R';
  }
  if (flags & 0x010) {
    t += 'O';
  } else {
    if (flags & 0x040) t += 'H';
    else if (flags & 0x020) t += 'C';
    if (flags & 0x080) t += 'I';
  }
  if (flags & 0x100) t += 'V';
  return t;
}

uint16_t node_flags_from_text(std::string_view text) {
  // Only the presence of a letter counts, not its place or repetition, and unknown or lower-case
  // letters are ignored. The precedence is that of node_flags_to_text: "VHCS" gives 0x142, which
  // is shown again as SHV.
  auto has = [&](char c) { return text.find(c) != std::string_view::npos; };
  uint16_t flags = 0;
  if (has('N')) {
    flags |= 0x001;
  } else {
    if (has('S')) flags |= 0x002;
    if (has('R')) flags |= 0x004;
  }
  if (has('O')) {
    flags |= 0x010;
  } else {
    if (has('H')) flags |= 0x040;
    else if (has('C')) flags |= 0x020;
    if (has('I')) flags |= 0x080;
  }
  if (has('V')) flags |= 0x100;
  return flags;
}

std::string aka_field_text(uint16_t number) { return uint_to_text(number, 6); }

void prompt_show(uint16_t number) {
  window_message("");
  window_message(msg_text_get(number));
}

void aka_field_enter(sm_state& s, int number, uint16_t prompt) {
  form_field* field = form_field_find(number);
  if (!field) return;
  auto value = static_cast<uint16_t>(text_to_uint(form_field_text(field)));
  // A nonzero value marks the AKA field as active for aka_field_key, so an empty or 0 field is
  // remembered as 1.
  s.aka_field_value = value ? value : 1;
  s.aka_field_number = number;
  prompt_show(prompt);
}

void aka_field_leave(sm_state& s, int number, uint16_t prompt) {
  // The number held in s, from the entry or the last pick, is what stays in the field, not the
  // text found there now. Clearing both values afterwards makes F2 pass through in other fields.
  if (s.aka_field_value) form_field_text_set(form_field_find(number), aka_field_text(s.aka_field_value));
  s.aka_field_value = 0;
  s.aka_field_number = 0;
  prompt_show(prompt);
}

int aka_field_key(sm_state& s, int key) {
  if (key != key_f2 || !s.aka_field_value) return key;
  // Value and number are kept in locals across the pick and put back after it, since both live in
  // the shared state. Leaving the list without a choice keeps the old number.
  uint16_t remembered = s.aka_field_value;
  int number = s.aka_field_number;
  uint16_t picked = aka_pick(s);
  s.aka_field_value = picked ? picked : remembered;
  s.aka_field_number = number;
  if (picked) form_field_text_set(form_field_find(number), aka_field_text(picked));
  return key;
}

void aka_field_hooks_set(sm_state& s, form_field_entry& e) {
  // The number is copied because the entry may be moved or destroyed before the hooks run; s is
  // held by reference and must outlive them.
  int number = e.number;
  e.on_enter = [&s, number] { aka_field_enter(s, number); };
  e.on_leave = [&s, number] { aka_field_leave(s, number); };
}

}  // namespace tv
