// A placed file's description from the FILE_ID.DIZ inside its archive,
// extracted with the configured archiver into the work directory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "processor/processor_state.h"

namespace tv {

// The most lines and bytes of a description taken from a FILE_ID.DIZ.
constexpr size_t diz_lines_max = 11;
constexpr size_t diz_bytes_max = 944;
// A DIZ line is cut to this many characters.
constexpr size_t diz_line_width = 44;

// diz_read, which reads the FILE_ID.DIZ that the archiver left, is placement's (processor/placement.h).

// The description inside the archive at `data_path` (a stored path text),
// when the configuration says to use FILE_ID.DIZ: the archive's type is
// detected, its archiver's command template expanded word by word ("@ARC@"
// the archive, "@FILE@", "@FNAME@", "@DIR@" the work directory's
// FILE_ID.DIZ, all as Linux paths) and run; the FILE_ID.DIZ it leaves in
// the work directory is read (at most 11 lines of 44 characters, ending in
// a line end). Any FILE_ID.DIZ there (a link too) is deleted before the
// archiver runs and again after it; one that the archiver left as a link
// is not read (a log line). None when the setting is off, the type is unknown,
// no archiver is configured, the command does not fit in 256 bytes, or no
// non-empty FILE_ID.DIZ came out.
std::optional<std::string> diz_extract(processor_state& s, const std::string& data_path);

}  // namespace tv
