// Stored netmail read back for tests: the header, the control lines and
// the body of one *.msg file, and the messages of a directory by number.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/netmail.h"

namespace tv::test {

struct stored_msg {
  netmail_header header;
  std::vector<std::string> control;  // "INTL 2:201/100 1:234/56": without the 0x01 and the CR
  std::string body;                  // the bytes after the control lines, up to the NUL
  bool nul_ended = false;            // the NUL is there and is the file's last byte

  // What follows "NAME " or "NAME: " in the first control line NAME.
  std::optional<std::string> kludge(std::string_view name) const;
  // The body cut at each CR; a last piece without CR counts as a line.
  std::vector<std::string> body_lines() const;
};

// None when `bytes` is shorter than a header.
std::optional<stored_msg> msg_parse(const std::string& bytes);
std::optional<stored_msg> msg_read(const std::string& path);

// The messages of `dir` named "N.msg" (the extension in any case) by N; a
// file too short for a header is a test failure.
std::map<long, stored_msg> msgs_in(const std::string& dir);

}  // namespace tv::test
