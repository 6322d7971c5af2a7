// Maintenance requests: recognition, identification, the password, the
// subject options and body commands, the link changes and the forward files.
#include "processor/maint.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <functional>
#include <vector>

#include "lib/messages.h"
#include "lib/environment.h"
#include "lib/format.h"
#include "lib/host.h"
#include "lib/netmail.h"
#include "lib/paths.h"
#include "lib/text.h"
#include "processor/log.h"
#include "processor/responses.h"
#include "store/akas.h"
#include "store/areas.h"
#include "store/drops.h"
#include "store/nodes.h"
#include "store/records.h"

namespace tv {

namespace {

constexpr size_t password_max = 8;
constexpr size_t sysop_max = 24;

std::string msg(uint16_t number) { return msg_text_get(number); }

// Where an option or a command that asks for a response may stand.
enum : unsigned { in_subject = 1, in_body = 2 };

// The options and commands that add to the wanted responses.
struct want_entry {
  char letter;  // upper case
  unsigned where;
  unsigned bits;
  const char* debug;
  const char* response;  // written as it stands: one "%"
};

const want_entry want_table[] = {
    {'?', in_subject, want_help, "\n \376  HELP request found", "  %HELP requested\n"},
    {'H', in_subject | in_body, want_help, "\n \376  HELP request found", "  %HELP requested\n"},
    {'L', in_subject | in_body, want_linked | want_unlinked, "\n \376  LIST request found", "  %LIST requested\n"},
    {'Q', in_subject | in_body, want_linked, "\n \376  QUERY linked request found", "  %QUERY linked requested\n"},
    {'U', in_subject | in_body, want_unlinked, "\n \376  UNLINKED request found", "  %UNLINKED requested\n"},
    // No line end: the next response line continues this one.
    {'B', in_body, want_billing, "\n \376  BILLING request found", "  %BILLING requested"},
};

const want_entry* want_find(char c, unsigned where) {
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const want_entry& e : want_table)
    if (e.letter == letter && (e.where & where)) return &e;
  return nullptr;
}

std::vector<std::string> blank_words(std::string_view text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    at = text.find_first_not_of(' ', at);
    if (at == std::string_view::npos) break;
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// One request while it is carried out.
struct request_run {
  processor_state& s;
  const maint_phase& phase;
  maint_request& req;
  std::string path;
  FilePtr file;
  netmail_header header;

  // A line of the Maint response.
  void respond(std::string_view text) {
    if (req.maint) req.maint->puts(text);
  }
  // A line of the Maint response that is also a continuation line of the log.
  void respond_and_log(const std::string& text) {
    respond(text);
    log_continued_text(s, text);
  }
};

// Found only for a live area with the tag; a deleted area counts as none.
lookup_status area_find(processor_state& s, std::string_view tag, area_record& area) {
  return area_read_live_by_tag(s.store, &area, tag);
}

// Changes the node record as it stands in the file now (so nothing that
// another program wrote meanwhile is put back) and keeps the result as the
// requester. False when it cannot be read, is deleted or cannot be written.
bool node_change(request_run& r, const std::function<void(node_record&)>& change) {
  node_record fresh;
  if (node_read(r.s.store, &fresh, r.req.requester.number()) != lookup_status::found || fresh.deleted()) return false;
  change(fresh);
  if (!node_update(r.s.store, &fresh)) return false;
  r.req.requester = fresh;
  return true;
}

// Switches the pass-through area `area` on or off, on its record as it
// stands in the file now.
bool area_set_active(request_run& r, area_record& area, uint8_t active) {
  area_record fresh;
  if (area_read(r.s.store, &fresh, area.number()) != lookup_status::found || fresh.deleted()) return false;
  fresh.set_active(active);
  if (!area_update(r.s.store, &fresh)) return false;
  area = fresh;
  return true;
}

// Appends one command line to the forward file of `feed`.
bool forward_append(const maint_phase& phase, uint16_t feed, const std::string& line) {
  FilePtr f = File::open(forward_file_path(phase, feed), "at");
  if (!f) return false;
  bool ok = f->puts(line);
  return f->close() && ok;
}

void activity_command(request_run& r, bool inactive) {
  log_debug(inactive ? "\n \376  INACTIVE request found" : "\n \376  ACTIVE request found");
  bool ok = node_change(r, [&](node_record& n) {
    n.set_flags(static_cast<uint16_t>(inactive ? (n.flags() | node_flag_v) : (n.flags() & ~node_flag_v)));
  });
  r.respond_and_log(fmt(msg(ok ? (inactive ? 0xE50B : 0xE50C) : 0xE50D)));
}

// %PASSWORD: the third word of the line is the new password; the second
// is passed over.
void password_command(request_run& r, const std::string& line) {
  log_debug("\n \376  PASSWORD change request found");
  std::vector<std::string> words = blank_words(line);
  if (words.size() < 3) {
    r.respond_and_log(fmt(msg(0xE50A)));
    return;
  }
  std::string password = words[2].substr(0, password_max);
  bool ok = node_change(r, [&](node_record& n) { n.set_password(password); });
  r.respond_and_log(fmt(msg(ok ? 0xE509 : 0xE50D)));
}

void drop_request(request_run& r, const std::string& asked) {
  const std::string tag = printable(asked);
  log_debug("\n \376 Drop Request: %s", tag);
  area_record area;
  lookup_status found = area_find(r.s, asked, area);
  if (found != lookup_status::found) {
    r.respond_and_log(fmt(msg(found == lookup_status::none ? 0xE121 : 0xE130), tag));
    return;
  }
  if (!drops_remove(r.s.store, {area.number()}, {r.req.requester.number()})) {
    r.respond_and_log(fmt(msg(0xE122), tag));
    return;
  }
  r.respond_and_log(fmt(msg(0xE123), tag));
  if (!area.passthru() || !area.active()) return;

  // The last node gone from a pass-through area: the feed need not send it.
  log_debug("\n \376 Checking Passthru area for active status");
  lookup<std::vector<uint16_t>> links = drops_of_area(r.s.store, area.number());
  if (links.failed()) {
    log_continued(r.s, "The links of %s cannot be read; the area stays active\n", area.tag());
    return;
  }
  bool none_linked = links.none() || std::all_of(links.value.begin(), links.value.end(), [](uint16_t n) { return n == 0; });
  if (!none_linked || !forward_append(r.phase, area.feed(), fmt(msg(0xE125), area.tag()))) return;
  if (!area_set_active(r, area, 0)) {
    log_continued(r.s, "The area %s could not be switched inactive\n", area.tag());
    return;
  }
  log_continued(r.s, "Now Inactive passthru, forwarding drop request to feed\n");
}

// An inactive pass-through area: the add goes to the feed's manager, and
// the area is switched active. False when the link is not to be made.
bool forward_add(request_run& r, area_record& area, const std::string& tag) {
  log_debug("\n \376 Inactive Passthru, attempting to forward add request");
  if (area.feed() == 0) {
    r.respond(fmt(msg(0xE129), tag));
    log_debug("\n \376 Area has no feed");
    return false;
  }
  feed_record feed;
  lookup_status st = feed_read(r.s.store, &feed, area.feed());
  if (st == lookup_status::failed) {
    r.respond_and_log(fmt(msg(0xE130), tag));
    return false;
  }
  if (st == lookup_status::none || feed.deleted()) {
    r.respond(fmt(msg(0xE129), tag));
    log_debug("\n \376 Area has invalid feed");
    return false;
  }
  if (feed.processor_type() == 0 || feed.processor_name().empty()) {
    r.respond(fmt(msg(0xE12A), tag));
    log_debug("\n \376 No feed processor information");
    return false;
  }
  if (!forward_append(r.phase, feed.number(), fmt(msg(0xE12C), area.tag()))) {
    r.respond_and_log(fmt(msg(0xE12F), tag));
    return true;
  }
  if (!area_set_active(r, area, 1)) log_continued(r.s, "The area %s could not be switched active\n", area.tag());
  r.respond_and_log(fmt(msg(0xE12D), tag));
  return true;
}

void add_request(request_run& r, const std::string& asked) {
  const std::string tag = printable(asked);
  log_debug("\n \376 Add Request: %s", tag);
  area_record area;
  lookup_status found = area_find(r.s, asked, area);
  if (found == lookup_status::none) {
    r.respond(fmt(msg(0xE126), tag));
    log_continued_text(r.s, fmt(msg(0xE121), tag));
    return;
  }
  if (found == lookup_status::failed) {
    r.respond_and_log(fmt(msg(0xE130), tag));
    return;
  }
  log_debug("\n \376 Checking existing drops");
  lookup<std::vector<uint16_t>> links = drops_of_area(r.s.store, area.number());
  if (links.failed()) {
    r.respond_and_log(fmt(msg(0xE130), tag));
    return;
  }
  const uint16_t me = r.req.requester.number();
  if (links.found() && std::find(links.value.begin(), links.value.end(), me) != links.value.end()) {
    r.respond_and_log(fmt(msg(0xE127), tag));
    return;
  }
  if (area.level() > r.req.requester.level()) {
    r.respond_and_log(fmt(msg(0xE128), tag));
    return;
  }
  if (area.passthru() && !area.active() && !forward_add(r, area, tag)) return;
  // An area without a drop block can hold no link: it gets its block first.
  bool linked = (links.found() || drop_block_add(r.s.store, area.number())) &&
                drops_add(r.s.store, {area.number()}, {me});
  r.respond_and_log(fmt(msg(linked ? 0xE12B : 0xE12E), tag));
}

void subject_options(request_run& r) {
  log_debug("\n \376 Processing subject line options");
  std::vector<std::string> words = blank_words(r.header.subject());
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.size() < 2 || (w[0] != '/' && w[0] != '-')) continue;
    if (const want_entry* e = want_find(w[1], in_subject)) {
      log_debug("%s", e->debug);
      r.req.wanted |= e->bits;
      r.respond(e->response);
    }
  }
}

void body_command(request_run& r, const std::string& line) {
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(line[1])));
  if (const want_entry* e = want_find(letter, in_body)) {
    log_debug("%s", e->debug);
    r.req.wanted |= e->bits;
    r.respond(e->response);
  } else if (letter == 'A') {
    activity_command(r, false);
  } else if (letter == 'I') {
    activity_command(r, true);
  } else if (letter == 'P') {
    password_command(r, line);
  }
}

void body_commands(request_run& r) {
  log_debug("\n \376 Processing MSG body");
  File& f = *r.file;
  while (!f.eof() && !f.error()) {
    std::string line = maint_body_line(netmail_line_get(f));
    if (line.empty() || line[0] == ' ' || line[0] == '\x01') continue;
    if (line.compare(0, 3, "---") == 0) break;
    if (line[0] == '%') {
      if (line.size() > 1 && std::isalpha(static_cast<unsigned char>(line[1]))) body_command(r, line);
      else add_request(r, line);
    } else if (line[0] == '-') {
      drop_request(r, line.substr(1));
    } else {
      add_request(r, line[0] == '+' ? line.substr(1) : line);
    }
  }
}

// Sets the received bit and writes the header back; closes the file.
bool mark_received(request_run& r) {
  log_debug("%s", msg(0xED88));
  r.header.set_attribute(static_cast<uint16_t>(r.header.attribute() | netmail_received));
  bool ok = r.file->seek(0) && r.file->write(r.header.data(), netmail_header::size);
  ok = r.file->close() && ok;
  r.file.reset();
  if (!ok) log_continued(r.s, "The request %s could not be marked received\n", r.path);
  return ok;
}

bool alias_matches(const processor_state& s, const std::string& word) {
  for (int i = 0; i < alias_block::count; ++i) {
    std::string alias = s.store.cfg.aliases.alias(i);
    if (!alias.empty() && equal_nocase(alias, word)) return true;
  }
  return false;
}

// Creates the unknown requester as a node. False when it was refused (the
// error response is sent).
bool node_create(request_run& r) {
  const config_block& c = r.s.store.cfg.config;
  node_record& n = r.req.requester;
  n.set_aka(c.new_node_aka());
  n.set_level(c.new_node_level());
  n.set_flags(c.new_node_flags());
  n.set_send_tic(c.new_node_send_tic());
  n.set_sysop(maint_new_sysop(r.header.from_user()));
  std::optional<std::string> password = maint_new_password(r.header.subject());
  if (password) n.set_password(*password);
  if (!password || node_add(r.s.store, &n) == 0) {
    log_continued_text(r.s, fmt(msg(0xE120), r.req.requester_text));
    if (!password) log_continued(r.s, "The subject gives no password: no node is created without one\n");
    if (maint_send_error(r.s, r.phase, r.req, maint_error::node_not_added)) log_continued(r.s, "Error Response sent\n");
    return false;
  }
  log_continued_text(r.s, fmt(msg(0xE11F), r.req.requester_text));
  maint_send_welcome(r.s, r.phase, r.req);
  return true;
}

// A recognised request: identified, checked, carried out and answered.
void request_carry_out(request_run& r) {
  maint_request& req = r.req;
  lookup<uint16_t> known = node_find_by_address(r.s.store, &req.requester);
  if (known.failed()) {
    log_continued(r.s, "The node records cannot be read: the request is left for the next run\n");
    return;
  }
  if (known.none()) {
    log_continued(r.s, "Node not defined\n");
    if (!r.s.store.cfg.config.new_node_allow()) {
      if (maint_send_error(r.s, r.phase, req, maint_error::unknown_node)) log_continued(r.s, "Error Response sent\n");
      mark_received(r);
      return;
    }
    if (!node_create(r)) {
      mark_received(r);
      return;
    }
  }

  log_debug("\n \376 Validating Node password");
  if (!maint_password_valid(r.header.subject(), req.requester.password())) {
    if (maint_send_error(r.s, r.phase, req, maint_error::wrong_password))
      log_continued(r.s, "Invalid Password, Error response sent\n");
    mark_received(r);
    return;
  }

  req.maint_path = temp_name_in(r.phase.response_dir);
  if (!req.maint_path.empty()) req.maint = File::open(req.maint_path, "wt");
  if (!req.maint) {
    if (!req.maint_path.empty()) file_remove(req.maint_path);
    log_continued(r.s, "The Maint response cannot be created: the request is left for the next run\n");
    return;
  }
  r.respond(fmt(msg(0xE505)));
  subject_options(r);
  body_commands(r);
  mark_received(r);
  maint_send_responses(r.s, r.phase, req);
  if (r.s.store.cfg.config.delete_maint_msgs() && file_remove(r.path)) log_debug("\n \376 Deleting Maint MSG");
}

void message_examine(processor_state& s, const maint_phase& phase, const std::string& path) {
  log_debug(msg(0xED87), path);
  maint_request req;
  request_run r{s, phase, req, path, File::open(path, "r+b"), {}};
  if (!r.file) {
    // A link (never followed: its target is not ours to write), a device or a directory.
    if (errno == ELOOP || errno == ENXIO || errno == EISDIR)
      log_plain(msg(0xE321), path);
    else
      log_debug(msg(0xED83), path);
    return;
  }
  // A file shorter than a header is no request, and is never written.
  if (!r.file->read_exact(r.header.data(), netmail_header::size)) return;
  if (r.header.attribute() & netmail_received) return;
  std::string word = maint_first_word(r.header.to_user(), " @");
  if (word.empty() || !alias_matches(s, word)) return;
  log_debug("\n \376 Message found to defined alias");

  const fido_address dest = r.header.dest(), orig = r.header.orig();
  req.request_aka.set_address(dest);
  lookup_status own = aka_find_by_address(s.store, &req.request_aka);
  if (own == lookup_status::failed) {
    log_stamped(s, "The AKAs cannot be read: %s is left for the next run\n", path);
    return;
  }
  if (own != lookup_status::found) return;
  log_debug("\n \376 Message matches defined AKA\n");

  req.requester.set_address(orig);
  req.requester_text = addr_to_text(orig, true);
  req.own_text = addr_to_text(dest, true);
  req.from_name = fmt(msg(0xE114));
  log_stamped(s, "Maintenance Request received from %s\n", req.requester_text);
  request_carry_out(r);
}

// The message files of the netmail directory in message-number order.
std::vector<std::string> request_files(const std::string& dir) {
  std::vector<DirEntry> found = dir_search(dir + "*.MSG");
  std::stable_sort(found.begin(), found.end(), [](const DirEntry& a, const DirEntry& b) {
    return atoi_prefix(a.name) < atoi_prefix(b.name);
  });
  std::vector<std::string> paths;
  for (const DirEntry& e : found) paths.push_back(dir + e.name);
  return paths;
}

}  // namespace

std::string maint_first_word(std::string_view text, std::string_view separators) {
  size_t at = text.find_first_not_of(separators);
  if (at == std::string_view::npos) return {};
  size_t end = text.find_first_of(separators, at);
  return std::string(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

bool maint_password_valid(std::string_view subject, std::string_view password) {
  std::string word = maint_first_word(subject, " ");
  if (word.empty()) return password.empty();
  return equal_nocase(std::string_view(word).substr(0, password_max), password.substr(0, password_max));
}

std::optional<std::string> maint_new_password(std::string_view subject) {
  std::string word = maint_first_word(subject, " ");
  if (word.empty() || word[0] == '-' || word[0] == '/') return std::nullopt;
  return word.substr(0, password_max);
}

std::string maint_new_sysop(std::string_view from_user) {
  std::string name = maint_first_word(from_user, "@\n").substr(0, sysop_max);
  return name.empty() ? std::string("SYSOP") : name;
}

std::string maint_body_line(std::string line) {
  size_t skip = 0;
  while (skip < line.size() && (line[skip] == '\n' || line[skip] == '\x8D')) ++skip;
  line.erase(0, skip);
  return line;
}

std::string forward_file_path(const maint_phase& phase, uint16_t feed) {
  std::string path = fmt(msg(0xE124), phase.response_dir, feed);
  std::string_view name = std::string_view(path).substr(std::min(path.size(), phase.response_dir.size()));
  if (path.compare(0, phase.response_dir.size(), phase.response_dir) == 0 && forward_file_feed(name) == feed)
    return path;
  // The message file's template gives another name: the one the forwarding looks for.
  return phase.response_dir + fmt("AFIX%04.4X.FWD", feed);
}

std::optional<uint16_t> forward_file_feed(std::string_view name) {
  if (name.size() != 12 || strncasecmp(name.data(), "AFIX", 4) != 0 || strncasecmp(name.data() + 8, ".FWD", 4) != 0)
    return std::nullopt;
  unsigned feed = 0;
  for (char c : name.substr(4, 4)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    feed = feed * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
  }
  return static_cast<uint16_t>(feed);
}

int maint_requests_process(processor_state& s) {
  // Never the current directory's messages, as the road never writes there.
  if (s.store.cfg.config.netmail_dir().find_first_not_of(' ') == std::string::npos) {
    log_plain(msg(0xE326));
    return 1;
  }
  maint_phase phase;
  phase.response_dir = path_join(path_join(work_dir_of(s.store), "$RSP"), "");
  std::string dir = phase.response_dir;
  dir.pop_back();
  ::mkdir(path_resolve(dir).c_str(), 0700);  // it may be there already, with a forward file kept

  log_debug("%s", msg(0xED86));
  PathParts netmail = path_split(s.store.cfg.config.netmail_dir());
  for (const std::string& path : request_files(netmail.drive + netmail.dir)) message_examine(s, phase, path);
  maint_forward_and_cleanup(s, phase);
  return 1;
}

}  // namespace tv
