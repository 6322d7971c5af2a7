// PC key codes as the kit hands them out: scan code in the high byte,
// character in the low byte (0 for a function or cursor key).
#pragma once

namespace tv {

enum : int {
  key_none = 0,
  key_esc = 0x011B,
  key_enter = 0x1C0D,
  key_accept = 0x1C0A,  // Ctrl-Enter: accepts a form
  key_backspace = 0x0E08,
  key_tab = 0x0F09,
  key_shift_tab = 0x0F00,
  key_f1 = 0x3B00,
  key_f2 = 0x3C00,
  key_f3 = 0x3D00,
  key_f4 = 0x3E00,
  key_f5 = 0x3F00,
  key_f6 = 0x4000,
  key_f7 = 0x4100,
  key_f8 = 0x4200,
  key_f9 = 0x4300,
  key_f10 = 0x4400,
  key_f11 = 0x8500,
  key_f12 = 0x8600,
  key_shift_f1 = 0x5400,  // to Shift-F10 0x5D00
  key_ctrl_f1 = 0x5E00,   // to Ctrl-F10 0x6700
  key_alt_f1 = 0x6800,    // to Alt-F10 0x7100
  key_home = 0x4700,
  key_up = 0x4800,
  key_page_up = 0x4900,
  key_left = 0x4B00,
  key_right = 0x4D00,
  key_end = 0x4F00,
  key_down = 0x5000,
  key_page_down = 0x5100,
  key_insert = 0x5200,
  key_delete = 0x5300,
};

// The key code of a typed character as a PC keyboard (US layout) gives it:
// its scan code and the character (control characters as Ctrl+letter).
int key_from_char(unsigned char c);
// The code of Alt + a letter or digit (scan code, character 0), or 0.
int key_alt_of(unsigned char c);

// The character of a key code (its low byte).
inline unsigned char key_char(int key) { return static_cast<unsigned char>(key & 0xFF); }

}  // namespace tv
