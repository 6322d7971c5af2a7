// The checked template formatter.
#include "lib/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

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

// Conversions without flags, width or precision are written without
// printf; they must read as printf writes them, at the ends of each range.
TEST(FormatChecked, PlainConversionsReadAsPrintfWritesThem) {
  char want[160];
  for (int64_t v : {int64_t(0), int64_t(-1), int64_t(7), int64_t(65535), int64_t(65536), int64_t(-32769),
                    int64_t(INT64_MIN), int64_t(INT64_MAX)}) {
    SCOPED_TRACE(v);
    std::snprintf(want, sizeof want, "%lld|%hd|%hhd", static_cast<long long>(v), static_cast<short>(v),
                  static_cast<signed char>(v));
    EXPECT_EQ(fmt("%d|%hd|%hhd", v, v, v), want);
    const uint64_t u = static_cast<uint64_t>(v);
    std::snprintf(want, sizeof want, "%llu|%llx|%llX|%llo|%hu|%hx", static_cast<unsigned long long>(u),
                  static_cast<unsigned long long>(u), static_cast<unsigned long long>(u),
                  static_cast<unsigned long long>(u), static_cast<unsigned short>(u), static_cast<unsigned short>(u));
    EXPECT_EQ(fmt("%u|%x|%X|%o|%hu|%hx", u, u, u, u, u, u), want);
  }
  EXPECT_EQ(fmt("a%sb%sc", "", "text"), "abtextc");
  EXPECT_EQ(fmt("%s", 42), "42");  // a number for %s in decimal
  EXPECT_EQ(fmt("%d", "17 apples"), "17");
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
