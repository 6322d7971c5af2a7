// Pictures and the editing of one input field, shared by formatted input
// and, later, by forms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Mode bits of a field.
enum : unsigned {
  mode_upper = 0x0004,          // letters upper-cased as typed
  mode_numeric = 0x0010,        // only what a number holds
  mode_arrows_stay = 0x0100,    // Left and Right stay inside the field
  mode_left_justify = 0x0200,   // leading blanks cut from the result
  mode_right_justify = 0x0400,  // the result right-justified in the field
  mode_cut_trailing = 0x0800,   // trailing blanks cut from the result
  mode_required = 0x2000,       // an empty field is not accepted
  mode_display_only = 0x4000,   // shown, never edited
};

// One position of a picture: "*" any character, "9" a digit, sign or
// point, "#" a digit, "F" a file-name character, "W" as F with * and ?,
// "[abc]" one of the set; any other character stands as it is.
struct picture_slot {
  enum kind_t { any, number, digit, file_name, wildcard_name, one_of, literal } kind = any;
  std::string set;  // one_of: the characters; literal: the character
};

std::vector<picture_slot> picture_parse(std::string_view picture);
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
  // The field as shown: one character per position.
  const std::string& shown() const { return shown_; }
  // The result: the shown text with the mode's cutting and justifying.
  std::string text() const;
  int cursor() const { return cursor_; }
  int width() const { return static_cast<int>(slots_.size()); }
  int last_key() const { return last_key_; }

 private:
  bool editable(int pos) const;
  int next_editable(int from, int step) const;
  bool empty() const;

  std::vector<picture_slot> slots_;
  unsigned mode_;
  std::string shown_;
  int cursor_ = 0;
  bool insert_ = false;
  int last_key_ = 0;
};

}  // namespace tv
