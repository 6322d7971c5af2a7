// The TIC reader over whole lines, the list operations, the keyword table
// and the packed DOS date and time conversions.
#include "processor/tic.h"

#include <climits>
#include <new>

#include "lib/clock.h"
#include "lib/fileio.h"
#include "lib/format.h"
#include "lib/host.h"
#include "lib/paths.h"
#include "lib/text.h"

namespace tv {
namespace {

// Turns the bytes of a TIC file into a tic_record and converts packed DOS times. tic_read loads
// the file within its size limit and hands it to tic_parse; line_store then cuts each line into
// keyword and value, and tic_keywords picks the reader that fills the field. Refusals go through
// refuse, so a failed read leaves an empty record, not a half-filled one. The list operations
// build a list by hand instead: allocate first, then set entries by index. The time conversions
// stand apart from the reader and use the local time zone.
bool alnum_ascii(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void read_desc(tic_record& r, const keyword_line& l) { r.desc = std::string(l.value.substr(0, tic_desc_max)); }

void read_replaces(tic_record& r, const keyword_line& l) {
  // Returning here leaves r.replaces as it was, so a value from an earlier REPLACES line survives
  // an overlong later one.
  if (l.value.size() > tic_replaces_max) {
    log_plain(" \376 REPLACES of %s is longer than %u characters, ignored\n", l.source.empty() ? "a TIC" : l.source,
              static_cast<unsigned>(tic_replaces_max));
    return;
  }
  r.replaces = std::string(l.value);
}

// The password counts only when the line begins with the keyword, one
// blank and a letter or digit: "PW secret", not "PW  secret" nor "PW:secret".
void read_pw(tic_record& r, const keyword_line& l) {
  // The test looks at the raw line, so the keyword must start in column 0: " PW secret" has 'W' at
  // index 2 and clears the password, even one set by an earlier PW line.
  if (l.line.size() >= 4 && l.line[2] == ' ' && alnum_ascii(l.line[3]))
    r.pw = std::string(l.value.substr(0, tic_pw_width - 1));
  else
    r.pw.clear();
}

// The list is a template argument, so each instance fits the plain function pointer of the table.
// Repeated lines append in file order, where a repeated single-value keyword overwrites.
template <tic_list tic_record::*List>
void read_list(tic_record& r, const keyword_line& l) {
  (r.*List).emplace_back(std::string(l.value));
}

int list_alloc(tic_list& list, size_t count) {
  // A list can be allocated only while it has no entries, so one already filled by the parser is
  // refused rather than resized.
  if (count == 0 || count > tic_list_max || !list.empty()) return 0;
  try {
    list.resize(count);
  } catch (const std::bad_alloc&) {
    list.clear();
    return 0;
  }
  return 1;
}

int list_set(tic_list& list, size_t index, std::string_view text) {
  // Only a nullopt entry can be filled; one set to an empty text counts as set and refuses a
  // second call.
  if (index >= list.size() || list[index]) return 0;
  try {
    list[index] = std::string(text);
  } catch (const std::bad_alloc&) {
    list[index].reset();
    return 0;
  }
  return 1;
}

// Splits one line (without its line end) into keyword and value and
// stores it by the table.
void line_store(tic_record& r, std::string_view line, std::string_view source) {
  size_t k = 0;
  while (k < line.size() && (line[k] == ' ' || line[k] == ':')) ++k;
  if (k == line.size()) return;  // no keyword: skipped
  size_t end = line.find_first_of(" :", k);
  if (end == std::string_view::npos) end = line.size();
  // Exactly one delimiter is dropped. "FILE A.ZIP" gives end 4 and the value "A.ZIP", while "DESC:
  // text" gives " text" with its blank kept. A keyword alone on its line gets an empty value.
  keyword_line l{line, line.substr(k, end - k), end < line.size() ? line.substr(end + 1) : std::string_view(),
                 source};
  const keyword_entry<tic_record>* entry = keyword_find(tic_keywords, l.keyword);
  // A null entry means an unknown keyword, whose line is kept; an entry with a null reader means a
  // known one, whose line is dropped.
  if (!entry)
    r.other_lines.emplace_back(line);
  else if (entry->read)
    entry->read(r, l);
}

// Gives 0 so that callers can return its result directly; lines stored before the failure are
// released too.
int refuse(tic_record& r, tic_read_error* why, tic_read_error e) {
  tic_free(r);
  if (why) *why = e;
  return 0;
}

}  // namespace

const std::array<keyword_entry<tic_record>, 16> tic_keywords{{
    {"AREA", keyword_read_field<tic_record, &tic_record::area, tic_area_width>},
    {"FILE", keyword_read_field<tic_record, &tic_record::file, tic_file_width>},
    {"SIZE", keyword_read_number<tic_record, &tic_record::size>},
    {"DATE", keyword_read_number<tic_record, &tic_record::date>},
    {"DESC", read_desc},
    {"LDESC", read_list<&tic_record::ldesc>},
    {"FROM", keyword_read_field<tic_record, &tic_record::from, tic_address_width>},
    {"TO", keyword_read_field<tic_record, &tic_record::to, tic_address_width>},
    {"ORIGIN", keyword_read_field<tic_record, &tic_record::origin, tic_address_width>},
    {"PATH", read_list<&tic_record::path>},
    {"SEENBY", read_list<&tic_record::seenby>},
    {"PW", read_pw},
    {"CRC", keyword_read_field<tic_record, &tic_record::crc, tic_crc_width>},
    {"REPLACES", read_replaces},
    {"RELEASE", keyword_read_number<tic_record, &tic_record::release>},
    {"CREATED", nullptr},  // every writer writes its own
}};

bool keyword_equal(std::string_view a, std::string_view b) { return equal_nocase(a, b); }

uint32_t keyword_number(std::string_view value) { return static_cast<uint32_t>(atoi_prefix(value)); }

int tic_parse(std::string_view bytes, tic_record& record, tic_read_error* why, std::string_view source) {
  tic_free(record);
  if (why) *why = tic_read_error::none;
  if (bytes.size() > tic_file_max) return refuse(record, why, tic_read_error::too_large);
  try {
    std::optional<std::vector<std::string_view>> lines = text_lines(bytes, tic_line_max);
    if (!lines) return refuse(record, why, tic_read_error::line_too_long);
    // The readers copy what they keep into strings of the record, so the record stays valid after
    // the caller's bytes are gone, as tic_read's local buffer is on return.
    for (std::string_view line : *lines) line_store(record, line, source);
  } catch (const std::bad_alloc&) {
    return refuse(record, why, tic_read_error::memory);
  }
  return 1;
}

int tic_read(std::string_view path, tic_record& record, tic_read_error* why) {
  tic_free(record);
  std::string bytes;
  switch (file_read_bounded(path, tic_file_max, bytes)) {
    case read_whole_error::none: break;
    case read_whole_error::open: return refuse(record, why, tic_read_error::open);
    case read_whole_error::read: return refuse(record, why, tic_read_error::read);
    case read_whole_error::too_large: return refuse(record, why, tic_read_error::too_large);
    case read_whole_error::memory: return refuse(record, why, tic_read_error::memory);
  }
  return tic_parse(bytes, record, why, path);
}

void tic_free(tic_record& record) { record = tic_record{}; }

bool tic_file_usable(std::string_view file) {
  return safe_bare_name(file) && file.find_first_of(",*?") == std::string_view::npos;
}

int tic_path_alloc(tic_record& record, size_t count) { return list_alloc(record.path, count); }
int tic_path_set(tic_record& record, size_t index, std::string_view text) {
  return list_set(record.path, index, text);
}
int tic_seenby_alloc(tic_record& record, size_t count) { return list_alloc(record.seenby, count); }
int tic_seenby_set(tic_record& record, size_t index, std::string_view text) {
  return list_set(record.seenby, index, text);
}
int tic_ldesc_alloc(tic_record& record, size_t count) { return list_alloc(record.ldesc, count); }
int tic_ldesc_set(tic_record& record, size_t index, std::string_view text) {
  return list_set(record.ldesc, index, text);
}

// For example, 0x14B16DAF holds 15, 45, 13, 17, 5 and 10 from the low bits up: 1990-05-17
// 13:45:30. Fields beyond the calendar, such as month 0, are left for mktime to normalise.
std::time_t packed_time_to_tm(uint32_t packed, std::tm& tm, std::time_t& seconds) {
  tm = std::tm{};
  tm.tm_sec = static_cast<int>(packed & 0x1F) * 2;
  tm.tm_min = static_cast<int>((packed >> 5) & 0x3F);
  tm.tm_hour = static_cast<int>((packed >> 11) & 0x1F);
  tm.tm_mday = static_cast<int>((packed >> 16) & 0x1F);
  tm.tm_mon = static_cast<int>((packed >> 21) & 0x0F) - 1;
  tm.tm_year = static_cast<int>((packed >> 25) & 0x7F) + 80;
  tm.tm_isdst = -1;  // the zone's daylight-saving rule decides
  seconds = -1;
  // On this return mktime has not run, so tm keeps the raw fields, without normalising or a
  // weekday.
  if (tm.tm_year + 1900 < 1970 || tm.tm_year + 1900 > 2038) return seconds;
  time_zone_refresh();
  std::time_t t = std::mktime(&tm);
  // The run time's seconds are a signed 32-bit number.
  if (t > 0 && t <= INT32_MAX) seconds = t;
  return seconds;
}

std::time_t packed_time_to_unix(uint32_t packed) {
  std::tm tm;
  std::time_t seconds;
  return packed_time_to_tm(packed, tm, seconds);
}

std::time_t packed_time_fill_tm(uint32_t packed, std::tm& tm) {
  std::time_t seconds;
  return packed_time_to_tm(packed, tm, seconds);
}

void tm_to_packed_time(const std::tm& tm, uint32_t& packed) {
  // The cast to unsigned comes before the mask and shift, so that a year of 64 or more, shifted by
  // 25, cannot overflow a signed int. Halving drops odd seconds: 31 is stored as 15 and reads back
  // as 30.
  auto bits = [](int v, unsigned mask, int shift) { return (static_cast<uint32_t>(v) & mask) << shift; };
  packed = bits(tm.tm_sec / 2, 0x1F, 0) | bits(tm.tm_min, 0x3F, 5) | bits(tm.tm_hour, 0x1F, 11) |
           bits(tm.tm_mday, 0x1F, 16) | bits(tm.tm_mon + 1, 0x0F, 21) | bits(tm.tm_year - 80, 0x7F, 25);
}

uint32_t unix_to_packed_time(std::time_t t) {
  std::tm tm{};
  // localtime_r, unlike localtime, need not read TZ itself, so the zone is refreshed first.
  time_zone_refresh();
  localtime_r(&t, &tm);
  uint32_t packed = 0;
  tm_to_packed_time(tm, packed);
  return packed;
}

void packed_time_to_date_time(uint32_t packed, packed_date& date, packed_clock& clock) {
  std::tm tm;
  // The result is ignored: a time outside the accepted range still gives its fields, unnormalised
  // if the year was refused.
  packed_time_fill_tm(packed, tm);
  date = packed_date{tm.tm_year, tm.tm_mday, tm.tm_mon};
  clock = packed_clock{tm.tm_min, tm.tm_hour, 0, tm.tm_sec};
}

}  // namespace tv
