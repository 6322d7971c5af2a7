// The built programs run from their own program directory with no
// terminal: the usage text, bad options, the DOS build's texts and the
// environment line; in line mode a run needs no key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>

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

// Every file of the program directory (links left out) with its bytes.
std::map<std::string, std::string> contents(const test::ProgramDir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : files_in(dir)) files[name] = test::read_file(dir / name);
  return files;
}

// Without a terminal the manager says so in one line and ends with 4
// before it writes anything: no file is made, none is changed, no log.
TEST(ManagerProgram, WithoutATerminalItChangesNothing) {
  const std::string line = "The system manager needs a terminal of at least 80 x 24; nothing was changed\n";
  for (const char* program : {"tv_sm2", "tv_sm"}) {
    for (bool full : {false, true}) {
      SCOPED_TRACE(std::string(program) + (full ? " in a full directory" : " in an empty directory"));
      test::ProgramDir dir;
      if (full) {
        test::write_file(dir / "TOLVAN.CFG", test::default_config_bytes());
        for (const auto& [name, bytes] : test::fresh_record_files()) test::write_file(dir / name, bytes);
        test::write_file(dir / "TV_SM.LOG", "an old log\r\n");
      }
      std::map<std::string, std::string> before = contents(dir);
      auto started = std::chrono::steady_clock::now();
      test::RunResult r = dir.run(program, {"-L", "-D"});
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      EXPECT_EQ(r.exit_code, 4) << r.out;
      EXPECT_LT(seconds, 1.0);
      EXPECT_EQ(r.out, banner(program) + "Initializing...\n" + line);
      EXPECT_EQ(contents(dir), before);
    }
  }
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
