// The file processor's program-wide state: one object that the entry
// creates and hands to every job.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_set>

#include "lib/environment.h"
#include "lib/fileio.h"
#include "lib/messages.h"
#include "lib/netmail.h"
#include "lib/pcboard.h"
#include "processor/dup_history.h"
#include "processor/tic.h"
#include "store/records.h"
#include "store/store_state.h"

namespace tv {

// run_options bits (the data store's word).
enum : uint32_t {
  run_start = 0x21,            // the value before the options are read
  run_hatch = 0x02,            // -! in any form
  run_accounting = 0x04,       // -A
  run_clear_counters = 0x08,   // -E
  run_debug = 0x30,            // -D; 0x20 is set from the start as well
  run_debug_lines = 0x10,      // the debug flag itself
  run_interactive_hatch = 0x40 // -! without @
};

// TOLVAN.LOG while it is open.
struct log_state {
  FilePtr stream;
  bool is_new = false;  // the file did not exist when it was opened
  unsigned block_depth = 0;  // open log_blocks: lines are gathered, not written
  std::string block;         // the lines gathered for the block
  bool open() const { return stream != nullptr; }
};

// The handles of the processor's windows (0 while closed).
struct processor_windows {
  int desktop = 0;
  int bottom_line = 0;
  int version = 0;
  int log = 0;
  int status = 0;
};

// The upload test's work directory and lists (processor/uptest.h).
// The sysop's and the board's names (@SYSOP@, @BOARDNAME@), read from
// PCBOARD.DAT at their first use in a run.
struct installation_names {
  bool loaded = false;
  std::string sysop, board;
};

struct uptest_state {
  bool ready = false;   // the work directory and the list paths exist
  bool listed = false;  // at least one file was listed in this run
  std::string dir;      // work_dir + "$TST" with its separator
  std::string all_list, files_list, lists_list;  // TVTST.LST, TVTS1.LST, TVTS2.LST
};

// The announcements' work directory and targets (processor/announce.h).
struct announce_state {
  bool ready = false;        // the run's collection and its ALIST.DAT exist
  bool header_used = false;  // ANNOUNCE.HDR heads every announcement
  bool failure_logged = false;  // the line about a work directory that cannot be made
  uint32_t next_list_number = 1;
  std::string root;        // work_dir + "$ANN" with its separator: every run's collections
  std::string dir;         // the run's own collection, root + "C<n>", with its separator
  std::string cmp_dir;     // dir + "$CMP" with its separator
  std::string alist_path;  // dir + "ALIST.DAT"
  FilePtr owner;           // dir + "OWNER", locked while the run holds the collection
};

struct processor_state {
  // The configuration blocks, the data files' paths and run_options. The
  // configuration file's path (config_path: TOLVAN.CFG of the program
  // directory, or the -c value) is store.paths.config.
  store_state store;

  // The program file's path split as DOS splits it; program_dir is the
  // directory the data files lie in (with its separator).
  std::string program_drive, program_dir, program_name, program_ext;
  bool os2_named = false;  // the base name is TOLVAN2 (in any case)
  int os_type = 0;         // os_detect's answer at start, the run's only copy

  std::string log_path, help_path, crc_dat_path, report_path;
  std::string announce_hdr_path;  // empty when ANNOUNCE.HDR does not exist

  // -D was given: log_debug writes. Kept only as its bit of run_options.
  bool debug_mode() const { return (store.run_options & run_debug_lines) != 0; }
  bool counters_changed = false;

  // The cached current time; changed only by now_refresh.
  std::time_t now_time = 0;
  std::tm now_local{};

  log_state log;
  processor_windows windows;

  // The run's netmail writer (processor/mail.h), made at its first use.
  std::optional<netmail_writer> netmail;
  // The upload test of the placed files.
  uptest_state uptest;
  // The announcements of the placed files.
  announce_state announce;

  // The temporary-directory override (the announcements' work directory);
  // installed for temp_name during the run.
  temp_override temp_dir;
  // PCBOARD.DAT (-P, the configuration or the search) and its upload log.
  pcboard_location pcboard;
  // TV_SM.HLP as found at start; installed for msg_text_get during the run.
  message_file messages;
  installation_names installation;

  // The road of a file: the work records of the inbound TICs and the
  // hatches, which fill them the same way. Each step that uses one reads
  // it first; they keep their contents from one file to the next.
  area_record area_work;  // the file's area, or the unknown-area pseudo area
  feed_record feed_work;  // the sender as a feed, later the area's feed
  node_record node_work;  // the sender as a node, later each linked node
  aka_record aka_work;    // the own address used for the area
  tic_record tic_out;     // the outgoing TIC
  std::string data_path;  // the data file as it lies (the whole path)
  std::string tic_name;   // the renamed TIC, or the last outbound TIC written
  // The holding-directory copy that has been checked or made for the
  // file on its way now; every receiver of that file is sent this copy.
  std::string holding_ready;
  // The holding directory as this run knows it: read once, then kept up
  // to date with what the run creates there, so that naming and copying
  // never read the directory for each receiver.
  struct holding_index {
    std::string dir;        // the directory text it was read for
    std::string linux_dir;  // its Linux path, with a trailing "/"
    std::unordered_set<std::string> names;  // lower-cased
  };
  std::optional<holding_index> holding;
  // The lines of the last outbound TIC written that every destination of
  // its file shares, and the records they were made from.
  struct outbound_tic_text {
    bool valid = false;
    tic_record record, received;
    bool has_received = false;
    std::string head, middle;
  };
  outbound_tic_text last_tic_text;
  // The directory of the distribution records (processor/distribution.h):
  // its stored and Linux paths, resolved once, and whether this run has
  // made sure it exists.
  struct distribution_dir_state {
    std::string stored, linux_dir;
    bool made = false;
  };
  distribution_dir_state dist_dir;
  // The inbound directory's device and inode, taken at the first TIC that
  // is checked against an area's directory.
  std::optional<std::pair<uint64_t, uint64_t>> inbound_identity;
  // The last outbound TIC number handed out this run, so that a run names
  // on from it instead of stepping past its own names again.
  std::optional<uint32_t> tic_number_last;
  // CRC.DAT, read at its first use.
  std::optional<crc_history> dup_history;
  // total_bytes: what this run added, written back as an addition to the
  // value on disk so that runs that overlap lose no count. Clearing the
  // counters (-E) writes 0 to the file at once, under the same lock.
  uint32_t total_bytes_added = 0;
};

// Fills the program's own paths from argv[0]: its split parts, the data
// files' paths in its directory, and the os2_named flag.
void program_paths_set(processor_state& s, const std::string& argv0);

// Sets now_time to the current time and now_local to its local form.
void now_refresh(processor_state& s);

// The run's duplicate history (CRC.DAT of the program directory).
crc_history& run_dup_history(processor_state& s);

// Adds `bytes` to total_bytes in memory and to this run's own count, and
// marks the counters changed.
void total_bytes_add(processor_state& s, uint32_t bytes);

}  // namespace tv
