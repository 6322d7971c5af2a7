// Pictures and the editing of one field.
#include "kit/field.h"

#include <cctype>
#include <cstring>

#include "kit/keys.h"

namespace tv {

// A picture is turned into one slot per field position, and a text is then edited against those
// slots. slots_ and shown_ have the same length outside set_text, so one index serves both. Cursor
// moves go through next_editable, which passes over literal positions. key() takes one key at a
// time and says whether editing goes on or how it ended, while text() works out the result from
// shown_ without changing it. Leaving a field does not justify it: the caller does that with
// justify().
std::vector<picture_slot> picture_parse(std::string_view picture) {
  std::vector<picture_slot> slots;
  for (size_t i = 0; i < picture.size(); ++i) {
    picture_slot s;
    char c = picture[i];
    switch (c) {
      case '*': s.kind = picture_slot::any; break;
      case '9': s.kind = picture_slot::number; break;
      case '#': s.kind = picture_slot::digit; break;
      case 'F': s.kind = picture_slot::file_name; break;
      case 'W': s.kind = picture_slot::wildcard_name; break;
      case '<':
      case '[': {
        size_t close = picture.find(c == '<' ? '>' : ']', i + 1);
        // Brackets need at least one character between them to form a set. "[]" therefore gives
        // two literal slots, "[" and then "]", and an unclosed "<" stands for itself.
        if (close != std::string_view::npos && close > i + 1) {
          s.set = std::string(picture.substr(i + 1, close - i - 1));
          s.kind = s.set.size() == 1 ? picture_slot::literal : picture_slot::one_of;
          i = close;
          break;
        }
        s.kind = picture_slot::literal;
        s.set = std::string(1, c);
        break;
      }
      default:
        s.kind = picture_slot::literal;
        s.set = std::string(1, c);
    }
    slots.push_back(std::move(s));
  }
  return slots;
}

bool picture_accepts(const picture_slot& slot, unsigned char c) {
  // strchr also finds the terminating zero of its list, but the test against 0x20 has already
  // turned a zero character away.
  auto file_char = [](unsigned char ch) { return ch > 0x20 && ch != 0x7F && !std::strchr("*?;,=+<>|[]\"", ch); };
  switch (slot.kind) {
    case picture_slot::any: return c >= 0x20 && c != 0x7F;
    case picture_slot::number: return std::isdigit(c) || c == '-' || c == '+' || c == '.';
    case picture_slot::digit: return std::isdigit(c) != 0;
    case picture_slot::file_name: return file_char(c);
    case picture_slot::wildcard_name: return file_char(c) || c == '*' || c == '?';
    case picture_slot::one_of: return c && slot.set.find(static_cast<char>(c)) != std::string::npos;
    case picture_slot::literal: return false;
  }
  return false;
}

field_editor::field_editor(std::string_view picture, unsigned mode, std::string_view initial)
    : slots_(picture_parse(picture)), mode_(mode) {
  set_text(initial);
}

void field_editor::set_text(std::string_view text) {
  // Positions the text does not reach stay blank, and characters beyond the last position are
  // dropped.
  shown_.assign(slots_.size(), ' ');
  size_t from = 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].kind == picture_slot::literal) {
      // With the picture "99/99", both "1234" and "12/34" give "12/34": the slash comes from the
      // picture and is used up from the text only when it is there.
      shown_[i] = slots_[i].set[0];
      // A text that holds the literal (what text() gave back) steps over it.
      if (from < text.size() && text[from] == shown_[i]) ++from;
    } else if (from < text.size()) {
      // The character is stored without asking picture_accepts; the picture's rules apply to typed
      // keys only.
      shown_[i] = text[from++];
    }
  }
  home();
}

void field_editor::home() {
  cursor_ = next_editable(0, 1);
  // A field without an editable position keeps the cursor at 0, so key() has to test
  // editable(cursor_) before it writes.
  if (cursor_ < 0) cursor_ = 0;
  fresh_ = true;
}

bool field_editor::number_field() const {
  // Without this test an empty picture would count as a number field, since the loop would find
  // nothing against it.
  if (slots_.empty()) return false;
  for (const picture_slot& s : slots_)
    if (s.kind != picture_slot::digit && s.kind != picture_slot::number) return false;
  return true;
}

bool field_editor::has_literal() const {
  for (const picture_slot& s : slots_)
    if (s.kind == picture_slot::literal) return true;
  return false;
}

void field_editor::justify() {
  if (!(mode_ & (mode_left_justify | mode_right_justify)) || has_literal()) return;
  std::string t = text();
  // shown_ must keep one character per position, but text() may come back shorter. Left-justified
  // in four columns, " 12 " becomes "12 " and is padded to "12  ".
  if (t.size() < shown_.size()) t.append(shown_.size() - t.size(), ' ');
  shown_ = t.substr(0, shown_.size());
}

bool field_editor::editable(int pos) const {
  return pos >= 0 && pos < width() && slots_[static_cast<size_t>(pos)].kind != picture_slot::literal;
}

int field_editor::next_editable(int from, int step) const {
  // `from` itself is tried first, and a start outside the field gives -1, so callers may pass
  // cursor_ - 1 or cursor_ + 1 at either end.
  for (int p = from; p >= 0 && p < width(); p += step)
    if (editable(p)) return p;
  return -1;
}

bool field_editor::blank() const {
  for (int p = 0; p < width(); ++p)
    if (editable(p) && shown_[static_cast<size_t>(p)] != ' ') return false;
  return true;
}

bool field_editor::accepts(int pos, unsigned char c) const {
  const picture_slot& slot = slots_[static_cast<size_t>(pos)];
  bool numeric = (mode_ & mode_numeric) != 0;
  if (slot.kind != picture_slot::number && !numeric) return picture_accepts(slot, c);
  // A number: digits where the picture takes them; a sign at the field's
  // first position (in a numeric field also where only blanks stand
  // before it); a point once, where the picture is "9".
  bool takes = slot.kind == picture_slot::number || slot.kind == picture_slot::digit || picture_accepts(slot, c);
  // A numeric field takes a digit in any slot but a set that lacks it. A literal slot would pass
  // here too, so key() checks editable() before calling.
  if (std::isdigit(c)) return slot.kind != picture_slot::one_of || picture_accepts(slot, c);
  if (c == '+' || c == '-') {
    if (!takes) return false;
    if (pos == next_editable(0, 1)) return true;
    if (!numeric) return false;
    for (int p = 0; p < pos; ++p)
      if (editable(p) && shown_[static_cast<size_t>(p)] != ' ') return false;
    return true;
  }
  if (c == '.') {
    // In a numeric field other slots that take a point, such as "*", do so as "9" does, but "#"
    // still refuses it.
    if (slot.kind != picture_slot::number && !(numeric && slot.kind != picture_slot::digit && takes)) return false;
    // The position itself is left out so that a point can be typed over a point. Literal positions
    // are searched too, so a point in the picture counts as the one allowed.
    for (int p = 0; p < width(); ++p)
      if (p != pos && shown_[static_cast<size_t>(p)] == '.') return false;
    return true;
  }
  return false;
}

std::string field_editor::text() const {
  std::string t = shown_;
  // Right justification needs the trailing blanks gone before it pads on the left: "12  " shrinks
  // to "12" and ends as "  12". An all-blank field comes back at full width in that mode.
  if (mode_ & (mode_cut_trailing | mode_right_justify))
    while (!t.empty() && t.back() == ' ') t.pop_back();
  if (mode_ & (mode_left_justify | mode_right_justify)) {
    size_t first = t.find_first_not_of(' ');
    t.erase(0, first == std::string::npos ? t.size() : first);
  }
  if ((mode_ & mode_right_justify) && t.size() < shown_.size()) t = std::string(shown_.size() - t.size(), ' ') + t;
  return t;
}

field_editor::outcome field_editor::key(int key) {
  last_key_ = key;
  // Whatever key comes first ends the fresh state, even a refused one, so typing after an arrow
  // key edits the text in place.
  const bool fresh = fresh_;
  fresh_ = false;
  switch (key) {
    case key_esc: return outcome::cancelled;
    case key_enter:
    case key_accept:
      if ((mode_ & mode_required) && blank()) return outcome::editing;
      return outcome::accepted;
    case key_tab:
    case key_shift_tab:
    case key_up:
    case key_down: return outcome::left_field;
    default: break;
  }
  // Tested after the keys above, so that a display-only field can still be accepted, cancelled or
  // left.
  if (mode_ & mode_display_only) return outcome::editing;
  switch (key) {
    case key_left: {
      int p = next_editable(cursor_ - 1, -1);
      if (p >= 0) cursor_ = p;
      else if (!(mode_ & mode_arrows_stay)) return outcome::left_field;
      return outcome::editing;
    }
    case key_right: {
      int p = next_editable(cursor_ + 1, 1);
      if (p >= 0) cursor_ = p;
      else if (!(mode_ & mode_arrows_stay)) return outcome::left_field;
      return outcome::editing;
    }
    case key_home: {
      int p = next_editable(0, 1);
      if (p >= 0) cursor_ = p;
      return outcome::editing;
    }
    case key_end: {
      // End stops on the first blank after the text, ready for appending: in "AB   " it walks from
      // position 4 back to 2. A full field leaves the cursor on its last character.
      int p = next_editable(width() - 1, -1);
      while (p > 0 && shown_[static_cast<size_t>(p)] == ' ' && editable(p - 1) && shown_[static_cast<size_t>(p - 1)] == ' ') --p;
      if (p >= 0) cursor_ = p;
      return outcome::editing;
    }
    case key_insert: insert_ = !insert_; return outcome::editing;
    case key_delete:
    case key_backspace: {
      if (key == key_backspace) {
        int p = next_editable(cursor_ - 1, -1);
        if (p < 0) return outcome::editing;
        cursor_ = p;
      }
      if (!editable(cursor_)) return outcome::editing;
      // The characters after the cursor move one position left.
      int p = cursor_;
      // Only editable positions take part, so literals stay put: deleting the first character of
      // "12/34" gives "23/4 ".
      for (int q = next_editable(p + 1, 1); q >= 0; q = next_editable(q + 1, 1)) {
        shown_[static_cast<size_t>(p)] = shown_[static_cast<size_t>(q)];
        p = q;
      }
      shown_[static_cast<size_t>(p)] = ' ';
      return outcome::editing;
    }
    default: break;
  }
  unsigned char c = key_char(key);
  if (c < 0x20 || !editable(cursor_)) return outcome::editing;
  if (mode_ & mode_upper) c = static_cast<unsigned char>(std::toupper(c));
  if (fresh && (number_field() || (mode_ & mode_first_key_replaces))) {
    // The old text is blanked before the check because accepts() looks at it: with "1.50" shown,
    // its point would refuse a new one typed first. A refused character brings the old text back.
    std::string kept = shown_;
    shown_.assign(shown_.size(), ' ');
    if (!accepts(cursor_, c)) {
      shown_ = std::move(kept);
      return outcome::editing;
    }
  } else if (!accepts(cursor_, c)) {
    return outcome::editing;
  }
  if (insert_) {
    // The characters from the cursor on move one position right; the last falls off.
    std::vector<int> positions;
    for (int q = cursor_; q >= 0; q = next_editable(q + 1, 1)) positions.push_back(q);
    // Copying runs from the right end so that each character is moved before it is overwritten.
    // The list holds at least cursor_, already found editable, so size() - 1 cannot wrap.
    for (size_t i = positions.size() - 1; i > 0; --i)
      shown_[static_cast<size_t>(positions[i])] = shown_[static_cast<size_t>(positions[i - 1])];
  }
  shown_[static_cast<size_t>(cursor_)] = static_cast<char>(c);
  // After the last editable position the cursor stays there, and typing on does not leave the
  // field.
  int p = next_editable(cursor_ + 1, 1);
  if (p >= 0) cursor_ = p;
  return outcome::editing;
}

}  // namespace tv
