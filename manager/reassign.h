// The re-assignment, menu J items D to G: the group, level, feed or AKA of
// many areas changed at once, for the tagged areas or for every live area
// that has one value. Each area is rewritten through the changed-field
// rewrite, so that only that one field changes.
#pragma once

#include "manager/manager_state.h"

namespace tv {

// The four menu items: the way of choosing the areas, then reassign_run.
void reassign_group(sm_state& s);
void reassign_level(sm_state& s);
void reassign_feed(sm_state& s);
void reassign_aka(sm_state& s);

// The job of s.reassign_mode: the form of its values, then the areas
// changed, each listed in the results window (and in the log: the tagged
// way whenever it is open, the other in debug mode) with the counts of
// the areas changed, not written and not read.
void reassign_run(sm_state& s);

// The key hook of the re-assign forms: F2 in a pick-only Feed or Aka
// field opens its list; F10 accepts.
int reassign_key_hook(sm_state& s);
// The hooks of the pick-only fields: "Old value:" (field 0) and "New
// value:" (field 1) of the feed and AKA forms.
void reassign_old_feed_enter(sm_state& s);
void reassign_old_feed_leave(sm_state& s);
void reassign_new_feed_enter(sm_state& s);
void reassign_new_feed_leave(sm_state& s);
void reassign_old_aka_enter(sm_state& s);
void reassign_old_aka_leave(sm_state& s);
void reassign_new_aka_enter(sm_state& s);
void reassign_new_aka_leave(sm_state& s);
// The choice list's open callback: its title.
void reassign_choice_open();

}  // namespace tv
