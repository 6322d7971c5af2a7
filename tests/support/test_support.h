// Helpers shared by the test suites: temporary directories, a fake clock,
// a recorder of the host hooks, environment and failure-seam guards, and
// running a program through a link in its own program directory.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/clock.h"
#include "lib/fileio.h"
#include "lib/host.h"

namespace tv::test {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// A clock that stands still unless told to move; sleeps advance it and
// are recorded, and may call back into the test.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::time_t start = 920538300) : now_(start) {}  // 1999-03-04 09:05 UTC
  std::time_t now() override { return now_; }
  void sleep_ms(unsigned ms) override;
  void set(std::time_t t) { now_ = t; }
  const std::vector<unsigned>& sleeps() const { return sleeps_; }
  // Called after each sleep with the number of sleeps so far.
  std::function<void(size_t)> on_sleep;

 private:
  std::time_t now_;
  unsigned pending_ms_ = 0;
  std::vector<unsigned> sleeps_;
};

// Installs a clock for the scope of a test.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c) { clock_set(&c); }
  ~ScopedClock() { clock_set(nullptr); }
};

// Records what the library and the store send to the host hooks.
class HookRecorder final : public HostHooks {
 public:
  HookRecorder() { host_hooks_set(this); }
  ~HookRecorder() override { host_hooks_set(nullptr); }
  void plain(std::string_view text) override { plain_lines.emplace_back(text); }
  void debug(std::string_view text) override { debug_lines.emplace_back(text); }
  void status_line() override { ++status_lines; }
  std::vector<std::string> plain_lines, debug_lines;
  int status_lines = 0;
};

// Sets (or, with nullopt, unsets) an environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Clears the failure seam at the end of a scope.
struct IoFailGuard {
  IoFailGuard() { io_fail_clear(); }
  ~IoFailGuard() { io_fail_clear(); }
};

// Changes the current directory for a scope.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();

 private:
  std::string old_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool exists(const std::string& path);
void make_dirs(const std::string& path);

struct RunResult {
  int exit_code = -1;
  std::string out;  // standard output and standard error together
};

// Runs `program` with `args` in `cwd`, standard input from /dev/null and no
// terminal; `env` adds to or (with an empty value) removes from the
// environment.
RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
              const std::map<std::string, std::string>& env = {});

// Which programs a ProgramDir links: those of build/bin, or the copies
// built with the test seams (build/test-bin), which alone read the seam
// settings from their environment (lib/seam_setting.h).
enum class programs { built, with_seams };

// A temporary program directory holding links to the built programs and
// the message file, so that a program finds its data files here.
class ProgramDir {
 public:
  explicit ProgramDir(programs which = programs::built);
  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& relative) const { return dir_ / relative; }
  // Runs the linked program `name` ("tolvan2", "tolvan", ...) in this directory.
  RunResult run(const std::string& name, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {}) const;

 private:
  TempDir dir_;
};

}  // namespace tv::test
