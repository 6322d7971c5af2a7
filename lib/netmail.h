// Stored netmail messages (FTS-0001 *.MSG files): the 190-byte header,
// the writer with its control lines and message numbers, and the line reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/address.h"
#include "lib/fileio.h"
#include "lib/random.h"
#include "lib/record_bytes.h"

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

// netmail_header (190 bytes, little-endian; texts NUL-terminated, NUL-filled):
//   0 char[36] from_user    36 char[36] to_user     72 char[72] subject
// 144 char[20] date_time   164 u16 times_read      166 u16 dest_node
// 168 u16 orig_node        170 u16 cost            172 u16 orig_net
// 174 u16 dest_net         176 u16 dest_zone       178 u16 orig_zone
// 180 u16 dest_point       182 u16 orig_point      184 u16 reply_to
// 186 u16 attribute        188 u16 next_reply
struct netmail_header : record_bytes<190> {
  TV_REC_TEXT(from_user, 0, 36)
  TV_REC_TEXT(to_user, 36, 36)
  TV_REC_TEXT(subject, 72, 72)  // a file attach's full path
  TV_REC_TEXT(date_time, 144, 20)  // "%d %b %y  %H:%M:%S"
  TV_REC_U16(times_read, 164)
  TV_REC_U16(dest_node, 166)
  TV_REC_U16(orig_node, 168)
  TV_REC_U16(cost, 170)
  TV_REC_U16(orig_net, 172)
  TV_REC_U16(dest_net, 174)
  TV_REC_U16(dest_zone, 176)
  TV_REC_U16(orig_zone, 178)
  TV_REC_U16(dest_point, 180)
  TV_REC_U16(orig_point, 182)
  TV_REC_U16(reply_to, 184)
  TV_REC_U16(attribute, 186)
  TV_REC_U16(next_reply, 188)

  fido_address orig() const { return {orig_zone(), orig_net(), orig_node(), orig_point()}; }
  fido_address dest() const { return {dest_zone(), dest_net(), dest_node(), dest_point()}; }
  void set_orig(const fido_address& a) {
    set_orig_zone(a.zone);
    set_orig_net(a.net);
    set_orig_node(a.node);
    set_orig_point(a.point);
  }
  void set_dest(const fido_address& a) {
    set_dest_zone(a.zone);
    set_dest_net(a.net);
    set_dest_node(a.node);
    set_dest_point(a.point);
  }
};
static_assert(sizeof(netmail_header) == 190, "the stored header is 190 bytes");
constexpr size_t netmail_header_size = netmail_header::size;

// What the sender of a message gives; the writer dates it.
struct netmail_fields {
  std::string from, to;  // at most 35 characters each are kept
  std::string subject;   // at most 71; a file attach's full path
  fido_address orig, dest;
  uint16_t attribute = 0;
  uint16_t cost = 0, reply_to = 0, next_reply = 0, times_read = 0;
};

// The date text of a header for `t` in local time: "04 Mar 99  09:05:03".
std::string netmail_date_text(std::time_t t);

// A zeroed header holding `fields`, dated `t`.
netmail_header netmail_header_make(const netmail_fields& fields, std::time_t t);

// Fills `header` anew from texts: names and subject, the date and time of
// now, origin and destination parsed from their address texts, the
// numbers as given.
void netmail_header_fill(netmail_header& header, std::string_view from_user, std::string_view to_user,
                         std::string_view subject, std::string_view origin_text, std::string_view destination_text,
                         uint16_t attribute, uint16_t times_read = 0, uint16_t reply_to = 0, uint16_t next_reply = 0,
                         uint16_t cost = 0);

// The body of a message: none, the lines of a text file, or text. Either
// way each line feed (or CR LF) is written as CR.
struct netmail_body {
  enum class kind { none, file, text };
  kind what = kind::none;
  std::string value;  // the file's path, or the text
  static netmail_body from_file(std::string path) { return {kind::file, std::move(path)}; }
  static netmail_body from_text(std::string text) { return {kind::text, std::move(text)}; }
};

// Writes the messages of one run into one netmail directory. It reads the
// directory's names once, for the highest number (names above
// netmail_number_max left out), and numbers on from its own count; once
// the next number would exceed netmail_number_max it takes the lowest free
// numbers instead. A number found taken (another writer's) reads them
// again. A
// message is written whole into a file of the directory that has no name
// yet (on a file system that cannot make one: under a temporary name) and
// then linked, never over an existing file, under its number, so a mailer
// never sees half a message, two writers never replace each other's, and
// a run that is killed leaves no half-written file behind.
class netmail_writer {
 public:
  // Called with the number a message is about to be linked under, before
  // each try: false stops the write (nothing is left behind then).
  using link_notice = std::function<bool(long number)>;

  // `directory_path`: the netmail directory, ending in a separator, or
  // any file path inside it. `serials`: the source of the MSGID serials,
  // the program's own when null; it is seeded once, with the time of the
  // first message.
  explicit netmail_writer(std::string_view directory_path, RandomSource* serials = nullptr);

  // Writes one message, dated now: the header, the control lines INTL,
  // TOPT, FMPT, MSGID, PID (when `pid_text` is not empty) and FLAGS
  // (`flags_text`, "DIR" when empty), the body and a NUL. The path written
  // (the directory text and "N.msg"); none when no number is free (logged,
  // errno ENOSPC), the body file cannot be read or the message cannot be
  // written, leaving no file behind.
  std::optional<std::string> write(const netmail_fields& fields, const netmail_body& body, std::string_view pid_text,
                                   std::string_view flags_text, const link_notice& notice = {});
  // The same with a header as the caller filled it.
  std::optional<std::string> write(const netmail_header& header, const netmail_body& body, std::string_view pid_text,
                                   std::string_view flags_text, const link_notice& notice = {});

 private:
  void scan(long at_least);
  // The number to give the next message: one more than the highest while
  // that stays within netmail_number_max, then the lowest free one; -1
  // when none is free.
  long number_to_try();
  void number_used(long n);
  bool publish(const std::string& bytes, std::string& out_path, const link_notice& notice);

  std::string prefix_;     // the directory as given, ready for a name
  std::string linux_dir_;  // resolved at each scan
  std::vector<long> taken_;  // the numbers found at the last scan and written since, sorted
  long next_ = 0;
  bool wrapped_ = false;   // the highest number is used: free numbers are taken, lowest first
  long free_from_ = 0;     // where the search for a free number goes on
  bool scanned_ = false;
  unsigned temp_serial_ = 0;  // of the temporary name, as the failure seam knows it too
  bool unnamed_files_ = true;  // the directory takes files without a name (O_TMPFILE)
  RandomSource* serials_;
};

// The next message number of the netmail directory of `directory_path`
// (a directory ending in a separator, or any file path inside it): one
// more than the highest number up to netmail_number_max among its *.msg
// names in any case (a name that is not a number counts as 0), 0 when it
// has none; when that would exceed netmail_number_max, the lowest number
// that no name holds. Sets `out_path` to the directory text and "N.msg".
// -1 when no number is free.
long netmail_next_number(std::string_view directory_path, std::string& out_path);

// One message with a header the caller filled, numbered one more than the
// highest number present; `body_path` empty for no body. 1 when written,
// 0 otherwise. It reads the directory for every message: a run that
// writes many keeps one netmail_writer instead.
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
