// The record of one file's distribution, kept for every accepted TIC and
// every hatch from the moment its checks have passed until the file is
// done: what the distribution was decided on, and a line before and after
// each write it makes outside the run, so that a run killed or failing at
// any moment is followed by one that does what is left, once.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/fileio.h"
#include "processor/placement.h"
#include "processor/processor_state.h"
#include "processor/tic.h"
#include "processor/tic_send.h"
#include "store/records.h"

namespace tv {

// Whose record it is: an inbound TIC's or a hatch's.
enum class dist_kind : char { road = 'R', hatch = 'H' };

// One receiver as the distribution was decided, and what its lines show.
struct dist_receiver {
  char mark = 0;         // mark_feed or mark_node
  uint16_t number = 0;   // the feed's or the node's number
  std::string address;   // its address text
  bool send_tic = false;  // a TIC is attached (always for the feed)

  std::string tic_path;   // the outbound TIC of the last intent
  uint64_t tic_size = 0;  // and its size
  bool tic_written = false;
  std::optional<long> tic_msg, data_msg;  // the message numbers of the last intents
  bool tic_msg_sent = false, data_msg_sent = false;
  bool counted = false;  // its node's byte counter has the file
  bool dropped = false;  // deleted, or its number holds another address now

  bool sent() const { return dropped || (data_msg_sent && (!send_tic || tic_msg_sent)); }
};

// The inputs of a hatch, kept whole so that the hatch can be resumed, or
// finished from them when it is hatched again with others.
struct dist_hatch_inputs {
  std::string file_path, desc, replaces, release;
  std::vector<std::string> ldesc;  // the non-empty LDESC lines
  bool operator==(const dist_hatch_inputs& o) const {
    return file_path == o.file_path && desc == o.desc && replaces == o.replaces && release == o.release &&
           ldesc == o.ldesc;
  }
};

// The steps after the sends that a file takes.
struct dist_plan {
  bool count_area = false;   // the area's byte counter
  bool count_total = false;  // total_bytes
  bool place = false;        // placed into the area
  bool record_crc = false;   // recorded in CRC.DAT
};

// What a distribution was decided on.
struct dist_header {
  dist_kind kind = dist_kind::road;
  std::string tic_name;         // the inbound TIC's name as found (road)
  uint64_t tic_dev = 0, tic_ino = 0;
  std::string file;             // the outgoing FILE: the holding copy's name
  std::string data_path;        // the data file as it lay
  uint32_t size = 0;            // as the CRC pass counted it
  uint32_t crc = 0;
  uint32_t length = 0;          // as the file system reported it: the bytes counted
  uint64_t data_dev = 0, data_ino = 0;
  uint32_t date = 0;            // the outgoing DATE
  uint32_t area = 0;            // the area's number; 0 the unknown-area pseudo area
  std::string tag;
  std::string own;              // the own address text: FROM (and a hatch's ORIGIN)
  dist_plan plan;
  std::vector<std::string> path, seenby;  // the outgoing PATH and SEEN-BY as first built
  std::vector<dist_receiver> receivers;   // in the order they are sent to
  dist_hatch_inputs hatch;
};

// The steps after the sends, in the order a file takes them.
enum class dist_step : unsigned char {
  nodes,       // the node counters of the receivers sent to
  area,        // the area's byte counter
  total,       // total_bytes of the configuration
  copy,        // the copy into the area, and the files it replaces
  upload_log,  // the upload-log record
  list,        // the list entry
  announce,    // the lines collected for the announcement
  tic_removed,
  crc,         // the record in CRC.DAT
  count_,
};
constexpr size_t dist_step_count = static_cast<size_t>(dist_step::count_);

// Why a record could not be had.
enum class dist_open { opened, none, held, failed };
// Where a record lies: the stored path the log names, and its Linux path.
struct dist_path {
  std::string stored, linux_path;
};
class distribution;
dist_open distribution_open(const dist_path& path, distribution& d);
bool distribution_create(processor_state& s, const dist_path& path, const dist_header& header, distribution& d);

// One record, open and locked for the run that handles it.
class distribution {
 public:
  distribution() = default;
  ~distribution() { release(); }
  distribution(const distribution&) = delete;
  distribution& operator=(const distribution&) = delete;

  dist_header h;
  struct step_state {
    bool intended = false;
    bool done = false;
    std::vector<std::string> args;  // of the last intent
  };
  std::array<step_state, dist_step_count> steps;
  // The receivers and the values of the last node-counter intent.
  std::vector<std::pair<size_t, uint32_t>> nodes_pending;

  step_state& step(dist_step s) { return steps[static_cast<size_t>(s)]; }
  const step_state& step(dist_step s) const { return steps[static_cast<size_t>(s)]; }
  bool done(dist_step s) const { return step(s).done; }
  const std::string& path() const { return path_.stored; }
  bool open() const { return fd_ >= 0; }

  // Appends whole lines (each ended by "\n"), after the done lines held
  // back, with one write; false when the record cannot be written (the
  // step it announces is then not made).
  bool note(std::string_view lines);
  // The lines held back to go with the next note: done lines, which until
  // then leave the step announced to a run that stops, for the next run to
  // find made.
  std::string& pending() { return pending_; }
  // The intent line of a step with its arguments, and its done line.
  bool intend(dist_step s, const std::vector<std::string>& args);
  void finish(dist_step s);
  // Lets go of the record: it stays for the next run.
  void release();
  // The file is done: the record goes.
  void remove();

 private:
  friend dist_open distribution_open(const dist_path& path, distribution& d);
  friend bool distribution_create(processor_state& s, const dist_path& path, const dist_header& header,
                                  distribution& d);
  dist_path path_;
  int fd_ = -1;          // open for appending, holding the record's lock
  std::string pending_;  // done lines not yet written
};

// The directory of the records: "$DST" in the work directory (the
// program directory when none is set), made at the first record of a run.
std::string distribution_dir(const processor_state& s);
// The record of the inbound TIC of that identity, and of a hatch of `file`
// (its name) into the area of `tag`.
dist_path road_record_path(processor_state& s, uint64_t dev, uint64_t ino);
dist_path hatch_record_path(processor_state& s, std::string_view tag, std::string_view file);

// Opens the record at `path` (never through a link) and takes its lock
// without waiting: held when a running program holds it, failed when it
// cannot be read.
dist_open distribution_open(const dist_path& path, distribution& d);
// Creates the record at `path` whole, with `header`: written into a file
// of the directory that has no name yet and then linked under its name,
// held before it has one. False when it cannot be made (a record of that
// name already there included).
bool distribution_create(processor_state& s, const dist_path& path, const dist_header& header, distribution& d);

// The record's text: the header lines, then the step lines; and its
// reading, a torn last line ignored. Exposed for the tests.
std::string dist_header_text(const dist_header& h);
bool dist_parse(std::string_view text, distribution& d);
// A text as one field of a line: bytes up to blank, "%" and DEL as %XX.
std::string dist_field(std::string_view text);
void dist_field_append(std::string& out, std::string_view text);
std::string dist_unfield(std::string_view text);

// The receivers of a new distribution in the order they are sent to (the
// feed, when it receives, then the nodes), and the PATH and SEEN-BY of
// `out` as they go out: with the feed's address added to SEEN-BY.
void dist_route_fill(dist_header& h, const tic_record& out, const feed_record* feed,
                     const std::vector<node_record>& nodes);

// The outgoing record of a distribution: its PATH, SEEN-BY, FROM, CRC,
// SIZE and DATE from the record, the rest as the caller filled it.
void dist_tic_out_fill(const distribution& d, tic_record& out);

// Sends the file to every receiver not yet sent to: each write of a TIC
// or a netmail announced and then marked in the record, a write that an
// earlier run announced looked for first and taken when found. A receiver
// whose number is deleted or holds another address now is logged and
// dropped; one whose TIC or netmail cannot be written is owed (a log line
// says why). `area_password` is the feed's PW; `nodes`, when given, are
// the receivers' node records as just read (else they are read now). The
// receivers owed.
unsigned dist_send_all(processor_state& s, distribution& d, const tic_record* received,
                       const std::string& area_password, const std::vector<node_record>* nodes = nullptr);

// The byte counters, each added once: the nodes of the receivers sent to
// that have not been counted, the area's, and total_bytes. An add that an
// earlier run announced is taken as made when the counter holds the value
// then read plus the bytes, made now when it still holds that value, and
// taken as made by another program (logged) otherwise. False when the
// counter could not be written now: it is owed (logged).
bool dist_count_nodes(processor_state& s, distribution& d);
bool dist_count_area(processor_state& s, distribution& d);
bool dist_count_total(processor_state& s, distribution& d);

// The placement's steps as the record shows them (placement.h).
class dist_placement_record : public placement_record {
 public:
  dist_placement_record(processor_state& s, distribution& d) : s_(s), d_(d) {}
  bool done(place_step step) override;
  bool begin(place_step step, const std::vector<std::string>& detail) override;
  void end(place_step step) override;
  bool failed() const { return failed_; }

 private:
  processor_state& s_;
  distribution& d_;
  bool failed_ = false;
};

// Removes the inbound TIC at `tic_path` (held by `tic`) as the record's
// step; true when it is gone.
bool dist_tic_remove(processor_state& s, distribution& d, const std::string& tic_path);
// Records the CRC in CRC.DAT once; false (logged) when it cannot be.
bool dist_crc_record(processor_state& s, distribution& d);
// Removes the inbound data file when it is the recorded one (`data`, when
// given, is the file as the run opened it).
void dist_data_remove(processor_state& s, const distribution& d, File* data = nullptr);

// At start: every inbound record whose TIC is gone with its removal
// recorded (or announced and no longer found) and that no running program
// holds is finished, its CRC recorded unless shown done and its data file
// removed only when it is the recorded one; what killed runs left half
// made in the directory is removed.
void distribution_finish_at_start(processor_state& s);

// Removes the directory of the records when it holds none: at the end of
// the inbound phase and of a hatch.
void distribution_dir_tidy(processor_state& s);

// Finishes a record whose TIC is gone: the CRC recorded unless shown
// done, the data file removed only when it is the recorded one (inode,
// size and CRC), and the record removed. False (the record released) when
// the CRC cannot be recorded now.
bool distribution_finish_removed(processor_state& s, distribution& d);

// Logs, as the first line of a resumed file's block, what the earlier run
// (stopped, or failed with something owed) had done by the record `d`: the
// receivers sent to and the steps done after the sends.
void dist_resumed_log(processor_state& s, const distribution& d);

// The files of the holding directory that a record names (the holding
// copy and the outbound TICs), which orphan deletion spares.
std::vector<std::string> distribution_named_files(const processor_state& s);

}  // namespace tv
