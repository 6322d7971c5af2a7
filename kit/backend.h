// The adapter between the kit and what shows its screen and gives it keys:
// a terminal (ncursesw), a key script for tests, or plain lines on
// standard output when there is no terminal.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/screen.h"

namespace tv {

// What key_read gives when the screen changed its size (never a key: the
// kit handles it and reads on).
constexpr int key_screen_resized = 0x10000;

// The smallest screen the kit lays out (a larger terminal is used whole).
constexpr int screen_rows_min = 24;
constexpr int screen_cols_min = 80;

struct screen_size {
  int rows = screen_rows_standard;
  int cols = screen_cols_standard;
};

class ui_backend {
 public:
  virtual ~ui_backend() = default;
  virtual const char* name() const = 0;
  // True when the backend shows the screen's cells (the kit then composes
  // the screen after every change and hands it to present).
  virtual bool shows_screen() const { return true; }
  virtual void present(const screen_grid& screen, const cursor_state& cursor) {}
  // The screen's size now: the terminal's, 25 x 80 for the others.
  virtual screen_size size() const { return {}; }
  // Every text written into window `handle`, as it was written.
  virtual void text_written(int handle, std::string_view text) {}
  // Window `handle` was closed.
  virtual void window_closed(int handle) {}
  // The next key: waits up to `timeout_ms` (-1: as long as it takes).
  // Nothing on a time-out or when no key can come; key_screen_resized when
  // the screen changed its size meanwhile (size() then gives the new one).
  virtual std::optional<int> key_read(int timeout_ms) = 0;
  // False once no key can ever come (line mode, a script played out).
  virtual bool keys_possible() const = 0;
  // False when a wait with a time-out returns at once (line mode); a
  // played-out script still lets the time pass on the clock.
  virtual bool time_passes() const { return true; }
  // Line mode: while held, finished lines are kept and go out together,
  // in one write, when the hold ends. The screen backends ignore it.
  virtual void lines_hold(bool on) {}
  // Hands the terminal to a child program, and takes it back.
  virtual void suspend() {}
  virtual void resume() {}
  // Puts the terminal back as it was; called once at the kit's shutdown.
  virtual void shutdown() {}
};

// Turns the texts written into windows into whole lines: a line ends at
// each "\n"; trailing blanks are cut and blank lines dropped; what is left
// without a line end comes out when its window closes or at flush_all.
class line_collector {
 public:
  // The lines that `text` completes in window `handle`.
  std::vector<std::string> add(int handle, std::string_view text);
  // The pending text of `handle` as a line, if any.
  std::optional<std::string> flush(int handle);
  std::vector<std::string> flush_all();

 private:
  std::map<int, std::string> pending_;
};

// Line mode: every text written into a window goes to `out` as a plain
// line (PC bytes as they stand); no key is ever waited for.
std::unique_ptr<ui_backend> line_backend_create(std::FILE* out = stdout);

// The terminal on ncursesw, when standard input and output are terminals,
// TERM names a terminal that curses can drive and it is at least 80 x 24;
// otherwise nothing (the kit then runs in line mode).
std::unique_ptr<ui_backend> terminal_backend_create();

// The PC key code of what wget_wch gave: a function key (`is_function`,
// a KEY_* code) or a character. Nothing for a code without a PC key.
std::optional<int> terminal_key_decode(bool is_function, unsigned code);
// The PC key code of Esc and the character `next` typed after it: a digit
// 1 to 9 is F1 to F9, 0 is F10, a letter is Alt and the letter. Nothing
// for any other character (Esc and it then count as two keys).
std::optional<int> terminal_escape_decode(unsigned next);

// For tests: keys from a script, the screen kept for reading back, and
// every window text kept as lines. A time-out waits on the clock of
// lib/clock.h, so a fake clock makes it instant. The screen is 25 x 80; a
// key_screen_resized in the script changes it to the next size queued
// with resize_queue.
class scripted_backend final : public ui_backend {
 public:
  explicit scripted_backend(std::vector<int> keys = {}) : keys_(keys.begin(), keys.end()) {}
  const char* name() const override { return "scripted"; }
  void present(const screen_grid& screen, const cursor_state& cursor) override;
  void text_written(int handle, std::string_view text) override;
  void window_closed(int handle) override;
  std::optional<int> key_read(int timeout_ms) override;
  bool keys_possible() const override { return !keys_.empty(); }
  screen_size size() const override { return size_; }
  void suspend() override { ++suspends_; }
  void resume() override { ++resumes_; }

  void keys_add(std::vector<int> keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  // The size the screen takes at the script's next key_screen_resized.
  void resize_queue(int rows, int cols) { sizes_.push_back({rows, cols}); }
  // Runs `action` just before the script's key `i` (from 0, resizes not counted)
  // is handed out: what another program does while the kit waits for that key.
  void on_key(size_t i, std::function<void()> action) { actions_[i] = std::move(action); }
  // The screen as last presented.
  const screen_grid& screen() const { return screen_; }
  // The screen as it stood when the script's key `i` (from 0, resizes not
  // counted) was read.
  const screen_grid& screen_at_key(size_t i) const { return key_screens_.at(i); }
  const cursor_state& cursor() const { return cursor_; }
  // Every line written into any window so far, in order.
  const std::vector<std::string>& lines() const { return lines_; }
  int suspends() const { return suspends_; }
  int resumes() const { return resumes_; }

 private:
  std::deque<int> keys_;
  std::deque<screen_size> sizes_;
  screen_size size_;
  std::map<size_t, std::function<void()>> actions_;
  screen_grid screen_;
  std::vector<screen_grid> key_screens_;
  cursor_state cursor_;
  line_collector collector_;
  std::vector<std::string> lines_;
  int suspends_ = 0, resumes_ = 0;
};

}  // namespace tv
