// TOLVAN.LOG and the host hooks that reach it.
#include "processor/log.h"

#include "kit/window.h"
#include "lib/environment.h"
#include "lib/paths.h"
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

void log_open(processor_state& s) {
  if (s.log.open()) return;
  s.log.is_new = !path_exists(s.log_path);
  s.log.stream = share_open(s.log_path, "at", share_deny_write);
  if (!s.log.stream) return;
  if (s.log.is_new) {
    // One write per header line, as every other line is written.
    std::string header = log_header();
    size_t start = 0;
    while (start < header.size()) {
      size_t end = header.find('\n', start) + 1;
      log_put(s, std::string_view(header).substr(start, end - start));
      start = end;
    }
  }
}

void log_close(processor_state& s) {
  if (!s.log.open()) return;
  s.log.stream->close();
  s.log.stream.reset();
}

int log_put(processor_state& s, std::string_view text) {
  if (!s.log.open()) return 0;
  bool ok = s.log.stream->puts(text) && s.log.stream->flush();
  return ok ? 1 : 0;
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
  log_put(s, log_stamp(s));
  return log_put(s, log_line_cut(std::move(text)));
}

int log_continued_text(processor_state& s, std::string text) {
  if (!s.log.open()) return 0;
  log_put(s, std::string(20, ' '));
  return log_put(s, log_line_cut(std::move(text)));
}

int log_window_and_file_text(processor_state& s, int window, std::string text) {
  text = log_line_cut(std::move(text));
  window_puts_in(window, text);
  return log_put(s, text);
}

void processor_hooks::plain(std::string_view text) { log_put(s_, log_line_cut(std::string(text))); }

void processor_hooks::debug(std::string_view text) {
  if (s_.debug_mode()) log_put(s_, log_line_cut(std::string(text)));
}

void processor_hooks::status_line() { status_line_show(s_); }

int processor_hooks::os_type() { return s_.os_type; }

}  // namespace tv
