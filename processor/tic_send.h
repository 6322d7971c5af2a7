// Sending a file to one destination: the copy in the holding directory,
// the outbound TIC written line by line from the message file, and the
// file-attach netmails; the names of outbound TICs and the PATH value.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "lib/fileio.h"
#include "processor/processor_state.h"
#include "processor/tic.h"

namespace tv {

// The PATH value "%s %lu %24.24s GMT": the address, the time as seconds
// since 1970 and its text as UTC ("Fri Jan 01 00:00:00 1999").
std::string path_line_make(std::string_view address, std::time_t t);

// The path "TV%lX.TIC" in `directory` that no file has. The number is the
// low 24 bits of the refreshed clock (0 to FFFFFE: FFFFFF gives 0), and
// goes on from the last number this run handed out when the clock has not
// passed it, stepping by one (FFFFFE is followed by 0) past names taken.
// Empty when every number is taken.
std::string tic_outbound_name(processor_state& s, std::string_view directory);

// The text of the TIC of `record` for its destination, lines ended by
// "\n": the received record's LDESC and unknown lines when it is given
// (else the record's own LDESC), its PATH and SEENBY lines before the
// record's own. A line end inside a value is written as a blank.
std::string tic_text(const tic_record& record, const tic_record* received, bool use_to_line);

// The copy of the record's file in the holding directory.
std::string holding_copy_path(const processor_state& s, const tic_record& record);

enum class holding_status {
  ready,   // the holding directory holds the file (size and CRC as the record says)
  busy,    // it holds another file of that name that a stored netmail still attaches
  failed,  // the copy could not be made
};

// Makes sure the holding directory holds the file at `data_path` (read
// through `source` when given: the file the caller opened and checked)
// under the record's name: a copy already there is taken when its size
// and CRC are the record's, replaced when they differ and no message of
// the netmail directory attaches it, else left alone (busy). The copy
// checked is remembered in holding_ready, so the further receivers of the
// same file are not checked again.
holding_status holding_copy_ensure(processor_state& s, const std::string& data_path, const tic_record& record,
                                   File* source = nullptr);

// Whether a stored message of the netmail directory attaches `path`
// (its subject names it, in any case or as the same file).
bool netmail_attaches(const processor_state& s, const std::string& path);

// Whether message `number` of the netmail directory is a file attach of
// `path` to `to` (an address text): how a send that a stopped run
// announced is found again.
bool netmail_attach_is(const processor_state& s, long number, const std::string& to, const std::string& path);

// What a send asks of the record that carries it: what it shows sent
// already, and a line before and after each write. A false from a begin
// or an end stops the send before its next write.
class send_record {
 public:
  virtual ~send_record() = default;
  // The outbound TIC written for this receiver already, if any.
  virtual std::optional<std::string> tic_written() = 0;
  virtual bool tic_begin(const std::string& path, uint64_t size) = 0;
  virtual bool tic_end() = 0;
  // Whether the attach of the TIC (`tic`) or of the data file is sent.
  virtual bool attach_sent(bool tic) = 0;
  virtual bool attach_begin(bool tic, long number) = 0;
  virtual bool attach_end(bool tic) = 0;
  // The TIC and its attach were taken back, since the file's attach could
  // not be written: both are to be sent again.
  virtual void taken_back() = 0;
  // Why the send stopped, for the log.
  std::string why;
};

// Writes `text` as the outbound TIC exclusively under a new name in the
// directory `dir`, in text mode (CR LF): `path` gets its stored path. A
// name found taken (another run names here too) reads the directory's
// names again and goes on past them. False when no name is left or the
// file cannot be written (nothing is left then).
bool outbound_tic_write(processor_state& s, const std::string& dir, const std::string& text, std::string& path,
                        send_record* record = nullptr);

// Sends the file at `data_path` to the record's `to` address: the holding
// copy (holding_copy_ensure), the TIC of `record` (with the received
// record's lines when given) written as a new outbound TIC whose path goes
// into `name_buffer`, a file-attach netmail for the TIC when `send_tic` is
// set (else the TIC is deleted again, or with `sends` not written at all),
// and one for the copy. With `sends`, what it shows sent is not sent
// again and each write is announced to it. 1 when the data file's attach
// was written; 0 when it was not: no TIC file and no message of this
// call remain, and `sends` has the reason.
int tic_write_send(processor_state& s, const std::string& data_path, const tic_record& record,
                   const tic_record* received, std::string& name_buffer, bool send_tic,
                   send_record* sends = nullptr);

}  // namespace tv
