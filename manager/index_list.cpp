// The list builder over an index and the list runner.
#include "manager/index_list.h"

#include <new>
#include <optional>

#include "kit/kit.h"
#include "kit/lists.h"
#include "lib/address.h"
#include "lib/host.h"
#include "manager/log.h"
#include "manager/screen.h"
#include "store/index.h"

namespace tv {
namespace {

// Turns an index into a list the operator picks from. items_read gathers the texts and numbers of
// the live entries as two parallel vectors, the kit shows the texts, and a position it gives back
// is looked up in the numbers. Both runners go through items_for, which resets the flags, reports
// a failed read and hands on nothing when there is no list to show. An empty index leaves both
// flags false, which tells it from Esc and from a failure.
template <class K, class Text>
index_items items_read(sm_state& s, Text text) {
  index_items items;
  items.path = K::idx_path(s.store);
  auto scan = index_find<K>(s.store, [&](const typename K::entry& e) {
    if (!e.deleted()) {
      items.texts.push_back(text(e));
      items.numbers.push_back(e.number());
    }
    // False keeps the search going, so the scan covers the whole index instead of stopping at a
    // match.
    return false;
  });
  // A scan that broke off may already have gathered entries; they are dropped so that no partial
  // list is offered.
  if (scan.failed()) {
    items.texts.clear();
    items.numbers.clear();
    items.result = index_items::outcome::failed;
  } else {
    items.result = items.texts.empty() ? index_items::outcome::none : index_items::outcome::listed;
  }
  return items;
}

std::string address_text(const address_index_entry& e) { return addr_to_text(e.address(), true); }

// The items of `spec`, or none: after a failure, named in an error window.
std::optional<index_items> items_for(sm_state& s, const index_list_spec& spec, pick_flags& flags) {
  flags = {};
  try {
    index_items items = spec.read(s);
    status_line_show(s);
    if (items.result == index_items::outcome::failed) {
      flags.failed = true;
      debug_message(spec.debug_unreadable);
      message_box(message_kind::error, fmt(msg_text_get(0xE070), items.path));
      return std::nullopt;
    }
    if (items.result == index_items::outcome::none) return std::nullopt;
    return items;
  } catch (const std::bad_alloc&) {
    debug_message(spec.debug_no_memory);
    return std::nullopt;
  }
}

list_window list_spec_of(const index_list_spec& spec) {
  list_window w;
  w.on_open = spec.on_open;
  return w;
}

}  // namespace

index_items feed_items_read(sm_state& s) { return items_read<feed_kind>(s, address_text); }
index_items node_items_read(sm_state& s) { return items_read<node_kind>(s, address_text); }
index_items area_items_read(sm_state& s) {
  return items_read<area_kind>(s, [](const area_index_entry& e) { return e.tag(); });
}

uint32_t index_pick(sm_state& s, const index_list_spec& spec, pick_flags& flags) {
  std::optional<index_items> items = items_for(s, spec, flags);
  if (!items) return 0;
  int chosen = pick_list(items->texts, list_spec_of(spec));
  status_line_show(s);
  // Position 0 is a valid choice, so only a negative one means nothing was chosen; a kit error
  // counts as escaped too.
  if (ui_error() != 0 || chosen < 0 || static_cast<size_t>(chosen) >= items->numbers.size()) {
    flags.escaped = true;
    return 0;
  }
  return items->numbers[static_cast<size_t>(chosen)];
}

std::vector<uint32_t> index_pick_tagged(sm_state& s, const index_list_spec& spec, pick_flags& flags) {
  std::vector<uint32_t> numbers;
  std::optional<index_items> items = items_for(s, spec, flags);
  if (!items) return numbers;
  tag_chain chain = tag_list(items->texts, list_spec_of(spec));
  if (ui_error() != 0) {
    flags.escaped = true;
  } else {
    for (size_t index : chain.indexes)
      if (index < items->numbers.size()) numbers.push_back(items->numbers[index]);
  }
  // Freed only after its indexes have become record numbers, and after a kit error as well.
  tag_list_free(chain);
  status_line_show(s);
  return numbers;
}

void list_title_set(uint16_t number, uint16_t prompt) {
  window_title(msg_text_get(number), 0x3A);
  window_message(msg_text_get(prompt));
}

}  // namespace tv
