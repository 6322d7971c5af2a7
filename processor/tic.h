// TIC files in memory: the record, its reader and list operations, the
// keyword table, and the packed DOS file date and time conversions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Widths of the record's fixed fields: a value keeps at most width - 1
// characters.
constexpr size_t tic_area_width = 16;
constexpr size_t tic_file_width = 13;
constexpr size_t tic_crc_width = 11;
constexpr size_t tic_address_width = 25;
constexpr size_t tic_pw_width = 16;

// What the reader takes from outside. A larger file, or a file with a
// longer line (line end not counted), is refused whole.
constexpr size_t tic_file_max = 1u << 20;
constexpr size_t tic_line_max = 64u << 10;
// A longer REPLACES value is ignored with a log line; a longer DESC is cut.
constexpr size_t tic_replaces_max = 255;
constexpr size_t tic_desc_max = 1024;
// The most entries a list operation allocates.
constexpr size_t tic_list_max = 65535;

// A list of texts in file order. Allocated lists may hold entries that stay
// empty (nullopt), which every writer skips; a list without entries does
// not exist.
using tic_list = std::vector<std::optional<std::string>>;

// One TIC in memory. The default record is the empty record.
struct tic_record {
  std::string area;    // AREA, at most 15 characters
  std::string file;    // FILE, at most 12
  std::string crc;     // CRC as text, at most 10
  std::string origin;  // ORIGIN, at most 24
  std::string from;    // FROM, at most 24
  std::string to;      // TO, at most 24
  std::string pw;      // PW, at most 15
  uint32_t date = 0;     // DATE, seconds since 1970; 0 when absent
  uint32_t release = 0;  // RELEASE, seconds since 1970; 0 when absent
  uint32_t size = 0;     // SIZE in bytes
  std::optional<std::string> desc;      // DESC: none when absent, at most tic_desc_max
  std::optional<std::string> replaces;  // REPLACES: none when absent
  tic_list ldesc, path, seenby;
  // Every line whose keyword is none of the sixteen, whole and unchanged.
  std::vector<std::string> other_lines;
};

// Why tic_read gave 0.
enum class tic_read_error {
  none,
  open,           // the file cannot be opened
  read,           // a read failed
  too_large,      // the file holds more than tic_file_max bytes
  line_too_long,  // a line holds more than tic_line_max characters
  memory,         // memory ran out
};

// Reads the TIC file at the stored path `path` into `record`, which is
// released first. 1 when the whole file was read; 0 otherwise, the record
// then empty and `why` (when given) telling the reason.
int tic_read(std::string_view path, tic_record& record, tic_read_error* why = nullptr);

// The same over the bytes of a TIC file in memory, as text mode reads them:
// LF, CR LF and a lone CR end a line, Ctrl-Z ends the text, a NUL ends its
// line's text. `source` names the TIC in log lines.
int tic_parse(std::string_view bytes, tic_record& record, tic_read_error* why = nullptr,
              std::string_view source = {});

// Releases everything the record owns: it becomes the empty record.
void tic_free(tic_record& record);

// A FILE value that may be looked for in a directory: a bare name
// (safe_bare_name) that holds no comma and no wildcard, so that a search
// or an attach subject can never stand for other files.
bool tic_file_usable(std::string_view file);

// The list operations, 1 done, 0 not. *_alloc makes the list with `count`
// empty entries (0 when `count` is 0 or above tic_list_max, the list exists
// already or memory runs out); *_set stores `text` as entry `index` (0
// when the list does not exist, `index` is not below its count, the entry
// is set already or memory runs out).
int tic_path_alloc(tic_record& record, size_t count);
int tic_path_set(tic_record& record, size_t index, std::string_view text);
int tic_seenby_alloc(tic_record& record, size_t count);
int tic_seenby_set(tic_record& record, size_t index, std::string_view text);
int tic_ldesc_alloc(tic_record& record, size_t count);
int tic_ldesc_set(tic_record& record, size_t index, std::string_view text);

// One line of a keyword file split up: the keyword and the value after its
// delimiter, both views into `line`; `source` names the file for log lines.
struct keyword_line {
  std::string_view line;
  std::string_view keyword;
  std::string_view value;
  std::string_view source;
};

// An entry of a keyword table: the keyword, and the reader that stores the
// value into its field of `Record` (none: the keyword is recognised and its
// line dropped). The TIC reader and the hatch keyword file each hold one.
template <class Record>
struct keyword_entry {
  std::string_view keyword;
  void (*read)(Record& record, const keyword_line& line);
};

// The entry whose keyword `word` is: the whole word, without regard to
// case (TIC files), or, with `prefix`, the first entry whose keyword begins
// `word` (hatch keyword files: DESCRIPTION is DESC). Null when none.
bool keyword_equal(std::string_view a, std::string_view b);
template <class Record, size_t N>
const keyword_entry<Record>* keyword_find(const std::array<keyword_entry<Record>, N>& table, std::string_view word,
                                          bool prefix = false) {
  for (const auto& entry : table) {
    std::string_view head = prefix ? word.substr(0, entry.keyword.size()) : word;
    if (keyword_equal(head, entry.keyword)) return &entry;
  }
  return nullptr;
}

// Typed readers for keyword tables, over a record's std::string and
// number fields.
// The value cut to a field of `Width` (at most Width - 1 characters).
template <class Record, std::string Record::*Field, size_t Width>
void keyword_read_field(Record& record, const keyword_line& line) {
  record.*Field = std::string(line.value.substr(0, Width - 1));
}
// The decimal number the value begins with, kept in 32 bits.
uint32_t keyword_number(std::string_view value);
template <class Record, uint32_t Record::*Field>
void keyword_read_number(Record& record, const keyword_line& line) {
  record.*Field = keyword_number(line.value);
}

// The sixteen TIC keywords with their readers.
extern const std::array<keyword_entry<tic_record>, 16> tic_keywords;

// The MS-DOS packed file time: bits 0-4 seconds / 2, 5-10 minutes, 11-15
// hours, 16-20 day, 21-24 month 1-12, 25-31 years since 1980.

// Fills `tm` from `packed` and normalises it as local time (TZ and its
// daylight-saving rule); stores and returns the seconds since 1970, or -1
// when the year lies outside 1970 to 2038 or the result is not positive or
// does not fit a signed 32-bit number.
std::time_t packed_time_to_tm(uint32_t packed, std::tm& tm, std::time_t& seconds);
std::time_t packed_time_to_unix(uint32_t packed);
std::time_t packed_time_fill_tm(uint32_t packed, std::tm& tm);
// Packs seconds / 2, minutes, hours, day, month + 1 and years - 80, each
// cut to its bit field.
void tm_to_packed_time(const std::tm& tm, uint32_t& packed);
// The packed form of `t` in local time.
uint32_t unix_to_packed_time(std::time_t t);

struct packed_date {
  int year;  // years since 1900
  int day;
  int month;  // 0-11
};
struct packed_clock {
  int minutes;
  int hours;
  int hundredths;  // always 0
  int seconds;
};
// The normalised local date and time of `packed`, as the conversions above
// give them.
void packed_time_to_date_time(uint32_t packed, packed_date& date, packed_clock& clock);

}  // namespace tv
