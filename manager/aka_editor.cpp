// The AKA editor.
#include "manager/aka_editor.h"

#include "kit/lists.h"
#include "lib/host.h"
#include "manager/aka_pick.h"
#include "manager/forms.h"
#include "manager/index_list.h"
#include "manager/log.h"
#include "manager/record_editor.h"
#include "manager/record_form.h"
#include "manager/screen.h"
#include "store/akas.h"
#include "store/record_rewrite.h"

namespace tv {
namespace {

// The AKA form: the address and the skip letter, both field number 0.
record_form<aka_record> aka_form() {
  // Each field pairs its entry with two functions: one shows the record's value as text, the other
  // converts the typed text back. The address and the skip letter thus have their conversions only
  // here, for add and edit alike.
  record_field<aka_record> address{address_field_at("Aka Address:", 0, 1, 13, 0, 0x710),
                                   [](const aka_record& r) { return address_field_show(r.address()); },
                                   [](aka_record& r, const std::string& t) { r.set_address(address_field_value(t)); }};
  record_field<aka_record> skip{form_field_at(" Skip:", 0, 38, 45, "<YN>", 0, 0x711),
                                [](const aka_record& r) { return yes_no_show(r.skip()); },
                                [](aka_record& r, const std::string& t) { r.set_skip(yes_no_value(t)); }};
  return record_form<aka_record>({address, skip});
}

// The form's run: its F10 marks the configuration modified, as the
// configuration forms' does.
std::function<form_result()> aka_form_run(sm_state& s, record_form<aka_record>& f, uint16_t title, uint16_t abandoned) {
  // The returned function holds `s` and `f` by reference, so both must outlive it. The callers
  // keep `f` as a local until record_add or record_edit has returned.
  return [&s, &f, title, abandoned] {
    sm_form_spec spec{7, 10, 10, 70, title, 0, 0, abandoned, false};
    return sm_form_run(s, spec, f.table([&s] { return form_accept_key_hook(s); }));
  };
}

// Add and edit share this one table of functions and message numbers.
const record_store<aka_record> akas_store{aka_read, aka_add, aka_rewrite, 0xE016, 0xE025, 0xE076};

}  // namespace

void aka_list_title() { list_title_set(0xEF1B, 0xE003); }

void menu_aka_add(sm_state& s) {
  debug_message(0xED0D);
  status_line_show(s);
  record_form<aka_record> f = aka_form();
  f.fill(aka_record{});
  record_add(s, f, aka_form_run(s, f, 0xEF18, 0xED13), akas_store);
  status_line_show(s);
}

void menu_aka_edit(sm_state& s) {
  debug_message(0xED0E);
  status_line_show(s);
  uint16_t n = aka_pick(s);
  // Nothing more is said here: a list left with Esc needs no message, and an unreadable file has
  // had its error window.
  if (n == 0) return;
  // AKA 1 can be picked from the list but not edited, so it is refused before a form is built.
  if (n == 1) {
    message_window(message_kind::error, 0xE017);
    return;
  }
  record_form<aka_record> f = aka_form();
  record_edit(s, n, f, aka_form_run(s, f, 0xEF19, 0xED14), akas_store);
  status_line_show(s);
}

void menu_aka_delete(sm_state& s) {
  debug_message(0xED0F);
  status_line_show(s);
  uint16_t n = aka_pick(s);
  if (n == 0) return;
  if (n == 1) {
    message_window(message_kind::error, 0xE020);
    return;
  }
  // Users are looked for before the operator is asked, so nobody confirms a delete that would then
  // be refused.
  if (delete_refused(n, aka_users(s.store, n), 0xE071, 0xE073)) return;
  if (!delete_confirmed()) return;
  delete_reported(n, aka_delete(s.store, n) != 0, 0xE021);
  status_line_show(s);
}

void menu_aka_list(sm_state& s) {
  debug_message(0xED10);
  status_line_show(s);
  index_items items = aka_items_read(s);
  // An unreadable file and a file without live AKAs get different messages; the first names the
  // path.
  if (items.result == index_items::outcome::failed) {
    error_text_shown(fmt(msg_text_get(0xE070), items.path));
  } else if (items.result == index_items::outcome::none) {
    error_shown(0xE010);
  } else {
    list_window w;
    w.on_open = aka_list_title;
    // The list is only for viewing: what pick_list returns is not used.
    pick_list(items.texts, w);
  }
  status_line_show(s);
}

}  // namespace tv
