// Archive types: detection by extension, by the signature at a file's
// start or of a self-extractor inside a program file; the configured
// archiver command and run-in-window switch of a type; the archive macros.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/config.h"

namespace tv {

// archive_type: 0 unknown, 1 to 8 a kind on the DOS set of archivers,
// the kind + 20 on the OS/2 set.
enum : int {
  archive_unknown = 0,
  archive_arc = 1,
  archive_arj = 2,
  archive_lha = 3,
  archive_pak = 4,
  archive_rar = 5,
  archive_sqz = 6,
  archive_zip = 7,
  archive_zoo = 8,
};
constexpr int archive_os2_set = 20;

// The kind of the file at `path` (a stored path text), + 20 when
// `os2_named`; 0 when there is no such file or it is of no known kind.
// A known extension decides at once when `os2_named`; otherwise a
// signature replaces what the extension said. A file that cannot be
// opened keeps the kind of its extension.
int archive_type_detect(std::string_view path, bool os2_named);

// The configured command line of the type's archiver in the set the type
// selects (empty: no archiver configured); none for 0 and other values.
std::optional<std::string> archiver_command(const archiver_block& archivers, int type);
// The type's run-in-window byte; 0 for other values.
uint8_t archiver_in_window(const archiver_block& archivers, int type);

// Replaces "@ARC@" by `archive` (when given) and, when `target` is given,
// "@FILE@" by it, "@FNAME@" by its name and extension and "@DIR@" by its
// drive and directory without the trailing separator (a root keeps it).
// One pass: a macro's name inside an inserted value stays as it is.
// False, with the command unchanged, when `size` is 0 or the result would
// not stay below `size`.
bool archive_macros_expand(std::string& command, std::optional<std::string_view> archive,
                           std::optional<std::string_view> target, size_t size);

// A command template split into words first, then the archive macros
// expanded inside each word, so that every value stays one argument
// whatever it holds. None when a replacement does not fit, when the words
// joined by blanks would not stay below `size`, or when there is no word.
std::optional<std::vector<std::string>> archiver_words_expand(std::string_view command,
                                                              std::optional<std::string_view> archive,
                                                              std::optional<std::string_view> target, size_t size);

}  // namespace tv
