// Posting messages into PCBoard message bases: headers, index records,
// day numbers, the text cutter and the locked append.
#include "lib/msgbase.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "lib/clock.h"
#include "lib/environment.h"
#include "lib/host.h"
#include "lib/paths.h"

namespace tv {
namespace {

// Builds a message in a temporary file and then copies it to the end of a message base under a
// byte-range lock. pcb_msg_post drives this: message_prepare reads and cuts the text before any
// lock is taken, and message_append then locks the base and hands over to append_locked. There the
// message goes in first, the base header with its counters next and the index record last. Two
// separate day counts serve dates: pcb_date_to_days counts from 1900 for the index,
// date_to_day_number from year 1.
constexpr size_t kMessageMax = pcb_max_blocks * pcb_block_size;
// Lines are read whole up to this length; a longer one cannot fit into a
// message anyway.
constexpr size_t kLineMax = kMessageMax + 1;
// Message numbers stay whole numbers that a single holds exactly.
constexpr float kHighestMax = 16777215.0f;
constexpr int kLockAttempts = 10;

const char* post_error_text(int code) {
  switch (code) {
    case pcb_err_base: return "no base, and it cannot be created";
    case pcb_err_text: return "the text file is missing or cannot be read";
    case pcb_err_open: return "the temporary file or the base cannot be opened, read or written";
    case pcb_err_line_buffer: return "no memory for the line buffer";
    case pcb_err_too_long: return "the message needs 256 blocks or more";
    case pcb_err_buffers: return "no memory for the header buffers";
    case pcb_err_locked: return "the base stays locked by another program";
  }
  return "unknown error";
}

// Logs the failure and hands the code back, so that a caller can log and return in one statement.
int post_failed(std::string_view base_path, int code) {
  log_plain(" \376 Message base %s: message not posted, error %d: %s\n", base_path, code, post_error_text(code));
  return code;
}

// A temporary file that is removed when the post ends, however it ends.
struct TempFile {
  std::string path;
  ~TempFile() {
    if (!path.empty()) file_remove(path);
  }
};

// Writes the message header, the extended headers and the text lines into
// the temporary file. 0, or the post's error code.
int message_prepare(const std::string& temp, const pcb_msg_header& header, const std::vector<pcb_ext_header>& ext_headers,
                    std::string_view text_path) {
  FilePtr out = share_open(temp, "wb", share_deny_write);
  if (!out) return pcb_err_open;
  FilePtr in = share_open(text_path, "rt", share_deny_none);
  if (!in) return pcb_err_text;
  bool ok = pcb_msg_header_write(*out, header) == 1;
  // The header block counts towards the size from the start, because the block count stored in the
  // message includes it.
  size_t total = pcb_block_size;
  for (const pcb_ext_header& ext : ext_headers) {
    ok = ok && out->write(ext.data(), ext.size());
    total += ext.size();
  }
  std::string line;
  // The size is tested before each read, so an oversized text stops after the line that crosses
  // the limit; that excess reaches the temporary file only.
  while (ok && total <= kMessageMax && in->gets(line, kLineMax)) {
    std::string piece = pcb_text_line(std::move(line));
    ok = out->write(piece.data(), piece.size());
    total += piece.size();
  }
  // A read error ends the loop just as the end of the text does; without this test a text cut
  // short would be posted as if whole.
  if (in->error()) return pcb_err_text;
  if (!out->close() || !ok) return pcb_err_open;
  // Exactly 32640 bytes, 255 blocks of 128, still fits; one byte more would need block 256, which
  // the one-byte count cannot hold.
  return total > kMessageMax ? pcb_err_too_long : pcb_posted;
}

// Appends the new record to the index when the index file exists; the
// message stands in the base already, so a failure is logged only.
void index_append(std::string_view base_path, const pcb_msg_header& header, int64_t offset) {
  std::string index_path = std::string(base_path) + ".IDX";
  if (!path_is_file(index_path)) return;
  pcb_index_record record = pcb_index_record_make(header);
  record.set_offset(static_cast<uint32_t>(offset));
  FilePtr index = share_open(index_path, "r+b", share_deny_none);
  bool ok = index && index->seek(0, SEEK_END) && index->write(record.data(), record.size);
  // The close comes first in the condition so that it runs even after a failed write, and its own
  // failure counts too.
  if (index) ok = index->close() && ok;
  if (!ok) log_plain(" \376 Index %s: record of message %u not written\n", index_path, record.number());
}

// Takes a failed append back out: the old end of the file and the old
// header. A stream's write error sticks, so once what it still buffers is
// pushed out, the repair goes to the descriptor itself.
void append_undo(File& base, std::string_view base_path, const pcb_base_header& before, int64_t offset) {
  // Bytes left in the buffer could otherwise be written at the close, after the truncation, and
  // put part of the message back.
  base.flush();
  bool ok = ::ftruncate(base.fd(), offset) == 0;
  // The old header is written even when the truncation failed, so the counters go back in either
  // case.
  ok = ::pwrite(base.fd(), before.data(), before.size, 0) == static_cast<ssize_t>(before.size) && ok;
  if (!ok) log_plain(" \376 Message base %s: a failed message could not be taken back out\n", base_path);
}

// Steps under the lock: the new number, the message behind the last one,
// the counters, the index record. A failure takes the message back out.
int append_locked(File& base, std::string_view base_path, pcb_msg_header& header, File& body, size_t blocks) {
  pcb_base_header before;
  if (!pcb_base_header_load(base, before)) {
    log_plain(" \376 Message base %s is shorter than its header\n", base_path);
    return pcb_err_open;
  }
  float highest = before.highest();
  // Written as a negated range so that a NaN, which fails both comparisons, is refused as well.
  if (!(highest >= 0.0f && highest < kHighestMax)) {
    log_plain(" \376 Message base %s: highest message number %.0f cannot grow\n", base_path, highest);
    return pcb_err_open;
  }
  int64_t offset = base.size();
  // The upper bound leaves room for a message of full size, so that offsets in the base stay
  // within a signed 32-bit number.
  if (offset < static_cast<int64_t>(pcb_block_size) || offset > INT32_MAX - static_cast<int64_t>(kMessageMax)) {
    log_plain(" \376 Message base %s: its size leaves no room for an index offset\n", base_path);
    return pcb_err_open;
  }

  pcb_msg_header message = header;
  message.set_blocks(static_cast<uint8_t>(blocks));
  message.set_number(highest + 1.0f);
  pcb_base_header after = before;
  after.set_highest(highest + 1.0f);
  after.set_active(before.active() + 1.0f);

  // The temporary file's own header block is skipped: it was written before the number and block
  // count were known, and the completed copy takes its place.
  bool ok = base.seek(offset) && pcb_msg_header_write(base, message) && body.seek(pcb_block_size);
  std::array<uint8_t, pcb_block_size> block;
  // Counting starts at 1 because the header is block 0. Only the last block may be short, and the
  // blanks filled in beforehand pad it: a temporary file of 300 bytes gives the header, one full
  // block, and 44 bytes followed by 84 blanks. A short read any earlier fails the post.
  for (size_t i = 1; ok && i < blocks; ++i) {
    block.fill(' ');
    size_t got = body.read(block.data(), block.size());
    ok = (got == block.size() || i + 1 == blocks) && base.write(block.data(), block.size());
  }
  // The message is flushed before the counters are saved, so the new highest number is not written
  // ahead of the message it counts.
  ok = ok && base.flush() && pcb_base_header_save(base, after);
  if (!ok) {
    append_undo(base, base_path, before, offset);
    return pcb_err_open;
  }
  // The caller's header takes the new number and block count only here, so a failed post leaves it
  // as it was.
  header = message;
  index_append(base_path, message, offset);
  return pcb_posted;
}

int message_append(std::string_view base_path, pcb_msg_header& header, const std::string& temp) {
  FilePtr body = share_open(temp, "rb", share_deny_write);
  if (!body) return pcb_err_open;
  int64_t size = body->size();
  if (size < static_cast<int64_t>(pcb_block_size)) return pcb_err_open;
  // Rounds up to whole blocks: 128 bytes give 1 block, 129 give 2.
  size_t blocks = static_cast<size_t>((size + pcb_block_size - 1) / pcb_block_size);
  if (blocks > pcb_max_blocks) return pcb_err_too_long;
  FilePtr base = share_open(base_path, "r+b", share_deny_none);
  if (!base) return pcb_err_open;
  if (!pcb_base_lock(*base)) return pcb_err_locked;
  // The index record is appended inside this call too, so posters that take the same lock add
  // their records in the order of their messages.
  int code = append_locked(*base, base_path, header, *body, blocks);
  pcb_base_unlock(*base);
  return code;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string pcb_field_get(const uint8_t* p, size_t width) { return std::string(reinterpret_cast<const char*>(p), width); }

// The copied length never exceeds the width, so the padding length cannot go below zero: five
// characters in a field of 25 are followed by 20 blanks, and 25 or more leave no padding.
void pcb_field_put(uint8_t* p, size_t width, std::string_view v) {
  size_t n = v.size() < width ? v.size() : width;
  std::memcpy(p, v.data(), n);
  std::memset(p + n, ' ', width - n);
}

int pcb_msg_post(std::string_view base_path, pcb_msg_header& header, const std::vector<pcb_ext_header>& ext_headers,
                 std::string_view text_path) {
  if (base_path.empty() || !pcb_base_create(base_path)) return post_failed(base_path, pcb_err_base);
  if (text_path.empty() || !path_is_file(text_path)) return post_failed(base_path, pcb_err_text);
  // The files opened on this path belong to the functions called below and are closed when those
  // return, before the destructor removes the path.
  TempFile temp{temp_name()};
  if (temp.path.empty()) return post_failed(base_path, pcb_err_open);
  int code;
  try {
    code = message_prepare(temp.path, header, ext_headers, text_path);
  } catch (const std::bad_alloc&) {
    code = pcb_err_line_buffer;
  }
  if (code != pcb_posted) return post_failed(base_path, code);
  // Memory failures are caught separately from those of the preparation because they are reported
  // under another code.
  try {
    code = message_append(base_path, header, temp.path);
  } catch (const std::bad_alloc&) {
    code = pcb_err_buffers;
  }
  return code == pcb_posted ? code : post_failed(base_path, code);
}

int pcb_base_create(std::string_view path) {
  if (path.empty()) return 0;
  if (path_exists(path)) return path_is_file(path) ? 1 : 0;
  FilePtr f = File::open(path, "wbx", share_deny_none);
  // The exclusive open fails when another program created the file after the check above; that
  // counts as success.
  if (!f) return errno == EEXIST && path_is_file(path) ? 1 : 0;
  std::array<uint8_t, pcb_block_size> zeros{};
  bool ok = f->write(zeros.data(), zeros.size());
  ok = f->close() && ok;
  if (!ok) {
    // A partly written base must go, because a later call would find the file and accept it
    // without looking at its size.
    file_remove(path);
    return 0;
  }
  return 1;
}

int pcb_base_lock(File& base) {
  for (int attempt = 1; attempt <= kLockAttempts; ++attempt) {
    if (base.lock(pcb_lock_start, pcb_lock_length, true, false)) return 1;
    // No wait follows the last attempt, so a base that stays locked costs nine waits, not ten.
    if (attempt < kLockAttempts) sleep_seconds(1);
  }
  return 0;
}

int pcb_base_unlock(File& base) { return base.unlock(pcb_lock_start, pcb_lock_length) ? 1 : 0; }

int pcb_base_header_load(File& base, pcb_base_header& header) {
  return base.seek(0) && base.read_exact(header.data(), header.size) ? 1 : 0;
}

int pcb_base_header_save(File& base, const pcb_base_header& header) {
  return base.seek(0) && base.write(header.data(), header.size) && base.flush() ? 1 : 0;
}

int pcb_msg_header_write(File& stream, const pcb_msg_header& header) {
  return stream.write(header.data(), header.size) ? 1 : 0;
}

pcb_index_record pcb_index_record_make(const pcb_msg_header& header) {
  pcb_index_record record;
  // Blanks first, so that the three bytes behind the day number, which no setter covers, hold
  // blanks.
  record.raw.fill(' ');
  record.set_offset(0);
  record.set_number(static_cast<uint32_t>(mbf_to_long(mbf_get(header.data() + pcb_msg_header::number_offset))));
  record.set_to(header.to());
  record.set_from(header.from());
  record.set_status(header.status());
  record.set_day(pcb_date_to_days(header.date()));
  return record;
}

uint16_t pcb_date_to_days(std::string_view text) {
  static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  long parts[3];
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (i >= text.size() || (text[i] != '-' && text[i] != '/')) return 0;
      ++i;
    }
    size_t start = i;
    long v = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
      // A fifth digit makes the text invalid, which also keeps the values small. Whatever follows
      // the third number is ignored.
      if (i - start == 4) return 0;
      v = v * 10 + (text[i] - '0');
    }
    if (i == start) return 0;
    parts[k] = v;
  }
  long month = parts[0], day = parts[1], year = parts[2];
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
  if (year < 100) year += year > 80 ? 1900 : 2000;
  else if (year < 1901 || year > 2099) return 0;
  // 365.25 days a year in hundredths; a leap year's own leap day is not
  // yet due in January and February.
  long years = year - 1900;
  // The division drops the fraction. For 01-15-24, years is 124, so 45291 + 0 + 15 gives 45306,
  // and the step below makes it 45305.
  long days = 36525 * years / 100 + kDaysBefore[month - 1] + day;
  if (years % 4 == 0 && month < 3) --days;
  // Capped so that the value does not wrap in 16 bits: 5 June 2079 is 65379 + 151 + 5 = 65535, and
  // the next day would become 0.
  return static_cast<uint16_t>(days > 65535 ? 65535 : days);
}

int pcb_base_header_read(std::string_view path, pcb_base_header& header) {
  if (!path_is_file(path)) return 0;
  FilePtr base = share_open(path, "rb", share_deny_none);
  return base && pcb_base_header_load(*base, header) ? 1 : 0;
}

int pcb_base_header_write(std::string_view path, const pcb_base_header& header) {
  if (!path_is_file(path)) return 0;
  FilePtr base = share_open(path, "r+b", share_deny_none);
  if (!base) return 0;
  bool ok = pcb_base_header_save(*base, header);
  return base->close() && ok ? 1 : 0;
}

int pcb_index_create(std::string_view path) {
  if (path.empty()) return 0;
  if (path_exists(path)) return path_is_file(path) ? 1 : 0;
  pcb_index_record record;
  record.clear();
  record.set_to("");
  record.set_from("");
  record.set_status(' ');
  FilePtr f = File::open(path, "wbx", share_deny_none);
  if (!f) return errno == EEXIST && path_is_file(path) ? 1 : 0;
  bool ok = f->write(record.data(), record.size);
  ok = f->close() && ok;
  if (!ok) {
    file_remove(path);
    return 0;
  }
  return 1;
}

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Integer arithmetic in place of a table: March gives 6164 / 100 = 61, which is 31 + 30, and
// December gives 336.
int days_before_month(int month) { return (month * 3057 - 3007) / 100; }

// Counts the days of years 1 to `year` inclusive, so a caller that wants the days before a year
// passes the year before it.
long days_before_year(long year) { return year * 365 + year / 4 + year / 400 - year / 100; }

long date_to_day_number(int year, int month, int day) {
  long n = day + days_before_month(month);
  // Takes back the surplus of the 30-day February: one day in a leap year, two in others. For 1
  // March 2024 this leaves 62 - 1 = 61.
  if (month > 2) n -= leap_year(year) ? 1 : 2;
  return n + days_before_year(year - 1);
}

bool day_number_to_date(long day_number, int& year, int& month, int& day) {
  if (day_number < 1) return false;
  // A first guess from the 146097 days in 400 years, which the loops below correct by whole years.
  // Day 1461, 31 December of year 4, is first guessed as year 5 and then stepped back.
  int y = static_cast<int>(day_number * 400 / 146097) + 1;
  while (y > 1 && date_to_day_number(y, 1, 1) > day_number) --y;
  while (date_to_day_number(y + 1, 1, 1) <= day_number) ++y;
  int m = 12;
  while (m > 1 && date_to_day_number(y, m, 1) > day_number) --m;
  year = y;
  month = m;
  day = static_cast<int>(day_number - date_to_day_number(y, m, 1) + 1);
  return true;
}

void pcb_line_cut(std::string& line) {
  if (line.size() <= 79) return;
  // c is the position of the last end mark set, or 0 at the start, which is why the first piece
  // can be one character longer than the others.
  size_t c = 0;
  do {
    size_t blank = c + 78;
    while (blank > c && line[blank] != ' ') --blank;
    // Reaching c means that no blank was found; a blank at c itself, such as the first character
    // of the line, does not count.
    if (blank > c) {
      line[blank] = static_cast<char>(pcb_line_end);
      c = blank;
    } else {
      // Inserting moves the rest along: 100 characters without a blank become pieces of 78 and 22.
      line.insert(c + 78, 1, static_cast<char>(pcb_line_end));
      c += 78;
    }
  } while (line.size() >= c + 79);
}

std::string pcb_text_line(std::string line) {
  // Cutting comes first because it counts the line with its line feed, and so that a carriage
  // return, not yet a blank, is not taken as a place to cut.
  pcb_line_cut(line);
  for (char& ch : line) {
    // A last line of the file without a line feed therefore gets no end mark.
    if (ch == '\n') ch = static_cast<char>(pcb_line_end);
    else if (ch == '\r') ch = ' ';
  }
  return line;
}

}  // namespace tv
