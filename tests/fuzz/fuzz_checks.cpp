// The checks of the fuzz targets.
#include "tests/fuzz/fuzz_checks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "lib/fileio.h"
#include "lib/format.h"
#include "lib/netmail.h"
#include "processor/tic.h"

namespace tv::fuzz {
namespace {

bool clean(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0\x1A", 4)) == std::string_view::npos;
}

std::string check_text(const char* name, const std::string& text, size_t max) {
  if (text.size() > max) return fmt("%s holds %u characters", name, static_cast<unsigned>(text.size()));
  if (!clean(text)) return fmt("%s holds a line break, NUL or Ctrl-Z", name);
  return {};
}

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
  bool fill(const uint8_t* data, size_t size) {
    if (fd_ < 0 || ftruncate(fd_, 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
      ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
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
    if (!empty_record(r)) return "a refused TIC left a record behind";
    if (why != tic_read_error::line_too_long && why != tic_read_error::too_large) return "refused without its reason";
    return {};
  }
  if (rc != 1 || why != tic_read_error::none) return "a result other than 1 or 0";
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
      if (!entry) return "the reader left a list entry empty";
      if (auto e = check_text("a list entry", *entry, tic_line_max); !e.empty()) return e;
    }
  for (const auto& line : r.other_lines)
    if (auto e = check_text("an unknown line", line, tic_line_max); !e.empty()) return e;
  return {};
}

std::string netmail_check(const uint8_t* data, size_t size) {
  if (size >= netmail_header_size) {
    // An exact copy, so that a read beyond the header is caught.
    std::vector<uint8_t> head(data, data + netmail_header_size);
    netmail_header h;
    std::copy(head.begin(), head.end(), h.raw.begin());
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
    if (calls > size + 1) return "the line reader does not come to the end";
    std::string line = netmail_line_get(*stream);
    if (line.size() > 255) return "a line longer than 255 characters";
    if (line.find_first_of(std::string_view("\r\0", 2)) != std::string::npos) return "a line holds CR or NUL";
    if (line.empty() && stream->eof()) break;
  }
  return {};
}

}  // namespace tv::fuzz
