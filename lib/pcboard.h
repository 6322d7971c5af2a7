// PCBOARD.DAT: where it lies, reading a line of a text file, and the
// records that the BBS's upload log receives for placed files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/fileio.h"

namespace tv {

// Where PCBOARD.DAT lies and the upload log it names: facts of one run,
// owned by the program's state. A fresh object knows nothing.
struct pcboard_location {
  std::string pcbdat;  // PCBOARD.DAT's path, as found or given
  bool found = false;
  bool given = false;  // a -P path named an existing PCBOARD.DAT
  std::string upload_log;  // line 46 of PCBOARD.DAT
  bool upload_log_loaded = false;
};

// Takes `path` as PCBOARD.DAT's location when given and the file exists
// (1); otherwise forgets any location (0). A path longer than 259
// characters is refused with a log line, never cut.
int pcbdat_set(pcboard_location& pcb, std::string_view path);
// Searches PCBDAT, then PCBDRIVE + PCBDIR, then the current directory; a
// candidate longer than 259 characters is refused with a log line.
int pcbdat_search(pcboard_location& pcb);
// With a path, pcbdat_set; without, pcbdat_search unless already found.
int pcbdat_ready(pcboard_location& pcb, std::optional<std::string_view> path = std::nullopt);
// The stored location, searching first when nothing is found yet.
std::optional<std::string> pcbdat_path(pcboard_location& pcb);

// Line `n` (from 1; 0 counts as 1) of an open text stream, without its
// line feed, read in pieces of at most `size` - 1 characters as fgets
// does (a longer line counts as several). Rewinds first unless
// `no_rewind`. None when the stream ends before line `n`.
std::optional<std::string> text_line_get(File& stream, unsigned n, bool no_rewind, size_t size = 1024);

// Reads line 46 of PCBOARD.DAT as the upload log's path (1), or 0.
int pcb_log_path_load(pcboard_location& pcb);
// The loaded upload log path, or empty.
std::string pcb_log_path(const pcboard_location& pcb);

// Appends "(kind),name,date,time,file,protocol,number,count" and a line
// feed to the upload log; a missing date, time or protocol gives today
// ("%m-%d-%Y"), now ("%H:%M") and "L", both from one reading of the clock.
// 1 written, 0 otherwise.
int pcb_log_append(pcboard_location& pcb, const char* kind, const char* name, const char* date, const char* time,
                   const char* file, const char* protocol, int number, unsigned long count);

}  // namespace tv
