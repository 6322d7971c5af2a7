// PCBOARD.DAT: where it lies, reading a line of a text file, and the
// records that the BBS's upload log receives for placed files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/fileio.h"

namespace tv {

// Takes `path` as PCBOARD.DAT's location when given and the file exists
// (1); otherwise forgets any location (0). A path longer than 259
// characters is refused with a log line, never cut.
int pcbdat_set(std::string_view path);
// Searches PCBDAT, then PCBDRIVE + PCBDIR, then the current directory.
int pcbdat_search();
// With a path, pcbdat_set; without, pcbdat_search unless already found.
int pcbdat_ready(std::optional<std::string_view> path = std::nullopt);
// The stored location, searching first when nothing is found yet.
std::optional<std::string> pcbdat_path();
// Forgets the location and the upload-log path (a fresh start).
void pcbdat_reset();

// Line `n` (from 1; 0 counts as 1) of an open text stream, without its
// line feed, read in pieces of at most `size` - 1 characters as fgets
// does (a longer line counts as several). Rewinds first unless
// `no_rewind`. None when the stream ends before line `n`.
std::optional<std::string> text_line_get(File& stream, unsigned n, bool no_rewind, size_t size = 1024);

// Reads line 46 of PCBOARD.DAT as the upload log's path (1), or 0.
int pcb_log_path_load();
// The loaded upload log path, or empty.
std::string pcb_log_path();

// Appends "(kind),name,date,time,file,protocol,number,count" and a line
// feed to the upload log; a missing date, time or protocol gives today
// ("%m-%d-%Y"), now ("%H:%M") and "L". 1 written, 0 otherwise.
int pcb_log_append(const char* kind, const char* name, const char* date, const char* time, const char* file,
                   const char* protocol, int number, unsigned long count);

}  // namespace tv
