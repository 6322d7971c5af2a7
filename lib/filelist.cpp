// File description list entries and their rewrite through a temporary copy.
#include "lib/filelist.h"

#include <strings.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include "lib/fileio.h"
#include "lib/format.h"
#include "lib/paths.h"
#include "lib/rewrite.h"

namespace tv {
namespace {

constexpr size_t kNameWidth = 12;
constexpr size_t kDescColumn = 33;  // where the description begins on every line
constexpr size_t kListRead = 255;   // characters a read of a list line

// A line that continues the entry above it: a blank first, and "|" within
// its first 33 characters.
bool is_continuation(std::string_view line) {
  return !line.empty() && line[0] == ' ' && line.substr(0, kDescColumn).find('|') != std::string_view::npos;
}

// The first line of `name`'s entry: the name, without regard to case, and
// then the end of the name column (a blank, the line's end, or the 12th
// character reached).
bool is_entry_of(std::string_view line, std::string_view name) {
  size_t k = std::min(name.size(), kNameWidth);
  if (k == 0 || line.size() < k || strncasecmp(line.data(), name.data(), k) != 0) return false;
  if (k == kNameWidth || line.size() == k) return true;
  char next = line[k];
  return next == ' ' || next == '\t' || next == '\r' || next == '\n';
}

// The key under which a line of a list would be taken for a name's entry
// (is_entry_of): its first word, at most 12 characters, upper-cased; a
// name's own key is the same of the name.
std::string entry_key(std::string_view text) {
  const size_t end = std::min(text.find_first_of(" \t\r\n"), kNameWidth);
  std::string key(text.substr(0, end));
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// A list as this process last read or wrote it: the names it holds
// entries of, and the file they were read from (identity, size, times).
struct kept_list {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {}, ctime {};
  bool open_end = false;  // the last line lacks its line feed
  std::unordered_set<std::string> keys;
};

std::unordered_map<std::string, kept_list>& kept_lists() {
  static std::unordered_map<std::string, kept_list> kept;
  return kept;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the kept names of `l` are those of the file whose stat is `st`.
bool kept_current(const kept_list& l, const struct stat& st) {
  return l.dev == st.st_dev && l.ino == st.st_ino && l.size == st.st_size && same_time(l.mtime, st.st_mtim) &&
         same_time(l.ctime, st.st_ctim);
}

void kept_stamp(kept_list& l, const struct stat& st) {
  l.dev = st.st_dev;
  l.ino = st.st_ino;
  l.size = st.st_size;
  l.mtime = st.st_mtim;
  l.ctime = st.st_ctim;
}

std::string trim(std::string_view text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  size_t e = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(b, e - b + 1));
}

}  // namespace

std::string desc_wrap(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / filelist_desc_width + 1);
  size_t line_start = 0;
  for (char c : text) {
    if (c == '\n') {
      out += c;
      line_start = out.size();
      continue;
    }
    if (out.size() - line_start == filelist_desc_width) {  // `c` would be the 46th
      if (c == ' ') {
        out += '\n';
        line_start = out.size();
        continue;
      }
      size_t blank = std::string::npos;
      for (size_t i = out.size(); i-- > line_start + 1;) {
        if (out[i] == ' ') {
          blank = i;
          break;
        }
      }
      if (blank != std::string::npos) {
        out[blank] = '\n';  // the partial word moves down
        line_start = blank + 1;
      } else {
        out += '\n';  // a hard break
        line_start = out.size();
      }
    }
    out += c;
  }
  return out;
}

std::vector<std::string> filelist_entry_format(std::string_view name, std::string_view size_text,
                                               std::string_view date_text, std::string_view description,
                                               size_t count) {
  std::vector<std::string> lines;
  if (count == 0) return lines;
  std::string upper(name.substr(0, kNameWidth));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  std::vector<std::string> pieces;
  std::string wrapped = desc_wrap(description);
  for (size_t pos = 0; pos <= wrapped.size();) {
    size_t lf = wrapped.find('\n', pos);
    if (lf == std::string::npos) lf = wrapped.size();
    if (lf > pos) pieces.push_back(wrapped.substr(pos, lf - pos));
    pos = lf + 1;
  }

  lines.push_back(fmt("%-12.12s%9.9s  %-8.8s  %-45.45s\n", upper, size_text, date_text,
                      pieces.empty() ? std::string() : pieces[0]));
  for (size_t i = 1; i < pieces.size() && lines.size() < count; ++i)
    lines.push_back(std::string(31, ' ') + "| " + pieces[i].substr(0, filelist_desc_width) + "\n");
  return lines;
}

int filelist_entry_replace(std::string_view list_path, const std::vector<std::string>& lines, std::string_view name) {
  if (list_path.empty() || name.empty()) return 0;
  // The text of the entry, beginning a line of its own.
  auto entry_text = [&](bool open_line) {
    std::string text;
    for (const auto& line : lines) {
      if (line.empty()) continue;
      if (open_line) text += "\n";
      open_line = false;
      text += line;
      if (line.back() != '\n') text += "\n";
    }
    return text;
  };
  auto& kept = kept_lists();
  // A name the kept names of an unchanged list do not hold: the entry goes
  // on the end without reading the list again.
  if (!lines.empty()) {
    FilePtr out = File::open(list_path, "ato", share_deny_none);
    if (!out) return 0;
    auto it = kept.find(out->path());
    if (it != kept.end() && kept_current(it->second, out->opened()) && !it->second.keys.count(entry_key(name))) {
      const std::string text = entry_text(it->second.open_end);
      if (text.empty()) return 1;
      const int64_t before = out->opened().st_size;
      struct stat after;
      bool ok = out->puts(text) && out->flush() && fstat(out->fd(), &after) == 0;
      ok = out->close() && ok;
      if (!ok) {
        kept.erase(it);
        FilePtr again = File::open(list_path, "r+b", share_deny_none);
        if (again) again->truncate(before);
        return 0;
      }
      kept_stamp(it->second, after);
      it->second.keys.insert(entry_key(name));
      it->second.open_end = false;
      return 1;
    }
  }
  FilePtr in = File::open(list_path, "rt", share_deny_none);
  if (!in) return 0;
  std::vector<std::string> old;
  bool has_entry = false;
  kept_list names;
  for (std::string line; in->gets(line, kListRead);) {
    has_entry = has_entry || is_entry_of(line, name);
    names.keys.insert(entry_key(line));
    old.push_back(std::move(line));
  }
  if (in->error()) return 0;
  const int64_t read_to = in->tell(), size = in->size();
  const struct stat read_from = in->opened();
  const std::string linux_path = in->path();
  in->close();
  const bool open_end = !old.empty() && old.back().back() != '\n';
  // A new file's entry goes on the end of the list in place, when the list
  // was read to its end (a Ctrl-Z before it would hide what follows):
  // nothing else changes, and the list is not written out again whole.
  if (!has_entry && read_to >= 0 && (read_to == size || read_to + 1 == size)) {
    const std::string text = entry_text(open_end);
    if (text.empty()) return 1;
    FilePtr out = File::open(list_path, "at", share_deny_none);
    if (!out) return 0;
    const int64_t before = out->size();
    struct stat after;
    bool ok = before >= 0 && out->puts(text) && out->flush() && fstat(out->fd(), &after) == 0;
    ok = out->close() && ok;
    if (!ok && before >= 0) {
      FilePtr again = File::open(list_path, "r+b", share_deny_none);
      if (again) again->truncate(before);
    }
    // The names are kept when the list was read whole and nothing came
    // on its end between the read and this entry.
    kept.erase(linux_path);
    if (ok && read_to == size && before == size && read_from.st_dev == after.st_dev &&
        read_from.st_ino == after.st_ino) {
      kept_stamp(names, after);
      names.keys.insert(entry_key(name));
      kept[linux_path] = std::move(names);
    }
    return ok ? 1 : 0;
  }

  FileRewrite rewrite(list_path, "wt");
  if (!rewrite.ok()) return 0;
  File& out = rewrite.out();
  // True while the last text written ends without a line feed (a list's
  // unterminated last line): an entry written next must begin a line.
  bool open_line = false;
  bool handled = false, skipping = false;
  for (const std::string& line : old) {
    if (skipping) {
      if (is_continuation(line)) continue;
      skipping = false;
    } else if (!handled && is_entry_of(line, name)) {
      out.puts(entry_text(open_line));
      open_line = false;
      handled = skipping = true;
      continue;
    }
    out.puts(line);
    open_line = line.back() != '\n';
  }
  if (!handled) out.puts(entry_text(open_line));
  kept.erase(linux_path);
  return rewrite.commit() ? 1 : 0;
}

filelist_fields filelist_entry_parse(const std::vector<std::string>& lines) {
  filelist_fields f;
  if (lines.empty()) return f;
  std::string_view first = lines[0];
  auto column = [&](size_t at, size_t width) { return at < first.size() ? first.substr(at, width) : std::string_view(); };
  f.name = trim(column(0, kNameWidth));
  f.size_text = trim(column(kNameWidth, 9));
  f.date_text = trim(column(23, 8));
  for (const auto& line : lines) {
    if (line.size() <= kDescColumn) continue;
    std::string desc = std::string(std::string_view(line).substr(kDescColumn, filelist_desc_width));
    while (!desc.empty() && (desc.back() == ' ' || desc.back() == '\n' || desc.back() == '\r')) desc.pop_back();
    if (!desc.empty()) f.description += desc + "\n";
  }
  return f;
}

std::optional<std::vector<std::string>> filelist_entry_lookup(std::string_view list_path, std::string_view name,
                                                              size_t max_lines) {
  FilePtr in = File::open(list_path, "rt", share_deny_none);
  if (!in || name.empty()) return std::nullopt;
  std::vector<std::string> entry;
  std::string line;
  while (in->gets(line, kListRead)) {
    if (entry.empty()) {
      if (is_entry_of(line, name)) entry.push_back(line);
    } else if (is_continuation(line) && entry.size() < max_lines) {
      entry.push_back(line);
    } else {
      break;
    }
  }
  if (entry.empty()) return std::nullopt;
  return entry;
}

}  // namespace tv
