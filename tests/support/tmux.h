// Running a program on a real terminal for a test: a tmux server of the
// test's own, keys sent with send-keys, the screen read with capture-pane,
// every tmux command under a time limit.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace tv::test {

// The program `name` along PATH; empty when there is none.
inline std::string program_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  size_t start = 0;
  while (start <= rest.size()) {
    size_t colon = rest.find(':', start);
    std::string dir = rest.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

// How long one tmux command may take before it is killed, and how long a
// screen or a file is waited for: a slow tmux fails the test with what it
// showed, and never holds it.
constexpr const char* tmux_command_limit = "10";
constexpr double tmux_wait_seconds = 20;

class Tmux {
 public:
  explicit Tmux(std::string cwd) : cwd_(std::move(cwd)), socket_("tv-test-" + std::to_string(getpid())) {}
  ~Tmux() {
    if (available()) tmux({"kill-server"});
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;
  bool available() const { return !program_.empty() && !timeout_.empty(); }
  // One tmux command, killed when it takes longer than tmux_command_limit.
  RunResult tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-k", "2", tmux_command_limit, program_, "-L", socket_, "-f", "/dev/null"});
    return run(timeout_, args, cwd_, {{"LC_ALL", "C.UTF-8"}});
  }
  // Starts `command` in a detached window of 80 columns and `rows` rows.
  ::testing::AssertionResult start(const std::string& command, int rows = 25) const {
    RunResult r = tmux({"new-session", "-d", "-x", "80", "-y", std::to_string(rows), "-s", "tv", command});
    if (r.exit_code == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "tmux new-session ended with " << r.exit_code << ": " << r.out;
  }
  // Gives the window `rows` rows, as a terminal emulator's window that is
  // made taller.
  void resize(int rows) const { tmux({"resize-window", "-t", "tv", "-x", "80", "-y", std::to_string(rows)}); }
  void keys(const std::vector<std::string>& names) const {
    std::vector<std::string> args = {"send-keys", "-t", "tv"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(args);
  }
  // Types `text` as it stands.
  void type(const std::string& text) const { tmux({"send-keys", "-t", "tv", "-l", text}); }
  std::string screen() const { return tmux({"capture-pane", "-p", "-t", "tv"}).out; }
  // The screen's rows, the first as 0.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    std::string text = screen();
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) out.push_back(text.substr(start, nl - start));
    return out;
  }
  // Polls until row `row` begins with `text`, at most tmux_wait_seconds;
  // the last screen read when it never did.
  ::testing::AssertionResult row_begins(int row, const std::string& text) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(tmux_wait_seconds);
    std::string last;
    while (std::chrono::steady_clock::now() < end) {
      std::vector<std::string> r = rows();
      if (static_cast<int>(r.size()) > row && r[static_cast<size_t>(row)].rfind(text, 0) == 0)
        return ::testing::AssertionSuccess();
      last = screen();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ::testing::AssertionFailure() << "row " << row << " never began with \"" << text << "\"; the screen:\n"
                                         << last;
  }
  // Polls the screen for `text` (or for its going), at most `seconds`.
  ::testing::AssertionResult shows(const std::string& text, bool wanted = true,
                                   double seconds = tmux_wait_seconds) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string last;
    while (std::chrono::steady_clock::now() < end) {
      last = screen();
      if ((last.find(text) != std::string::npos) == wanted) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ::testing::AssertionFailure() << "\"" << text << "\" " << (wanted ? "never shown" : "still shown")
                                         << " within " << seconds << " s; the screen:\n"
                                         << last;
  }

 private:
  std::string program_ = program_on_path("tmux");
  std::string timeout_ = program_on_path("timeout");
  std::string cwd_;
  std::string socket_;
};

// Polls for the file `path` with something in it, at most `seconds`.
inline bool file_appears(const std::string& path, double seconds = tmux_wait_seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (exists(path) && !read_file(path).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace tv::test
