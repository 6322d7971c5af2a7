// The terminal backend on a real pseudo-terminal: Unicode for the PC
// characters, PC key codes from terminal keys, the terminal put back at
// exit and on SIGINT and SIGTERM, no wait once the terminal is gone, and
// line mode when the terminal cannot be used.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <curses.h>

#include "kit/kit.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

// A child process on a pseudo-terminal running `body`; its exit status is
// what `body` returns.
class PtyChild {
 public:
  PtyChild(const char* term, int (*body)(const std::string&), const std::string& arg) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      setenv("TERM", term, 1);
      unsetenv("LANG");
      unsetenv("LC_ALL");
      _exit(body(arg));
    }
  }
  ~PtyChild() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }
  // Reads the child's output until it holds `marker` (within 10 s).
  bool read_until(const std::string& marker) {
    for (int i = 0; i < 100 && output.find(marker) == std::string::npos; ++i) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      output.append(buf, static_cast<size_t>(n));
    }
    return output.find(marker) != std::string::npos;
  }
  void send(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void signal(int sig) { kill(pid_, sig); }
  // Waits for the end of the child, keeping what it still wrote.
  int wait() {
    read_until("\x01never");
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }
  // Closes our side, as a terminal window that goes away; then waits up to
  // 5 s for the end of the child. False when it has not ended by then.
  bool hang_up_and_wait(int& status) {
    close(master_);
    master_ = -1;
    for (int i = 0; i < 500; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) return reaped_ = true;
      usleep(10000);
    }
    return false;
  }
  std::string output;

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

int draw_and_read_keys(const std::string& result_path) {
  ui_init();
  if (std::string(ui_backend_current()->name()) != "terminal") return 3;
  window_open(0, 0, 4, 30, border_framed, 0x1E, 0x1F);
  window_puts("\xFE ready");
  std::string keys;
  for (int i = 0; i < 4; ++i) keys += fmt("%04X ", event_get());
  test::write_file(result_path, keys);
  ui_shutdown();
  return 0;
}

int draw_and_read_three_keys(const std::string& result_path) {
  ui_init();
  window_open(0, 0, 4, 30, border_framed, 0x1E, 0x1F);
  window_puts("ready");
  std::string keys;
  for (int i = 0; i < 3; ++i) keys += fmt("%04X ", event_get());
  test::write_file(result_path, keys);
  ui_shutdown();
  return 0;
}

int draw_and_wait(const std::string&) {
  ui_init();
  window_open(0, 0, 4, 30, border_framed, 0x1E, 0x1F);
  window_puts("waiting");
  event_get();
  return 0;
}

// Draws and leaves through exit(), not through ui_shutdown.
int draw_and_exit(const std::string&) {
  ui_init();
  window_open(0, 0, 4, 30, border_framed, 0x1E, 0x1F);
  window_puts("leaving");
  event_get();
  std::exit(0);
}

// Started with SIGINT ignored, as a job of a batch file is.
int ignore_interrupt_and_wait(const std::string& result_path) {
  std::signal(SIGINT, SIG_IGN);
  ui_init();
  window_open(0, 0, 4, 30, border_framed, 0x1E, 0x1F);
  window_puts("waiting");
  test::write_file(result_path, fmt("%04X", event_get()));
  ui_shutdown();
  return 0;
}

// Asks a question that Esc cannot end, on a terminal that then goes away.
int ask_until_hang_up(const std::string& result_path) {
  std::signal(SIGHUP, SIG_IGN);
  ui_init();
  escape_allow(false);
  window_open(0, 0, 4, 30, border_framed, 0x1E, 0x1F);
  window_puts("asking");
  int answer = key_yes_no('N');
  test::write_file(result_path, fmt("%c", answer));
  ui_shutdown();
  return 0;
}

int report_backend(const std::string& result_path) {
  ui_init();
  test::write_file(result_path, ui_backend_current()->name());
  ui_shutdown();
  return 0;
}

TEST(KitTerminal, ShowsPcCharactersAndDecodesKeys) {
  test::TempDir dir;
  PtyChild child("xterm-256color", draw_and_read_keys, dir / "keys");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.read_until("ready")) << child.output;
  EXPECT_NE(child.output.find("\u25A0 ready"), std::string::npos);  // 0xFE shown as a black square
  EXPECT_NE(child.output.find("\u250C"), std::string::npos);        // 0xDA, the frame's corner
  child.send("\x1bOP");  // F1
  child.send("\r");      // Enter
  child.send("\n");      // Ctrl-Enter
  child.send("y");
  int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::read_file(dir / "keys"), "3B00 1C0D 1C0A 1579 ");
  EXPECT_NE(child.output.find("\x1b[?1049l"), std::string::npos);  // the screen was given back
}

// Esc and a digit stand for the function keys that terminal emulators
// keep for themselves; Esc and a letter is Alt and the letter.
TEST(KitTerminal, EscapeAndADigitIsAFunctionKey) {
  struct Case {
    unsigned next;
    std::optional<int> want;
  } cases[] = {{'0', key_f10}, {'1', key_f1}, {'2', key_f2}, {'9', key_f9}, {'x', 0x2D00}, {'X', 0x2D00},
               {'[', std::nullopt}, {' ', std::nullopt}, {0x2591, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next);
    EXPECT_EQ(terminal_escape_decode(c.next), c.want);
  }
  test::TempDir dir;
  PtyChild child("xterm-256color", draw_and_read_three_keys, dir / "keys");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.read_until("ready")) << child.output;
  child.send("\x1b" "0" "\x1b" "2" "\x1b" "x");
  int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(test::read_file(dir / "keys"), "4400 3C00 2D00 ");
}

TEST(KitTerminal, SignalsPutTheTerminalBack) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    PtyChild child("xterm-256color", draw_and_wait, "");
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.read_until("waiting"));
    size_t drawn = child.output.size();
    child.signal(sig);
    int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_NE(child.output.find("\x1b[?1049l", drawn), std::string::npos);
  }
}

TEST(KitTerminal, ExitPutsTheTerminalBack) {
  PtyChild child("xterm-256color", draw_and_exit, "");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.read_until("leaving"));
  size_t drawn = child.output.size();
  child.send("x");
  int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(child.output.find("\x1b[?1049l", drawn), std::string::npos);
}

TEST(KitTerminal, AnIgnoredInterruptStaysIgnored) {
  test::TempDir dir;
  PtyChild child("xterm-256color", ignore_interrupt_and_wait, dir / "key");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.read_until("waiting"));
  child.signal(SIGINT);
  child.send("y");
  int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(test::read_file(dir / "key"), "1579");
}

TEST(KitTerminal, NoKeyWaitOutlivesTheTerminal) {
  test::TempDir dir;
  PtyChild child("xterm-256color", ask_until_hang_up, dir / "answer");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.read_until("asking"));
  int status = 0;
  ASSERT_TRUE(child.hang_up_and_wait(status)) << "still waiting for a key";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(test::read_file(dir / "answer"), "N");  // the default answer
}

// The kit started by a job in the background of the terminal; 5 when the
// job was stopped for touching the terminal.
int report_backend_in_background(const std::string& result_path) {
  pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);  // its own process group, not the terminal's foreground one
    _exit(report_backend(result_path));
  }
  int status = 0;
  waitpid(job, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(job, SIGKILL);
    waitpid(job, nullptr, 0);
    return 5;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 6;
}

// A terminal the kit cannot use, and one it must not touch: line mode.
TEST(KitTerminal, UnusableTerminalFallsBackToLineMode) {
  struct Case {
    const char* term;
    int (*body)(const std::string&);
  } cases[] = {{"no-such-terminal-type", report_backend}, {"xterm-256color", report_backend_in_background}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    test::TempDir dir;
    PtyChild child(c.term, c.body, dir / "backend");
    ASSERT_TRUE(child.started());
    int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);  // 5: the background job was stopped
    EXPECT_EQ(test::read_file(dir / "backend"), "line");
  }
}

TEST(KitTerminal, FunctionAndCursorKeysDecode) {
  struct Case {
    unsigned code;
    int want;
  } cases[] = {{unsigned(KEY_F(1)), key_f1},   {unsigned(KEY_F(2)), key_f2},   {unsigned(KEY_F(10)), key_f10},
               {unsigned(KEY_F(13)), key_shift_f1}, {unsigned(KEY_UP), key_up}, {unsigned(KEY_NPAGE), key_page_down},
               {unsigned(KEY_DC), key_delete}, {unsigned(KEY_BACKSPACE), key_backspace}, {unsigned(KEY_BTAB), key_shift_tab}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(terminal_key_decode(true, c.code), c.want);
  }
  EXPECT_EQ(terminal_key_decode(false, 0x2591), 0xB0);  // a PC character typed as Unicode
  EXPECT_FALSE(terminal_key_decode(false, 0x4E00));
  EXPECT_FALSE(terminal_key_decode(true, unsigned(KEY_MOUSE)));
}

}  // namespace
}  // namespace tv
