// Parsing stored netmail back into header, control lines and body.
#include "tests/support/msg_reader.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "tests/support/test_support.h"

namespace tv::test {

// Cuts the bytes of a stored netmail into header, control lines and body, and searches the result.
// msgs_in selects files by name and passes each path to msg_read, which loads the file for
// msg_parse. The cuts depend on order: the control lines start right behind the fixed-size header,
// and the body starts where they stop.
std::optional<std::string> stored_msg::kludge(std::string_view name) const {
  for (const std::string& line : control) {
    std::string_view l = line;
    if (l.substr(0, name.size()) != name) continue;
    l.remove_prefix(name.size());
    // A longer name with the same beginning matches none of the three forms: looking for "MSG" in
    // "MSGID: 1" leaves "ID: 1", and the search goes on.
    if (l.substr(0, 2) == ": ") return std::string(l.substr(2));
    if (l.substr(0, 1) == " ") return std::string(l.substr(1));
    if (l.empty()) return std::string();
  }
  return std::nullopt;
}

std::vector<std::string> stored_msg::body_lines() const {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < body.size()) {
    size_t cr = body.find('\r', at);
    if (cr == std::string::npos) cr = body.size();
    lines.push_back(body.substr(at, cr - at));
    // "a\r\rb" gives "a", "" and "b", while "a\r" gives only "a", because the loop ends once `at`
    // reaches the size.
    at = cr + 1;
  }
  return lines;
}

std::optional<stored_msg> msg_parse(const std::string& bytes) {
  if (bytes.size() < netmail_header::size) return std::nullopt;
  stored_msg m;
  std::memcpy(m.header.data(), bytes.data(), netmail_header::size);
  size_t at = netmail_header::size;
  while (at < bytes.size() && bytes[at] == '\x01') {
    size_t cr = bytes.find('\r', at);
    if (cr == std::string::npos) break;  // not a control line: left in the body
    // With the 0x01 at 200 and the CR at 210, the nine bytes 201 to 209 are kept.
    m.control.push_back(bytes.substr(at + 1, cr - at - 1));
    at = cr + 1;
  }
  size_t nul = bytes.find('\0', at);
  m.body = bytes.substr(at, nul == std::string::npos ? std::string::npos : nul - at);
  m.nul_ended = nul != std::string::npos && nul + 1 == bytes.size();
  return m;
}

std::optional<stored_msg> msg_read(const std::string& path) {
  if (!exists(path)) return std::nullopt;
  return msg_parse(read_file(path));
}

std::map<long, stored_msg> msgs_in(const std::string& dir) {
  std::map<long, stored_msg> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string stem = e.path().stem().string();
    // Nine digits at most keep std::stol in range even where long has 32 bits.
    if (!e.is_regular_file() || strcasecmp(e.path().extension().c_str(), ".msg") != 0 || stem.empty() ||
        stem.size() > 9 || !std::all_of(stem.begin(), stem.end(), [](unsigned char c) { return std::isdigit(c); }))
      continue;
    std::optional<stored_msg> m = msg_read(e.path().string());
    if (!m) {
      ADD_FAILURE() << e.path() << " is too short for a netmail header";
      continue;
    }
    // emplace keeps an entry already there: of 1.msg and 01.msg, the one listed first stays as
    // message 1.
    out.emplace(std::stol(stem), std::move(*m));
  }
  return out;
}

}  // namespace tv::test
