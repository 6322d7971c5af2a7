// The menu loop: the bar, hot keys, handlers and sub-menus.
#include "kit/menu.h"

#include <algorithm>
#include <cctype>

#include "kit/input.h"
#include "kit/kit.h"
#include "kit/kit_state.h"

namespace tv {

namespace {

// Runs a tree of menus, each in its own window, with the bar position kept in the menu between
// runs. menu_run saves the help topic and calls run_menu, which loops over drawing, reading a key
// and acting on the chosen item. A sub-menu is a nested run_menu call, so Esc there ends just that
// level.
bool no_key_can_come() {
  ui_backend* b = ui_backend_current();
  return !ui_running() || !b || !b->keys_possible();
}

void draw(const menu& m, int col) {
  const menu_table& t = m.table;
  for (size_t i = 0; i < t.items.size(); ++i) {
    const menu_item& item = t.items[i];
    int row = static_cast<int>(i);
    bool under_bar = i == m.bar;
    window_put_at(row, col, item.text, under_bar ? t.bar_attr : t.text_attr);
    if (under_bar || !item.hot_key) continue;
    // The hot key is shown where it first stands in the text.
    size_t at = item.text.find(item.hot_key);
    if (at != std::string::npos) window_put_at(row, col + static_cast<int>(at), std::string(1, item.hot_key), t.hot_attr);
  }
}

// The item whose hot key is `c` (either case), or -1.
int item_by_hot_key(const menu_table& t, unsigned char c) {
  // This also turns away character 0, so function keys never match an item; of two items with the
  // same hot key the first wins.
  if (!std::isalnum(c)) return -1;
  for (size_t i = 0; i < t.items.size(); ++i) {
    unsigned char hot = static_cast<unsigned char>(t.items[i].hot_key);
    if (hot && std::toupper(hot) == std::toupper(c)) return static_cast<int>(i);
  }
  return -1;
}

// Runs one menu of the tree; false when its window could not be opened.
bool run_menu(menu& m) {
  const menu_table& t = m.table;
  int handle = window_open(t.top, t.left, t.bottom, t.right, t.border_type, t.border_attr, t.text_attr);
  if (handle < 0) return false;
  if (!t.title.empty()) window_title(t.title, t.title_attr);
  size_t widest = 0;
  for (const menu_item& item : t.items) widest = std::max(widest, item.text.size());
  // With 40 columns and a widest item of 12, the column is 14; items wider than the window start
  // at 0.
  int col = t.item_col >= 0 ? t.item_col : std::max(0, (window_cols() - static_cast<int>(widest)) / 2);
  if (m.bar >= t.items.size()) m.bar = 0;
  cursor_push();
  while (true) {
    if (!window_exists(handle)) break;  // closed by a handler
    // Repeated on each turn, because a handler or sub-menu may have left another window active or
    // the cursor showing.
    window_activate(handle);
    cursor_hide();
    draw(m, col);
    if (!t.items.empty()) help_topic_set(t.items[m.bar].help);
    int key = no_key_can_come() ? key_esc : event_get();
    if (key == key_esc) break;
    if (t.items.empty()) continue;
    size_t last = t.items.size() - 1;
    int chosen = -1;
    switch (key) {
      case key_up: m.bar = m.bar > 0 ? m.bar - 1 : last; break;
      case key_down: m.bar = m.bar < last ? m.bar + 1 : 0; break;
      case key_home: m.bar = 0; break;
      case key_end: m.bar = last; break;
      case key_enter: chosen = static_cast<int>(m.bar); break;
      default: chosen = item_by_hot_key(t, key_char(key)); break;
    }
    if (chosen < 0) continue;
    m.bar = static_cast<size_t>(chosen);
    const menu_item& item = t.items[m.bar];
    // A hot key can move the bar, so it is drawn in its new place before the handler or sub-menu
    // starts.
    draw(m, col);
    help_topic_set(item.help);
    // A sub-menu takes precedence over a handler. If its window cannot open, this menu simply goes
    // on.
    if (item.sub && m.bar < m.subs.size()) run_menu(m.subs[m.bar]);
    else if (item.handler) item.handler();
  }
  cursor_pop();
  window_close(handle);
  return true;
}

}  // namespace

menu menu_from_table(const menu_table& table) {
  menu m;
  m.table = table;
  // One slot per item keeps subs and items on the same index; items without a sub-menu keep an
  // empty menu.
  m.subs.resize(table.items.size());
  for (size_t i = 0; i < table.items.size(); ++i)
    if (table.items[i].sub) m.subs[i] = menu_from_table(*table.items[i].sub);
  return m;
}

void menu_run(menu& m) {
  uint16_t topic = help_topic_current();
  bool shown = run_menu(m);
  help_topic_set(topic);
  kit_detail::kit().error = shown ? ui_error_escape : ui_error_window;
}

}  // namespace tv
