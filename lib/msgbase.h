// PCBoard message bases: the base header, the message header, the index
// record and its day numbers, message text in 0xE3 lines, and posting one
// message under the base's byte-range lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/fileio.h"
#include "lib/mbf.h"
#include "lib/record_bytes.h"

namespace tv {

constexpr size_t pcb_block_size = 128;
// The block count of a message header is one byte: a message holds at
// most 255 blocks.
constexpr size_t pcb_max_blocks = 255;
constexpr uint8_t pcb_line_end = 0xE3;
// The bytes of the base header that posters lock while they post.
constexpr off_t pcb_lock_start = 16;
constexpr off_t pcb_lock_length = 6;

// An MBF single real at `p`, as IEEE.
inline float pcb_mbf_get(const uint8_t* p) { return mbf_to_float(mbf_get(p)); }
inline void pcb_mbf_put(uint8_t* p, float v) { mbf_put(p, float_to_mbf(v)); }
// A blank-padded text field of `width` bytes at `p`: cut to its width
// when set, read back at its full width, blanks and all.
std::string pcb_field_get(const uint8_t* p, size_t width);
void pcb_field_put(uint8_t* p, size_t width, std::string_view v);

// The field kinds of the base's records: MBF reals and blank-padded texts.
#define TV_PCB_MBF(name, off) TV_REC_SCALAR(float, pcb_mbf_get, pcb_mbf_put, name, off)
#define TV_PCB_TEXT(name, off, width) TV_REC_TEXT_BY(pcb_field_get, pcb_field_put, name, off, width)

// The first 128 bytes of a base, kept as its bytes so that what the poster
// does not change goes back byte for byte.
//   offset  width       content
//    0      MBF single  highest message number
//    4      MBF single  kept unchanged
//    8      MBF single  number of active messages
//   12      MBF single  kept unchanged
//   16      6           the lock area, never changed
//   22      106         kept unchanged
struct pcb_base_header : record_bytes<128> {
  TV_PCB_MBF(highest, 0)
  TV_PCB_MBF(real_at_4, 4)
  TV_PCB_MBF(active, 8)
  TV_PCB_MBF(real_at_12, 12)
};
static_assert(sizeof(pcb_base_header) == 128, "base header is 128 bytes");
static_assert(pcb_base_header::real_at_12_offset + pcb_base_header::real_at_12_width == pcb_lock_start,
              "the lock area follows the reals");

// One message header as it lies in the base.
//   offset  width       content
//    0      1           status character
//    1      MBF single  message number
//    5      MBF single  reference number (the message replied to)
//    9      uint8       blocks of the message, this header included
//   10      8           date, "%m-%d-%y"
//   18      5           time, "%H:%M"
//   23      25          addressee
//   48      MBF single  reply date
//   52      5           reply time
//   57      1           reply status
//   58      25          sender
//   83      25          subject
//  108      12          password
//  120      1           active flag (0xE1)
//  121      1           echo flag ("E" or a blank)
//  122      6           the caller's bytes
struct pcb_msg_header : record_bytes<128> {
  TV_REC_U8(status, 0)
  TV_PCB_MBF(number, 1)
  TV_PCB_MBF(reference, 5)
  TV_REC_U8(blocks, 9)
  TV_PCB_TEXT(date, 10, 8)
  TV_PCB_TEXT(time, 18, 5)
  TV_PCB_TEXT(to, 23, 25)
  TV_PCB_MBF(reply_date, 48)
  TV_PCB_TEXT(reply_time, 52, 5)
  TV_REC_U8(reply_status, 57)
  TV_PCB_TEXT(from, 58, 25)
  TV_PCB_TEXT(subject, 83, 25)
  TV_PCB_TEXT(password, 108, 12)
  TV_REC_U8(active_flag, 120)
  TV_REC_U8(echo, 121)
};
static_assert(sizeof(pcb_msg_header) == 128, "message header is 128 bytes");

// An extended header record, written after the message header unchanged.
using pcb_ext_header = std::array<uint8_t, 72>;

// One record of the base's index file (the base path and ".IDX"). The
// addressee, the sender and the status are the message header's fields.
//   offset  width  content
//    0      int32  file offset of the message header in the base
//    4      int32  message number
//    8      25     addressee
//   33      25     sender
//   58      1      status character
//   59      uint16 day number of the message date (pcb_date_to_days)
//   61      3      blanks
struct pcb_index_record : record_bytes<64> {
  TV_REC_U32(offset, 0)
  TV_REC_U32(number, 4)
  TV_PCB_TEXT(to, 8, pcb_msg_header::to_width)
  TV_PCB_TEXT(from, to_offset + to_width, pcb_msg_header::from_width)
  TV_REC_U8(status, from_offset + from_width)
  TV_REC_U16(day, 59)
};
static_assert(sizeof(pcb_index_record) == 64, "index record is 64 bytes");

// The results of pcb_msg_post.
enum : int {
  pcb_posted = 0,
  pcb_err_base = 1,         // no base path, or the base is missing and cannot be created
  pcb_err_text = 2,         // no text path, or the text file is missing or cannot be read
  pcb_err_open = 3,         // the temporary file or the base cannot be opened, read or written
  pcb_err_line_buffer = 4,  // no memory for the line buffer
  pcb_err_too_long = 5,     // the message would need 256 blocks or more
  pcb_err_buffers = 6,      // no memory for the header buffers
  pcb_err_locked = 7,       // the base cannot be locked
};

// Posts the text file `text_path` as one message into the base: the text
// is prepared whole in a temporary file, then appended under the base's
// lock with the next message number, the header's counters updated and an
// index record appended when the index file exists. On success `header`
// holds the new number and the block count. A failure changes neither the
// base nor the index, writes a log line naming the base and the code, and
// returns the code.
int pcb_msg_post(std::string_view base_path, pcb_msg_header& header, const std::vector<pcb_ext_header>& ext_headers,
                 std::string_view text_path);

// 1 when the base exists or was created as 128 zero bytes, else 0.
int pcb_base_create(std::string_view path);

// Locks bytes 16 to 21 of an open base: up to 10 attempts one second
// apart (through the clock). 1 when locked, 0 otherwise.
int pcb_base_lock(File& base);
int pcb_base_unlock(File& base);

// Read or write the base header at the start of an open base; 1, or 0
// when the base is shorter than a header or the write fails.
int pcb_base_header_load(File& base, pcb_base_header& header);
int pcb_base_header_save(File& base, const pcb_base_header& header);
// Writes a message header at the stream's position; 1, or 0 when the
// write fails.
int pcb_msg_header_write(File& stream, const pcb_msg_header& header);

// The index record of a message header; its offset is 0 for the caller to fill.
pcb_index_record pcb_index_record_make(const pcb_msg_header& header);

// The index's day number of a month-day-year text (split at "-" or "/";
// years above 80 are 19xx, the others 20xx): 1 January 1900 counts as
// day 1, as the BBS counts; dates after 5 June 2079 give 65535. 0 for a
// text without three numbers or with a month or day out of range.
uint16_t pcb_date_to_days(std::string_view date_text);

// Offered operations that neither program calls.
// Open a base by path and read or write its header; 1, or 0 when the base
// is missing or cannot be opened, read or written.
int pcb_base_header_read(std::string_view path, pcb_base_header& header);
int pcb_base_header_write(std::string_view path, const pcb_base_header& header);
// Creates a missing index with one empty record; 1 when it exists or was created.
int pcb_index_create(std::string_view path);

// The proleptic Gregorian calendar, day 1 being 1 January of year 1.
bool leap_year(int year);
// The days before `month` in a year whose February has 30 days.
int days_before_month(int month);
long days_before_year(long year);
long date_to_day_number(int year, int month, int day);
// False for a day number below 1.
bool day_number_to_date(long day_number, int& year, int& month, int& day);

// One line of a text file as it goes into a message: cut into pieces
// (pcb_line_cut), line feeds to 0xE3, carriage returns to blanks.
std::string pcb_text_line(std::string line);
// Cuts a line that is longer than 79 characters with its line feed:
// the last blank within each piece's reach becomes 0xE3, and a piece
// without one gets 0xE3 inserted, so that the first piece holds at most 78
// characters and each later one at most 77. No character is lost.
void pcb_line_cut(std::string& line);

}  // namespace tv
