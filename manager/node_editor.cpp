// The node editor.
#include "manager/node_editor.h"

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

// The field number that the Aka hooks pass on to aka_field_enter and aka_field_leave. It must stay
// equal to f_aka, the same field's position in the form.
constexpr int node_aka_field = 6;
// Positions in the field list of node_form, in the same order as its entries; a field added there
// needs its name added here at the same place.
enum : size_t { f_address, f_password, f_sysop, f_send_tic, f_flags, f_level, f_aka, f_bytes, f_skip };

// Builds the form from entries of three parts: the screen field, a function that turns the
// record's value into text, and one that stores the text back. The Aka hooks keep a reference to
// s, so the form must not outlive it.
record_form<node_record> node_form(sm_state& s) {
  using R = node_record;
  std::vector<record_field<R>> fields = {
      {address_field_at("       Address:", 1, 1, 17, 0, 0x910),
       [](const R& r) { return address_field_show(r.address()); },
       [](R& r, const std::string& t) { r.set_address(address_field_value(t)); }},
      {form_field_at("  Password:", 1, 44, 56, std::string(8, '*'), 1, 0x911), [](const R& r) { return r.password(); },
       [](R& r, const std::string& t) { r.set_password(t); }},
      {form_field_at("         Sysop:", 2, 1, 17, std::string(24, '*'), 2, 0x912), [](const R& r) { return r.sysop(); },
       [](R& r, const std::string& t) { r.set_sysop(t); }},
      {form_field_at("  Send Tic:", 2, 44, 56, "<YN>", 3, 0x913), [](const R& r) { return yes_no_show(r.send_tic()); },
       [](R& r, const std::string& t) { r.set_send_tic(yes_no_value(t)); }},
      {form_field_at("         Flags:", 3, 1, 17, node_flags_picture, 4, 0x914),
       [](const R& r) { return node_flags_to_text(r.flags()); },
       [](R& r, const std::string& t) { r.set_flags(node_flags_from_text(t)); }},
      {form_field_at("  Sec. Lvl:", 3, 44, 56, "######", 5, 0x915),
       [](const R& r) { return uint_to_text(r.level(), 6); },
       [](R& r, const std::string& t) { r.set_level(static_cast<uint16_t>(text_to_uint(t))); }},
      {form_field_at("    Aka to Use:", 4, 1, 17, "######", node_aka_field, 0x916),
       [](const R& r) { return aka_field_text(r.aka()); },
       [](R& r, const std::string& t) { r.set_aka(static_cast<uint16_t>(text_to_uint(t))); }},
      {form_field_at("Bytes:", 4, 32, 39, std::string(24, '#'), 7, 0x917),
       [](const R& r) { return counter_show(r.bytes()); },
       [](R& r, const std::string& t) { r.set_bytes(counter_value(t)); }},
      {form_field_at("          Skip:", 5, 1, 17, "<YN>", 8, 0x918), [](const R& r) { return yes_no_show(r.skip()); },
       [](R& r, const std::string& t) { r.set_skip(yes_no_value(t)); }},
  };
  // Validators, modes and hooks are set after the list is built, because form_field_at gives each
  // entry only the standard mode.
  fields[f_level].entry.validate = number_field_validator(level_range);
  fields[f_bytes].entry.validate = number_field_validator(counter_range);
  fields[f_aka].entry.mode = sm_mode_standard | mode_left_justify;  // 0xB04
  fields[f_aka].entry.on_enter = [&s] { node_aka_field_enter(s); };
  fields[f_aka].entry.on_leave = [&s] { node_aka_field_leave(s); };
  return record_form<R>(std::move(fields));
}

// The form's run for node `self` (0: an add).
std::function<form_result()> node_form_run(sm_state& s, record_form<node_record>& f, uint16_t title,
                                           uint16_t abandoned, uint16_t self) {
  // self is the node's own number during an edit and 0 during an add, where no record exists yet.
  return address_form_run<node_record>(s, f, title, abandoned, self, node_key_hook, node_find_by_address,
                                       s.store.paths.nodes_idx, 0xE0D0);
}

// What record_add and record_edit need to work on nodes: the read, add and rewrite functions and
// the message numbers that go with them. Deleting does not go through it; menu_node_delete calls
// node_delete itself.
const record_store<node_record> nodes_store{node_read, node_add, node_rewrite, 0xE03C, 0xE03D, 0xE03E};

// The flag changes only the title callback. Whether one node or several can be chosen depends on
// the caller using index_pick or index_pick_tagged.
index_list_spec node_list_spec(bool tagging) {
  index_list_spec spec;
  spec.read = node_items_read;
  spec.on_open = tagging ? node_pick_multi_title : node_pick_title;
  spec.debug_unreadable = 0xE03A;
  spec.debug_no_memory = 0xE037;
  return spec;
}

// The node picked for an edit or a delete, as feed_chosen.
uint16_t node_chosen(sm_state& s) {
  uint16_t n = node_pick(s);
  // A 0 has three causes. Esc needs no message and a failed read has already shown one, so only an
  // empty list is reported here.
  if (n == 0 && !s.node_pick_flags.escaped && !s.node_pick_flags.failed) error_shown(0xE034);
  return n;
}

}  // namespace

void node_pick_title() { list_title_set(0xEF22, 0xE002); }
void node_pick_multi_title() { list_title_set(0xEF2D, 0xE108); }

uint16_t node_pick(sm_state& s) {
  return static_cast<uint16_t>(index_pick(s, node_list_spec(false), s.node_pick_flags));
}

std::vector<uint16_t> node_pick_multi(sm_state& s) {
  std::vector<uint16_t> nodes;
  // The list works with 32-bit numbers while nodes are numbered in 16 bits, so each number is
  // narrowed on its way out.
  for (uint32_t n : index_pick_tagged(s, node_list_spec(true), s.node_pick_flags))
    nodes.push_back(static_cast<uint16_t>(n));
  return nodes;
}

int node_key_hook(sm_state& s) { return aka_form_key_hook(s, false); }
void node_aka_field_enter(sm_state& s) { aka_field_enter(s, node_aka_field); }
void node_aka_field_leave(sm_state& s) { aka_field_leave(s, node_aka_field); }

void menu_node_add(sm_state& s) {
  debug_message(0xED30);
  status_line_show(s);
  record_form<node_record> f = node_form(s);
  // The New Node Defaults as they stand in memory, saved or not. No node
  // is given AKA 0, for which the processor would fall back to AKA 1.
  const config_block& c = s.store.cfg.config;
  node_record defaults;
  defaults.set_flags(c.new_node_flags());
  // A default AKA of 0 becomes 1, while a default of 3 stays 3.
  defaults.set_aka(c.new_node_aka() ? c.new_node_aka() : 1);
  defaults.set_level(c.new_node_level());
  // Any nonzero setting is stored as 1.
  defaults.set_send_tic(c.new_node_send_tic() ? 1 : 0);
  defaults.set_sysop("SYSOP");
  f.fill(defaults);
  // The form goes in twice, once inside the run function and once for the record to be taken from
  // it, so both must be the same object, already filled with the defaults.
  record_add(s, f, node_form_run(s, f, 0xEF20, 0xED13, 0), nodes_store);
  status_line_show(s);
}

void menu_node_edit(sm_state& s) {
  debug_message(0xED31);
  status_line_show(s);
  uint16_t n = node_chosen(s);
  // Nothing was picked, and node_chosen has already shown any error that was due.
  if (n == 0) return;
  record_form<node_record> f = node_form(s);
  // n serves both as the record to rewrite and as the form's self.
  record_edit(s, n, f, node_form_run(s, f, 0xEF21, 0xED14, n), nodes_store);
  status_line_show(s);
}

void menu_node_delete(sm_state& s) {
  debug_message(0xED32);
  status_line_show(s);
  uint16_t n = node_chosen(s);
  if (n == 0) return;
  // The question comes after the pick and before any write, so a refusal leaves the node as it
  // was; delete_confirmed logs the refusal.
  if (!delete_confirmed()) return;
  delete_reported(n, node_delete(s.store, n) != 0, 0xE03F);
  status_line_show(s);
}

}  // namespace tv
