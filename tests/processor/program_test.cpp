// The built programs, run from their own program directory with no
// terminal, as a batch file or cron runs them: their texts, their start
// against damaged or foreign files, programs that start together, and
// runs killed in the middle of a write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>

#include "lib/fileio.h"
#include "store/config.h"
#include "store/load.h"
#include "store/nodes.h"
#include "tests/store/store_fixture.h"
#include "tests/support/msg_reader.h"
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
    EXPECT_EQ(r.out.rfind(banner("tolvan2") + "TOLVAN/2 Processor 2.06\nFidoNet file echo system\nTolvan started\n", 0), 0u)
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

// A program started in the background, for tests that must not hang when
// the program does and that run several at once or kill one.
struct Child {
  pid_t pid = -1;
  int pidfd = -1;
};

// Starts `program` in `cwd` with no terminal, standard input from
// /dev/null and its output into the file `out`; `env` adds to the
// environment. With `hold_fd` >= 0 that descriptor is passed on as
// descriptor 9.
Child spawn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
            const std::map<std::string, std::string>& env, const std::string& out, int hold_fd = -1) {
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(o, 1);
    dup2(o, 2);
    if (hold_fd >= 0) dup2(hold_fd, 9);
    setsid();
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  c.pidfd = static_cast<int>(syscall(SYS_pidfd_open, c.pid, 0));
  return c;
}

// The exit code, or none when the program has not ended within `seconds`:
// it is killed then.
std::optional<int> wait_exit(Child& c, int seconds) {
  pollfd p{c.pidfd, POLLIN, 0};
  bool ended = c.pidfd >= 0 && poll(&p, 1, seconds * 1000) == 1;
  if (!ended) kill(c.pid, SIGKILL);
  int status = 0;
  waitpid(c.pid, &status, 0);
  if (c.pidfd >= 0) close(c.pidfd);
  c.pidfd = -1;
  if (!ended) return std::nullopt;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Links to the built programs and the message file in `dir`.
void programs_link(const std::string& dir) {
  for (const char* name : {"tolvan2", "TV_SM.HLP"})
    std::filesystem::create_symlink(std::filesystem::path(TV_BIN_DIR) / name, std::filesystem::path(dir) / name);
}

configuration config_2_250_100() {
  configuration c = config_defaults();
  c.config.set_main_zone(2);
  c.config.set_main_net(250);
  c.config.set_main_node(100);
  return c;
}

// The configuration file's bytes, written without the resolver (which
// would take a "\\" in the test's own paths for a separator).
void config_put(const std::string& path, const configuration& c) {
  std::string bytes(reinterpret_cast<const char*>(c.config.raw.data()), config_block_size);
  bytes.append(reinterpret_cast<const char*>(c.aliases.raw.data()), alias_block_size);
  bytes.append(reinterpret_cast<const char*>(c.archivers.raw.data()), archiver_block_size);
  test::write_file(path, bytes);
}

// What a directory holds: each regular file's bytes, "<dir>" or "<fifo>".
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.is_symlink()) continue;
    if (e.is_directory()) out[name] = "<dir>";
    else if (e.is_fifo()) out[name] = "<fifo>";
    else out[name] = test::read_file(e.path().string());
  }
  return out;
}

std::vector<std::string> temporaries(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("$QMZ", 0) == 0) out.push_back(name);
  }
  return out;
}

// One row for each kind of damaged or foreign start: the errorlevel, the
// log line, an end within seconds, and exactly the files that appeared.
TEST(ProcessorProgram, StartsAgainstDamagedAndForeignFiles) {
  const std::map<std::string, std::string> fresh = test::fresh_data_files();
  auto without = [&](std::initializer_list<const char*> names) {
    std::map<std::string, std::string> m = fresh;
    for (const char* n : names) m.erase(n);
    return m;
  };
  struct Case {
    const char* name;
    const char* program_subdir;  // where the program lies inside the test's root
    std::function<void(const std::string& program, const std::string& root)> setup;
    int errorlevel;
    std::string log_line;  // "{dir}" stands for the program directory
    std::map<std::string, std::string> appeared;  // besides TOLVAN.LOG
  } cases[] = {
      {"AREAS.DAT counting 0xFFFFFFFF areas beside a missing DROPS.DAT", "bbs",
       [&](const std::string& p, const std::string&) {
         ASSERT_TRUE(config_create(p + "/TOLVAN.CFG", config_2_250_100()));
         for (const auto& [name, bytes] : without({"DROPS.DAT"})) test::write_file(p + "/" + name, bytes);
         test::write_file(p + "/AREAS.DAT", test::header16(0xFFFFFFFF));
       },
       0, " \376 {dir}AREAS.DAT counts 4294967295 records in its header but holds 0\r\n",
       {{"DROPS.DAT", std::string(8, '\0')}}},
      {"TOLVAN.CFG a directory", "bbs",
       [](const std::string& p, const std::string&) { test::make_dirs(p + "/TOLVAN.CFG"); }, 3,
       " \376 Unable to open Config File\r\n", {}},
      {"TOLVAN.CFG a FIFO", "bbs",
       [](const std::string& p, const std::string&) { ASSERT_EQ(mkfifo((p + "/TOLVAN.CFG").c_str(), 0600), 0); }, 3,
       " \376 Unable to open Config File\r\n", {}},
      {"AREAS.DAT a directory", "bbs",
       [](const std::string& p, const std::string&) {
         ASSERT_TRUE(config_create(p + "/TOLVAN.CFG", config_2_250_100()));
         test::make_dirs(p + "/AREAS.DAT");
       },
       3, " \376 Unable to open Area File\r\n", without({"AREAS.DAT", "AREAS.IDX", "DROPS.DAT"})},
      {"AREAS.DAT a FIFO", "bbs",
       [](const std::string& p, const std::string&) {
         ASSERT_TRUE(config_create(p + "/TOLVAN.CFG", config_2_250_100()));
         ASSERT_EQ(mkfifo((p + "/AREAS.DAT").c_str(), 0600), 0);
       },
       3, " \376 Unable to open Area File\r\n", without({"AREAS.DAT", "AREAS.IDX", "DROPS.DAT"})},
      // Beside bbs/x, which holds another configuration.
      {"a program directory named bbs\\x", "bbs\\x",
       [](const std::string& p, const std::string& root) {
         config_put(p + "/TOLVAN.CFG", config_2_250_100());
         test::make_dirs(root + "/bbs/x");
         config_put(root + "/bbs/x/TOLVAN.CFG", config_defaults());
       },
       0, " \376 Config Read\r\n", fresh},
      {"a lower-case tolvan.cfg", "bbs",
       [](const std::string& p, const std::string&) {
         ASSERT_TRUE(config_create(p + "/tolvan.cfg", config_2_250_100()));
       },
       0, " \376 Config Read\r\n", fresh},
  };
  test::TempDir pcb;
  test::write_file(pcb / "PCBOARD.DAT", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir root, out;
    const std::string program = root / c.program_subdir;
    test::make_dirs(program);
    programs_link(program);
    c.setup(program, root.path());
    const std::map<std::string, std::string> before = snapshot(program);
    const std::map<std::string, std::string> beside = snapshot(root.path());

    const auto start = std::chrono::steady_clock::now();
    Child child = spawn(program + "/tolvan2", {"-D"}, program, {{"PCBDAT", pcb / "PCBOARD.DAT"}}, out / "out");
    std::optional<int> code = wait_exit(child, 30);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(code) << "no end within 30 seconds";
    EXPECT_EQ(*code, c.errorlevel) << test::read_file(out / "out");
    EXPECT_LT(seconds.count(), 10);

    std::map<std::string, std::string> after = snapshot(program);
    const std::string log = after["TOLVAN.LOG"];
    const std::string line = std::regex_replace(c.log_line, std::regex("\\{dir\\}"), program + "/");
    EXPECT_NE(log.find(line), std::string::npos) << log;
    after.erase("TOLVAN.LOG");
    std::map<std::string, std::string> want = before;
    for (const auto& [name, bytes] : c.appeared) want[name] = bytes;
    EXPECT_EQ(after, want);
    std::map<std::string, std::string> beside_after = snapshot(root.path());
    beside_after.erase(c.program_subdir);
    std::map<std::string, std::string> beside_want = beside;
    beside_want.erase(c.program_subdir);
    EXPECT_EQ(beside_after, beside_want);  // nothing appeared outside the program directory
    if (std::string(c.program_subdir) == "bbs\\x") {
      EXPECT_EQ(snapshot(root / "bbs/x").size(), 1u);  // bbs/x holds its own configuration only
    }
  }
}

// Eight processors start at once in a directory that holds only a
// configuration; whichever creates a record file, the others open it.
// They share the log, so none waits for another and all eight reach the
// load at the same moment; the log then holds one header.
class ProcessorsTogether : public ::testing::TestWithParam<int> {};

TEST_P(ProcessorsTogether, EightAtOnceAllEndWithErrorlevel0) {
  test::ProgramDir dir;
  test::TempDir out;
  ASSERT_TRUE(config_create(dir / "TOLVAN.CFG", config_2_250_100()));
  test::TempDir pcb;
  test::write_file(pcb / "PCBOARD.DAT", "x");
  std::vector<Child> children;
  for (int i = 0; i < 8; ++i)
    children.push_back(spawn(dir / "tolvan2", {}, dir.path(), {{"PCBDAT", pcb / "PCBOARD.DAT"}},
                             out / ("out" + std::to_string(i))));
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    std::optional<int> code = wait_exit(children[i], 60);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << test::read_file(out / ("out" + std::to_string(i)));
  }
  for (const auto& [name, bytes] : test::fresh_data_files()) EXPECT_EQ(test::read_file(dir / name), bytes) << name;
  EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
  const std::string log = test::read_file(dir / "TOLVAN.LOG");
  size_t headers = 0;
  for (size_t at = log.find("Log file"); at != std::string::npos; at = log.find("Log file", at + 1)) ++headers;
  EXPECT_EQ(headers, 1u) << log;
}

INSTANTIATE_TEST_SUITE_P(TwentyTimes, ProcessorsTogether, ::testing::Range(0, 20));

// A processor killed while it writes a temporary file: during an index
// rebuild and during the creation of DROPS.DAT. The holding seam stops it
// once its first bytes have reached the file; then it is killed. The next
// run removes the debris and leaves every record file whole.
TEST(ProcessorProgram, KilledInTheMiddleOfAWrite) {
  struct Case {
    const char* name;
    uint32_t areas;
    const char* missing;  // the file whose making is interrupted
  } cases[] = {
      {"index rebuild", 2100, "AREAS.IDX"},  // 67,200 bytes: more than one buffer
      {"creation of DROPS.DAT", 9000, "DROPS.DAT"},
  };
  test::TempDir pcb;
  test::write_file(pcb / "PCBOARD.DAT", "x");
  const std::map<std::string, std::string> env = {{"PCBDAT", pcb / "PCBOARD.DAT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ProgramDir dir(test::programs::with_seams);
    test::TempDir out;
    ASSERT_TRUE(config_create(dir / "TOLVAN.CFG", config_2_250_100()));
    std::map<std::string, std::string> files = test::fresh_data_files();
    std::string areas = test::header16(c.areas), index, drops = test::Bytes(8).u32(0, c.areas).str();
    for (uint32_t n = 1; n <= c.areas; ++n) {
      const std::string tag = "AREA" + std::to_string(n);
      areas += test::area_bytes(n, tag);
      index += test::area_entry_bytes(n, tag, 16 + 384 * (n - 1));
      drops += test::Bytes(8).u32(0, n).str();
    }
    files["AREAS.DAT"] = areas;
    files["AREAS.IDX"] = index;
    files["DROPS.DAT"] = drops;
    for (const auto& [name, bytes] : files) {
      if (name != c.missing) test::write_file(dir / name, bytes);
    }

    // The log exists already, so that the first temporary file is the one under test.
    test::write_file(dir / "TOLVAN.LOG", "");
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    std::map<std::string, std::string> held_env = env;
    held_env["TOLVAN_IO_HOLD"] = "write:$QMZ*.$$$:9";
    Child child = spawn(dir / "tolvan2", {}, dir.path(), held_env, out / "held", hold[1]);
    close(hold[1]);
    pollfd p{hold[0], POLLIN, 0};
    char byte = 0;
    bool holding = poll(&p, 1, 30000) == 1 && read(hold[0], &byte, 1) == 1;
    close(hold[0]);
    kill(child.pid, SIGKILL);
    std::optional<int> code = wait_exit(child, 30);
    ASSERT_TRUE(holding) << test::read_file(out / "held");
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 128 + SIGKILL);
    // Killed: the file is not there at all, and its bytes lie in a temporary file.
    EXPECT_FALSE(test::exists(dir / c.missing));
    ASSERT_EQ(temporaries(dir.path()), std::vector<std::string>{"$QMZ0.$$$"});
    EXPECT_GE(test::read_file(dir / "$QMZ0.$$$").size(), 65536u);

    test::RunResult next = dir.run("tolvan2", {}, env);
    EXPECT_EQ(next.exit_code, 0) << next.out;
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
    EXPECT_NE(test::read_file(dir / "TOLVAN.LOG")
                  .find(" \376 Removed " + dir / "$QMZ0.$$$" + ", a temporary file left by a run that did not end\r\n"),
              std::string::npos);
    for (const auto& [name, bytes] : files) EXPECT_EQ(test::read_file(dir / name), bytes) << name;
  }
}

// The seam settings from outside: the copies built with the seams fail the
// n-th netmail (an accounting run writes one per node) and hold at a file
// operation; the programs of build/bin, with the same environment, run as
// if no setting were there.
TEST(ProcessorProgram, OnlyTheSeamCopiesReadTheSeamSettings) {
  struct Case {
    const char* name;
    test::programs programs;
    std::map<std::string, std::string> env;
    std::set<uint16_t> reported;  // the nodes whose report was written; none when the run holds
    bool holds;
  } cases[] = {
      {"built, failing the second netmail", test::programs::built, {{"TOLVAN_FAIL_AT", "netmail:2"}}, {1, 2, 3}, false},
      {"seams, failing the second netmail", test::programs::with_seams, {{"TOLVAN_FAIL_AT", "netmail:2"}}, {1, 3}, false},
      {"seams, failing the first and the third", test::programs::with_seams, {{"TOLVAN_FAIL_AT", "netmail:1,netmail:3"}},
       {2}, false},
      {"seams, failing the second and later", test::programs::with_seams, {{"TOLVAN_FAIL_AT", "netmail:2+"}}, {1}, false},
      {"seams, a setting that does not read", test::programs::with_seams, {{"TOLVAN_FAIL_AT", "netmail:x,mail:1"}},
       {1, 2, 3}, false},
      {"built, holding at the first netmail", test::programs::built, {{"TOLVAN_IO_HOLD", "rename:*.msg:9"}}, {1, 2, 3},
       false},
      {"seams, holding at the second netmail", test::programs::with_seams,
       {{"TOLVAN_IO_HOLD", "rename:*.msg:9"}, {"TOLVAN_IO_HOLD_AT", "2"}}, {1, 2}, true},
  };
  test::TempDir pcb;
  test::write_file(pcb / "PCBOARD.DAT", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ProgramDir dir(c.programs);
    test::TempDir out;
    test::make_dirs(dir / "NETMAIL");
    test::make_dirs(dir / "WORK");
    configuration cfg = config_2_250_100();
    cfg.config.set_netmail_dir(dir / "NETMAIL/");
    cfg.config.set_work_dir(dir / "WORK/");
    ASSERT_TRUE(config_create(dir / "TOLVAN.CFG", cfg));
    for (const auto& [name, bytes] : test::fresh_data_files()) test::write_file(dir / name, bytes);
    store_state st;
    st.paths = data_paths_in(dir.path() + "/");
    ASSERT_TRUE(data_files_load(st));
    for (uint16_t n = 1; n <= 3; ++n) {
      node_record r;
      r.set_zone(2);
      r.set_net(250);
      r.set_node(n);
      r.set_aka(1);
      ASSERT_EQ(node_add(st, &r), n);
    }

    std::map<std::string, std::string> env = c.env;
    env["PCBDAT"] = pcb / "PCBOARD.DAT";
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    Child child = spawn(dir / "tolvan2", {"-A"}, dir.path(), env, out / "out", hold[1]);
    close(hold[1]);
    std::string said;
    pollfd p{hold[0], POLLIN, 0};
    char buf[16];
    while (poll(&p, 1, 30000) == 1) {
      ssize_t n = read(hold[0], buf, sizeof buf);
      if (n <= 0) break;
      said.append(buf, static_cast<size_t>(n));
      if (said[0] == 'H') break;
    }
    close(hold[0]);
    if (c.holds) kill(child.pid, SIGKILL);
    std::optional<int> code = wait_exit(child, 30);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, c.holds ? 128 + SIGKILL : 0) << test::read_file(out / "out");
    // The program without the seams says nothing on the holding descriptor.
    EXPECT_EQ(said, c.holds ? "H" : "");
    std::set<uint16_t> reported;
    for (const auto& [n, m] : test::msgs_in(dir / "NETMAIL")) reported.insert(m.header.dest_node());
    EXPECT_EQ(reported, c.reported);
  }
}

}  // namespace
}  // namespace tv
