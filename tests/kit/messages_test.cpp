// The message file reader: its format, the search for the file, and the
// file the build assembles.
#include "kit/messages.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace tv {
namespace {

// The loaded messages belong to the reader and not to the fixture, so they would last into the
// next test; the unload after each one prevents that.
class MessagesTest : public ::testing::Test {
 protected:
  void TearDown() override { msg_file_unload(); }
  test::TempDir dir;
};

TEST_F(MessagesTest, NoFileGivesTheFixedError) {
  // Makes the test independent of anything loaded earlier. With no file at all the text is the
  // same fixed one and names no number, unlike the "Message E203 Not Found" a loaded file gives.
  msg_file_unload();
  EXPECT_EQ(msg_text_get(0xE200), "Error: No Default Message File Found");
  EXPECT_FALSE(help_topic_get(1));
}

TEST_F(MessagesTest, ReadsMessagesEscapesAndHelpTopics) {
  // Line ends are mixed on purpose, CR LF and bare LF, and neither may show in a text. A number
  // may be in lower case, and blanks may follow the closing quote. In E202, \376 and \101 are
  // octal, for 0xFE and 'A', while \xFA is hexadecimal. The %d stays as it is, since reading
  // formats nothing.
  test::write_file(dir / "T.HLP",
                   "; a comment\r\n"
                   "\r\n"
                   "E200 \"Tolvan started\\n\"\r\n"
                   "e201   \"tab\\there \\\"q\\\" back\\\\slash\"\n"
                   "E202 \"\\376\\xFA\\r\\101\"\n"
                   "ED58 \"Exit with errorlevel %d\\n\"  \n"
                   "HELP 12 \"Hatch form\"\n"
                   "First line of help\n"
                   "  second, indented\n"
                   "END\n"
                   "HELP 13\n"
                   "END\n");
  ASSERT_TRUE(msg_file_load(dir / "T.HLP"));
  EXPECT_TRUE(msg_file_problems().empty());
  struct Case {
    uint16_t number;
    std::string want;
  } cases[] = {
      {0xE200, "Tolvan started\n"},
      {0xE201, "tab\there \"q\" back\\slash"},
      {0xE202, "\xFE\xFA\rA"},
      {0xED58, "Exit with errorlevel %d\n"},
      {0xE203, "Error: Message E203 Not Found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(msg_text_get(c.number), c.want);
  }
  EXPECT_EQ(help_topic_get(12), "First line of help\n  second, indented\n");
  EXPECT_EQ(help_title_get(12), "Hatch form");
  // A topic with no lines is still found and gives an empty text; only a number the file does not
  // have, such as 14, gives no value.
  EXPECT_EQ(help_topic_get(13), "");
  EXPECT_FALSE(help_topic_get(14));
}

TEST_F(MessagesTest, FaultyLinesAreReportedAndSkipped) {
  std::string long_text(300, 'x');
  test::write_file(dir / "T.HLP",
                   "E200 \"first\"\n"
                   "E200 \"second\"\n"            // given twice: the first stays
                   "E201 \"no closing quote\n"    // skipped
                   "E202 \"trailing\" junk\n"     // skipped
                   "E203 \"bad \\q escape\"\n"    // skipped
                   "hello world\n"                // not a message
                   "E204 \"" + long_text + "\"\n"  // cut to 254
                   "HELP 7\n"
                   "never ended\n");
  // Faults do not fail the load: the good lines stay usable and the bad ones are listed.
  ASSERT_TRUE(msg_file_load(dir / "T.HLP"));
  EXPECT_EQ(msg_text_get(0xE200), "first");
  EXPECT_EQ(msg_text_get(0xE201), "Error: Message E201 Not Found");
  EXPECT_EQ(msg_text_get(0xE202), "Error: Message E202 Not Found");
  EXPECT_EQ(msg_text_get(0xE203), "Error: Message E203 Not Found");
  EXPECT_EQ(msg_text_get(0xE204), std::string(254, 'x'));
  EXPECT_EQ(help_topic_get(7), "never ended\n");
  const auto& p = msg_file_problems();
  ASSERT_EQ(p.size(), 7u);
  EXPECT_EQ(p[0], "line 2: message E200 given twice");
  EXPECT_EQ(p[6], "line 8: help topic 7 without END");
}

TEST_F(MessagesTest, SelectLooksInTheCurrentDirectoryThenAlongPath) {
  test::make_dirs(dir / "cwd");
  test::make_dirs(dir / "p1");
  test::make_dirs(dir / "p2");
  test::write_file(dir / "p1/TV_SM.HLP", "E200 \"from p1\"\n");
  test::write_file(dir / "p2/TV_SM.HLP", "E200 \"from p2\"\n");
  test::ScopedCwd cwd(dir / "cwd");
  // The first directory does not exist and must be passed over. p1 and p2 both hold the file, so
  // the text shows which one the search reached first.
  test::ScopedEnv path("PATH", dir / "missing" + ":" + dir / "p1" + ":" + dir / "p2");

  ASSERT_TRUE(msg_file_select("TV_SM.HLP"));
  EXPECT_EQ(msg_text_get(0xE200), "from p1");

  // The PATH copies are still there, so a change of text can only come from the current directory
  // being searched first.
  test::write_file(dir / "cwd/TV_SM.HLP", "E200 \"from cwd\"\n");
  ASSERT_TRUE(msg_file_select("TV_SM.HLP"));
  EXPECT_EQ(msg_text_get(0xE200), "from cwd");

  // Clears the text from cwd, so that the fixed error below does not depend on what a failed
  // select does to a file already loaded.
  msg_file_unload();
  EXPECT_FALSE(msg_file_select("NONE.HLP"));
  EXPECT_EQ(msg_text_get(0xE200), "Error: No Default Message File Found");
}

TEST_F(MessagesTest, UnreadableFileIsNotLoaded) {
  test::IoFailGuard guard;
  test::write_file(dir / "TV_SM.HLP", "E200 \"x\"\n");
  // Set after the file is written, so that the failure meets the reader's open and not the
  // writer's. The content is valid, which leaves the open as the only reason to fail.
  io_fail(IoOp::open, "TV_SM.HLP");
  EXPECT_FALSE(msg_file_load(dir / "TV_SM.HLP"));
  EXPECT_FALSE(msg_file_loaded());
}

TEST_F(MessagesTest, HelpFileServesTopicsOnceRead) {
  test::write_file(dir / "MSG.HLP", "HELP 5\nfrom the message file\nEND\n");
  test::write_file(dir / "HELP.HLP", "HELP 5\nfrom the help file\nEND\n");
  ASSERT_TRUE(msg_file_load(dir / "MSG.HLP"));
  EXPECT_EQ(help_topic_get(5), "from the message file\n");
  // Both files give topic 5. The message file answers until the help file is read, and from then
  // on the help file's text comes first.
  ASSERT_TRUE(help_file_load(dir / "HELP.HLP"));
  EXPECT_EQ(help_topic_get(5), "from the help file\n");
}

// The file the build assembles from data/hlp/ reads without a fault.
TEST_F(MessagesTest, AssembledFileHasNoFaults) {
  ASSERT_TRUE(msg_file_load(std::string(TV_BIN_DIR) + "/TV_SM.HLP"));
  // One failure per problem, so that a single run lists every faulty line. The file must have been
  // built before the test runs.
  for (const std::string& p : msg_file_problems()) ADD_FAILURE() << p;
}

}  // namespace
}  // namespace tv
