// Helpers shared by the test suites.
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tv::test {

namespace fs = std::filesystem;

// Gives tests surroundings of their own: directories, time, environment and child processes.
// TempDir, ScopedEnv and ScopedCwd make their change in the constructor and undo it in the
// destructor, so nested guards unwind in reverse order. ProgramDir fills a TempDir with links, and
// its run goes through the free run, which forks, executes the program and collects its output.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tolvan-test-XXXXXX";
  // mkdtemp replaces the six X in place, so the string must be writable, and it holds the real
  // path afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, which would end the process
  // from a destructor.
  fs::remove_all(path_, ec);
}

void FakeClock::sleep_ms(unsigned ms) {
  sleeps_.push_back(ms);
  pending_ms_ += ms;
  // Only whole seconds move the clock, and the rest is carried over: two sleeps of 700 ms add 0
  // and then 1 second, leaving 400 ms pending.
  now_ += pending_ms_ / 1000;
  pending_ms_ %= 1000;
  if (on_sleep) on_sleep(sleeps_.size());
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied before setenv, which may invalidate the pointer. A variable that was not set leaves
  // old_ without a value and is unset again at the end.
  if (const char* v = std::getenv(name_.c_str())) old_ = v;
  if (value) setenv(name_.c_str(), value->c_str(), 1);
  else unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old_) setenv(name_.c_str(), old_->c_str(), 1);
  else unsetenv(name_.c_str());
}

ScopedCwd::ScopedCwd(const std::string& dir) {
  char buf[4096];
  if (getcwd(buf, sizeof buf)) old_ = buf;
  if (chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed: " + dir);
}

ScopedCwd::~ScopedCwd() {
  if (!old_.empty()) (void)chdir(old_.c_str());
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened yields an empty string here, not an exception.
  s << f.rdbuf();
  return s.str();
}

bool exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

void make_dirs(const std::string& path) { fs::create_directories(path); }

RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
              const std::map<std::string, std::string>& env) {
  RunResult result;
  int pipefd[2];
  if (pipe(pipefd) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    // This comes before execv, so a relative program path is resolved against `cwd`.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    close(pipefd[0]);
    close(pipefd[1]);
    setsid();  // no controlling terminal, as under cron
    for (const auto& [k, v] : env) {
      if (v.empty()) unsetenv(k.c_str());
      else setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The read loop ends only when no write end is open, so the parent must give up its own first.
  close(pipefd[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  // Waiting only after the output is drained keeps a program that fills the pipe from blocking
  // forever.
  waitpid(pid, &status, 0);
  // Death by signal 9 gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

ProgramDir::ProgramDir(programs which) {
  const fs::path bin = which == programs::with_seams ? TV_SEAM_BIN_DIR : TV_BIN_DIR;
  for (const char* name : {"tolvan2", "tolvan", "tv_sm2", "tv_sm"}) {
    fs::path target = bin / name;
    // A program that was not built gets no link, and running it then ends with 127.
    if (fs::exists(target)) fs::create_symlink(target, fs::path(dir_.path()) / name);
  }
  const fs::path messages = fs::path(TV_BIN_DIR) / "TV_SM.HLP";
  if (fs::exists(messages)) fs::create_symlink(messages, fs::path(dir_.path()) / "TV_SM.HLP");
}

RunResult ProgramDir::run(const std::string& name, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env) const {
  // Qualified because a plain run would find this member function instead of the free one.
  return test::run(dir_ / name, args, dir_.path(), env);
}

}  // namespace tv::test
