// The reader of the message file: numbered message texts and help topics,
// the search for it, and the installed file.
#include "lib/messages.h"

#include <unistd.h>

#include <cstdlib>

#include "lib/fileio.h"
#include "lib/format.h"
#include "lib/paths.h"

namespace tv {
namespace {

// Reads a text file of numbered messages and help topics into two tables and serves them by
// number. select lists the places to look and tries them in order; load parses a file into a fresh
// object, which replaces the old contents only when the file could be opened. Lines that break the
// format are collected as problems and do not fail the load. Once msg_file_use has installed an
// object, msg_text_get and msg_line_get read it through one shared pointer, and a message that
// cannot be found yields a substitute text.
constexpr size_t text_max = 254;

// Borrowed, not owned: the installed object must stay alive and in place while it is in use.
// Loading it again takes effect at once, because look-ups go through this pointer.
const message_file* current = nullptr;  // installed by the program

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool hex_digit(char c) { return hex_value(c) >= 0; }

// Decodes the quoted text that begins at `pos` (the opening quote); the
// rest of the line after the closing quote must be blank. Nothing on error.
std::optional<std::string> quoted_decode(std::string_view line, size_t pos) {
  if (pos >= line.size() || line[pos] != '"') return std::nullopt;
  std::string out;
  size_t i = pos + 1;
  while (i < line.size() && line[i] != '"') {
    char c = line[i++];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i >= line.size()) return std::nullopt;
    char e = line[i++];
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      // Takes one or two digits and no more, so "\x41BC" is the letter A followed by "BC".
      case 'x': {
        int v = 0, n = 0;
        while (n < 2 && i < line.size() && hex_digit(line[i])) {
          v = v * 16 + hex_value(line[i++]);
          ++n;
        }
        if (n == 0) return std::nullopt;
        out += static_cast<char>(v);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          // Up to three octal digits, this first one included: "\101" is 65, the letter A.
          int v = e - '0', n = 1;
          while (n < 3 && i < line.size() && line[i] >= '0' && line[i] <= '7') {
            v = v * 8 + (line[i++] - '0');
            ++n;
          }
          // Three digits can exceed a byte: "\377" is 255 and passes, "\400" is 256 and makes the
          // whole text invalid.
          if (v > 0xFF) return std::nullopt;
          out += static_cast<char>(v);
        } else {
          return std::nullopt;
        }
    }
  }
  if (i >= line.size()) return std::nullopt;  // no closing quote
  for (size_t j = i + 1; j < line.size(); ++j)
    if (line[j] != ' ' && line[j] != '\t') return std::nullopt;
  return out;
}

bool blank_line(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t') return false;
  return true;
}

// Removes both characters, so files with LF and CRLF line ends parse alike.
void strip_line_end(std::string& line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

// The directories of PATH, in order; empty entries are skipped.
std::vector<std::string> path_dirs() {
  std::vector<std::string> dirs;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    // On the last entry `colon` is npos, and substr then takes all that remains.
    std::string dir(rest.substr(0, colon));
    if (!dir.empty()) dirs.push_back(dir);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return dirs;
}

std::string current_dir() {
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
}

}  // namespace

// Every line that breaks the format is noted in problems_ and skipped.
void message_file::parse(File& f) {
  std::string line;
  unsigned lineno = 0;
  // Captures `lineno` by reference, so a problem carries the number of the line reached when it is
  // noted.
  auto problem = [&](const std::string& what) { problems_.push_back(fmt("line %u: %s", lineno, what)); };
  while (f.gets(line)) {
    ++lineno;
    strip_line_end(line);
    if (line.empty() || line[0] == ';' || blank_line(line)) continue;
    if (line.compare(0, 5, "HELP ") == 0) {
      // Kept because `lineno` moves on through the topic's body, while a missing END is reported
      // at the line where the topic began.
      unsigned help_line = lineno;
      char* end = nullptr;
      unsigned long topic = std::strtoul(line.c_str() + 5, &end, 10);
      size_t after = static_cast<size_t>(end - line.c_str());
      // Offset 5 is just past "HELP ", so an end still there means that no number was read.
      if (after == 5 || topic > 0xFFFF) {
        problem("bad help topic number");
        // A value beyond 16 bits marks the topic as refused. Its body is still read up to END, so
        // that its lines are not taken for messages, but nothing is stored.
        topic = 0x10000;
      }
      help_entry entry;
      while (after < line.size() && line[after] == ' ') ++after;
      if (after < line.size()) {
        auto title = quoted_decode(line, after);
        // A bad title is noted and left empty; the topic itself is kept.
        if (title) entry.title = *title;
        else problem("bad help topic title");
      }
      bool ended = false;
      while (f.gets(line)) {
        ++lineno;
        strip_line_end(line);
        if (line == "END") {
          ended = true;
          break;
        }
        // Body lines are taken literally: escapes are not decoded, and blank lines or lines
        // beginning with ';' belong to the text.
        entry.text += line;
        entry.text += '\n';
      }
      // Without END the topic has swallowed the rest of the file; it is stored all the same.
      if (!ended) problems_.push_back(fmt("line %u: help topic %lu without END", help_line, topic));
      if (topic <= 0xFFFF) {
        // emplace does not overwrite, so the first of two topics with one number stays.
        if (!topics_.emplace(static_cast<uint16_t>(topic), std::move(entry)).second)
          problem(fmt("help topic %lu given twice", topic));
      }
      continue;
    }
    size_t n = 0;
    while (n < line.size() && hex_digit(line[n])) ++n;
    // One to four hexadecimal digits and a space must open the line, which also guarantees that
    // the number fits 16 bits: 1F is message 31.
    if (n == 0 || n > 4 || n >= line.size() || line[n] != ' ') {
      problem("not a message, a help topic or a comment");
      continue;
    }
    uint16_t number = static_cast<uint16_t>(std::stoul(line.substr(0, n), nullptr, 16));
    size_t q = n;
    while (q < line.size() && line[q] == ' ') ++q;
    auto text = quoted_decode(line, q);
    if (!text) {
      problem(fmt("message %04X: bad quoted text", number));
      continue;
    }
    // An overlong message is noted but kept, cut to its first 254 bytes. The length counts decoded
    // bytes, not escapes as written.
    if (text->size() > text_max) {
      problem(fmt("message %04X: longer than %u bytes", number, static_cast<unsigned>(text_max)));
      text->resize(text_max);
    }
    if (!messages_.emplace(number, std::move(*text)).second) problem(fmt("message %04X given twice", number));
  }
}

// False only when the file cannot be opened, and the object is then unchanged. A file full of bad
// lines still counts as loaded.
bool message_file::load(std::string_view path) {
  FilePtr f = File::open(path, "rt", share_deny_none);
  if (!f) return false;
  message_file read;
  read.parse(*f);
  f->close();
  read.loaded_ = true;
  read.path_ = path_resolve(path);
  // Carried over because the assignment below replaces every field and would lose the list that
  // select has just set.
  read.searched_ = std::move(searched_);
  *this = std::move(read);
  return true;
}

std::string running_program_dir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating NUL, so the length must come from its result.
  std::string file(buf, static_cast<size_t>(n));
  size_t slash = file.rfind('/');
  // The slash is kept: "/usr/bin/tool" gives "/usr/bin/".
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

namespace {

// Whether two directories are one (links resolved); false when either
// cannot be resolved.
bool same_dir(const std::string& a, const std::string& b) {
  // realpath allocates the result when given no buffer, hence the calls to free, which accept
  // null.
  char* ra = a.empty() ? nullptr : realpath(a.c_str(), nullptr);
  char* rb = b.empty() ? nullptr : realpath(b.c_str(), nullptr);
  bool same = ra && rb && std::string(ra) == std::string(rb);
  std::free(ra);
  std::free(rb);
  return same;
}

}  // namespace

// A name with a slash or backslash is taken as a path, and no directory is searched. Otherwise the
// order is the program directory, the program file's directory if it differs, the current
// directory and PATH; the first file that loads wins.
bool message_file::select(std::string_view bare_name, std::string_view program_dir, std::string_view program_file_dir) {
  std::string name(bare_name);
  // Cleared first, so a failed search leaves no messages of an earlier file behind.
  clear();
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
    searched_.push_back(name);
    return path_is_file(name) && load(name);
  }
  if (!program_file_dir.empty() && !same_dir(std::string(program_dir), std::string(program_file_dir)))
    program_file_dir_ = std::string(program_file_dir);
  std::vector<std::string> dirs = {std::string(program_dir)};
  if (!program_file_dir_.empty()) dirs.push_back(program_file_dir_);
  dirs.push_back(current_dir());
  for (std::string& d : path_dirs()) dirs.push_back(std::move(d));
  // An empty program directory stays in the list, though the loop skips it, because
  // message_file_missing_line reads the entries by position.
  searched_ = dirs;
  for (const std::string& dir : dirs) {
    if (dir.empty()) continue;  // no program directory given
    std::string candidate = path_join(dir, name);
    // A file that exists but cannot be opened does not end the search.
    if (path_is_file(candidate) && load(candidate)) return true;
  }
  return false;
}

void message_file::clear() { *this = message_file(); }

// Two failures give different texts: one when no file was loaded, another when the number is
// unknown, such as "Error: Message 0012 Not Found" for 0x12.
std::string message_file::text_get(uint16_t number) const {
  if (!loaded_) return std::string(msg_file_missing_text);
  auto it = messages_.find(number);
  if (it == messages_.end()) return fmt("Error: Message %04X Not Found", number);
  return it->second;
}

std::optional<std::string> message_file::topic_get(uint16_t topic) const {
  auto it = topics_.find(topic);
  if (it == topics_.end()) return std::nullopt;
  return it->second.text;
}

// An empty title means that the topic exists without a usable one; nullopt means that there is no
// such topic.
std::optional<std::string> message_file::title_get(uint16_t topic) const {
  auto it = topics_.find(topic);
  if (it == topics_.end()) return std::nullopt;
  return it->second.title;
}

void msg_file_use(const message_file* file) { current = file; }

const message_file* msg_file_current() { return current; }

// The answer is the same whether no object is installed or the installed one has not loaded a
// file.
std::string msg_text_get(uint16_t number) {
  return current ? current->text_get(number) : std::string(msg_file_missing_text);
}

std::string msg_missing_text_ended(std::string_view text) {
  std::string out(text);
  // The length test must come first, or the subtraction would wrap for a text shorter than the one
  // compared.
  if (out.size() >= msg_file_missing_text.size() &&
      out.compare(out.size() - msg_file_missing_text.size(), std::string::npos, msg_file_missing_text) == 0)
    out += '\n';
  return out;
}

std::string msg_line_get(uint16_t number) {
  std::string text = msg_text_get(number);
  if (text.empty() || text.back() != '\n') text += '\n';
  return text;
}

std::string message_file_missing_line(const message_file& messages, std::string_view name) {
  const std::vector<std::string>& dirs = messages.searched();
  const size_t beside = messages.program_file_dir().empty() ? 0 : 1;  // the program file's directory, when searched
  // Entry 0 is the program directory, and PATH begins after this one. With five entries and
  // `beside` 1, entry 2 is the current directory and entries 3 and 4 are joined by a colon.
  const size_t cwd = 1 + beside;
  std::string path;
  for (size_t i = cwd + 1; i < dirs.size(); ++i) path += (i > cwd + 1 ? ":" : "") + dirs[i];
  if (path.empty()) path = "(empty)";
  std::string file_dir = beside ? fmt(", the program file's directory %s", messages.program_file_dir()) : "";
  // The size checks cover a shorter list, such as the single entry left by a name that was itself
  // a path; the places not present print as empty.
  return fmt("Message file %s not found in the program directory %s%s, the current directory %s or along PATH %s\n",
             name, dirs.size() > 0 ? dirs[0] : "", file_dir, dirs.size() > cwd ? dirs[cwd] : "", path);
}

}  // namespace tv
