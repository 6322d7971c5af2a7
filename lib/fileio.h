// Files as the programs use them: buffered streams with DOS modes (text
// or binary), DOS sharing modes on open-file-description locks, and one
// seam through which tests make an operation fail for a named path.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Sharing flags as the DOS run time numbers them.
enum : int {
  share_compat = 0,       // a plain open: shares like deny-none
  share_deny_write = 32,  // others may read, none may open for writing
  share_deny_none = 64,
};

// The operations that a test can make fail.
enum class IoOp { open, read, write, flush, close, rename, remove };

// Makes `op` fail for every path whose last component matches `name` (a
// DOS wildcard pattern, without regard to case: "NODES.DAT", "$QMZ*.$$$"),
// or, when `name` holds "/", for the paths of its directory whose last
// component is the rest (exactly, or as such a pattern when it has one).
void io_fail(IoOp op, std::string name);
void io_fail_clear();
bool io_failing(IoOp op, std::string_view linux_path);

// Directory scans: each read of a directory's names (a search, or a name
// matched without regard to case) counts for that directory's Linux path,
// so that a test can tell how often a run reads a directory.
void io_count_dir_scan(std::string_view linux_dir);
unsigned long io_dir_scans(std::string_view linux_dir);

// The holding seam, for tests that kill a program in the middle of its
// work. TOLVAN_IO_HOLD="op:name:fd" (op one of open, read, write, flush,
// close, rename, remove, or any for all of them; name as for io_fail)
// makes the program, once the first such operation on a matching path has
// taken place (for write: once the bytes have reached the file), write one
// byte "H" to the inherited descriptor fd and then wait for ever. With
// TOLVAN_IO_HOLD_AT=n it is the n-th such operation. A program that ends
// before that writes "E", the number of matching operations and a line
// feed there instead. Read through seam_setting (lib/seam_setting.h) at
// the first check: only the programs built with the seams have it.
void io_hold_point(IoOp op, std::string_view linux_path);

// The n-th-operation failure seam. Each point is one kind of operation
// that counts itself when it starts; a test makes the n-th of them fail
// (from 1), or with `onward` that one and every later one. In process:
// io_fail_nth (io_fail_clear forgets it and the counts). From outside,
// in a program built with the seams: TOLVAN_FAIL_AT="point:n" or
// "point:n+", several joined by commas ("netmail:2,netmail:5"), read at
// the first count. Another point: a value here, its name in
// fail_point_names (lib/fileio.cpp), and io_fail_point where the
// operation starts.
enum class FailPoint {
  netmail,      // one message written by a netmail_writer
  text_expand,  // one text file's macros expanded in place
  count_
};
void io_fail_nth(FailPoint point, unsigned long n, bool onward = false);
// Counts one operation at `point`: true (errno EIO) when it is to fail.
bool io_fail_point(FailPoint point);

// Lock bytes far above any record offset: the sharing locks and the lock
// that serialises adds to a record file.
constexpr off_t lock_byte_writer = 0x3FFFFFFF00000000LL;
constexpr off_t lock_byte_deny_write = lock_byte_writer + 1;
constexpr off_t lock_byte_update = lock_byte_writer + 2;
// Held (shared) by a program on each temporary file that it writes; the
// debris sweep at start removes a temporary file only when it can lock
// every byte from lock_byte_writer to this one itself.
constexpr off_t lock_byte_temp = lock_byte_writer + 8;

// Opens the Linux path `linux_path` with open(2) `flags` (and `mode` for a
// new file) with O_NONBLOCK, so that the open itself cannot block, and
// refuses whatever is not a regular file (a directory: EISDIR; a FIFO,
// device or socket: ENXIO). The descriptor keeps O_NONBLOCK, which a
// regular file's reads and writes do not heed: a name swapped for a FIFO
// after any check is refused here, never waited on. `opened` gets the
// file's fstat at the open. -1 with errno set.
int open_regular(const std::string& linux_path, int flags, mode_t mode = 0600, struct stat* opened = nullptr);

// Why a bounded whole-file read gave nothing.
enum class read_whole_error { none, open, read, too_large, memory };

// The whole contents of the regular file at the stored path `path` into
// `out`, read in binary without blocking on the open and never past
// `max_bytes` (a file that grows while it is read is caught too).
read_whole_error file_read_bounded(std::string_view path, size_t max_bytes, std::string& out);

// The same, none on any failure.
std::optional<std::string> file_read_whole(std::string_view path, size_t max_bytes = size_t(64) << 20);

// The lines of a text held in memory, ended as the text-mode reader ends
// them: at LF, CR LF or a lone CR; a Ctrl-Z ends the text and a NUL the
// text of its line. Views into `text`. None when a line is longer than
// `line_max`.
std::optional<std::vector<std::string_view>> text_lines(std::string_view text, size_t line_max);

class File {
 public:
  // One attempt to open the stored path `path` with a stream mode ("rb",
  // "r+b", "wt", "at", "a+b", ... ; text unless "b"; "x" creates
  // exclusively) and a sharing flag. New files get mode 0600. A "w" mode
  // truncates only once the sharing lock is held. Only a regular file is
  // opened, and the open never blocks (a FIFO is refused, not waited on).
  // A mode that writes never opens a symbolic link at the path's last
  // component (errno ELOOP); "n" refuses one for reading too ("rbn").
  // "o" opens only a file that exists ("ato": append, never create).
  // Null on failure, errno set.
  static std::unique_ptr<File> open(std::string_view path, std::string_view mode, int share = share_compat);
  // The same for a Linux path taken as it is: a name that does not exist
  // is not matched without regard to case (for names of the program's own
  // making, which need no directory read).
  static std::unique_ptr<File> open_linux(std::string linux_path, std::string_view mode, int share = share_compat);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reads up to `n` bytes (text mode: CR LF becomes LF, Ctrl-Z ends the file).
  size_t read(void* buf, size_t n);
  // Reads exactly `n` bytes, or fails.
  bool read_exact(void* buf, size_t n) { return read(buf, n) == n; }
  int getc();  // -1 at the end
  // As fgets: at most `max` characters, up to and including a line feed.
  // False at the end of the file with nothing read.
  bool gets(std::string& line, size_t max = 65536);

  // Writes all `n` bytes (text mode: LF becomes CR LF).
  bool write(const void* buf, size_t n);
  bool puts(std::string_view text) { return write(text.data(), text.size()); }

  bool seek(int64_t offset, int whence = SEEK_SET);
  int64_t tell();
  int64_t size();
  bool truncate(int64_t length);
  bool flush();
  // Flushes and closes; false when any write, flush or the close failed.
  bool close();

  bool eof() const { return eof_; }
  bool error() const { return error_; }
  bool text_mode() const { return text_; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // The file's fstat as this open found it (its identity; its size then).
  const struct stat& opened() const { return opened_; }
  // Sets the file's permission bits (fchmod); opened() then shows them.
  bool chmod(mode_t mode);
  // The descriptor was moved by a call outside the stream (a copy at its
  // offset): the stream asks the kernel where it is next time.
  void position_lost() { pos_ = -1; }

  // Byte-range locks of this open (POSIX open-file-description locks).
  bool lock(off_t start, off_t length, bool exclusive, bool wait);
  bool unlock(off_t start, off_t length);

 private:
  File() = default;
  // One read(2) into `to` after the pending writes: the bytes read, 0 at
  // the end (eof set), -1 on a failure (error set).
  ssize_t read_raw(char* to, size_t n);
  bool fill();
  bool flush_writes();
  void drop_reads();

  int fd_ = -1;
  int64_t pos_ = -1;  // the descriptor's offset, -1 when not known
  struct stat opened_ {};
  std::string path_;
  bool text_ = true, can_read_ = false, can_write_ = false, append_ = false;
  bool eof_ = false, error_ = false, write_failed_ = false;
  std::unique_ptr<char[]> rbuf_;
  size_t rlen_ = 0;  // the bytes of rbuf_ that hold data
  size_t rpos_ = 0;
  std::string wbuf_;
};

using FilePtr = std::unique_ptr<File>;

// Renames, replacing an existing `to`; through the failure seam.
bool file_rename(std::string_view from, std::string_view to);
// Renames only when `to` does not exist.
bool file_rename_no_replace(std::string_view from, std::string_view to);
// Puts the finished file `from` in place of `to` as file_rename does. A
// symbolic link that stood at `to` is replaced, never written through,
// and the log says so.
bool file_put_in_place(std::string_view from, std::string_view to);
// The same for Linux paths resolved already: `was_link` tells that a link
// stood at `to`, which the log names as `shown`.
bool file_put_in_place_resolved(const std::string& from, const std::string& to, bool was_link, std::string_view shown);
bool file_remove(std::string_view path);

// Creates `path` exclusively (it must not exist), empty, with mode 0600.
bool file_create_exclusive(std::string_view path);

}  // namespace tv
