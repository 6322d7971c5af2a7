// What every form of the system manager shares: the way a form is run
// (window, title, prompt, F10, the modified mark), the key hooks, the
// address and directory validators, the node-flag letters and the
// AKA-field protocol. An editor only fills a form_table and converts its
// texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/form.h"
#include "manager/manager_state.h"

namespace tv {

// Field modes of the manager's forms, by the names its form tables use.
enum : unsigned {
  sm_mode_standard = mode_upper | mode_arrows_stay | mode_cut_trailing,  // 0x904
  sm_mode_case_kept = mode_arrows_stay | mode_cut_trailing,
  sm_mode_numeric = sm_mode_standard | mode_numeric,
  sm_mode_right_justified = sm_mode_standard | mode_right_justify,
  sm_mode_display_only = sm_mode_standard | mode_display_only,
  // The FidoNet address fields: an address typed replaces the one shown,
  // so that 21:1/1 typed over 0:0/0.0 is not 21:1/10.
  sm_mode_address = sm_mode_standard | mode_first_key_replaces,
  // Every path and file field: case is part of a Linux path, so letters
  // keep it; with the picture sm_path_picture "/" and "\" both separate.
  sm_mode_path = sm_mode_case_kept,
};

// The width of the path and file fields (the stored texts hold 70
// characters and their NUL), and their picture.
constexpr size_t sm_directory_width = 70;
inline const std::string sm_path_picture(sm_directory_width, 'F');

// Where a form's window stands, what it is called and which debug lines
// it writes (0: none). A configuration form's accepting, by F10 or by the
// kit's own accept key, marks the configuration modified.
struct sm_form_spec {
  int top = 0, left = 0, bottom = 0, right = 0;
  uint16_t title = 0;  // the window title's message
  uint16_t debug_open = 0, debug_accepted = 0, debug_abandoned = 0;
  bool configuration = false;
  uint16_t prompt = 0xE000;  // the bottom-border prompt
};

// Runs `table` by the manager's conventions: the debug line, the window
// (framed, attributes 0x0A and 0x0B; kept off the status line of the
// bottom row) with its title, its prompt and a shadow, the status line redrawn, Enter on the last field back to the
// first; then the accepted or abandoned debug line, the window closed and
// the status line redrawn. The caller converts the texts after an
// accepted run; an abandoned one changed no buffer.
form_result sm_form_run(sm_state& s, const sm_form_spec& spec, form_table table);
// The same over a form the caller built (form_from_table) and keeps, so
// that it can ask afterwards which fields were changed
// (form_field_changed).
form_result sm_form_run(sm_state& s, const sm_form_spec& spec, form& f);

// A field of a manager form table: its label at (label_row, label_col),
// the field at (row, col) with its picture, buffer, help topic and mode;
// with `set_when_changed` its buffer is written only when the operator
// changed the field (so a stored value the field cannot show whole stays).
form_field_entry sm_field(std::string label, int label_row, int label_col, int row, int col, std::string picture,
                          field_buffer buffer, uint16_t help, unsigned mode, bool set_when_changed);

// The validators' window: `text` centred over rows 1 to 3, columns 1 to
// `right`, until a key.
void field_fault_show(int right, const std::string& text);

// The key hook of the configuration forms: F10 marks the configuration
// modified, redraws the status line and becomes the accept key 0x1C0A;
// every other key is returned unchanged.
int form_accept_key_hook(sm_state& s);
// A key hook for any form: F2 in an active AKA field opens the AKA list
// (aka_field_key), F10 becomes the accept key, marking the configuration
// modified when `marks_configuration` is set.
int aka_form_key_hook(sm_state& s, bool marks_configuration);

// The validator of the FidoNet address fields: 0 accepts; otherwise the
// 1-based position of the first fault (shown in a window until a key).
int16_t address_field_check(std::string_view text);
// The validator of the directory fields: 0 when the text is empty or
// names an existing directory, or the operator had the missing directory
// made (one level); 1 keeps the cursor in the field. With
// `width_with_separator` (the fields whose directory gets its separator
// added after the accept, sm_directory_width) a text that would not fit
// with its separator is refused first, with message 0xE050 until a key.
int16_t directory_field_check(std::string_view text, size_t width_with_separator = 0);
// What those fields do after the accept: the separator added by the rule
// of path_join ("/" for a text that holds "/" and no "\", else "\"; none
// after ":" or one already there, none to an empty text), unless the text
// would then be longer than `width`.
void directory_separator_add(std::string& text, size_t width = sm_directory_width);

// The range of a numeric field: numbers from `min` to `max` with at most
// `decimals` decimals (0: whole numbers).
struct number_range {
  double min = 0, max = 0;
  int decimals = 0;
};
// The number a numeric field's text holds: blanks around it, an optional
// sign, digits and at most range.decimals decimals after one point; an
// empty field holds 0. Nothing for any other text and for a number outside
// the range: a number is never wrapped or cut to fit its value.
std::optional<double> number_field_value(std::string_view text, const number_range& range);
// The validator of every numeric field: 0 when number_field_value reads
// the text; otherwise message 0xE051 with the range's ends in a window
// until a key, and 1 (the cursor stays in the field).
int16_t number_field_check(std::string_view text, const number_range& range);
// number_field_check as a field's validate hook.
field_validate_hook number_field_validator(number_range range);

// The letters of a node_flags value, in the order N S R O H C I V; N
// hides S and R, O hides H, C and I, and H hides C.
std::string node_flags_to_text(uint16_t flags);
// The node_flags value of a text's upper-case letters, by the same rule.
uint16_t node_flags_from_text(std::string_view text);

// Message `number` in place of the active window's bottom-border prompt.
void prompt_show(uint16_t number);

// The AKA-field protocol. The on-enter hook of AKA field `number`: the
// field's number is remembered (0 becomes 1) and the prompt says that F2
// lists the AKAs (`prompt`).
void aka_field_enter(sm_state& s, int number, uint16_t prompt = 0xE001);
// The on-leave hook (also run when the form is accepted or left from the
// field): the remembered number goes back into the field, whatever was
// typed, and the prompt is the form's again (`prompt`).
void aka_field_leave(sm_state& s, int number, uint16_t prompt = 0xE000);
// For a key hook that read `key`: F2 while an AKA field is active lets the
// operator pick an AKA into it (Esc in the list keeps the number). The key
// to hand on to the form, F2 included.
int aka_field_key(sm_state& s, int key);
// The enter and leave hooks of AKA field `number` set on a field entry.
void aka_field_hooks_set(sm_state& s, form_field_entry& e);

// The AKA number as its field shows it: unsigned, right-aligned in 6.
std::string aka_field_text(uint16_t number);

}  // namespace tv
