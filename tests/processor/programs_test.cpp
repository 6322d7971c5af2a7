// External programs: arguments as they arrive, the limits, the results,
// the program search, and the window and full-screen presentation.
#include "processor/programs.h"

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/kit.h"
#include "processor/archives.h"
#include "tests/processor/child_support.h"
#include "tests/processor/processor_fixture.h"

namespace tv {
namespace {

using test::Recorder;

// Standard input that is no terminal, as under cron.
class NoTerminalInput {
 public:
  NoTerminalInput() : saved_(dup(STDIN_FILENO)) {
    int fd = open("/dev/zero", O_RDONLY);
    dup2(fd, STDIN_FILENO);
    close(fd);
  }
  ~NoTerminalInput() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

// Whether process `pid` still runs (a zombie has ended).
bool running(pid_t pid) {
  if (!test::exists("/proc/" + std::to_string(pid) + "/stat")) return false;
  const std::string stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

class ProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_shutdown();
    auto b = std::make_unique<scripted_backend>();
    be = b.get();
    ui_backend_use(std::move(b));
    ui_init();
  }
  void TearDown() override { ui_shutdown(); }

  Recorder rec;
  NoTerminalInput input;
  test::ScopedEnv say{"ARGREC_SAY", std::nullopt}, say_err{"ARGREC_SAY_ERR", std::nullopt},
      code{"ARGREC_EXIT", std::nullopt};
  scripted_backend* be = nullptr;
};

TEST_F(ProgramsTest, HostileValuesArriveAsOneLiteralArgument) {
  const std::string archive = rec.dir / "in dir/a b;rm -rf x $(id) `id` >out 'q\".zip";
  auto words = archiver_words_expand(rec.link() + " -o @ARC@ FILE_ID.DIZ -d @DIR@", archive,
                                     rec.dir / "work/FILE_ID.DIZ", 256);
  ASSERT_TRUE(words);
  std::string program = words->front();
  words->erase(words->begin());
  EXPECT_EQ(program_run(program, *words, false, 0), 0);

  auto runs = rec.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{"-o", archive, "FILE_ID.DIZ", "-d", rec.dir / "work"}));
  EXPECT_TRUE(runs[0].null_input);
  EXPECT_FALSE(test::exists(rec.dir / "out"));
}

TEST_F(ProgramsTest, ArgumentLimitExitCodeAndMissingPrograms) {
  std::vector<std::string> thirty;
  for (int i = 1; i <= 30; ++i) thirty.push_back("w" + std::to_string(i));
  // A ".COM" inside a directory name makes a direct run, which passes every argument.
  const std::string direct = rec.dir / "x.com";
  mkdir(direct.c_str(), 0700);
  rec.add_link("x.com/argrec");

  struct Case {
    std::string program;
    const char* exit_code;
    uint16_t want;
    size_t args_arrived;  // 0: no run
  };
  const Case cases[] = {
      {rec.link(), "0", 0, 28},
      {direct + "/argrec", "0", 0, 30},
      {rec.link(), "7", 7, 28},
      {direct + "/argrec", "300", 300 & 0xFF, 30},
      {rec.dir / "missing", "0", spawn_argv_failed, 0},
      {rec.dir / "MISSING.EXE", "0", spawn_error_not_found, 0},
  };
  size_t runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " exit " + c.exit_code);
    test::ScopedEnv code_env("ARGREC_EXIT", c.exit_code);
    EXPECT_EQ(program_run(c.program, thirty, false, 0), c.want);
    auto recorded = rec.runs();
    if (c.args_arrived == 0) {
      EXPECT_EQ(recorded.size(), runs);
      continue;
    }
    ASSERT_EQ(recorded.size(), ++runs);
    EXPECT_EQ(recorded.back().args,
              std::vector<std::string>(thirty.begin(), thirty.begin() + static_cast<long>(c.args_arrived)));
  }
}

TEST_F(ProgramsTest, FilesThatCannotRunGiveTheirErrorNumbers) {
  test::write_file(rec.dir / "PLAIN.EXE", "#!/bin/sh\nexit 0\n");  // not executable
  test::write_file(rec.dir / "JUNK.EXE", "no interpreter line\n");
  chmod((rec.dir / "JUNK.EXE").c_str(), 0700);
  EXPECT_EQ(program_run(rec.dir / "PLAIN.EXE", {}, false, 0), spawn_error_access);
  EXPECT_EQ(program_run(rec.dir / "JUNK.EXE", {}, false, 0), spawn_error_format);
  // Through the vector neither runs: no command interpreter is ever asked.
  EXPECT_EQ(program_spawn_argv(rec.dir / "JUNK.EXE", {}, false, 0), spawn_argv_failed);
}

TEST_F(ProgramsTest, ScriptRunsThroughItsInterpreterLineAndIsFoundByExtension) {
  // "UPTEST" names UPTEST.CMD (found in any case); it runs through its "#!" line.
  const std::string script = rec.dir / "uptest.cmd";
  test::write_file(script, "#!" + rec.link() + "\n");
  chmod(script.c_str(), 0700);
  test::ScopedCwd cwd(rec.dir.path());
  EXPECT_EQ(program_run("UPTEST", {"a b", "UPLOAD"}, false, 0), 0);
  auto runs = rec.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{"./uptest.cmd", "a b", "UPLOAD"}));
}

TEST_F(ProgramsTest, EachBuildTriesItsOwnExtensionsInItsOwnOrder) {
  struct Case {
    std::vector<std::string> files;
    const char* os2;
    const char* dos;
  };
  const Case cases[] = {
      {{"UPTEST.BAT", "UPTEST.CMD"}, "./UPTEST.CMD", "./UPTEST.BAT"},
      {{"UPTEST.COM", "UPTEST.EXE"}, "./UPTEST.EXE", "./UPTEST.COM"},
      {{"UPTEST.BTM", "UPTEST.BAT"}, nullptr, "./UPTEST.BTM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    test::TempDir dir;
    for (const std::string& f : c.files) {
      test::write_file(dir / f, "#!/bin/sh\n");
      chmod((dir / f).c_str(), 0700);
    }
    test::ScopedCwd cwd(dir.path());
    EXPECT_EQ(program_find("UPTEST", true, false), c.os2 ? std::optional<std::string>(c.os2) : std::nullopt);
    EXPECT_EQ(program_find("UPTEST", true, true), std::optional<std::string>(c.dos));
  }
}

TEST_F(ProgramsTest, BareNameIsLookedForAlongPath) {
  test::TempDir elsewhere;
  symlink(TV_ARGREC_PATH, (elsewhere / "recorder").c_str());
  test::ScopedEnv path("PATH", "/nonexistent:" + elsewhere.path());
  test::ScopedCwd cwd(rec.dir.path());
  EXPECT_EQ(program_spawn_argv("recorder", {"x"}, false, 0), 0);
  EXPECT_EQ(rec.runs().size(), 1u);
  // A direct run does not search PATH.
  EXPECT_FALSE(program_find("recorder.exe", false));
}

TEST_F(ProgramsTest, WindowShowsPrintableOutputAndFullScreenHandsOverTheTerminal) {
  int before = window_open(0, 0, 3, 30, border_framed, 0x07, 0x07);
  test::ScopedEnv out("ARGREC_SAY", "first line\x01\x1b[0m\r\nCaf\xC3\xA9\n");
  test::ScopedEnv err("ARGREC_SAY_ERR", "from stderr\n");
  EXPECT_EQ(program_run(rec.link(), {}, true, 0), 0);
  EXPECT_TRUE(test::in_order(be->lines(), {"first line[0m", "Caf\x82"}));
  EXPECT_TRUE(test::has_line(be->lines(), "from stderr"));
  EXPECT_EQ(be->suspends(), 0);
  EXPECT_EQ(window_active(), before);

  size_t lines = be->lines().size();
  EXPECT_EQ(program_run(rec.link(), {}, false, 0), 0);
  EXPECT_EQ(be->suspends(), 1);
  EXPECT_EQ(be->resumes(), 1);
  EXPECT_EQ(be->lines().size(), lines);  // the child wrote to the terminal itself
  EXPECT_EQ(window_active(), before);
  EXPECT_EQ(rec.runs().size(), 2u);
}

TEST_F(ProgramsTest, TheRunEndsWithTheChildEvenWhenItLeavesAProcessHoldingItsOutput) {
  test::ScopedEnv hold("ARGREC_HOLD", rec.dir / "held.pid");
  test::ScopedEnv out("ARGREC_SAY", "started a helper\n");
  EXPECT_EQ(program_run(rec.link(), {}, true, 0), 0);
  EXPECT_TRUE(test::has_line(be->lines(), "started a helper"));
  // The helper still runs: the run did not wait for it.
  ASSERT_TRUE(test::exists(rec.dir / "held.pid"));
  const pid_t helper = static_cast<pid_t>(std::stol(test::read_file(rec.dir / "held.pid")));
  EXPECT_TRUE(running(helper));
  kill(helper, SIGKILL);
}

// Output that never ends a line is shown a window's width at a time, so
// that a line of endless output neither waits for its end nor grows
// without bound.
TEST_F(ProgramsTest, OutputWithoutLineEndsIsCutAtTheWindowsWidth) {
  test::ScopedEnv out("ARGREC_SAY", std::string(200, 'x') + "\tend");
  EXPECT_EQ(program_run(rec.link(), {}, true, 0), 0);
  // The window's 77 columns inside its border.
  EXPECT_EQ(be->lines(), (std::vector<std::string>{std::string(77, 'x'), std::string(77, 'x'),
                                                   std::string(46, 'x') + "\tend"}));
}

// Standard output sent to a file for a scope, as when a cron job's output is kept.
class StdoutToFile {
 public:
  explicit StdoutToFile(const std::string& path) : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  ~StdoutToFile() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST_F(ProgramsTest, InLineModeBothWaysEndOnStandardOutput) {
  ui_shutdown();
  ui_backend_use(line_backend_create(stdout));
  ui_init();
  test::ScopedEnv out("ARGREC_SAY", "unpacking\x07 FILE_ID.DIZ\n");
  {
    StdoutToFile redirect(rec.dir / "stdout.txt");
    EXPECT_EQ(program_run(rec.link(), {}, true, 0), 0);
    EXPECT_EQ(program_run(rec.link(), {}, false, 0), 0);
  }
  EXPECT_EQ(test::read_file(rec.dir / "stdout.txt"),
            "unpacking FILE_ID.DIZ\nFull Screen Execution\nunpacking\x07 FILE_ID.DIZ\n");
}

TEST(ChildOutput, PrintableBytes) {
  struct Case {
    std::vector<std::string> pieces;
    std::string want;
  };
  const Case cases[] = {
      {{"a\tb\r\n\x07\x1b"}, "a\tb\n"},
      {{"\xC3\xA9\xE2\x96\x91"}, "\x82\xB0"},   // é and a shade block as PC bytes
      {{"x\xC3", "\xA9y"}, "x\x82y"},           // a character split between two reads
      {{"\xE2\x82\xAC\xFF\x80"}, "???"},        // no PC byte, invalid, stray continuation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    std::string pending, got;
    for (const std::string& p : c.pieces) got += child_output_printable(p, pending);
    EXPECT_EQ(got, c.want);
    EXPECT_TRUE(pending.empty());
  }
}

}  // namespace
}  // namespace tv
