// The shared steps of the record editors.
#include "manager/record_editor.h"

#include "kit/convert.h"
#include "lib/host.h"
#include "manager/forms.h"
#include "manager/log.h"
#include "manager/screen.h"

namespace tv {

// Puts the label and the field on the same row and leaves the buffer empty, so a caller that reads
// the text through a buffer must attach one. The number is set afterwards because sm_field does
// not take it.
form_field_entry form_field_at(std::string label, int row, int label_col, int col, std::string picture, int number,
                               uint16_t help) {
  form_field_entry e =
      sm_field(std::move(label), row, label_col, row, col, std::move(picture), field_buffer{}, help, sm_mode_standard, false);
  e.number = number;
  return e;
}

// Starts from an ordinary field of 24 characters, then replaces the standard mode and adds the
// address check.
form_field_entry address_field_at(std::string label, int row, int label_col, int col, int number, uint16_t help) {
  form_field_entry e = form_field_at(std::move(label), row, label_col, col, std::string(24, '*'), number, help);
  e.mode = sm_mode_address;
  e.validate = [](const std::string& t) { return address_field_check(t); };
  return e;
}

std::string address_field_show(const fido_address& a) { return addr_to_text(a, true); }
fido_address address_field_value(std::string_view text) { return addr_from_text(text); }

std::string yes_no_show(uint8_t value) { return value ? "Y" : "N"; }
// Only a leading capital N gives 0. Empty text, "Y" and a small "n" all give 1.
uint8_t yes_no_value(std::string_view text) { return !text.empty() && text[0] == 'N' ? 0 : 1; }

std::string counter_show(uint32_t value) { return std::to_string(value); }
uint32_t counter_value(std::string_view text) { return text_to_uint(text); }

void add_reported(bool added, uint16_t failed) {
  if (added) {
    debug_message(0xED11);
    message_window(message_kind::done, 0xE024);
  } else {
    debug_message(0xED12);
    message_window(message_kind::failure, failed);
  }
}

void edit_reported(rewrite_outcome done, uint16_t failed) {
  // Unchanged counts as success: the record already holds what the form asked for, so the operator
  // sees the same message as after a write.
  if (done == rewrite_outcome::written || done == rewrite_outcome::unchanged) {
    debug_message(0xED15);
    message_window(message_kind::done, 0xE024);
  } else {
    debug_message(0xED16);
    message_window(message_kind::failure, failed);
  }
}

// The window and the debug log get the same text, so callers need not log it again.
void error_text_shown(const std::string& text) {
  message_box(message_kind::error, text);
  debug_line(text);
}

void error_shown(uint16_t number) { error_text_shown(msg_text_get(number)); }

// Returns true when the delete must not go on, after telling the operator why. A failed search for
// users also refuses, because the record might still be in use.
bool delete_refused(uint16_t number, const record_users& users, uint16_t in_use, uint16_t way_out) {
  if (users.status == lookup_status::failed) {
    error_text_shown(fmt(msg_text_get(0xE070), users.unreadable));
    return true;
  }
  if (!users.any()) return false;
  // Stays empty unless the new-node defaults use the record, so the message can be formatted the
  // same way in both cases.
  std::string defaults = users.new_node_defaults ? msg_text_get(0xE072) : "";
  std::string text = fmt(msg_text_get(in_use), number, users.areas, users.nodes, users.feeds, defaults);
  message_box(message_kind::error, text + "\n" + msg_text_get(way_out));
  // The log gets the finding without the advice on the way out, which only the window shows.
  debug_line(text);
  debug_message(0xEDA0);
  return true;
}

// Wraps a form run so that it ends only with values that can be stored or with the operator giving
// up. The returned function owns both callables; refusal is asked after each acceptance, and empty
// text from it means no objection.
std::function<form_result()> run_until_storable(std::function<form_result()> run,
                                                std::function<std::string()> refusal) {
  return [run = std::move(run), refusal = std::move(refusal)] {
    for (;;) {
      // Any result but accepted ends the loop as abandoned, without asking refusal.
      if (run() != form_result::accepted) return form_result::abandoned;
      std::string why = refusal();
      if (why.empty()) return form_result::accepted;
      error_text_shown(why);
    }
  };
}

bool delete_confirmed() {
  // Every answer but Y counts as no and is logged.
  if (message_question(0xE022) == 'Y') return true;
  debug_message(0xED19);
  return false;
}

// The record's number goes only into the debug log; the window shows a general message, or the
// caller's own one on failure.
void delete_reported(uint16_t number, bool deleted, uint16_t failed) {
  if (deleted) {
    log_debug("%s %u\n", msg_text_get(0xED18), number);
    message_window(message_kind::done, 0xE023);
  } else {
    log_debug("%s %u\n", msg_text_get(0xED17), number);
    message_window(message_kind::error, failed);
  }
}

}  // namespace tv
