// Macro replacement: one macro, the system macros, a text file in place.
#include "processor/macros.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace tv {
namespace {

TEST(MacroReplace, Table) {
  struct Case {
    const char* text;
    const char* macro;
    const char* value;
    size_t size;
    const char* want;
    bool ok;
  };
  const Case cases[] = {
      {"a @X@ b @X@", "@X@", "1", 256, "a 1 b 1", true},
      {"no macro here", "@X@", "1", 256, "no macro here", true},
      // A value holding its own macro is inserted once.
      {"<@X@>", "@X@", "[@X@]", 256, "<[@X@]>", true},
      // The result must stay below the size: 9 characters fit in 10 bytes, 10 do not.
      {"ab@X@", "@X@", "1234567", 10, "ab1234567", true},
      {"ab@X@", "@X@", "12345678", 10, "ab@X@", false},
      // The first fits, the second does not: it stays, and so does the rest.
      {"@X@@X@", "@X@", "abcd", 8, "abcd@X@", false},
      {"same", "@X@", "@X@", 4, "same", true},
      {"size 0", "@X@", "1", 0, "size 0", true},
      {"empty @X@", "", "1", 256, "empty @X@", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    EXPECT_EQ(macro_replace_all(text, c.macro, c.value, c.size), c.ok);
    EXPECT_EQ(text, c.want);
  }
}

system_macro_values sample_values() {
  system_macro_values v;
  v.sysop = "John Doe";
  v.board = "The Board";
  v.address = "2:201/330";
  v.date = "12-17-26";
  v.time = "09:05";
  v.processor = "TOLVAN 2.06 ";
  return v;
}

TEST(SystemMacros, EveryMacroInItsOrder) {
  std::string text = "@SYSOP@ of @BOARDNAME@ at @ADDRESS@ on @DATE@ @TIME@ (@PROCESSOR@) @DATE@";
  ASSERT_TRUE(system_macros_expand(text, 256, sample_values()));
  EXPECT_EQ(text, "John Doe of The Board at 2:201/330 on 12-17-26 09:05 (TOLVAN 2.06 ) 12-17-26");

  // A value that holds a later macro has it replaced too.
  system_macro_values v = sample_values();
  v.sysop = "@DATE@";
  text = "@SYSOP@";
  system_macros_expand(text, 256, v);
  EXPECT_EQ(text, "12-17-26");

  // An empty value removes the macro.
  v = sample_values();
  v.board.clear();
  text = "[@BOARDNAME@]";
  system_macros_expand(text, 256, v);
  EXPECT_EQ(text, "[]");

  EXPECT_FALSE(system_macros_expand(text, 0, v));
}

TEST(SystemMacros, A250CharacterTextTakesTheAddressOnlyWhenItFits) {
  system_macro_values v = sample_values();
  const std::string base = std::string(241, 'x') + "@ADDRESS@";  // 250 characters
  v.address = "2:201/330.1234";  // 255 characters in all: fits below 256
  std::string text = base;
  system_macros_expand(text, 256, v);
  EXPECT_EQ(text, std::string(241, 'x') + v.address);
  v.address = "2:201/330.12345";  // 256: does not
  text = base;
  system_macros_expand(text, 256, v);
  EXPECT_EQ(text, base);
}

TEST(TextFileExpand, RewritesInPlaceKeepingLineEnds) {
  test::TempDir dir;
  const std::string path = dir / "WELCOME.TXT";
  test::write_file(path, "Hello from @SYSOP@\r\nBoard: @BOARDNAME@\r\n\r\nlast line @DATE@");
  ASSERT_TRUE(text_file_expand(path, sample_values()));
  EXPECT_EQ(test::read_file(path), "Hello from John Doe\r\nBoard: The Board\r\n\r\nlast line 12-17-26");

  test::write_file(path, "");
  ASSERT_TRUE(text_file_expand(path, sample_values()));
  EXPECT_EQ(test::read_file(path), "");
}

TEST(TextFileExpand, ALongLineIsExpandedInPieces) {
  test::TempDir dir;
  const std::string path = dir / "LONG.TXT";
  // The first piece holds 511 characters; the macro in the second is replaced there.
  std::string line = std::string(511, 'a') + "@TIME@\r\n";
  test::write_file(path, line);
  ASSERT_TRUE(text_file_expand(path, sample_values()));
  EXPECT_EQ(test::read_file(path), std::string(511, 'a') + "09:05\r\n");
}

TEST(TextFileExpand, AFailureLeavesTheFileAsItWas) {
  test::TempDir dir;
  test::IoFailGuard guard;
  const std::string path = dir / "RESP.TXT";
  test::write_file(path, "@SYSOP@\r\n");
  EXPECT_FALSE(text_file_expand(dir / "MISSING.TXT", sample_values()));
  io_fail(IoOp::rename, "RESP.TXT");
  EXPECT_FALSE(text_file_expand(path, sample_values()));
  EXPECT_EQ(test::read_file(path), "@SYSOP@\r\n");
  io_fail_clear();
  io_fail(IoOp::read, "RESP.TXT");
  EXPECT_FALSE(text_file_expand(path, sample_values()));
  EXPECT_EQ(test::read_file(path), "@SYSOP@\r\n");
  // Nothing is left beside it.
  EXPECT_EQ(test::read_file(path).size(), 9u);
}

}  // namespace
}  // namespace tv
