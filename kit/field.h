// Pictures and the editing of one input field, shared by formatted input
// and by forms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Mode bits of a field.
enum : unsigned {
  mode_upper = 0x0004,          // letters upper-cased as typed (also before a set is matched)
  mode_numeric = 0x0010,        // only what a number holds: digits, a leading sign, one point
  mode_arrows_stay = 0x0100,    // Left and Right stay inside the field
  mode_left_justify = 0x0200,   // leading blanks cut when the cursor leaves the field
  mode_right_justify = 0x0400,  // the text moved to the field's right end when the cursor leaves it
  mode_cut_trailing = 0x0800,   // trailing blanks cut from the result
  mode_required = 0x2000,       // an empty field is not accepted
  mode_display_only = 0x4000,   // shown, never edited; a form's cursor skips it
  // A character typed before any other key replaces the text shown, as it
  // does in a number field: for a field that holds one value (an address).
  mode_first_key_replaces = 0x1000,
};

// One position of a picture: "*" any printable character or a blank, "9"
// a digit (a sign at the field's first position, a point once), "#" a
// digit, "F" a file-name character (printable, no blank, none of
// * ? ; , = + < > | [ ] and the double quote; "/" is taken, since it
// separates a Linux path, as are "\" and ":"), "W" as F with * and ?, "<abc>" or
// "[abc]" one of the set. A set of one character, and any other
// character, stands in the field as it is and the cursor steps over it.
struct picture_slot {
  enum kind_t { any, number, digit, file_name, wildcard_name, one_of, literal } kind = any;
  std::string set;  // one_of: the characters; literal: the character
};

std::vector<picture_slot> picture_parse(std::string_view picture);
// Whether the slot's kind takes `c` anywhere in a field (the position
// rules of "9" and of numeric fields are the editor's).
bool picture_accepts(const picture_slot& slot, unsigned char c);

// The state of one field being edited: its positions, text and cursor.
class field_editor {
 public:
  enum class outcome { editing, accepted, cancelled, left_field };

  field_editor(std::string_view picture, unsigned mode, std::string_view initial);
  // Applies one key. Enter and 0x1C0A accept (unless a required field is
  // empty), Esc cancels; Tab, Shift-Tab, Up and Down leave the field (as do
  // Left and Right at its ends unless mode_arrows_stay).
  outcome key(int key);
  // Puts `text` into the positions (cut to the field, literals stepped
  // over as in the constructor); the cursor goes to the first position.
  void set_text(std::string_view text);
  // Applies the mode's left or right justification to the shown text, as
  // when the cursor leaves the field. Fields with literals are not moved.
  void justify();
  // The cursor to the first position that can be edited. The next key,
  // when it is a character typed into a number field (every position "#"
  // or "9") or a field of mode_first_key_replaces, replaces the text shown
  // instead of overtyping its first position: "     0" with "5" typed is
  // "5", not "5    0".
  void home();
  // The field as shown: one character per position.
  const std::string& shown() const { return shown_; }
  // The result: the shown text with the mode's cutting and justifying.
  std::string text() const;
  // True when every position that can be edited holds a blank.
  bool blank() const;
  int cursor() const { return cursor_; }
  int width() const { return static_cast<int>(slots_.size()); }
  unsigned mode() const { return mode_; }
  int last_key() const { return last_key_; }

 private:
  bool editable(int pos) const;
  int next_editable(int from, int step) const;
  bool accepts(int pos, unsigned char c) const;
  bool has_literal() const;
  bool number_field() const;

  std::vector<picture_slot> slots_;
  unsigned mode_;
  std::string shown_;
  int cursor_ = 0;
  bool insert_ = false;
  bool fresh_ = false;  // no key since home(): a typed number replaces the shown one
  int last_key_ = 0;
};

}  // namespace tv
