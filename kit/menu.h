// Menus from descriptor tables: one item per row under a selection bar,
// hot keys, handlers and sub-menus, the help topic of the item under the
// bar.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/window.h"

namespace tv {

// Run when its item is chosen; the menu stays up afterwards.
using menu_item_handler = std::function<void()>;

struct menu_table;

// An item: its text (shown as it stands), its hot key (a letter or digit,
// either case; 0: none), its help topic, and a handler or a sub-menu.
struct menu_item {
  std::string text{};
  char hot_key = 0;
  uint16_t help = 0;
  menu_item_handler handler{};
  std::shared_ptr<const menu_table> sub{};
};

// A menu's window (screen rows and columns), its items in display order and
// its colours. Items stand one per row from the window's first text row, at
// `item_col` (-1: centred on the widest item).
struct menu_table {
  int top = 0, left = 0, bottom = 0, right = 0;
  std::vector<menu_item> items{};
  int border_type = border_framed;
  uint8_t border_attr = 0x1F, text_attr = 0x1E, bar_attr = 0x70, hot_attr = 0x1F;
  std::string title{};
  uint8_t title_attr = 0x1F;
  int item_col = -1;
};

// A built menu tree; each menu keeps where its bar stood.
struct menu {
  menu_table table;
  size_t bar = 0;
  std::vector<menu> subs;  // one per item; built for the items with a sub-menu
};

menu menu_from_table(const menu_table& table);

// Opens the menu's window and runs it: Up, Down, Home and End move the bar
// (the help topic follows it), Enter or an item's hot key chooses. A
// handler runs with the menu up; a sub-menu opens in its own window and
// Esc there returns to this menu. Esc here (or no key that can come)
// closes the window and returns, ui_error set to ui_error_escape; a window
// that does not fit gives ui_error_window at once. The help topic is put
// back as it was.
void menu_run(menu& m);

}  // namespace tv
