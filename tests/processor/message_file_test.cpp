// The processor's message file at start: found beside the program from any
// current directory, and one clear line when it is nowhere.
#include <gtest/gtest.h>

#include <filesystem>

#include "store/config.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

const std::map<std::string, std::string> batch_env = {
    {"PCBDAT", ""}, {"PCBDRIVE", ""}, {"PCBDIR", ""}, {"PATH", "/usr/bin:/bin"}};

const std::string missing = "Error: No Default Message File Found";

// A program directory with a configuration and a PCBOARD.DAT.
void system_make(const test::ProgramDir& dir) {
  ASSERT_TRUE(config_create(dir / "TOLVAN.CFG", config_defaults()));
  test::write_file(dir / "PCBOARD.DAT", "x");
}

// As cron starts it: from another directory, with a PATH that does not
// hold the program directory.
TEST(ProcessorMessageFile, FoundBesideTheProgramFromAnotherDirectory) {
  test::ProgramDir dir;
  system_make(dir);
  test::TempDir elsewhere;
  test::RunResult r = test::run(dir / "tolvan2", {"-D", "-P" + dir / "PCBOARD.DAT"}, elsewhere.path(), batch_env);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Tolvan started\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Tolvan is done\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(missing), std::string::npos) << r.out;
  std::string log = test::read_file(dir / "TOLVAN.LOG");
  EXPECT_NE(log.find("Ending with errorlevel 0\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Error"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));  // nothing written where it was started
}

// A BBS directory that holds only a link to the installed program: the
// message file beside the installed program serves.
TEST(ProcessorMessageFile, FoundBesideTheProgramFileTheLinkPointsTo) {
  test::ProgramDir dir;
  system_make(dir);
  std::filesystem::remove(dir / "TV_SM.HLP");
  test::TempDir elsewhere;
  test::RunResult r = test::run(dir / "tolvan2", {"-D", "-P" + dir / "PCBOARD.DAT"}, elsewhere.path(), batch_env);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Tolvan is done\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(missing), std::string::npos) << r.out;
}

// Found nowhere: one line on the screen and in the log names the places,
// then the run goes on with the error text, one line per text. The
// program is a copy, so that no installed program's directory holds one.
TEST(ProcessorMessageFile, NowhereGivesOneClearLineAndLinesThatDoNotRunTogether) {
  test::ProgramDir dir;
  system_make(dir);
  std::filesystem::remove(dir / "TV_SM.HLP");
  std::filesystem::remove(dir / "tolvan2");
  std::filesystem::copy_file(std::string(TV_BIN_DIR) + "/tolvan2", dir / "tolvan2");
  test::TempDir elsewhere;
  test::RunResult r = test::run(dir / "tolvan2", {"-D", "-P" + dir / "PCBOARD.DAT"}, elsewhere.path(), batch_env);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  const std::string line = "Message file TV_SM.HLP not found in the program directory " + dir.path() +
                           "/, the current directory " + std::filesystem::canonical(elsewhere.path()).string() +
                           " or along PATH /usr/bin:/bin\n";
  EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(line), r.out.rfind(line));

  std::string log = test::read_file(dir / "TOLVAN.LOG");
  std::string log_line = line.substr(0, line.size() - 1) + "\r\n";
  EXPECT_NE(log.find(log_line), std::string::npos) << log;
  EXPECT_EQ(log.find(missing + missing), std::string::npos) << log;
  EXPECT_NE(log.find("\r\n" + missing + "\r\n" + missing + "\r\n"), std::string::npos) << log;
  EXPECT_EQ(r.out.find(missing + missing), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tv
