// The NA-import form.
#include "manager/na_form.h"

#include "kit/convert.h"
#include "kit/form.h"
#include "lib/host.h"
#include "manager/area_editor.h"
#include "manager/forms.h"
#include "manager/log.h"
#include "manager/record_editor.h"
#include "manager/screen.h"
#include "store/na_import.h"

namespace tv {
namespace {

// Both the position of the DOSDir field in table.fields and its field number. na_import_form hooks
// this entry and the two after it by position, so a field inserted earlier in the list means
// changing this value.
constexpr int dos_dir_field = 7;

// Keeps the low 16 bits, the width the area record's setters are given: 70000 would be stored as
// 4464.
uint16_t number_value(const std::string& text) { return static_cast<uint16_t>(text_to_uint(text)); }

}  // namespace

area_record na_template(const na_settings& t) {
  area_record r;
  r.set_password(t.password);
  r.set_passthru(yes_no_value(t.passthru));
  r.set_level(number_value(t.level));
  r.set_group(number_value(t.group));
  r.set_feed(number_value(t.feed));
  r.set_aka(number_value(t.aka));
  // A copy, because directory_separator_add changes its string in place and the settings are
  // const.
  std::string dir = t.dos_dir;
  directory_separator_add(dir, area_path_width);
  r.set_file_dir(dir);
  r.set_list_file(t.bbs_dir);
  r.set_msg_base(t.msg_file);
  r.set_to_name(t.to);
  r.set_is_private(yes_no_value(t.is_private));
  r.set_echoed(yes_no_value(t.echoed));
  r.set_active(1);
  return r;
}

int na_import_key_hook(sm_state& s) { return area_form_key(s, dos_dir_field); }

void na_import_form(sm_state& s) {
  // Stays true while the form and the import run. Esc and acceptance both leave the loop by a
  // break and reach the reset at the end; a return in between would leave the flag set.
  s.na_form_active = true;
  debug_message(0xED38);
  status_line_show(s);
  const config_block& c = s.store.cfg.config;
  std::string path;
  // No area is given AKA 0, for which the processor would fall back to AKA 1.
  na_settings t{"", "N", uint_to_text(0, 6), uint_to_text(0, 6), uint_to_text(0, 6),
                aka_field_text(c.new_node_aka() ? c.new_node_aka() : 1), c.unknown_area_dir(), c.unknown_area_list(),
                c.unknown_area_msgbase(), "ALL", "N", "N"};
  // Ties each field to a string of this function, so path and t must outlive the table; the loop
  // and the import read the entered texts from them.
  auto field = [](const char* label, int row, int col, std::string picture, int number, uint16_t help,
                  std::string& text) {
    form_field_entry e = form_field_at(label, row, 1, col, std::move(picture), number, help);
    e.buffer = buffer_of(text);
    // A setting that its field cannot show whole comes back whole when left alone.
    e.set_when_changed = true;
    return e;
  };
  const std::string area_path(area_path_width, 'F'), digits = "######";
  form_table table;
  table.key_hook = [&s] { return na_import_key_hook(s); };
  // The order matters: the code below addresses the entries by position, and each position equals
  // the field's number.
  table.fields = {
      field("NA File to import:", 1, 1, std::string(60, 'F'), 0, 0xA30, path),
      field("Password to Assign Areas:", 3, 27, std::string(8, '*'), 1, 0xA31, t.password),
      field("Are areas Passthru only?:", 4, 27, "<YN>", 2, 0xA32, t.passthru),
      field("     Base Security Level:", 5, 27, digits, 3, 0xA33, t.level),
      field("       Assign to Group #:", 6, 27, digits, 4, 0xA34, t.group),
      field("           Assign Feed #:", 7, 27, digits, 5, 0xA35, t.feed),
      field("           Assign Aka  #:", 8, 27, digits, 6, 0xA36, t.aka),
      field(" DOSDir:", 9, 9, area_path, 7, 0xA37, t.dos_dir),
      field(" BBSDir:", 10, 9, area_path, 8, 0xA38, t.bbs_dir),
      field("MsgFile:", 11, 9, area_path, 9, 0xA39, t.msg_file),
      field("     To:", 12, 9, std::string(25, '*'), 10, 0xA3A, t.to),
      field("Private:", 12, 45, "<YN>", 11, 0xA3B, t.is_private),
      field(" Echoed:", 12, 56, "<YN>", 12, 0xA3C, t.echoed),
  };
  form_field_entry& list = table.fields[0];
  list.row = 2;  // below its label
  list.mode = sm_mode_path | mode_required;
  list.validate = [](const std::string& text) { return file_field_check(text); };
  // The lambda puts every label at column 1, but these two share row 12 with "To:". "Private:"
  // takes columns 36 to 43 ahead of its field at 45, " Echoed:" 48 to 55 ahead of its field at 56.
  table.fields[11].label_col = 36;
  table.fields[12].label_col = 48;
  table.fields[3].validate = number_field_validator(level_range);
  table.fields[4].validate = number_field_validator(level_range);
  table.fields[5].on_enter = [&s] { area_feed_field_enter(s); };
  table.fields[5].on_leave = [&s] { area_feed_field_leave(s); };
  table.fields[6].on_enter = [&s] { area_aka_field_enter(s); };
  table.fields[6].on_leave = [&s] { area_aka_field_leave(s); };
  // Fields 7, 8 and 9: DOSDir, BBSDir and MsgFile.
  for (int i = dos_dir_field; i < dos_dir_field + 3; ++i) {
    table.fields[i].mode = sm_mode_path;
    table.fields[i].on_enter = [&s] { dir_field_enter(s); };
    table.fields[i].on_leave = [&s] { dir_field_leave(s); };
  }
  table.fields[dos_dir_field].validate = [](const std::string& text) { return dos_dir_check(text); };

  bool accepted = false;
  // Refused paths bring the same form back with the entered texts still in path and t, since both
  // live outside the loop.
  for (;;) {
    sm_form_spec spec{4, 1, 21, 79, 0xEF2B, 0, 0, 0xED40, false, 0xE100};
    if (sm_form_run(s, spec, table) != form_result::accepted) break;
    // The three paths are judged together, which a single field's validator cannot do.
    std::string why = area_paths_refusal(t.dos_dir, t.bbs_dir, t.msg_file);
    if (why.empty()) {
      accepted = true;
      break;
    }
    error_text_shown(why);
  }
  if (accepted) {
    area_record tmpl = na_template(t);
    status_line_show(s);
    // A failed import only leaves a debug message here; the flag and the status line are still put
    // right afterwards.
    if (!na_list_import(s.store, path, &tmpl)) debug_message(0xED3A);
    status_line_show(s);
  }
  s.na_form_active = false;
}

}  // namespace tv
