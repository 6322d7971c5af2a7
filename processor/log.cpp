// TOLVAN.LOG and the host hooks that reach it.
#include "processor/log.h"

#include "kit/window.h"
#include "lib/environment.h"
#include "lib/messages.h"
#include "lib/paths.h"
#include "lib/rewrite.h"
#include "lib/version.h"
#include "processor/screen.h"

namespace tv {

std::string log_header() {
  const std::string band(78, '\xC4');
  return std::string(25, ' ') + "\xFA\xFE" + fmt(" Tolvan v%s%s Log file ", tolvan_version, tolvan_version_suffix) + "\xFE\xFA" +
         std::string(24, ' ') + "\n" + band + "\n" +
         " This is the log file for Tolvan.  This file's size is not monitored at all   \n"
         " and I recommend you check it frequently so you don't run out of disk space.  \n" +
         band + "\n";
}

namespace {

// Runs may overlap (two cron runs, a run and a mailer's event): each opens
// the log for appending, and every write (a line, or a block of them)
// holds this lock while it writes and flushes, so the runs' lines never
// mix and no run is kept out.
constexpr off_t log_write_lock = lock_byte_writer + 4;

class log_write_guard {
 public:
  explicit log_write_guard(File& f) : f_(f), held_(f.lock(log_write_lock, 1, true, true)) {}
  ~log_write_guard() {
    if (held_) f_.unlock(log_write_lock, 1);
  }

 private:
  File& f_;
  bool held_;
};

}  // namespace

void log_open(processor_state& s) {
  if (s.log.open()) return;
  // A new log is made whole with its header, so that a run starting at the
  // same moment finds either no log or one that begins with the header.
  s.log.is_new = !path_exists(s.log_path) &&
                 file_create_whole(s.log_path, [](File& f) { return f.puts(log_header()); }, "wt") ==
                     create_outcome::created;
  s.log.stream = share_open(s.log_path, "at", share_deny_none);
}

namespace {

int log_write(processor_state& s, std::string_view text) {
  log_write_guard guard(*s.log.stream);
  bool ok = s.log.stream->puts(text) && s.log.stream->flush();
  return ok ? 1 : 0;
}

int log_block_write(processor_state& s) {
  if (s.log.block.empty()) return 1;
  const int ok = log_write(s, s.log.block);
  s.log.block.clear();
  return ok;
}

}  // namespace

void log_close(processor_state& s) {
  if (!s.log.open()) return;
  log_block_write(s);
  s.log.stream->close();
  s.log.stream.reset();
}

int log_put(processor_state& s, std::string_view text) {
  if (!s.log.open()) return 0;
  if (s.log.block_depth == 0) return log_write(s, text);
  s.log.block += text;
  return 1;
}

void log_block_begin(processor_state& s) {
  if (s.log.block_depth++ == 0) status_lines_hold(s, true);
}

void log_block_end(processor_state& s) {
  if (s.log.block_depth == 0 || --s.log.block_depth > 0) return;
  if (s.log.open()) log_block_write(s);
  s.log.block.clear();
  status_lines_hold(s, false);
}

std::string log_line_cut(std::string text) {
  if (text.size() <= log_line_max) return text;
  bool line_end = text.back() == '\n';
  text.resize(log_line_max);
  if (line_end) text.back() = '\n';
  return text;
}

std::string log_stamp(const processor_state& s) {
  char buf[32];
  size_t n = std::strftime(buf, sizeof buf, "%m-%d-%y %H:%M:%S   ", &s.now_local);
  return std::string(buf, n);
}

int log_stamped_text(processor_state& s, std::string text) {
  if (!s.log.open()) return 0;
  return log_put(s, log_stamp(s) + log_line_cut(std::move(text)));
}

int log_continued_text(processor_state& s, std::string text) {
  if (!s.log.open()) return 0;
  return log_put(s, std::string(20, ' ') + log_line_cut(std::move(text)));
}

int log_window_and_file_text(processor_state& s, int window, std::string text) {
  text = log_line_cut(std::move(text));
  window_puts_in(window, text);
  return log_put(s, text);
}

void processor_hooks::plain(std::string_view text) { log_put(s_, log_line_cut(msg_missing_text_ended(text))); }

void processor_hooks::debug(std::string_view text) {
  if (s_.debug_mode()) log_put(s_, log_line_cut(msg_missing_text_ended(text)));
}

void processor_hooks::status_line() { status_line_show(s_); }

int processor_hooks::os_type() { return s_.os_type; }

}  // namespace tv
