// TOLVAN.LOG: header, stamped, continuation, plain and debug lines, and
// the blocks of a TIC's lines.
#include "processor/log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "processor/processor_state.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { s.log_path = dir / "TOLVAN.LOG"; }
  void TearDown() override { log_close(s); }
  std::string file() const { return test::read_file(dir / "TOLVAN.LOG"); }

  test::TempDir dir;
  test::FakeClock fake{920538300};  // 1999-03-04 09:05:00 UTC
  test::ScopedClock scoped{fake};
  test::ScopedEnv tz{"TZ", "UTC"};
  processor_state s;
};

// The five header lines, each ended by CR LF (the log is a text file).
std::string header_golden() {
  const std::string band(78, '\xC4');
  std::string line1 = std::string(25, ' ') + "\xFA\xFE" + " Tolvan v" + "2.06" + " " + " Log file " + "\xFE\xFA" +
                      std::string(24, ' ');
  std::string line3 = " This is the log file for Tolvan.  This file's size is not monitored at all   ";
  std::string line4 = " and I recommend you check it frequently so you don't run out of disk space.  ";
  EXPECT_EQ(line1.size(), 77u);
  EXPECT_EQ(line3.size(), 78u);
  EXPECT_EQ(line4.size(), 78u);
  return line1 + "\r\n" + band + "\r\n" + line3 + "\r\n" + line4 + "\r\n" + band + "\r\n";
}

TEST_F(LogTest, NewFileGetsTheHeaderAndALaterRunNone) {
  log_open(s);
  ASSERT_TRUE(s.log.open());
  EXPECT_TRUE(s.log.is_new);
  log_put(s, "first run\n");
  log_close(s);
  EXPECT_EQ(file(), header_golden() + "first run\r\n");

  log_open(s);
  EXPECT_FALSE(s.log.is_new);
  log_put(s, "second run\n");
  log_close(s);
  EXPECT_EQ(file(), header_golden() + "first run\r\nsecond run\r\n");
}

TEST_F(LogTest, StampsComeFromTheCachedTime) {
  log_open(s);
  now_refresh(s);
  log_stamped(s, "%c File %s\n", mark_accepted, "TEST.ZIP");
  fake.set(fake.now() + 3600);  // no refresh: the same stamp
  log_stamped(s, "%c File %s\n", mark_unknown_area, "OTHER.ZIP");
  log_continued(s, "%c Sent to %s\n", mark_node, "2:201/330");
  now_refresh(s);
  log_stamped(s, "later\n");
  log_close(s);
  EXPECT_EQ(file().substr(header_golden().size()),
            "03-04-99 09:05:00   \xFB File TEST.ZIP\r\n"
            "03-04-99 09:05:00   U File OTHER.ZIP\r\n"
            "                    N Sent to 2:201/330\r\n"
            "03-04-99 10:05:00   later\r\n");
}

TEST_F(LogTest, DebugLinesOnlyInDebugModeAndPlainLinesAlways) {
  test::write_file(dir / "TOLVAN.LOG", "");
  scoped_processor_hooks hooks(s);
  log_open(s);
  log_debug("debug %d\n", 1);
  log_plain("plain %s\n", "one");
  s.store.run_options |= run_debug;
  log_debug("debug %d\n", 2);
  log_close(s);
  log_plain("after close\n");  // no log: nothing, no failure
  EXPECT_EQ(file(), "plain one\r\ndebug 2\r\n");
}

TEST_F(LogTest, LongLinesAreCutKeepingTheirLineEnd) {
  test::write_file(dir / "TOLVAN.LOG", "");
  log_open(s);
  now_refresh(s);
  log_continued(s, "%s\n", std::string(300, 'a'));
  log_stamped(s, "%s", std::string(300, 'b'));
  log_close(s);
  EXPECT_EQ(file(), std::string(20, ' ') + std::string(254, 'a') + "\r\n" + "03-04-99 09:05:00   " + std::string(255, 'b'));
}

TEST_F(LogTest, MarksAreStoredInTheirOrder) {
  EXPECT_EQ(std::string(log_marks), "HNFCMD\xFBUX");
}

TEST_F(LogTest, ALogThatCannotBeOpenedLeavesTheRunGoing) {
  test::IoFailGuard guard;
  io_fail(IoOp::open, "TOLVAN.LOG");
  log_open(s);
  EXPECT_FALSE(s.log.open());
  EXPECT_EQ(fake.sleeps(), std::vector<unsigned>(5, 1000));  // six attempts one second apart
  EXPECT_EQ(log_put(s, "x\n"), 0);
  EXPECT_EQ(log_stamped(s, "x\n"), 0);
  // A new log is made whole with its header before it is opened; nothing
  // more reaches it.
  EXPECT_EQ(test::read_file(dir / "TOLVAN.LOG"), header_golden());
}

// Runs that overlap share the log: the header is written once and every
// line stays whole.
TEST_F(LogTest, OverlappingRunsShareTheLogLineByLine) {
  now_refresh(s);
  log_open(s);
  processor_state other;
  other.log_path = s.log_path;
  other.now_local = s.now_local;
  log_open(other);
  ASSERT_TRUE(other.log.open());
  EXPECT_TRUE(s.log.is_new);
  EXPECT_FALSE(other.log.is_new);
  log_stamped(s, "first run\n");
  log_stamped(other, "second run\n");
  log_continued(s, "first again\n");
  log_close(other);
  log_close(s);
  EXPECT_TRUE(fake.sleeps().empty()) << "no run waits for the other";
  EXPECT_EQ(file(), header_golden() + "03-04-99 09:05:00   first run\r\n03-04-99 09:05:00   second run\r\n" +
                        std::string(20, ' ') + "first again\r\n");
}

// A block's lines reach the file only when the outermost block ends, whole;
// a line of another run written meanwhile comes before it, and closing
// the log writes a block still open.
TEST_F(LogTest, ABlockIsWrittenWholeWhenItEnds) {
  test::write_file(dir / "TOLVAN.LOG", "");
  processor_state other;
  other.log_path = s.log_path;
  log_open(s);
  log_open(other);
  log_put(s, "before\n");
  {
    log_block tic(s);
    log_put(s, "one\n");
    {
      log_block inner(s);
      log_put(s, "two\n");
    }
    EXPECT_EQ(file(), "before\r\n") << "an inner block writes nothing";
    log_put(other, "other run\n");
    log_put(s, "three\n");
    EXPECT_EQ(file(), "before\r\nother run\r\n");
  }
  log_put(s, "after\n");
  EXPECT_EQ(file(), "before\r\nother run\r\none\r\ntwo\r\nthree\r\nafter\r\n");

  log_block_begin(s);
  log_put(s, "open at close\n");
  log_close(s);
  log_block_end(s);
  EXPECT_EQ(file(), "before\r\nother run\r\none\r\ntwo\r\nthree\r\nafter\r\nopen at close\r\n");
  log_close(other);
}

// Two processes writing blocks into one log at once: every block's lines
// stand together and in their order.
TEST_F(LogTest, BlocksOfTwoProcessesAtOnceNeverMix) {
  constexpr int blocks = 300, lines = 20;
  test::write_file(dir / "TOLVAN.LOG", "");
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      processor_state run;
      run.log_path = s.log_path;
      log_open(run);
      for (int b = 0; b < blocks; ++b) {
        log_block block(run);
        for (int l = 0; l < lines; ++l) log_continued(run, "%c %d %d\n", 'A' + c, b, l);
      }
      log_close(run);
      _exit(run.log.block.empty() ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string text = file();
  std::vector<std::string> got;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a torn line";
    got.push_back(text.substr(at + 20, end - at - 20));
    at = end + 2;
  }
  ASSERT_EQ(got.size(), size_t(2 * blocks * lines));
  int next_block[2] = {0, 0};
  for (size_t i = 0; i < got.size(); i += lines) {
    const int c = got[i][0] - 'A';
    ASSERT_TRUE(c == 0 || c == 1) << got[i];
    for (int l = 0; l < lines; ++l)
      ASSERT_EQ(got[i + l], std::string(1, static_cast<char>('A' + c)) + " " + std::to_string(next_block[c]) + " " +
                                std::to_string(l))
          << "line " << i + l;
    ++next_block[c];
  }
}

}  // namespace
}  // namespace tv
