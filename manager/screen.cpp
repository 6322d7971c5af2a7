// The manager's windows and its status line.
#include "manager/screen.h"

#include <algorithm>
#include <vector>

#include "kit/input.h"
#include "kit/kit.h"
#include "lib/environment.h"
#include "lib/format.h"
#include "lib/version.h"

namespace tv {

void desktop_open(sm_state& s) {
  s.windows.desktop = window_open(0, 0, screen_rows() - 1, screen_cols() - 1, border_none, 1, 1);
  const std::string shade(static_cast<size_t>(screen_cols()), '\xB0');
  for (int r = 0; r < screen_rows(); ++r) window_put_at(r, 0, shade, 1);
}

void status_window_open(sm_state& s) {
  int r = screen_rows();
  s.windows.status = window_open(r - 1, 0, r - 1, 79, border_none, 0x70, 0x71);
}

std::string sm_title_text() {
  return fmt(build_is_dos() ? "TOLVAN System Mgr %s%s\n" : "TOLVAN System Mgr/2 %s%s\n", tolvan_version, tolvan_version_suffix);
}

void title_window_show(sm_state& s) {
  s.windows.title = window_open(0, 0, 3, 32, border_framed, 0x30, 0x3F);
  window_puts_centred_in(s.windows.title, sm_title_text());
  window_puts_centred_in(s.windows.title, msg_text_get(0xEF05));
}

std::string sm_status_line_text(const sm_state& s) {
  const char* mark = s.config_modified ? "*" : " ";
  if (build_is_dos())
    return fmt("\nEditing: %1.1s%-50.50s mem: %ldk", mark, s.store.paths.config,
               static_cast<long>(heap_free_bytes() / 1024));
  return fmt("\nEditing: %1.1s%-50.50s", mark, s.store.paths.config);
}

void status_line_show(sm_state& s) {
  if (window_exists(s.windows.status)) window_puts_in(s.windows.status, sm_status_line_text(s));
}

void status_note(sm_state& s, std::string_view text) {
  if (window_exists(s.windows.status)) window_puts_in(s.windows.status, fmt("\n%-79.79s", text));
}

namespace {

struct message_place {
  int left, right;
};

message_place place_of(message_kind kind) {
  switch (kind) {
    case message_kind::error: return {8, 71};
    case message_kind::question: return {25, 55};
    case message_kind::done: return {30, 50};
    case message_kind::failure: return {20, 60};
    case message_kind::working: return {8, 71};
  }
  return {8, 71};
}

}  // namespace

int message_window(message_kind kind, uint16_t number) {
  message_place at = place_of(kind);
  int handle = window_open(12, at.left, 14, at.right, border_message, 0x40, 0x4F);
  if (handle < 0) return 0;
  window_puts_centred(msg_text_get(number));
  if (kind == message_kind::question || kind == message_kind::working) return handle;
  key_wait(kind == message_kind::done ? 1000 : -1);
  window_close(handle);
  return 0;
}

namespace {

// The lines of `text`, each broken at blanks to at most `width` characters.
std::vector<std::string> lines_within(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    while (line.size() > width) {
      size_t cut = line.rfind(' ', width);
      if (cut == std::string_view::npos || cut == 0) cut = width;
      lines.emplace_back(line.substr(0, cut));
      line.remove_prefix(cut);
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    }
    if (!line.empty()) lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace

int message_box(message_kind kind, std::string_view text) {
  message_place at = place_of(kind);
  const int widest = screen_cols() - 2;
  std::vector<std::string> lines = lines_within(text, static_cast<size_t>(widest));
  if (lines.empty()) lines.emplace_back();
  int inner = at.right - at.left - 1;
  for (const std::string& l : lines) inner = std::max(inner, static_cast<int>(l.size()));
  if (inner > at.right - at.left - 1) {
    int centre = (at.left + at.right) / 2;
    at.left = std::max(0, centre - (inner + 1) / 2 - 1);
    at.right = std::min(screen_cols() - 1, at.left + inner + 1);
    at.left = at.right - inner - 1;
  }
  int handle = window_open(12, at.left, 13 + static_cast<int>(lines.size()), at.right, border_message, 0x40, 0x4F);
  if (handle < 0) return 0;
  std::string joined;
  for (const std::string& l : lines) joined += (joined.empty() ? "" : "\n") + l;
  window_puts_centred(joined);
  if (kind == message_kind::question || kind == message_kind::working) return handle;
  key_wait(kind == message_kind::done ? 1000 : -1);
  window_close(handle);
  return 0;
}

int message_question(uint16_t number) {
  int handle = message_window(message_kind::question, number);
  int answer = key_yes_no(0);
  if (handle) window_close(handle);
  return answer;
}

void sm_message_window() { message_window(message_kind::error, 0xEDFF); }

}  // namespace tv
