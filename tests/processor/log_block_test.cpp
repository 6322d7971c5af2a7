// tolvan2 killed inside a TIC: the log holds no line of that TIC, the
// blocks of the TICs before it whole, and the next run's block of the TIC
// says first what the stopped run had done.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tests/processor/road_fixture.h"

namespace tv::test {
namespace {

namespace fs = std::filesystem;

class LogBlockRun : public RoadTest {
 protected:
  // The programs built with the seams, in place of the plain ones.
  void seam_program_use() {
    fs::remove(dir / "tolvan2");
    fs::create_symlink(fs::path(TV_SEAM_BIN_DIR) / "tolvan2", dir / "tolvan2");
  }
  // Runs tolvan2 until it holds at the operation `hold` names (the holding
  // seam), then kills it with SIGKILL; true when it held there.
  bool run_killed(const std::string& hold, unsigned long at) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], 9);
      const int null = open("/dev/null", O_RDWR);
      for (int fd : {0, 1, 2}) dup2(null, fd);
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      setenv("TOLVAN_IO_HOLD", hold.c_str(), 1);
      setenv("TOLVAN_IO_HOLD_AT", std::to_string(at).c_str(), 1);
      const std::string program = dir / "tolvan2", pcb = pcb_option();
      execl(program.c_str(), program.c_str(), pcb.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char said = 0;
    pollfd p{fds[0], POLLIN, 0};
    const bool held = poll(&p, 1, 60000) == 1 && read(fds[0], &said, 1) == 1 && said == 'H';
    close(fds[0]);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return held;
  }
  // The log's lines without their time stamps (lines without one as they are).
  std::vector<std::string> unstamped() const {
    std::vector<std::string> out;
    for (const std::string& l : log_lines())
      out.push_back(l.size() > 20 && l[2] == '-' && l[17] == ' ' ? l.substr(20) : l);
    return out;
  }
};

TEST_F(LogBlockRun, AKilledTicWritesNoLineAndItsResumedBlockSaysWhatWasDone) {
  seam_program_use();
  tic_spec first;
  first.file = "AFIRST.ZIP";
  inbound(first, "AFIRST.TIC", "AFIRST.ZIP", "first");
  inbound({});
  struct stat tic;
  ASSERT_EQ(stat((dir / "IN/FILE.TIC").c_str(), &tic), 0);
  char record[64];
  std::snprintf(record, sizeof record, "R%llx-%llx.DR", static_cast<unsigned long long>(tic.st_dev),
                static_cast<unsigned long long>(tic.st_ino));
  // The fourth line the record takes: the second receiver's first intent,
  // after the first receiver's sends are done.
  ASSERT_TRUE(run_killed("write:" + std::string(record) + ":9", 4));
  const std::vector<std::string> killed = unstamped();
  EXPECT_TRUE(in_order(killed, {"\xFB AFIRST.ZIP accepted into NORMAL", "                    N Sent to 2:201/10"}));
  for (const std::string& l : killed) EXPECT_EQ(l.find("FILE.ZIP"), std::string::npos) << l;

  ASSERT_EQ(dir.run("tolvan2", {pcb_option()}).exit_code, 0);
  const std::vector<std::string> after = unstamped();
  const std::vector<std::string> block(after.begin() + static_cast<long>(killed.size()), after.end());
  ASSERT_GE(block.size(), 2u);
  EXPECT_EQ(block[0], "FILE.ZIP: an earlier run had sent it to 1 of 2 receivers; done after the sends: none");
  EXPECT_EQ(block[1], "FILE.ZIP: the distribution into NORMAL that an earlier run began is resumed");
}

}  // namespace
}  // namespace tv::test
