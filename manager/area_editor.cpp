// The area editor and the field hooks the area forms share.
#include "manager/area_editor.h"

#include "kit/convert.h"
#include "kit/form.h"
#include "kit/input.h"
#include "kit/keys.h"
#include "lib/host.h"
#include "lib/paths.h"
#include "manager/area_lists.h"
#include "manager/cnames.h"
#include "manager/feed_editor.h"
#include "manager/forms.h"
#include "manager/log.h"
#include "manager/record_editor.h"
#include "manager/record_form.h"
#include "manager/screen.h"
#include "store/areas.h"
#include "store/drops.h"
#include "store/record_rewrite.h"

namespace tv {
namespace {

// Each value is both the form's field number and the index into the vector built by area_form, so
// the order here must match the order there. f_dos_dir, f_bbs_dir and f_msg_file must also stay
// consecutive (11, 12, 13), because conference_fields_fill counts up from the first.
enum : size_t {
  f_name, f_desc, f_pswd, f_level, f_group, f_feed, f_aka, f_hatch, f_passthru, f_active, f_no_downlinks,
  f_dos_dir, f_bbs_dir, f_msg_file, f_to, f_private, f_echoed, f_bytes
};

// A number field of 6 digits, its low 16 bits stored.
std::string number_show(uint16_t value) { return uint_to_text(value, 6); }
// A typed 70000 is stored as 4464, which is 70000 less 65536.
uint16_t number_value(const std::string& text) { return static_cast<uint16_t>(text_to_uint(text)); }

record_form<area_record> area_form(sm_state& s) {
  using R = area_record;
  // The helpers below turn a getter and setter of area_record into a form field. The inner lambdas
  // copy the member pointers, since they are called long after the helper has returned.
  auto yes_no = [](std::string label, int row, int label_col, int col, int number, uint16_t help,
                   uint8_t (R::*get)() const, void (R::*set)(uint8_t)) {
    return record_field<R>{form_field_at(std::move(label), row, label_col, col, "<YN>", number, help),
                           [get](const R& r) { return yes_no_show((r.*get)()); },
                           [set](R& r, const std::string& t) { (r.*set)(yes_no_value(t)); }};
  };
  auto text = [](std::string label, int row, int label_col, int col, size_t width, char picture, int number,
                 uint16_t help, std::string (R::*get)() const, void (R::*set)(std::string_view)) {
    return record_field<R>{form_field_at(std::move(label), row, label_col, col, std::string(width, picture), number, help),
                           [get](const R& r) { return (r.*get)(); },
                           [set](R& r, const std::string& t) { (r.*set)(t); }};
  };
  auto number = [](std::string label, int row, int label_col, int col, int n, uint16_t help,
                   uint16_t (R::*get)() const, void (R::*set)(uint16_t)) {
    return record_field<R>{form_field_at(std::move(label), row, label_col, col, "######", n, help),
                           [get](const R& r) { return number_show((r.*get)()); },
                           [set](R& r, const std::string& t) { (r.*set)(number_value(t)); }};
  };
  std::vector<record_field<R>> fields = {
      text("   Name:", 1, 1, 9, 15, '*', f_name, 0xA10, &R::tag, &R::set_tag),
      text("   Desc:", 2, 1, 9, 65, '*', f_desc, 0xA11, &R::description, &R::set_description),
      text("   Pswd:", 3, 1, 9, 8, '*', f_pswd, 0xA12, &R::password, &R::set_password),
      number(" SecLvl:", 5, 1, 10, f_level, 0xA13, &R::level, &R::set_level),
      number("Group:", 5, 18, 25, f_group, 0xA14, &R::group, &R::set_group),
      number("Feed:", 5, 33, 39, f_feed, 0xA15, &R::feed, &R::set_feed),
      number("Aka:", 5, 47, 52, f_aka, 0xA16, &R::aka, &R::set_aka),
      yes_no("Hatch Lane:", 6, 21, 33, f_hatch, 0xA17, &R::hatch_lane, &R::set_hatch_lane),
      yes_no("  PassThru:", 7, 21, 33, f_passthru, 0xA18, &R::passthru, &R::set_passthru),
      yes_no("    Active:", 8, 21, 33, f_active, 0xA19, &R::active, &R::set_active),
      yes_no("No Downlinks:", 9, 19, 33, f_no_downlinks, 0xA1A, &R::no_downlinks, &R::set_no_downlinks),
      {form_field_at(" DOSDir:", 10, 1, 9, std::string(area_path_width, 'F'), f_dos_dir, 0xA1B),
       [](const R& r) { return r.file_dir(); },
       [](R& r, const std::string& t) {
         std::string dir = t;
         // The separator is added only when the text goes into the record. area_refusal has by
         // then turned away a changed directory that leaves no room for it.
         directory_separator_add(dir, area_path_width);
         r.set_file_dir(dir);
       }},
      text(" BBSDir:", 11, 1, 9, area_path_width, 'F', f_bbs_dir, 0xA1C, &R::list_file, &R::set_list_file),
      text("MsgFile:", 12, 1, 9, area_path_width, 'F', f_msg_file, 0xA1D, &R::msg_base, &R::set_msg_base),
      text("     To:", 13, 1, 9, 25, '*', f_to, 0xA1E, &R::to_name, &R::set_to_name),
      yes_no("Private:", 13, 36, 45, f_private, 0xA1F, &R::is_private, &R::set_is_private),
      yes_no(" Echoed:", 13, 48, 56, f_echoed, 0xA20, &R::echoed, &R::set_echoed),
      {form_field_at("  Bytes:", 15, 1, 10, std::string(24, '#'), f_bytes, 0xA21),
       [](const R& r) { return counter_show(r.bytes()); },
       [](R& r, const std::string& t) { r.set_bytes(counter_value(t)); }},
  };
  // The required flag is added to the mode the field already has, while the description's mode on
  // the next line is replaced outright.
  fields[f_name].entry.mode |= mode_required;
  fields[f_desc].entry.mode = sm_mode_case_kept;
  fields[f_level].entry.validate = number_field_validator(level_range);
  fields[f_group].entry.validate = number_field_validator(level_range);
  fields[f_bytes].entry.validate = number_field_validator(counter_range);
  // The Feed and Aka fields are pick fields: their enter and leave hooks keep the current number
  // in `s`, where the key hook finds it when F2 is pressed. The hooks hold `s` by reference, so
  // the form must not outlive it.
  fields[f_feed].entry.on_enter = [&s] { area_feed_field_enter(s); };
  fields[f_feed].entry.on_leave = [&s] { area_feed_field_leave(s); };
  fields[f_aka].entry.on_enter = [&s] { area_aka_field_enter(s); };
  fields[f_aka].entry.on_leave = [&s] { area_aka_field_leave(s); };
  // All three path fields arm the conference lookup on entry and disarm it on leaving, so F2 fills
  // them from any one of the three.
  for (size_t i : {f_dos_dir, f_bbs_dir, f_msg_file}) {
    fields[i].entry.mode = sm_mode_path;
    fields[i].entry.on_enter = [&s] { dir_field_enter(s); };
    fields[i].entry.on_leave = [&s] { dir_field_leave(s); };
  }
  fields[f_dos_dir].entry.validate = [](const std::string& t) { return dos_dir_check(t); };
  return record_form<R>(std::move(fields));
}

// Why the accepted form cannot be stored as area `self` (0: a new area),
// or "": a tag that another live area holds, or a DOSDir without room for
// its separator. An edit checks only what the operator changed.
std::string area_refusal(sm_state& s, const record_form<area_record>& f, uint32_t self) {
  // A new area always has its tag checked. An edit that leaves the tag alone skips the lookup, so
  // an unreadable index does not block changes to other fields.
  if (self == 0 || f.changed(f_name)) {
    area_record other;
    lookup_status held = area_read_live_by_tag(s.store, &other, f.text(f_name));
    // A failed lookup refuses the form as well, because it cannot rule out that the tag is taken.
    if (held == lookup_status::failed) return fmt(msg_text_get(0xE070), s.store.paths.areas_idx);
    // The lookup may find the very area being edited, which is no clash. For a new area `self` is
    // 0.
    if (held == lookup_status::found && other.number() != self)
      return fmt(msg_text_get(0xE0B0), other.number(), f.text(f_name));
  }
  // The two empty texts pass their length tests, so only DOSDir is judged here. The other two
  // fields are no wider than the limit anyway.
  if (self == 0 || f.changed(f_dos_dir)) return area_paths_refusal(f.text(f_dos_dir), "", "");
  return "";
}

// The form's run for area `self` (0: an add): shown again, with what was
// typed, until what it holds can be stored or the operator leaves it.
std::function<form_result()> area_form_run(sm_state& s, record_form<area_record>& f, uint16_t title,
                                           uint16_t abandoned, uint32_t self) {
  // Both functions refer to the same `f`: the first runs the form on it, the second judges the
  // texts it then holds. `s` and `f` must therefore live as long as the returned function.
  return run_until_storable(
      [&s, &f, title, abandoned] {
        sm_form_spec spec{4, 1, 23, 79, title, 0, 0, abandoned, false};
        return sm_form_run(s, spec, f.table([&s] { return area_key_hook(s); }));
      },
      [&s, &f, self] { return area_refusal(s, f, self); });
}

// A new area with its empty link block: an area without one cannot be
// linked, so a block that cannot be added is said (the area stays).
uint32_t area_add_with_block(store_state& st, area_record* r) {
  uint32_t number = area_add(st, r);
  // Number 0 means that the area was not added, and no block is tried. A block failure leaves the
  // number as it is, so the caller still sees a successful add.
  if (number && !drop_block_add(st, number)) {
    std::string text = msg_text_get(0xE0B3);
    debug_line(text);
    message_box(message_kind::failure, text);
  }
  return number;
}

// Adding goes through area_add_with_block and not plain area_add, so that a new area gets its link
// block. An edit rewrites only the area record.
const record_store<area_record, uint32_t> areas_store{area_read, area_add_with_block, area_rewrite,
                                                      0xE049,    0xE04A,              0xE04B};

// The prompt of the area and NA-import forms outside their pick fields.
uint16_t form_prompt(const sm_state& s) { return s.na_form_active ? 0xE100 : 0xE000; }

// The start of every handler of the area editor.
void handler_start(sm_state& s, uint16_t debug) {
  // The field hooks are shared with the NA-import form and choose their prompts by this flag, so
  // it must be down before an area form opens.
  s.na_form_active = false;
  debug_message(debug);
  status_line_show(s);
}

// The numbers of `areas` for a debug line, blank-separated.
std::string numbers_text(const std::vector<uint32_t>& areas) {
  // Areas 4, 9 and 12 give "4 9 12"; an empty list gives an empty text.
  std::string text;
  for (uint32_t n : areas) text += (text.empty() ? "" : " ") + std::to_string(n);
  return text;
}

// The conference's texts into the form's DOSDir, BBSDir and MsgFile:
// each one that is not empty and fits its field.
void conference_fields_fill(sm_state& s, int dos_dir_field) {
  lookup<conference_paths> got = conference_lookup(s);
  if (!got.found()) return;
  // The order must be that of the form's fields, since text i goes to field dos_dir_field + i. In
  // the area form these are fields 11, 12 and 13.
  const std::optional<std::string>* texts[] = {&got.value.dos_dir, &got.value.bbs_dir, &got.value.msg_file};
  for (int i = 0; i < 3; ++i) {
    const std::optional<std::string>& text = *texts[i];
    form_field* field = form_field_find(dos_dir_field + i);
    // A conference without one of the texts leaves that field as the operator had it.
    if (!field || !text || text->empty()) continue;
    // A text that is too long is logged and left out whole, because a shortened path would name
    // another place. The remaining texts are still tried.
    if (text->size() > static_cast<size_t>(field->editor.width())) {
      log_debug(msg_text_get(0xEDC4), got.value.number, *text, field->editor.width());
      continue;
    }
    form_field_text_set(field, *text);
  }
}

}  // namespace

int dos_dir_check(std::string_view text) {
  // The same rule serves here, while the field is being edited, and in area_refusal at the accept.
  // The result is 0 for a text that may stand and 1 after the fault has been shown.
  std::string why = area_paths_refusal(std::string(text), "", "");
  if (why.empty()) return 0;
  field_fault_show(60, why);
  return 1;
}

std::string area_paths_refusal(const std::string& dos_dir, const std::string& bbs_dir, const std::string& msg_file) {
  // The length is measured on a copy with its separator. A directory of exactly area_path_width
  // characters that lacks one is refused, and one that is a character shorter just fits.
  std::string with_separator = dos_dir;
  path_add_separator(with_separator);
  if (with_separator.size() > area_path_width) return msg_text_get(0xE0B1);
  // These two get no separator and may fill the whole width.
  const std::pair<const char*, const std::string*> texts[] = {{"BBSDir", &bbs_dir}, {"MsgFile", &msg_file}};
  for (const auto& [name, text] : texts)
    if (text->size() > area_path_width) return fmt(msg_text_get(0xE0B2), name, area_path_width);
  return "";
}

void feed_field_enter(sm_state& s, int number, uint16_t prompt) {
  form_field* field = form_field_find(number);
  if (!field) return;
  // The number in the field on entry is remembered, and a pick replaces it. feed_field_leave
  // writes the remembered number back, so digits typed by hand do not count.
  s.feed_field_value = static_cast<uint16_t>(text_to_uint(form_field_text(field)));
  s.feed_field_active = true;
  s.feed_field_number = number;
  prompt_show(prompt);
}

void feed_field_leave(sm_state& s, uint16_t prompt) {
  // Without a matching enter there is no remembered number, and no field is touched. The state is
  // cleared either way.
  if (s.feed_field_active)
    form_field_text_set(form_field_find(s.feed_field_number), number_show(s.feed_field_value));
  s.feed_field_active = false;
  s.feed_field_number = 0;
  prompt_show(prompt);
}

int feed_field_key(sm_state& s, int key) {
  if (key != key_f2 || !s.feed_field_active) return key;
  // The field number is copied before the list opens, so the picked value goes to the field where
  // F2 was pressed, whatever the state holds afterwards.
  int number = s.feed_field_number;
  uint16_t picked = feed_pick(s);
  // Zero has two meanings: with the failed flag the field keeps its number, without it the field
  // is set to 0.
  if (picked == 0 && s.feed_pick_flags.failed) return key;
  s.feed_field_value = picked;
  form_field_text_set(form_field_find(number), number_show(picked));
  return key;
}

int area_form_key(sm_state& s, int dos_dir_field) {
  int key = event_get();
  if (key == key_f2) {
    // F2 serves one kind of field at a time, with the AKA field tried first. Outside pick and path
    // fields it does nothing here. The key is still handed on to the form.
    if (s.aka_field_value) aka_field_key(s, key);
    else if (s.feed_field_active) feed_field_key(s, key);
    else if (s.conference_lookup_armed) conference_fields_fill(s, dos_dir_field);
  }
  // Only F10 is translated, into the key that accepts the form; every other key goes through as it
  // came.
  return key == key_f10 ? key_accept : key;
}

int area_key_hook(sm_state& s) { return area_form_key(s, f_dos_dir); }

// The hooks pass the area form's own field number, and the prompt depends on which of the two
// forms is running.
void area_aka_field_enter(sm_state& s) { aka_field_enter(s, f_aka, s.na_form_active ? 0xE101 : 0xE001); }
void area_aka_field_leave(sm_state& s) { aka_field_leave(s, f_aka, form_prompt(s)); }
// E001 names the AKAs: the Feed field has the prompt of every pick field.
void area_feed_field_enter(sm_state& s) { feed_field_enter(s, f_feed, 0xE101); }
void area_feed_field_leave(sm_state& s) { feed_field_leave(s, form_prompt(s)); }

void dir_field_enter(sm_state& s) {
  window_message("");
  window_message("F1-Help  F2-Lookup  F10-Accept  ESC-Abort");
  // Without this, area_form_key would not fill the paths on F2. The leave hook clears it, so F2 in
  // an ordinary field cannot overwrite them.
  s.conference_lookup_armed = true;
}

void dir_field_leave(sm_state& s) {
  window_message("F1-Help  F10-Accept  ESC-Abort");
  s.conference_lookup_armed = false;
}

void menu_area_add(sm_state& s) {
  handler_start(s, 0xED33);
  const config_block& c = s.store.cfg.config;
  area_record defaults;
  // The security level and AKA of a new area come from the New Node Defaults in memory.
  defaults.set_level(c.new_node_level());
  // No area is given AKA 0, for which the processor would fall back to AKA 1.
  defaults.set_aka(c.new_node_aka() ? c.new_node_aka() : 1);
  defaults.set_group(1);
  defaults.set_active(1);
  defaults.set_to_name("ALL");
  record_form<area_record> f = area_form(s);
  f.fill(defaults);
  record_add(s, f, area_form_run(s, f, 0xEF24, 0xED13, 0), areas_store);
  status_line_show(s);
}

void menu_area_edit(sm_state& s) {
  handler_start(s, 0xED34);
  uint32_t n = area_pick(s);
  if (n == 0) {
    // An empty pick after Esc or a failure needs no further message; otherwise the operator is
    // told why no form opens.
    if (!s.area_pick_flags.escaped && !s.area_pick_flags.failed) error_shown(0xE041);
    return;
  }
  record_form<area_record> f = area_form(s);
  // The form's check needs the area's number too, so that the area's own tag is not taken for a
  // duplicate.
  record_edit(s, n, f, area_form_run(s, f, 0xEF25, 0xED14, n), areas_store);
  status_line_show(s);
}

void menu_area_delete(sm_state& s) {
  handler_start(s, 0xED35);
  std::vector<uint32_t> tagged = area_pick_multi(s);
  if (tagged.empty()) {
    if (!s.area_pick_flags.escaped && !s.area_pick_flags.failed) error_shown(0xE041);
    return;
  }
  if (delete_confirmed()) {
    // The numbers are put into text before anything is deleted, and the same text serves whichever
    // log line follows.
    const std::string numbers = numbers_text(tagged);
    // The areas go first and their link blocks only after that has succeeded, so a failed delete
    // leaves the links in place. When only the blocks fail, an error is shown, and the delete is
    // still reported as done.
    if (!area_delete_list(s.store, tagged)) {
      log_debug("%s %s\n", msg_text_get(0xED17), numbers);
      message_window(message_kind::error, 0xE04C);
    } else {
      // The areas stay deleted; a number added again loses the old links.
      if (!drop_block_remove_list(s.store, tagged)) {
        log_plain(msg_text_get(0xEDC5), numbers, s.store.paths.drops_dat);
        message_box(message_kind::error, msg_text_get(0xE0B4));
      }
      log_debug("%s %s\n", msg_text_get(0xED18), numbers);
      message_window(message_kind::done, 0xE023);
    }
  }
  status_line_show(s);
}

}  // namespace tv
