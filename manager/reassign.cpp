// The re-assignment of groups, levels, feeds and AKAs.
#include "manager/reassign.h"

#include "kit/convert.h"
#include "kit/form.h"
#include "kit/input.h"
#include "kit/kit.h"
#include "kit/lists.h"
#include "lib/environment.h"
#include "lib/host.h"
#include "manager/area_editor.h"
#include "manager/area_lists.h"
#include "manager/forms.h"
#include "manager/log.h"
#include "manager/record_editor.h"
#include "manager/screen.h"
#include "store/areas.h"
#include "store/record_rewrite.h"

namespace tv {
namespace {

// The setting of a mode: 1 group, 2 level, 3 feed, 4 AKA.
enum setting : int { s_group = 1, s_level, s_feed, s_aka };
// Modes come in pairs, one pair for each setting: 1 and 2 give 1 (group), 7 and 8 give 4 (AKA).
// Within a pair the odd mode changes one value to another and the even mode works on tagged areas,
// which tagged_way tests.
setting setting_of(int mode) { return static_cast<setting>((mode + 1) / 2); }
bool tagged_way(int mode) { return mode % 2 == 0; }

uint16_t value_of(const area_record& r, setting which) {
  switch (which) {
    case s_group: return r.group();
    case s_level: return r.level();
    case s_feed: return r.feed();
    case s_aka: return r.aka();
  }
  // Reached only when which is none of the four settings, as when setting_of is given mode 0.
  return 0;
}
void value_set(area_record& r, setting which, uint16_t v) {
  switch (which) {
    case s_group: r.set_group(v); break;
    case s_level: r.set_level(v); break;
    case s_feed: r.set_feed(v); break;
    case s_aka: r.set_aka(v); break;
  }
}

// Window titles of the forms by mode (1 to 8).
const uint16_t form_titles[] = {0, 0xEF31, 0xEF30, 0xEF33, 0xEF32, 0xEF35, 0xEF34, 0xEF37, 0xEF36};

// Asks for the old and the new value (the tagged way: the new value
// only); false after Esc. Shown again while the new AKA would be 0, which
// is no address of the system.
bool values_asked(sm_state& s, int mode, uint16_t& old_value, uint16_t& new_value) {
  const setting which = setting_of(mode);
  const bool tagged = tagged_way(mode);
  // Declared outside the loop, so a refused AKA brings the form back with the texts as entered.
  // The tagged way has no field for old_text, which stays 0 and is not used by tagged_run.
  std::string old_text = uint_to_text(0, 6), new_text = uint_to_text(0, 6);
  auto field = [](const char* label, int label_col, int col, int number, uint16_t help, std::string& text) {
    form_field_entry e = form_field_at(label, 1, label_col, col, "######", number, help);
    e.buffer = buffer_of(text);
    return e;
  };
  form_table t;
  t.key_hook = [&s] { return reassign_key_hook(s); };
  if (tagged) {
    t.fields = {field("New value:", 1, 11, 0, 0xA41, new_text)};
  } else {
    t.fields = {field("Old value:", 1, 11, 0, 0xA40, old_text), field("New value:", 20, 31, 1, 0xA41, new_text)};
  }
  for (size_t i = 0; i < t.fields.size(); ++i) {
    form_field_entry& e = t.fields[i];
    // In the tagged way "New value:" is field 0, so the hooks named after the old value serve it.
    // That works because those hooks go by the field number, 0 or 1, and not by the label.
    bool first = i == 0;
    if (which == s_feed) {
      e.on_enter = [&s, first] { first ? reassign_old_feed_enter(s) : reassign_new_feed_enter(s); };
      e.on_leave = [&s, first] { first ? reassign_old_feed_leave(s) : reassign_new_feed_leave(s); };
    } else if (which == s_aka) {
      e.on_enter = [&s, first] { first ? reassign_old_aka_enter(s) : reassign_new_aka_enter(s); };
      e.on_leave = [&s, first] { first ? reassign_old_aka_leave(s) : reassign_new_aka_leave(s); };
    } else {
      // Groups and levels are typed in and share one range; feeds and AKAs get hooks in place of a
      // validator.
      e.validate = number_field_validator(level_range);
    }
  }
  for (;;) {
    sm_form_spec spec{10, 20, 14, 60, form_titles[mode], 0, 0, 0, false, 0xE100};
    if (sm_form_run(s, spec, t) != form_result::accepted) return false;
    old_value = static_cast<uint16_t>(text_to_uint(old_text));
    new_value = static_cast<uint16_t>(text_to_uint(new_text));
    // Only the new value is tested. An old AKA of 0 is accepted, so areas that hold 0 can be moved
    // to a real address.
    if (which != s_aka || new_value != 0) return true;
    error_shown(0xE0B5);
  }
}

// What the job did, and where it says so.
struct results {
  sm_state& s;
  bool tagged;
  int window = 0;
  uint32_t changed = 0, not_written = 0, not_read = 0;

  // A line into the results window and the log: the tagged way's whenever
  // the log is open, the other's in debug mode.
  void line(const std::string& text) {
    window_puts_in(window, text);
    if (tagged) sm_log_put(s, text);
    else debug_line(text);
  }
  // The outcome of area `number`'s rewrite; `tag` is its tag when it was
  // read (empty when it could not be).
  void outcome(rewrite_outcome done, uint32_t number, bool read, const std::string& tag) {
    // An unchanged area gets neither a line nor a count, so the totals cover only areas that were
    // written or failed.
    if (done == rewrite_outcome::unchanged) return;
    if (done == rewrite_outcome::written) {
      ++changed;
      line(fmt(msg_text_get(0xED49), tag));
    } else if (read) {
      ++not_written;
      line(fmt(msg_text_get(0xEDC0), tag));
    } else {
      ++not_read;
      line(fmt(msg_text_get(0xEDC1), number));
    }
  }
  void totals() {
    // The count of changed areas is shown even when it is 0, the two failure counts only when
    // there is something to report.
    line(fmt(msg_text_get(0xED4A), changed));
    if (not_written) line(fmt(msg_text_get(0xEDC2), not_written));
    if (not_read) line(fmt(msg_text_get(0xEDC3), not_read));
    window_puts_in(window, msg_text_get(0xE103));
  }
};

int job_window(int top, int left, int bottom, int right, uint16_t title) {
  int handle = window_open(top, left, bottom, right, border_framed, 0x0A, 0x0B);
  // 0 stands for no window, and reassign_run skips the closing for it.
  if (handle < 0) return 0;
  // The title and the shadow are set without a handle, so they have to follow the opening of their
  // window directly.
  window_title(msg_text_get(title), 0x0A);
  window_shadow();
  return handle;
}

// The tagged areas get `value`; an area deleted meanwhile is left deleted.
void tagged_run(results& r, setting which, const std::vector<uint32_t>& areas, uint16_t value) {
  for (uint32_t number : areas) {
    // Set only inside the callback, so after a failure it tells whether the record could be read
    // before the write went wrong.
    bool read = false;
    std::string tag;
    rewrite_outcome done = area_rewrite(r.s.store, number, [&](area_record& a) {
      read = true;
      tag = a.tag();
      if (a.deleted()) return false;
      value_set(a, which, value);
      return true;
    });
    r.outcome(done, number, read, tag);
  }
}

// Every live area whose setting is `from` gets `to`, area 1 up to the
// header's count; a mark a line of 58 in the progress window for each
// area read.
void change_one_run(results& r, int progress, setting which, uint16_t from, uint16_t to) {
  // Taken once, so areas added while the job runs are not visited.
  const uint32_t count = r.s.store.area_header.count();
  uint32_t marks = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t number = i + 1;
    // Gives up the time slice at the first area and at every tenth after it, so that a long run
    // does not hold up other tasks.
    if (i % 10 == 0) os_release_slice(r.s.os_type);
    area_record a;
    lookup_status read = area_read(r.s.store, &a, number);
    // A failed read is counted and reported, while any other status but found is passed over
    // without a line.
    if (read == lookup_status::failed) r.outcome(rewrite_outcome::failed, number, false, "");
    if (read != lookup_status::found) continue;
    window_puts_in(progress, "\xFE");
    if (++marks % 58 == 0) window_puts_in(progress, "\n");
    // This first test spares areas that do not match the locked rewrite.
    if (a.deleted() || value_of(a, which) != from) continue;
    // Matched again under the lock: the processor may have changed it.
    rewrite_outcome done = area_rewrite(r.s.store, number, [&](area_record& fresh) {
      if (fresh.deleted() || value_of(fresh, which) != from) return false;
      value_set(fresh, which, to);
      return true;
    });
    // The area was read above, so a failure here counts as not written and is listed under the tag
    // from that read.
    r.outcome(done, number, true, a.tag());
  }
}

void reassign_item(sm_state& s, setting which, uint16_t debug) {
  s.na_form_active = false;
  debug_message(debug);
  list_window w;
  w.top = 7;
  w.left = 20;
  w.bottom = 12;
  w.right = 60;
  w.border_attr = 0x02;
  w.text_attr = 0x0E;
  w.bar_attr = 0x1E;
  w.on_open = reassign_choice_open;
  int chosen = pick_list({"Select List of Areas", "Change One value to another"}, w);
  status_line_show(s);
  // A negative choice means nothing was picked; no mode has been set yet, so there is nothing to
  // undo.
  if (ui_error() != 0 || chosen < 0) return;
  // For the level (2), the first choice gives mode 4, tagged areas, and the second gives mode 3,
  // one value to another. The mode has to be set before reassign_run, since both the job and
  // reassign_key_hook read it from s.
  s.reassign_mode = chosen == 0 ? 2 * which : 2 * which - 1;
  debug_message(chosen == 0 ? 0xED47 : 0xED48);
  reassign_run(s);
  s.reassign_mode = 0;
}

}  // namespace

void reassign_choice_open() { window_title(msg_text_get(0xEF38), 0x02); }

void reassign_group(sm_state& s) { reassign_item(s, s_group, 0xED43); }
void reassign_level(sm_state& s) { reassign_item(s, s_level, 0xED44); }
void reassign_feed(sm_state& s) { reassign_item(s, s_feed, 0xED45); }
void reassign_aka(sm_state& s) { reassign_item(s, s_aka, 0xED46); }

void reassign_run(sm_state& s) {
  status_line_show(s);
  const int mode = s.reassign_mode;
  // Also keeps the index into form_titles within its entries 1 to 8.
  if (mode < 1 || mode > 8) return;
  const bool tagged = tagged_way(mode);
  std::vector<uint32_t> areas;
  if (tagged) {
    areas = area_pick_multi(s);
    if (areas.empty()) {
      // An empty choice is an error only when there was nothing to tag or nothing was tagged; Esc
      // and a failed read are left without a second message.
      if (!s.area_pick_flags.escaped && !s.area_pick_flags.failed) error_shown(0xE041);
      return;
    }
  } else if (s.store.area_header.count() == 0) {
    error_shown(0xE041);
    return;
  }
  uint16_t from = 0, to = 0;
  // Esc in the form ends the job before any area is touched.
  if (!values_asked(s, mode, from, to)) return;

  results r{s, tagged};
  // The results window ends at row 18 when the progress window needs rows 20 to 22, and at row 20
  // when it stands alone.
  r.window = job_window(4, 25, tagged ? 20 : 18, 55, 0xEF2F);
  int progress = tagged ? 0 : job_window(20, 10, 22, 70, 0xEF39);
  status_line_show(s);
  if (tagged) tagged_run(r, setting_of(mode), areas, to);
  else change_one_run(r, progress, setting_of(mode), from, to);
  r.totals();
  if (progress) window_puts_in(progress, msg_text_get(0xE10E));
  // Holds the results on the screen until a key is pressed; the windows are then closed in the
  // reverse order of their opening.
  key_wait(-1);
  if (progress) window_close(progress);
  if (r.window) window_close(r.window);
  status_line_show(s);
}

int reassign_key_hook(sm_state& s) {
  int key = event_get();
  // F2 acts only for feeds and AKAs, and the key is still returned to the form afterwards. F10 is
  // turned into the accept key.
  if (key == key_f2) {
    if (setting_of(s.reassign_mode) == s_feed) feed_field_key(s, key);
    else if (setting_of(s.reassign_mode) == s_aka) aka_field_key(s, key);
  }
  return key == key_f10 ? key_accept : key;
}

// The enter hooks pass the field number, 0 for the old value and 1 for the new. The feed's leave
// hook takes no number, so its old and new versions do the same.
void reassign_old_feed_enter(sm_state& s) { feed_field_enter(s, 0, 0xE101); }
void reassign_old_feed_leave(sm_state& s) { feed_field_leave(s, 0xE100); }
void reassign_new_feed_enter(sm_state& s) { feed_field_enter(s, 1, 0xE101); }
void reassign_new_feed_leave(sm_state& s) { feed_field_leave(s, 0xE100); }
void reassign_old_aka_enter(sm_state& s) { aka_field_enter(s, 0, 0xE101); }
void reassign_old_aka_leave(sm_state& s) { aka_field_leave(s, 0, 0xE100); }
void reassign_new_aka_enter(sm_state& s) { aka_field_enter(s, 1, 0xE101); }
void reassign_new_aka_leave(sm_state& s) { aka_field_leave(s, 1, 0xE100); }

}  // namespace tv
