// Hatching a file into an area from this system: the hatch inputs, the
// keyword file that fills them, the release text, and the sending steps
// that the keyword file and the interactive form share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "processor/processor_state.h"
#include "processor/tic.h"

namespace tv {

// The longest values the hatch takes.
constexpr size_t hatch_area_max = 15;
constexpr size_t hatch_text_max = 65;  // FILE, DESC, each LDESC line, REPLACES
constexpr size_t hatch_release_max = 19;
constexpr size_t hatch_ldesc_lines = 5;
// A keyword file larger than this, or with a longer line, is refused whole.
constexpr size_t hatch_keyword_file_max = 1u << 20;
constexpr size_t hatch_keyword_line_max = 64u << 10;

// The inputs of one hatch. AREA, FILE and REPLACES are kept whole, so that
// an over-long one is refused by hatch_send instead of being cut into
// another name; DESC, LDESC and RELEASE are cut to their limits.
struct hatch_input {
  std::string area;       // AREA: the tag of the area to hatch into
  std::string file_path;  // FILE: the full path of the file
  std::string desc;       // DESC
  std::array<std::string, hatch_ldesc_lines> ldesc;  // LDESC: an empty line gives no line
  std::string replaces;   // REPLACES: the name or pattern this file replaces
  std::string release;    // RELEASE: "MM/DD/YY HH:MM:SS", or empty for none
  size_t ldesc_lines = 0;  // the LDESC lines taken so far; a sixth is dropped
};

// Clears every input; the release text becomes the default of message
// 0xE11A.
void hatch_input_clear(hatch_input& in);

// Why a keyword file was not read.
enum class hatch_read_error { none, open, read, too_large, line_too_long };

// Reads the lines of a keyword file into `in`: each line's first word is
// its keyword, known by its first letters in any case (LDESC, AREA,
// RELEASE, REPLACES, FILE, DESC, tested in that order; other lines are
// ignored), its value the rest of the line after the blank that ended the
// word. A later keyword replaces an earlier value; each LDESC line is the
// next of five. LF, CR LF and a lone CR end a line, Ctrl-Z ends the text
// and a NUL its line.
hatch_read_error hatch_keywords_parse(std::string_view bytes, hatch_input& in);
// The same for the keyword file at the stored path `path`.
hatch_read_error hatch_keywords_read(std::string_view path, hatch_input& in);

// Whether `text` has the shape of "MM/DD/YY HH:MM:SS": "/" third and
// sixth, ":" twelfth and fifteenth.
bool release_text_shaped(std::string_view text);

// The release text as local time in seconds since 1970: its month, day,
// year, hour, minute and second (split at "/", "/", " ", ":", ":", " ";
// a missing part 0), each brought into its range; a year of 39 to 69 is
// `current_year` (years since 1900), 70 to 99 the 1900s, 0 to 38 the
// 2000s, 100 or more years since 1900. 0 when all six are 0 or the time
// cannot be represented in 32 bits.
uint32_t release_text_time(std::string_view text, int current_year);

// Reads the keyword file at `path` and hatches the file it names (the
// release text replaced by the default when it lacks its shape). 1 when
// the file was hatched; 0 when not, with a log line that says why.
int hatch_from_file(processor_state& s, const std::string& path);

// Hatches the file of `in` into its area: sent with a TIC of its own to
// the area's feed (a hatch lane's, with flag S) and linked nodes, counted,
// placed unless the area is a hatch lane with "No Downlinks", and then
// recorded in the duplicate history unless the area is a hatch lane. The
// hatch keeps a distribution record of the file in the area: a hatch with
// the same inputs resumes it, one with other inputs finishes it first. 1
// when hatched; 0 when nothing was sent, counted or placed (a log line
// says why), when the file was sent but could not be placed, or when a
// receiver or a counter is owed (logged; hatching it again pays it).
// Leaves tic_out empty.
int hatch_send(processor_state& s, const hatch_input& in);

}  // namespace tv
