// Area-maintenance requests by netmail: a message to one of the system's
// aliases at one of its AKAs is identified, checked and carried out on the
// node, area and link records, and the commands for the feeds go into
// forward files. The replies and the forwarding are in responses.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/fileio.h"
#include "processor/processor_state.h"
#include "store/records.h"

namespace tv {

// The extra responses a request asks for.
enum maint_wanted : unsigned {
  want_linked = 0x01,
  want_unlinked = 0x02,
  want_help = 0x04,
  want_billing = 0x08,
};

// What the phase keeps from its start to its clean-up.
struct maint_phase {
  // work_dir + "$RSP" and a separator: the response texts and the forward
  // files of the run.
  std::string response_dir;
};

// One request, from its recognition to its last response.
struct maint_request {
  node_record requester;         // the origin; the node's record once known
  aka_record request_aka;        // the destination, one of the system's AKAs
  std::string requester_text;    // the origin with its point written: 1:234/56.0
  std::string own_text;          // the destination, the same way
  std::string from_name;         // the sender name of every response (0xE114)
  unsigned wanted = 0;           // maint_wanted bits
  std::string maint_path;        // the Maint response text
  FilePtr maint;                 // open while the options and commands are read
};

// Runs the whole phase: every request of the netmail directory in
// message-number order, then the forwarding and the clean-up. 1 when it ran.
int maint_requests_process(processor_state& s);

// The first word of `text`: leading separators skipped, up to the next
// separator or the end.
std::string maint_first_word(std::string_view text, std::string_view separators);

// The password test: the subject's first blank-separated word and the
// node's password, each cut to 8 characters, equal without regard to
// case; or no word at all and an empty password.
bool maint_password_valid(std::string_view subject, std::string_view password);

// The password a new node gets from its request's subject: the first
// blank-separated word cut to 8 characters, none when there is no word
// or the word is an option (it begins with "-" or "/").
std::optional<std::string> maint_new_password(std::string_view subject);

// The sysop name a new node gets from the request's From-name: the text up
// to its first "@" or line feed (leading ones skipped), at most 24
// characters, "SYSOP" when that leaves nothing.
std::string maint_new_sysop(std::string_view from_user);

// The body line as the commands see it: line feeds and soft returns
// (0x8D) at its start dropped, so a body written with CR LF reads as one
// written with CR.
std::string maint_body_line(std::string line);

// The forward file of feed `feed` in the phase's directory (message
// 0xE124), and the feed number back from a found name: only a name of
// exactly "AFIX", four hexadecimal digits and ".FWD" (in any case) gives one.
std::string forward_file_path(const maint_phase& phase, uint16_t feed);
std::optional<uint16_t> forward_file_feed(std::string_view name);

}  // namespace tv
