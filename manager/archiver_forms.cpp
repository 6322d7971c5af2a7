// The alias form and the archiver forms over one table of nine rows.
#include "manager/archiver_forms.h"

#include "lib/host.h"
#include "manager/forms.h"
#include "manager/screen.h"
#include "store/config.h"

namespace tv {

void form_aliases(sm_state& s) {
  log_debug("%s", msg_text_get(0xED23));
  status_line_show(s);
  alias_block& a = s.store.cfg.aliases;
  // Index 0 is the row labelled Alias 1. It is set before the fields are built, so the form shows
  // the fixed name.
  if (a.alias(0) != "TOLVAN") a.set_alias(0, "TOLVAN");
  form_table t;
  t.key_hook = [&s] { return form_accept_key_hook(s); };
  // Indexes count from 0, labels and rows from 1: i = 4 gives "Alias 5" on row 5. The lambdas take
  // `i` by value, because they run after the loop has ended, and the block by reference, so they
  // change the configuration in memory.
  for (int i = 0; i < alias_block::count; ++i)
    t.fields.push_back(sm_field(fmt("  Alias %d: ", i + 1), i + 1, 1, i + 1, 13, std::string(10, '*'),
                                {[&a, i] { return a.alias(i); }, [&a, i](std::string_view v) { a.set_alias(i, v); }},
                                0x501, i == 0 ? sm_mode_display_only : sm_mode_standard, true));
  sm_form_spec spec{7, 20, 16, 60, 0xEF15, 0, 0, 0, true};
  form_result result = sm_form_run(s, spec, t);
  log_debug(msg_text_get(0xED24), result == form_result::accepted ? "" : "Not ");
}

namespace {

// What tells the two archiver forms apart: the set they edit, their title
// and debug lines.
struct archiver_set {
  // Pointers to members let one form function edit either set. The getter and setter of each pair
  // must belong to the same set, or a form would show one value and store another.
  std::string (archiver_block::*command)(int) const;
  bool (archiver_block::*set_command)(int, std::string_view);
  uint8_t (archiver_block::*in_window)(int) const;
  bool (archiver_block::*set_in_window)(int, uint8_t);
  uint16_t title, debug_open, debug_accepted, debug_abandoned;
};

// The field lambdas hold `set` by reference. The callers pass a temporary, which lives until this
// call returns, and the form has finished by then.
void archivers_form(sm_state& s, const archiver_set& set) {
  // The order is that of the indexes in archiver_block: names[7], "  Zip: ", labels the command
  // stored at index 7.
  static const char* const names[archiver_block::count] = {"  Arc: ", "  Arj: ", "  Lha: ", "  Pak: ", "  Rar: ",
                                                          "  Sqz: ", "UnZip: ", "  Zip: ", "  Zoo: "};
  archiver_block& b = s.store.cfg.archivers;
  form_table t;
  t.key_hook = [&s] { return form_accept_key_hook(s); };
  for (int i = 0; i < archiver_block::count; ++i) {
    // Each archiver takes two rows. For Rar, i = 4, the command is on row 9 and its switch on row
    // 10. Command lines keep their letter case.
    t.fields.push_back(sm_field(names[i], 2 * i + 1, 1, 2 * i + 1, 9, std::string(60, '*'),
                                {[&b, &set, i] { return (b.*set.command)(i); },
                                 [&b, &set, i](std::string_view v) { (b.*set.set_command)(i, v); }},
                                static_cast<uint16_t>(0x610 + i), sm_mode_case_kept, true));
    // Any byte but 0 runs in a window; stored back as 1 or 0.
    t.fields.push_back(sm_field("      Run In Window: ", 2 * i + 2, 1, 2 * i + 2, 21, "<YN>",
                                {[&b, &set, i] { return std::string((b.*set.in_window)(i) ? "Y" : "N"); },
                                 [&b, &set, i](std::string_view v) { (b.*set.set_in_window)(i, v == "Y" ? 1 : 0); }},
                                0x602, sm_mode_standard, false));
  }
  sm_form_spec spec{2, 4, 22, 76, set.title, set.debug_open, set.debug_accepted, set.debug_abandoned, true};
  sm_form_run(s, spec, t);
}

}  // namespace

void form_archivers_dos(sm_state& s) {
  // The values follow the member order of archiver_set: command pair, window pair, title, then the
  // three debug numbers.
  archivers_form(s, {&archiver_block::dos_command, &archiver_block::set_dos_command, &archiver_block::dos_in_window,
                     &archiver_block::set_dos_in_window, 0xEF16, 0xED25, 0xED26, 0xED27});
}

void form_archivers_os2(sm_state& s) {
  archivers_form(s, {&archiver_block::os2_command, &archiver_block::set_os2_command, &archiver_block::os2_in_window,
                     &archiver_block::set_os2_in_window, 0xEF17, 0xED28, 0xED29, 0xED2A});
}

}  // namespace tv
