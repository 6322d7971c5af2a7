// The responses to maintenance requests, the forwarding to the feeds and
// the clean-up of the phase's directory.
#include "processor/responses.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "lib/messages.h"
#include "lib/environment.h"
#include "lib/fileops.h"
#include "lib/format.h"
#include "lib/host.h"
#include "lib/netmail.h"
#include "lib/paths.h"
#include "lib/version.h"
#include "processor/accounting.h"
#include "processor/log.h"
#include "processor/mail.h"
#include "processor/macros.h"
#include "store/akas.h"
#include "store/load.h"
#include "store/nodes.h"
#include "store/records.h"

namespace tv {

namespace {

std::string msg(uint16_t number) { return msg_text_get(number); }

constexpr uint16_t response_attribute = netmail_private | netmail_local;  // 0x0101

uint16_t flavoured(uint16_t node_flags) { return static_cast<uint16_t>(response_attribute | netmail_flavour(node_flags)); }

// Sends the text file `body_path` as one response to the request and
// deletes it. True when the message was written.
bool response_send(processor_state& s, const maint_request& req, const std::string& subject, const std::string& to,
                   uint16_t attribute, const std::string& body_path) {
  netmail_fields f;
  f.from = req.from_name;
  f.to = to;
  f.subject = subject;
  f.orig = addr_from_text(req.own_text);
  f.dest = addr_from_text(req.requester_text);
  f.attribute = attribute;
  bool sent = processor_netmail_send(s, f, netmail_body::from_file(body_path)).has_value();
  // The body goes even when sending failed, so a response is not tried again, unlike a forward
  // file. Callers must not use the path afterwards.
  file_remove(body_path);
  if (!sent) log_continued(s, "The %s netmail to %s could not be written\n", subject, req.requester_text);
  return sent;
}

// `lines` in a new text file in the phase's directory; its path, or empty
// when it could not be written whole (nothing is then left).
std::string response_text_write(processor_state& s, const maint_phase& phase, const std::vector<std::string>& lines) {
  std::string path = temp_name_in(phase.response_dir);
  FilePtr f = path.empty() ? nullptr : File::open(path, "wt");
  bool ok = f != nullptr;
  // After the first failed write the remaining lines are skipped, because ok is tested before
  // puts.
  for (const std::string& line : lines) ok = ok && f->puts(line);
  // close stands before ok in the condition, so the file is closed even after a failed write, and
  // an error that shows only at closing counts as well.
  ok = f && f->close() && ok;
  if (!ok) {
    if (!path.empty()) file_remove(path);
    log_continued(s, "A response text could not be written in %s\n", phase.response_dir);
    return {};
  }
  return path;
}

// The directory the pieces of lists and forward files are made in.
std::string piece_template(const processor_state& s) { return path_join(work_dir_of(s.store), ""); }

// Makes one list of the linked areas, the unlinked ones or both, splits it into pieces and sends
// each piece as a message of its own under the same subject. With neither bit wanted nothing is
// made.
void list_responses(processor_state& s, const maint_phase& phase, const maint_request& req) {
  const bool linked = (req.wanted & want_linked) != 0, unlinked = (req.wanted & want_unlinked) != 0;
  if (!linked && !unlinked) return;
  log_debug("\n \376 Generating LINKED/UNLINKED response");
  const std::string subject = linked && unlinked ? "Area List" : linked ? "Linked Areas" : "Unlinked Areas";
  std::optional<std::string> list = area_list_write(s, &req.requester, linked, unlinked, phase.response_dir);
  if (!list) {
    log_continued(s, "The %s for %s could not be written\n", subject, req.requester_text);
    return;
  }
  std::optional<std::vector<std::string>> pieces =
      file_split_lines(*list, piece_template(s), "TVARLIST", response_piece_lines, response_piece_max);
  // The pieces replace the list, so it is deleted before the result of the split is looked at and
  // does not stay behind after a failure.
  file_remove(*list);
  if (!pieces) {
    log_debug("%s", msg(0xED59));
    return;
  }
  bool all = true;
  // response_send stands before all in the condition, so a failed piece does not stop the later
  // ones: each is still sent and deleted. Turning the operands round would leave the later pieces
  // on disk.
  for (const std::string& piece : *pieces)
    all = response_send(s, req, subject, req.requester.sysop(), flavoured(req.requester.flags()), piece) && all;
  if (all) log_continued(s, "%s Response Sent\n", subject);
}

// After sent and dropped the forward file is gone; after kept it is still there, and the clean-up
// has to spare it.
enum class forward_result { sent, dropped, kept };

// A forward file that cannot go anywhere: deleted, with a log line, since
// the area may already have been switched for it.
forward_result forward_drop(processor_state& s, const std::string& path, const std::string& why) {
  file_remove(path);
  log_stamped(s, "Forwarded requests in %s deleted unsent: %s\n", path, why);
  return forward_result::dropped;
}

// The own address towards the feed: its AKA, else AKA 1. None when
// neither is a live AKA; failed when AKAS.DAT cannot be read.
lookup_status feed_aka(processor_state& s, const feed_record& feed, aka_record& aka) {
  // A deleted AKA is passed over like a missing one: a feed with AKA 3, which is deleted, gets AKA
  // 1. Callers may use the record only when the result is found.
  for (uint16_t number : {feed.aka(), uint16_t{1}}) {
    lookup_status st = aka_read(s.store, &aka, number);
    if (st == lookup_status::failed) return st;
    if (st == lookup_status::found && !aka.deleted()) return st;
  }
  return lookup_status::none;
}

// Writes one message to the feed's manager. The body file is not deleted here, unlike in
// response_send, because forward_send may have to keep it.
bool forward_message(processor_state& s, const feed_record& feed, const aka_record& aka, const std::string& body) {
  netmail_fields f;
  f.from = "SYSOP";
  f.to = feed.processor_name();
  f.subject = feed.password().substr(0, 8);  // the feed's manager needs it; it is never logged
  f.orig = aka.address();
  f.dest = feed.address();
  f.attribute = flavoured(feed.flags());
  return processor_netmail_send(s, f, netmail_body::from_file(body)).has_value();
}

// Decides what becomes of one forward file. Records that cannot be read keep it for another run,
// since that says nothing about the feed itself; a feed that is missing, deleted, without a
// manager or without a live AKA drops it.
forward_result forward_send(processor_state& s, const std::string& path, uint16_t number) {
  log_debug("\n \376 Processing Forward Request, feed: %u", number);
  feed_record feed;
  lookup_status st = feed_read(s.store, &feed, number);
  if (st == lookup_status::failed) {
    log_stamped(s, "The feed records cannot be read: the requests for feed %u wait for the next run\n", number);
    return forward_result::kept;
  }
  if (st == lookup_status::none || feed.deleted()) {
    log_debug("\n \376 Feed not found");
    return forward_drop(s, path, fmt("feed %u is not defined", number));
  }
  const std::string address = addr_to_text(feed.address(), true);
  if (feed.processor_name().empty() || feed.processor_type() == 0) {
    log_debug("\n \376 No Feed processor info");
    return forward_drop(s, path, fmt("the feed %s has no file-echo manager", address));
  }
  aka_record aka;
  st = feed_aka(s, feed, aka);
  if (st == lookup_status::failed) {
    log_stamped(s, "The AKAs cannot be read: the requests for %s wait for the next run\n", address);
    return forward_result::kept;
  }
  if (st == lookup_status::none) {
    log_debug("\n \376 Aka for Feed not found");
    return forward_drop(s, path, fmt("no AKA to send from to %s", address));
  }

  log_stamped(s, "Forwarding Maint Request to %s\n", address);
  std::optional<std::vector<std::string>> pieces =
      file_split_lines(path, piece_template(s), "TVAFWD", response_piece_lines, response_piece_max);
  bool sent = true;
  // Without pieces the whole file goes out as one message, so a failed split alone does not hold
  // the requests back.
  if (!pieces) {
    log_debug("%s", msg(0xED5A));
    sent = forward_message(s, feed, aka, path);
  } else {
    for (const std::string& piece : *pieces) {
      // Here the earlier result is tested first, so nothing more is sent after a failure. The
      // pieces are deleted all the same, because path still holds all the requests.
      sent = sent && forward_message(s, feed, aka, piece);
      file_remove(piece);
    }
  }
  if (!sent) {
    log_continued(s, "The forwarded requests could not be written: they wait for the next run\n");
    return forward_result::kept;
  }
  log_continued(s, "Maint MSG sent\n");
  // Deleted only now that every message has been written; until then this file is what a later run
  // would work from.
  file_remove(path);
  return forward_result::sent;
}

// Takes its own copy of the text because the separator is stripped in place. rmdir removes only an
// empty directory, so callers purge it first.
void remove_dir(std::string dir) {
  path_strip_separator(dir);
  ::rmdir(path_resolve(dir).c_str());
}

}  // namespace

// Hold wins over crash when both node_flag_h and node_flag_c are set, but node_flag_i adds crash
// to either: h with c gives hold alone, h with i gives hold and crash together.
uint16_t netmail_flavour(uint16_t node_flags) {
  uint16_t bits = (node_flags & node_flag_h) ? netmail_hold : (node_flags & node_flag_c) ? netmail_crash : 0;
  if (node_flags & node_flag_i) bits |= netmail_crash;
  return bits;
}

std::string response_footer() { return fmt(msg(0xE504), product_name, tolvan_version, tolvan_version_suffix, ""); }

bool maint_send_welcome(processor_state& s, const maint_phase& phase, const maint_request& req) {
  std::string path = temp_name_in(phase.response_dir);
  if (path.empty()) {
    log_continued(s, "No welcome is sent: no file can be created in %s\n", phase.response_dir);
    return false;
  }
  const std::string welcome = s.store.cfg.config.welcome_file();
  if (!welcome.empty() && path_is_file(welcome)) {
    log_debug("\n \376 Preparing Welcome Response");
    // Macros are expanded before the footer is added, so the footer is not run through them. A
    // failed copy is only logged, and the message still goes out.
    if (file_copy(welcome, path)) text_file_expand(path, system_macro_values_of(s));
    else log_continued(s, "The welcome file %s could not be copied\n", welcome);
  }
  // Appending keeps the welcome text in front of the footer. With no welcome file set, the footer
  // is the whole message.
  FilePtr f = File::open(path, "at");
  bool ok = f && f->puts(response_footer());
  ok = f && f->close() && ok;
  if (!ok) {
    file_remove(path);
    log_continued(s, "No welcome is sent: %s could not be written\n", path);
    return false;
  }
  // No clean-up is needed on this return, as response_send has already deleted the file.
  if (!response_send(s, req, "Welcome", req.requester.sysop(), flavoured(req.requester.flags()), path)) return false;
  log_continued(s, "Welcome Response Sent\n");
  return true;
}

bool maint_send_error(processor_state& s, const maint_phase& phase, const maint_request& req, maint_error why) {
  // The first two reasons name the requester's address; any other value of why gets the text that
  // takes no address.
  std::string reason = why == maint_error::unknown_node     ? fmt(msg(0xE506), req.requester_text)
                       : why == maint_error::node_not_added ? fmt(msg(0xE507), req.requester_text)
                                                             : fmt(msg(0xE508));
  std::string path = response_text_write(s, phase, {fmt(msg(0xE505)), reason, response_footer()});
  if (path.empty()) return false;
  // A requester without a node has no name of its own on file.
  const bool known = why == maint_error::wrong_password;
  return response_send(s, req, "Error Response", known ? req.requester.sysop() : fmt(msg(0xE115)),
                       known ? flavoured(req.requester.flags()) : response_attribute, path);
}

// Sends what the request has earned in a fixed order: the Maint response, the billing report, the
// help text, then the area lists. A failure in one does not keep the next from being tried.
void maint_send_responses(processor_state& s, const maint_phase& phase, maint_request& req) {
  const std::string to = req.requester.sysop();
  const uint16_t attribute = flavoured(req.requester.flags());
  if (req.maint) {
    bool ok = req.maint->puts(response_footer());
    // The response is sent by its path, so the stream has to be closed first, or text still in its
    // buffer would be missing from the message. A write error is logged, but the response is sent
    // even so.
    ok = req.maint->close() && ok;
    req.maint.reset();
    if (!ok) log_continued(s, "The Maint response %s could not be written whole\n", req.maint_path);
    if (response_send(s, req, "Maint Response", to, attribute, req.maint_path)) log_continued(s, "Maint Response Sent\n");
  }

  if (req.wanted & want_billing) {
    log_debug("\n \376 Generating BILLING report");
    std::optional<std::string> report = node_report_write(s, &req.requester, phase.response_dir);
    if (!report) log_continued(s, "The billing report for %s could not be written\n", req.requester_text);
    else if (response_send(s, req, "Billing Report", to, attribute, *report)) log_continued(s, "BILLING Report Sent\n");
  }

  if (req.wanted & want_help) {
    log_debug("\n \376 Generating HELP response");
    std::vector<std::string> lines;
    // The help text is the 18 messages 0xE700 to 0xE711, both ends included, one after the other.
    for (uint16_t n = 0xE700; n <= 0xE711; ++n) lines.push_back(fmt(msg(n)));
    lines.push_back(response_footer());
    std::string path = response_text_write(s, phase, lines);
    // Help goes out with the plain attribute, without the hold or crash bits the node's flags
    // would add to the other responses.
    if (!path.empty() && response_send(s, req, "Help Request", to, response_attribute, path))
      log_continued(s, "HELP Response Sent\n");
  }

  list_responses(s, phase, req);
}

// Sends the forward files left in the phase's directory, then empties it. response_dir must end
// with its separator, because file names are appended to it directly.
void maint_forward_and_cleanup(processor_state& s, const maint_phase& phase) {
  log_debug("\n \376 Checking for Forwarded requests");
  std::vector<std::string> kept;
  for (const DirEntry& e : dir_search(phase.response_dir + "*.*")) {
    const std::string path = phase.response_dir + e.name;
    // The feed number comes from the file's name alone; a name that yields none marks a leftover,
    // which is deleted.
    std::optional<uint16_t> feed = forward_file_feed(e.name);
    if (!feed) {
      file_remove(path);
      log_stamped(s, "%s is no forward file and is deleted\n", path);
      continue;
    }
    // Sent and dropped files are already deleted, so only the kept names have to be remembered.
    if (forward_send(s, path, *feed) == forward_result::kept) kept.push_back(e.name);
  }

  if (kept.empty()) {
    // The purge has to come first, since remove_dir cannot remove a directory that still holds
    // something.
    dir_purge(phase.response_dir + "*.*", 1);
    remove_dir(phase.response_dir);
    return;
  }
  // Forward files kept for the next run stay; everything else goes.
  for (const DirEntry& e : dir_search(phase.response_dir + "*.*", attr_subdir | attr_hidden)) {
    // Names are compared exactly as the directory search gave them. The directory itself stays,
    // because the kept files lie in it.
    if (std::find(kept.begin(), kept.end(), e.name) != kept.end()) continue;
    const std::string path = phase.response_dir + e.name;
    if (e.is_dir()) {
      dir_purge(path_join(path, "*.*"), 1);
      remove_dir(path);
    } else {
      file_remove(path);
    }
  }
}

}  // namespace tv
