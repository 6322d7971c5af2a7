// The AKA pick list.
#include "manager/aka_pick.h"

#include <limits>
#include <new>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/lists.h"
#include "lib/address.h"
#include "lib/environment.h"
#include "lib/host.h"
#include "manager/screen.h"
#include "store/record_file.h"
#include "store/records.h"

namespace tv {

void aka_pick_title() {
  window_title(msg_text_get(0xEF1A), 0x3A);
  window_message(msg_text_get(0xE002));
}

namespace {

struct aka_items {
  std::vector<std::string> texts;
  std::vector<uint16_t> numbers;
};

// Every live record from behind the header to the end of the file; none,
// with its debug line, when the file cannot be opened or read.
std::optional<aka_items> aka_items_read(const std::string& path) {
  FilePtr f = share_open(path, "rb", share_deny_none);
  if (!f || !f->seek(aka_file_header::size)) {
    log_debug("%s", msg_text_get(0xE015));
    return std::nullopt;
  }
  aka_items items;
  aka_record r;
  // AKA numbers are 16 bits: a longer file holds no further AKA.
  while (items.texts.size() < std::numeric_limits<uint16_t>::max() && read_record(*f, r)) {
    if (r.deleted()) continue;
    items.texts.push_back(addr_to_text(r.address(), true));
    items.numbers.push_back(r.number());
  }
  if (f->error()) {
    log_debug("%s", msg_text_get(0xE015));
    return std::nullopt;
  }
  return items;
}

}  // namespace

uint16_t aka_pick(sm_state& s) {
  uint16_t result = 0;
  try {
    std::optional<aka_items> items = aka_items_read(s.store.paths.akas_dat);
    status_line_show(s);
    if (!items || items->texts.empty()) return 0;
    list_window spec;
    spec.on_open = aka_pick_title;
    int chosen = pick_list(items->texts, spec);
    if (ui_error() == 0 && chosen >= 0 && static_cast<size_t>(chosen) < items->numbers.size())
      result = items->numbers[static_cast<size_t>(chosen)];
  } catch (const std::bad_alloc&) {
    log_debug("%s", msg_text_get(0xE013));
    result = 0;
  }
  status_line_show(s);
  return result;
}

}  // namespace tv
