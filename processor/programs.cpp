// External programs started with fork and exec, their output in a kit
// window or the terminal handed over, and the debug lines of each run.
#include "processor/programs.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/cp437.h"
#include "kit/kit.h"
#include "lib/host.h"
#include "lib/paths.h"

namespace tv {

namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

void run_settings_debug(std::string_view program, std::string_view arg_text, bool in_window, uint8_t swap_mode) {
  log_debug("%s", msg_text_get(0xED5C));
  log_debug(msg_text_get(0xED5D), in_window ? "Y" : "N", unsigned{swap_mode}, upper(program), arg_text);
}

// The screen around a child: a "Spawning Program" window whose text the
// child's output becomes, or a blank full screen with the terminal handed
// to the child. Without a running kit the child simply shares the
// processor's standard output.
class child_screen {
 public:
  explicit child_screen(bool in_window) : in_window_(in_window) {
    if (!ui_running()) return;
    cursor_push();
    if (in_window_) {
      handle_ = window_open(5, 1, 15, 79, border_framed, 0x0B, 0x07);
      if (handle_ > 0) window_title("Spawning Program", 0x0B);
    } else {
      window_spec spec;
      spec.bottom = screen_rows() - 1;
      spec.right = screen_cols() - 1;
      spec.border_type = border_none;
      spec.border_attr = 0;
      spec.text_attr = 0;
      handle_ = window_open_full(spec);
      if (handle_ > 0) screen_clear();
      // The terminal belongs to the child until it ends.
      ui_events_suspend();
      suspended_ = true;
      std::fputs("Full Screen Execution\n", stdout);
    }
    std::fflush(stdout);
  }
  ~child_screen() {
    if (!ui_running()) return;
    if (suspended_) ui_events_resume();
    if (handle_ > 0) window_close(handle_);
    cursor_pop();
  }
  child_screen(const child_screen&) = delete;
  child_screen& operator=(const child_screen&) = delete;

  // The window that shows the child's output, or 0 (the output is not captured).
  int capture_window() const { return in_window_ && handle_ > 0 ? handle_ : 0; }

 private:
  bool in_window_;
  int handle_ = 0;
  bool suspended_ = false;
};

struct child_outcome {
  bool started = false;
  bool own_failure = false;  // no pipe or no process could be made
  int exec_error = 0;        // errno of a failed exec
  int status = 0;            // as waitpid gives it
};

bool read_all(int fd, void* buf, size_t n) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t got = ::read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// A descriptor that becomes readable when `pid` ends, or -1 (then the
// caller looks for the end between pieces of output).
int end_watch(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// The child's output on its way into a window.
struct window_output {
  int window = 0;
  int width = 0;        // the window's columns: a longer line is cut there
  int column = 0;       // where the window's current line stands
  std::string pending;  // an incomplete UTF-8 character
};

// Ends a line wherever the window wraps it, so that output without line
// ends reaches a line-mode log a window's width at a time, never as one
// line that grows without bound.
std::string wrapped(std::string_view text, window_output& o) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      o.column = 0;
    } else if (o.width > 0) {
      if (o.column >= o.width) {
        out += '\n';
        o.column = 0;
      }
      o.column = c == '\t' ? std::min((o.column / 8 + 1) * 8, o.width) : o.column + 1;
    }
    out += c;
  }
  return out;
}

// Reads one piece of the child's output into its window; false at the end
// of the output, on an error, or when nothing is there without waiting.
bool output_piece_show(int fd, window_output& o) {
  char buf[4096];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    std::string text = wrapped(child_output_printable(std::string_view(buf, static_cast<size_t>(got)), o.pending), o);
    if (!text.empty()) window_puts_in(o.window, text);
    return true;
  }
}

// Shows the child's output in `window` (the active one) until the child
// ends (reaping it into `status`: true) or its output ends (false). A
// process the child leaves behind with the output still open is not
// waited for; what the child wrote before it ended is shown.
bool output_show_until_end(pid_t pid, int fd, int window, int& status) {
  const int watch = end_watch(pid);
  window_output o;
  o.window = window;
  o.width = window_cols();
  bool reaped = false;
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {watch, POLLIN, 0}};
    int n = poll(fds, watch >= 0 ? 2 : 1, watch >= 0 ? -1 : 100);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0 && !output_piece_show(fd, o)) break;
    if ((watch < 0 || fds[1].revents != 0) && waitpid(pid, &status, WNOHANG) == pid) {
      reaped = true;
      // What already lies in the pipe (a pipe holds 64 KiB) is shown without waiting for more.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      for (int piece = 0; piece < 16 && output_piece_show(fd, o); ++piece) {
      }
      break;
    }
  }
  if (watch >= 0) close(watch);
  return reaped;
}

// Starts `file` with `argv` and waits for it; with `window` the child's
// standard output and error come through a pipe into that window. Without
// a terminal on standard input the child reads /dev/null, so a question
// it asks cannot stop an unattended run.
child_outcome child_run(const std::string& file, const std::vector<std::string>& argv, int window) {
  child_outcome out;
  std::vector<char*> cargv;
  for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  const bool null_input = !isatty(STDIN_FILENO);

  int status_pipe[2], output_pipe[2] = {-1, -1};
  if (pipe2(status_pipe, O_CLOEXEC) != 0) {
    out.own_failure = true;
    return out;
  }
  if (window && pipe2(output_pipe, O_CLOEXEC) != 0) {
    close(status_pipe[0]);
    close(status_pipe[1]);
    out.own_failure = true;
    return out;
  }
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {status_pipe[0], status_pipe[1], output_pipe[0], output_pipe[1]})
      if (fd >= 0) close(fd);
    out.own_failure = true;
    return out;
  }
  if (pid == 0) {
    if (window) {
      dup2(output_pipe[1], STDOUT_FILENO);
      dup2(output_pipe[1], STDERR_FILENO);
    }
    if (null_input) {
      int fd = open("/dev/null", O_RDONLY);
      if (fd >= 0 && fd != STDIN_FILENO) {
        dup2(fd, STDIN_FILENO);
        close(fd);
      }
    }
    // No descriptor of the processor (its log, its locked files) goes along.
    close_range(3U, ~0U, CLOSE_RANGE_CLOEXEC);
    execv(file.c_str(), cargv.data());
    int err = errno;
    ssize_t ignored = write(status_pipe[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  close(status_pipe[1]);
  bool reaped = false;
  if (window) {
    close(output_pipe[1]);
    reaped = output_show_until_end(pid, output_pipe[0], window, out.status);
    close(output_pipe[0]);
  }
  int err = 0;
  out.started = !read_all(status_pipe[0], &err, sizeof err);
  out.exec_error = out.started ? 0 : err;
  close(status_pipe[0]);
  while (!reaped && waitpid(pid, &out.status, 0) < 0) {
    if (errno == EINTR) continue;
    // The child was reaped elsewhere (SIGCHLD ignored): its code is lost.
    out.status = 0;
    break;
  }
  return out;
}

uint16_t exit_code_of(int status) {
  if (WIFEXITED(status)) return static_cast<uint16_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return static_cast<uint16_t>(128 + WTERMSIG(status));
  return spawn_argv_failed;
}

uint16_t exec_error_number(int err) {
  switch (err) {
    case ENOENT: case ENOTDIR: case ENAMETOOLONG: case ELOOP: return spawn_error_not_found;
    case EACCES: case EPERM: case ETXTBSY: case EISDIR: return spawn_error_access;
    case ENOMEM: case E2BIG: return spawn_error_memory;
    case ENOEXEC: case ELIBBAD: return spawn_error_format;
    default: return spawn_error_other;
  }
}

bool is_regular(const std::string& path, bool& executable) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  executable = access(path.c_str(), X_OK) == 0;
  return true;
}

}  // namespace

std::vector<std::string> command_words(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    if (j > i) words.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

std::string child_output_printable(std::string_view bytes, std::string& pending) {
  std::string out;
  std::string data = pending + std::string(bytes);
  pending.clear();
  size_t i = 0;
  while (i < data.size()) {
    auto c = static_cast<unsigned char>(data[i]);
    if (c < 0x80) {
      if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F)) out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len == 0 || c >= 0xF8) {  // a stray continuation or an invalid lead byte
      out += '?';
      ++i;
      continue;
    }
    if (i + len > data.size()) {
      pending = data.substr(i);
      break;
    }
    char32_t u = c & (0x7F >> len);
    bool valid = true;
    for (size_t k = 1; k < len; ++k) {
      auto next = static_cast<unsigned char>(data[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      u = (u << 6) | (next & 0x3F);
    }
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    int pc = cp437_from_unicode(u);
    out += pc >= 0x20 ? static_cast<char>(pc) : '?';
    i += len;
  }
  return out;
}

std::optional<std::string> program_find(std::string_view program, bool search_path, bool dos_build) {
  if (program.empty()) return std::nullopt;
  const bool has_dir = program.find_first_of("/\\") != std::string_view::npos ||
                       (program.size() >= 2 && program[1] == ':');
  std::vector<std::string> names{std::string(program)};
  if (search_path && path_split(program).ext.empty()) {
    static const char* const os2_extensions[] = {".EXE", ".CMD"};
    static const char* const dos_extensions[] = {".COM", ".EXE", ".BTM", ".BAT"};
    if (dos_build)
      for (const char* ext : dos_extensions) names.push_back(std::string(program) + ext);
    else
      for (const char* ext : os2_extensions) names.push_back(std::string(program) + ext);
  }
  std::vector<std::string> candidates;
  if (has_dir) {
    for (const std::string& n : names) candidates.push_back(path_resolve(n));
  } else {
    std::vector<std::string> dirs{"."};
    if (search_path) {
      const char* path = std::getenv("PATH");
      std::string_view rest = path ? path : "";
      while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::string_view d = rest.substr(0, colon);
        if (!d.empty()) dirs.emplace_back(d);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
      }
    }
    for (const std::string& d : dirs)
      for (const std::string& n : names) candidates.push_back(path_resolve(d + "/" + n));
  }
  std::optional<std::string> plain;
  for (const std::string& c : candidates) {
    bool executable = false;
    if (!is_regular(c, executable)) continue;
    if (executable) return c;
    if (!plain) plain = c;
  }
  return plain;
}

uint16_t program_spawn_argv(std::string_view program, const std::vector<std::string>& args, bool in_window,
                            uint8_t swap_mode) {
  run_settings_debug(program, "", in_window, swap_mode);
  std::vector<std::string> argv{std::string(program)};
  for (size_t i = 0; i < args.size() && i < program_args_max; ++i) argv.push_back(args[i]);
  uint16_t result = spawn_argv_failed;
  {
    std::optional<std::string> file = program_find(program, true);
    child_screen screen(in_window);
    if (file) {
      child_outcome o = child_run(*file, argv, screen.capture_window());
      if (o.started) result = exit_code_of(o.status);
    }
  }
  log_debug(msg_text_get(0xED78), unsigned{result}, 0);
  return result;
}

uint16_t program_run(std::string_view program, const std::vector<std::string>& args, bool in_window,
                     uint8_t swap_mode) {
  const std::string shown = upper(program);
  const bool direct = shown.find(".EXE") != std::string::npos || shown.find(".COM") != std::string::npos;
  run_settings_debug(program, direct ? joined(args) : std::string(), in_window, swap_mode);
  if (!direct) {
    log_debug("%s", msg_text_get(0xED77));
    return program_spawn_argv(program, args, in_window, swap_mode);
  }
  std::vector<std::string> argv{std::string(program)};
  argv.insert(argv.end(), args.begin(), args.end());
  uint16_t value = spawn_error_not_found;
  int kind = spawn_failed;
  {
    std::optional<std::string> file = program_find(program, false);
    child_screen screen(in_window);
    if (file) {
      child_outcome o = child_run(*file, argv, screen.capture_window());
      if (o.own_failure) {
        kind = spawn_no_memory;
        value = spawn_error_memory;
      } else if (!o.started) {
        value = exec_error_number(o.exec_error);
      } else {
        kind = spawn_exit_code;
        value = exit_code_of(o.status);
      }
    }
  }
  log_debug(msg_text_get(0xED5E), unsigned{value}, kind);
  return value;
}

}  // namespace tv
