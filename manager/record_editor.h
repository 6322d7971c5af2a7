// What the AKA, feed and node editors share: the conversions of their
// field texts, and the steps of a delete (the refusal of a record that
// others name, the question, the outcome windows).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/form.h"
#include "lib/address.h"
#include "lib/format.h"
#include "lib/messages.h"
#include "lib/lookup.h"
#include "manager/forms.h"
#include "manager/manager_state.h"
#include "manager/record_form.h"
#include "store/record_rewrite.h"
#include "store/references.h"

namespace tv {

// A field of the manager's ordinary mode at `row`, its label at
// `label_col` and its text at `col` of the same row.
form_field_entry form_field_at(std::string label, int row, int label_col, int col, std::string picture, int number,
                               uint16_t help);

// The address field of a record form: 24 positions in the address mode,
// checked by address_field_check.
form_field_entry address_field_at(std::string label, int row, int label_col, int col, int number, uint16_t help);

// The picture of the node-flags fields: six letters of N S R O C H I V.
inline const std::string node_flags_picture = "<NSROCHIV><NSROCHIV><NSROCHIV><NSROCHIV><NSROCHIV><NSROCHIV>";

// The ranges of the byte counters' and the level's fields.
inline const number_range counter_range{0, 4294967295.0, 0};
inline const number_range level_range{0, 65535, 0};

// "zone:net/node.point" with the point; the address of a field's text
// (missing parts 0).
std::string address_field_show(const fido_address& a);
fido_address address_field_value(std::string_view text);
// "N" for 0, else "Y"; 0 for a text that begins with N, else 1.
std::string yes_no_show(uint8_t value);
uint8_t yes_no_value(std::string_view text);
// An unsigned counter as its "#" field shows it, and back (the field's
// range check has held it to 32 bits).
std::string counter_show(uint32_t value);
uint32_t counter_value(std::string_view text);

// The end of an add: the debug line and the done window, or `failed` in
// the failure window.
void add_reported(bool added, uint16_t failed);
// The end of an accepted edit, by the rewrite's outcome (unchanged when
// nothing was changed): the debug line and the done window, or `failed`
// in the failure window.
void edit_reported(rewrite_outcome done, uint16_t failed);

// Says in an error window, and as a debug line, why record `number` is not
// deleted when `users` name it or could not be read: `in_use` formats
// the counts, `way_out` says how to free the record. False when it may
// be deleted.
bool delete_refused(uint16_t number, const record_users& users, uint16_t in_use, uint16_t way_out);

// The question before a delete: true for Y; otherwise the debug line of
// a delete not confirmed.
bool delete_confirmed();

// The end of a delete of record `number`: the debug line with the number,
// and the done window, or `failed` in the error window.
void delete_reported(uint16_t number, bool deleted, uint16_t failed);

// A message in the error window, written as a debug line too.
void error_shown(uint16_t number);
void error_text_shown(const std::string& text);

// How one kind of record is read, added and rewritten by its number (of
// type N), and the messages of its failures.
template <class R, class N = uint16_t>
struct record_store {
  using number_type = N;
  lookup_status (*read)(store_state&, R*, N);
  N (*add)(store_state&, R*);
  rewrite_outcome (*rewrite)(store_state&, N, const record_change<R>&);
  uint16_t unreadable, add_failed, update_failed;
};

// `run` shown again, with what was typed, while `refusal` gives a reason
// (said in the error window) why what the accepted form holds cannot be
// stored; abandoned when the operator leaves it.
std::function<form_result()> run_until_storable(std::function<form_result()> run,
                                                std::function<std::string()> refusal);

// Why the address of a node or feed form (its field 0) cannot be stored
// for record `self` (0: an add), or "": another live record of the kind
// has it (`held`: its number and the address), or `index` cannot be read.
// An edit checks it only when the operator changed the address.
template <class R>
std::string address_refusal(sm_state& s, const record_form<R>& f, uint16_t self,
                            lookup<uint16_t> (*find)(store_state&, R*), const std::string& index, uint16_t held) {
  if (self != 0 && !f.changed(0)) return "";
  R probe;
  probe.set_address(address_field_value(f.text(0)));
  lookup<uint16_t> found = find(s.store, &probe);
  if (found.failed()) return fmt(msg_text_get(0xE070), index);
  if (found.found() && found.value != self)
    return fmt(msg_text_get(held), static_cast<unsigned>(found.value), address_field_show(probe.address()));
  return "";
}

// The run of the node or feed form (window rows 7 to 14, columns 5 to 75)
// for record `self` (0: an add), with `key_hook`; shown again while
// another live record of the kind has the address it holds.
template <class R>
std::function<form_result()> address_form_run(sm_state& s, record_form<R>& f, uint16_t title, uint16_t abandoned,
                                              uint16_t self, int (*key_hook)(sm_state&),
                                              lookup<uint16_t> (*find)(store_state&, R*), const std::string& index,
                                              uint16_t held) {
  return run_until_storable(
      [&s, &f, title, abandoned, key_hook] {
        sm_form_spec spec{7, 5, 14, 75, title, 0, 0, abandoned, false};
        return sm_form_run(s, spec, f.table([&s, key_hook] { return key_hook(s); }));
      },
      [&s, &f, self, find, &index, held] { return address_refusal<R>(s, f, self, find, index, held); });
}

// An add after the form was filled with its defaults: `run` runs the
// form; accepted, every text goes into a zeroed record, which is added.
template <class R, class N>
void record_add(sm_state& s, record_form<R>& f, const std::function<form_result()>& run,
                const record_store<R, N>& rs) {
  if (run() != form_result::accepted) return;
  R r;
  f.store_all(r);
  r.set_deleted(0);
  add_reported(rs.add(s.store, &r) != 0, rs.add_failed);
}

// The edit of record `n`: read, shown in the form that `run` runs, and on
// accepting its changed fields rewritten into the record as it is then.
template <class R, class N>
void record_edit(sm_state& s, typename record_store<R, N>::number_type n, record_form<R>& f,
                 const std::function<form_result()>& run, const record_store<R, N>& rs) {
  R r;
  if (rs.read(s.store, &r, n) != lookup_status::found) {
    error_shown(rs.unreadable);
    return;
  }
  f.fill(r);
  if (run() != form_result::accepted) return;
  rewrite_outcome done = rewrite_outcome::unchanged;
  if (f.any_changed()) done = rs.rewrite(s.store, n, [&f](R& fresh) { return f.store_changed(fresh); });
  edit_reported(done, rs.update_failed);
}

}  // namespace tv
