// The system manager's program-wide state: one object that the entry
// creates and hands to the screens, the forms and the editors.
#pragma once

#include <cstdint>
#include <string>

#include "lib/fileio.h"
#include "lib/messages.h"
#include "lib/pcboard.h"
#include "store/store_state.h"

namespace tv {

// run_options bits of the system manager.
enum : uint32_t {
  sm_run_start = 0x01,  // the value before the options are read
  sm_run_debug = 0x10,  // -D: debug lines
  sm_run_log = 0x20,    // -L or -D: the log file
};

// The handles of the manager's own windows (0 while closed).
struct sm_windows {
  int desktop = 0;
  int status = 0;
  int title = 0;
};

// The BBS's conference files as located at the first conference look-up:
// the ".@@@" and ".ADD" paths (DOS texts built from line 31 of
// PCBOARD.DAT), the ".@@@" record size and whether both were found.
struct conference_files {
  std::string conf_path, add_path;
  uint16_t record_size = 0;
  bool located = false;
};

// How the last list of one kind ended when it gave nothing: left with Esc,
// or its file could not be read (an error window has named it). Neither:
// it had nothing to list, or nothing was tagged.
struct pick_flags {
  bool escaped = false;
  bool failed = false;
};

struct sm_state {
  // The configuration blocks, the data files' paths (config_path is
  // store.paths.config: TOLVAN.CFG of the program directory or the -c
  // value), run_options and the record-file headers.
  store_state store;

  // The program file's path split as DOS splits it; program_dir is the
  // directory the data files lie in (with its separator).
  std::string program_drive, program_dir, program_name, program_ext;
  bool os2_named = false;  // the base name is TV_SM2 (in any case)
  int os_type = 0;

  std::string log_path, help_path;  // TV_SM.LOG and TV_SM.HLP beside the program

  bool debug_mode() const { return (store.run_options & sm_run_debug) != 0; }
  bool kit_running = false;
  // A configuration form was accepted: the status line's mark, and the
  // save question when the program is left.
  bool config_modified = false;
  // total_bytes as it was read or created at start; a save keeps the
  // file's own count unless the operator changed this one.
  uint32_t total_bytes_loaded = 0;

  sm_windows windows;
  FilePtr log;  // TV_SM.LOG while it is open

  // The AKA number remembered while the cursor stands in an AKA field of
  // any form (0: no AKA field is active), and that field's number.
  uint16_t aka_field_value = 0;
  int aka_field_number = 0;

  // The feed number remembered while the cursor stands in a pick-only
  // Feed field of the area, NA-import or re-assignment forms
  // (feed_field_active), and that field's number.
  uint16_t feed_field_value = 0;
  bool feed_field_active = false;
  int feed_field_number = 0;
  // The cursor stands in a DOSDir, BBSDir or MsgFile field: F2 looks up a
  // conference.
  bool conference_lookup_armed = false;
  // The NA-import form is open: the shared field hooks show its prompts.
  bool na_form_active = false;
  // The re-assignment's job while it runs: 1 to 8 (group, level, feed,
  // AKA; odd: one value changed to another, even: the tagged areas).
  int reassign_mode = 0;

  // PCBOARD.DAT (the configuration's path, else the search) and the
  // conference files it names, found when a conference is first looked up.
  pcboard_location pcboard;
  conference_files cnames;

  // The feed, node and area lists' ends.
  pick_flags feed_pick_flags, node_pick_flags, area_pick_flags;

  // TV_SM.HLP as found at start; installed for msg_text_get during the run.
  message_file messages;

  // What the console gets once the screen is given back at the end of the
  // run (sm_main prints it): the line of a message file found nowhere, and
  // the start-up's lines when the start failed (3 or 5).
  std::string console_after;
  // While set, the plain log lines and the start-up window's texts are
  // kept in startup_lines as well (whether or not the log is open).
  bool startup_recording = false;
  std::string startup_lines;
};

// Fills the program's own paths from argv[0]: its split parts, the data
// files', the log's and the help file's paths in its directory, and the
// os2_named flag.
void sm_paths_set(sm_state& s, const std::string& argv0);

}  // namespace tv
