// The configuration forms A to D.
#include "manager/config_forms.h"

#include "kit/convert.h"
#include "kit/input.h"
#include "kit/kit.h"
#include "lib/address.h"
#include "lib/host.h"
#include "lib/paths.h"
#include "manager/forms.h"
#include "manager/screen.h"
#include "store/akas.h"
#include "store/na_import.h"

namespace tv {

namespace {

// Where each form's field topics begin: 0x100 times the main item's place.
constexpr uint16_t general_topics = 0x100, directory_topics = 0x200, new_node_topics = 0x300, switch_topics = 0x400;

// The main address into AKA 1: rewritten in place, or appended when the
// file has no AKA 1. A failure is logged and shown.
void aka_1_rewrite(sm_state& s) {
  aka_record r;
  r.set_number(1);
  r.set_address(s.store.cfg.config.main_address());
  // aka_put runs only after aka_update has returned false, so a successful rewrite never appends a
  // second AKA 1.
  if (aka_update(s.store, &r) || aka_put(s.store, &r)) {
    log_debug(msg_text_get(0xED92), addr_to_text(r.address(), true));
    return;
  }
  // The caller gets no result from here: the new main address stays in the configuration block
  // even when the AKA record could not be written.
  log_plain(msg_text_get(0xE053), addr_to_text(r.address(), true), s.store.paths.akas_dat);
  message_window(message_kind::failure, 0xE054);
}

// swap_mode as its letter: 0 A, 1 E, 2 X, 3 D, any other N; back by the
// first letter, anything but A, D, E and X being "none".
std::string swap_text(uint8_t mode) {
  // Each letter returned here must be in the field's <NEXDA> picture and have its case in
  // swap_from_text, or a mode would not survive being shown and stored again.
  switch (mode) {
    case swap_auto: return "A";
    case swap_ems: return "E";
    case swap_xms: return "X";
    case swap_disk: return "D";
    default: return "N";
  }
}
uint8_t swap_from_text(std::string_view t) {
  // An empty view has no first character to read, so it is turned into a blank, which falls
  // through to swap_none.
  switch (t.empty() ? ' ' : t[0]) {
    case 'A': return swap_auto;
    case 'D': return swap_disk;
    case 'E': return swap_ems;
    case 'X': return swap_xms;
    default: return swap_none;
  }
}

// The separator added to a directory setting after an accept; a text that
// stays as it was is not written, so that its field keeps its bytes.
void separator_add(config_block& c, std::string (config_block::*get)() const,
                   void (config_block::*set)(std::string_view)) {
  // The getter returns its string by value, so the separator goes into a copy and the block
  // changes only through the setter.
  std::string dir = (c.*get)();
  directory_separator_add(dir);
  // The getter is asked a second time because dir was changed in place and no longer holds the
  // stored text.
  if (dir != (c.*get)()) (c.*set)(dir);
}

// A number field's buffer: shown by `show`, stored by `store` with the
// value number_field_value read (the field's validator has passed it).
template <class Show, class Store>
field_buffer number_buffer(number_range range, Show show, Store store) {
  // range and store are captured by copy because the returned buffer is used after this call has
  // ended.
  return {show, [range, store](std::string_view t) {
            // A text that gives no value leaves the setting as it was. The callers' store
            // functions cast without checking, so the range passed in must fit the type they cast
            // to.
            if (std::optional<double> v = number_field_value(t, range)) store(*v);
          }};
}

}  // namespace

// Each field pairs a getter that makes the text shown with a setter that stores the typed text.
// Once the form is accepted, two steps follow that need the stored values: the separator of the
// work directory and the rewrite of AKA 1.
void form_general_settings(sm_state& s) {
  // c is the configuration block itself, not a copy, so the setters below change it directly.
  config_block& c = s.store.cfg.config;
  // Each range serves both the buffer and the validator of its field, which keeps the two in step.
  // The limits follow the field or the stored type: -99 and 999 fill the three characters of the
  // GMT offset, 65535 is the largest uint16_t and 4294967295 the largest uint32_t.
  const number_range gmt{-99, 999}, cps{0, 65535}, cost{0, 99.99, 2}, total{0, 4294967295.0};
  form_table t;
  t.key_hook = [&s] { return form_accept_key_hook(s); };
  t.fields = {
      sm_field("            Default Address:", 0, 1, 0, 30, std::string(24, '*'),
               {[&c] { return addr_to_text(c.main_address(), true); },
                [&c](std::string_view v) {
                  // The parsed parts are stored without a check here, so refusing a bad address is
                  // left to the validator of fields[0]. aka_1_rewrite later reads the address back
                  // from the block, which is why the zone, net, node and point must all be set.
                  fido_address a = addr_from_text(v);
                  c.set_main_zone(a.zone);
                  c.set_main_net(a.net);
                  c.set_main_node(a.node);
                  c.set_main_point(a.point);
                  c.set_main_address_set(1);
                }},
               general_topics + 1, sm_mode_address, true),
      sm_field("Mode of Operation(Pcb only):", 1, 1, 1, 30, "<P>", {[] { return std::string("P"); }, {}},
               general_topics + 2, sm_mode_display_only, true),
      sm_field("        GMT TimeZone Offset:", 2, 1, 2, 30, "9##",
               number_buffer(gmt, [&c] { return int_to_text(c.gmt_offset(), 3); },
                             [&c](double v) { c.set_gmt_offset(static_cast<int16_t>(v)); }),
               general_topics + 3, sm_mode_numeric, true),
      sm_field("           Average CPS Rate:", 3, 1, 3, 30, "9####",
               number_buffer(cps, [&c] { return uint_to_text(c.average_cps(), 5); },
                             [&c](double v) { c.set_average_cps(static_cast<uint16_t>(v)); }),
               general_topics + 4, sm_mode_numeric, true),
      sm_field("    Average Cost per Minute:", 4, 1, 4, 30, "99999",
               number_buffer(cost, [&c] { return real_to_text(c.cost_per_minute(), 5, 2); },
                             [&c](double v) { c.set_cost_per_minute(static_cast<float>(v)); }),
               general_topics + 5, sm_mode_numeric, true),
      sm_field("       Total Bytes Received:", 5, 1, 5, 30, std::string(24, '#') + "9",
               number_buffer(total, [&c] { return fmt("%u", c.total_bytes()); },
                             [&c](double v) { c.set_total_bytes(static_cast<uint32_t>(v)); }),
               general_topics + 6, sm_mode_numeric, true),
      sm_field("Swap (No/Ems/Xms/Disk/Auto):", 6, 1, 6, 30, "<NEXDA>",
               {[&c] { return swap_text(c.swap_mode()); }, [&c](std::string_view v) { c.set_swap_mode(swap_from_text(v)); }},
               general_topics + 7, sm_mode_standard, false),
      sm_field("Temporary Work Directory:", 7, 1, 8, 1, sm_path_picture,
               buffer_of(c, &config_block::work_dir, &config_block::set_work_dir), general_topics + 8, sm_mode_path,
               true),
      sm_field("Location/Name of PCBOARD.DAT:", 9, 1, 10, 1, sm_path_picture,
               buffer_of(c, &config_block::pcboard_dat_path, &config_block::set_pcboard_dat_path), general_topics + 9,
               sm_mode_path, true),
  };
  // Validators are attached by position in t.fields, so a field inserted or moved above has to be
  // matched here. Fields 1 and 6 get none: the first is display-only and the second is held to its
  // picture's letters.
  t.fields[0].validate = [](const std::string& v) { return static_cast<int>(address_field_check(v)); };
  t.fields[2].validate = number_field_validator(gmt);
  t.fields[3].validate = number_field_validator(cps);
  t.fields[4].validate = number_field_validator(cost);
  t.fields[5].validate = number_field_validator(total);
  t.fields[7].validate = [](const std::string& v) { return static_cast<int>(directory_field_check(v, sm_directory_width)); };
  t.fields[8].validate = [](const std::string& text) { return file_field_check(text); };

  sm_form_spec spec{7, 4, 19, 76, 0xEF10, 0xED0A, 0xED0B, 0xED0C, true};
  // Any other outcome returns before the separator is added and before the AKA file is touched.
  if (sm_form_run(s, spec, t) != form_result::accepted) return;
  separator_add(c, &config_block::work_dir, &config_block::set_work_dir);
  // This runs after every accept, also when the address was left alone, so AKA 1 is brought in
  // line with the main address each time.
  aka_1_rewrite(s);
}

void form_directories(sm_state& s) {
  config_block& c = s.store.cfg.config;
  using getter = std::string (config_block::*)() const;
  using setter = void (config_block::*)(std::string_view);
  // One row drives everything about its field: the label, the buffer made from the two member
  // pointers, the validator and the step after the accept.
  struct row {
    const char* label;
    getter get;
    setter set;
    // True for the four settings that name a directory: they get the width check while the form
    // runs and the separator afterwards. The five file names get neither, since a separator would
    // spoil a file name.
    bool directory;
  };
  // The order here decides both the place on the screen and the help topic, so moving a row also
  // gives it another topic.
  const row rows[] = {
      {"Inbound Directory           :", &config_block::inbound_dir, &config_block::set_inbound_dir, true},
      {"Netmail (*.MSG) Directory   :", &config_block::netmail_dir, &config_block::set_netmail_dir, true},
      {"Hatch Directory             :", &config_block::hatch_dir, &config_block::set_hatch_dir, true},
      {"Unknown Area File Directory :", &config_block::unknown_area_dir, &config_block::set_unknown_area_dir, true},
      {"Unknown Area BBS DIR File   :", &config_block::unknown_area_list, &config_block::set_unknown_area_list, false},
      {"Unknown Area Msg Base File  :", &config_block::unknown_area_msgbase, &config_block::set_unknown_area_msgbase,
       false},
      {"Unauthorized Response File  :", &config_block::unauthorized_file, &config_block::set_unauthorized_file, false},
      {"Test Batch Filename         :", &config_block::test_batch_file, &config_block::set_test_batch_file, false},
      {"Semaphore File to Create    :", &config_block::semaphore_file, &config_block::set_semaphore_file, false},
  };
  form_table t;
  t.key_hook = [&s] { return form_accept_key_hook(s); };
  // The bound is written out and must follow the number of rows: a tenth row would get no field,
  // and with fewer than nine the loop would read past the array.
  for (int i = 0; i < 9; ++i) {
    const row& r = rows[i];
    t.fields.push_back(sm_field(r.label, 2 * i, 1, 2 * i + 1, 3, sm_path_picture, buffer_of(c, r.get, r.set),
                                static_cast<uint16_t>(directory_topics + 1 + i), sm_mode_path, true));
    if (r.directory)
      t.fields.back().validate = [](const std::string& v) {
        return static_cast<int>(directory_field_check(v, sm_directory_width));
      };
  }
  // An abandoned form logs the line that an opened General Settings does.
  sm_form_spec spec{2, 2, 22, 78, 0xEF11, 0xED08, 0xED09, 0xED0A, true};
  if (sm_form_run(s, spec, t) != form_result::accepted) return;
  // All directory rows are visited, not just the edited ones, so a directory stored earlier
  // without its separator gets it on the next accept too.
  for (const row& r : rows)
    if (r.directory) separator_add(c, r.get, r.set);
}

// This form has an Aka field and so needs a key hook of its own; the other three forms here use
// form_accept_key_hook.
int new_node_key_hook(sm_state& s) { return aka_form_key_hook(s, true); }

void form_new_node_defaults(sm_state& s) {
  config_block& c = s.store.cfg.config;
  // The entry has room for six characters, so 999999 could be typed; this range in the validator
  // is what keeps the level within the uint16_t that the setter casts to.
  const number_range level{0, 65535};
  // Allow New Nodes and New node TICs: any byte but 0 is Y; any text but N is 1.
  auto yes_no = [](std::function<uint8_t()> get, std::function<void(uint8_t)> set) {
    // The two functions are captured by copy, as they are parameters that end with this call. A
    // stored 2 is shown as Y and becomes 1 when that Y is stored.
    return field_buffer{[get] { return std::string(get() ? "Y" : "N"); },
                        [set](std::string_view v) { set(v == "N" ? 0 : 1); }};
  };
  form_table t;
  t.key_hook = [&s] { return new_node_key_hook(s); };
  t.fields = {
      sm_field("Allow New Nodes: ", 1, 1, 1, 18, "<YN>",
               yes_no([&c] { return c.new_node_allow(); }, [&c](uint8_t v) { c.set_new_node_allow(v); }),
               new_node_topics + 1, sm_mode_standard, false),
      sm_field("Aka for New Nodes: ", 1, 21, 1, 41, "######",
               {[&c] { return aka_field_text(c.new_node_aka()); },
                [&c](std::string_view v) { c.set_new_node_aka(static_cast<uint16_t>(text_to_uint(v))); }},
               new_node_topics + 2, sm_mode_standard, true),
      sm_field("  New node TICs: ", 2, 1, 2, 18, "<YN>",
               yes_no([&c] { return c.new_node_send_tic(); }, [&c](uint8_t v) { c.set_new_node_send_tic(v); }),
               new_node_topics + 3, sm_mode_standard, false),
      sm_field("   New Node Level: ", 2, 21, 2, 41, "######",
               number_buffer(level, [&c] { return uint_to_text(c.new_node_level(), 6); },
                             [&c](double v) { c.set_new_node_level(static_cast<uint16_t>(v)); }),
               new_node_topics + 4, sm_mode_standard, true),
      sm_field("   New Node Flags: ", 3, 21, 3, 41, "<NSROCHIV><NSROCHIV><NSROCHIV><NSROCHIV><NSROCHIV><NSROCHIV>",
               {[&c] { return fmt("%6s", node_flags_to_text(c.new_node_flags())); },
                [&c](std::string_view v) { c.set_new_node_flags(node_flags_from_text(v)); }},
               new_node_topics + 5, sm_mode_right_justified, true),
      sm_field("Welcome Response File:", 5, 1, 6, 1, sm_path_picture,
               buffer_of(c, &config_block::welcome_file, &config_block::set_welcome_file), new_node_topics + 6,
               sm_mode_path, true),
  };
  // The number equals the field's index in t.fields and is set before the hooks are attached.
  // These lines and the validator below go by position, so a field inserted higher up shifts them
  // all.
  t.fields[1].number = 1;
  aka_field_hooks_set(s, t.fields[1]);
  t.fields[3].validate = number_field_validator(level);
  sm_form_spec spec{7, 4, 16, 76, 0xEF12, 0xED1D, 0xED1E, 0xED1F, true};
  // The result is not needed: no setting of this form has a separator to add or a second file to
  // keep in step.
  sm_form_run(s, spec, t);
}

void form_switch_options(sm_state& s) {
  config_block& c = s.store.cfg.config;
  using getter = uint8_t (config_block::*)() const;
  using setter = void (config_block::*)(uint8_t);
  // The sixteen switches differ only in their label, place, accessors and topic, so a new one
  // needs just a row here and no code of its own.
  struct row {
    const char* label;
    // col also chooses the column of the entry: 27 for a label at 1, and 57 for any other value,
    // which here is 30.
    int r, col;
    getter get;
    setter set;
    // Topics are spelled out per row because they do not run on evenly: the last switch has 0x411,
    // while 0x410 belongs to the Test Batch File Type field added after the loop.
    uint16_t help;
  };
  const row rows[] = {
      {"             Use Billing: ", 1, 1, &config_block::use_billing, &config_block::set_use_billing, 0x401},
      {"    Check for Duplicates: ", 2, 1, &config_block::check_dups, &config_block::set_check_dups, 0x402},
      {"         Kill Duplicates: ", 3, 1, &config_block::kill_dups, &config_block::set_kill_dups, 0x403},
      {"        Use Archive Date: ", 4, 1, &config_block::use_archive_date, &config_block::set_use_archive_date, 0x404},
      {"    Add Received By Line: ", 5, 1, &config_block::add_received_by, &config_block::set_add_received_by, 0x405},
      {"    Add File  Info  Line: ", 6, 1, &config_block::add_file_info, &config_block::set_add_file_info, 0x406},
      {"         Use FILE_ID.DIZ: ", 7, 1, &config_block::use_file_id_diz, &config_block::set_use_file_id_diz, 0x407},
      {"               Check CRC: ", 8, 1, &config_block::check_crc, &config_block::set_check_crc, 0x408},
      {"     Allow Unknown Areas: ", 1, 30, &config_block::allow_unknown_areas, &config_block::set_allow_unknown_areas,
       0x409},
      {"       Delete Maint MSGs: ", 2, 30, &config_block::delete_maint_msgs, &config_block::set_delete_maint_msgs,
       0x40A},
      {"  Delete Orphan Archives: ", 3, 30, &config_block::delete_orphans, &config_block::set_delete_orphans, 0x40B},
      {"Allow Copying Over Files: ", 4, 30, &config_block::allow_copy_over, &config_block::set_allow_copy_over, 0x40C},
      {"     Use To line in TICs: ", 5, 30, &config_block::use_to_line, &config_block::set_use_to_line, 0x40D},
      {"    Allow File Replacing: ", 6, 30, &config_block::allow_replace, &config_block::set_allow_replace, 0x40E},
      {"Allow Wildcard Replacing: ", 7, 30, &config_block::allow_wildcard_replace,
       &config_block::set_allow_wildcard_replace, 0x40F},
      {"      Toss when Hatching: ", 8, 30, &config_block::toss_when_hatching, &config_block::set_toss_when_hatching,
       0x411},
  };
  form_table t;
  t.key_hook = [&s] { return form_accept_key_hook(s); };
  // Y only for a byte of 1, and 1 only for Y.
  for (const row& r : rows)
    t.fields.push_back(sm_field(r.label, r.r, r.col, r.r, r.col == 1 ? 27 : 57, "<YN>",
                                {[&c, get = r.get] { return std::string((c.*get)() == 1 ? "Y" : "N"); },
                                 [&c, set = r.set](std::string_view v) { (c.*set)(v == "Y" ? 1 : 0); }},
                                r.help, sm_mode_standard, false));
  // This field stands apart from the rows because it holds a digit from 0 to 3 instead of a yes or
  // no.
  t.fields.push_back(sm_field("    Test Batch File Type: ", 10, 13, 10, 40, "<0123>",
                              {[&c] {
                                 // A byte outside 1 to 3 is shown as 0, so the text always suits
                                 // the <0123> picture: 2 gives '0' + 2, the character '2', while 7
                                 // gives '0'.
                                 uint8_t type = c.test_batch_type();
                                 return std::string(1, type >= 1 && type <= 3 ? static_cast<char>('0' + type) : '0');
                               },
                               [&c](std::string_view v) {
                                 // An empty text counts as 0, which also avoids reading a first
                                 // character that is not there.
                                 char d = v.empty() ? '0' : v[0];
                                 // The digit is turned back by subtracting '0', so '3' is stored
                                 // as 3; any character outside '1' to '3' is stored as 0, the
                                 // mirror of the getter.
                                 c.set_test_batch_type(d >= '1' && d <= '3' ? static_cast<uint8_t>(d - '0') : 0);
                               }},
                              switch_topics + 0x10, sm_mode_standard, false));
  sm_form_spec spec{7, 9, 19, 71, 0xEF13, 0xED20, 0xED21, 0xED22, true};
  // The setters have done all the storing, so nothing depends on whether the form was accepted or
  // abandoned.
  sm_form_run(s, spec, t);
}

}  // namespace tv
