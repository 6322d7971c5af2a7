// The AKA pick list.
#include "manager/aka_pick.h"

#include <limits>

#include "lib/address.h"
#include "lib/environment.h"
#include "manager/index_list.h"
#include "store/record_file.h"
#include "store/records.h"

namespace tv {

void aka_pick_title() { list_title_set(0xEF1A, 0xE002); }

index_items aka_items_read(sm_state& s) {
  index_items items;
  items.path = s.store.paths.akas_dat;
  // The result stays "failed" until the whole file has been read, so the early returns below need
  // not set it.
  items.result = index_items::outcome::failed;
  FilePtr f = share_open(items.path, "rb", share_deny_none);
  if (!f || !f->seek(aka_file_header::size)) return items;
  aka_record r;
  // AKA numbers are 16 bits: a longer file holds no further AKA.
  while (items.texts.size() < std::numeric_limits<uint16_t>::max() && read_record(*f, r)) {
    // A deleted record is left out of both vectors, which keeps them parallel. With AKA 2 deleted
    // from 1, 2 and 3, the second text belongs to number 3.
    if (r.deleted()) continue;
    items.texts.push_back(addr_to_text(r.address(), true));
    items.numbers.push_back(r.number());
  }
  // The loop also ends on a read error. A partial list is then dropped, so it cannot pass for the
  // full one.
  if (f->error()) {
    items.texts.clear();
    items.numbers.clear();
    return items;
  }
  items.result = items.texts.empty() ? index_items::outcome::none : index_items::outcome::listed;
  return items;
}

uint16_t aka_pick(sm_state& s) {
  index_list_spec spec;
  spec.read = aka_items_read;
  spec.on_open = aka_pick_title;
  spec.debug_unreadable = 0xE015;
  spec.debug_no_memory = 0xE013;
  pick_flags flags;
  return static_cast<uint16_t>(index_pick(s, spec, flags));
}

}  // namespace tv
