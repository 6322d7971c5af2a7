// Sending a file to one destination: the copy in the holding directory,
// the outbound TIC written line by line from the message file, and the
// file-attach netmails; the names of outbound TICs and the PATH value.
#pragma once

#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <string_view>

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

// Makes sure the holding directory holds the file at `data_path` under
// the record's name: a copy already there is taken when its size and CRC
// are the record's, replaced when they differ and no message of the
// netmail directory attaches it, else left alone (busy). The copy checked
// is remembered in holding_ready, so the further receivers of the same
// file are not checked again; holding_found tells whether it was there
// already, whole.
holding_status holding_copy_ensure(processor_state& s, const std::string& data_path, const tic_record& record);

// Whether a stored message of the netmail directory attaches `path`
// (its subject names it, in any case or as the same file).
bool netmail_attaches(const processor_state& s, const std::string& path);

// The receivers among `receivers` (address texts) to which the netmail
// directory already holds file attaches of the record's file: of its
// holding copy (`data`), and of an outbound TIC of the same area, file and
// CRC (`tic`). Read when a run meets a file whose sends a stopped run began.
struct attaches_held {
  std::set<std::string> data, tic;
};
attaches_held netmail_attaches_of(const processor_state& s, const tic_record& record,
                                  const std::set<std::string>& receivers);

// Sends the file at `data_path` to the record's `to` address: the holding
// copy (holding_copy_ensure), the TIC of `record` (with the received
// record's lines when given) written as a new outbound TIC whose path goes
// into `name_buffer`, a file-attach netmail for the TIC when `send_tic` is
// set (else the TIC is deleted again), and one for the copy. 1 when the
// data file's attach was written; 0 when nothing was sent (no TIC file and
// no message of this call remain).
int tic_write_send(processor_state& s, const std::string& data_path, const tic_record& record,
                   const tic_record* received, std::string& name_buffer, bool send_tic);

}  // namespace tv
