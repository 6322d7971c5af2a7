// TOLVAN.LOG: its header, its stamped, continuation, plain and debug
// lines, the one-letter marks of the lines about files, and the host hooks
// through which the library and the data store reach it.
#pragma once

#include <string>
#include <string_view>

#include "lib/format.h"
#include "kit/host_hooks.h"
#include "lib/host.h"
#include "processor/processor_state.h"

namespace tv {

// The marks of the lines about files, passed as their message's %c.
constexpr char mark_hatched = 'H';
constexpr char mark_node = 'N';
constexpr char mark_feed = 'F';
constexpr char mark_crc = 'C';
constexpr char mark_missing = 'M';
constexpr char mark_duplicate = 'D';
constexpr char mark_accepted = '\xFB';
constexpr char mark_unknown_area = 'U';
constexpr char mark_not_allowed = 'X';
// The marks in the order they are stored.
constexpr char log_marks[] = "HNFCMD\xFBUX";

// One write holds at most this many characters.
constexpr size_t log_line_max = 255;

// The five header lines of a new log.
std::string log_header();

// Opens log_path for appending (deny-write, through share_open) unless it
// is open; a new file first gets the header. A log that cannot be opened
// stays closed and the run goes on without it.
void log_open(processor_state& s);
void log_close(processor_state& s);
// Writes `text` unchanged and flushes (inside a block: adds it to the
// block); 0 when the log is not open.
int log_put(processor_state& s, std::string_view text);

// A block of lines: those of one TIC or one hatched file. Its lines are
// gathered from its start and written when it ends, with one write under
// the log's lock, so that another run's lines never come between them and
// a run killed in the middle writes none of them. Status lines to a
// standard output that is not a terminal are held with it. Blocks nest;
// the outermost one writes.
void log_block_begin(processor_state& s);
void log_block_end(processor_state& s);
class log_block {
 public:
  explicit log_block(processor_state& s) : s_(s) { log_block_begin(s_); }
  ~log_block() { log_block_end(s_); }
  log_block(const log_block&) = delete;
  log_block& operator=(const log_block&) = delete;

 private:
  processor_state& s_;
};
// `text` cut to log_line_max characters, keeping its line end.
std::string log_line_cut(std::string text);

// The time stamp "%m-%d-%y %H:%M:%S   " of the cached time.
std::string log_stamp(const processor_state& s);
int log_stamped_text(processor_state& s, std::string text);
int log_continued_text(processor_state& s, std::string text);

// A stamped line: the stamp, then the formatted text.
template <class... A>
int log_stamped(processor_state& s, std::string_view tmpl, const A&... args) {
  return log_stamped_text(s, fmt(tmpl, args...));
}
// A continuation line: 20 blanks, then the formatted text.
template <class... A>
int log_continued(processor_state& s, std::string_view tmpl, const A&... args) {
  return log_continued_text(s, fmt(tmpl, args...));
}
// The formatted text into window `window` and into the log.
int log_window_and_file_text(processor_state& s, int window, std::string text);
template <class... A>
int log_window_and_file(processor_state& s, int window, std::string_view tmpl, const A&... args) {
  return log_window_and_file_text(s, window, fmt(tmpl, args...));
}

// Plain and debug lines are written with log_plain and log_debug of
// lib/host.h, which reach the log through these hooks while they are
// installed; the status line hook redraws the bottom line, share_open
// learns the run's os_type from them, and the store's windows open on the
// kit's screen.
class processor_hooks final : public kit_hooks {
 public:
  explicit processor_hooks(processor_state& s) : s_(s) {}
  void plain(std::string_view text) override;
  void debug(std::string_view text) override;
  void status_line() override;
  int os_type() override;

 private:
  processor_state& s_;
};

// Installs the hooks for a scope.
class scoped_processor_hooks {
 public:
  explicit scoped_processor_hooks(processor_state& s) : hooks_(s) { host_hooks_set(&hooks_); }
  ~scoped_processor_hooks() { host_hooks_set(nullptr); }
  scoped_processor_hooks(const scoped_processor_hooks&) = delete;
  scoped_processor_hooks& operator=(const scoped_processor_hooks&) = delete;

 private:
  processor_hooks hooks_;
};

}  // namespace tv
