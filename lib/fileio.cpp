// Buffered DOS-mode streams over file descriptors, DOS sharing on
// open-file-description locks, and the failure seam.
#include "lib/fileio.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "lib/host.h"
#include "lib/messages.h"
#include "lib/paths.h"
#include "lib/seam_setting.h"

namespace tv {
namespace {

// Serves both directions: a fill reads at most this much, and buffered writes go out once they
// reach it. A binary read that still wants 65536 bytes or more skips the buffer.
constexpr size_t kBufferSize = 1 << 16;

std::vector<std::pair<IoOp, std::string>>& fail_rules() {
  static std::vector<std::pair<IoOp, std::string>> rules;
  return rules;
}

// These locks belong to the open, not to the process, so two opens of one file inside the same
// program conflict as two programs would, and closing one descriptor leaves the other's locks
// alone. The kernel demands l_pid 0 here, which the braces give.
bool set_lock(int fd, short type, off_t start, off_t len, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  int r;
  // Only a waiting request is repeated after a signal; without `wait` a conflicting lock makes the
  // call fail at once.
  do {
    r = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
  } while (r != 0 && wait && errno == EINTR);
  return r == 0;
}

// True when another open holds a lock on the byte that conflicts with a
// write lock there, that is: when anybody else holds it at all.
bool byte_held_by_others(int fd, off_t byte) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  // The kernel overwrites `fl` with a conflicting lock, or sets only F_UNLCK when there is none.
  // Locks of this same open are not reported, and a query that fails counts as not held.
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

struct ModeFlags {
  bool read = false, write = false, append = false, truncate = false, create = false, exclusive = false,
       no_link = false, text = true, valid = false;
};

// The first letter decides and later ones modify it; unknown later letters are ignored. "r+b"
// reads and writes untranslated and does not create; "wo" empties an existing file but fails on a
// missing one.
ModeFlags parse_mode(std::string_view mode) {
  ModeFlags m;
  if (mode.empty()) return m;
  switch (mode[0]) {
    case 'r': m.read = true; break;
    case 'w': m.write = m.truncate = m.create = true; break;
    case 'a': m.write = m.append = m.create = true; break;
    default: return m;
  }
  for (char c : mode.substr(1)) {
    if (c == '+') m.read = m.write = true;
    else if (c == 'b') m.text = false;
    else if (c == 't') m.text = true;
    else if (c == 'x') m.exclusive = true;
    else if (c == 'n') m.no_link = true;
    else if (c == 'o') m.create = false;
  }
  // Nothing is ever written through a link: a writer refuses one.
  if (m.write) m.no_link = true;
  m.valid = true;
  return m;
}

seam_reader& installed_seam_reader() {
  static seam_reader reader = nullptr;
  return reader;
}

// The names of the failure points, as TOLVAN_FAIL_AT gives them.
constexpr const char* fail_point_names[] = {"netmail", "text_expand"};
// The position in the table is the FailPoint value, so the order must match the enum as well; the
// assertion checks only the number of names.
static_assert(std::size(fail_point_names) == static_cast<size_t>(FailPoint::count_),
              "every failure point has its name");

// `n` counts passes of the point from 1; with `onward` all passes after the n-th fail too.
struct FailNth {
  FailPoint point;
  unsigned long n;
  bool onward;
};

struct FailPoints {
  std::vector<FailNth> rules;
  unsigned long counts[static_cast<size_t>(FailPoint::count_)] = {};
  bool setting_read = false;
};

FailPoints& fail_points() {
  static FailPoints points;
  return points;
}

// The rules of a TOLVAN_FAIL_AT text; an entry that does not read is left out.
void fail_points_from_setting(const char* text, std::vector<FailNth>& rules) {
  // For example "netmail:3,text_expand:2+" fails the third netmail pass alone, and text_expand
  // from its second pass on.
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string entry(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    size_t colon = entry.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = entry.substr(0, colon);
    std::string number = entry.substr(colon + 1);
    const bool onward = !number.empty() && number.back() == '+';
    if (onward) number.pop_back();
    char* end = nullptr;
    unsigned long n = std::strtoul(number.c_str(), &end, 10);
    // The number must be used up to its last character, so "3x" is left out, and so is 0, since
    // passes count from 1.
    if (number.empty() || !end || *end || n == 0) continue;
    for (size_t i = 0; i < std::size(fail_point_names); ++i) {
      if (name == fail_point_names[i]) rules.push_back({static_cast<FailPoint>(i), n, onward});
    }
  }
}

}  // namespace

void seam_settings_use(seam_reader reader) { installed_seam_reader() = reader; }

const char* seam_setting(const char* name) {
  seam_reader reader = installed_seam_reader();
  return reader ? reader(name) : nullptr;
}

void io_fail(IoOp op, std::string name) { fail_rules().emplace_back(op, std::move(name)); }
// The pass counts restart, but setting_read stays as it is: rules already taken from
// TOLVAN_FAIL_AT are gone for good, while a setting not yet read is still picked up at the next
// io_fail_point.
void io_fail_clear() {
  fail_rules().clear();
  FailPoints& points = fail_points();
  points.rules.clear();
  for (unsigned long& c : points.counts) c = 0;
}

void io_fail_nth(FailPoint point, unsigned long n, bool onward) { fail_points().rules.push_back({point, n, onward}); }

bool io_fail_point(FailPoint point) {
  FailPoints& points = fail_points();
  if (!points.setting_read) {
    points.setting_read = true;
    if (const char* text = seam_setting("TOLVAN_FAIL_AT")) fail_points_from_setting(text, points.rules);
  }
  // Each pass counts even while no rule exists, so a rule for n = 3 added after two passes strikes
  // at the very next one.
  const unsigned long at = ++points.counts[static_cast<size_t>(point)];
  for (const FailNth& rule : points.rules) {
    if (rule.point == point && (at == rule.n || (rule.onward && at > rule.n))) {
      errno = EIO;
      return true;
    }
  }
  return false;
}

namespace {

// A bare name is compared with the last component without regard to case, so "config.dat" matches
// "/x/CONFIG.DAT". With a directory in the rule both parts must match exactly, unless the last one
// has wildcards, which go to dos_name_match in either form.
bool seam_name_matches(std::string_view name, std::string_view linux_path) {
  size_t slash = linux_path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? linux_path : linux_path.substr(slash + 1);
  if (size_t name_slash = name.rfind('/'); name_slash != std::string_view::npos) {
    // A path: its directory exactly, its last component as below.
    if (slash == std::string_view::npos || linux_path.substr(0, slash) != name.substr(0, name_slash)) return false;
    name.remove_prefix(name_slash + 1);
    if (name.find_first_of("*?") == std::string_view::npos) return last == name;
  }
  if (name.find_first_of("*?") == std::string_view::npos)
    return strcasecmp(std::string(last).c_str(), std::string(name).c_str()) == 0;
  return dos_name_match(name, last);
}

struct HoldRule {
  bool armed = false;
  bool any = false;  // every operation counts
  IoOp op = IoOp::write;
  std::string name;
  int fd = -1;
  unsigned long at = 1;  // the matching operation that holds, from 1
};

// The text is operation, name and descriptor, split at the first and the last colon so that the
// name may hold colons itself: "write:a:b.dat:7" holds writes to "a:b.dat" and reports on
// descriptor 7.
HoldRule hold_rule_from_env() {
  HoldRule rule;
  const char* spec = seam_setting("TOLVAN_IO_HOLD");
  if (!spec) return rule;
  std::string text = spec;
  size_t a = text.find(':'), b = text.rfind(':');
  if (a == std::string::npos || b == a) return rule;
  static const std::pair<const char*, IoOp> ops[] = {{"open", IoOp::open},   {"read", IoOp::read},
                                                     {"write", IoOp::write}, {"flush", IoOp::flush},
                                                     {"close", IoOp::close}, {"rename", IoOp::rename},
                                                     {"remove", IoOp::remove}, {"any", IoOp::open}};
  std::string op = text.substr(0, a);
  for (const auto& [op_name, value] : ops) {
    if (op != op_name) continue;
    char* end = nullptr;
    long fd = std::strtol(text.c_str() + b + 1, &end, 10);
    if (!end || *end || fd < 0) return rule;
    if (const char* at = seam_setting("TOLVAN_IO_HOLD_AT")) {
      char* at_end = nullptr;
      unsigned long n = std::strtoul(at, &at_end, 10);
      if (!at_end || *at_end || n == 0) return rule;
      rule.at = n;
    }
    // Set only after both numbers have been read; every early return above hands back an unarmed
    // rule, which holds nothing.
    rule.armed = true;
    // The table pairs "any" with IoOp::open only to fill the slot; this flag makes io_hold_point
    // ignore the operation.
    rule.any = op == "any";
    rule.op = value;
    rule.name = text.substr(a + 1, b - a - 1);
    rule.fd = static_cast<int>(fd);
  }
  return rule;
}

const HoldRule& hold_rule() {
  // The setting is read once, at the first call, so a reader installed later has no effect on
  // holding.
  static const HoldRule rule = hold_rule_from_env();
  return rule;
}

// The matching operations so far.
unsigned long& hold_matches() {
  static unsigned long n = 0;
  return n;
}

// A run that ends before its hold tells how many operations matched.
void hold_report_at_exit() {
  const std::string text = "E" + std::to_string(hold_matches()) + "\n";
  while (::write(hold_rule().fd, text.data(), text.size()) < 0 && errno == EINTR) {
  }
}

}  // namespace

// Leaves errno alone; a caller that reports through errno sets it itself.
bool io_failing(IoOp op, std::string_view linux_path) {
  for (const auto& [rule_op, name] : fail_rules()) {
    if (rule_op == op && seam_name_matches(name, linux_path)) return true;
  }
  return false;
}

namespace {

std::map<std::string, unsigned long, std::less<>>& dir_scans() {
  // The transparent comparison lets a string_view be looked up without building a string; one is
  // made only when a directory is first counted.
  static std::map<std::string, unsigned long, std::less<>> scans;
  return scans;
}

// One key per directory: "/a/b/" and "/a/b" are one, "" is ".".
std::string_view dir_scan_key(std::string_view dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  return dir.empty() ? std::string_view(".") : dir;
}

}  // namespace

void io_count_dir_scan(std::string_view linux_dir) {
  auto& scans = dir_scans();
  std::string_view key = dir_scan_key(linux_dir);
  auto it = scans.find(key);
  if (it == scans.end()) it = scans.emplace(std::string(key), 0).first;
  ++it->second;
}

unsigned long io_dir_scans(std::string_view linux_dir) {
  auto& scans = dir_scans();
  auto it = scans.find(dir_scan_key(linux_dir));
  return it == scans.end() ? 0 : it->second;
}

void io_hold_point(IoOp op, std::string_view linux_path) {
  const HoldRule& rule = hold_rule();
  if (!rule.armed) return;
  // The static registers the exit report once, at the first call with an armed rule and before any
  // matching, so a run in which nothing matched still reports "E0".
  static const bool reported = std::atexit(hold_report_at_exit) == 0;
  (void)reported;
  if ((!rule.any && rule.op != op) || !seam_name_matches(rule.name, linux_path)) return;
  // With `at` 3 the first two matches return here and the third goes on to the hold.
  if (++hold_matches() < rule.at) return;
  const char byte = 'H';
  while (::write(rule.fd, &byte, 1) < 0 && errno == EINTR) {
  }
  // pause returns after a handled signal, hence the loop. The process stays here with its files
  // open and its locks held until it is ended from outside.
  for (;;) pause();
}

// O_NONBLOCK keeps the open from hanging on a FIFO that has no other end. The type is then checked
// on the descriptor, not the path, so the answer is about the very file that was opened even if
// the name changes meanwhile.
int open_regular(const std::string& linux_path, int flags, mode_t mode, struct stat* opened) {
  // The listing calls stand in pairs around a change of names, one before the system call and one
  // after it succeeded; a new operation on names must keep both.
  if (flags & O_CREAT) dir_listing_before(linux_path, true);
  int fd = ::open(linux_path.c_str(), flags | O_NONBLOCK, mode);
  if (fd < 0) {
    if ((flags & O_CREAT) && errno == EEXIST) {
      dir_listing_added(linux_path);  // the name stands, whoever made it
      // Set again because the listing call may have changed it, and callers tell a taken name by
      // EEXIST.
      errno = EEXIST;
    }
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    ::close(fd);
    // The reason is kept aside because close may overwrite errno.
    errno = err;
    return -1;
  }
  if (flags & O_CREAT) dir_listing_added(linux_path);
  if (opened) *opened = st;
  return fd;
}

// `out` is to be used only with `none`: when reading fails or passes the limit midway, it still
// holds what came in.
read_whole_error file_read_bounded(std::string_view path, size_t max_bytes, std::string& out) {
  out.clear();
  FilePtr f = File::open(path, "rb");
  if (!f) return read_whole_error::open;
  int64_t size = f->size();
  if (size < 0) return read_whole_error::read;
  if (static_cast<uint64_t>(size) > max_bytes) return read_whole_error::too_large;
  try {
    // One byte more than the file held, so that a file that grew since its
    // size was taken is read to its end or past the limit.
    out.resize(static_cast<size_t>(size) + 1);
    // With a size of 100 and a limit of 1000 the buffer is 101 bytes, and a read of 100 falls
    // short, which means the end. If all 101 come, the file has grown and the buffer widens, but
    // to 1001 at most: one byte past the limit is enough to prove the file too large.
    size_t got = 0;
    for (;;) {
      got += f->read(out.data() + got, out.size() - got);
      if (got < out.size() || got > max_bytes || f->error()) break;
      out.resize(std::min(out.size() + (size_t(64) << 10), max_bytes + 1));
    }
    out.resize(got);
  } catch (const std::bad_alloc&) {
    out.clear();
    return read_whole_error::memory;
  }
  if (f->error()) return read_whole_error::read;
  if (out.size() > max_bytes) return read_whole_error::too_large;
  return read_whole_error::none;
}

// An empty file gives an empty string; only a failure or a file over the limit gives none.
std::optional<std::string> file_read_whole(std::string_view path, size_t max_bytes) {
  std::string out;
  if (file_read_bounded(path, max_bytes, out) != read_whole_error::none) return std::nullopt;
  return out;
}

// The lines are views into `text`, which must outlive them. CR, LF and CR LF each end one line, so
// "a\r\n\r\nb" gives "a", "" and "b", while a line end at the very end adds no empty line.
std::optional<std::vector<std::string_view>> text_lines(std::string_view text, size_t line_max) {
  text = text.substr(0, text.find('\x1A'));
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    size_t next;
    if (end == std::string_view::npos) {
      end = next = text.size();
    } else {
      next = end + 1;
      if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    }
    std::string_view line = text.substr(pos, end - pos);
    pos = next;
    // Measured before the cut at a NUL, so the bytes behind the NUL count towards the limit.
    if (line.size() > line_max) return std::nullopt;
    lines.push_back(line.substr(0, line.find('\0')));
  }
  return lines;
}

std::unique_ptr<File> File::open(std::string_view path, std::string_view mode, int share) {
  return open_linux(path_resolve(path), mode, share);
}

// The order matters: the file is opened without O_TRUNC, the sharing locks are taken, and only
// then is it emptied, so that a refused open does not destroy what another program is using.
std::unique_ptr<File> File::open_linux(std::string linux_path, std::string_view mode, int share) {
  ModeFlags m = parse_mode(mode);
  if (!m.valid) {
    errno = EINVAL;
    return nullptr;
  }
  if (io_failing(IoOp::open, linux_path)) {
    errno = EACCES;
    return nullptr;
  }
  // Writers open for reading too, so that they can hold the shared
  // writer lock; the stream itself reads only when the mode says so.
  int flags = O_CLOEXEC | (m.write ? O_RDWR : O_RDONLY);
  if (m.create) flags |= O_CREAT;
  // O_EXCL needs O_CREAT to have its meaning, so an exclusive mode creates even when 'o' is given.
  if (m.exclusive) flags |= O_CREAT | O_EXCL;
  if (m.append) flags |= O_APPEND;
  if (m.no_link) flags |= O_NOFOLLOW;
  struct stat st {};
  int fd = open_regular(linux_path, flags, 0600, &st);
  // A file this open created exclusively is new: no other program has it
  // open deny-write, and the temporary-file lock guards it from the sweep.
  bool writer_lock = m.write && !m.exclusive;
  // A file that may be written but not read is opened write-only instead. The shared writer lock
  // needs a readable descriptor, so it is given up there; a mode that asks for reading gets no
  // second try.
  if (fd < 0 && m.write && !m.read && errno == EACCES) {
    fd = open_regular(linux_path, (flags & ~O_RDWR) | O_WRONLY, 0600, &st);
    writer_lock = false;
  }
  if (fd < 0) return nullptr;

  auto refuse = [&]() -> std::unique_ptr<File> {
    ::close(fd);
    errno = EACCES;
    return nullptr;
  };
  if (writer_lock) {
    // Each side sets its own mark first and looks for the other's afterwards. When a writer and a
    // deny-write open race, at least one sees the other; looking first could let both through. The
    // marks are read locks, so several writers can coexist.
    if (!set_lock(fd, F_RDLCK, lock_byte_writer, 1, false)) return refuse();
    if (byte_held_by_others(fd, lock_byte_deny_write)) return refuse();
  }
  if (share == share_deny_write) {
    // A writer that asks for deny-write holds both bytes; its own writer lock does not count
    // against it, but that of any other open does.
    if (!set_lock(fd, F_RDLCK, lock_byte_deny_write, 1, false)) return refuse();
    if (byte_held_by_others(fd, lock_byte_writer)) return refuse();
  }
  // An empty file is not truncated: on ext4 a truncation to zero makes
  // the close write the file's data out at once, for every new file.
  // A file found empty at the open may have been written to before the
  // lock was held: it is looked at again. A new file needs no truncation.
  if (m.truncate && !m.exclusive) {
    if (st.st_size == 0 && fstat(fd, &st) != 0) return refuse();
    if (st.st_size != 0 && ftruncate(fd, 0) != 0) return refuse();
    st.st_size = 0;
  }
  if (m.append && m.text) {
    // As the DOS run time does, appending in text mode drops a final Ctrl-Z.
    char last = 0;
    // Text added behind the mark would be lost to readers, since getc stops at the first Ctrl-Z.
    // The size test keeps the offset from becoming -1 on an empty file.
    if (st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) == 1 && last == 0x1A) {
      (void)ftruncate(fd, st.st_size - 1);
      --st.st_size;
    }
  }

  std::unique_ptr<File> f(new File());
  f->fd_ = fd;
  f->path_ = std::move(linux_path);
  f->text_ = m.text;
  f->can_read_ = m.read;
  f->can_write_ = m.write;
  f->append_ = m.append;
  f->opened_ = st;
  // pos_ mirrors the descriptor's offset to save lseek calls, and -1 means unknown. While read
  // bytes are buffered it lies ahead of the reader's place by those not yet taken.
  f->pos_ = m.append ? -1 : 0;
  io_hold_point(IoOp::open, f->path_);
  return f;
}

File::~File() {
  // The result is lost here, so a writer that must know whether its data went out has to call
  // close itself.
  if (fd_ >= 0) close();
}

ssize_t File::read_raw(char* to, size_t n) {
  // Pending writes go first, so that the read sees them and starts behind them. After a failed
  // write this stays false, and reading fails too.
  if (!flush_writes()) return -1;
  if (io_failing(IoOp::read, path_)) {
    error_ = true;
    return -1;
  }
  ssize_t got;
  do {
    got = ::read(fd_, to, n);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    error_ = true;
    pos_ = -1;
  }
  if (got == 0) eof_ = true;
  if (got > 0) {
    if (pos_ >= 0) pos_ += got;
    io_hold_point(IoOp::read, path_);
  }
  return got;
}

// False means the end or a failure alike; eof_ and error_ tell them apart. The buffer counts as
// empty before the read, so a failed one leaves no stale bytes to serve.
bool File::fill() {
  // Allocated once and never cleared: a fill reads over what was there.
  if (!rbuf_) rbuf_.reset(new char[kBufferSize]);
  rlen_ = 0;
  rpos_ = 0;
  ssize_t n = read_raw(rbuf_.get(), kBufferSize);
  if (n <= 0) return false;
  rlen_ = static_cast<size_t>(n);
  return true;
}

// Puts the descriptor back to where the reader is. With 65536 bytes read and 100 taken, 65436 are
// given back and the offset becomes 100.
void File::drop_reads() {
  if (rpos_ < rlen_) {
    const off_t back = static_cast<off_t>(rlen_ - rpos_);
    pos_ = pos_ >= 0 ? lseek(fd_, pos_ - back, SEEK_SET) : lseek(fd_, -back, SEEK_CUR);
  }
  rlen_ = 0;
  rpos_ = 0;
}

size_t File::read(void* buf, size_t n) {
  if (fd_ < 0 || !can_read_) {
    error_ = true;
    return 0;
  }
  auto* out = static_cast<unsigned char*>(buf);
  size_t got = 0;
  if (!text_) {
    while (got < n) {
      // What is left of a large read goes straight to the caller.
      if (rpos_ >= rlen_ && n - got >= kBufferSize) {
        // The buffer is used up at this point, so the descriptor stands exactly at the reader's
        // place and no byte is skipped.
        ssize_t direct = read_raw(reinterpret_cast<char*>(out + got), n - got);
        if (direct <= 0) break;
        got += static_cast<size_t>(direct);
        continue;
      }
      if (rpos_ >= rlen_ && !fill()) break;
      size_t take = std::min(n - got, rlen_ - rpos_);
      std::memcpy(out + got, rbuf_.get() + rpos_, take);
      rpos_ += take;
      got += take;
    }
    return got;
  }
  while (got < n) {
    // Goes through getc because CR LF shrinks to one character: `n` counts translated characters,
    // not bytes of the file.
    int c = getc();
    if (c < 0) break;
    out[got++] = static_cast<unsigned char>(c);
  }
  return got;
}

int File::getc() {
  if (fd_ < 0 || !can_read_) return -1;
  if (rpos_ >= rlen_ && !fill()) return -1;
  // Taken as unsigned, so that byte 0xFF comes back as 255 and not as the -1 of the end.
  unsigned char c = static_cast<unsigned char>(rbuf_[rpos_]);
  if (!text_) {
    ++rpos_;
    return c;
  }
  if (c == 0x1A) {  // Ctrl-Z ends a text file
    // rpos_ stays on the Ctrl-Z, so further calls meet it again and keep reporting the end.
    eof_ = true;
    return -1;
  }
  ++rpos_;
  if (c == '\r') {
    // The CR may be the last byte of the buffer, and the next must be fetched to know whether an
    // LF follows. A CR without one is returned as it is.
    if (rpos_ >= rlen_ && !fill()) {
      eof_ = false;  // the CR itself was read; the end comes with the next call
      return '\r';
    }
    if (rbuf_[rpos_] == '\n') {
      ++rpos_;
      return '\n';
    }
  }
  return c;
}

// The line keeps its '\n', by which a caller knows it is complete. With `max` 4, "abcdef\n" comes
// as "abcd" and then "ef\n"; a last line without '\n' still counts as a line.
bool File::gets(std::string& line, size_t max) {
  line.clear();
  while (line.size() < max) {
    int c = getc();
    if (c < 0) break;
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !line.empty();
}

// True means no more than that the bytes were accepted: they may still be in wbuf_, and a failure
// to write them shows at a later write, flush or close.
bool File::write(const void* buf, size_t n) {
  if (fd_ < 0 || !can_write_) {
    error_ = true;
    return false;
  }
  if (io_failing(IoOp::write, path_)) {
    error_ = write_failed_ = true;
    return false;
  }
  // The descriptor is ahead by the read-ahead, so without this the new bytes would land behind it
  // instead of at the reader's place.
  if (rlen_ != 0) drop_reads();
  const char* in = static_cast<const char*>(buf);
  if (!text_) {
    wbuf_.append(in, n);
  } else {
    for (size_t i = 0; i < n; ++i) {
      // "a\nb" goes out as four bytes. The caller must pass bare newlines, as a CR LF of its own
      // would become CR CR LF.
      if (in[i] == '\n') wbuf_ += '\r';
      wbuf_ += in[i];
    }
  }
  if (wbuf_.size() >= kBufferSize) return flush_writes();
  return true;
}

bool File::flush_writes() {
  // With nothing pending the answer is still that of the earlier writes, so one failure keeps
  // later seeks, flushes and the close failing.
  if (wbuf_.empty()) return !write_failed_;
  if (io_failing(IoOp::write, path_)) {
    wbuf_.clear();
    error_ = write_failed_ = true;
    return false;
  }
  size_t done = 0;
  while (done < wbuf_.size()) {
    ssize_t w = ::write(fd_, wbuf_.data() + done, wbuf_.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // The rest is dropped so that a later flush or the close does not write part of it a second
      // time; as some bytes may have gone out, the offset is unknown.
      wbuf_.clear();
      error_ = write_failed_ = true;
      pos_ = -1;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  // An append leaves the offset at the end of the file, wherever that is now.
  pos_ = append_ || pos_ < 0 ? -1 : pos_ + static_cast<int64_t>(done);
  wbuf_.clear();
  io_hold_point(IoOp::write, path_);
  return !write_failed_;
}

bool File::seek(int64_t offset, int whence) {
  if (fd_ < 0 || !flush_writes()) return false;
  // A place inside the bytes already read is served from them: records
  // read one after another through one stream cost one read, not one each.
  if (whence == SEEK_SET && rlen_ != 0) {
    if (pos_ < 0) pos_ = lseek(fd_, 0, SEEK_CUR);
    // The buffer covers the bytes from `start` up to pos_. After a first fill of 65536 bytes
    // `start` is 0, and a seek to 128 merely sets rpos_ to 128.
    const int64_t start = pos_ - static_cast<int64_t>(rlen_);
    if (pos_ >= 0 && offset >= start && offset < pos_) {
      rpos_ = static_cast<size_t>(offset - start);
      eof_ = false;
      return true;
    }
  }
  // The caller counts from the reader's place, the system from the descriptor: 10 forward with 4
  // bytes unread is 6 from the descriptor.
  if (whence == SEEK_CUR) offset -= static_cast<int64_t>(rlen_ - rpos_);
  rlen_ = 0;
  rpos_ = 0;
  eof_ = false;
  if (whence == SEEK_SET && offset == pos_ && offset >= 0) return true;  // the descriptor is there already
  pos_ = lseek(fd_, offset, whence);
  return pos_ >= 0;
}

int64_t File::tell() {
  if (fd_ < 0) return -1;
  if (pos_ < 0) pos_ = lseek(fd_, 0, SEEK_CUR);
  if (pos_ < 0) return -1;
  // Pending text already contains its added CRs, so the sum is the true file offset. For an append
  // the place depends on the file's end, and size() writes the pending bytes out to learn it.
  if (!wbuf_.empty()) return append_ ? size() : pos_ + static_cast<int64_t>(wbuf_.size());
  return pos_ - static_cast<int64_t>(rlen_ - rpos_);
}

int64_t File::size() {
  if (fd_ < 0 || !flush_writes()) return -1;
  struct stat st;
  return fstat(fd_, &st) == 0 ? st.st_size : -1;
}

// Both buffers are emptied, as they could hold bytes beyond the new end. The offset does not move:
// a write after shortening the file below it leaves a gap of zeros.
bool File::truncate(int64_t length) {
  if (fd_ < 0 || !flush_writes()) return false;
  drop_reads();
  return ftruncate(fd_, length) == 0;
}

// Hands the bytes to the system only; nothing here forces them onto the disk.
bool File::flush() {
  if (fd_ < 0) return false;
  bool ok = flush_writes();
  if (io_failing(IoOp::flush, path_)) {
    error_ = write_failed_ = true;
    ok = false;
  }
  io_hold_point(IoOp::flush, path_);
  return ok;
}

bool File::close() {
  if (fd_ < 0) return false;
  bool ok = flush_writes();
  if (io_failing(IoOp::close, path_)) ok = false;
  io_hold_point(IoOp::close, path_);
  if (::close(fd_) != 0) ok = false;
  // Cleared even when close failed, because the number may already belong to another file and the
  // destructor would close that one. The locks of this open end with the descriptor.
  fd_ = -1;
  return ok && !write_failed_;
}

bool File::chmod(mode_t mode) {
  if (fd_ < 0 || fchmod(fd_, mode) != 0) return false;
  // Keeps the stored status in step with the file: only the permission bits change, so 0100600
  // with 0644 becomes 0100644.
  opened_.st_mode = (opened_.st_mode & ~07777) | (mode & 07777);
  return true;
}

// A shared lock needs a descriptor open for reading and an exclusive one a descriptor open for
// writing. A `length` of 0 reaches to the end of the file, however far it grows.
bool File::lock(off_t start, off_t length, bool exclusive, bool wait) {
  return fd_ >= 0 && set_lock(fd_, exclusive ? F_WRLCK : F_RDLCK, start, length, wait);
}

bool File::unlock(off_t start, off_t length) { return fd_ >= 0 && set_lock(fd_, F_UNLCK, start, length, false); }

bool file_rename(std::string_view from, std::string_view to) {
  // Replaces an existing `to`. Passing false for the link means that no message is logged even if
  // `to` was one.
  return file_put_in_place_resolved(path_resolve(from), path_resolve(to), false, to);
}

bool file_rename_no_replace(std::string_view from, std::string_view to) {
  std::string a = path_resolve(from), b = path_resolve(to);
  if (io_failing(IoOp::rename, a) || io_failing(IoOp::rename, b)) {
    errno = EACCES;
    return false;
  }
  dir_listing_before_rename(a, b);
  // The kernel tests and moves in one step; a separate test for `to` would leave time for another
  // program to create it.
  bool moved = ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0;
  if (!moved) {
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link refuses an existing name too.
    if (::link(a.c_str(), b.c_str()) != 0 || ::unlink(a.c_str()) != 0) return false;
  }
  dir_listing_renamed(a, b);
  io_hold_point(IoOp::rename, b);
  return true;
}

bool file_put_in_place(std::string_view from, std::string_view to) {
  path_seen seen;
  const std::string target = path_resolve(to, seen);
  struct stat st {};
  // Must be found out before the rename, which replaces the link itself and not the file it points
  // to. lstat is needed only when path_resolve did not already look.
  const bool was_link = seen.known ? seen.exists && S_ISLNK(seen.st.st_mode)
                                   : ::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  return file_put_in_place_resolved(path_resolve(from), target, was_link, to);
}

bool file_put_in_place_resolved(const std::string& from, const std::string& to, bool was_link, std::string_view shown) {
  if (io_failing(IoOp::rename, from) || io_failing(IoOp::rename, to)) {
    errno = EACCES;
    return false;
  }
  dir_listing_before_rename(from, to);
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  dir_listing_renamed(from, to);
  io_hold_point(IoOp::rename, to);
  // Logged only once the rename has succeeded, with the path text the caller gave rather than the
  // resolved one.
  if (was_link) log_plain(msg_text_get(0xE322), shown);
  return true;
}

bool file_remove(std::string_view path) {
  std::string p = path_resolve(path);
  if (io_failing(IoOp::remove, p)) {
    errno = EACCES;
    return false;
  }
  dir_listing_before(p);
  // Removes the name itself, so for a symbolic link the file it points to stays.
  if (::unlink(p.c_str()) != 0) return false;
  dir_listing_removed(p);
  io_hold_point(IoOp::remove, p);
  return true;
}

// Only reserves the name: the file is closed again at once and no lock stays on it. An existing
// name fails with EEXIST, even a link that leads nowhere.
bool file_create_exclusive(std::string_view path) {
  std::string p = path_resolve(path);
  if (io_failing(IoOp::open, p)) {
    errno = EACCES;
    return false;
  }
  int fd = open_regular(p, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

}  // namespace tv
