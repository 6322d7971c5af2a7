// The kit's start and shutdown, its backend, the event hold and help.
#include "kit/kit.h"

#include <algorithm>
#include <cstdlib>

#include "kit/kit_state.h"

namespace tv {

namespace kit_detail {

// Keeps the kit's one shared state and the calls that drive it. ui_init picks a backend and marks
// the kit running; from then on refresh hands the composed screen to that backend. key_next deals
// with resizes and the help key itself, so its callers get only the remaining keys. help_show
// reads its keys through key_next too, with in_help set so that help does not open inside help.
state& kit() {
  static state s;
  return s;
}

void refresh() {
  state& k = kit();
  // While a child program owns the terminal nothing is drawn; ui_events_resume shows the changes
  // made meanwhile.
  if (!k.backend || !k.running || k.suspended > 0 || !k.backend->shows_screen()) return;
  k.backend->present(screen_compose(), k.cursor);
}

void size_take() {
  state& k = kit();
  if (!k.backend) return;
  screen_size size = k.backend->size();
  k.rows = std::max(size.rows, screen_rows_min);
  k.cols = std::max(size.cols, screen_cols_min);
}

std::optional<int> key_next(int timeout_ms) {
  state& k = kit();
  while (k.backend && k.running) {
    std::optional<int> key = k.backend->key_read(timeout_ms);
    if (!key) return std::nullopt;
    if (*key == key_screen_resized) {
      size_take();
      if (k.resize_hook) k.resize_hook();
      refresh();
      continue;
    }
    // With no topic set, or inside a help window, the help key goes to the caller like any other
    // key.
    if (*key == k.help_key && k.help_on && !k.in_help && k.help_topic != 0) {
      help_show(k.help_topic);
      continue;
    }
    return key;
  }
  return std::nullopt;
}

}  // namespace kit_detail

using kit_detail::kit;

namespace {
// Waits here until ui_init moves it into the state, so it serves one start only.
std::unique_ptr<ui_backend> pending_backend;
}  // namespace

int ui_init(ui_need need) {
  auto& k = kit();
  if (k.running) return 1;
  if (pending_backend) k.backend = std::move(pending_backend);
  if (!k.backend) k.backend = terminal_backend_create();
  if (!k.backend && need == ui_need::screen) return 0;
  if (!k.backend) k.backend = line_backend_create(stdout);
  k.running = true;
  kit_detail::size_take();
  // Registered once per process, since the kit can start again after ui_shutdown. kit() has
  // already built its state here, so the exit call runs before that state is destroyed.
  static bool exit_hook = false;
  if (!exit_hook) {
    std::atexit(ui_shutdown);
    exit_hook = true;
  }
  kit_detail::refresh();
  return 1;
}

void ui_backend_use(std::unique_ptr<ui_backend> backend) {
  auto& k = kit();
  if (k.running) {
    if (k.backend) k.backend->shutdown();
    k.backend = std::move(backend);
    kit_detail::size_take();
    kit_detail::refresh();
  } else {
    pending_backend = std::move(backend);
  }
}

void ui_shutdown() {
  auto& k = kit();
  if (!k.running) return;
  window_close_all();
  if (k.backend) k.backend->shutdown();
  k.backend.reset();
  // This also drops the resize hook, the help settings and the suspend count, so a later start
  // begins from the defaults.
  k = kit_detail::state();
}

bool ui_running() { return kit().running; }

ui_backend* ui_backend_current() { return kit().backend.get(); }

int ui_error() { return kit().error; }

void ui_resize_hook_set(std::function<void()> hook) { kit().resize_hook = std::move(hook); }

void ui_events_suspend() {
  auto& k = kit();
  if (k.suspended++ == 0 && k.backend) k.backend->suspend();
}

void ui_events_resume() {
  auto& k = kit();
  if (k.suspended == 0) return;
  // The count must drop before refresh, which draws nothing while it is above zero.
  if (--k.suspended == 0) {
    if (k.backend) k.backend->resume();
    kit_detail::refresh();
  }
}

bool help_open(std::string_view path, int help_key) {
  auto& k = kit();
  // Help is switched on even when the file fails to load, so the key still works with topics from
  // the message file.
  k.help_on = true;
  k.help_key = help_key;
  return k.help_file.load(path);
}

void help_window_set(int top, int left, int bottom, int right) {
  auto& k = kit();
  k.help_top = top;
  k.help_left = left;
  k.help_bottom = bottom;
  k.help_right = right;
}

void help_topic_set(uint16_t topic) { kit().help_topic = topic; }

uint16_t help_topic_current() { return kit().help_topic; }

bool help_show(uint16_t topic) {
  auto& k = kit();
  // Until a help file is read, topics come from the program's message file.
  const message_file* source = k.help_file.loaded() ? &k.help_file : msg_file_current();
  std::optional<std::string> text = source ? source->topic_get(topic) : std::nullopt;
  if (!text) return false;
  window_spec spec;
  spec.top = k.help_top;
  spec.left = k.help_left;
  spec.bottom = k.help_bottom;
  spec.right = k.help_right;
  spec.border_type = border_framed;
  spec.border_attr = 0x3F;
  spec.text_attr = 0x30;
  spec.title = source->title_get(topic).value_or("");
  if (!spec.title.empty()) spec.title = " " + spec.title + " ";
  spec.title_attr = 0x3F;
  spec.shadow = true;
  int previous = window_active();
  int handle = window_open_full(spec);
  if (handle < 0) return false;
  window_message(" Esc: close  PgUp/PgDn: page ");
  // A line wider than the window goes on in the next row, never cut off.
  std::string_view body = *text;
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  std::vector<std::string> lines;
  if (!body.empty()) lines = text_lines_broken(body, static_cast<size_t>(std::max(1, window_cols())));
  int page = std::max(1, window_rows());
  int first = 0;
  k.in_help = true;
  bool shown_once = false;
  while (true) {
    screen_clear();
    for (int i = 0; i < page && first + i < static_cast<int>(lines.size()); ++i)
      window_put_at(i, 0, lines[static_cast<size_t>(first + i)], 0x30);
    if (!shown_once && k.backend) k.backend->text_written(handle, *text);
    shown_once = true;
    std::optional<int> key = kit_detail::key_next(-1);
    if (!key || *key == key_esc || *key == key_enter) break;
    // With 30 lines and 14 rows, PgDn moves first from 0 to 14 to 28 and then stays, since 42 is
    // past the end.
    if (*key == key_page_down && first + page < static_cast<int>(lines.size())) first += page;
    if (*key == key_page_up) first = std::max(0, first - page);
  }
  k.in_help = false;
  window_close(handle);
  if (previous) window_activate(previous);
  return true;
}

}  // namespace tv
