// Archive-type detection, the archiver lines of a type, the archive macros.
#include "processor/archives.h"

#include <strings.h>

#include <cstring>

#include "lib/environment.h"
#include "lib/paths.h"
#include "processor/programs.h"

namespace tv {

namespace {

// The archiver line of each kind 1 to 8 (UnZip for ZIP; the Zip line is never used).
constexpr int archiver_of_kind[9] = {-1, arc_arc, arc_arj, arc_lha, arc_pak, arc_rar, arc_sqz, arc_unzip, arc_zoo};

// Only the first 64 KiB of a program file hold a self-extractor's signature.
constexpr size_t sfx_last_offset = 65536;
constexpr size_t sfx_read_max = sfx_last_offset + 16;

// The bytes read from a file; a byte beyond them matches nothing.
struct read_bytes {
  const unsigned char* data;
  size_t size;
  int at(size_t i) const { return i < size ? data[i] : -1; }
  bool has(size_t offset, const char* text, size_t n) const {
    return offset + n <= size && std::memcmp(data + offset, text, n) == 0;
  }
};

bool ext_is(std::string_view ext, const char* wanted) {
  return ext.size() >= 4 && strncasecmp(ext.data(), wanted, 4) == 0;
}

int kind_of_extension(std::string_view ext) {
  static const std::pair<const char*, int> table[] = {
      {".ZIP", archive_zip}, {".ARJ", archive_arj}, {".RAR", archive_rar}, {".ARC", archive_arc},
      {".PAK", archive_pak}, {".LHA", archive_lha}, {".ZOO", archive_zoo}, {".SQZ", archive_sqz},
  };
  for (const auto& [name, kind] : table)
    if (ext_is(ext, name)) return kind;
  return archive_unknown;
}

bool zip_header_at(const read_bytes& b, size_t o) {
  return b.has(o, "PK\x03\x04", 4) && b.at(o + 4) > 0 && b.at(o + 5) >= 0 && b.at(o + 5) < 10;
}

// The ARC name field: 1 to 12 bytes above 0x20 from byte 2, then a 0 byte
// within bytes 3 to 14.
bool arc_name_field(const read_bytes& b) {
  size_t i = 2;
  while (i < 15 && b.at(i) > 0x20) ++i;
  return i >= 3 && i <= 14 && b.at(i) == 0;
}

// The start signatures, in their order; `second_last` is the file's last
// byte but one (-1 for a file shorter than two bytes).
int kind_of_start(const read_bytes& b, int second_last) {
  if (zip_header_at(b, 0)) return archive_zip;
  if (b.has(0, "\x60\xEA", 2)) return archive_arj;
  if (b.has(2, "-lh", 3)) return archive_lha;
  if (b.has(0, "Rar!\x1A\x07", 6)) return archive_rar;
  if (b.has(0, "ZOO 2.", 6)) return archive_zoo;
  if (b.has(0, "HLSQZ", 5)) return archive_sqz;
  if (b.at(0) == 0x1A && b.at(1) >= 2 && b.at(1) <= 11 && second_last == 0xFE) return archive_pak;
  if (b.at(0) == 0x1A && b.at(1) >= 2 && b.at(1) <= 9 && arc_name_field(b)) return archive_arc;
  return archive_unknown;
}

// The self-extractor signatures of a program file, each in its window of offsets.
int kind_of_program(const read_bytes& b) {
  for (size_t o = 0; o <= sfx_last_offset && o < b.size; ++o) {
    if ((o < 3500 || o > 9500) && zip_header_at(b, o)) return archive_zip;
    if (o < 1024 && b.has(o, "aRJsfX", 6)) return archive_arj;
    if (o < 100 && b.has(o, "'s SFX", 6)) return archive_lha;
    if (o < 100 && b.has(o, "RSFX", 4)) return archive_rar;
    if (o > 18000 && b.has(o, "SQZ", 3) && b.has(o + 7, "SFX", 3)) return archive_sqz;
  }
  return archive_unknown;
}

}  // namespace

int archive_type_detect(std::string_view path, bool os2_named) {
  if (!path_is_file(path)) return archive_unknown;
  const std::string ext = path_split(path).ext;
  int kind = kind_of_extension(ext);
  if (kind != archive_unknown && os2_named) return kind + archive_os2_set;

  FilePtr f = share_open(path, "rb", share_deny_write);
  if (f) {
    std::string buf;
    if (ext_is(ext, ".EXE")) {
      buf.resize(sfx_read_max);
      size_t got = 0;
      while (got < buf.size()) {
        size_t n = f->read(buf.data() + got, std::min<size_t>(4096, buf.size() - got));
        if (n == 0) break;
        got += n;
      }
      int found = kind_of_program({reinterpret_cast<const unsigned char*>(buf.data()), got});
      if (found != archive_unknown) kind = found;
    } else {
      buf.resize(16);
      size_t got = f->read(buf.data(), buf.size());
      int second_last = -1;
      int64_t size = f->size();
      if (size >= 2 && f->seek(size - 2)) {
        unsigned char c = 0;
        if (f->read(&c, 1) == 1) second_last = c;
      }
      int found = kind_of_start({reinterpret_cast<const unsigned char*>(buf.data()), got}, second_last);
      if (found != archive_unknown) kind = found;
    }
    f->close();
  }
  if (kind != archive_unknown && os2_named) kind += archive_os2_set;
  return kind;
}

std::optional<std::string> archiver_command(const archiver_block& archivers, int type) {
  if (type >= 1 && type <= 8) return archivers.dos_command(archiver_of_kind[type]);
  if (type >= 21 && type <= 28) return archivers.os2_command(archiver_of_kind[type - archive_os2_set]);
  return std::nullopt;
}

uint8_t archiver_in_window(const archiver_block& archivers, int type) {
  if (type >= 1 && type <= 8) return archivers.dos_in_window(archiver_of_kind[type]);
  if (type >= 21 && type <= 28) return archivers.os2_in_window(archiver_of_kind[type - archive_os2_set]);
  return 0;
}

bool archive_macros_expand(std::string& command, std::optional<std::string_view> archive,
                           std::optional<std::string_view> target, size_t size) {
  if (size == 0) return false;
  std::vector<std::pair<std::string_view, std::string>> table;
  if (archive) table.emplace_back("@ARC@", std::string(*archive));
  if (target) {
    PathParts parts = path_split(*target);
    std::string dir = parts.drive + parts.dir;
    // A root directory keeps its separator: "/" and "C:\" stay as they are.
    if (parts.dir.size() > 1 && ends_with_separator(dir)) dir.pop_back();
    table.emplace_back("@FILE@", std::string(*target));
    table.emplace_back("@FNAME@", parts.name + parts.ext);
    table.emplace_back("@DIR@", dir);
  }
  // One pass over the command: an inserted value is never searched again,
  // so a path that holds a macro's name stays the path it is.
  std::string out;
  for (size_t i = 0; i < command.size();) {
    bool replaced = false;
    for (const auto& [macro, value] : table) {
      if (command.compare(i, macro.size(), macro) == 0) {
        out += value;
        i += macro.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += command[i++];
    if (out.size() >= size) return false;
  }
  command = std::move(out);
  return true;
}

std::optional<std::vector<std::string>> archiver_words_expand(std::string_view command,
                                                              std::optional<std::string_view> archive,
                                                              std::optional<std::string_view> target, size_t size) {
  std::vector<std::string> words = command_words(command);
  if (words.empty()) return std::nullopt;
  size_t length = 0;
  for (std::string& w : words) {
    if (!archive_macros_expand(w, archive, target, size)) return std::nullopt;
    length += w.size() + 1;
  }
  // The command line as a whole stays below `size` (its NUL counted).
  if (length > size) return std::nullopt;
  return words;
}

}  // namespace tv
