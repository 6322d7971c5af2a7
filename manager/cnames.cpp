// The conference files, their fields and the conference-number dialog.
#include "manager/cnames.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <new>
#include <string_view>

#include "kit/input.h"
#include "kit/kit.h"
#include "lib/bytes.h"
#include "lib/environment.h"
#include "lib/host.h"
#include "lib/paths.h"

namespace tv {
namespace {

// Line 31 of PCBOARD.DAT with ".@@@" must fit the 127-character path.
constexpr size_t kLine31Max = 122;
constexpr size_t kLineRead = 511;  // the 512-byte line buffer
constexpr int kConferenceMax = 32767;
constexpr size_t kNameConfChars = 13;
constexpr size_t kNameAddOffset = 208;
constexpr size_t kLookupBuffer = 80;

// Where each field type lies:
//   type      file  offset        type      file  offset
//   0x2       .@@@   27           0x4000    .@@@  420
//   0x4       .@@@   59           0x8000    .@@@  453
//   0x8       .@@@   91           0x10000   .@@@  482
//   0x10      .@@@  123           0x20000   .@@@  515
//   0x20      .@@@  156           0x40000   .ADD   22
//   0x40      .@@@  185           0x80000   .ADD   54
//   0x80      .@@@  212           0x100000  .ADD   92
//   0x100     .@@@  241           0x200000  .ADD    9
//   0x200     .@@@  267           0x400000  .ADD   86 (4 bytes)
//   0x400     .@@@  296
//   0x800     .@@@  329
//   0x1000    .@@@  358
//   0x2000    .@@@  391
struct field_place {
  uint32_t type;
  bool in_add;
  size_t offset;
  size_t max_chars;  // 0: up to the caller's size
};
constexpr field_place kFields[] = {
    {0x2, false, 27, 0},       {0x4, false, 59, 0},       {0x8, false, 91, 0},      {0x10, false, 123, 0},
    {0x20, false, 156, 0},     {0x40, false, 185, 0},     {0x80, false, 212, 0},    {0x100, false, 241, 0},
    {0x200, false, 267, 0},    {0x400, false, 296, 0},    {0x800, false, 329, 0},   {0x1000, false, 358, 0},
    {0x2000, false, 391, 0},   {0x4000, false, 420, 0},   {0x8000, false, 453, 0},  {0x10000, false, 482, 0},
    {0x20000, false, 515, 0},  {0x40000, true, 22, 0},    {0x80000, true, 54, 0},   {0x100000, true, 92, 0},
    {0x200000, true, 9, 0},    {0x400000, true, 86, 4},
};

const field_place* field_find(uint32_t type) {
  for (const field_place& f : kFields)
    if (f.type == type) return &f;
  return nullptr;
}

// The text at `offset` of `record`, to its first NUL, its end and at most
// `max_chars`; none when it starts at or past the end.
std::optional<std::string> text_at(const std::string& record, size_t offset, size_t max_chars) {
  if (offset >= record.size()) return std::nullopt;
  std::string_view rest = std::string_view(record).substr(offset, max_chars);
  return std::string(rest.substr(0, rest.find('\0')));
}

// Opens a conference file or PCBOARD.DAT for reading as a data file:
// only a regular file, never blocking, and never through a link planted
// at its name (the file opened must be the one the name itself holds).
FilePtr data_file_open(const std::string& path, const char* mode) {
  FilePtr f = share_open(path, mode, share_deny_none);
  if (!f) {
    log_debug(msg_text_get(0xEDA8), path);
    return nullptr;
  }
  struct stat by_name, by_fd;
  std::string linux_path = path_resolve(path);
  if (lstat(linux_path.c_str(), &by_name) != 0 || !S_ISREG(by_name.st_mode) || fstat(f->fd(), &by_fd) != 0 ||
      by_name.st_dev != by_fd.st_dev || by_name.st_ino != by_fd.st_ino) {
    log_debug(msg_text_get(0xEDA9), path);
    return nullptr;
  }
  return f;
}

// `length` bytes at `offset` of the file `path`, checked against the
// file's size before they are read: none when they lie past its end.
lookup_status record_read(const std::string& path, int64_t offset, size_t length, std::string& out) {
  out.clear();
  FilePtr f = data_file_open(path, "rb");
  if (!f) return lookup_status::failed;
  int64_t size = f->size();
  if (size < 0) {
    log_debug(msg_text_get(0xEDA8), path);
    return lookup_status::failed;
  }
  if (offset + static_cast<int64_t>(length) > size) return lookup_status::none;
  out.resize(length);
  if (!f->seek(offset) || !f->read_exact(out.data(), length)) {
    out.clear();
    log_debug(msg_text_get(0xEDA8), path);
    return lookup_status::failed;
  }
  return lookup_status::found;
}

lookup_status conf_record_read(sm_state& s, int record, std::string& out) {
  const conference_files& c = s.cnames;
  size_t length = c.record_size < cnames_conf_read_max ? c.record_size : cnames_conf_read_max;
  int64_t offset = 2 + static_cast<int64_t>(record - 1) * c.record_size;
  lookup_status r = record_read(c.conf_path, offset, length, out);
  if (r == lookup_status::none) log_debug(msg_text_get(0xEDAE), record, c.conf_path);
  return r;
}

lookup_status add_record_read(sm_state& s, int record, std::string& out) {
  const conference_files& c = s.cnames;
  int64_t offset = static_cast<int64_t>(record - 1) * static_cast<int64_t>(cnames_add_record_size);
  lookup_status r = record_read(c.add_path, offset, cnames_add_record_size, out);
  if (r == lookup_status::none) log_debug(msg_text_get(0xEDAE), record, c.add_path);
  return r;
}

// Reads line 31 of PCBOARD.DAT: the base of the conference files' names.
std::optional<std::string> conference_base_read(const std::string& pcbdat) {
  FilePtr f = data_file_open(pcbdat, "rt");
  if (!f) return std::nullopt;
  std::optional<std::string> line = text_line_get(*f, 31, false, kLineRead + 1);
  bool failed = f->error();
  f->close();
  if (failed) {
    log_debug(msg_text_get(0xEDA8), pcbdat);
    return std::nullopt;
  }
  if (!line) {
    log_debug(msg_text_get(0xEDAA), pcbdat);
    return std::nullopt;
  }
  line->resize(std::min(line->size(), line->find('\0')));  // a NUL ends the text
  // Too long for the located paths: refused whole, never cut to another name.
  if (line->size() > kLine31Max) {
    log_debug(msg_text_get(0xEDAB), pcbdat);
    return std::nullopt;
  }
  return line;
}

// A whole number with an optional sign, and nothing else.
std::optional<long> whole_number(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

int cnames_open(sm_state& s) {
  conference_files& c = s.cnames;
  c = conference_files{};
  if (!s.pcboard.found && !pcbdat_ready(s.pcboard)) return 0;
  std::optional<std::string> base = conference_base_read(s.pcboard.pcbdat);
  if (!base) return 0;
  std::string conf = *base + ".@@@", add = *base + ".ADD";
  if (!path_is_file(conf) || !path_is_file(add)) {
    log_debug(msg_text_get(0xEDAC), conf, add);
    return 0;
  }
  FilePtr f = data_file_open(conf, "rb");
  if (!f) return 0;
  uint8_t size_bytes[2] = {};
  bool read = f->read_exact(size_bytes, sizeof size_bytes);
  bool failed = f->error();
  f->close();
  uint16_t size = get_u16(size_bytes);
  if (failed || !read || size == 0) {
    log_debug(msg_text_get(failed ? 0xEDA8 : 0xEDAD), conf);
    return 0;
  }
  c.conf_path = std::move(conf);
  c.add_path = std::move(add);
  c.record_size = size;
  c.located = true;
  return 1;
}

int cnames_read(sm_state& s, int record, std::string* conf_record, std::string* add_record) {
  if (!s.cnames.located || record < 1 || (!conf_record && !add_record)) return 0;
  if (conf_record && conf_record_read(s, record, *conf_record) != lookup_status::found) return 0;
  if (add_record && add_record_read(s, record, *add_record) != lookup_status::found) return 0;
  return 1;
}

int cnames_name(sm_state& s, int record, std::string& out, size_t size) {
  out.clear();
  if (size < 4) return 0;
  try {
    std::string conf, add;
    if (!cnames_read(s, record, &conf, &add)) return 0;
    std::string name = text_at(conf, 0, kNameConfChars < size - 1 ? kNameConfChars : size - 1).value_or("");
    name += text_at(add, kNameAddOffset, size - 1 - name.size()).value_or("");
    out = std::move(name);
    return 1;
  } catch (const std::bad_alloc&) {
    out.clear();
    return 0;
  }
}

int cnames_field(sm_state& s, int record, uint32_t type, std::string& out, size_t size) {
  out.clear();
  if (size < 4) return 0;
  if (type & 1) return cnames_name(s, record, out, size);
  const field_place* place = field_find(type);
  if (!place) return 0;
  try {
    std::string rec;
    if (!cnames_read(s, record, place->in_add ? nullptr : &rec, place->in_add ? &rec : nullptr)) return 0;
    size_t chars = place->max_chars && place->max_chars < size - 1 ? place->max_chars : size - 1;
    std::optional<std::string> text = text_at(rec, place->offset, chars);
    if (!text) return 0;
    out = std::move(*text);
    return 1;
  } catch (const std::bad_alloc&) {
    out.clear();
    return 0;
  }
}

int conference_ask(sm_state& s, int& number) {
  if (!s.pcboard.found) pcbdat_set(s.pcboard, s.store.cfg.config.pcboard_dat_path());
  if (!s.cnames.located && !cnames_open(s)) {
    log_debug("\n\376 Error - Unable to initialize CNAMES file lookup");
    log_debug("\n          PCBDAT: <%s>", s.pcboard.found ? s.pcboard.pcbdat : std::string());
    return 0;
  }
  number = 0;
  if (window_open(12, 25, 14, 55, border_message, 0x20, 0x2F) < 0) return 0;
  window_title("Conference Lookup", 0x20);
  window_message("Esc - Cancel");
  window_shadow();
  std::string typed;
  int result = input_formatted(typed, "'Conference Number: ' 99999");
  window_close();
  size_t first = typed.find_first_not_of(' ');
  if (result != 0 || first == std::string::npos) return 0;
  typed = typed.substr(first, typed.find_last_not_of(' ') - first + 1);
  std::optional<long> value = whole_number(typed);
  if (!value) {
    log_debug(msg_text_get(0xEDAF), typed);
    return 0;
  }
  if (*value < 0 || *value > kConferenceMax) {
    log_debug("\n\376 Error - Conference Number out of Range");
    return 0;
  }
  number = static_cast<int>(*value);
  return 1;
}

lookup<conference_paths> conference_lookup(sm_state& s) {
  int number = 0;
  if (!conference_ask(s, number))
    return s.cnames.located ? lookup<conference_paths>::miss() : lookup<conference_paths>::fail();
  std::string rec;
  lookup_status read = conf_record_read(s, number + 1, rec);
  if (read != lookup_status::found) return lookup<conference_paths>{read, {}};
  auto field = [&](uint32_t type) { return text_at(rec, field_find(type)->offset, kLookupBuffer - 1); };
  conference_paths paths;
  paths.number = number;
  paths.dos_dir = field(cnames_type_file_dir);
  paths.bbs_dir = field(cnames_type_file_list);
  paths.msg_file = field(cnames_type_msg_file);
  return lookup<conference_paths>::hit(std::move(paths));
}

}  // namespace tv
