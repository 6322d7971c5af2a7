// The one formatter of printf templates (numbered messages and the
// programs' own texts): conversions are matched against typed arguments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tv {

// One argument of a template, with its kind kept.
class FmtArg {
 public:
  enum class Kind { integer, unsigned_integer, real, text };

  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
  FmtArg(T v) : kind_(Kind::integer), i_(v) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T>, int> = 0>
  FmtArg(T v) : kind_(Kind::unsigned_integer), u_(v) {}
  FmtArg(double v) : kind_(Kind::real), r_(v) {}
  FmtArg(float v) : kind_(Kind::real), r_(v) {}
  FmtArg(const char* v) : kind_(Kind::text), s_(v ? v : "") {}
  FmtArg(std::string_view v) : kind_(Kind::text), s_(v) {}
  FmtArg(const std::string& v) : kind_(Kind::text), s_(v) {}

  Kind kind() const { return kind_; }
  int64_t as_int() const;
  uint64_t as_unsigned() const;
  double as_real() const;
  std::string as_text() const;
  // The text of a text argument, without a copy.
  const std::string& text() const { return s_; }

 private:
  Kind kind_;
  int64_t i_ = 0;
  uint64_t u_ = 0;
  double r_ = 0;
  std::string s_;
};

// Formats `tmpl` with `args`. Supported: flags, width, precision (also
// `*`), the length letters h, l, ll, L, and d i u o x X c s f F e E g G p %.
// A conversion without an argument gives an empty text; %n is refused and
// gives nothing; a text argument for a number conversion prints as the
// number it begins with, a number for %s prints in decimal.
std::string format_checked(std::string_view tmpl, const std::vector<FmtArg>& args);

template <class... A>
std::string fmt(std::string_view tmpl, const A&... args) {
  return format_checked(tmpl, std::vector<FmtArg>{FmtArg(args)...});
}

// The leading number of `text` as atoi reads it: blanks skipped, an
// optional sign, digits up to the first other character, 0 for none.
long atoi_prefix(std::string_view text);

}  // namespace tv
