// The built programs, run from their own program directory with no
// terminal, as a batch file or cron runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <regex>

#include "store/config.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

const std::map<std::string, std::string> no_pcboard = {{"PCBDAT", ""}, {"PCBDRIVE", ""}, {"PCBDIR", ""}};

std::string banner(const std::string& name) { return name + " 2.06 - FidoNet file echo processor for PCBoard\n"; }

TEST(ProcessorProgram, UsageTextByteForByte) {
  const std::string usage =
      "\nSyntax:\n"
      "TOLVAN -cCfgFile [-A] [-E] [-D] [-Pdatfile] [-![@file]] [-?]\n\n"
      "    -cCfgFile       Config file to use [default: tolvan.cfg]\n"
      "    -A              Create Accounting Reports\n"
      "    -E              Clear all byte fields\n"
      "    -D              Debug Mode [Activates Debug Logging]\n"
      "    -P              Location of PCBOARD.DAT to use\n"
      "    -!              Start Interactive hatch Mode\n"
      "    -!@file         Start Hatch Mode - use info from file\n"
      "    -?              Display Help\n";
  test::ProgramDir dir;
  for (const char* arg : {"-?", "-H", "/h"}) {
    SCOPED_TRACE(arg);
    test::RunResult r = dir.run("tolvan2", {arg});
    EXPECT_EQ(r.exit_code, 99);
    EXPECT_EQ(r.out, banner("tolvan2") + usage);
  }
}

TEST(ProcessorProgram, BadSwitchEndsBeforeAnyScreen) {
  test::ProgramDir dir;
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"-Q"}, {""}, {"-A", "-Z"}, {"-c" + std::string(260, 'x')}, {"-!@" + std::string(100, 'x')}}) {
    SCOPED_TRACE(args.back().substr(0, 10));
    test::RunResult r = dir.run("tolvan2", args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, banner("tolvan2") + "\n\nInvalid/Not enough Arguments\n");
  }
}

TEST(ProcessorProgram, MissingConfigurationEndsWith5AfterTheStartUpLines) {
  test::ProgramDir dir;
  test::RunResult r = dir.run("tolvan2", {"-cNOPE.CFG", "-D"});
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_NE(r.out.find("Tolvan started\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The configuration file does not exist\n"), std::string::npos) << r.out;
  std::string log = test::read_file(dir / "TOLVAN.LOG");
  EXPECT_NE(log.find("Start-up: version, log and status windows\r\nTolvan started\r\n"
                     "Start-up: checking that the configuration file exists\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Ending with errorlevel 5\r\n"), std::string::npos);
}

TEST(ProcessorProgram, MissingPcboardDatEndsWith7) {
  test::ProgramDir dir;
  ASSERT_TRUE(config_create(dir / "TOLVAN.CFG", config_defaults()));
  test::RunResult r = dir.run("tolvan2", {}, no_pcboard);
  EXPECT_EQ(r.exit_code, 7) << r.out;
}

// A run with no terminal never waits for a key and prints its windows'
// lines; a run that changes no counter leaves the configuration alone.
TEST(ProcessorProgram, BatchRunPrintsLinesAndLeavesTheConfigurationAlone) {
  test::ProgramDir dir;
  ASSERT_TRUE(config_create(dir / "TOLVAN.CFG", config_defaults()));
  test::write_file(dir / "PCBOARD.DAT", "x");
  utimbuf old{946684800, 946684800};  // 2000-01-01
  ASSERT_EQ(utime((dir / "TOLVAN.CFG").c_str(), &old), 0);
  std::string before = test::read_file(dir / "TOLVAN.CFG");

  for (const char* interactive : {"", "-!"}) {
    SCOPED_TRACE(interactive);
    std::vector<std::string> args = {"-P" + dir / "PCBOARD.DAT"};
    if (*interactive) args.push_back(interactive);  // waits for a key at its end: not here
    test::RunResult r = dir.run("tolvan2", args, no_pcboard);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.rfind(banner("tolvan2") + "TOLVAN/2 Processor 2.06\nFidoNet file echo processor\nTolvan started\n", 0), 0u)
        << r.out;
    EXPECT_NE(r.out.find(*interactive ? "Press any key to end\n" : "Tolvan is done\n"), std::string::npos) << r.out;
  }
  EXPECT_EQ(test::read_file(dir / "TOLVAN.CFG"), before);
  struct stat st;
  ASSERT_EQ(stat((dir / "TOLVAN.CFG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 946684800);
  std::string log = test::read_file(dir / "TOLVAN.LOG");
  EXPECT_EQ(log.find("Tolvan v2.06"), log.rfind("Tolvan v2.06"));  // one header for both runs
}

TEST(ProcessorProgram, DosBuildShowsItsOwnTexts) {
  test::ProgramDir dir;
  ASSERT_TRUE(config_create(dir / "TOLVAN.CFG", config_defaults()));
  test::write_file(dir / "PCBOARD.DAT", "x");
  test::RunResult r = dir.run("tolvan", {"-P" + dir / "PCBOARD.DAT"}, no_pcboard);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.rfind(banner("tolvan") + "TOLVAN Processor 2.06\n", 0), 0u) << r.out;
  // The bottom line: the path in 60 columns, then the free memory.
  std::string path = dir / "TOLVAN.CFG";
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\n" + std::regex_replace(path, std::regex("[.]"), "[.]") +
                                                   " * mem: [0-9]+k\n")))
      << r.out;
}

TEST(ProcessorProgram, EnvironmentLineUnderAnotherName) {
  test::ProgramDir dir;
  for (const char* name : {"TOLVANX", "Tolvan2"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(symlink((dir / "tolvan2").c_str(), (dir / name).c_str()), 0);
    test::RunResult r = dir.run(name, {"-?"});
    std::string want = banner(name) + (std::string(name) == "TOLVANX" ? "OS/2 detected\n" : "");
    EXPECT_EQ(r.out.substr(0, want.size() + 1), want + "\n");
  }
}

}  // namespace
}  // namespace tv
