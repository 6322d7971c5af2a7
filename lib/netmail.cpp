// The stored-netmail header and writer, message numbers, and the
// message-text line reader.
#include "lib/netmail.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "lib/clock.h"
#include "lib/crc32.h"
#include "lib/format.h"
#include "lib/host.h"
#include "lib/messages.h"
#include "lib/paths.h"
#include "lib/random.h"

namespace tv {
namespace {

const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "\x01" + text + CR, kept within the 256 bytes of a control line with its NUL.
std::string control_line(const std::string& text) { return "\x01" + text.substr(0, 253) + "\r"; }

// The directory part of `directory_path` as text, ready for a name.
std::string netmail_dir_prefix(std::string_view directory_path) {
  PathParts parts = path_split(directory_path);
  return parts.drive + parts.dir;
}

// The numbers that the *.msg names of the directory `prefix` hold (a name
// that is not a number holds 0), sorted and each once; those above
// netmail_number_max are left out, so a stray name there costs nothing.
std::vector<long> numbers_taken(const std::string& prefix) {
  std::vector<long> taken;
  for (const DirEntry& e : dir_search(prefix + "*.msg")) {
    long value = atoi_prefix(path_split(e.name).name);
    if (value >= 0 && value <= netmail_number_max) taken.push_back(value);
  }
  std::sort(taken.begin(), taken.end());
  taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
  return taken;
}

// One more than the highest of `taken`, 0 when it is empty.
long number_after(const std::vector<long>& taken) { return taken.empty() ? 0 : taken.back() + 1; }

// The lowest number from `from` on that `taken` does not hold; -1 when
// none is left up to netmail_number_max.
long number_lowest_free(const std::vector<long>& taken, long from) {
  long n = std::max(from, 0L);
  for (auto it = std::lower_bound(taken.begin(), taken.end(), n); it != taken.end() && *it == n; ++it) ++n;
  return n <= netmail_number_max ? n : -1;
}

std::string linux_join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Renames Linux path `from` to `to` only when `to` does not exist. Unlike
// file_rename_no_replace it takes the names as they are: matching a name
// that does not exist yet without regard to case would read the whole
// directory for every message.
bool rename_exact_no_replace(const std::string& from, const std::string& to) {
  if (io_failing(IoOp::rename, from) || io_failing(IoOp::rename, to)) {
    errno = EACCES;
    return false;
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link refuses an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());  // the message stands; at worst a stray temporary stays
  return true;
}

// Body text as stored: every line feed becomes CR; with `fold_crlf` a
// CR LF does too (a file read in text mode has folded them already).
void append_body_text(std::string& out, std::string_view text, bool fold_crlf) {
  for (size_t i = 0; i < text.size(); ++i) {
    bool crlf = fold_crlf && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    out += text[i] == '\n' ? '\r' : text[i];
    if (crlf) ++i;
  }
}

// The message file as bytes: header, control lines, body, NUL. False when
// the body file cannot be read.
bool netmail_compose(std::string& out, const netmail_header& h, const netmail_body& body, std::string_view pid_text,
                     std::string_view flags_text, RandomSource& random) {
  out.assign(reinterpret_cast<const char*>(h.data()), h.size);
  fido_address o = h.orig(), d = h.dest();
  out += control_line(fmt("INTL %u:%u/%u %u:%u/%u", d.zone, d.net, d.node, o.zone, o.net, o.node));
  if (d.point != 0) out += control_line(fmt("TOPT %u", d.point));
  if (o.point != 0) out += control_line(fmt("FMPT %u", o.point));

  std::time_t t = clock().now();
  random.seed_once(static_cast<uint32_t>(t));
  unsigned first = random.next();
  unsigned second = random.next();
  auto tl = static_cast<unsigned long>(t);
  // The subject as stored, so that the serial hashes what a reader sees.
  std::string seed_text = fmt("%lx%lu%u:%u/%u.%u %u %u:%u/%u.%u %u %s", tl, tl, o.zone, o.net, o.node, o.point, first,
                              d.zone, d.net, d.node, d.point, second, h.subject());
  out += control_line(fmt("MSGID %u:%u/%u.%u %08.8lx", o.zone, o.net, o.node, o.point,
                          static_cast<unsigned long>(crc32_block(seed_text))));
  if (!pid_text.empty()) out += control_line(fmt("PID: %s", pid_text));
  out += control_line(fmt("FLAGS %s", flags_text.empty() ? std::string_view("DIR") : flags_text));

  if (body.what == netmail_body::kind::text) append_body_text(out, body.value, true);
  if (body.what == netmail_body::kind::file) {
    FilePtr f = File::open(body.value, "rt");
    if (!f) return false;
    char block[4096];
    while (size_t n = f->read(block, sizeof block)) append_body_text(out, std::string_view(block, n), false);
    if (f->error()) return false;
    f->close();
  }
  out += '\0';
  return true;
}

}  // namespace

std::string netmail_date_text(std::time_t t) {
  std::tm tm = local_time(t);
  // "%02d %s %02d  %02d:%02d:%02d", written out: every message is dated.
  auto two = [](int v) {
    v = ((v % 100) + 100) % 100;
    return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
  };
  return two(tm.tm_mday) + " " + month_names[((tm.tm_mon % 12) + 12) % 12] + " " + two(tm.tm_year % 100) + "  " +
         two(tm.tm_hour) + ":" + two(tm.tm_min) + ":" + two(tm.tm_sec);
}

netmail_header netmail_header_make(const netmail_fields& f, std::time_t t) {
  netmail_header h;
  h.set_from_user(f.from);
  h.set_to_user(f.to);
  h.set_subject(f.subject);
  h.set_date_time(netmail_date_text(t));
  h.set_orig(f.orig);
  h.set_dest(f.dest);
  h.set_attribute(f.attribute);
  h.set_cost(f.cost);
  h.set_reply_to(f.reply_to);
  h.set_next_reply(f.next_reply);
  h.set_times_read(f.times_read);
  return h;
}

void netmail_header_fill(netmail_header& header, std::string_view from_user, std::string_view to_user,
                         std::string_view subject, std::string_view origin_text, std::string_view destination_text,
                         uint16_t attribute, uint16_t times_read, uint16_t reply_to, uint16_t next_reply,
                         uint16_t cost) {
  netmail_fields f;
  f.from = std::string(from_user);
  f.to = std::string(to_user);
  f.subject = std::string(subject);
  f.orig = addr_from_text(origin_text);
  f.dest = addr_from_text(destination_text);
  f.attribute = attribute;
  f.times_read = times_read;
  f.reply_to = reply_to;
  f.next_reply = next_reply;
  f.cost = cost;
  header = netmail_header_make(f, clock().now());
}

netmail_writer::netmail_writer(std::string_view directory_path, RandomSource* serials)
    : prefix_(netmail_dir_prefix(directory_path)), serials_(serials) {}

void netmail_writer::scan(long at_least) {
  linux_dir_ = path_resolve(prefix_);
  taken_ = numbers_taken(prefix_);
  next_ = std::max(number_after(taken_), at_least);
  scanned_ = true;
}

long netmail_writer::number_to_try() {
  if (!wrapped_ && next_ <= netmail_number_max) return next_;
  wrapped_ = true;
  return number_lowest_free(taken_, free_from_);
}

void netmail_writer::number_used(long n) {
  taken_.insert(std::lower_bound(taken_.begin(), taken_.end(), n), n);
  if (wrapped_)
    free_from_ = n + 1;
  else
    next_ = n + 1;
}

std::optional<std::string> netmail_writer::write(const netmail_fields& fields, const netmail_body& body,
                                                 std::string_view pid_text, std::string_view flags_text,
                                                 const link_notice& notice) {
  return write(netmail_header_make(fields, clock().now()), body, pid_text, flags_text, notice);
}

std::optional<std::string> netmail_writer::write(const netmail_header& header, const netmail_body& body,
                                                 std::string_view pid_text, std::string_view flags_text,
                                                 const link_notice& notice) {
  if (io_fail_point(FailPoint::netmail)) return std::nullopt;
  if (!scanned_) scan(0);
  if (number_to_try() < 0) {
    log_plain(msg_text_get(0xE320), prefix_);
    errno = ENOSPC;
    return std::nullopt;
  }
  std::string bytes;
  if (!netmail_compose(bytes, header, body, pid_text, flags_text, serials_ ? *serials_ : random_source()))
    return std::nullopt;
  std::string path;
  if (!publish(bytes, path, notice)) return std::nullopt;
  return path;
}

namespace {

// Writes all of `bytes` to `fd`; the failure seam and the holding seam
// see the message under its temporary name `seam_path`.
bool write_all(int fd, const std::string& bytes, const std::string& seam_path) {
  if (io_failing(IoOp::write, seam_path)) return false;
  for (size_t at = 0; at < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  io_hold_point(IoOp::write, seam_path);
  return true;
}

// Gives the unnamed file `fd` the name `to`, never over an existing file.
bool link_unnamed(int fd, const std::string& to) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  // No /proc: the descriptor itself, where the caller may link it so.
  return ::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0;
}

}  // namespace

// Writes `bytes` into a file of the directory that has no name yet (or,
// where the file system cannot make one, under a temporary name), then
// gives it the next free number: one create, one write and one link.
bool netmail_writer::publish(const std::string& bytes, std::string& out_path, const link_notice& notice) {
  std::string temp = linux_join(linux_dir_, "$QMZ" + std::to_string(temp_serial_) + ".$$$");
  if (io_failing(IoOp::open, temp)) return false;
  int fd = -1;
  bool unnamed = unnamed_files_;
  if (unnamed) {
    fd = ::open(linux_dir_.empty() ? "." : linux_dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return false;
      unnamed = unnamed_files_ = false;
    }
  }
  for (unsigned tries = 0; fd < 0; ++tries) {
    temp = linux_join(linux_dir_, "$QMZ" + std::to_string(temp_serial_) + ".$$$");
    if (io_failing(IoOp::open, temp)) return false;
    fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (errno != EEXIST || tries >= 999999)) return false;
    if (fd < 0) ++temp_serial_;
  }
  bool ok = write_all(fd, bytes, temp);
  if (ok && io_failing(IoOp::close, temp)) ok = false;
  if (!unnamed) {
    ok = ::close(fd) == 0 && ok;
    fd = -1;
  }
  for (long n; ok && (n = number_to_try()) >= 0;) {
    const std::string name = std::to_string(n) + ".msg";
    const std::string path = linux_join(linux_dir_, name);
    bool linked = false;
    if (notice && !notice(n)) break;
    if (io_failing(IoOp::rename, temp) || io_failing(IoOp::rename, path))
      errno = EACCES;
    else if (unnamed)
      linked = link_unnamed(fd, path);
    else
      linked = rename_exact_no_replace(temp, path);
    if (linked) {
      if (unnamed && ::close(fd) != 0) {
        // What the close reports was not written: the message is not whole.
        ::unlink(path.c_str());
        return false;
      }
      io_hold_point(IoOp::rename, path);
      number_used(n);
      out_path = prefix_ + name;
      return true;
    }
    if (errno != EEXIST) break;
    // Another writer numbers here too: look where it got to, and go on past this number.
    scan(n + 1);
    if (wrapped_) free_from_ = n + 1;
  }
  if (ok && number_to_try() < 0) {
    log_plain(msg_text_get(0xE320), prefix_);
    errno = ENOSPC;
  }
  if (unnamed)
    ::close(fd);
  else
    ::unlink(temp.c_str());
  return false;
}

long netmail_next_number(std::string_view directory_path, std::string& out_path) {
  std::string prefix = netmail_dir_prefix(directory_path);
  const std::vector<long> taken = numbers_taken(prefix);
  long n = number_after(taken);
  if (n > netmail_number_max) n = number_lowest_free(taken, 0);
  out_path = prefix + std::to_string(n < 0 ? netmail_number_max : n) + ".msg";
  return n;
}

int netmail_write(std::string_view body_path, const netmail_header& header, std::string_view directory_path,
                  std::string_view pid_text, std::string_view flags_text) {
  netmail_body body;
  if (!body_path.empty()) body = netmail_body::from_file(std::string(body_path));
  return netmail_writer(directory_path).write(header, body, pid_text, flags_text) ? 1 : 0;
}

std::string netmail_line_get(File& stream, size_t size) {
  std::string line;
  size_t limit = size > 1 ? size - 1 : 1;
  while (line.size() < limit) {
    int c = stream.getc();
    if (c < 0 || c == '\r') break;
    line += static_cast<char>(c);
  }
  size_t nul = line.find('\0');
  if (nul != std::string::npos) line.resize(nul);
  return line;
}

int netmail_line_put(std::string_view text, File& stream) {
  stream.write(text.data(), text.size());
  stream.write("\r", 1);
  return stream.error() ? 0 : 1;
}

}  // namespace tv
