// The checked template formatter.
#include "lib/format.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(FormatChecked, MatchesConversionsToTypedArguments) {
  struct Case {
    std::string tmpl;
    std::vector<FmtArg> args;
    std::string want;
  } cases[] = {
      {"%u:%u/%u.%u", {2u, 201u, 330u, 0u}, "2:201/330.0"},
      {"%-12.12s|", {"FILENAME_TOO_LONG.ZIP"}, "FILENAME_TOO|"},
      {"%9.9s|", {"1234"}, "     1234|"},
      {"%c File %s", {'\xFB', "TEST.ZIP"}, "\xFB File TEST.ZIP"},
      {"%d,%lu", {0, 2300u}, "0,2300"},
      {"%08lX", {0xCBF43926u}, "CBF43926"},
      {"TV%lX.TIC", {0x1A2Bu}, "TV1A2B.TIC"},
      {"%hd", {70000}, "4464"},  // a 16-bit conversion wraps as the 16-bit type does
      {"%5.2f", {0.15}, " 0.15"},
      {"%-*s|", {5, "ab"}, "ab   |"},
      {"100%%", {}, "100%"},
      {"%ld", {-5}, "-5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpl);
    EXPECT_EQ(format_checked(c.tmpl, c.args), c.want);
  }
}

TEST(FormatChecked, MissingMismatchedAndHostileConversionsStaySafe) {
  struct Case {
    std::string tmpl;
    std::vector<FmtArg> args;
    std::string want;
  } cases[] = {
      {"Area %s not found", {}, "Area  not found"},  // a missing argument gives an empty text
      {"%s and %s", {"one"}, "one and "},
      {"%n%s", {"x"}, "x"},                            // %n is refused and takes no argument
      {"%s", {42}, "42"},                              // a number for %s prints in decimal
      {"%d", {"17 apples"}, "17"},                     // a text for %d prints the number it begins with
      {"%s", {"%s%n%x"}, "%s%n%x"},                    // an argument is never a template
      {"%y%s", {"z"}, "%yz"},                          // an unknown conversion stays as text
      {"cut %", {}, "cut %"},
      {"%999999999d", {1}, std::string(4095, ' ') + "1"},  // widths are bounded
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpl);
    EXPECT_EQ(format_checked(c.tmpl, c.args), c.want);
  }
}

TEST(FormatChecked, VariadicHelperKeepsKinds) {
  EXPECT_EQ(fmt("%s %d %u %c", std::string("a"), -1, 7u, 'x'), "a -1 7 x");
}

}  // namespace
}  // namespace tv
