// The terminal backend on ncursesw: PC attributes as colours, the PC
// character set as Unicode, terminal keys as PC key codes.
//
// Terminal emulators keep some function keys for themselves (F10 opens
// their menu, F1 their help). Esc followed by a digit stands for them: Esc
// then 1 to 9 is F1 to F9, Esc then 0 is F10 (F10 accepts a form). Esc then
// a letter is Alt and the letter. The second key counts when it comes
// within half a second of the Esc; a lone Esc takes effect after that half
// second, or at once when another key follows.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/backend.h"
#include "kit/cp437.h"
#include "kit/keys.h"

namespace tv {

namespace {

// The terminal in use, for the exit and signal handlers.
SCREEN* active_screen = nullptr;

// How long a key that follows Esc may take to count with it.
constexpr int escape_wait_ms = 500;

void terminal_restore() {
  if (active_screen) {
    endwin();
    active_screen = nullptr;
  }
}

// Puts the terminal back before the process dies of the signal.
void on_fatal_signal(int sig) {
  terminal_restore();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

bool utf8_locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// PC colour numbers (blue = 1, red = 4) in curses' order (red = 1, blue = 4).
short curses_colour(int pc) {
  static const short map[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                               COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return map[pc & 7];
}

class terminal_backend final : public ui_backend {
 public:
  explicit terminal_backend(SCREEN* screen) : screen_(screen) {
    bright_ = has_colors() && COLORS >= 16 && COLOR_PAIRS > 256;
    pair_ready_.assign(257, false);
  }
  ~terminal_backend() override { shutdown(); }
  const char* name() const override { return "terminal"; }

  screen_size size() const override { return {LINES, COLS}; }

  void present(const screen_grid& screen, const cursor_state& cursor) override {
    if (!screen_) return;
    if (resized_) {
      // After a resize the terminal's cells are not what curses believes.
      clearok(curscr, TRUE);
      erase();
      resized_ = false;
    }
    int rows = std::min(screen.rows(), LINES), cols = std::min(screen.cols(), COLS);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        const cell& k = screen.at(r, c);
        wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(k.ch)), 0};
        attr_t attrs = A_NORMAL;
        short pair = colour_pair(k.attr, attrs);
        cchar_t cc;
        setcchar(&cc, text, attrs, pair, nullptr);
        mvadd_wch(r, c, &cc);
      }
    }
    curs_set(cursor.visible ? 1 : 0);
    if (screen.inside(cursor.row, cursor.col)) move(cursor.row, cursor.col);
    refresh();
  }

  std::optional<int> key_read(int timeout_ms) override {
    if (!screen_ || input_ended_) return std::nullopt;
    timeout(timeout_ms < 0 ? -1 : timeout_ms);
    while (true) {
      wint_t ch = 0;
      errno = 0;
      int got = get_wch(&ch);
      if (got == ERR) {
        if (timeout_ms >= 0) return std::nullopt;
        if (errno == EINTR) continue;
        // A wait without time-out that fails: the terminal's input is gone
        // (end of file, hang-up), and no key can come any more.
        input_ended_ = true;
        return std::nullopt;
      }
      if (got == KEY_CODE_YES && ch == KEY_RESIZE) {
        resized_ = true;
        return key_screen_resized;
      }
      if (got == OK && ch == 27) return escape_or_alt();
      if (auto key = terminal_key_decode(got == KEY_CODE_YES, static_cast<unsigned>(ch))) return key;
      if (timeout_ms >= 0) return std::nullopt;
    }
  }

  bool keys_possible() const override { return screen_ != nullptr && !input_ended_; }

  void suspend() override {
    if (!screen_) return;
    def_prog_mode();
    endwin();
  }

  void resume() override {
    if (!screen_) return;
    reset_prog_mode();
    // The child wrote over the screen: draw every cell again, not only the
    // ones that changed.
    clearok(curscr, TRUE);
    refresh();
  }

  void shutdown() override {
    if (!screen_) return;
    terminal_restore();
    delscreen(screen_);
    screen_ = nullptr;
  }

 private:
  // Esc alone, or Esc and the key that follows it (see the top of this file).
  int escape_or_alt() {
    timeout(escape_wait_ms);
    wint_t next = 0;
    int got = get_wch(&next);
    if (got == OK) {
      if (auto key = terminal_escape_decode(static_cast<unsigned>(next))) return *key;
    }
    if (got == KEY_CODE_YES) ungetch(static_cast<int>(next));
    else if (got == OK) unget_wch(static_cast<wchar_t>(next));
    return key_esc;
  }

  // The colour pair (made on first use) and extra attributes of a PC attribute.
  short colour_pair(uint8_t attr, attr_t& attrs) {
    if (!has_colors()) {
      if ((attr & 0x70) != 0 && (attr & 0x07) == 0) attrs |= A_REVERSE;
      if (attr & 0x08) attrs |= A_BOLD;
      return 0;
    }
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x0F;
    int index;
    short f, b;
    if (bright_) {
      index = 1 + fg + 16 * bg;
      f = static_cast<short>(curses_colour(fg) + ((fg & 8) ? 8 : 0));
      b = static_cast<short>(curses_colour(bg) + ((bg & 8) ? 8 : 0));
    } else {
      index = 1 + (fg & 7) + 8 * (bg & 7);
      f = curses_colour(fg);
      b = curses_colour(bg);
      if (fg & 8) attrs |= A_BOLD;
    }
    if (!pair_ready_[static_cast<size_t>(index)]) {
      init_pair(static_cast<short>(index), f, b);
      pair_ready_[static_cast<size_t>(index)] = true;
    }
    return static_cast<short>(index);
  }

  SCREEN* screen_;
  bool input_ended_ = false;
  bool resized_ = false;
  bool bright_ = false;
  std::vector<bool> pair_ready_;
};

}  // namespace

std::optional<int> terminal_key_decode(bool is_function, unsigned code) {
  if (!is_function) {
    if (code < 0x80) return key_from_char(static_cast<unsigned char>(code));
    int pc = cp437_from_unicode(static_cast<char32_t>(code));
    if (pc < 0) return std::nullopt;
    return pc;  // a PC character without a scan code
  }
  int f = static_cast<int>(code) - KEY_F0;
  if (f >= 1 && f <= 10) return key_f1 + (f - 1) * 0x100;
  if (f == 11) return key_f11;
  if (f == 12) return key_f12;
  if (f >= 13 && f <= 22) return key_shift_f1 + (f - 13) * 0x100;
  if (f >= 25 && f <= 34) return key_ctrl_f1 + (f - 25) * 0x100;
  if (f >= 49 && f <= 58) return key_alt_f1 + (f - 49) * 0x100;
  switch (code) {
    case KEY_UP: return key_up;
    case KEY_DOWN: return key_down;
    case KEY_LEFT: return key_left;
    case KEY_RIGHT: return key_right;
    case KEY_HOME: return key_home;
    case KEY_END: return key_end;
    case KEY_PPAGE: return key_page_up;
    case KEY_NPAGE: return key_page_down;
    case KEY_IC: return key_insert;
    case KEY_DC: return key_delete;
    case KEY_BACKSPACE: return key_backspace;
    case KEY_BTAB: return key_shift_tab;
    case KEY_ENTER: return key_enter;
    default: return std::nullopt;
  }
}

std::optional<int> terminal_escape_decode(unsigned next) {
  if (next == '0') return key_f10;
  if (next >= '1' && next <= '9') return key_f1 + static_cast<int>(next - '1') * 0x100;
  if (next < 0x80 && std::isalpha(static_cast<int>(next))) return key_alt_of(static_cast<unsigned char>(next));
  return std::nullopt;
}

namespace {

bool big_enough(int rows, int cols) { return rows >= screen_rows_min && cols >= screen_cols_min; }

}  // namespace

std::unique_ptr<ui_backend> terminal_backend_create() {
  if (active_screen || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
  // A terminal too small for the screens is refused before curses touches it.
  struct winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 && !big_enough(ws.ws_row, ws.ws_col))
    return nullptr;
  // A background job that set up the terminal would be stopped (SIGTTOU)
  // until it is brought to the foreground: it runs in line mode instead.
  if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return nullptr;
  const char* term = std::getenv("TERM");
  if (!term || !*term || std::strcmp(term, "dumb") == 0) return nullptr;
  std::setlocale(LC_CTYPE, "");
  if (!utf8_locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
  // newterm, unlike initscr, reports a terminal it cannot drive instead of ending the program.
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) return nullptr;
  set_term(screen);
  if (!big_enough(LINES, COLS)) {
    endwin();
    delscreen(screen);
    return nullptr;
  }
  active_screen = screen;
  cbreak();
  noecho();
  nonl();  // Enter gives CR (0x1C0D), Ctrl-Enter LF (0x1C0A)
  keypad(stdscr, TRUE);
  set_escdelay(50);
  curs_set(0);
  if (has_colors()) start_color();
  // A signal the program was started to ignore (a job of a batch file) stays ignored.
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction before{};
    if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) std::signal(sig, on_fatal_signal);
  }
  static bool exit_hook = false;
  if (!exit_hook) {
    std::atexit(terminal_restore);
    exit_hook = true;
  }
  return std::make_unique<terminal_backend>(screen);
}

}  // namespace tv
