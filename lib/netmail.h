// Stored netmail messages (FTS-0001 *.MSG files): the 190-byte header,
// the writer with its control lines, message numbers, and the line reader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/address.h"
#include "lib/fileio.h"

namespace tv {

// Attribute bits of the header.
enum : uint16_t {
  netmail_private = 0x0001,
  netmail_crash = 0x0002,
  netmail_received = 0x0004,
  netmail_file_attached = 0x0010,
  netmail_kill_sent = 0x0080,
  netmail_local = 0x0100,
  netmail_hold = 0x0200,
};

// The highest message number handed out.
constexpr long netmail_number_max = 99999999;

struct netmail_header {
  std::string from_user;  // at most 35 characters
  std::string to_user;    // at most 35
  std::string subject;    // at most 71; a file attach's full path
  std::string date_time;  // "%d %b %y  %H:%M:%S"
  uint16_t times_read = 0, dest_node = 0, orig_node = 0, cost = 0, orig_net = 0, dest_net = 0, dest_zone = 0,
           orig_zone = 0, dest_point = 0, orig_point = 0, reply_to = 0, attribute = 0, next_reply = 0;
};

constexpr size_t netmail_header_size = 190;
using netmail_header_bytes = std::array<uint8_t, netmail_header_size>;

// The header as stored: little-endian, character fields NUL-terminated
// and NUL-filled, texts cut to their fields.
netmail_header_bytes netmail_header_encode(const netmail_header& header);
// Reads a stored header from `bytes` (netmail_header_size of them).
netmail_header netmail_header_decode(const uint8_t* bytes);

// Fills `header` anew: names and subject, the date and time of now in
// local time, origin and destination parsed from their address texts,
// and the numbers as given.
void netmail_header_fill(netmail_header& header, std::string_view from_user, std::string_view to_user,
                         std::string_view subject, std::string_view origin_text, std::string_view destination_text,
                         uint16_t attribute, uint16_t times_read = 0, uint16_t reply_to = 0, uint16_t next_reply = 0,
                         uint16_t cost = 0);

// The next message number of the netmail directory of `directory_path`
// (a directory ending in a separator, or any file path inside it): one
// more than the highest number among its *.msg names in any case (a name
// that is not a number counts as 0), 0 when it has none. Sets `out_path`
// to the directory text and "N.msg". -1 when the number would exceed
// netmail_number_max.
long netmail_next_number(std::string_view directory_path, std::string& out_path);

// Writes one new message into the directory of `directory_path`: the
// header, the control lines INTL, TOPT, FMPT, MSGID, PID (when `pid_text`
// is not empty) and FLAGS (`flags_text`, "DIR" when empty), the lines of
// the text file `body_path` (when not empty) with CR line ends, and a NUL.
// The message is written whole under a temporary name and then takes the
// next free number, so a mailer never sees it half-written and two
// writers never replace each other's message. 1 when written; 0 otherwise,
// leaving no file behind.
int netmail_write(std::string_view body_path, const netmail_header& header, std::string_view directory_path,
                  std::string_view pid_text, std::string_view flags_text);

// The next line of message text from `stream`: the bytes up to the next
// CR (which is dropped), at most `size` - 1 of them, so a longer line
// comes in pieces. Only CR ends a line; the text is what a C caller sees,
// up to a NUL byte within it. Empty at the end of the stream.
std::string netmail_line_get(File& stream, size_t size = 256);

// Writes `text` and one CR. 0 when the stream is in error after the write.
int netmail_line_put(std::string_view text, File& stream);

}  // namespace tv
