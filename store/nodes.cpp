// The node and feed stores over the shared body of the indexed files.
#include "store/nodes.h"

#include "lib/messages.h"
#include "lib/host.h"
#include "store/drops.h"
#include "store/numbered.h"

namespace tv {

// Ties the shared record templates to node_kind and feed_kind, so each call here picks a file pair
// and the templates do the look-up, locking, writing and logging. The two halves mirror each other
// except in adding: node_add hands record_add a hook for reused numbers, while feed_add passes
// none. The store state goes through every call, and the results come back unchanged.
int node_update(store_state& s, node_record* record) { return record_update<node_kind>(s, record); }
uint16_t node_add(store_state& s, node_record* record) {
  return record_add<node_kind>(s, record, [&](uint16_t number) {
    // Runs only when a deleted slot is taken again, under the update lock and before the new
    // record is written. Returning false makes record_add give 0 without a log line of its own, so
    // the reason is logged here.
    if (drops_unlink_node(s, number)) return true;
    log_plain(msg_text_get(0xE086), number, s.paths.drops_dat);
    return false;
  });
}
lookup_status node_read(store_state& s, node_record* out, uint16_t number) {
  return record_read<node_kind>(s, out, number);
}
int node_delete(store_state& s, uint16_t number) { return record_delete<node_kind>(s, number); }
lookup<uint16_t> node_find_by_address(store_state& s, node_record* record) {
  return record_find_by_address<node_kind>(s, record);
}
lookup<uint16_t> node_free_slot(store_state& s) { return record_free_slot<node_kind>(s); }
lookup<uint32_t> node_offset(store_state& s, uint16_t number) { return record_offset<node_kind>(s, number); }

int feed_update(store_state& s, feed_record* record) { return record_update<feed_kind>(s, record); }
uint16_t feed_add(store_state& s, feed_record* record) { return record_add<feed_kind>(s, record); }
lookup_status feed_read(store_state& s, feed_record* out, uint16_t number) {
  return record_read<feed_kind>(s, out, number);
}
int feed_delete(store_state& s, uint16_t number) { return record_delete<feed_kind>(s, number); }
lookup<uint16_t> feed_find_by_address(store_state& s, feed_record* record) {
  return record_find_by_address<feed_kind>(s, record);
}
lookup<uint16_t> feed_free_slot(store_state& s) { return record_free_slot<feed_kind>(s); }
lookup<uint32_t> feed_offset(store_state& s, uint16_t number) { return record_offset<feed_kind>(s, number); }

// The change is applied to a copy read again under the lock, so fields it leaves alone keep their
// current file values, whereas node_update writes the caller's whole record.
rewrite_outcome node_rewrite(store_state& s, uint16_t number, const record_change<node_record>& change) {
  return record_rewrite<node_kind>(s, number, change);
}
rewrite_outcome feed_rewrite(store_state& s, uint16_t number, const record_change<feed_record>& change) {
  return record_rewrite<feed_kind>(s, number, change);
}

}  // namespace tv
