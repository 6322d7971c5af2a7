// The import of an NA list (one "AREA tag level flags description" line
// per file area) into AREAS.DAT, with its progress window, and the check
// of a form's file field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "lib/fileio.h"
#include "store/records.h"
#include "store/store_state.h"

namespace tv {

// A longer line of an NA list is skipped whole, with a log line.
constexpr size_t na_line_max = 64u << 10;

// What one line of an NA list is.
enum class na_line_kind {
  comment,     // "%" first
  other,       // it does not begin with "AREA " (in any case)
  area,        // all five parts, read into the line's fields
  no_tag,      // an area line that ends after "AREA"
  incomplete,  // an area line with its tag, lacking the level, flags or description
  bad_tag,     // the tag holds a comma or a control character
};

// The parts of an area line as the import takes them.
struct na_area_line {
  std::string tag;  // cut to 15 characters
  long level = 0;   // as atoi reads it: a sign, digits, 0 for none
  bool no_downlinks = false;  // "&" among the flags
  bool hatch_lane = false;    // "*" among the flags
  std::string description;    // leading blanks skipped, cut to 65 characters
};

// Judges one line (its line end removed). The tag is filled for every
// kind from incomplete on; the other fields only for an area line.
na_line_kind na_line_parse(std::string_view line, na_area_line& out);

// Reads the lines of a text-mode stream whole, without their line ends.
class na_line_reader {
 public:
  enum class status { line, too_long, end, error };
  explicit na_line_reader(File& f, size_t line_max = na_line_max) : f_(f), max_(line_max) {}
  // The next line; too_long for a line of more than line_max characters,
  // which has then been read to its end and is not given; error when the
  // stream cannot be read.
  status next(std::string& line);

 private:
  File& f_;
  size_t max_;
};

// Adds every area of the NA list at the stored path `list_path` whose tag
// AREAS.IDX has no live area for, and that the list has not added before,
// as a copy of `tmpl` with the line's tag, level (the template's plus the
// line's, held to 0..65535), flags and description, each with an empty
// link block; shows each line's fate and the totals in a window and waits
// for a key. AREAS.DAT stays under the update lock from its open to its
// header write. 0 when `list_path` is empty, `tmpl` is null, or the tags
// of AREAS.IDX cannot be read (after an error window); else 1, also when
// the list or AREAS.DAT could not be opened or a write stopped the import
// (the window said so).
int na_list_import(store_state& s, std::string_view list_path, const area_record* tmpl);

// The validator of a form's file field: 0 for an empty text or one that
// names an existing regular file (through the resolver); otherwise an
// error window until a key, and 1 keeps the cursor in the field.
int file_field_check(std::string_view text);

}  // namespace tv
