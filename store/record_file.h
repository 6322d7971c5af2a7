// The file chores shared by the record stores: whole-record reads and
// writes, and the update locks that keep two programs' changes apart.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "lib/fileio.h"
#include "lib/lookup.h"

namespace tv {

// Reads one whole record at the current position; false at the end of
// the file or inside the record.
template <class R>
bool read_record(File& f, R& r) {
  return f.read_exact(r.data(), R::size);
}
template <class R>
bool read_record_at(File& f, int64_t offset, R& r) {
  return f.seek(offset) && read_record(f, r);
}
// Reads one whole record at `offset`: found; none when the file ends
// before the record does; failed when the file cannot be read there.
template <class R>
lookup_status read_record_status(File& f, int64_t offset, R& r) {
  if (!f.seek(offset)) return lookup_status::failed;
  if (read_record(f, r)) return lookup_status::found;
  return f.error() ? lookup_status::failed : lookup_status::none;
}
// Copies the whole record at `offset` of a file's bytes held in memory;
// false when they end before the record does.
template <class R>
bool record_from(const std::string& bytes, uint64_t offset, R& r) {
  if (offset > bytes.size() || bytes.size() - offset < R::size) return false;
  std::memcpy(r.data(), bytes.data() + offset, R::size);
  return true;
}
template <class R>
bool write_record(File& f, const R& r) {
  return f.write(r.data(), R::size);
}
template <class R>
bool write_record_at(File& f, int64_t offset, const R& r) {
  return f.seek(offset) && write_record(f, r);
}

// Why a change of a record, index or link file was refused.
enum class store_fault : unsigned char { open, lock, read, write, full };

// Writes the one log line of a refused change, naming the file and the
// reason. Returns 0, the refusing operation's result; errno stays as the
// failure left it (EWOULDBLOCK: another program held the file's lock past
// the wait).
int store_refuse(store_fault why, const std::string& path);

// Cuts the file of `f` back to `size` after a failed append. A stream
// whose write failed refuses further work, so this goes through a second
// open of the same file.
bool file_cut_back(File& f, int64_t size);

// The byte of AREAS.DAT whose lock serialises the writers of DROPS.DAT
// (which is replaced whole, so it cannot carry a lock itself). It is apart
// from the add lock, so that an area add and a link change never wait on
// each other.
constexpr off_t drops_lock_byte = lock_byte_update + 1;

// Takes the lock that adds, updates and deletes hold on a record file
// (opened for update) while they change it and its index, waiting as the
// shared opens do and no longer (share_lock): false, errno EWOULDBLOCK,
// when another program holds it past that. Held until the stream is closed.
bool record_file_lock(File& dat);
// The shared form of the same lock, for index rebuilds: they only read the
// record file, and no change may slip in while they copy it.
bool record_file_lock_shared(File& dat);

}  // namespace tv
