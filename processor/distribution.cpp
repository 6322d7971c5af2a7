// The distribution record: its file and its lines, the look-ups that find
// a write that a stopped run announced, and the steps a file takes
// through the record.
//
// A record is a text file of lines, each ended by "\n". The header, made
// whole before the file takes its name:
//   TVDIST 1 <R|H>                       road or hatch
//   tic <name> <dev> <ino>               the inbound TIC (road)
//   file <FILE>                          the outgoing FILE
//   data <path> <size> <crc> <length> <dev> <ino> <date>
//   area <number> <tag>
//   own <address>
//   plan <area> <total> <place> <crc>    1 where the file takes the step
//   path <text> / seenby <text>          as first built, in order
//   recv <F|N> <number> <address> <tic>  in the order they are sent to
//   hfile, hdesc, hldesc, hrepl, hrel    the hatch's inputs
//   begun
// then step lines: "i <step> ..." before a write, "d <step> ..." after it,
// "u tic <r>" (receiver r's TIC and its attach taken back), "x <r> <why>"
// (receiver r dropped). A text field is written with dist_field.
#include "processor/distribution.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "lib/address.h"
#include "lib/crc32.h"
#include "lib/environment.h"
#include "lib/format.h"
#include "lib/host.h"
#include "lib/messages.h"
#include "lib/paths.h"
#include "lib/pcboard.h"
#include "lib/text.h"
#include "processor/dup_history.h"
#include "processor/log.h"
#include "processor/routing.h"
#include "processor/screen.h"
#include "store/config.h"
#include "store/nodes.h"

namespace tv {
namespace {

// Keeps a journal for one distributed file, so that a stopped run can be taken up again without
// repeating what was already written. A record is created or opened under a lock, and its lines
// are replayed into the receivers and step states of a distribution. Each step then checks whether
// it is done, notes an intent, makes its write and queues a done line. Intents reach the record
// before the write they announce; done lines may wait in the pending text, because a look-up or a
// repeat can settle a step whose done line was lost.
constexpr std::string_view signature = "TVDIST 1";
// The most a record is read: far more than any list of receivers needs.
constexpr size_t record_max = size_t(16) << 20;
// The most of a file appended to that a look-up reads after the size an
// intent recorded.
constexpr int64_t lookup_max = int64_t(4) << 20;

// Indexed by dist_step in both directions, so the order must be that of the enumeration. The words
// are stored in records: a changed word makes step_line pass over that step in records already on
// disk.
const char* const step_names[dist_step_count] = {"nodes", "area", "total", "copy", "uplog",
                                                 "list",  "ann",  "ticrm", "crc"};

std::optional<dist_step> step_named(std::string_view name) {
  for (size_t i = 0; i < dist_step_count; ++i)
    if (name == step_names[i]) return static_cast<dist_step>(i);
  return std::nullopt;
}

// Several blanks in a row separate like one, so "d  crc" gives "d" and "crc". The views point into
// the line, which must outlive them. Splitting at blanks works because dist_field leaves no blank
// in a text and writes an empty one as "%".
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    if (end > at) out.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The whole word must be a number: "12x" fails at the end check. errno is cleared first because
// overflow is told apart through it, and a minus sign is refused because strtoull would turn "-1"
// into a huge value.
std::optional<uint64_t> number_of(std::string_view word, int base = 10) {
  if (word.empty()) return std::nullopt;
  std::string text(word);
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), &end, base);
  if (errno != 0 || *end != '\0' || text[0] == '-') return std::nullopt;
  return v;
}

std::string num(uint64_t v) { return std::to_string(v); }

// The words go in as they are, so any free text has to pass through dist_field before it gets
// here.
std::string line_of(std::initializer_list<std::string> words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out + "\n";
}

// One line built in place at the end of `out`: words, numbers and text
// fields (written as dist_field writes them), the line end added at the
// end of the builder's life.
class line_builder {
 public:
  explicit line_builder(std::string& out) : out_(out) {}
  // The line is complete only once the builder is destroyed. Use it as a temporary that ends with
  // its statement, or in a block of its own as intend does; a flush while it lives would write a
  // line without its end.
  ~line_builder() { out_ += '\n'; }
  line_builder(const line_builder&) = delete;
  line_builder& operator=(const line_builder&) = delete;
  line_builder& word(std::string_view w) {
    separate();
    out_ += w;
    return *this;
  }
  line_builder& number(uint64_t v) {
    separate();
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
    char text[24];
    out_.append(text, std::to_chars(text, text + sizeof text, v).ptr);
    return *this;
  }
  line_builder& field(std::string_view text) {
    separate();
    dist_field_append(out_, text);
    return *this;
  }

 private:
  void separate() {
    if (!first_) out_ += ' ';
    first_ = false;
  }
  std::string& out_;
  bool first_ = true;
};

// Device and inode together tell whether a name still stands for the same file; a new file put
// under the old name while the old one exists has another inode.
bool same_identity(const struct stat& st, uint64_t dev, uint64_t ino) {
  return static_cast<uint64_t>(st.st_dev) == dev && static_cast<uint64_t>(st.st_ino) == ino;
}

// Follows the style already in the path: one that holds a backslash gets a backslash, any other
// gets "/". An empty text stays empty and does not turn into the root.
std::string dir_with_separator(std::string dir) {
  if (!dir.empty() && !ends_with_separator(dir)) dir += dir.find('\\') != std::string::npos ? '\\' : '/';
  return dir;
}

// Reads the header line `w` (its words) into `h`; false when it is not one.
bool header_line(const std::vector<std::string_view>& w, dist_header& h) {
  const std::string_view key = w[0];
  // Both helpers index the words without a bounds check, so each branch below tests the exact word
  // count before it uses them.
  auto text = [&](size_t i) { return dist_unfield(w[i]); };
  auto n = [&](size_t i, int base = 10) { return number_of(w[i], base); };
  if (key == "tic" && w.size() == 4) {
    auto dev = n(2), ino = n(3);
    if (!dev || !ino) return false;
    h.tic_name = text(1);
    h.tic_dev = *dev;
    h.tic_ino = *ino;
  } else if (key == "file" && w.size() == 2) {
    h.file = text(1);
  } else if (key == "data" && w.size() == 8) {
    // The CRC alone is read in base 16, matching the %08lX that dist_header_text writes; the other
    // numbers are decimal.
    auto size = n(2), crc = n(3, 16), length = n(4), dev = n(5), ino = n(6), date = n(7);
    if (!size || !crc || !length || !dev || !ino || !date) return false;
    h.data_path = text(1);
    h.size = static_cast<uint32_t>(*size);
    h.crc = static_cast<uint32_t>(*crc);
    h.length = static_cast<uint32_t>(*length);
    h.data_dev = *dev;
    h.data_ino = *ino;
    h.date = static_cast<uint32_t>(*date);
  } else if (key == "area" && w.size() == 3) {
    auto number = n(1);
    if (!number) return false;
    h.area = static_cast<uint32_t>(*number);
    h.tag = text(2);
  } else if (key == "own" && w.size() == 2) {
    h.own = text(1);
  } else if (key == "plan" && w.size() == 5) {
    // Anything but "1" reads as a step the file does not take. The order is area, total, place,
    // crc, as the header writer puts it.
    h.plan = {w[1] == "1", w[2] == "1", w[3] == "1", w[4] == "1"};
  } else if (key == "path" && w.size() == 2) {
    h.path.push_back(text(1));
  } else if (key == "seenby" && w.size() == 2) {
    h.seenby.push_back(text(1));
  } else if (key == "recv" && w.size() == 5) {
    auto number = n(2);
    if (!number || (w[1] != "F" && w[1] != "N")) return false;
    // The place in this list is the receiver number that step lines refer to, so the recv lines
    // must be read in the order they were written.
    dist_receiver r;
    r.mark = w[1] == "F" ? mark_feed : mark_node;
    r.number = static_cast<uint16_t>(*number);
    r.address = text(3);
    r.send_tic = w[4] == "1";
    h.receivers.push_back(std::move(r));
  } else if (key == "hfile" && w.size() == 2) {
    h.hatch.file_path = text(1);
  } else if (key == "hdesc" && w.size() == 2) {
    h.hatch.desc = text(1);
  } else if (key == "hldesc" && w.size() == 2) {
    h.hatch.ldesc.push_back(text(1));
  } else if (key == "hrepl" && w.size() == 2) {
    h.hatch.replaces = text(1);
  } else if (key == "hrel" && w.size() == 2) {
    h.hatch.release = text(1);
  } else {
    // An unknown key or a wrong word count refuses the whole record: resuming from half-understood
    // header data could send to the wrong receivers.
    return false;
  }
  return true;
}

// Applies one step line to `d`; lines that are not understood are left out.
void step_line(const std::vector<std::string_view>& w, distribution& d) {
  // Lines are replayed in order and the later one wins. For example, "i tic 0 <path> 300" sets
  // path and size with the TIC unwritten, "d tic 0" marks it written, and "u tic 0" puts the
  // receiver back to having no TIC.
  const bool intent = w[0] == "i", done = w[0] == "d";
  // Turns a word into a receiver, or null when it is missing, no number or past the list, so a
  // damaged line cannot reach outside the list.
  auto receiver = [&](size_t i) -> dist_receiver* {
    auto r = i < w.size() ? number_of(w[i]) : std::nullopt;
    return r && *r < d.h.receivers.size() ? &d.h.receivers[*r] : nullptr;
  };
  if (w[0] == "x" && w.size() >= 2) {
    if (dist_receiver* r = receiver(1)) r->dropped = true;
    return;
  }
  if (w[0] == "u" && w.size() == 3 && w[1] == "tic") {
    // The data file's own attach is left as it was, since just the TIC and its message were taken
    // back.
    if (dist_receiver* r = receiver(2)) {
      r->tic_path.clear();
      r->tic_written = r->tic_msg_sent = false;
      r->tic_msg.reset();
    }
    return;
  }
  if ((!intent && !done) || w.size() < 2) return;
  const std::string_view what = w[1];
  if (what == "tic" || what == "tmsg" || what == "dmsg") {
    dist_receiver* r = receiver(2);
    if (!r) return;
    if (what == "tic") {
      // A new intent clears the written mark, because a TIC made again needs its own done line.
      if (intent && w.size() == 5) {
        auto size = number_of(w[4]);
        r->tic_path = dist_unfield(w[3]);
        r->tic_size = size ? *size : 0;
        r->tic_written = false;
      } else if (done) {
        r->tic_written = true;
      }
      return;
    }
    // The references pick the TIC's message or the data file's message, so one piece of code
    // replays both kinds.
    std::optional<long>& n = what == "tmsg" ? r->tic_msg : r->data_msg;
    bool& sent = what == "tmsg" ? r->tic_msg_sent : r->data_msg_sent;
    if (intent && w.size() == 4) {
      // The message number is kept even without a done line; attach_sent uses it later to look
      // whether that message was made after all.
      auto number = number_of(w[3]);
      n = number ? std::optional<long>(static_cast<long>(*number)) : std::nullopt;
      sent = false;
    } else if (done) {
      sent = true;
    }
    return;
  }
  std::optional<dist_step> step = step_named(what);
  if (!step) return;
  distribution::step_state& st = d.step(*step);
  if (done) {
    st.done = true;
    if (*step == dist_step::nodes) {
      // Counts just the receivers named by the last intent. Nodes sent to in a later run are still
      // uncounted and get an intent of their own.
      for (const auto& [r, value] : d.nodes_pending) d.h.receivers[r].counted = true;
      d.nodes_pending.clear();
    }
    return;
  }
  // An intent reopens a step that was done. The nodes step needs this, as it can run once for the
  // first receivers and again for those that were owed.
  st.intended = true;
  st.done = false;
  st.args.clear();
  for (size_t i = 2; i < w.size(); ++i) st.args.push_back(dist_unfield(w[i]));
  if (*step == dist_step::nodes) {
    d.nodes_pending.clear();
    for (const std::string& a : st.args) {
      // Each argument is "receiver=counter before the add": "2=5000" says that receiver 2's
      // counter stood at 5000. An entry that does not parse, or names no receiver, is left out.
      size_t eq = a.find('=');
      auto r = number_of(std::string_view(a).substr(0, eq));
      auto v = eq == std::string::npos ? std::nullopt : number_of(std::string_view(a).substr(eq + 1));
      if (r && v && *r < d.h.receivers.size()) d.nodes_pending.emplace_back(*r, static_cast<uint32_t>(*v));
    }
  }
}

// The bytes of the file at `path` from `from` on (at most lookup_max).
std::string tail_of(const std::string& path, int64_t from) {
  // A file that cannot be opened, has not grown past the given size or cannot be positioned yields
  // no bytes, which the look-ups take as the record not being there.
  FilePtr f = File::open(path, "rbn", share_deny_none);
  if (!f) return {};
  const int64_t size = f->size();
  if (size <= from || !f->seek(from)) return {};
  std::string bytes(static_cast<size_t>(std::min(size - from, lookup_max)), '\0');
  // Cut to what was really read, so that the zero filling is not searched as if it were file
  // content.
  bytes.resize(f->read(bytes.data(), bytes.size()));
  return bytes;
}

// A missing or unreadable argument counts as 0, so a look-up then starts at the beginning of the
// file.
int64_t size_arg(const distribution::step_state& st, size_t i = 0) {
  auto v = i < st.args.size() ? number_of(st.args[i]) : std::nullopt;
  return v ? static_cast<int64_t>(*v) : 0;
}

// A file that is missing counts as size 0. An append that creates it therefore shows as growth,
// the same as an append to an existing file.
int64_t file_size(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path_resolve(path).c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// The sends of one receiver as the record shows and takes them.
class receiver_sends : public send_record {
 public:
  // The path of the copy is held by reference and must outlive this object; dist_send_all keeps it
  // for its whole loop.
  receiver_sends(processor_state& s, distribution& d, size_t index, const std::string& copy)
      : s_(s), d_(d), index_(index), copy_(copy) {}
  // Tells a record that refused a line from a send that failed. After the first kind dist_send_all
  // stops altogether, after the second it goes on to the next receiver.
  bool record_failed = false;

  std::optional<std::string> tic_written() override {
    dist_receiver& r = rec();
    if (r.tic_path.empty()) return std::nullopt;
    // A TIC of its own is attached as it is, when it is whole; one that
    // is gone or of another size is written again under a new name.
    struct stat st;
    const std::string there = path_resolve(r.tic_path);
    // lstat keeps a symbolic link from passing as the TIC, and the size noted before writing
    // exposes one cut short: with 412 recorded and 200 found, it is written anew.
    const bool whole = ::lstat(there.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                       static_cast<uint64_t>(st.st_size) == r.tic_size;
    if (whole) {
      if (!r.tic_written) {
        r.tic_written = true;
        // Queued without a flush. If the line is lost, the same check finds the whole TIC again
        // next time.
        line_builder(d_.pending()).word("d").word("tic").number(index_);
      }
      return r.tic_path;
    }
    if (::lstat(there.c_str(), &st) == 0) ::unlink(there.c_str());
    // The message that may have been made names the old TIC path, so its number is forgotten along
    // with the file and a new attach is due.
    r.tic_written = r.tic_msg_sent = false;
    r.tic_msg.reset();
    return std::nullopt;
  }
  // Path and size go into the record before the file is written; they are what tic_written needs
  // to recognise a half-written one. A false result means the TIC must not be written.
  bool tic_begin(const std::string& path, uint64_t size) override {
    dist_receiver& r = rec();
    r.tic_path = path;
    r.tic_size = size;
    r.tic_written = false;
    line_builder(d_.pending()).word("i").word("tic").number(index_).field(path).number(size);
    return noted();
  }
  bool tic_end() override {
    rec().tic_written = true;
    line_builder(d_.pending()).word("d").word("tic").number(index_);
    return true;
  }
  // Without a done line, the message of the announced number is examined. The number alone proves
  // nothing, as another message may have taken it, so receiver address and attached path must
  // match too. Success is queued as a done line, and later calls return at once.
  bool attach_sent(bool tic) override {
    dist_receiver& r = rec();
    bool& sent = tic ? r.tic_msg_sent : r.data_msg_sent;
    const std::optional<long>& n = tic ? r.tic_msg : r.data_msg;
    if (sent) return true;
    if (n && netmail_attach_is(s_, *n, r.address, tic ? r.tic_path : copy_)) {
      sent = true;
      line_builder(d_.pending()).word("d").word(tic ? "tmsg" : "dmsg").number(index_);
    }
    return sent;
  }
  // The number is recorded before the message exists, so a stop in between leaves attach_sent
  // something to look for.
  bool attach_begin(bool tic, long number) override {
    dist_receiver& r = rec();
    (tic ? r.tic_msg : r.data_msg) = number;
    line_builder(d_.pending()).word("i").word(tic ? "tmsg" : "dmsg").number(index_).number(static_cast<uint64_t>(number));
    return noted();
  }
  bool attach_end(bool tic) override {
    dist_receiver& r = rec();
    (tic ? r.tic_msg_sent : r.data_msg_sent) = true;
    line_builder(d_.pending()).word("d").word(tic ? "tmsg" : "dmsg").number(index_);
    return true;
  }
  // Undoes a TIC together with its attach. The message is deleted only while it is still this
  // receiver's attach of this TIC, so that a message which reused the number survives. The "u"
  // line is flushed at once, and a refused flush shows in record_failed, as the method itself
  // returns nothing.
  void taken_back() override {
    dist_receiver& r = rec();
    if (r.tic_msg && netmail_attach_is(s_, *r.tic_msg, r.address, r.tic_path))
      file_remove(path_join(s_.store.cfg.config.netmail_dir(), std::to_string(*r.tic_msg) + ".msg"));
    if (!r.tic_path.empty()) file_remove(r.tic_path);
    r.tic_path.clear();
    r.tic_written = r.tic_msg_sent = false;
    r.tic_msg.reset();
    line_builder(d_.pending()).word("u").word("tic").number(index_);
    noted();
  }

 private:
  dist_receiver& rec() { return d_.h.receivers[index_]; }
  // Flushes the line just built along with done lines still waiting. On failure it leaves the
  // reason in why, which dist_send_all logs for the receiver.
  bool noted() {
    if (d_.note({})) return true;
    record_failed = true;
    why = "the distribution record could not be written";
    return false;
  }
  processor_state& s_;
  distribution& d_;
  size_t index_;
  const std::string& copy_;
};

// A receiver's record as it stands now: its password, or why it no
// longer receives. Failed when the record file cannot be read.
struct receiver_now {
  lookup_status status = lookup_status::none;
  // Filled for nodes only; a feed is sent the area's password instead.
  std::string password;
  std::string gone;  // why it is dropped
};

// A missing or deleted record is tested first, because its address means nothing. An address that
// differs from the recorded one also drops the receiver, since its number may now belong to
// another system. An empty reason means it still receives.
void receiver_judge(receiver_now& now, const dist_receiver& r, bool there, bool deleted, const fido_address& address) {
  if (!there || deleted)
    now.gone = msg_text_get(0xE229);
  else if (addr_to_text(address) != r.address)
    now.gone = fmt(msg_text_get(0xE22A), addr_to_text(address));
}

// The records of every receiver not yet sent to, read at once: one pass
// over NODES.DAT for the nodes.
std::vector<receiver_now> receivers_read(processor_state& s, const distribution& d,
                                         const std::vector<node_record>* known) {
  // Parallel to the receivers, index by index; entries of receivers already sent to keep their
  // defaults and are not looked at by the sender.
  std::vector<receiver_now> out(d.h.receivers.size());
  std::vector<uint16_t> numbers;
  for (const dist_receiver& r : d.h.receivers)
    if (r.mark == mark_node && !r.sent()) numbers.push_back(r.number);
  // A caller that holds the node records passes them in and spares the pass over the file;
  // otherwise just the numbers collected above are read.
  auto nodes = known ? lookup<std::vector<node_record>>::hit(*known) : nodes_read(s.store, numbers);
  for (size_t i = 0; i < d.h.receivers.size(); ++i) {
    const dist_receiver& r = d.h.receivers[i];
    receiver_now& now = out[i];
    if (r.sent()) continue;
    if (r.mark == mark_feed) {
      feed_record f;
      now.status = feed_read(s.store, &f, r.number);
      if (!failed(now.status)) receiver_judge(now, r, found(now.status), f.deleted(), f.address());
      continue;
    }
    if (nodes.failed()) {
      // A file that could not be read is no proof that a node is gone, so the receiver stays owed
      // and is not dropped.
      now.status = lookup_status::failed;
      continue;
    }
    const node_record* n = nullptr;
    for (const node_record& candidate : nodes.value)
      if (candidate.number() == r.number) n = &candidate;
    now.status = n ? lookup_status::found : lookup_status::none;
    receiver_judge(now, r, n != nullptr, n && n->deleted(), n ? n->address() : fido_address{});
    if (n) now.password = n->password();
  }
  return out;
}

// Whether the upload log holds, from `from` on, the record of the file.
bool upload_log_holds(processor_state& s, const distribution& d, int64_t from) {
  if (!s.pcboard.upload_log_loaded) pcb_log_path_load(s.pcboard);
  const std::string bytes = tail_of(pcb_log_path(s.pcboard), from);
  // A matching line begins with the fixed text and the area tag and holds the file name between
  // commas. For tag NEWS and file A.ZIP it must contain ",A.ZIP,L,"; a line for BA.ZIP lacks the
  // comma before the A and does not match.
  const std::string head = "(U),TOLVAN " + d.h.tag + ",", file = "," + d.h.file + ",L,";
  for (const std::string_view line : text_lines(bytes, bytes.size() + 1).value_or(std::vector<std::string_view>{}))
    if (line.substr(0, head.size()) == head && line.find(file) != std::string_view::npos) return true;
  return false;
}

// Whether CRC.DAT holds, from `from` on, the record of the file.
bool crc_dat_holds(const std::string& path, const distribution& d, int64_t from) {
  // The start is moved back to a record boundary. A recorded size of header + 2 records + 3 bytes
  // starts the search at header + 2 records; one below the header size starts at the first record.
  // Without this, the fields would be read out of step.
  if (from < static_cast<int64_t>(crc_history_header_size)) from = crc_history_header_size;
  from -= (from - static_cast<int64_t>(crc_history_header_size)) % crc_history_record_size;
  const std::string bytes = tail_of(path, from);
  for (size_t at = 0; at + crc_history_record_size <= bytes.size(); at += crc_history_record_size) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    // The fields are put together from single bytes, lowest first, whatever the machine's byte
    // order: 78 56 34 12 reads as 0x12345678. An incomplete record at the end is not looked at.
    const uint32_t crc = static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    const uint32_t time = static_cast<uint32_t>(p[4]) | p[5] << 8 | p[6] << 16 | static_cast<uint32_t>(p[7]) << 24;
    // A recorded date of 0 is no usable key, so the CRC alone decides then.
    if (crc == d.h.crc && (d.h.date == 0 || time == d.h.date)) return true;
  }
  return false;
}

// Whether the data file at the record's path is the recorded one; with
// `crc`, its bytes are checked too.
bool data_is_recorded(const distribution& d, bool crc) {
  FilePtr f = File::open(d.h.data_path, "rbn");
  struct stat st;
  // Identity and length are taken from the open file, not from its name, so the bytes checked
  // below belong to the very file that was judged.
  if (!f || fstat(f->fd(), &st) != 0 || !same_identity(st, d.h.data_dev, d.h.data_ino) ||
      static_cast<uint64_t>(st.st_size) != d.h.length)
    return false;
  if (!crc) return true;
  uint32_t value = 0;
  int64_t length = 0;
  return crc32_stream(*f, value, length) == 1 && value == d.h.crc && length == d.h.size;
}

void record_lost(processor_state& s, const distribution& d) {
  log_continued(s, msg_text_get(0xE22B), d.path());
}

}  // namespace

// Control bytes, blank, "%" and 0x7F become "%" and two hex digits, so "A B%" is stored as
// "A%20B%25". No text can then break a line or split into two words. A lone "%" stands for the
// empty text without doubt, as a real percent sign is written "%25". Bytes above 0x7F pass
// unchanged.
void dist_field_append(std::string& out, std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  if (text.empty()) {
    out += '%';  // an empty field still takes its place
    return;
  }
  for (unsigned char c : text) {
    if (c <= ' ' || c == '%' || c == 0x7F) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
}

std::string dist_field(std::string_view text) {
  std::string out;
  dist_field_append(out, text);
  return out;
}

// Reverses dist_field: "A%20B" gives "A B". A percent sign without two upper-case hex digits after
// it is kept as it stands.
std::string dist_unfield(std::string_view text) {
  if (text == "%") return {};
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) << 4 | hex(text[i + 2]));
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

// Writes the queued done lines and the new lines together, in the order they arose: a waiting "d
// tic 0" goes out ahead of "i tmsg 0 7". With no argument it just flushes. False means the caller
// must not start the write it wanted to announce; a distribution without an open record gives
// false too.
bool distribution::note(std::string_view lines) {
  if (fd_ < 0) return false;
  pending_ += lines;
  if (io_failing(IoOp::write, path_.linux_path)) return false;
  for (size_t at = 0; at < pending_.size();) {
    ssize_t n = ::write(fd_, pending_.data() + at, pending_.size() - at);
    // An interrupted write is tried again and a short one continues where it stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  pending_.clear();
  io_hold_point(IoOp::write, path_.linux_path);
  return true;
}

// Must return true before the step's write begins. The arguments hold what a later run needs to
// find that write, such as the target's size or a counter's value. The block ends the builder, so
// the line has its end before note sends it out.
bool distribution::intend(dist_step s, const std::vector<std::string>& args) {
  {
    line_builder line(pending_);
    line.word("i").word(step_names[static_cast<size_t>(s)]);
    for (const std::string& a : args) line.field(a);
  }
  step_state& st = step(s);
  st.intended = true;
  st.done = false;
  st.args = args;
  return note({});
}

// Costs no write of its own: the line leaves with the next intent or with release. If it is lost,
// the step shows as intended and is settled by its look-up or done again.
void distribution::finish(dist_step s) {
  step(s).done = true;
  line_builder(pending_).word("d").word(step_names[static_cast<size_t>(s)]);
}

// Closing the descriptor also gives up the lock, so waiting lines are written first, while no
// other run can open the record. Calling it on a closed record does nothing.
void distribution::release() {
  if (fd_ < 0) return;
  if (!pending_.empty()) note({});
  ::close(fd_);
  fd_ = -1;
}

void distribution::remove() {
  if (fd_ < 0) return;
  // The name goes first, while the lock still keeps others off.
  if (!io_failing(IoOp::remove, path_.linux_path) && ::unlink(path_.linux_path.c_str()) == 0)
    io_hold_point(IoOp::remove, path_.linux_path);
  ::close(fd_);
  fd_ = -1;
  // Lines still waiting are dropped, since the record they belong to is gone.
  pending_.clear();
}

std::string distribution_dir(const processor_state& s) {
  std::string work = work_dir_of(s.store);
  // A work directory that is empty or all blanks means none is configured; the program's own
  // directory takes its place.
  if (work.find_first_not_of(' ') == std::string::npos) work = s.program_drive + s.program_dir;
  return dir_with_separator(path_join(work, "$DST"));
}

namespace {

// The records' directory, resolved once for the run.
const processor_state::distribution_dir_state& dir_of(processor_state& s) {
  // An empty stored path marks the state as not yet resolved. The resolved form is made to end in
  // "/", and distribution_create and distribution_dir_tidy depend on that when they cut the last
  // character off.
  processor_state::distribution_dir_state& d = s.dist_dir;
  if (d.stored.empty()) {
    d.stored = distribution_dir(s);
    d.linux_dir = path_resolve(d.stored);
    if (d.linux_dir.empty() || d.linux_dir.back() != '/') d.linux_dir += '/';
  }
  return d;
}

// Gives the name in both forms: the stored one for messages, the resolved one for system calls.
dist_path path_in_dir(processor_state& s, const std::string& name) {
  const processor_state::distribution_dir_state& d = dir_of(s);
  return {d.stored + name, d.linux_dir + name};
}

// Does not wait: a lock held elsewhere gives false at once. The lock belongs to the open file
// description, so closing another descriptor of the same file does not drop it, and a second open
// within this process is kept out as well.
bool lock_take(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = lock_byte_update;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool write_whole(int fd, const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Named after the TIC's device and inode in hex, for example 2049 and 255 give "R801-ff.DR". A TIC
// that is renamed on the same file system therefore still leads to its record.
dist_path road_record_path(processor_state& s, uint64_t dev, uint64_t ino) {
  return path_in_dir(s, fmt("R%llx-%llx.DR", static_cast<unsigned long long>(dev), static_cast<unsigned long long>(ino)));
}

// Tag and file name are upper-cased and written as hex bytes, so "ab" and "c" give "H4142-43.DR".
// Letter case makes no difference, and characters that a file name could not hold do no harm.
dist_path hatch_record_path(processor_state& s, std::string_view tag, std::string_view file) {
  std::string name = "H";
  for (char c : tag) name += fmt("%02X", static_cast<unsigned>(std::toupper(static_cast<unsigned char>(c))));
  name += "-";
  for (char c : file) name += fmt("%02X", static_cast<unsigned>(std::toupper(static_cast<unsigned char>(c))));
  return path_in_dir(s, name + ".DR");
}

// The counterpart of header_line: keys, word counts and number bases must agree in both. Receivers
// go out in list order, which fixes their numbers. The closing "begun" tells the parser that the
// header is whole.
std::string dist_header_text(const dist_header& h) {
  std::string out = std::string(signature) + " " + static_cast<char>(h.kind) + "\n";
  if (h.kind == dist_kind::road) out += line_of({"tic", dist_field(h.tic_name), num(h.tic_dev), num(h.tic_ino)});
  out += line_of({"file", dist_field(h.file)});
  out += line_of({"data", dist_field(h.data_path), num(h.size), fmt("%08lX", static_cast<unsigned long>(h.crc)),
                  num(h.length), num(h.data_dev), num(h.data_ino), num(h.date)});
  out += line_of({"area", num(h.area), dist_field(h.tag)});
  out += line_of({"own", dist_field(h.own)});
  out += line_of({"plan", h.plan.count_area ? "1" : "0", h.plan.count_total ? "1" : "0", h.plan.place ? "1" : "0",
                  h.plan.record_crc ? "1" : "0"});
  for (const std::string& p : h.path) out += line_of({"path", dist_field(p)});
  for (const std::string& p : h.seenby) out += line_of({"seenby", dist_field(p)});
  for (const dist_receiver& r : h.receivers)
    out += line_of({"recv", r.mark == mark_feed ? "F" : "N", num(r.number), dist_field(r.address),
                    r.send_tic ? "1" : "0"});
  if (h.kind == dist_kind::hatch) {
    out += line_of({"hfile", dist_field(h.hatch.file_path)});
    out += line_of({"hdesc", dist_field(h.hatch.desc)});
    for (const std::string& l : h.hatch.ldesc) out += line_of({"hldesc", dist_field(l)});
    out += line_of({"hrepl", dist_field(h.hatch.replaces)});
    out += line_of({"hrel", dist_field(h.hatch.release)});
  }
  return out + "begun\n";
}

// Clears the header and the step states first but leaves the path and descriptor alone, so it also
// serves for reading a record without holding it. After a false result the contents may be half
// filled and must not be used.
bool dist_parse(std::string_view text, distribution& d) {
  d.h = dist_header();
  d.steps = {};
  d.nodes_pending.clear();
  bool in_header = true, first = true;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A line without its end was not fully written, so the write it would have announced had not
    // been started and the line can be ignored.
    if (end == std::string_view::npos) break;  // a torn last line
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const std::vector<std::string_view> w = words_of(line);
    if (first) {
      // The first two words together must equal the signature: "TVDIST 2 R" is refused, as is a
      // kind other than R or H.
      if (w.size() != 3 || std::string(w[0]) + " " + std::string(w[1]) != signature || w[2].size() != 1) return false;
      if (w[2] != "R" && w[2] != "H") return false;
      d.h.kind = static_cast<dist_kind>(w[2][0]);
      first = false;
      continue;
    }
    if (w.empty()) continue;
    if (in_header) {
      if (w[0] == "begun" && w.size() == 1) {
        in_header = false;
        continue;
      }
      if (!header_line(w, d.h)) return false;
      continue;
    }
    step_line(w, d);
  }
  return !first && !in_header;
}

// Tells four cases apart: no record, one held by another run, one that cannot be used, and one
// opened. After opening, the descriptor stays with the distribution and holds the lock until
// release or remove. Whatever the distribution held before is released first.
dist_open distribution_open(const dist_path& path, distribution& d) {
  d.release();
  if (io_failing(IoOp::open, path.linux_path)) return dist_open::failed;
  // Append mode sends later lines to the end wherever the file is read, and a symbolic link in
  // place of the record is refused.
  int fd = open_regular(path.linux_path, O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? dist_open::none : dist_open::failed;
  auto give_up = [&](dist_open why) {
    ::close(fd);
    return why;
  };
  // Taken before reading, because a run that holds the record may still be adding lines.
  if (!lock_take(fd)) return give_up(dist_open::held);
  // The record may have been finished and removed while the lock was taken.
  struct stat held, now;
  // If the name is gone or stands for another file, the lock was won on a record already removed;
  // lines written to it would be lost.
  if (fstat(fd, &held) != 0 || ::lstat(path.linux_path.c_str(), &now) != 0 ||
      !same_identity(now, held.st_dev, held.st_ino))
    return give_up(dist_open::none);
  if (static_cast<uint64_t>(held.st_size) > record_max) return give_up(dist_open::failed);
  std::string text(static_cast<size_t>(held.st_size), '\0');
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  if (!dist_parse(text, d)) return give_up(dist_open::failed);
  d.path_ = path;
  d.fd_ = fd;
  d.pending_.clear();
  return dist_open::opened;
}

// A record appears under its name with the whole header and already locked, so no other run can
// open it half made or before this one holds it. The distribution takes over the header and
// descriptor only after all of that succeeded.
bool distribution_create(processor_state& s, const dist_path& path, const dist_header& header, distribution& d) {
  d.release();
  processor_state::distribution_dir_state& dir = s.dist_dir;
  dir_of(s);
  const std::string bare = dir.linux_dir.substr(0, dir.linux_dir.size() - 1);
  auto make_dir = [&] {
    // A directory that is already there counts as made, since another run may have created it
    // first.
    if (::mkdir(bare.c_str(), 0700) != 0 && errno != EEXIST) return false;
    dir.made = true;
    return true;
  };
  if ((!dir.made && !make_dir()) || io_failing(IoOp::open, path.linux_path)) return false;
  // A file without a name yet, so that a record either has its header or
  // does not exist; held before it has a name. Another run that ends may
  // remove the empty directory meanwhile: it is made again.
  int fd = ::open(dir.linux_dir.c_str(), O_TMPFILE | O_RDWR | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0 && errno == ENOENT && make_dir())
    fd = ::open(dir.linux_dir.c_str(), O_TMPFILE | O_RDWR | O_APPEND | O_CLOEXEC, 0600);
  // Where the file system cannot make one, a temporary name that the
  // debris sweep knows, held while it is written.
  std::string temp;
  if (fd < 0) {
    // These codes mean that unnamed files are not supported here. Any other error is a real
    // failure that a named file would not cure.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    // The process number keeps two runs from using the same temporary name.
    temp = dir.linux_dir + fmt("$QMZD%llx.$$$", static_cast<unsigned long long>(::getpid()));
    ::unlink(temp.c_str());
    fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
  }
  const std::string text = dist_header_text(header);
  // The lock comes before the header and the name, so there is no moment at which the record can
  // be found but is not held.
  bool ok = lock_take(fd) && !io_failing(IoOp::write, path.linux_path) && write_whole(fd, text);
  if (ok && temp.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // A link fails when the name exists, unlike a rename, so a record already there is not
    // overwritten. The first call reaches the unnamed file through /proc; the second names the
    // descriptor itself, for when that path is not found.
    ok = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.linux_path.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
         (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, path.linux_path.c_str(), AT_EMPTY_PATH) == 0);
  } else if (ok) {
    ok = ::link(temp.c_str(), path.linux_path.c_str()) == 0;
  }
  // Done on success and on failure: the record's link keeps the file, and without a link it
  // disappears when closed.
  if (!temp.empty()) ::unlink(temp.c_str());
  if (!ok) {
    ::close(fd);
    return false;
  }
  io_hold_point(IoOp::rename, path.linux_path);
  d.h = header;
  d.steps = {};
  d.nodes_pending.clear();
  d.path_ = path;
  d.fd_ = fd;
  d.pending_.clear();
  return true;
}

// The feed goes first and the nodes follow, which settles both the sending order and the receiver
// numbers. Called on a header whose lists already hold entries, it would add to them.
void dist_route_fill(dist_header& h, const tic_record& out, const feed_record* feed,
                     const std::vector<node_record>& nodes) {
  // Worked on as a copy, so the feed's address added to the seen-by lines does not show in the
  // caller's TIC.
  tic_record sent = out;
  if (feed) {
    dist_receiver r;
    r.mark = mark_feed;
    r.number = feed->number();
    r.address = addr_to_text(feed->address());
    r.send_tic = true;
    seenby_append(sent, r.address);
    h.receivers.push_back(r);
  }
  for (const node_record& n : nodes) {
    dist_receiver r;
    r.mark = mark_node;
    r.number = n.number();
    r.address = addr_to_text(n.address());
    r.send_tic = n.send_tic() != 0;
    h.receivers.push_back(r);
  }
  for (const auto& p : sent.path)
    if (p) h.path.push_back(*p);
  for (const auto& e : sent.seenby)
    if (e) h.seenby.push_back(*e);
}

// Path and seen-by lines come from the record and are not built again, so receivers served after a
// stop get the same lines as those before it. The receiver's address and password are filled in
// per send by dist_send_all.
void dist_tic_out_fill(const distribution& d, tic_record& out) {
  out.file = d.h.file;
  out.from = d.h.own;
  out.crc = crc32_hex(d.h.crc);
  out.size = d.h.size;
  out.date = d.h.date;
  out.path.clear();
  out.seenby.clear();
  for (const std::string& p : d.h.path) out.path.emplace_back(p);
  for (const std::string& p : d.h.seenby) out.seenby.emplace_back(p);
}

// Sends to each receiver still open and returns how many remain owed; 0 lets the caller treat the
// sending as complete. A failed send does not hold up the receivers after it, but a record that
// refuses a line ends the loop.
unsigned dist_send_all(processor_state& s, distribution& d, const tic_record* received,
                       const std::string& area_password, const std::vector<node_record>* nodes) {
  unsigned owed = 0;
  bool nodes_begun = false;
  const std::vector<receiver_now> current = receivers_read(s, d, nodes);
  const std::string copy = path_join(s.store.cfg.config.hatch_dir(), d.h.file);
  for (size_t i = 0; i < d.h.receivers.size(); ++i) {
    dist_receiver& r = d.h.receivers[i];
    if (r.sent()) continue;
    if (r.mark == mark_feed) {
      // Put for a feed each time, while the two node lines below appear once, before the first
      // node.
      status_put(s, 0xE209);
    } else if (!nodes_begun) {
      status_put(s, 0xE208);
      status_put(s, 0xE20A);
      nodes_begun = true;
    }
    const receiver_now& now = current[i];
    if (failed(now.status)) {
      // Not dropped: the receiver stays open in the record, and a later run tries it again.
      ++owed;
      log_continued(s, msg_text_get(0xE220), r.mark, r.address,
                    fmt(msg_text_get(0xE228), r.mark == mark_feed ? s.store.paths.feeds_dat : s.store.paths.nodes_dat));
      continue;
    }
    if (!now.gone.empty()) {
      log_continued(s, msg_text_get(0xE224), r.mark, r.address, now.gone);
      // Recorded as well as marked, so that a later run does not judge the receiver again.
      r.dropped = true;
      line_builder(d.pending()).word("x").number(i).field(now.gone);
      if (!d.note({})) {
        record_lost(s, d);
        return owed + 1;
      }
      continue;
    }
    // The outgoing TIC is shared by all receivers, so address and password must be set anew before
    // each send.
    s.tic_out.to = r.address;
    s.tic_out.pw = r.mark == mark_feed ? area_password : now.password;
    receiver_sends sends(s, d, i, copy);
    if (tic_write_send(s, d.h.data_path, s.tic_out, received, s.tic_name, r.send_tic, &sends)) {
      log_continued(s, msg_text_get(0xE11C), r.mark, r.address);
      continue;
    }
    ++owed;
    log_continued(s, msg_text_get(0xE220), r.mark, r.address, sends.why);
    if (sends.record_failed) {
      record_lost(s, d);
      // Nothing more may be written without its line.
      for (size_t j = i + 1; j < d.h.receivers.size(); ++j) owed += d.h.receivers[j].sent() ? 0 : 1;
      return owed;
    }
  }
  return owed;
}

namespace {

// A counter not added now: the record refused its line, or the record
// file could not be written; owed either way.
bool counter_owed(processor_state& s, const distribution& d, bool record_ok, const std::string& file) {
  if (!record_ok)
    record_lost(s, d);
  else
    log_continued(s, msg_text_get(0xE222), file);
  // A fixed result that lets the counting functions log and return in one statement.
  return false;
}

}  // namespace

// Adds the file's length to the counters of nodes that were really sent to and are not yet
// counted. It can run again after a later run has served more nodes, as the counted mark keeps the
// earlier ones out.
bool dist_count_nodes(processor_state& s, distribution& d) {
  std::vector<counter_add> adds;
  std::vector<size_t> of;  // the receiver of each add
  for (size_t i = 0; i < d.h.receivers.size(); ++i) {
    const dist_receiver& r = d.h.receivers[i];
    if (r.mark != mark_node || r.dropped || !r.sent() || r.counted) continue;
    counter_add a{r.number, std::nullopt};
    // The value an earlier intent recorded goes along, so the update can tell whether that add
    // reached the file before the run stopped.
    for (const auto& [pending, value] : d.nodes_pending)
      if (pending == i) a.before = value;
    adds.push_back(a);
    of.push_back(i);
  }
  if (adds.empty()) return true;
  bool record_ok = true;
  // Turns the node numbers it is handed back into receiver numbers, the form the record uses:
  // value 5000 for node 17, which is receiver 2, becomes "2=5000". Its result reports whether the
  // record took the intent.
  auto notice = [&](const std::vector<std::pair<uint32_t, uint32_t>>& values) {
    std::vector<std::string> args;
    for (const auto& [number, value] : values)
      for (size_t k = 0; k < adds.size(); ++k)
        if (adds[k].number == number) {
          args.push_back(num(of[k]) + "=" + num(value));
          break;
        }
    record_ok = d.intend(dist_step::nodes, args);
    return record_ok;
  };
  auto outcomes = node_counters_add(s.store, adds, d.h.length, notice);
  if (!outcomes) return counter_owed(s, d, record_ok, s.store.paths.nodes_dat);
  for (size_t k = 0; k < adds.size(); ++k) {
    dist_receiver& r = d.h.receivers[of[k]];
    // The counter holds neither the old value nor the expected new one. This is logged and the
    // node still marked as counted, so the add is not tried again.
    if ((*outcomes)[k] == counter_outcome::changed) log_continued(s, msg_text_get(0xE225), r.address);
    r.counted = true;
  }
  d.nodes_pending.clear();
  d.finish(dist_step::nodes);
  return true;
}

bool dist_count_area(processor_state& s, distribution& d) {
  if (d.done(dist_step::area) || !d.h.plan.count_area) return true;
  const distribution::step_state& st = d.step(dist_step::area);
  counter_add a{d.h.area, std::nullopt};
  // Read before the notice below runs, because a new intent replaces the step's arguments.
  if (st.intended) a.before = static_cast<uint32_t>(size_arg(st));
  bool record_ok = true;
  auto notice = [&](const std::vector<std::pair<uint32_t, uint32_t>>& values) {
    // A single add was passed in, so the first value is the area's.
    return record_ok = d.intend(dist_step::area, {num(values.front().second)});
  };
  auto outcomes = area_counters_add(s.store, {a}, d.h.length, notice);
  // record_ok tells counter_owed whether the record or the data file was the cause.
  if (!outcomes) return counter_owed(s, d, record_ok, s.store.paths.areas_dat);
  if (outcomes->front() == counter_outcome::changed) log_continued(s, msg_text_get(0xE225), d.h.tag);
  d.finish(dist_step::area);
  return true;
}

// Adds the file's length to the total in the configuration file, with the value before the add in
// the intent. A resumed run compares that value with the one on disk to see whether the add was
// made.
bool dist_count_total(processor_state& s, distribution& d) {
  if (d.done(dist_step::total) || !d.h.plan.count_total) return true;
  const distribution::step_state& st = d.step(dist_step::total);
  const std::optional<uint32_t> before =
      st.intended ? std::optional<uint32_t>(static_cast<uint32_t>(size_arg(st))) : std::nullopt;
  const uint32_t bytes = d.h.length;
  bool record_ok = true, changed = false;
  uint32_t now = 0;
  const bool ok = config_total_bytes_update(s.store.paths.config, [&](uint32_t on_disk, std::optional<uint32_t>& write) {
    now = on_disk;
    // With 1000 recorded and 300 to add, 1000 on disk means the add was not made and it is done
    // below; 1300 means it was made, and nothing is written. Any other value, such as 1500, was
    // changed by someone else: it is logged and left alone.
    if (before && on_disk != *before) {
      changed = on_disk != *before + bytes;
      return true;
    }
    // Returning false ends the update with nothing to write, so no counter moves without an intent
    // in the record.
    if (!(record_ok = d.intend(dist_step::total, {num(on_disk)}))) return false;
    write = on_disk + bytes;
    now = *write;
    return true;
  });
  if (!ok) return counter_owed(s, d, record_ok, s.store.paths.config);
  if (changed) log_continued(s, msg_text_get(0xE225), s.store.paths.config);
  // Memory follows the file, so that the end of the run adds nothing twice.
  s.store.cfg.config.set_total_bytes(now);
  d.finish(dist_step::total);
  s.counters_changed = true;
  return true;
}

namespace {

dist_step step_of(place_step p) {
  switch (p) {
    case place_step::copy: return dist_step::copy;
    case place_step::upload_log: return dist_step::upload_log;
    case place_step::list: return dist_step::list;
    case place_step::announce: break;
  }
  return dist_step::announce;
}

}  // namespace

// Settles a placement step left open by a stopped run. When it returns false the caller has to
// take the step, including one that was announced but whose result cannot be found.
bool dist_placement_record::done(place_step p) {
  const dist_step step = step_of(p);
  const distribution::step_state& st = d_.step(step);
  if (st.done) return true;
  if (!st.intended) return false;
  // An announced append is looked for where its intent says; a copy and
  // a list entry are made again, which changes nothing when they stand.
  bool found = false;
  if (step == dist_step::upload_log) found = upload_log_holds(s_, d_, size_arg(st));
  // The intent holds the announcement file's path and its size at that time: recorded at 500, a
  // size of 620 now shows that something was appended.
  if (step == dist_step::announce && !st.args.empty()) found = file_size(st.args[0]) > size_arg(st, 1);
  if (found) d_.finish(step);
  return found;
}

// The detail becomes the step's arguments, which done reads back by position: size first for the
// upload log, path and then size for an announcement.
bool dist_placement_record::begin(place_step p, const std::vector<std::string>& detail) {
  if (d_.intend(step_of(p), detail)) return true;
  failed_ = true;
  record_lost(s_, d_);
  return false;
}

void dist_placement_record::end(place_step p) { d_.finish(step_of(p)); }

// The intent goes out before the removal. If the run stops between the two,
// distribution_finish_at_start finds an intent and no TIC, and takes it as removed. A failed
// removal leaves the step open.
bool dist_tic_remove(processor_state& s, distribution& d, const std::string& tic_path) {
  if (d.done(dist_step::tic_removed)) return true;
  if (!d.intend(dist_step::tic_removed, {})) {
    record_lost(s, d);
    return false;
  }
  if (!file_remove(tic_path)) {
    log_continued(s, msg_text_get(0xE41B), printable(tic_path));
    return false;
  }
  d.finish(dist_step::tic_removed);
  return true;
}

bool dist_crc_record(processor_state& s, distribution& d) {
  if (d.done(dist_step::crc) || !d.h.plan.record_crc) return true;
  const distribution::step_state& st = d.step(dist_step::crc);
  // Must come before the new intent. That one would replace the recorded size by the present one,
  // and the search would then begin behind an entry already added.
  if (st.intended && crc_dat_holds(s.crc_dat_path, d, size_arg(st))) {
    d.finish(dist_step::crc);
    return true;
  }
  status_put(s, 0xE20C);
  // The present size marks where the new entry will start, which is where crc_dat_holds begins to
  // look.
  if (!d.intend(dist_step::crc, {num(static_cast<uint64_t>(file_size(s.crc_dat_path)))})) {
    record_lost(s, d);
    return false;
  }
  if (!crc_history_add(run_dup_history(s), d.h.crc, static_cast<int32_t>(d.h.date))) {
    log_continued(s, msg_text_get(0xE41A), s.crc_dat_path);
    return false;
  }
  d.finish(dist_step::crc);
  return true;
}

void dist_data_remove(processor_state& s, const distribution& d, File* data) {
  struct stat held, now;
  // With a file at hand, both the open file and the name must be the recorded one, as the name may
  // have been given to another file since it was opened. The name is checked without following a
  // link. Lacking an open file, data_is_recorded judges by identity and length, without the CRC.
  const bool recorded = data ? fstat(data->fd(), &held) == 0 && same_identity(held, d.h.data_dev, d.h.data_ino) &&
                                   ::lstat(path_resolve(d.h.data_path).c_str(), &now) == 0 &&
                                   same_identity(now, d.h.data_dev, d.h.data_ino) &&
                                   static_cast<uint64_t>(now.st_size) == d.h.length
                             : data_is_recorded(d, false);
  if (!recorded) {
    log_continued(s, msg_text_get(0xE227), printable(d.h.data_path));
    return;
  }
  if (!file_remove(d.h.data_path)) log_continued(s, msg_text_get(0xE41B), printable(d.h.data_path));
}

// Finishes road records whose TIC is already gone; nothing else would lead back to them, since the
// inbound road starts from a TIC. Records that another run holds, or that cannot be used, are
// passed over.
void distribution_finish_at_start(processor_state& s) {
  const std::string dir = dir_of(s).stored;
  std::string bare = dir;
  path_strip_separator(bare);
  if (!path_is_dir(bare)) return;
  temp_debris_remove(dir);
  const std::string inbound = s.store.cfg.config.inbound_dir();
  for (const DirEntry& e : dir_search(dir + "R*.DR")) {
    distribution d;
    if (distribution_open(path_in_dir(s, e.name), d) != dist_open::opened) continue;
    if (d.h.kind != dist_kind::road) {
      d.release();
      continue;
    }
    const std::string tic_path = path_join(inbound, d.h.tic_name);
    struct stat st;
    // Compares identity and not just the name, so a new TIC that came in under the old name is not
    // taken for the distributed one.
    const bool tic_there = !inbound.empty() && ::lstat(path_resolve(tic_path).c_str(), &st) == 0 &&
                           same_identity(st, d.h.tic_dev, d.h.tic_ino);
    // A missing TIC counts as removed only with an intent behind it. Without one, it was moved or
    // deleted by something else.
    const bool removed = d.done(dist_step::tic_removed) || (d.step(dist_step::tic_removed).intended && !tic_there);
    if (!removed) {
      // A TIC renamed by an outcome keeps its record; the inbound road
      // resumes it when it is renamed back.
      d.release();
      continue;
    }
    if (!d.done(dist_step::tic_removed)) {
      d.finish(dist_step::tic_removed);
      // Flushed at once, so a stop during the steps below finds the removal settled.
      d.note({});
    }
    distribution_finish_removed(s, d);
  }
}

// What is left once the TIC is gone: the CRC entry, the data file, then the record. False keeps
// the record, so that the next start tries again.
bool distribution_finish_removed(processor_state& s, distribution& d) {
  log_plain(msg_text_get(0xE226), printable(d.h.tic_name), printable(d.h.file));
  if (!dist_crc_record(s, d)) {
    d.release();
    return false;
  }
  // Only the file that was distributed: never a new one of that name.
  if (path_exists(d.h.data_path)) {
    // The bytes are checked here too, since time may have passed since the distribution and an
    // inode number can be used again for another file.
    if (data_is_recorded(d, true))
      file_remove(d.h.data_path);
    else
      log_plain(msg_text_get(0xE227), printable(d.h.data_path));
  }
  // Last, because the record is the sole note of the work above; a stop before this point just
  // repeats checks that find it done.
  d.remove();
  return true;
}

void distribution_dir_tidy(processor_state& s) {
  const std::string& linux_dir = dir_of(s).linux_dir;
  // rmdir removes only an empty directory, so it fails harmlessly while records remain. Once it is
  // gone, the made mark is cleared and the next record creates it again.
  if (::rmdir(linux_dir.substr(0, linux_dir.size() - 1).c_str()) == 0) s.dist_dir.made = false;
}

void dist_resumed_log(processor_state& s, const distribution& d) {
  unsigned sent = 0;
  for (const dist_receiver& r : d.h.receivers) sent += r.sent() && !r.dropped ? 1 : 0;
  // One message holds the step names, separated by "|", in the order of dist_step. With "a|b|c"
  // and the first and third step done, the log shows "a, c".
  const std::string names = msg_text_get(0xE24D);
  std::string done;
  size_t at = 0;
  for (size_t i = 0; i < dist_step_count && at < names.size(); ++i) {
    size_t end = names.find('|', at);
    if (end == std::string::npos) end = names.size();
    if (d.steps[i].done) done += (done.empty() ? "" : ", ") + names.substr(at, end - at);
    at = end + 1;
  }
  log_stamped(s, msg_text_get(0xE24C), printable(d.h.file), sent, static_cast<unsigned>(d.h.receivers.size()),
              done.empty() ? msg_text_get(0xE24E) : done);
}

// Collects the outgoing file and the TIC paths that records still refer to. The records are read
// without a lock, so those held by another run are included; one that cannot be read or parsed
// adds nothing.
std::vector<std::string> distribution_named_files(const processor_state& s) {
  std::vector<std::string> out;
  // Worked out afresh because the state is const here, while dir_of stores what it resolves.
  const std::string dir = distribution_dir(s);
  const std::string hatch = s.store.cfg.config.hatch_dir();
  for (const DirEntry& e : dir_search(dir + "*.DR")) {
    std::optional<std::string> text = file_read_whole(dir + e.name, record_max);
    distribution d;
    if (!text || !dist_parse(*text, d)) continue;
    out.push_back(path_join(hatch, d.h.file));
    for (const dist_receiver& r : d.h.receivers)
      if (!r.tic_path.empty()) out.push_back(r.tic_path);
  }
  return out;
}

}  // namespace tv
