// Stored netmail: address texts, the header layout, the message file byte
// for byte, numbering, a run's writer and how often it reads the directory,
// failures that leave no file, and two writers at once.
#include "lib/netmail.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "lib/crc32.h"
#include "lib/format.h"
#include "lib/random.h"
#include "tests/support/msg_reader.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

using test::exists;
using test::FakeClock;
using test::IoFailGuard;
using test::read_file;
using test::ScopedClock;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

namespace fs = std::filesystem;

// A random source that hands out the numbers it was given and records seeds.
class ScriptedRandom final : public RandomSource {
 public:
  explicit ScriptedRandom(std::vector<unsigned> numbers) : numbers_(std::move(numbers)) {}
  void seed(uint32_t s) override { seeds.push_back(s); }
  // Wraps round the list, so two numbers serve a run of any length. The list must not be empty,
  // because the index is taken modulo its size.
  unsigned next() override { return numbers_[pos_++ % numbers_.size()]; }
  std::vector<uint32_t> seeds;

 private:
  std::vector<unsigned> numbers_;
  size_t pos_ = 0;
};

// Installs a random source for as long as the object lives. The destructor sets null rather than
// the source that was there before, so these do not nest, and the source has to be declared first
// to outlive the pointer to it.
struct ScopedRandom {
  explicit ScopedRandom(RandomSource& r) { random_source_set(&r); }
  ~ScopedRandom() { random_source_set(nullptr); }
};

// 1999-03-04 09:05:03 in UTC, with TZ set to UTC.
struct FixedTime {
  // The order of the members matters: the scope object takes the clock as its argument, so the
  // clock has to be built before it, and it is destroyed after it.
  ScopedEnv tz{"TZ", "UTC0"};
  FakeClock clock{920538303};
  ScopedClock scoped{clock};
};

// Lists everything in the directory, temporary files included, so a comparison with the result
// also shows leftovers. The iterator's order is unspecified; sorting by byte makes it comparable
// with a literal list, with capitals before small letters.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A point of 0 is left out unless the last argument asks for it. The final case has the widest
// value that 16 bits hold in every part.
TEST(Address, ToText) {
  EXPECT_EQ(addr_to_text(1, 234, 56, 0), "1:234/56");
  EXPECT_EQ(addr_to_text(1, 234, 56, 0, true), "1:234/56.0");
  EXPECT_EQ(addr_to_text(1, 234, 56, 3), "1:234/56.3");
  EXPECT_EQ(addr_to_text(65535, 65535, 65535, 65535), "65535:65535/65535.65535");
}

// Numbers fill zone, net, node and point from the left, whatever separators stand between them, so
// "234/56" puts 234 in the zone. Empty parts, blanks and stray letters are passed over, a fifth
// number is dropped, and 70000 becomes 70000 - 65536 = 4464.
TEST(Address, FromText) {
  struct Case {
    std::string text;
    fido_address want;
  } cases[] = {
      {"1:234/56.7", {1, 234, 56, 7}},
      {"234/56", {234, 56, 0, 0}},
      {"2/3", {2, 3, 0, 0}},
      {"1:2/3.4.5", {1, 2, 3, 4}},
      {"", {0, 0, 0, 0}},
      {"::1//2..3:", {1, 2, 3, 0}},
      {" 2: 200/ 108", {2, 200, 108, 0}},
      {"1:2x/3", {1, 2, 3, 0}},
      {"70000:1/1", {4464, 1, 1, 0}},  // kept to 16 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(addr_from_text(c.text), c.want);
  }
}

// The stored header, built from the layout table field by field.
std::string golden_header(const std::string& from, const std::string& to, const std::string& subject,
                          const std::string& date, std::vector<std::pair<size_t, uint16_t>> numbers) {
  // Starts as 190 zero bytes, so the unused tail of each text and every number that a caller does
  // not list are expected to be zero.
  std::string g(190, '\0');
  // Each text overwrites as many bytes as it has, which keeps the length at 190. It must already
  // be cut to fit its field, since a longer one would run into the next.
  g.replace(0, from.size(), from);       // from_user  char[36]
  g.replace(36, to.size(), to);          // to_user    char[36]
  g.replace(72, subject.size(), subject);  // subject  char[72]
  g.replace(144, date.size(), date);     // date_time  char[20]
  for (auto [offset, value] : numbers) {
    // Low byte first, whatever the host's byte order: 0x0191 at offset 186 puts 0x91 there and
    // 0x01 at 187.
    g[offset] = static_cast<char>(value & 0xFF);
    g[offset + 1] = static_cast<char>(value >> 8);
  }
  return g;
}

TEST(NetmailHeader, NamedFieldsFollowTheLayout) {
  FixedTime time;
  netmail_fields f;
  // Longer than its 36-byte field on purpose, as is the subject for its 72. The expected texts
  // have 35 and 71 characters, which leaves room for a closing zero byte.
  f.from = std::string(50, 'N');
  f.to = "Sysop";
  f.subject = std::string(100, 's');
  f.orig = {1, 234, 56, 7};
  f.dest = {2, 201, 100, 0};
  f.attribute = 0x0191;
  f.times_read = 1;
  f.reply_to = 2;
  f.next_reply = 3;
  f.cost = 4;
  netmail_header h = netmail_header_make(f, clock().now());
  // The text has 19 characters, two blanks before the time among them, and fills the 20-byte field
  // together with its zero byte.
  EXPECT_EQ(h.date_time(), "04 Mar 99  09:05:03");

  // Zone, net, node and point all differ between origin and destination, so swapping the two sides
  // in the layout would show up here.
  std::string golden = golden_header(std::string(35, 'N'), "Sysop", std::string(71, 's'), "04 Mar 99  09:05:03",
                                     {{164, 1},      // times_read
                                      {166, 100},    // dest_node
                                      {168, 56},     // orig_node
                                      {170, 4},      // cost
                                      {172, 234},    // orig_net
                                      {174, 201},    // dest_net
                                      {176, 2},      // dest_zone
                                      {178, 1},      // orig_zone
                                      {180, 0},      // dest_point
                                      {182, 7},      // orig_point
                                      {184, 2},      // reply_to
                                      {186, 0x0191}, // attribute
                                      {188, 3}});    // next_reply
  // Compares the raw bytes over the whole size, so padding and byte order are checked as well as
  // the values.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data()), h.size), golden);

  // The same header from address texts and positional numbers.
  netmail_header filled;
  // The last four numbers are times_read, reply_to, next_reply and cost, which is not the order
  // they are stored in. No time is passed, so the match with the first header relies on the fixed
  // clock.
  netmail_header_fill(filled, f.from, f.to, f.subject, "1:234/56.7", "2:201/100", 0x0191, 1, 2, 3, 4);
  EXPECT_EQ(filled.raw, h.raw);

  // Read back from stored bytes.
  netmail_header back;
  // Fills the raw bytes directly, so the accessors are tested against the layout alone and not
  // against what the header maker wrote.
  std::copy(golden.begin(), golden.end(), back.raw.begin());
  EXPECT_EQ(back.subject(), std::string(71, 's'));
  EXPECT_EQ(back.orig(), (fido_address{1, 234, 56, 7}));
  EXPECT_EQ(back.dest(), (fido_address{2, 201, 100, 0}));
  EXPECT_EQ(back.attribute(), 0x0191);
  EXPECT_EQ(back.next_reply(), 3);
}

// A control line is byte 1, the text and a lone CR. Keeping the escape in a literal of its own
// matters: written as "\x01FLAGS", the F would be read as a further hex digit.
std::string ctl(const std::string& text) { return "\x01" + text + "\r"; }

TEST(NetmailWrite, MessageToAPointByteForByte) {
  FixedTime time;
  // Two numbers, because a message's serial draws two: the first goes into the seed text after the
  // origin, the second after the destination.
  ScriptedRandom random({1234, 5678});
  ScopedRandom scoped(random);
  TempDir dir;
  // One line ends in CR LF and the other in LF alone; both are expected to be stored with a single
  // CR.
  write_file(dir / "body.txt", "Line one\r\nLine two\n");

  netmail_header h;
  netmail_header_fill(h, "Tolvan", "John Sysop", "Area list", "1:234/56", "2:201/100.7", 0x0101);
  // The result is 1 for a message written and 0 for a failure. The last argument becomes the FLAGS
  // line.
  ASSERT_EQ(netmail_write(dir / "body.txt", h, dir.path() + "/", "TOLVAN 2.06", "DIR"), 1);
  EXPECT_EQ(random.seeds, std::vector<uint32_t>{920538303u});  // seeded with the time of the first message

  char seed_text[200];
  // Rebuilds the text whose CRC is the serial. The time in hex, the time in decimal and the zone
  // run together without separators, giving "36de4cbf9205383031:234/56.0 1234 2:201/100.7 5678
  // Area list". Both addresses show their point even when it is 0.
  std::snprintf(seed_text, sizeof seed_text, "%lx%lu%u:%u/%u.%u %u %u:%u/%u.%u %u %s", 920538303ul, 920538303ul, 1u,
                234u, 56u, 0u, 1234u, 2u, 201u, 100u, 7u, 5678u, "Area list");
  char serial[9];
  // Padded to eight digits, so a CRC with leading zeros still gives a serial of fixed width.
  std::snprintf(serial, sizeof serial, "%08x", crc32_block(std::string(seed_text)));

  std::string want = golden_header("Tolvan", "John Sysop", "Area list", "04 Mar 99  09:05:03",
                                   {{166, 100}, {168, 56}, {172, 234}, {174, 201}, {176, 2}, {178, 1}, {180, 7},
                                    {186, 0x0101}});
  // INTL names the destination before the origin and carries no points. The destination's point 7
  // follows in TOPT, while MSGID spells out the origin's point even when it is 0.
  want += ctl("INTL 2:201/100 1:234/56");
  want += ctl("TOPT 7");  // no FMPT: the origin is a node
  want += ctl("MSGID 1:234/56.0 " + std::string(serial));
  want += ctl("PID: TOLVAN 2.06");
  want += ctl("FLAGS DIR");
  want += "Line one\rLine two\r";
  // Added as a character: a "\0" literal would be taken as an empty C string and add nothing.
  want += '\0';
  // The list also shows that no temporary file stayed behind beside the message.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"0.msg", "body.txt"}));
  EXPECT_EQ(read_file(dir / "0.msg"), want);

  // The reader that other suites use sees the same message.
  std::optional<test::stored_msg> m = test::msg_read(dir / "0.msg");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->header.to_user(), "John Sysop");
  EXPECT_EQ(m->header.dest(), (fido_address{2, 201, 100, 7}));
  EXPECT_EQ(m->kludge("TOPT"), "7");
  EXPECT_EQ(m->kludge("PID"), "TOLVAN 2.06");
  EXPECT_EQ(m->kludge("FMPT"), std::nullopt);
  EXPECT_EQ(m->body_lines(), (std::vector<std::string>{"Line one", "Line two"}));
  EXPECT_TRUE(m->nul_ended);
}

// What follows the header of the one message written into `dir`.
std::string after_header(const std::string& path) { return read_file(path).substr(190); }

TEST(NetmailWrite, ControlLinesAndBodies) {
  FixedTime time;
  // One source is shared by the writers of all the cases, which lets the check after the loop
  // count how often it was seeded.
  ScriptedRandom random({1, 2});
  struct Case {
    const char* what;
    std::string origin, destination;
    // No value means no body at all, while an empty string makes an empty body file. Both must
    // leave nothing between the control lines and the closing zero byte.
    std::optional<std::string> body;  // written to a file, unless `as_text`
    // An empty pid leaves the PID line out, but empty flags still give a line, "FLAGS DIR".
    std::string pid, flags;
    std::vector<std::string> lines;  // control lines after INTL, "MSGID" standing for the MSGID line
    std::string body_out;
    bool as_text = false;
  } cases[] = {
      {"from a point, no flags text", "1:234/56.3", "1:234/1", std::nullopt, "", "", {"FMPT 3", "MSGID", "FLAGS DIR"},
       ""},
      {"an empty body", "1:234/56", "1:234/1", std::string(), "P", "KFS", {"MSGID", "PID: P", "FLAGS KFS"}, ""},
      {"a last line without line feed", "1:234/56", "1:234/1", std::string("a\nb"), "", "", {"MSGID", "FLAGS DIR"},
       "a\rb"},
      {"a line of 300 characters", "1:234/56", "1:234/1", std::string(300, 'x') + "\r\n", "", "",
       {"MSGID", "FLAGS DIR"}, std::string(300, 'x') + "\r"},
      {"a text body", "1:234/56", "1:234/1", std::string("one\r\ntwo\nthree"), "", "", {"MSGID", "FLAGS DIR"},
       "one\rtwo\rthree", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh directory for each case, so each message gets number 0.
    TempDir dir;
    netmail_body body;
    if (c.body && c.as_text) body = netmail_body::from_text(*c.body);
    if (c.body && !c.as_text) {
      write_file(dir / "body.txt", *c.body);
      body = netmail_body::from_file(dir / "body.txt");
    }
    fido_address o = addr_from_text(c.origin), d = addr_from_text(c.destination);
    // Only the directory part of this path counts; the message is stored as 0.msg and not under
    // the name given here.
    netmail_writer writer(dir / "anything.msg", &random);
    ASSERT_EQ(writer.write(netmail_fields{"A", "B", "S", o, d, 0x0101}, body, c.pid, c.flags), dir / "0.msg");
    std::string rest = after_header(dir / "0.msg");

    std::string want = ctl(fmt("INTL %u:%u/%u %u:%u/%u", d.zone, d.net, d.node, o.zone, o.net, o.node));
    size_t msgid_at = rest.find("\x01MSGID ");
    ASSERT_NE(msgid_at, std::string::npos);
    size_t msgid_end = rest.find('\r', msgid_at) + 1;
    std::string msgid = rest.substr(msgid_at, msgid_end - msgid_at);
    EXPECT_EQ(msgid.substr(0, 7 + addr_to_text(o, true).size()), "\x01MSGID " + addr_to_text(o, true));
    // 7 is byte 1 plus "MSGID " and is followed by the address, a blank, eight hex digits and the
    // CR. For 1:234/56.3 that makes 7 + 10 + 1 + 8 + 1 = 27.
    EXPECT_EQ(msgid.size(), 7 + addr_to_text(o, true).size() + 1 + 8 + 1);
    // The serial's value is pinned by the byte-for-byte test, so the line is cut down to a bare
    // marker here. Its place among the other control lines is still compared.
    rest.replace(msgid_at, msgid_end - msgid_at, ctl("MSGID"));  // FMPT comes before it, PID and FLAGS after
    for (const auto& l : c.lines) want += ctl(l);
    EXPECT_EQ(rest, want + c.body_out + std::string(1, '\0'));
  }
  // The writers' own serial source, seeded once for all of them.
  EXPECT_EQ(random.seeds, std::vector<uint32_t>{920538303u});
}

// README.MSG counts as number 0, since alone it makes the next number 1. The extension matches in
// either case. Once 99999999 is taken the search turns to the lowest gap, so 0, 1 and 3 in use
// give 2.
TEST(NetmailNumbers, NextNumberAfterTheHighest) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    long want;
  } cases[] = {
      {"an empty directory", {}, 0},
      {"5, 17 and README", {"5.msg", "17.MSG", "README.MSG"}, 18},
      {"only README", {"README.MSG"}, 1},
      {"other extensions do not count", {"40.pkt", "3.msg"}, 4},
      {"the highest number", {"99999998.msg"}, 99999999},
      {"names above the highest are left out", {"5.msg", "100000000.msg", "123456789012.MSG"}, 6},
      {"only a name above the highest", {"100000000.msg"}, 0},
      {"the highest taken: the lowest free", {"99999999.msg", "0.msg", "1.MSG", "3.msg"}, 2},
      {"the highest taken, README holds 0", {"99999999.msg", "README.MSG"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The files are empty because only their names matter for the numbering.
    for (const auto& f : c.files) write_file(dir / f, "");
    std::string path;
    EXPECT_EQ(netmail_next_number(dir.path() + "/", path), c.want);
    if (c.want >= 0) {
      // The path is the directory text as given, then the number without leading zeros, then a
      // small-letter extension.
      EXPECT_EQ(path, dir.path() + "/" + std::to_string(c.want) + ".msg");
    }
  }
}

TEST(NetmailNumbers, ConsecutiveMessagesAndDosDirectoryText) {
  FixedTime time;
  TempDir dir;
  // Maps drive C: to the temporary directory, so the DOS text below leads to its NETMAIL
  // directory.
  ScopedEnv drive("TOLVAN_DRIVE_C", dir.path());
  test::make_dirs(dir / "NETMAIL");
  netmail_writer writer("C:\\NETMAIL\\");
  netmail_fields f{"A", "B", "S", {1, 1, 1, 0}, {1, 1, 2, 0}, 0x0101};
  EXPECT_EQ(writer.write(f, {}, "", ""), "C:\\NETMAIL\\0.msg");  // the path as the caller's text
  EXPECT_EQ(writer.write(f, {}, "", ""), "C:\\NETMAIL\\1.msg");
  netmail_header h;
  netmail_header_fill(h, "A", "B", "S", "1:1/1", "1:1/2", 0x0101);
  // A one-off call with no writer to carry the count over; it still has to go on after the
  // writer's two messages and take 2. The empty first argument means no body.
  ASSERT_EQ(netmail_write("", h, "C:\\NETMAIL\\", "", ""), 1);
  EXPECT_EQ(names_in(dir / "NETMAIL"), (std::vector<std::string>{"0.msg", "1.msg", "2.msg"}));
}

TEST(NetmailWrite, AFailedMessageLeavesNoFile) {
  FixedTime time;
  IoFailGuard guard;
  netmail_header h;
  netmail_header_fill(h, "A", "B", "S", "1:1/1", "1:1/2", 0x0101);

  TempDir dir;
  // A body file that cannot be opened fails the whole message, and no message without its text is
  // left behind.
  EXPECT_EQ(netmail_write(dir / "no-such-body", h, dir.path() + "/", "", ""), 0);
  EXPECT_TRUE(names_in(dir.path()).empty());
  // A message is built under a temporary name and then renamed to its number, so each of these
  // operations can fail on that name. The directory must be empty afterwards, which means the
  // temporary file is removed too.
  for (IoOp op : {IoOp::open, IoOp::write, IoOp::close, IoOp::rename}) {
    SCOPED_TRACE(static_cast<int>(op));
    // Drops the failure of the previous round, so exactly one kind of operation fails at a time.
    io_fail_clear();
    io_fail(op, "$QMZ0.$$$");
    EXPECT_EQ(netmail_write("", h, dir.path() + "/", "", ""), 0);
    EXPECT_TRUE(names_in(dir.path()).empty());
  }
}

TEST(NetmailWriter, ReadsTheDirectoryOnceForAWholeRun) {
  FixedTime time;
  TempDir dir;
  constexpr long present = 20000, run = 2000;
  // Odd numbers get a capital extension, so the count must take in both spellings.
  for (long n = 0; n < present; ++n) write_file(dir / (std::to_string(n) + (n % 2 ? ".MSG" : ".msg")), "");
  // Numbers that another writer takes while the run goes on, planted just
  // before the message that would have had them.
  const std::map<long, std::vector<long>> others = {{700, {20700, 20701, 20702}}, {1500, {21503}}};

  // Taken after the directory is filled, so only reads made by the writer are counted.
  unsigned long scans_before = io_dir_scans(dir.path());
  netmail_writer writer(dir.path() + "/");
  std::vector<std::string> ours;
  for (long i = 0; i < run; ++i) {
    auto planted = others.find(i);
    // Message 700 would have been 20000 + 700 = 20700, and message 1500 would have been 20000 +
    // 1500 + 3 = 21503, the 3 being the numbers lost the first time.
    if (planted != others.end())
      for (long n : planted->second) write_file(dir / (std::to_string(n) + ".msg"), "");
    netmail_fields f{"Tolvan", "Sysop", "message " + std::to_string(i), {1, 234, 56, 0}, {2, 201, 100, 0}, 0x0191};
    std::optional<std::string> path = writer.write(f, {}, "TOLVAN 2.06", "");
    ASSERT_TRUE(path) << i;
    ours.push_back(*path);
  }
  // One read at the start and one for each time the writer runs into a taken number: 1 + 2 = 3.
  // The three numbers planted together cost a single read, not three.
  EXPECT_EQ(io_dir_scans(dir.path()) - scans_before, 1u + others.size());

  // Every number from 0 on is there once, and no temporary file is left.
  std::vector<std::string> names = names_in(dir.path());
  ASSERT_EQ(names.size(), static_cast<size_t>(present + run + 4));
  std::set<long> numbers;
  // The conversion stops at the dot. A leftover temporary name starts with "$" and would make it
  // throw.
  for (const auto& name : names) numbers.insert(std::stol(name));
  EXPECT_EQ(numbers.size(), names.size());
  // With 22004 distinct numbers, none below 0, a highest of 22003 leaves no room for a gap.
  EXPECT_EQ(*numbers.rbegin(), static_cast<long>(names.size()) - 1);
  // Ours in order after the present ones, around the others' (which keep their bytes).
  EXPECT_EQ(ours.front(), dir / "20000.msg");
  EXPECT_EQ(ours[700], dir / "20703.msg");
  EXPECT_EQ(ours.back(), dir / "22003.msg");
  // Still empty, so the writer did not put its messages over the other writer's files.
  for (long n : {20700, 20701, 20702, 21503}) EXPECT_EQ(read_file(dir / (std::to_string(n) + ".msg")), "");
  for (long i = 0; i < run; i += 333) {
    std::optional<test::stored_msg> m = test::msg_read(ours[i]);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->header.subject(), "message " + std::to_string(i));
  }
}

TEST(NetmailWriter, AFailedMessageSpendsNoNumberAndAfterTheLastNumberTheLowestFreeFollow) {
  FixedTime time;
  IoFailGuard guard;
  TempDir dir;
  netmail_writer writer(dir.path() + "/");
  netmail_fields f{"A", "B", "S", {1, 1, 1, 0}, {1, 1, 2, 0}, 0x0101};
  // Both failures below come at number 0: one while the temporary file is written, the other
  // because the body is missing. The next good message must still be 0.msg.
  io_fail(IoOp::write, "$QMZ0.$$$");
  EXPECT_EQ(writer.write(f, {}, "", ""), std::nullopt);
  EXPECT_EQ(writer.write(f, netmail_body::from_file(dir / "no-such-body"), "", ""), std::nullopt);
  io_fail_clear();
  EXPECT_EQ(writer.write(f, {}, "", ""), dir / "0.msg");

  // After 99999999 the writer takes the free numbers from the lowest on,
  // past those that another writer takes meanwhile, without a stray
  // number above the range getting in the way.
  TempDir nearly_full;
  // 99999998 leaves one number before the end of the range, and 1, 2 and 4 are gaps already
  // filled, one of them with a capital extension.
  for (const char* name : {"99999998.msg", "100000000.msg", "1.msg", "2.MSG", "4.msg"}) write_file(nearly_full / name, "");
  netmail_writer last(nearly_full.path() + "/");
  EXPECT_EQ(last.write(f, {}, "", ""), nearly_full / "99999999.msg");
  EXPECT_EQ(last.write(f, {}, "", ""), nearly_full / "0.msg");
  // Planted after the writer has begun on the low numbers. The next message has to pass over 3 as
  // well as 4, which was there from the start, and take 5.
  write_file(nearly_full / "3.msg", "another writer's");
  EXPECT_EQ(last.write(f, {}, "", ""), nearly_full / "5.msg");
  EXPECT_EQ(last.write(f, {}, "", ""), nearly_full / "6.msg");
  EXPECT_EQ(read_file(nearly_full / "3.msg"), "another writer's");
  // Byte order puts "1.msg" before "100000000.msg", because a dot sorts before a digit.
  EXPECT_EQ(names_in(nearly_full.path()),
            (std::vector<std::string>{"0.msg", "1.msg", "100000000.msg", "2.MSG", "3.msg", "4.msg", "5.msg", "6.msg",
                                      "99999998.msg", "99999999.msg"}));
}

// The n-th-operation seam counts every message a writer is asked for; a
// failed one leaves no file and spends no number; clearing starts the count anew.
TEST(NetmailWriter, TheFailureSeamFailsTheNthMessage) {
  FixedTime time;
  IoFailGuard guard;
  TempDir dir;
  netmail_writer writer(dir.path() + "/");
  netmail_fields f{"A", "B", "S", {1, 1, 1, 0}, {1, 1, 2, 0}, 0x0101};
  // Without the third argument only the second message fails. With it, the fourth and all later
  // ones do, so six attempts succeed at the first and third, which take numbers 0 and 1.
  io_fail_nth(FailPoint::netmail, 2);
  io_fail_nth(FailPoint::netmail, 4, true);
  std::vector<bool> written;
  for (int i = 0; i < 6; ++i) written.push_back(writer.write(f, {}, "", "").has_value());
  EXPECT_EQ(written, (std::vector<bool>{true, false, true, false, false, false}));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"0.msg", "1.msg"}));
  io_fail_clear();
  io_fail_nth(FailPoint::netmail, 2);
  // The first message after the clearing succeeds and the second fails, although they are the
  // seventh and eighth this writer was asked for.
  EXPECT_EQ(writer.write(f, {}, "", ""), dir / "2.msg");
  EXPECT_EQ(writer.write(f, {}, "", ""), std::nullopt);
}

TEST(NetmailWrite, TwoWritersAtOnceKeepEveryMessage) {
  TempDir dir;
  constexpr int per_writer = 200;
  // Each keeps its own count of the directory, which the other makes stale.
  auto write_many = [&](const char* who) {
    // Created inside the lambda, so each process has a writer of its own after the fork.
    netmail_writer writer(dir.path() + "/");
    for (int i = 0; i < per_writer; ++i) {
      // Name and index make every subject unique, which is what the count of subjects at the end
      // depends on.
      netmail_fields f{who, "B", std::string(who) + " " + std::to_string(i), {1, 1, 1, 0}, {1, 1, 2, 0}, 0x0101};
      if (!writer.write(f, {}, "", "")) return false;
    }
    return true;
  };
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it runs neither the destructors of this scope, the
  // temporary directory's among them, nor the test framework's own ending. The exit status carries
  // its result to the parent.
  if (child == 0) _exit(write_many("child") ? 0 : 1);
  bool parent_ok = write_many("parent");
  int status = 0;
  // The child is waited for before the parent's own result is checked, so the directory is no
  // longer changing when it is read.
  waitpid(child, &status, 0);
  EXPECT_TRUE(parent_ok);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  EXPECT_EQ(names_in(dir.path()).size(), 2u * per_writer);  // no temporary file left
  std::set<std::string> subjects;
  std::map<long, test::stored_msg> msgs = test::msgs_in(dir.path());
  EXPECT_EQ(msgs.size(), 2u * per_writer);
  for (const auto& [number, m] : msgs) {
    EXPECT_TRUE(m.nul_ended) << number;
    subjects.insert(m.header.subject());
  }
  // File names alone would not show a message stored twice in place of another; 400 different
  // subjects do.
  EXPECT_EQ(subjects.size(), 2u * per_writer);
}

TEST(NetmailLines, OnlyCrEndsALine) {
  TempDir dir;
  // The length of 24 is needed because the text holds a NUL, at which the string would otherwise
  // end.
  write_file(dir / "m", std::string("abc\r\ndef\rlong line\rn\0ul\r", 24) + "tail");
  auto f = File::open(dir / "m", "rb");
  ASSERT_TRUE(f);
  EXPECT_EQ(netmail_line_get(*f), "abc");
  // The LF after a CR is not skipped but becomes the first character of the next line.
  EXPECT_EQ(netmail_line_get(*f), "\ndef");
  // A size of 5 gives at most four characters a call, so "long line" comes as "long", " lin" and
  // "e", the last piece ending at the CR.
  EXPECT_EQ(netmail_line_get(*f, 5), "long");  // in pieces of size - 1
  EXPECT_EQ(netmail_line_get(*f, 5), " lin");
  EXPECT_EQ(netmail_line_get(*f, 5), "e");
  // The whole line is consumed up to its CR although the text stops at the NUL, so the next call
  // starts at "tail".
  EXPECT_EQ(netmail_line_get(*f), "n");  // a NUL ends the text a caller sees
  EXPECT_EQ(netmail_line_get(*f), "tail");
  // At the end of the file the result is empty, just as for an empty line; only eof() tells the
  // two apart.
  EXPECT_EQ(netmail_line_get(*f), "");
  EXPECT_TRUE(f->eof());
}

TEST(NetmailLines, PutWritesTextAndCr) {
  TempDir dir;
  IoFailGuard guard;
  auto f = File::open(dir / "m", "wb");
  EXPECT_EQ(netmail_line_put("one", *f), 1);
  EXPECT_EQ(netmail_line_put("", *f), 1);
  // Closed before reading back, so that buffered bytes have reached the file.
  ASSERT_TRUE(f->close());
  EXPECT_EQ(read_file(dir / "m"), "one\r\r");

  // The failure is tied to the file name, so it is set before that file is opened.
  io_fail(IoOp::write, "bad");
  auto g = File::open(dir / "bad", "wb");
  EXPECT_EQ(netmail_line_put("one", *g), 0);
}

}  // namespace
}  // namespace tv
