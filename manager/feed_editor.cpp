// The feed editor.
#include "manager/feed_editor.h"

#include "kit/convert.h"
#include "lib/host.h"
#include "manager/forms.h"
#include "manager/index_list.h"
#include "manager/log.h"
#include "manager/record_editor.h"
#include "manager/record_form.h"
#include "manager/screen.h"
#include "store/nodes.h"
#include "store/record_rewrite.h"

namespace tv {
namespace {

// This is both the field's number in the form and its position in the vector of feed_form; the two
// must stay equal.
constexpr int feed_aka_field = 5;

// Each field pairs its screen entry with one function that turns the record into text and one that
// puts the text back. The field numbers 0 to 7 follow the order of the vector, and the hooks below
// and the presets of menu_feed_add rely on that, so a field inserted in the middle means
// renumbering all of them.
record_form<feed_record> feed_form(sm_state& s) {
  using R = feed_record;
  std::vector<record_field<R>> fields = {
      {address_field_at("       Address:", 1, 1, 17, 0, 0x810),
       [](const R& r) { return address_field_show(r.address()); },
       [](R& r, const std::string& t) { r.set_address(address_field_value(t)); }},
      {form_field_at("  Password:", 1, 44, 56, std::string(8, '*'), 1, 0x811), [](const R& r) { return r.password(); },
       [](R& r, const std::string& t) { r.set_password(t); }},
      {form_field_at("    Proc. Name:", 2, 1, 17, std::string(24, '*'), 2, 0x812),
       [](const R& r) { return r.processor_name(); }, [](R& r, const std::string& t) { r.set_processor_name(t); }},
      // A stored type above 9 shows as its last digit's field would hold it: 0.
      {form_field_at("Proc. Type:", 2, 44, 56, "#", 3, 0x813),
       [](const R& r) { return std::to_string(r.processor_type() > 9 ? 0 : r.processor_type()); },
       [](R& r, const std::string& t) {
         // Only types 0 to 4 are taken from the form. A stored 7 is shown as 7 but would be read
         // back from the text as 0.
         uint32_t type = text_to_uint(t);
         r.set_processor_type(static_cast<uint16_t>(type > 4 ? 0 : type));
       }},
      {form_field_at("         Flags:", 3, 1, 17, node_flags_picture, 4, 0x814),
       [](const R& r) { return node_flags_to_text(r.flags()); },
       [](R& r, const std::string& t) { r.set_flags(node_flags_from_text(t)); }},
      {form_field_at("    Aka to Use:", 4, 1, 17, "######", feed_aka_field, 0x815),
       [](const R& r) { return aka_field_text(r.aka()); },
       [](R& r, const std::string& t) { r.set_aka(static_cast<uint16_t>(text_to_uint(t))); }},
      {form_field_at("Bytes:", 4, 32, 39, std::string(24, '#'), 6, 0x816),
       [](const R& r) { return counter_show(r.bytes()); },
       [](R& r, const std::string& t) { r.set_bytes(counter_value(t)); }},
      {form_field_at("          Skip:", 5, 1, 17, "<YN>", 7, 0x817), [](const R& r) { return yes_no_show(r.skip()); },
       [](R& r, const std::string& t) { r.set_skip(yes_no_value(t)); }},
  };
  // The hooks are attached by position: 6 is the byte counter, 5 the AKA field. The AKA hooks keep
  // a reference to s, so the form must not outlive it.
  fields[6].entry.validate = number_field_validator(counter_range);
  fields[5].entry.on_enter = [&s] { feed_aka_field_enter(s); };
  fields[5].entry.on_leave = [&s] { feed_aka_field_leave(s); };
  return record_form<R>(std::move(fields));
}

// The form's run for feed `self` (0: an add).
std::function<form_result()> feed_form_run(sm_state& s, record_form<feed_record>& f, uint16_t title,
                                           uint16_t abandoned, uint16_t self) {
  // Add and edit share this run and differ in the title, the abandon message and `self`, which is
  // the number of the edited feed or 0.
  return address_form_run<feed_record>(s, f, title, abandoned, self, feed_key_hook, feed_find_by_address,
                                       s.store.paths.feeds_idx, 0xE0D1);
}

// What record_add and record_edit need to read, append and rewrite a feed, with three message
// numbers. Deleting does not go through this table.
const record_store<feed_record> feeds_store{feed_read, feed_add, feed_rewrite, 0xE02F, 0xE030, 0xE031};

// The feed picked for an edit or a delete; 0 after Esc, after a failure
// already shown, or, said in the error window, with no feed to pick.
uint16_t feed_chosen(sm_state& s) {
  uint16_t n = feed_pick(s);
  // With n at 0 and both flags clear the pick list has explained nothing to the user, so the
  // reason is given here.
  if (n == 0 && !s.feed_pick_flags.escaped && !s.feed_pick_flags.failed) error_shown(0xE027);
  return n;
}

}  // namespace

void feed_pick_title() { list_title_set(0xEF1E, 0xE002); }

uint16_t feed_pick(sm_state& s) {
  // The spec supplies the feed items and the title, and index_pick does the rest. It also sets
  // feed_pick_flags, which feed_chosen reads to tell the kinds of 0 apart.
  index_list_spec spec;
  spec.read = feed_items_read;
  spec.on_open = feed_pick_title;
  spec.debug_unreadable = 0xE02D;
  spec.debug_no_memory = 0xE02A;
  return static_cast<uint16_t>(index_pick(s, spec, s.feed_pick_flags));
}

int feed_key_hook(sm_state& s) { return aka_form_key_hook(s, false); }
void feed_aka_field_enter(sm_state& s) { aka_field_enter(s, feed_aka_field); }
void feed_aka_field_leave(sm_state& s) { aka_field_leave(s, feed_aka_field); }

void menu_feed_add(sm_state& s) {
  debug_message(0xED1A);
  status_line_show(s);
  record_form<feed_record> f = feed_form(s);
  // The fill comes before the presets, which replace the text it put in fields 4 and 5. The preset
  // RNI is read back as 0x001 for N plus 0x080 for I, so 0x081 is stored and a later edit shows
  // NI.
  f.fill(feed_record{});
  // R is shown but not stored: the letters' rule drops it beside N.
  f.text_set(4, "RNI");
  // The same number that aka_field_enter falls back on when the field is empty or 0.
  f.text_set(feed_aka_field, "1");
  record_add(s, f, feed_form_run(s, f, 0xEF1C, 0xED13, 0), feeds_store);
  status_line_show(s);
}

void menu_feed_edit(sm_state& s) {
  debug_message(0xED1B);
  status_line_show(s);
  uint16_t n = feed_chosen(s);
  if (n == 0) return;
  record_form<feed_record> f = feed_form(s);
  // Passing n as `self` tells the run which feed is being edited.
  record_edit(s, n, f, feed_form_run(s, f, 0xEF1D, 0xED14, n), feeds_store);
  status_line_show(s);
}

void menu_feed_delete(sm_state& s) {
  debug_message(0xED1C);
  status_line_show(s);
  uint16_t n = feed_chosen(s);
  if (n == 0) return;
  // The use check comes before the question, so the user is not asked to confirm a delete that
  // would then be refused.
  if (delete_refused(n, feed_users(s.store, n), 0xE074, 0xE075)) return;
  if (!delete_confirmed()) return;
  // The delete itself runs inside this argument; a nonzero result counts as success and decides
  // what is reported.
  delete_reported(n, feed_delete(s.store, n) != 0, 0xE032);
  status_line_show(s);
}

}  // namespace tv
