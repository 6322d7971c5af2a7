// The inbound road: every TIC of the inbound directory checked, and the
// accepted files sent on, counted, recorded and placed; the rejected TICs
// renamed for their reason, logged and, for four reasons, answered.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "processor/macros.h"
#include "processor/processor_state.h"
#include "processor/routing.h"
#include "processor/tic.h"
#include "store/store_state.h"

namespace tv {

// What becomes of one inbound TIC.
enum class tic_outcome : unsigned char {
  accepted,
  unreadable,           // the TIC is too large or has an over-long line
  missing_file,         // FILE is not a bare name or is not in the inbound directory
  unknown_area,         // no such live area, and unknown areas are not taken
  unknown_sender,       // FROM is neither a feed nor a node
  node_password,        // a node's TIC has the wrong password
  not_hatch_lane,       // a node sent into an area that is not a hatch lane
  no_hatch_permission,  // a node without flag S sent into a hatch lane
  not_area_feed,        // a feed sent into an area whose feed it is not
  area_password,        // a feed's TIC lacks the area's password
  crc_mismatch,
  duplicate,         // its CRC-32 is in the duplicate history
  path_loop,         // this system's address is in its PATH
  placement_failed,  // accepted, but a copy the inbound files wait for was not made
  store_failed,      // a record, index or the TIC itself could not be read
  crc_unreadable,    // the data file could not be read for its CRC-32
  holding_busy,      // the holding directory holds another file of that name, still attached
  holding_failed,    // the copy into the holding directory failed
  held_elsewhere,    // another run is handling the TIC
  tic_link,          // the TIC is a symbolic link, not a file of the inbound directory
  data_link,         // the data file is a symbolic link
  area_is_inbound,   // the area's file directory is the inbound directory
  record_failed,     // its distribution record could not be made or read
  data_changed,      // the data file is not the one its distribution began with
  area_gone,         // the area its distribution began in no longer is
  count_,            // not an outcome: their number
};
constexpr size_t tic_outcome_count = static_cast<size_t>(tic_outcome::count_);

// One log line of an outcome: its message and the arguments it takes, in
// order, one letter each: m the mark, f FILE, a AREA, r FROM, t the TIC's
// path, w what failed.
struct outcome_line {
  uint16_t number = 0;  // 0: no line
  const char* args = "";
};

// What an outcome does with the TIC.
struct outcome_action {
  tic_outcome outcome;
  const char* extension;  // the TIC's new extension; null: it keeps its name
  char mark;              // the mark of its stamped line, 0 for none
  outcome_line stamped;
  std::array<outcome_line, 2> continued;
  int response;    // the reason (1 to 4) of the unauthorized-file response, 0 none
  bool duplicate;  // "kept" or, with Kill Duplicates, "deleted" with the data file
};

// The outcomes in the order of tic_outcome (checked when it is built).
extern const std::array<outcome_action, tic_outcome_count> tic_outcomes;
const outcome_action& outcome_action_of(tic_outcome outcome);

// Runs tic_process on every "*.TIC" of the inbound directory, in name
// order; a directory that cannot be read is logged with the error. 1.
int inbound_tics_process(processor_state& s);

// Checks and handles the TIC at `tic_path`: accepted and distributed,
// renamed for its reason, or left for the next run (with a log line) when
// something it needs cannot be read or made. The TIC is locked while it is
// handled; one that another run holds is skipped. An accepted TIC gets a
// distribution record once every check has passed; a TIC that has one is
// resumed from it, not checked again, and only what the record does not
// show done is done; what cannot be sent or counted now is owed, and the
// TIC stays with its record for the next run. 1 when the TIC was handled;
// 0 when the path is empty or the TIC is gone or held elsewhere, or memory
// ran out (the TIC stays).
int tic_process(processor_state& s, const std::string& tic_path);

// Sends the "Unauthorized File Response" netmail for reason 1 to 4 to the
// TIC's sender: the configured response file with its macros expanded,
// the rejected file and the reason, and the signature. Nothing when the
// reason is 0, the file does not exist or the sender has no address.
void unauthorized_response_send(processor_state& s, const tic_record& received, int reason);

// `path` with its extension replaced by `extension` (".FIL").
std::string path_change_extension(std::string_view path, std::string_view extension);


}  // namespace tv
