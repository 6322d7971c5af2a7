// Placing an accepted or hatched file into its area: the files it
// replaces, the copy into the area's directory, the upload-log record and
// the entry of the area's description list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "processor/processor_state.h"
#include "processor/tic.h"
#include "store/records.h"

namespace tv {

// The steps of a placement that write outside the run.
enum class place_step { copy, upload_log, list, announce };

// What a placement asks of the record that carries it: whether a step is
// done already (it is then left out), and a line before each write (with
// what finds the write again: the size of the file appended to) and after
// it. A false begin leaves the step and every later one undone.
class placement_record {
 public:
  virtual ~placement_record() = default;
  virtual bool done(place_step step) = 0;
  virtual bool begin(place_step step, const std::vector<std::string>& detail) = 0;
  virtual void end(place_step step) = 0;
};

// Copies the data file into the area's directory (read through `source`
// when given: the file the caller opened and checked), then removes the
// files that REPLACES names, writes the upload-log record and the file's
// entry in the area's list, and hands the entry's lines to the
// announcement. With `steps`, what it shows done is not done again. True
// when the file was copied into the area (or already lay there under its
// own name) or the area has no file directory; false when the copy failed
// (a stamped log line says why and nothing else is done for the file) or
// `steps` refused a step.
bool file_place_in_area(processor_state& s, const area_record& area, const std::string& data_path,
                        const tic_record& record, File* source = nullptr, placement_record* steps = nullptr);

// "Received by: TOLVAN <date> From:<tag>" with the last 11 characters of
// the tag (the whole tag when shorter); an empty date gives "00-00-00".
// At most 45 characters: one line of a description list.
std::string received_by_line(std::string_view tag, std::string_view date_text);

// The first `max_lines` lines of the FILE_ID.DIZ at `path` (a stored path,
// read as text), each cut to 44 characters and ended by one line feed
// (a line longer than 126 characters is read as several). Reading stops
// before a line once the text and 46 more bytes would exceed `size`.
// None when the path is empty, `max_lines` or `size` is 0, or the file
// cannot be opened.
std::optional<std::string> diz_read(std::string_view path, size_t max_lines, size_t size);

// The description of a placed file's list entry: the DIZ text when there
// is one (a line feed added when it lacks its last), else DESC and the
// first ten non-empty LDESC lines, each with a line feed, no more added
// once the text holds over 768 characters and cut to 1,024; then, with
// "Add Received By Line" set, received_by_line of the area's tag and the
// cached day.
std::string placement_description(const processor_state& s, const area_record& area, const tic_record& record,
                                  const std::optional<std::string>& diz);

// The lines of a list entry that its announcement takes: from the first,
// up to the first line that holds "Received by: " or, after the first,
// holds nothing but blanks within its first 76 characters.
std::vector<std::string> announced_lines(const std::vector<std::string>& entry);

}  // namespace tv
