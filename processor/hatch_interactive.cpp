// The hatch form: its table over the hatch inputs, the checks of its
// fields, and the run from the form to the sending steps.
#include "processor/hatch_interactive.h"

#include "kit/form.h"
#include "kit/kit.h"
#include "lib/host.h"
#include "lib/messages.h"
#include "processor/hatch.h"
#include "processor/log.h"
#include "processor/screen.h"
#include "store/areas.h"
#include "store/na_import.h"

namespace tv {
namespace {

// The field modes: codes in upper case, free text and paths as typed.
constexpr unsigned hatch_mode_code = mode_upper | mode_arrows_stay | mode_cut_trailing;  // 0x0904
constexpr unsigned hatch_mode_text = mode_arrows_stay | mode_cut_trailing;               // 0x0900

void check_error_window(uint16_t number) { host_error_window(1, 1, 3, 76, msg_text_get(number)); }

form_table hatch_form_table(processor_state& s, hatch_input& in) {
  const std::string text65(hatch_text_max, '*');
  form_table t;
  auto field = [&](std::string label, int label_row, int row, int col, std::string& buffer, std::string picture,
                   uint16_t help, unsigned mode) {
    form_field_entry e;
    e.label = std::move(label);
    e.label_row = label_row;
    e.label_col = 1;
    e.buffer = buffer_of(buffer);
    e.row = row;
    e.col = col;
    e.picture = std::move(picture);
    e.number = static_cast<int>(t.fields.size());
    e.help = help;
    e.mode = mode;
    t.fields.push_back(std::move(e));
    return &t.fields.back();
  };
  field("Hatch To Area:", 0, 0, 15, in.area, std::string(hatch_area_max, '*'), 0xC00, hatch_mode_code)->validate =
      [&s](const std::string& text) { return hatch_check_area(s, text); };
  field("Path/Filename-", 2, 3, 4, in.file_path, std::string(hatch_text_max, 'F'), 0xC01, hatch_mode_text)->validate =
      [](const std::string& text) { return file_field_check(text); };
  field("Description-", 5, 6, 4, in.desc, text65, 0xC02, hatch_mode_text);
  for (size_t i = 0; i < hatch_ldesc_lines; ++i) {
    int row = 8 + static_cast<int>(i);
    field(i == 0 ? "Long Description-" : "", i == 0 ? 7 : row, row, 4, in.ldesc[i], text65, 0xC03, hatch_mode_text);
  }
  field("Replaces-", 14, 15, 4, in.replaces, text65, 0xC04, hatch_mode_code);
  field("Release Date/Time:", 17, 17, 20, in.release, "##</>##</>##< >##<:>##<:>##", 0xC05, hatch_mode_code)
      ->validate = [](const std::string& text) { return hatch_check_release(text); };
  t.key_hook = [&s] { return hatch_form_key_hook(s); };
  // A hatch sends the file at once: only F10 (or the kit's accept key)
  // sends it, and Enter on the last field goes back to the first.
  t.options = form_enter_wraps;
  t.label_attr = 0x1A;
  t.field_attr = 0x70;
  t.current_attr = 0x71;
  t.display_attr = 0x78;
  return t;
}

// Whether keys can come: not in line mode, where a form would be
// abandoned at once and nothing could be asked.
bool keys_can_come() {
  ui_backend* b = ui_backend_current();
  return b && b->keys_possible();
}

}  // namespace

int hatch_interactive(processor_state& s) {
  tic_free(s.tic_out);
  hatch_input in;
  hatch_input_clear(in);
  if (!keys_can_come()) {
    log_plain("%s", msg_text_get(0xE140));
    return 0;
  }
  window_open(1, 4, 20, 76, border_framed, 0x1B, 0x1A);
  window_title(msg_text_get(0xEF40), 0x1E);
  window_message(msg_text_get(0xE100));
  form f = form_from_table(hatch_form_table(s, in));
  form_result result = form_run(f);
  window_close();
  log_window_put(s, msg_text_get(0xE208));
  status_put(s, 0xE208);
  if (result != form_result::accepted) return 0;
  return hatch_send(s, in);
}

int hatch_form_key_hook(processor_state& s) {
  int key = event_get();
  if (key != key_f10) return key;
  status_line_show(s);
  return key_accept;
}

int hatch_check_area(processor_state& s, std::string_view text) {
  std::string tag(text);
  while (!tag.empty() && tag.back() == ' ') tag.pop_back();
  log_debug(msg_text_get(0xED52), tag);
  if (tag.empty()) {
    check_error_window(0xE111);
    return 1;
  }
  // Only a live area: a deleted one's tag is no area to hatch into.
  area_record area;
  lookup_status found = area_read_live_by_tag(s.store, &area, tag);
  if (found == lookup_status::found) return 0;
  uint16_t why = found == lookup_status::failed ? 0xE141 : 0xE10F;
  log_debug("%s", msg_line_get(why));
  check_error_window(why);
  return 1;
}

int hatch_check_release(std::string_view text) {
  log_debug(msg_text_get(0xED53), text);
  if (release_text_shaped(text.substr(0, hatch_release_max + 1))) return 0;
  log_debug("%s", msg_line_get(0xE110));
  check_error_window(0xE110);
  return 1;
}

}  // namespace tv
