// The macros of command lines and text templates: one replacement, the
// system macros of responses and announcements, and a whole text file
// expanded in place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tv {

// Replaces the occurrences of `macro` in `text` by `value`, each once:
// the search goes on behind an inserted value, so a value that holds its
// own macro is inserted once. The text stays below `size` bytes (a
// terminating NUL counted): at the first occurrence whose replacement
// would reach `size` it stops and returns false, that occurrence and the
// later ones left as they are. True, with the text unchanged, when the
// macro is empty, equals the value or `size` is 0.
bool macro_replace_all(std::string& text, std::string_view macro, std::string_view value, size_t size);

// What the system macros stand for.
struct system_macro_values {
  std::string sysop;      // @SYSOP@: the sysop's name
  std::string board;      // @BOARDNAME@: the board's name
  std::string address;    // @ADDRESS@: the main address as text
  std::string date;       // @DATE@: "%m-%d-%y" of the cached time
  std::string time;       // @TIME@: "%H:%M" of the cached time
  std::string processor;  // @PROCESSOR@: the program name and version text
};

struct processor_state;

// The values of the run: @SYSOP@ and @BOARDNAME@ PCBOARD.DAT's lines 2 and
// 94 (read once a run; a missing or empty line makes its macro nothing,
// with one debug line), @ADDRESS@ the configuration's main address,
// @DATE@ and @TIME@ the cached current time, @PROCESSOR@ the program name
// and version text of the netmails' PID line.
system_macro_values system_macro_values_of(processor_state& s);

// Replaces "@SYSOP@", "@BOARDNAME@", "@ADDRESS@", "@DATE@", "@TIME@" and
// "@PROCESSOR@" in this order, each over the whole text before the next;
// a replacement that does not fit leaves that macro's remaining
// occurrences in the text. False only when `size` is 0.
bool system_macros_expand(std::string& text, size_t size, const system_macro_values& values);

// The line length that text_file_expand expands at a time (with its line end).
constexpr size_t text_expand_piece = 511;

// Replaces the system macros in the text file at `path` in place, piece
// by piece of at most 511 characters up to and including a line end, each
// within 512 bytes. The expanded copy is written beside the file and
// renamed over it; when the file cannot be read or the copy cannot be
// written the file stays as it was. True when the file was rewritten.
bool text_file_expand(std::string_view path, const system_macro_values& values);

}  // namespace tv
