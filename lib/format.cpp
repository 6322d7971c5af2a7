// The checked printf-template formatter.
#include "lib/format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace tv {

// Formats printf-style templates from typed arguments, so that an argument of an unexpected kind
// is converted instead of misread. format_checked scans the template once from left to right,
// copies literal text, parses each conversion and takes the next argument for it. Plain integers
// and texts go straight to the output through plain_append; the others are padded by pad_text or
// sent to snprintf with a rebuilt specification that fits the C++ type passed. The functions share
// no state: a cursor local to format_checked decides which argument comes next.
int64_t FmtArg::as_int() const {
  switch (kind_) {
    case Kind::integer: return i_;
    case Kind::unsigned_integer: return static_cast<int64_t>(u_);
    case Kind::real: return static_cast<int64_t>(r_);
    case Kind::text: return std::strtoll(s_.c_str(), nullptr, 10);
  }
  return 0;
}

uint64_t FmtArg::as_unsigned() const {
  switch (kind_) {
    case Kind::integer: return static_cast<uint64_t>(i_);
    case Kind::unsigned_integer: return u_;
    // The detour through int64_t makes a negative real wrap as a negative integer does (-1.0 gives
    // 2^64 - 1); converting it directly to an unsigned type would be undefined.
    case Kind::real: return static_cast<uint64_t>(static_cast<int64_t>(r_));
    case Kind::text: return std::strtoull(s_.c_str(), nullptr, 10);
  }
  return 0;
}

double FmtArg::as_real() const {
  switch (kind_) {
    case Kind::integer: return static_cast<double>(i_);
    case Kind::unsigned_integer: return static_cast<double>(u_);
    case Kind::real: return r_;
    case Kind::text: return std::strtod(s_.c_str(), nullptr);
  }
  return 0;
}

std::string FmtArg::as_text() const {
  switch (kind_) {
    case Kind::integer: return std::to_string(i_);
    case Kind::unsigned_integer: return std::to_string(u_);
    // Prints six decimals, as %f does: 1.5 becomes "1.500000".
    case Kind::real: return std::to_string(r_);
    case Kind::text: return s_;
  }
  return {};
}

namespace {

// `spec` must hold exactly one conversion whose length letters match T, as nothing checks it here.
// Up to 255 characters fit the stack buffer; for a longer result the first call still returns the
// full length, which sizes the string for a second call.
template <class T>
std::string snprintf_one(const std::string& spec, T value) {
  char small[256];
  int n = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
  // One byte more than the text, for the NUL that snprintf writes; the resize below drops it.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  big.resize(n);
  return big;
}

// Width and precision applied to a text, as %s does.
std::string pad_text(std::string text, bool left, int width, int precision) {
  // The cut comes before the padding: "abcdef" with width 5 and precision 3 gives two blanks and
  // "abc". A precision of -1 means none, while 0 empties the text.
  if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text.resize(precision);
  if (width > 0 && text.size() < static_cast<size_t>(width)) {
    std::string fill(width - text.size(), ' ');
    text = left ? text + fill : fill + text;
  }
  return text;
}

// Appends a conversion without flags, width or precision: %s, %c and the
// integers, as printf writes them. False for the others.
bool plain_append(std::string& out, char conv, int h, const FmtArg& a) {
  // The longest result is a 64-bit value in octal, 22 digits, so to_chars cannot run out of room.
  char buf[24];
  std::to_chars_result r{};
  switch (conv) {
    case 's':
      // text() is empty for a number, so a number given to %s goes back to the caller, which
      // converts it with as_text.
      if (a.kind() != FmtArg::Kind::text) return false;
      out += a.text();
      return true;
    case 'd':
    case 'i': {
      int64_t v = a.as_int();
      // One h keeps the low 16 bits and two keep 8, as printf does: 70000 under %hd prints 4464.
      if (h == 1) v = static_cast<int16_t>(v);
      if (h >= 2) v = static_cast<int8_t>(v);
      r = std::to_chars(buf, buf + sizeof buf, v);
      break;
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
      uint64_t v = a.as_unsigned();
      if (h == 1) v = static_cast<uint16_t>(v);
      if (h >= 2) v = static_cast<uint8_t>(v);
      r = std::to_chars(buf, buf + sizeof buf, v, conv == 'u' ? 10 : conv == 'o' ? 8 : 16);
      // to_chars writes hexadecimal digits in lower case only.
      if (conv == 'X')
        for (char* p = buf; p < r.ptr; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
      break;
    }
    default: return false;
  }
  out.append(buf, r.ptr);
  return true;
}

}  // namespace

std::string format_checked(std::string_view tmpl, const std::vector<FmtArg>& args) {
  std::string out;
  out.reserve(tmpl.size() + 16 * args.size());
  size_t next = 0;
  auto take = [&]() -> const FmtArg* { return next < args.size() ? &args[next++] : nullptr; };

  size_t i = 0;
  while (i < tmpl.size()) {
    if (tmpl[i] != '%') {
      const size_t end = std::min(tmpl.find('%', i), tmpl.size());
      out.append(tmpl.substr(i, end - i));
      i = end;
      continue;
    }
    // Remembers the percent sign, so that an unknown or cut-off conversion can be copied out
    // whole.
    size_t start = i++;
    if (i < tmpl.size() && tmpl[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::string flags;
    while (i < tmpl.size() && std::string_view("-+ #0").find(tmpl[i]) != std::string_view::npos) flags += tmpl[i++];
    int width = -1;
    // Set when a star finds no argument left; the conversion then prints nothing.
    bool missing = false;
    if (i < tmpl.size() && tmpl[i] == '*') {
      ++i;
      const FmtArg* a = take();
      if (a) width = static_cast<int>(a->as_int());
      else missing = true;
      // A negative star width means left-justified, as in printf: -8 acts as the flag '-' with
      // width 8.
      if (width < 0 && a) {
        flags += '-';
        width = -width;
      }
    } else {
      while (i < tmpl.size() && tmpl[i] >= '0' && tmpl[i] <= '9') {
        width = (width < 0 ? 0 : width) * 10 + (tmpl[i++] - '0');
        // The cap keeps a long run of digits from overflowing the int; the largest value before it
        // applies is 40969.
        if (width > 4096) width = 4096;
      }
    }
    int precision = -1;
    if (i < tmpl.size() && tmpl[i] == '.') {
      ++i;
      // A point without digits is precision 0, so "%.s" prints nothing.
      precision = 0;
      if (i < tmpl.size() && tmpl[i] == '*') {
        ++i;
        const FmtArg* a = take();
        if (a) precision = static_cast<int>(a->as_int());
        else missing = true;
        if (precision < 0) precision = -1;
      } else {
        while (i < tmpl.size() && tmpl[i] >= '0' && tmpl[i] <= '9') {
          precision = precision * 10 + (tmpl[i++] - '0');
          if (precision > 4096) precision = 4096;
        }
      }
    }
    // Only h changes the value printed. The other length letters are skipped, since the arguments
    // already hold 64-bit integers or a double.
    int h = 0;
    while (i < tmpl.size() && std::string_view("hlLqjzt").find(tmpl[i]) != std::string_view::npos) {
      if (tmpl[i] == 'h') ++h;
      ++i;
    }
    if (i >= tmpl.size()) {  // a template cut in a conversion: keep it as text
      out.append(tmpl.substr(start));
      break;
    }
    char conv = tmpl[i++];
    if (conv == 'n') continue;  // refused: writes nothing, takes no argument
    // Tested before an argument is taken, so an unknown letter does not shift the arguments of the
    // conversions after it.
    if (std::string_view("diuoxXcsfFeEgGp").find(conv) == std::string_view::npos) {
      out.append(tmpl.substr(start, i - start));  // unknown: left as it stands
      continue;
    }
    const FmtArg* a = take();
    if (!a || missing) continue;

    // A plain conversion, the most common, needs no printf.
    if (flags.empty() && width < 0 && precision < 0 && plain_append(out, conv, h, *a)) continue;
    // Stars are replaced by their numbers here, so snprintf needs only the value itself: "%-*d"
    // with 6 and 42 becomes "%-6" followed by the 64-bit form of d.
    std::string spec = "%" + flags;
    if (width >= 0) spec += std::to_string(width);
    if (precision >= 0) spec += "." + std::to_string(precision);
    bool left = flags.find('-') != std::string::npos;
    switch (conv) {
      case 'd':
      case 'i': {
        int64_t v = a->as_int();
        if (h == 1) v = static_cast<int16_t>(v);
        if (h >= 2) v = static_cast<int8_t>(v);
        out += snprintf_one(spec + PRId64, v);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        uint64_t v = a->as_unsigned();
        if (h == 1) v = static_cast<uint16_t>(v);
        if (h >= 2) v = static_cast<uint8_t>(v);
        const char* len = conv == 'u' ? PRIu64 : conv == 'o' ? PRIo64 : conv == 'x' ? PRIx64 : PRIX64;
        out += snprintf_one(spec + len, v);
        break;
      }
      case 'p':
        out += snprintf_one(spec + PRIx64, a->as_unsigned());
        break;
      case 'c': {
        // A text gives its first character and a number its character code. An empty text or code
        // 0 adds no character, only the padding.
        char ch = a->kind() == FmtArg::Kind::text ? (a->as_text().empty() ? '\0' : a->as_text()[0])
                                                  : static_cast<char>(a->as_int());
        out += pad_text(ch ? std::string(1, ch) : std::string(), left, width, -1);
        break;
      }
      case 's':
        out += pad_text(a->as_text(), left, width, precision);
        break;
      default:
        // Only the e, f and g families get here. Their length letters were dropped, so snprintf
        // expects the plain double that as_real returns.
        out += snprintf_one(spec + conv, a->as_real());
        break;
    }
  }
  return out;
}

long atoi_prefix(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // After 12 significant digits the rest are read but not added, which keeps the value below
    // 10^12: "1234567890123" gives 123456789012.
    if (value < 100000000000L) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

}  // namespace tv
