// The TIC writer, the holding copy and the file-attach netmails.
#include "processor/tic_send.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <tuple>

#include "lib/messages.h"
#include "lib/address.h"
#include "lib/crc32.h"
#include "lib/environment.h"
#include "lib/fileio.h"
#include "lib/fileops.h"
#include "lib/format.h"
#include "lib/host.h"
#include "lib/netmail.h"
#include "lib/paths.h"
#include "lib/version.h"
#include "processor/mail.h"

namespace tv {
namespace {

constexpr uint32_t tic_number_span = 0xFFFFFF;  // numbers 0 to FFFFFE
constexpr size_t subject_max = netmail_header::subject_width - 1;
constexpr size_t name_max = netmail_header::from_user_width - 1;

uint32_t tic_number_step(uint32_t n) { return n + 1 >= tic_number_span ? 0 : n + 1; }

// The number a new name starts from: the clock's, unless this run has
// already handed out that number or one after it (within half the span).
uint32_t tic_number_start(processor_state& s) {
  now_refresh(s);
  uint32_t n = static_cast<uint32_t>(s.now_time) & 0xFFFFFF;
  if (n == tic_number_span) n = 0;
  if (s.tic_number_last) {
    uint32_t last = *s.tic_number_last;
    uint32_t behind = (last + tic_number_span - n) % tic_number_span;
    if (behind < tic_number_span / 2) n = tic_number_step(last);
  }
  return n;
}

// A value as one line of the TIC: a line end in it would begin a line of
// its own.
std::string one_line(std::string_view value) {
  std::string out(value);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

void put_line(std::string& out, uint16_t number, std::string_view value) {
  out += fmt(msg_text_get(number), one_line(value));
}

void put_list(std::string& out, uint16_t number, const tic_list& list) {
  for (const auto& entry : list)
    if (entry) put_line(out, number, *entry);
}

uint32_t crc_of_text(std::string_view text) {
  return static_cast<uint32_t>(std::strtoul(std::string(text).c_str(), nullptr, 16));
}

bool holding_copy_matches(const std::string& path, const tic_record& record) {
  FilePtr f = File::open(path, "rbn");
  if (!f || f->size() != static_cast<int64_t>(record.size)) return false;
  uint32_t crc = 0;
  int64_t length = 0;
  return crc32_stream(*f, crc, length) == 1 && crc == crc_of_text(record.crc);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(path_resolve(a).c_str(), &sa) == 0 && ::stat(path_resolve(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The run's index of the holding directory `dir`, read at its first use.
processor_state::holding_index& holding_dir(processor_state& s, std::string_view dir) {
  if (!s.holding || s.holding->dir != dir) {
    s.holding.emplace();
    s.holding->dir = std::string(dir);
    s.holding->linux_dir = path_resolve(dir);
    if (s.holding->linux_dir.empty() || s.holding->linux_dir.back() != '/') s.holding->linux_dir += '/';
    for (const std::string& name : dir_names(s.holding->linux_dir)) s.holding->names.insert(lower(name));
  }
  return *s.holding;
}

}  // namespace

bool outbound_tic_write(processor_state& s, const std::string& dir, const std::string& text, std::string& path,
                        send_record* record) {
  std::string bytes;
  bytes.reserve(text.size() + 64);
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  for (;;) {
    processor_state::holding_index& h = holding_dir(s, dir);
    path = tic_outbound_name(s, dir);
    if (path.empty()) return false;
    const PathParts parts = path_split(path);
    const std::string name = parts.name + parts.ext;
    const std::string linux_path = h.linux_dir + name;
    if (io_failing(IoOp::open, linux_path)) return false;
    if (record && !record->tic_begin(path, bytes.size())) return false;
    dir_listing_before(linux_path);
    int fd = ::open(linux_path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int open_error = errno;
    if (fd >= 0 || open_error == EEXIST) dir_listing_added(linux_path);
    if (fd < 0) {
      if (open_error != EEXIST) return false;
      // Another program names here too: its names are read again, and
      // this run goes on past them.
      s.holding.reset();
      continue;
    }
    h.names.insert(lower(name));
    bool ok = !io_failing(IoOp::write, linux_path);
    for (size_t at = 0; ok && at < bytes.size();) {
      ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) at += static_cast<size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlink(linux_path.c_str());
    if (ok) io_hold_point(IoOp::write, linux_path);
    return ok;
  }
}

namespace {

// One file-attach message of `path` for the record's destination, its
// number announced to `notice` before it is linked.
std::optional<std::string> attach_send(processor_state& s, const tic_record& record, const std::string& path,
                                       const netmail_writer::link_notice& notice = {}) {
  if (path.size() > subject_max) {
    log_plain(msg_text_get(0xE419), path, static_cast<unsigned>(subject_max));
    return std::nullopt;
  }
  netmail_fields f;
  f.from = fmt(msg_text_get(0xE114), record.from).substr(0, name_max);
  f.to = fmt(msg_text_get(0xE115), record.to).substr(0, name_max);
  f.subject = path;
  f.orig = addr_from_text(record.from);
  f.dest = addr_from_text(record.to);
  f.attribute = netmail_private | netmail_file_attached | netmail_kill_sent | netmail_local;
  return processor_netmail_send(s, f, netmail_body{}, notice);
}

}  // namespace

std::string path_line_make(std::string_view address, std::time_t t) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::string when = fmt("%s %s %02d %02d:%02d:%02d %4d", days[tm.tm_wday % 7], months[tm.tm_mon % 12], tm.tm_mday,
                         tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
  return fmt("%s %lu %24.24s GMT", address, static_cast<unsigned long>(static_cast<uint32_t>(t)), when);
}

std::string tic_outbound_name(processor_state& s, std::string_view directory) {
  // The holding directory's names are known to the run; any other is read.
  const bool holding = directory == s.store.cfg.config.hatch_dir();
  uint32_t n = tic_number_start(s);
  for (uint32_t tries = 0; tries < tic_number_span; ++tries, n = tic_number_step(n)) {
    const std::string name = fmt("TV%lX.TIC", static_cast<unsigned long>(n));
    std::string path = path_join(directory, name);
    if (holding ? holding_dir(s, directory).names.count(lower(name)) == 0 : !path_exists(path)) {
      s.tic_number_last = n;
      return path;
    }
    os_release_slice(s.os_type);
  }
  return std::string();
}

namespace {

// The lines of a TIC before its TO line, and those between TO and PW:
// the same for every destination of a file.
std::string tic_text_head(const tic_record& record) {
  std::string out;
  put_line(out, 0xE601, record.area);
  put_line(out, 0xE602, record.file);
  put_line(out, 0xE603, record.origin);
  put_line(out, 0xE604, record.from);
  return out;
}

std::string tic_text_middle(const tic_record& record, const tic_record* received) {
  std::string out;
  put_line(out, 0xE606, record.crc);
  if (record.replaces) put_line(out, 0xE607, *record.replaces);
  out += fmt(msg_text_get(0xE608), record.release);
  out += fmt(msg_text_get(0xE609), record.size);
  out += fmt(msg_text_get(0xE60A), record.date);
  put_line(out, 0xE60B, record.desc ? *record.desc : std::string("<none>"));
  put_list(out, 0xE60C, received ? received->ldesc : record.ldesc);
  if (received)
    for (const std::string& line : received->other_lines) out += fmt("%s\n", one_line(line));
  out += fmt(msg_text_get(0xE112), product_name, tolvan_version, tolvan_version_suffix, "");
  if (received) put_list(out, 0xE60D, received->path);
  put_list(out, 0xE60D, record.path);
  if (received) put_list(out, 0xE60E, received->seenby);
  put_list(out, 0xE60E, record.seenby);
  return out;
}

// The fields of a TIC but its destination's (TO and PW). The binding
// names every field of the record, so that a field added to it stops the
// build here until it is either compared or left out on purpose.
auto common_fields(const tic_record& r) {
  const auto& [area, file, crc, origin, from, to, pw, date, release, size, desc, replaces, ldesc, path, seenby,
               other_lines] = r;
  static_cast<void>(to);
  static_cast<void>(pw);
  return std::tie(area, file, crc, origin, from, date, release, size, desc, replaces, ldesc, path, seenby,
                  other_lines);
}

// Whether two records give the same TIC but for TO and PW.
bool same_but_destination(const tic_record& a, const tic_record& b) { return common_fields(a) == common_fields(b); }

// The text of the record's TIC, its common lines taken from the last
// destination's when it was the same file.
std::string tic_text_for(processor_state& s, const tic_record& record, const tic_record* received, bool use_to_line) {
  processor_state::outbound_tic_text& last = s.last_tic_text;
  const bool same = last.valid && same_but_destination(last.record, record) &&
                    last.has_received == (received != nullptr) &&
                    (!received || same_but_destination(last.received, *received));
  if (!same) {
    last.record = record;
    last.has_received = received != nullptr;
    last.received = received ? *received : tic_record{};
    last.head = tic_text_head(record);
    last.middle = tic_text_middle(record, received);
    last.valid = true;
  }
  std::string out = last.head;
  if (use_to_line) put_line(out, 0xE605, record.to);
  out += last.middle;
  put_line(out, 0xE60F, record.pw);
  return out;
}

}  // namespace

std::string tic_text(const tic_record& record, const tic_record* received, bool use_to_line) {
  std::string out = tic_text_head(record);
  if (use_to_line) put_line(out, 0xE605, record.to);
  out += tic_text_middle(record, received);
  put_line(out, 0xE60F, record.pw);
  return out;
}

std::string holding_copy_path(const processor_state& s, const tic_record& record) {
  return path_join(s.store.cfg.config.hatch_dir(), record.file);
}

bool netmail_attaches(const processor_state& s, const std::string& path) {
  const std::string dir = s.store.cfg.config.netmail_dir();
  for (const DirEntry& e : dir_search(path_join(dir, "*.MSG"))) {
    FilePtr f = File::open(path_join(dir, e.name), "rbn");
    netmail_header h;
    if (!f || !f->read_exact(h.data(), netmail_header::size)) continue;
    const std::string subject = h.subject();
    if (strcasecmp(subject.c_str(), path.c_str()) == 0 || same_file(subject, path)) return true;
  }
  return false;
}

bool netmail_attach_is(const processor_state& s, long number, const std::string& to, const std::string& path) {
  if (number < 0) return false;
  FilePtr f = File::open(path_join(s.store.cfg.config.netmail_dir(), std::to_string(number) + ".msg"), "rbn");
  netmail_header h;
  if (!f || !f->read_exact(h.data(), netmail_header::size)) return false;
  const fido_address d = h.dest();
  return (h.attribute() & netmail_file_attached) && addr_to_text(d.zone, d.net, d.node, d.point) == to &&
         strcasecmp(h.subject().c_str(), path.c_str()) == 0;
}

holding_status holding_copy_ensure(processor_state& s, const std::string& data_path, const tic_record& record,
                                   File* source) {
  const std::string copy = holding_copy_path(s, record);
  if (!s.holding_ready.empty() && s.holding_ready == copy) return holding_status::ready;
  // Never the current directory.
  if (s.store.cfg.config.hatch_dir().empty()) return holding_status::failed;
  processor_state::holding_index& h = holding_dir(s, s.store.cfg.config.hatch_dir());
  // A name the directory does not hold in any case is made at once, and
  // the copy is written into that one open.
  if (dir_name_find(h.linux_dir, record.file).empty()) {
    const std::string target = h.linux_dir + record.file;
    FilePtr opened;
    if (!source) source = (opened = File::open(data_path, "rb")).get();
    FilePtr made = source ? File::open_linux(target, "wbx") : nullptr;
    if (made) {
      h.names.insert(lower(record.file));
      const bool ok = file_copy_into(*source, *made) == 1;
      if (made->close() && ok) {
        s.holding_ready = copy;
        return holding_status::ready;
      }
      file_remove(target);
      h.names.erase(lower(record.file));
      return holding_status::failed;
    }
    if (errno != EEXIST) return holding_status::failed;
  }
  struct stat st;
  if (::lstat(path_resolve(copy).c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode) && holding_copy_matches(copy, record)) {
      s.holding_ready = copy;
      return holding_status::ready;
    }
    // A file waiting to be sent is never swapped under its TIC.
    if (netmail_attaches(s, copy)) return holding_status::busy;
  }
  // The copy replaces what stands at the name (a link too, never written
  // through) only once it is whole.
  if ((source ? file_copy_from(*source, copy) : file_copy(data_path, copy)) != 1) return holding_status::failed;
  h.names.insert(lower(record.file));
  s.holding_ready = copy;
  return holding_status::ready;
}

int tic_write_send(processor_state& s, const std::string& data_path, const tic_record& record,
                   const tic_record* received, std::string& name_buffer, bool send_tic, send_record* sends) {
  const config_block& c = s.store.cfg.config;
  auto stop = [&](const char* why) {
    if (sends) sends->why = why;
    return 0;
  };
  if (data_path.empty() || !tic_file_usable(record.file) || c.hatch_dir().empty() || c.netmail_dir().empty())
    return stop("the holding or netmail directory is not set");
  const std::string copy = holding_copy_path(s, record);
  // The copy checked for this file stands for the data file too.
  if (s.holding_ready != copy && !path_is_file(data_path)) return stop("the data file is gone");
  if (holding_copy_ensure(s, data_path, record) != holding_status::ready)
    return stop("the copy in the holding directory could not be made");

  // With a record, a receiver without TICs gets none written at all.
  const bool tic_wanted = send_tic || !sends;
  std::string tic_path;
  bool tic_new = false;
  if (tic_wanted) {
    std::optional<std::string> written = sends ? sends->tic_written() : std::nullopt;
    if (written) {
      tic_path = *written;
    } else {
      if (!outbound_tic_write(s, c.hatch_dir(), tic_text_for(s, record, received, c.use_to_line() != 0), tic_path,
                              sends) ||
          (sends && !sends->tic_end()))
        return stop("its TIC could not be written");
      tic_new = true;
    }
    name_buffer = tic_path;
  }

  std::optional<std::string> tic_message;
  if (send_tic) {
    if (sends && sends->attach_sent(true)) {
      tic_message = std::string();
    } else {
      auto notice = [&](long number) { return !sends || sends->attach_begin(true, number); };
      tic_message = attach_send(s, record, tic_path, notice);
      if (tic_message && sends && !sends->attach_end(true)) return 0;
      // With a record, the TIC written stays for the next run to attach.
      if (!tic_message) {
        if (tic_new && !sends) file_remove(tic_path);
        return stop("the netmail that attaches its TIC could not be written");
      }
    }
  } else if (tic_wanted) {
    file_remove(tic_path);
  }
  if (sends && sends->attach_sent(false)) return 1;
  auto notice = [&](long number) { return !sends || sends->attach_begin(false, number); };
  if (!attach_send(s, record, copy, notice)) {
    // A TIC that reaches the receiver without its file would be refused
    // there: taken back, to go out again with the file.
    if (tic_message && send_tic) {
      if (sends) {
        sends->taken_back();
      } else {
        file_remove(*tic_message);
        file_remove(tic_path);
      }
    }
    return stop("the netmail that attaches the file could not be written");
  }
  if (sends && !sends->attach_end(false)) return 0;
  return 1;
}

}  // namespace tv
