// Lists in a window: pick one entry (pick_list) or tag any number of them
// (tag_list). A list is as long as the entries the caller hands it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/window.h"

namespace tv {

// The list's window and colours; `start` is the entry the bar starts on.
// `on_open` runs once the window is open and active (a title, a prompt).
struct list_window {
  int top = 7, left = 10, bottom = 19, right = 70;
  int border_type = border_framed;
  uint8_t border_attr = 0x32, text_attr = 0x3E, bar_attr = 0x8E;
  size_t start = 0;
  std::function<void()> on_open{};
};

// Keys of both lists: Up, Down, PgUp, PgDn (a window's height), Home, End,
// a character (to the next entry that begins with it), Enter chooses, Esc
// leaves. The index of the chosen entry with ui_error 0; -1 with
// ui_error_escape after Esc (or when no key can come), ui_error_empty for
// no entries (no window is shown), ui_error_window when the window does not
// fit the screen.
int pick_list(const std::vector<std::string>& entries, const list_window& spec);

// The entries tagged in a tag list, in the order they were tagged.
struct tag_chain {
  std::vector<size_t> indexes;
  size_t count() const { return indexes.size(); }
};

// As pick_list, and Space or Ins tags or untags the entry under the bar
// (then the bar moves down); tagged entries are marked. Enter accepts
// (also with nothing tagged) with ui_error 0; otherwise the chain is empty
// and ui_error tells why, as for pick_list.
tag_chain tag_list(const std::vector<std::string>& entries, const list_window& spec);
// Releases the chain.
void tag_list_free(tag_chain& chain);

}  // namespace tv
