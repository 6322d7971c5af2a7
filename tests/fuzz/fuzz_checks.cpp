// The checks of the fuzz targets.
#include "tests/fuzz/fuzz_checks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "lib/fileio.h"
#include "lib/format.h"
#include "lib/netmail.h"
#include "lib/text.h"
#include "processor/hatch.h"
#include "processor/tic.h"
#include "store/na_import.h"

namespace tv::fuzz {
namespace {

// The view is given its length, 4, because the literal holds a NUL: built from the pointer alone
// it would end after "\r\n", and neither NUL nor Ctrl-Z would be looked for.
bool clean(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0\x1A", 4)) == std::string_view::npos;
}

// Gives the fault as text, or an empty text when `text` passes, so callers hand on the first
// non-empty result. A text of exactly `max` characters passes.
std::string check_text(const char* name, const std::string& text, size_t max) {
  if (text.size() > max) return fmt("%s holds %u characters", name, static_cast<unsigned>(text.size()));
  if (!clean(text)) return fmt("%s holds a line break, NUL or Ctrl-Z", name);
  return {};
}

// The cast matters where char is signed: a byte such as 0x84 would be negative there, so below
// 0x20, and accented letters would count as controls.
bool has_control(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// Compares every part by hand, so a field added to tic_record has to be added here too, or a
// leftover in it goes unnoticed. A `desc` or `replaces` that is present but empty already counts
// as left behind.
bool empty_record(const tic_record& r) {
  return r.area.empty() && r.file.empty() && r.crc.empty() && r.origin.empty() && r.from.empty() && r.to.empty() &&
         r.pw.empty() && r.date == 0 && r.release == 0 && r.size == 0 && !r.desc && !r.replaces &&
         r.ldesc.empty() && r.path.empty() && r.seenby.empty() && r.other_lines.empty();
}

// A file in memory that File can open by name, refilled for each input.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("netmail", 0)) {}
  ~MemoryFile() {
    if (fd_ >= 0) close(fd_);
  }
  // Cutting to zero first drops the previous input's tail: after 10 bytes, a 3-byte input would
  // otherwise still be followed by 7 old ones. False also when memfd_create failed and `fd_` is
  // negative.
  bool fill(const uint8_t* data, size_t size) {
    if (fd_ < 0 || ftruncate(fd_, 0) != 0) return false;
    size_t done = 0;
    // pwrite may take fewer bytes than asked, so the rest is offered again from `done`.
    while (done < size) {
      ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // Opening this name gives a stream with a position of its own, starting at byte 0. It names the
  // file only while this object keeps `fd_` open.
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

}  // namespace

std::string tic_check(const uint8_t* data, size_t size) {
  tic_record r;
  tic_read_error why = tic_read_error::none;
  int rc = tic_parse(std::string_view(reinterpret_cast<const char*>(data), size), r, &why);
  if (rc == 0) {
    // The reason is looked at only after the record, so a refusal that fails both ways is reported
    // as a leftover.
    if (!empty_record(r)) return "a refused TIC left a record behind";
    if (why != tic_read_error::line_too_long && why != tic_read_error::too_large) return "refused without its reason";
    return {};
  }
  // Success is exactly 1 with `why` still as it was set before the call.
  if (rc != 1 || why != tic_read_error::none) return "a result other than 1 or 0";
  // The entries refer to the texts in `r` without copying them. Each limit is one below the width
  // constant, so a text as long as the width itself is a fault.
  struct Field {
    const char* name;
    const std::string& text;
    size_t max;
  } fields[] = {
      {"AREA", r.area, tic_area_width - 1},   {"FILE", r.file, tic_file_width - 1},
      {"CRC", r.crc, tic_crc_width - 1},      {"ORIGIN", r.origin, tic_address_width - 1},
      {"FROM", r.from, tic_address_width - 1}, {"TO", r.to, tic_address_width - 1},
      {"PW", r.pw, tic_pw_width - 1},
  };
  for (const auto& f : fields)
    if (auto e = check_text(f.name, f.text, f.max); !e.empty()) return e;
  if (r.desc)
    if (auto e = check_text("DESC", *r.desc, tic_desc_max); !e.empty()) return e;
  if (r.replaces)
    if (auto e = check_text("REPLACES", *r.replaces, tic_replaces_max); !e.empty()) return e;
  for (const tic_list* l : {&r.ldesc, &r.path, &r.seenby})
    for (const auto& entry : *l) {
      // Comes before the length check, which dereferences the entry.
      if (!entry) return "the reader left a list entry empty";
      if (auto e = check_text("a list entry", *entry, tic_line_max); !e.empty()) return e;
    }
  for (const auto& line : r.other_lines)
    if (auto e = check_text("an unknown line", line, tic_line_max); !e.empty()) return e;
  return {};
}

std::string netmail_check(const uint8_t* data, size_t size) {
  // A shorter input skips the header part but still goes through the line reader below.
  if (size >= netmail_header_size) {
    // An exact copy, so that a read beyond the header is caught.
    std::vector<uint8_t> head(data, data + netmail_header_size);
    netmail_header h;
    std::copy(head.begin(), head.end(), h.raw.begin());
    // These limits are the full field widths, since a field without a NUL may be filled to its
    // last byte.
    if (h.from_user().size() > 36 || h.to_user().size() > 36 || h.subject().size() > 72 || h.date_time().size() > 20)
      return "a text field reads beyond its field";
    netmail_fields f;
    f.from = h.from_user();
    f.to = h.to_user();
    f.subject = h.subject();
    f.orig = h.orig();
    f.dest = h.dest();
    f.attribute = h.attribute();
    f.cost = h.cost();
    f.reply_to = h.reply_to();
    f.next_reply = h.next_reply();
    f.times_read = h.times_read();
    // Encodes the decoded fields again. The texts are compared cut to 71 and 35 characters, one
    // below their field widths: a subject filling all 72 bytes is expected back as its first 71.
    netmail_header again = netmail_header_make(f, 0);
    if (!(again.orig() == h.orig()) || !(again.dest() == h.dest()) || again.attribute() != h.attribute() ||
        again.subject() != h.subject().substr(0, 71) || again.from_user() != h.from_user().substr(0, 35))
      return "the header does not survive its encoding";
  }
  static MemoryFile file;
  if (!file.fill(data, size)) return {};  // no memory file: nothing to check
  FilePtr stream = File::open(file.path(), "rb");
  if (!stream) return "the memory file cannot be opened";
  for (size_t calls = 0;; ++calls) {
    // Stops a reader that no longer advances. For 3 bytes, calls 0 to 4 are allowed and the next
    // one is the fault.
    if (calls > size + 1) return "the line reader does not come to the end";
    std::string line = netmail_line_get(*stream);
    if (line.size() > 255) return "a line longer than 255 characters";
    if (line.find_first_of(std::string_view("\r\0", 2)) != std::string::npos) return "a line holds CR or NUL";
    // An empty line alone may be a blank line of the message; only together with the end of the
    // file does it finish the loop.
    if (line.empty() && stream->eof()) break;
  }
  return {};
}

namespace {

std::string na_lines_check(File& stream, size_t line_max, size_t size) {
  na_line_reader reader(stream, line_max);
  std::string line;
  for (size_t calls = 0;; ++calls) {
    if (calls > size + 1) return "the NA reader does not come to the end";
    na_line_reader::status got = reader.next(line);
    if (got == na_line_reader::status::end) return {};
    if (got == na_line_reader::status::error) return "the memory file could not be read";
    if (got == na_line_reader::status::too_long) {
      // `line` is reused between calls, so this also catches the text of an earlier line left in
      // it.
      if (!line.empty()) return "a line too long was given";
      continue;
    }
    if (line.size() > line_max) return "a line longer than the limit";
    if (line.find('\n') != std::string::npos) return "a line holds its line end";
    na_area_line a;
    na_line_kind kind = na_line_parse(line, a);
    // Judges the line a second time, apart from na_line_parse. The two disagree when both sides
    // below are equal: "Area X" called a comment gives true on both.
    const bool is_area = line.size() >= 5 && equal_nocase(line.substr(0, 5), "AREA ");
    if ((kind == na_line_kind::comment || kind == na_line_kind::other) == is_area)
      return "an area line judged as another line, or the reverse";
    if (kind == na_line_kind::no_tag) {
      if (!a.tag.empty()) return "a tag where there is none";
      continue;
    }
    if (kind == na_line_kind::comment || kind == na_line_kind::other) continue;
    // 15 characters and a NUL fill the 16-byte tag field of area_record.
    if (a.tag.empty() || a.tag.size() > 15) return "a tag of " + std::to_string(a.tag.size()) + " characters";
    const bool usable = a.tag.find(',') == std::string::npos && !has_control(a.tag);
    // Equal sides mean a wrong verdict: "NET,1" is not usable, so any kind but bad_tag gives false
    // on both.
    if (usable == (kind == na_line_kind::bad_tag)) return "a tag judged wrongly";
    if (kind != na_line_kind::area) continue;
    // 65 characters and a NUL fill the record's 66-byte description.
    if (a.description.empty() || a.description.size() > 65 || a.description[0] == ' ')
      return "a description of " + std::to_string(a.description.size()) + " characters";
    // atoi_prefix stops taking digits past eleven of them.
    if (a.level <= -10000000000000L || a.level >= 10000000000000L) return "a level beyond what atoi reads";
  }
}

}  // namespace

std::string na_list_check(const uint8_t* data, size_t size) {
  static MemoryFile file;
  if (!file.fill(data, size)) return {};  // no memory file: nothing to check
  // The small limit lets short inputs reach the too-long path. Each pass opens the file anew and
  // so reads from its start.
  for (size_t line_max : {na_line_max, size_t(256)}) {
    FilePtr stream = File::open(file.path(), "rt");
    if (!stream) return "the memory file cannot be opened";
    if (std::string e = na_lines_check(*stream, line_max, size); !e.empty()) return e;
  }
  return {};
}

std::string hatch_keywords_check(const uint8_t* data, size_t size) {
  hatch_input in, cleared;
  hatch_input_clear(in);
  // `cleared` never meets the parser; it is what `in` must still equal after a refusal.
  hatch_input_clear(cleared);
  hatch_read_error e = hatch_keywords_parse(std::string_view(reinterpret_cast<const char*>(data), size), in);
  auto same = [](const hatch_input& a, const hatch_input& b) {
    return a.area == b.area && a.file_path == b.file_path && a.desc == b.desc && a.ldesc == b.ldesc &&
           a.replaces == b.replaces && a.release == b.release && a.ldesc_lines == b.ldesc_lines;
  };
  if (e != hatch_read_error::none) {
    if (e != hatch_read_error::too_large && e != hatch_read_error::line_too_long) return "refused without its reason";
    if (!same(in, cleared)) return "a refused keyword file changed the inputs";
    return {};
  }
  if (in.ldesc_lines > hatch_ldesc_lines) return "more long-description lines than it keeps";
  struct Field {
    const char* name;
    const std::string& text;
    size_t max;
  } fields[] = {
      {"AREA", in.area, hatch_keyword_line_max}, {"FILE", in.file_path, hatch_keyword_line_max},
      {"DESC", in.desc, hatch_text_max},         {"REPLACES", in.replaces, hatch_keyword_line_max},
      {"RELEASE", in.release, hatch_release_max},
  };
  for (const auto& f : fields)
    if (auto fault = check_text(f.name, f.text, f.max); !fault.empty()) return fault;
  // Goes through all of `in.ldesc`, not just the first `ldesc_lines` entries.
  for (const std::string& l : in.ldesc)
    if (auto fault = check_text("LDESC", l, hatch_text_max); !fault.empty()) return fault;
  // The release text of any shape converts to a time or to 0, within 32 bits.
  for (int year : {0, 99, 125, 1000}) (void)release_text_time(in.release, year);
  (void)release_text_shaped(in.release);
  return {};
}

}  // namespace tv::fuzz
