// The built programs run from their own program directory with no
// terminal: the usage text, bad options, the DOS build's texts and the
// environment line; in line mode a run needs no key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "tests/manager/golden.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

std::string banner(const std::string& name) {
  return name + " 2.06  -  FidoNet file echo system manager for PCBoard\n";
}

// The names in the program directory besides the links.
std::vector<std::string> files_in(const test::ProgramDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (!e.is_symlink()) names.push_back(e.path().filename().string());
  return names;
}

TEST(ManagerProgram, UsageTextByteForByte) {
  const std::string usage =
      "\nSyntax:\n"
      "TV_SM -cCfgFile [-L] [-D]\n\n"
      "    -cCfgFile       Config file to use [REQUIRED]\n"
      "    -L              Write to Log file\n"
      "    -D              Debug Mode [Activates Logging automatically]\n\n";
  test::ProgramDir dir;
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{"-?"}, {"-H"}, {"-L", "/h"}, {"-?", "-Q"}}) {
    SCOPED_TRACE(args.back());
    test::RunResult r = dir.run("tv_sm2", args);
    EXPECT_EQ(r.exit_code, 99);
    EXPECT_EQ(r.out, banner("tv_sm2") + "Initializing...\n" + usage);
  }
  EXPECT_TRUE(files_in(dir).empty());
}

TEST(ManagerProgram, BadOptionsEndBeforeAnyFileIsWritten) {
  test::ProgramDir dir;
  struct Case {
    const char* program;
    std::vector<std::string> args;
  } cases[] = {{"tv_sm2", {"-Q"}},
               {"tv_sm2", {""}},
               {"tv_sm2", {"-L", "-D", "x"}},
               {"tv_sm2", {"-L", "-c" + std::string(260, 'x')}},
               {"tv_sm", {"-c" + std::string(80, 'x')}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back().substr(0, 10));
    test::RunResult r = dir.run(c.program, c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, banner(c.program) + "Initializing...\n\n\nInvalid/Not enough Arguments\n");
  }
  EXPECT_TRUE(files_in(dir).empty());
}

// No terminal: every window line goes to standard output and no key is
// waited for, so a run in an empty directory creates the files and ends.
TEST(ManagerProgram, DosBuildInLineMode) {
  test::ProgramDir dir;
  test::RunResult r = dir.run("tv_sm", {"-L"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.rfind(banner("tv_sm") + "Initializing...\nTOLVAN System Mgr 2.06\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" \xFE Akas File...Success\nPress Any Key to Continue\n"), std::string::npos) << r.out;
  // The status line: the mark, the path in 50 columns, then the free memory.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\nEditing:  [^\n]*TOLVAN[.]CFG +mem: [0-9]+k\n"))) << r.out;
  EXPECT_EQ(test::read_file(dir / "TOLVAN.CFG"), test::default_config_bytes());
  std::string log = test::read_file(dir / "TV_SM.LOG");
  EXPECT_TRUE(std::regex_search(log, std::regex("^TV_SM   Session: [0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} \xC3"
                                                "\xC4{24}\xB4" "DOS\r\n")))
      << log;
}

TEST(ManagerProgram, EnvironmentLineUnderAnotherName) {
  test::ProgramDir dir;
  for (const char* name : {"TVSMX", "Tv_Sm2"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(symlink((dir / "tv_sm2").c_str(), (dir / name).c_str()), 0);
    test::RunResult r = dir.run(name, {"-?"});
    std::string want = banner(name) + (std::string(name) == "TVSMX" ? "OS/2 detected\n" : "") + "Initializing...\n";
    EXPECT_EQ(r.out.substr(0, want.size()), want);
  }
}

}  // namespace
}  // namespace tv
