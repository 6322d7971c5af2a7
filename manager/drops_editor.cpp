// The area links editor.
#include "manager/drops_editor.h"

#include <algorithm>

#include "kit/kit.h"
#include "kit/lists.h"
#include "lib/host.h"
#include "manager/area_lists.h"
#include "manager/index_list.h"
#include "manager/log.h"
#include "manager/node_editor.h"
#include "manager/record_editor.h"
#include "manager/screen.h"
#include "store/drops.h"

namespace tv {
namespace {

// The tagged areas and nodes, or nothing with the reason shown (nothing
// after Esc or a failure already shown).
bool links_chosen(sm_state& s, std::vector<uint32_t>& areas, std::vector<uint16_t>& nodes) {
  // The areas come first; when none is tagged the node list is not opened. An empty list with
  // neither flag set is the one case no window has explained yet, so only then is an error shown
  // here.
  areas = area_pick_multi(s);
  if (areas.empty()) {
    if (!s.area_pick_flags.escaped && !s.area_pick_flags.failed) error_shown(0xE041);
    return false;
  }
  nodes = node_pick_multi(s);
  if (nodes.empty()) {
    if (!s.node_pick_flags.escaped && !s.node_pick_flags.failed) error_shown(0xE10C);
    return false;
  }
  return true;
}

// Writes the links with `change` under the working window, then says how
// it went: `done` with the counts, or the failure window.
void links_written(sm_state& s, const std::vector<uint32_t>& areas, const std::vector<uint16_t>& nodes, uint16_t done,
                   const std::function<int()>& change) {
  status_line_show(s);
  int working = message_window(message_kind::working, 0xE10D);
  // The change runs while the working window is up, and that window is closed before the result is
  // shown. A handle of 0 counts as no window to close.
  int ok = change();
  if (working) window_close(working);
  status_line_show(s);
  if (!ok) {
    debug_message(0xE077);
    message_window(message_kind::failure, 0xE077);
    return;
  }
  // The counts are the sizes of the two tagged lists, not the number of links that changed: 3
  // areas and 2 nodes are reported as 3 and 2, not as 6 links.
  std::string counts =
      fmt(msg_text_get(0xE078), static_cast<uint32_t>(areas.size()), static_cast<uint32_t>(nodes.size()));
  debug_line(counts);
  message_box(message_kind::done, std::string(msg_text_get(done)) + "\n" + counts);
}

}  // namespace

void drops_list_title() { list_title_set(0xEF2E, 0xE003); }

void menu_drops_add(sm_state& s) {
  debug_message(0xED36);
  std::vector<uint32_t> areas;
  std::vector<uint16_t> nodes;
  if (links_chosen(s, areas, nodes)) {
    // The order matters: the links are added only after every tagged area has a block, and a
    // failure of either step ends in the same failure window. The lambda may hold the local lists
    // by reference because links_written calls it before returning.
    links_written(s, areas, nodes, 0xE024,
                  [&] { return drop_block_add_list(s.store, areas) && drops_add(s.store, areas, nodes); });
  }
  status_line_show(s);
}

void menu_drops_delete(sm_state& s) {
  debug_message(0xED37);
  std::vector<uint32_t> areas;
  std::vector<uint16_t> nodes;
  if (links_chosen(s, areas, nodes))
    links_written(s, areas, nodes, 0xE023, [&] { return drops_remove(s.store, areas, nodes); });
  status_line_show(s);
}

void menu_drops_list(sm_state& s) {
  debug_message(0xED42);
  uint32_t area = area_pick(s);
  if (area == 0) {
    if (!s.area_pick_flags.escaped && !s.area_pick_flags.failed) error_shown(0xE041);
    return;
  }
  auto linked = drops_of_area(s.store, area);
  // The outcome is tested before the value: a read failure, then no result for the area, then a
  // list that is exactly one 0, which is reported like an area without a live node.
  if (linked.failed()) {
    error_text_shown(fmt(msg_text_get(0xE070), s.store.paths.drops_dat));
  } else if (linked.none()) {
    error_shown(0xE10A);
  } else if (linked.value == std::vector<uint16_t>{0}) {
    error_shown(0xE10B);
  } else {
    // The live nodes of NODES.IDX, in its order, that the block links.
    index_items nodes = node_items_read(s);
    status_line_show(s);
    if (nodes.result == index_items::outcome::failed) {
      error_shown(0xE03A);
    } else {
      std::vector<std::string> shown;
      for (size_t i = 0; i < nodes.numbers.size(); ++i) {
        const auto& links = linked.value;
        // The index sets the order and the block only filters: with links 7, 3, 9 and index nodes
        // 3, 5, 7 the list shows 3, then 7. Number 9 is left out because it has no index entry.
        if (std::find(links.begin(), links.end(), nodes.numbers[i]) != links.end()) shown.push_back(nodes.texts[i]);
      }
      if (shown.empty()) {
        error_shown(0xE10B);
      } else {
        list_window w;
        w.on_open = drops_list_title;
        // The list is for viewing only, so the choice made in it is dropped.
        pick_list(shown, w);
      }
    }
  }
  status_line_show(s);
}

}  // namespace tv
