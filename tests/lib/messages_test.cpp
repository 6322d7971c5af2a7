// The message file reader: its format, the search for the file, the
// installed file, and the file the build assembles.
#include "lib/messages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace tv {
namespace {

// GoogleTest builds a new fixture for each test, so each starts with its own directory and with a
// message_file that has read nothing. The operator / on dir yields a string and binds tighter than
// +, which the longer paths and expected texts below rely on.
class MessagesTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  message_file mf;
};

TEST_F(MessagesTest, NothingInstalledGivesTheFixedErrorAsTextAndAsLine) {
  // The installed file is global state. A test that left one installed would make the checks below
  // read that file instead of the fixed error.
  ASSERT_EQ(msg_file_current(), nullptr);
  EXPECT_EQ(msg_text_get(0xE200), "Error: No Default Message File Found");
  EXPECT_EQ(msg_line_get(0xE200), "Error: No Default Message File Found\n");
  // Installed but never read: the same.
  scoped_message_file use(mf);
  EXPECT_EQ(msg_text_get(0xE200), "Error: No Default Message File Found");
  // A topic that is not there converts to false, which differs from a topic that exists and is
  // empty.
  EXPECT_FALSE(mf.topic_get(1));
}

// The reader takes CRLF and LF endings, lower-case numbers, extra blanks before the quote and
// trailing blanks after it.
TEST_F(MessagesTest, ReadsMessagesEscapesAndHelpTopics) {
  // Escapes are doubled for C++, so the file holds a backslash and an n where the reader must
  // produce a line feed. In E202, \376 is octal for FE and \101 is octal for 'A'.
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
  ASSERT_TRUE(mf.load(dir / "T.HLP"));
  EXPECT_TRUE(mf.problems().empty());
  scoped_message_file use(mf);
  struct Case {
    uint16_t number;
    // The line form adds a line feed only where the text lacks one: E200 ends in one already and
    // stays as it is, E201 gains one. The %d in ED58 comes back unformatted.
    std::string text, line;
  } cases[] = {
      {0xE200, "Tolvan started\n", "Tolvan started\n"},
      {0xE201, "tab\there \"q\" back\\slash", "tab\there \"q\" back\\slash\n"},
      {0xE202, "\xFE\xFA\rA", "\xFE\xFA\rA\n"},
      {0xED58, "Exit with errorlevel %d\n", "Exit with errorlevel %d\n"},
      {0xE203, "Error: Message E203 Not Found", "Error: Message E203 Not Found\n"},
  };
  for (const auto& c : cases) {
    // The trace shows the number in decimal, so E200 appears as 57856.
    SCOPED_TRACE(c.number);
    EXPECT_EQ(msg_text_get(c.number), c.text);
    EXPECT_EQ(msg_line_get(c.number), c.line);
  }
  // Topic lines keep their indentation, and each ends in a line feed.
  EXPECT_EQ(mf.topic_get(12), "First line of help\n  second, indented\n");
  EXPECT_EQ(mf.title_get(12), "Hatch form");
  EXPECT_EQ(mf.topic_get(13), "");
  // Topic 13 above exists without lines and gives an empty text; 14 was never defined and gives no
  // value.
  EXPECT_FALSE(mf.topic_get(14));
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
  // Faults do not make the load fail; they end up in problems(), and the good lines remain usable.
  ASSERT_TRUE(mf.load(dir / "T.HLP"));
  EXPECT_EQ(mf.text_get(0xE200), "first");
  EXPECT_EQ(mf.text_get(0xE201), "Error: Message E201 Not Found");
  EXPECT_EQ(mf.text_get(0xE202), "Error: Message E202 Not Found");
  EXPECT_EQ(mf.text_get(0xE203), "Error: Message E203 Not Found");
  EXPECT_EQ(mf.text_get(0xE204), std::string(254, 'x'));
  // A topic cut off by the end of the file keeps the lines read so far.
  EXPECT_EQ(mf.topic_get(7), "never ended\n");
  const auto& p = mf.problems();
  ASSERT_EQ(p.size(), 7u);
  EXPECT_EQ(p[0], "line 2: message E200 given twice");
  EXPECT_EQ(p[6], "line 8: help topic 7 without END");
}

// The program directory first (where the data files lie), then the
// current directory, then PATH.
TEST_F(MessagesTest, SelectLooksInTheProgramDirectoryThenTheCurrentOneThenAlongPath) {
  for (const char* d : {"prog", "cwd", "p1", "p2"}) test::make_dirs(dir / d);
  test::ScopedCwd cwd(dir / "cwd");
  // The directory "missing" does not exist but is still listed as searched. The empty entry
  // between the two colons adds nothing to the list.
  test::ScopedEnv path("PATH", dir / "missing" + "::" + dir / "p1" + ":" + dir / "p2");
  const std::string prog = dir / "prog/";

  // The file is first put in the last place of the search and then, step by step, in earlier ones.
  // Since the older copies stay, each step shows that the new place wins over those behind it.
  test::write_file(dir / "p2/TV_SM.HLP", "E200 \"from p2\"\n");
  ASSERT_TRUE(mf.select("TV_SM.HLP", prog));
  EXPECT_EQ(mf.text_get(0xE200), "from p2");
  // Directories are listed as given, so prog keeps its trailing slash.
  EXPECT_EQ(mf.searched(), (std::vector<std::string>{prog, dir / "cwd", dir / "missing", dir / "p1", dir / "p2"}));

  struct Step {
    const char* file;
    // The first step uses a lower-case name, so the search has to match names without regard to
    // case.
    const char* want;
  } steps[] = {{"p1/tv_sm.hlp", "from p1"}, {"cwd/TV_SM.HLP", "from cwd"}, {"prog/TV_SM.HLP", "from prog"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.file);
    test::write_file(dir / s.file, std::string("E200 \"") + s.want + "\"\n");
    ASSERT_TRUE(mf.select("TV_SM.HLP", prog));
    EXPECT_EQ(mf.text_get(0xE200), s.want);
  }

  ASSERT_TRUE(mf.select("TV_SM.HLP", ""));  // no program directory: the current one first
  EXPECT_EQ(mf.text_get(0xE200), "from cwd");
  EXPECT_EQ(mf.searched().front(), "");

  // A failed select drops the file read before, unlike a failed load, which keeps it.
  EXPECT_FALSE(mf.select("NONE.HLP", prog));
  EXPECT_FALSE(mf.loaded());  // the file read before is forgotten
  EXPECT_EQ(mf.text_get(0xE200), "Error: No Default Message File Found");
  EXPECT_EQ(mf.searched().size(), 5u);
}

// A program directory of links to an installed program: the installed
// program's directory comes right after the program directory; the same
// directory given twice (a link to it) is looked in once.
TEST_F(MessagesTest, SelectLooksBesideTheProgramFileAfterTheProgramDirectory) {
  for (const char* d : {"bbs", "inst", "cwd"}) test::make_dirs(dir / d);
  ASSERT_EQ(symlink((dir / "bbs").c_str(), (dir / "bbs-link").c_str()), 0);
  test::ScopedCwd cwd(dir / "cwd");
  // PATH names the current directory, which therefore appears twice in the expected list. Only the
  // program file's directory is checked for being a repeat.
  test::ScopedEnv path("PATH", dir / "cwd");
  test::write_file(dir / "cwd/TV_SM.HLP", "E200 \"from cwd\"\n");
  test::write_file(dir / "inst/TV_SM.HLP", "E200 \"installed\"\n");
  ASSERT_TRUE(mf.select("TV_SM.HLP", dir / "bbs/", dir / "inst/"));
  EXPECT_EQ(mf.text_get(0xE200), "installed");
  // The list holds all places of the search, including those behind the one where the file was
  // found.
  EXPECT_EQ(mf.searched(), (std::vector<std::string>{dir / "bbs/", dir / "inst/", dir / "cwd", dir / "cwd"}));

  test::write_file(dir / "bbs/TV_SM.HLP", "E200 \"beside the link\"\n");
  ASSERT_TRUE(mf.select("TV_SM.HLP", dir / "bbs/", dir / "inst/"));
  EXPECT_EQ(mf.text_get(0xE200), "beside the link");

  // The two arguments differ as text but lead to the same directory through the link. The second
  // is dropped, leaving the link, the current directory and the PATH entry.
  ASSERT_TRUE(mf.select("TV_SM.HLP", dir / "bbs-link/", dir / "bbs/"));
  EXPECT_EQ(mf.program_file_dir(), "");
  EXPECT_EQ(mf.searched().size(), 3u);

  std::filesystem::remove(dir / "bbs/TV_SM.HLP");
  std::filesystem::remove(dir / "inst/TV_SM.HLP");
  std::filesystem::remove(dir / "cwd/TV_SM.HLP");
  // The line checked next is built from the places this failed select recorded, so the select has
  // to come first.
  EXPECT_FALSE(mf.select("TV_SM.HLP", dir / "bbs/", dir / "inst/"));
  EXPECT_EQ(message_file_missing_line(mf, "TV_SM.HLP"),
            "Message file TV_SM.HLP not found in the program directory " + dir / "bbs/" +
                ", the program file's directory " + dir / "inst/" + ", the current directory " + dir / "cwd" +
                " or along PATH " + dir / "cwd" + "\n");
}

TEST_F(MessagesTest, UnreadableFileIsNotLoadedAndTheSearchGoesOn) {
  test::IoFailGuard guard;
  test::make_dirs(dir / "prog");
  test::write_file(dir / "prog/TV_SM.HLP", "E200 \"prog\"\n");
  test::write_file(dir / "TV_SM.HLP", "E200 \"cwd\"\n");
  // This load has to precede the failure set below, so that there is something for the failed load
  // to preserve.
  ASSERT_TRUE(mf.load(dir / "TV_SM.HLP"));
  // The failure goes by file name and so hits the copies in both directories. The select below
  // finds each but can open neither.
  io_fail(IoOp::open, "TV_SM.HLP");
  EXPECT_FALSE(mf.load(dir / "prog/TV_SM.HLP"));
  EXPECT_EQ(mf.text_get(0xE200), "cwd");  // a failed load keeps what was read
  // With PATH unset, the program directory and the current directory are the only places left.
  test::ScopedEnv path("PATH", std::nullopt);
  test::ScopedCwd cwd(dir.path());
  EXPECT_FALSE(mf.select("TV_SM.HLP", dir / "prog/"));
  EXPECT_FALSE(mf.loaded());
}

TEST_F(MessagesTest, ScopedInstallPutsThePreviousFileBack) {
  test::write_file(dir / "A.HLP", "E200 \"a\"\n");
  test::write_file(dir / "B.HLP", "E200 \"b\"\n");
  message_file other;
  ASSERT_TRUE(mf.load(dir / "A.HLP"));
  ASSERT_TRUE(other.load(dir / "B.HLP"));
  {
    // The scopes nest: each puts back what was installed when it began, so they must end in
    // reverse order, as blocks ensure.
    scoped_message_file a(mf);
    {
      scoped_message_file b(other);
      EXPECT_EQ(msg_text_get(0xE200), "b");
    }
    EXPECT_EQ(msg_text_get(0xE200), "a");
  }
  EXPECT_EQ(msg_file_current(), nullptr);
}

// The file the build assembles from data/hlp/ reads without a fault.
TEST_F(MessagesTest, AssembledFileHasNoFaults) {
  ASSERT_TRUE(mf.load(std::string(TV_BIN_DIR) + "/TV_SM.HLP"));
  // Reports each fault as a failure of its own, so that one run shows them all.
  for (const std::string& p : mf.problems()) ADD_FAILURE() << p;
}

}  // namespace
}  // namespace tv
