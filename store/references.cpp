// The reference counts of AKAs and feeds, read from the record files.
#include "store/references.h"

#include "store/numbered.h"

namespace tv {
namespace {

// Adds to `count` the live records of kind K that `names` accepts; false,
// with the file noted in `users`, when the file cannot be read.
template <class K, class Names>
bool users_count(store_state& s, record_users& users, uint32_t& count, Names names) {
  uint32_t found = 0;
  auto read = records_each<K>(s, [&](const typename K::record& r) {
    if (!r.deleted() && names(r)) ++found;
  });
  if (read == lookup_status::failed) {
    users.status = lookup_status::failed;
    users.unreadable = K::dat_path(s);
    return false;
  }
  count = found;
  return true;
}

}  // namespace

record_users aka_users(store_state& s, uint16_t aka) {
  record_users users;
  auto names = [aka](const auto& r) { return r.aka() == aka; };
  if (users_count<area_kind>(s, users, users.areas, names) && users_count<node_kind>(s, users, users.nodes, names))
    users_count<feed_kind>(s, users, users.feeds, names);
  users.new_node_defaults = s.cfg.config.new_node_aka() == aka;
  return users;
}

record_users feed_users(store_state& s, uint16_t feed) {
  record_users users;
  users_count<area_kind>(s, users, users.areas, [feed](const area_record& r) { return r.feed() == feed; });
  return users;
}

}  // namespace tv
