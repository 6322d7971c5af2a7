// The stored-netmail writer, its numbering, and the message-text line reader.
#include "lib/netmail.h"

#include <cerrno>
#include <ctime>

#include "lib/bytes.h"
#include "lib/clock.h"
#include "lib/crc32.h"
#include "lib/environment.h"
#include "lib/format.h"
#include "lib/paths.h"
#include "lib/random.h"

namespace tv {
namespace {

// offset width field
//   0  36  from_user      164 2 times_read   176 2 dest_zone
//  36  36  to_user        166 2 dest_node    178 2 orig_zone
//  72  72  subject        168 2 orig_node    180 2 dest_point
// 144  20  date_time      170 2 cost         182 2 orig_point
//                         172 2 orig_net     184 2 reply_to
//                         174 2 dest_net     186 2 attribute
//                                            188 2 next_reply
enum : size_t {
  off_from_user = 0,
  off_to_user = 36,
  off_subject = 72,
  off_date_time = 144,
  off_times_read = 164,
  off_dest_node = 166,
  off_orig_node = 168,
  off_cost = 170,
  off_orig_net = 172,
  off_dest_net = 174,
  off_dest_zone = 176,
  off_orig_zone = 178,
  off_dest_point = 180,
  off_orig_point = 182,
  off_reply_to = 184,
  off_attribute = 186,
  off_next_reply = 188,
};
static_assert(off_next_reply + 2 == netmail_header_size, "the stored header is 190 bytes");

const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "\x01" + text + CR, kept within the 256 bytes of a control line with its NUL.
std::string control_line(const std::string& text) { return "\x01" + text.substr(0, 253) + "\r"; }

// The directory part of `directory_path` as text, ready for a name.
std::string netmail_dir_prefix(std::string_view directory_path) {
  PathParts parts = path_split(directory_path);
  return parts.drive + parts.dir;
}

// A new, empty file in the netmail directory, created exclusively; empty
// when that directory cannot take one.
std::string temp_name_beside(std::string_view directory_path) {
  std::string dir = netmail_dir_prefix(directory_path);
  if (dir.empty()) dir = ".\\";
  std::string temp = temp_name_in(dir);
  PathParts temp_parts = path_split(temp);
  if (temp.empty()) return {};
  if (temp_parts.drive + temp_parts.dir == dir) return temp;
  file_remove(temp);  // it fell back to another directory
  return {};
}

// The message file as bytes: header, control lines, body, NUL. False when
// the body file cannot be read.
bool netmail_compose(std::string& out, std::string_view body_path, const netmail_header& h,
                     std::string_view pid_text, std::string_view flags_text) {
  netmail_header_bytes head = netmail_header_encode(h);
  out.assign(reinterpret_cast<const char*>(head.data()), head.size());
  // The header's fields as stored, so that the serial hashes what a reader sees.
  netmail_header s = netmail_header_decode(head.data());

  out += control_line(fmt("INTL %u:%u/%u %u:%u/%u", s.dest_zone, s.dest_net, s.dest_node, s.orig_zone, s.orig_net,
                          s.orig_node));
  if (s.dest_point != 0) out += control_line(fmt("TOPT %u", s.dest_point));
  if (s.orig_point != 0) out += control_line(fmt("FMPT %u", s.orig_point));

  std::time_t t = clock().now();
  RandomSource& random = random_source();
  random.seed_once(static_cast<uint32_t>(t));
  unsigned first = random.next();
  unsigned second = random.next();
  auto tl = static_cast<unsigned long>(t);
  std::string seed_text = fmt("%lx%lu%u:%u/%u.%u %u %u:%u/%u.%u %u %s", tl, tl, s.orig_zone, s.orig_net, s.orig_node,
                              s.orig_point, first, s.dest_zone, s.dest_net, s.dest_node, s.dest_point, second,
                              s.subject);
  out += control_line(fmt("MSGID %u:%u/%u.%u %08.8lx", s.orig_zone, s.orig_net, s.orig_node, s.orig_point,
                          static_cast<unsigned long>(crc32_block(seed_text))));
  if (!pid_text.empty()) out += control_line(fmt("PID: %s", pid_text));
  out += control_line(fmt("FLAGS %s", flags_text.empty() ? std::string_view("DIR") : flags_text));

  if (!body_path.empty()) {
    FilePtr body = File::open(body_path, "rt");
    if (!body) return false;
    std::string piece;
    while (body->gets(piece, 255)) {
      if (piece.back() == '\n') piece.back() = '\r';
      out += piece;
    }
    if (body->error()) return false;
    body->close();
  }
  out += '\0';
  return true;
}

}  // namespace

netmail_header_bytes netmail_header_encode(const netmail_header& h) {
  netmail_header_bytes b{};
  uint8_t* p = b.data();
  put_text(p + off_from_user, 36, h.from_user);
  put_text(p + off_to_user, 36, h.to_user);
  put_text(p + off_subject, 72, h.subject);
  put_text(p + off_date_time, 20, h.date_time);
  put_u16(p + off_times_read, h.times_read);
  put_u16(p + off_dest_node, h.dest_node);
  put_u16(p + off_orig_node, h.orig_node);
  put_u16(p + off_cost, h.cost);
  put_u16(p + off_orig_net, h.orig_net);
  put_u16(p + off_dest_net, h.dest_net);
  put_u16(p + off_dest_zone, h.dest_zone);
  put_u16(p + off_orig_zone, h.orig_zone);
  put_u16(p + off_dest_point, h.dest_point);
  put_u16(p + off_orig_point, h.orig_point);
  put_u16(p + off_reply_to, h.reply_to);
  put_u16(p + off_attribute, h.attribute);
  put_u16(p + off_next_reply, h.next_reply);
  return b;
}

netmail_header netmail_header_decode(const uint8_t* p) {
  netmail_header h;
  h.from_user = get_text(p + off_from_user, 36);
  h.to_user = get_text(p + off_to_user, 36);
  h.subject = get_text(p + off_subject, 72);
  h.date_time = get_text(p + off_date_time, 20);
  h.times_read = get_u16(p + off_times_read);
  h.dest_node = get_u16(p + off_dest_node);
  h.orig_node = get_u16(p + off_orig_node);
  h.cost = get_u16(p + off_cost);
  h.orig_net = get_u16(p + off_orig_net);
  h.dest_net = get_u16(p + off_dest_net);
  h.dest_zone = get_u16(p + off_dest_zone);
  h.orig_zone = get_u16(p + off_orig_zone);
  h.dest_point = get_u16(p + off_dest_point);
  h.orig_point = get_u16(p + off_orig_point);
  h.reply_to = get_u16(p + off_reply_to);
  h.attribute = get_u16(p + off_attribute);
  h.next_reply = get_u16(p + off_next_reply);
  return h;
}

void netmail_header_fill(netmail_header& header, std::string_view from_user, std::string_view to_user,
                         std::string_view subject, std::string_view origin_text, std::string_view destination_text,
                         uint16_t attribute, uint16_t times_read, uint16_t reply_to, uint16_t next_reply,
                         uint16_t cost) {
  netmail_header h;
  h.from_user = std::string(from_user.substr(0, 35));
  h.to_user = std::string(to_user.substr(0, 35));
  h.subject = std::string(subject.substr(0, 71));
  std::tm tm = local_time(clock().now());
  h.date_time = fmt("%02d %s %02d  %02d:%02d:%02d", tm.tm_mday, month_names[tm.tm_mon % 12], tm.tm_year % 100,
                    tm.tm_hour, tm.tm_min, tm.tm_sec);
  fido_address orig = addr_from_text(origin_text);
  fido_address dest = addr_from_text(destination_text);
  h.orig_zone = orig.zone;
  h.orig_net = orig.net;
  h.orig_node = orig.node;
  h.orig_point = orig.point;
  h.dest_zone = dest.zone;
  h.dest_net = dest.net;
  h.dest_node = dest.node;
  h.dest_point = dest.point;
  h.times_read = times_read;
  h.reply_to = reply_to;
  h.next_reply = next_reply;
  h.cost = cost;
  h.attribute = attribute;
  header = std::move(h);
}

long netmail_next_number(std::string_view directory_path, std::string& out_path) {
  std::string prefix = netmail_dir_prefix(directory_path);
  long n = 0;
  for (const DirEntry& e : dir_search(prefix + "*.msg")) {
    long value = atoi_prefix(path_split(e.name).name);
    if (value >= n) n = value + 1;
  }
  long result = n;
  if (n > netmail_number_max) {
    n = netmail_number_max;
    result = -1;
  }
  out_path = prefix + std::to_string(n) + ".msg";
  return result;
}

int netmail_write(std::string_view body_path, const netmail_header& header, std::string_view directory_path,
                  std::string_view pid_text, std::string_view flags_text) {
  std::string target;
  long number = netmail_next_number(directory_path, target);
  if (number < 0) return 0;
  std::string bytes;
  if (!netmail_compose(bytes, body_path, header, pid_text, flags_text)) return 0;

  // Written whole under a temporary name in the netmail directory itself,
  // so that taking its number is one rename on one file system.
  std::string temp = temp_name_beside(directory_path);
  if (temp.empty()) return 0;
  FilePtr f = File::open(temp, "wb");
  bool ok = f && f->write(bytes.data(), bytes.size());
  if (f) ok = f->close() && ok;
  if (!ok) {
    file_remove(temp);
    return 0;
  }
  for (; number <= netmail_number_max; ++number) {
    target = netmail_dir_prefix(directory_path) + std::to_string(number) + ".msg";
    if (file_rename_no_replace(temp, target)) return 1;
    if (errno != EEXIST) break;
  }
  file_remove(temp);
  return 0;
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
