// Scan codes of the characters of a US PC keyboard.
#include "kit/keys.h"

#include <cctype>
#include <cstring>

namespace tv {
namespace {

// The scan code of an unshifted or shifted printable character, or 0.
int scan_of(unsigned char c) {
  static const char* const rows[] = {
      "1234567890-=", "!@#$%^&*()_+",   // scan 0x02..0x0D
      "qwertyuiop[]", "QWERTYUIOP{}",   // 0x10..0x1B
      "asdfghjkl;'`", "ASDFGHJKL:\"~",  // 0x1E..0x29
      "\\zxcvbnm,./", "|ZXCVBNM<>?",    // 0x2B..0x35
  };
  static const int first[] = {0x02, 0x02, 0x10, 0x10, 0x1E, 0x1E, 0x2B, 0x2B};
  if (c == ' ') return 0x39;
  for (int r = 0; r < 8; ++r) {
    const char* at = c ? std::strchr(rows[r], c) : nullptr;
    if (at) return first[r] + static_cast<int>(at - rows[r]);
  }
  return 0;
}

}  // namespace

int key_from_char(unsigned char c) {
  switch (c) {
    case 8:
    case 127: return key_backspace;
    case 9: return key_tab;
    case 10: return key_accept;
    case 13: return key_enter;
    case 27: return key_esc;
    default: break;
  }
  if (c >= 1 && c <= 26) return (scan_of(static_cast<unsigned char>('a' + c - 1)) << 8) | c;
  return (scan_of(c) << 8) | c;
}

int key_alt_of(unsigned char c) {
  if (!std::isalnum(c)) return 0;
  unsigned char lower = static_cast<unsigned char>(std::tolower(c));
  if (lower >= '1' && lower <= '9') return (0x78 + (lower - '1')) << 8;  // Alt-1 0x7800
  if (lower == '0') return 0x8100;
  return scan_of(lower) << 8;
}

}  // namespace tv
