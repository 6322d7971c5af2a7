// The area lists.
#include "manager/area_lists.h"

#include "manager/index_list.h"

namespace tv {
namespace {

// Both lists read the same items and report the same two debug codes; only the opening callback
// differs. `tagging` must therefore match the caller's pick function: false with index_pick, true
// with index_pick_tagged.
index_list_spec area_list_spec(bool tagging) {
  index_list_spec spec;
  spec.read = area_items_read;
  spec.on_open = tagging ? area_tag_open : area_pick_open;
  spec.debug_unreadable = 0xE047;
  spec.debug_no_memory = 0xE044;
  return spec;
}

}  // namespace

void area_pick_open() { list_title_set(0xEF26, 0xE002); }
void area_tag_open() { list_title_set(0xEF26, 0xE108); }

uint32_t area_pick(sm_state& s) { return index_pick(s, area_list_spec(false), s.area_pick_flags); }

std::vector<uint32_t> area_pick_multi(sm_state& s) {
  return index_pick_tagged(s, area_list_spec(true), s.area_pick_flags);
}

}  // namespace tv
