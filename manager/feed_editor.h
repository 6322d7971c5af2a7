// The feed editor, menu H: add a feed, pick one and edit it, pick one and
// delete it; and the feed pick list that other forms open with F2. Each
// change is written to FEEDS.DAT at once.
#pragma once

#include <cstdint>

#include "manager/manager_state.h"

namespace tv {

void menu_feed_add(sm_state& s);
void menu_feed_edit(sm_state& s);
// A feed that live areas still name is not deleted: the next add would
// make another system their uplink and password authority.
void menu_feed_delete(sm_state& s);

// The number of the feed chosen from every live feed of FEEDS.IDX, or 0;
// then feed_pick_flags says whether the list was left with Esc or
// FEEDS.IDX could not be read (an error window named it), and neither
// when there was no live feed to list.
uint16_t feed_pick(sm_state& s);
inline bool feed_pick_escaped(const sm_state& s) { return s.feed_pick_flags.escaped; }
void feed_pick_title();

// The key hook of the feed form: F2 in the "Aka to Use" field opens the
// AKA list, F10 accepts (the configuration is not marked modified).
int feed_key_hook(sm_state& s);
// The enter and leave hooks of the feed form's "Aka to Use" field (5).
void feed_aka_field_enter(sm_state& s);
void feed_aka_field_leave(sm_state& s);

}  // namespace tv
