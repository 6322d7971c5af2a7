// CRC.DAT: creation with its header, appends, look-ups from memory kept in
// step with the file, and the purge of old records.
#include "processor/dup_history.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "lib/clock.h"
#include "lib/environment.h"
#include "lib/fileio.h"
#include "lib/host.h"
#include "lib/paths.h"
#include "lib/rewrite.h"

namespace tv {
namespace {

constexpr int64_t header_size = static_cast<int64_t>(crc_history_header_size);
constexpr int64_t record_size = static_cast<int64_t>(crc_history_record_size);
// Records are read in blocks of this many bytes.
constexpr size_t read_block = 8192 * crc_history_record_size;
// Tries to take the lock of a CRC.DAT that a purge keeps replacing.
constexpr int lock_tries = 5;

// The record at `p` (8 bytes of a block read from the file).
crc_history_record record_at(const uint8_t* p) {
  crc_history_record r;
  std::memcpy(r.data(), p, crc_history_record::size);
  return r;
}

uint64_t record_key(uint32_t crc, int32_t time) {
  return static_cast<uint64_t>(crc) << 32 | static_cast<uint32_t>(time);
}

// The end of the last whole record in a file of `size` bytes.
int64_t whole_records_end(int64_t size) {
  if (size < header_size) return header_size;
  return size - (size - header_size) % record_size;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens CRC.DAT with `mode` and takes the lock that orders appends and
// purges, on the file that is at the path once the lock is held (a purge
// may have put a new one in its place meanwhile). `st` gets that file.
FilePtr open_locked(const std::string& path, std::string_view mode, struct stat& st) {
  for (int i = 0; i < lock_tries; ++i) {
    FilePtr f = File::open(path, mode);
    if (!f) return nullptr;
    if (!share_lock(*f, lock_byte_update, 1, true)) return nullptr;
    // The size as it is under the lock; the name as the open resolved it.
    struct stat now;
    if (fstat(f->fd(), &st) != 0) return nullptr;
    if (lstat(f->path().c_str(), &now) == 0 && same_file(st, now)) return f;
  }
  return nullptr;
}

}  // namespace

void crc_history::forget() {
  crcs_.clear();
  records_.clear();
  dev_ = 0;
  ino_ = 0;
  loaded_ = 0;
}

void crc_history::remember(uint32_t crc, int32_t time) {
  if (crc == 0) return;
  crcs_.insert(crc);
  records_.insert(record_key(crc, time));
}

// found: memory holds every whole record of the file; none: the file is
// missing (memory is then empty); failed: it cannot be read.
lookup_status crc_history::sync() {
  struct stat st;
  if (!path_stat(path_, st)) {
    if (errno != ENOENT) return lookup_status::failed;
    forget();
    return lookup_status::none;
  }
  bool same = loaded_ > 0 && st.st_dev == dev_ && st.st_ino == ino_ && st.st_size >= loaded_;
  if (same && whole_records_end(st.st_size) == loaded_) return lookup_status::found;

  FilePtr f = File::open(path_, "rb");
  if (!f) return lookup_status::failed;
  if (fstat(f->fd(), &st) != 0) return lookup_status::failed;
  same = loaded_ > 0 && st.st_dev == dev_ && st.st_ino == ino_ && st.st_size >= loaded_;
  int64_t from = same ? loaded_ : header_size;
  if (!same) forget();
  ++reads_;
  if (!f->seek(from)) return lookup_status::failed;
  std::vector<uint8_t> block(read_block);
  std::vector<std::pair<uint32_t, int32_t>> got;
  int64_t end = from;
  for (;;) {
    size_t n = f->read(block.data(), block.size());
    bytes_read_ += static_cast<int64_t>(n);
    for (size_t i = 0; i + crc_history_record_size <= n; i += crc_history_record_size) {
      const crc_history_record r = record_at(&block[i]);
      got.emplace_back(r.crc(), r.time());
    }
    end += static_cast<int64_t>(n - n % crc_history_record_size);
    if (n < block.size()) break;
  }
  if (f->error()) return lookup_status::failed;
  for (const auto& [crc, time] : got) remember(crc, time);
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  loaded_ = end;
  return lookup_status::found;
}

int crc_history_create(crc_history& h) {
  if (path_exists(h.path_)) return 1;
  // The header is written under a temporary name and the file then takes
  // its name only if none has it yet.
  PathParts parts = path_split(h.path_);
  std::string dir = parts.drive + parts.dir;
  std::string temp = temp_name_in(dir.empty() ? std::string(".") : dir);
  if (temp.empty()) return 0;
  FilePtr f = File::open(temp, "wb");
  const crc_history_header header = crc_history_header::fresh();
  bool ok = f && f->write(header.data(), header.size);
  ok = f && f->close() && ok;
  if (ok && file_rename_no_replace(temp, h.path_)) return 1;
  file_remove(temp);
  return path_exists(h.path_) ? 1 : 0;
}

int crc_history_add(crc_history& h, uint32_t crc, int32_t time) {
  if (time == 0) time = static_cast<int32_t>(clock().now());
  if (crc == 0) {
    if (!path_exists(h.path_)) crc_history_create(h);
    return 0;
  }

  // An existing CRC.DAT is opened as it is; a missing one is made with its
  // header first.
  struct stat st;
  FilePtr f = open_locked(h.path_, "abo", st);
  if (!f && errno == ENOENT && crc_history_create(h)) f = open_locked(h.path_, "abo", st);
  if (!f) return 0;
  // Under the lock no other run appends: a file without its header gets
  // one, and a partial last record is cut off, so that every record stays
  // where the readers look for it.
  int64_t size = st.st_size;
  bool ok = true;
  if (size < header_size) {
    const crc_history_header header = crc_history_header::fresh();
    ok = f->truncate(0) && f->write(header.data(), header.size) && f->flush();
    size = header_size;
  } else if (whole_records_end(size) != size) {
    log_plain(" \376 %s ends in a partial record, cut off\n", h.path_);
    size = whole_records_end(size);
    ok = f->truncate(size);
  }
  crc_history_record record;
  record.set_crc(crc);
  record.set_time(time);
  ok = ok && f->write(record.data(), record.size);
  ok = f->close() && ok;
  if (!ok) return 0;
  h.remember(crc, time);
  // Memory stays in step when nothing else came between its last read
  // and this record.
  if (h.loaded_ == size && st.st_dev == h.dev_ && st.st_ino == h.ino_) h.loaded_ = size + record_size;
  return 1;
}

lookup_status crc_history_find(crc_history& h, uint32_t crc, int32_t time) {
  lookup_status s = h.sync();
  if (s == lookup_status::none) {
    crc_history_create(h);
    return lookup_status::none;
  }
  if (s == lookup_status::failed) return s;
  if (crc == 0) return lookup_status::none;
  bool hit = time == 0 ? h.crcs_.count(crc) != 0 : h.records_.count(record_key(crc, time)) != 0;
  return hit ? lookup_status::found : lookup_status::none;
}

int crc_history_purge(crc_history& h, int32_t cutoff) {
  if (cutoff == 0) return 0;
  if (!path_exists(h.path_)) return crc_history_create(h);

  struct stat st;
  FilePtr in = open_locked(h.path_, "r+b", st);
  if (!in) return 0;
  FileRewrite out(h.path_, "wb");
  if (!out.ok()) return 0;
  crc_history_header header;
  if (in->read(header.data(), header.size) != header.size) header = crc_history_header::fresh();
  bool ok = out.out().write(header.data(), header.size);
  std::vector<uint8_t> block(read_block);
  std::vector<uint8_t> kept;
  kept.reserve(read_block);
  for (;;) {
    size_t n = in->read(block.data(), block.size());
    kept.clear();
    for (size_t i = 0; i + crc_history_record_size <= n; i += crc_history_record_size)
      if (record_at(&block[i]).time() > cutoff)
        kept.insert(kept.end(), &block[i], &block[i] + crc_history_record_size);
    ok = ok && out.out().write(kept.data(), kept.size());
    if (n < block.size()) break;
  }
  if (in->error() || !ok) return 0;
  // The new file takes the name while adds still wait on the old one's lock.
  ok = out.commit();
  in->close();
  h.forget();
  return ok ? 1 : 0;
}

}  // namespace tv
