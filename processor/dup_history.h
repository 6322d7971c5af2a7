// The duplicate history CRC.DAT: the CRC-32 and time of every file that
// went through a normal area, held in memory for the run and kept in step
// with what other runs append.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <unordered_set>

#include "lib/lookup.h"
#include "lib/record_bytes.h"

namespace tv {

// CRC.DAT, little-endian: the header, then the records in the order they
// were added; a partial record at the end is ignored.
// crc_history_header (16 bytes):
//   0 char[4] signature "D200" (written, never checked)   4 12 bytes reserved, zero
struct crc_history_header : record_bytes<16> {
  TV_REC_TEXT_WHOLE(signature, 0, 4)
  // The header a new CRC.DAT gets.
  static crc_history_header fresh() {
    crc_history_header h;
    h.set_signature("D200");
    return h;
  }
};
// crc_history_record (8 bytes at 16 + 8n):
//   0 u32 crc (never 0)   4 i32 time (seconds since 1970)
struct crc_history_record : record_bytes<8> {
  TV_REC_U32(crc, 0)
  TV_REC_I32(time, 4)
};
static_assert(sizeof(crc_history_header) == 16 && sizeof(crc_history_record) == 8, "CRC.DAT's layout");
constexpr size_t crc_history_header_size = crc_history_header::size;
constexpr size_t crc_history_record_size = crc_history_record::size;

// The history of one run: CRC.DAT at `path` (crc_dat_path), read once and
// then only where it has grown. Not for use by two threads at once.
class crc_history {
 public:
  explicit crc_history(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  // What the look-ups have cost so far: the times CRC.DAT was read (whole
  // or its new tail) and the bytes read.
  unsigned reads() const { return reads_; }
  int64_t bytes_read() const { return bytes_read_; }

 private:
  friend int crc_history_create(crc_history& h);
  friend int crc_history_add(crc_history& h, uint32_t crc, int32_t time);
  friend lookup_status crc_history_find(crc_history& h, uint32_t crc, int32_t time);
  friend int crc_history_purge(crc_history& h, int32_t cutoff);

  void forget();
  void remember(uint32_t crc, int32_t time);
  // Brings memory up to the file: none when it is missing, failed when it
  // cannot be read.
  lookup_status sync();

  std::string path_;
  std::unordered_set<uint32_t> crcs_;
  std::unordered_set<uint64_t> records_;  // crc << 32 | time
  // The file that memory reflects, and the end of its last whole record read.
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  int64_t loaded_ = 0;
  unsigned reads_ = 0;
  int64_t bytes_read_ = 0;
};

// 1 when CRC.DAT exists or was created with its header (the file appears
// whole, so another run never sees it without one); 0 when it could not be.
int crc_history_create(crc_history& h);

// Appends {crc, time} with one write of 8 bytes in append mode, so records
// of runs that append at once never mix; a time of 0 means now. A file
// whose last record is partial is cut back to its whole records first.
// 1 done; 0 when crc is 0 or CRC.DAT cannot be created or written, with
// errno EWOULDBLOCK when another program held its lock past the wait
// (nothing is written then).
int crc_history_add(crc_history& h, uint32_t crc, int32_t time);

// Whether a record of `crc` exists (with exactly `time` unless it is 0):
// found, none (also for crc 0, and for a missing CRC.DAT, which is then
// created), or failed when CRC.DAT cannot be read.
lookup_status crc_history_find(crc_history& h, uint32_t crc, int32_t time);

// Keeps only the records whose time is later than `cutoff` (signed),
// rewriting CRC.DAT through a temporary file beside it while adds wait.
// 0 for cutoff 0 or on failure (CRC.DAT unchanged); 1 done, also when
// CRC.DAT was missing and has been created.
int crc_history_purge(crc_history& h, int32_t cutoff);

}  // namespace tv
