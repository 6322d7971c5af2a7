// PCBoard message bases: header and index layouts, day numbers, the line
// cutter, posting into new and real bases, the lock and the failures.
#include "lib/msgbase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/format.h"
#include "lib/paths.h"
#include "tests/support/pcb_base_reader.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

using test::FakeClock;
using test::HookRecorder;
using test::IoFailGuard;
using test::LockHolder;
using test::lines_of;
using test::make_dirs;
using test::read_base;
using test::read_file;
using test::read_index;
using test::ScopedClock;
using test::ScopedEnv;
using test::StoredBase;
using test::TempDir;
using test::write_file;

const std::string kFixtureDir = TV_SOURCE_DIR "/tests/fixtures/pcboard-real/";
// The byte that ends a line in a stored message. The cast is there because 0xE3 is 227, beyond
// what a signed char holds.
const char E3 = static_cast<char>(0xE3);

// Brings a text to a fixed field width: blanks are added to a short one, and a long one is cut.
std::string pad(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// Takes the length explicitly, because the records contain zero bytes that would end a C string
// early.
std::string bytes_of(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// A header as the announcements fill it.
pcb_msg_header announcement_header(const std::string& date = "03-04-99") {
  pcb_msg_header h;
  // Must come before the setters. Bytes that no setter touches, such as the password and the last
  // six, stay blank as the expected bytes require. Number and block count are left to
  // pcb_msg_post.
  h.raw.fill(' ');
  h.set_status('*');
  h.set_reference(0.0f);
  h.set_date(date);
  h.set_time("09:05");
  h.set_to("SYSOP");
  h.set_reply_date(0.0f);
  h.set_reply_time("00:00");
  h.set_reply_status(' ');
  h.set_from("TOLVAN@2:200/100");
  h.set_subject("File Arrival(s)");
  h.set_active_flag(0xE1);
  h.set_echo('E');
  return h;
}

// Every index record points at a message of the base with its number,
// addressee, sender and status.
void expect_index_matches(const StoredBase& base, const std::vector<pcb_index_record>& index) {
  for (const auto& r : index) {
    SCOPED_TRACE(fmt("index record of message %u", r.number()));
    // Records are matched by offset and not by position, so an index may cover fewer messages than
    // the base holds. The reverse, a message without a record, is not noticed here; callers
    // compare the sizes themselves.
    bool seen = false;
    for (const auto& m : base.messages) {
      if (m.offset != r.offset()) continue;
      seen = true;
      // The header stores the number as a real, the index as a 32-bit integer.
      EXPECT_EQ(r.number(), static_cast<uint32_t>(m.header.number()));
      EXPECT_EQ(r.to(), m.header.to());
      EXPECT_EQ(r.from(), m.header.from());
      EXPECT_EQ(r.status(), m.header.status());
      EXPECT_EQ(r.day(), pcb_date_to_days(m.header.date()));
    }
    EXPECT_TRUE(seen) << "no message at offset " << r.offset();
  }
}

// Sends the poster's temporary files to a directory of the test, replaces the clock so that waits
// take no time, and collects log lines. Member order matters: dir is used to initialise temp, and
// fake has to exist before clock_guard refers to it.
class MsgBaseTest : public ::testing::Test {
 protected:
  // TEMP points to this directory, so it must exist before the first post.
  void SetUp() override { make_dirs(dir / "tmp"); }

  // Writes `text` as the text file and posts it into `base`.
  int post(const std::string& base, const std::string& text, pcb_msg_header& header,
           const std::vector<pcb_ext_header>& ext = {}) {
    write_file(dir / "ANN.TXT", text);
    return pcb_msg_post(base, header, ext, dir / "ANN.TXT");
  }
  // Asked after successes and failures alike, since neither may leave a temporary file behind.
  bool temp_dir_empty() { return dir_search(dir / "tmp/*.*", attr_hidden).empty(); }
  // Looks through the lines gathered since the test began or the list was last cleared, so a loop
  // over cases must clear it to avoid finding an older line.
  bool logged(const std::string& part) {
    for (const auto& line : hooks.plain_lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  TempDir dir;
  ScopedEnv temp{"TEMP", dir / "tmp"}, tmp{"TMP", std::nullopt};
  FakeClock fake;
  ScopedClock clock_guard{fake};
  HookRecorder hooks;
  IoFailGuard io_guard;
};

// Pins both layouts byte by byte. The header's fields take 1+4+4+1+8+5+25+4+5+1+25+25+12+2+6 = 128
// bytes, the index record's 4+4+25+25+1+2+3 = 64.
TEST(MsgBaseLayout, MessageHeaderAndIndexRecordGoldenBytes) {
  pcb_msg_header h = announcement_header();
  // 7.0 is 1.75 * 2^2, so its MBF exponent byte is 0x83 and the fraction .75 gives 0x60 in the
  // third byte.
  h.set_number(7.0f);
  h.set_blocks(3);
  // The field holds 25 characters, so the name is cut right after "TWENTY".
  h.set_to("A NAME LONGER THAN TWENTY-FIVE CHARACTERS");
  h.set_password("PW");

  std::string golden;
  golden += '*';
  // The length is given because the literal starts with zero bytes; appended as a C string it
  // would add nothing.
  golden += std::string("\x00\x00\x60\x83", 4);  // 7.0
  golden += std::string(4, '\0');                // reference 0.0
  golden += '\x03';
  golden += "03-04-99" "09:05";
  golden += "A NAME LONGER THAN TWENTY";
  golden += std::string(4, '\0');  // reply date 0.0
  golden += "00:00";
  golden += ' ';
  golden += pad("TOLVAN@2:200/100", 25);
  golden += pad("File Arrival(s)", 25);
  golden += pad("PW", 12);
  // The literal is split because a hex escape takes all hex digits that follow: "\xE1E" would be
  // read as one escape.
  golden += "\xE1" "E";
  golden += std::string(6, ' ');
  ASSERT_EQ(golden.size(), 128u);
  EXPECT_EQ(bytes_of(h.data(), 128), golden);
  EXPECT_EQ(h.number(), 7.0f);
  EXPECT_EQ(h.to(), "A NAME LONGER THAN TWENTY");

  pcb_index_record r = pcb_index_record_make(h);
  std::string index;
  index += std::string(4, '\0');           // offset, for the caller
  index += std::string("\x07\0\0\0", 4);   // number
  index += "A NAME LONGER THAN TWENTY";
  index += pad("TOLVAN@2:200/100", 25);
  index += '*';
  // The day is stored low byte first: 0x8D7E is 141 * 256 + 126 = 36222.
  index += "\x7E\x8D";  // day 36222: 4 March 1999
  index += "   ";
  ASSERT_EQ(index.size(), 64u);
  EXPECT_EQ(bytes_of(r.data(), 64), index);
}

TEST(MsgBaseLayout, ReadsTheHeadersAndIndexThatTheBbsWrote) {
  pcb_base_header base;
  ASSERT_EQ(pcb_base_header_read(kFixtureDir + "test", base), 1);
  EXPECT_EQ(base.highest(), 4.0f);
  EXPECT_EQ(base.real_at_4(), 1.0f);
  EXPECT_EQ(base.active(), 4.0f);
  // Bytes 12 to 15 hold a real here, while a base created by our code has zeros there. A post must
  // leave the field as it finds it.
  EXPECT_EQ(base.real_at_12(), -2147483648.0f);

  StoredBase stored = read_base(kFixtureDir + "test");
  std::vector<pcb_index_record> index = read_index(kFixtureDir + "test.idx");
  ASSERT_EQ(stored.messages.size(), 4u);
  ASSERT_EQ(index.size(), 4u);
  const char* texts[] = {"Test Message", "Hello World!", "GroupPW needed.", "Reply Msg"};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const pcb_msg_header& h = stored.messages[i].header;
    EXPECT_EQ(h.number(), static_cast<float>(i + 1));
    EXPECT_EQ(h.date(), "04-05-24");
    EXPECT_EQ(lines_of(stored.messages[i].body), std::vector<std::string>{texts[i]});
    // Our record of the BBS's own header is the BBS's record, but for the
    // three bytes it leaves as zeros and we fill with blanks.
    pcb_index_record made = pcb_index_record_make(h);
    // pcb_index_record_make leaves the offset at zero, because a header does not know where in the
    // base it lies.
    made.set_offset(static_cast<uint32_t>(stored.messages[i].offset));
    EXPECT_EQ(bytes_of(made.data(), 61), bytes_of(index[i].data(), 61));
  }
  // The reply date is a real whose digits run year, month, day: 240405 is the day that the date
  // field writes as 04-05-24.
  EXPECT_EQ(stored.messages[1].header.reply_date(), 240405.0f);
  // The password comes back with the blanks that fill its field, unlike the addressee and sender,
  // which are compared without them.
  EXPECT_EQ(stored.messages[0].header.password(), pad("SECRET", 12));
  expect_index_matches(stored, index);
}

// 1 January 1900 is day 1, which leaves 0 free for text that is no date. Two-digit years from 81
// belong to the 1900s and up to 80 to the 2000s. For 03-04-99: 99 * 365 + 24 leap days = 36159
// days before 1999, plus 31 + 28 + 4 gives 36222.
TEST(MsgBaseLayout, DayNumbersCountFrom1900AsTheBbsDoes) {
  struct Case {
    const char* text;
    uint16_t want;
  } cases[] = {
      {"04-05-24", 45386},  // as the BBS's own index has it
      {"03-04-99", 36222},
      {"3/4/99", 36222},
      {"01-01-81", 29586},
      {"02-29-00", 36584},
      {"06-05-79", 65535},
      {"06-06-79", 65535},  // beyond 16 bits: the last day
      {"12-31-80", 65535},
      {"04-05-2024", 45386},
      {"", 0},
      {"04-05", 0},
      {"13-01-99", 0},
      {"00-10-99", 0},
      {"04-32-99", 0},
      {"04.05.24", 0},
      {"ab-cd-ef", 0},
      {"04-05-123456", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pcb_date_to_days(c.text), c.want);
  }
}

TEST(MsgBaseLayout, DayNumbersAgreeWithTheCalendarEveryDay) {
  // These day numbers count from 1 January of year 1, not from 1900; the difference is taken out
  // below.
  EXPECT_EQ(date_to_day_number(1, 1, 1), 1);
  // 2000 is a leap year, so 29 February lies between the two dates. 1900 is not, as a century year
  // not divisible by 400, and the next line expects a single day.
  EXPECT_EQ(date_to_day_number(2000, 3, 1) - date_to_day_number(2000, 2, 28), 2);
  EXPECT_EQ(date_to_day_number(1900, 3, 1) - date_to_day_number(1900, 2, 28), 1);
  EXPECT_FALSE(leap_year(1900));
  EXPECT_TRUE(leap_year(2000));
  EXPECT_TRUE(leap_year(2024));
  EXPECT_FALSE(leap_year(2023));
  int y, m, d;
  // Day numbers start at 1, so 0 has no date and the call must say so.
  EXPECT_FALSE(day_number_to_date(0, y, m, d));
  ASSERT_TRUE(day_number_to_date(1, y, m, d));
  EXPECT_EQ(std::vector<int>({y, m, d}), std::vector<int>({1, 1, 1}));

  const long day_one = date_to_day_number(1900, 1, 1);
  // The sweep starts at the earliest date a two-digit year can express and stops at 5 June 2079,
  // day 65535, the last that fits in 16 bits. Within these limits y % 100 names the year without
  // ambiguity.
  const long first = date_to_day_number(1981, 1, 1), last = date_to_day_number(2079, 6, 5);
  for (long n = first; n <= last; ++n) {
    // ASSERT ends the sweep at the first bad day; otherwise a single mistake could be reported for
    // thousands of days.
    ASSERT_TRUE(day_number_to_date(n, y, m, d));
    ASSERT_EQ(date_to_day_number(y, m, d), n) << y << "-" << m << "-" << d;
    std::string text = fmt("%02d-%02d-%02d", m, d, y % 100);
    // Adding 1 makes 1 January 1900 itself day 1 rather than day 0.
    ASSERT_EQ(pcb_date_to_days(text), n - day_one + 1) << text;
  }
}

// The first piece holds up to 78 characters and later ones 77, so 200 characters become 78 + 77 +
// 45. A cut at a blank drops that blank; a cut without one drops nothing. The final E3 replaces
// the line feed, so a last line without one gets none.
TEST(MsgBaseLayout, LinesBecomePiecesEndedByE3) {
  const std::string x78(78, 'x');
  struct Case {
    const char* name;
    std::string line, want;
  } cases[] = {
      {"short", "abc\n", std::string("abc") + E3},
      {"carriage return inside", "a\rb\n", std::string("a b") + E3},
      {"78 and line feed: not cut", x78 + "\n", x78 + E3},
      {"79 without blanks", x78 + "y\n", x78 + E3 + "y" + E3},
      {"100 without blanks", x78 + std::string(22, 'y') + "\n", x78 + E3 + std::string(22, 'y') + E3},
      {"last line without line feed", x78 + std::string(22, 'y'), x78 + E3 + std::string(22, 'y')},
      {"cut at the last blank within reach", std::string(70, 'a') + " " + std::string(20, 'b') + "\n",
       std::string(70, 'a') + E3 + std::string(20, 'b') + E3},
      {"blank at column 78", x78 + " " + std::string(10, 'b') + "\n", x78 + E3 + std::string(10, 'b') + E3},
      {"blank one beyond reach", x78 + "x bbbbb\n", x78 + E3 + "x bbbbb" + E3},
      {"later pieces hold 77", std::string(200, 'x') + "\n",
       x78 + E3 + std::string(77, 'x') + E3 + std::string(45, 'x') + E3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Joining the pieces without their E3 bytes gives the line back, apart from the blanks at the
    // cuts and any carriage return turned into a blank.
    EXPECT_EQ(pcb_text_line(c.line), c.want);
  }
}

TEST_F(MsgBaseTest, PostsIntoANewBaseAndAppendsBehindTheLastMessage) {
  const std::string base = dir / "MSGS";
  pcb_msg_header first = announcement_header();
  // No base exists yet, so this post also has to create one.
  ASSERT_EQ(post(base, "Line one\nLine two\nLine three\n", first), pcb_posted);
  EXPECT_EQ(first.number(), 1.0f);
  // The three lines take 9 + 9 + 11 = 29 bytes, which need one block behind the header's own.
  EXPECT_EQ(first.blocks(), 2);
  EXPECT_FALSE(path_exists(base + ".IDX"));  // a missing index stays missing

  // Not a multiple of the block: padded with blanks.
  pcb_msg_header second = announcement_header();
  ASSERT_EQ(post(base, std::string(200, 'a') + "\n", second), pcb_posted);
  EXPECT_EQ(second.number(), 2.0f);
  // The 200 characters become pieces of 78, 77 and 45 with an E3 each, 203 bytes. With the 128 of
  // the header that makes 331, rounded up to three blocks.
  EXPECT_EQ(second.blocks(), 3);

  // The index appears only after two posts. They are not added later, so the index will hold the
  // empty record and the third message alone.
  ASSERT_EQ(pcb_index_create(base + ".IDX"), 1);
  pcb_msg_header third = announcement_header("04-05-24");
  third.set_status(' ');
  ASSERT_EQ(post(base, "Third\n", third), pcb_posted);
  EXPECT_EQ(third.number(), 3.0f);
  EXPECT_TRUE(temp_dir_empty());

  StoredBase stored = read_base(base);
  EXPECT_EQ(stored.header.highest(), 3.0f);
  EXPECT_EQ(stored.header.active(), 3.0f);
  EXPECT_EQ(bytes_of(stored.header.data() + 4, 4), std::string(4, '\0'));
  EXPECT_EQ(bytes_of(stored.header.data() + 12, 116), std::string(116, '\0'));
  ASSERT_EQ(stored.messages.size(), 3u);
  EXPECT_EQ(stored.messages[0].offset, 128);
  EXPECT_EQ(stored.messages[1].offset, 128 + 128 * 2);
  // The base header takes 128 bytes and the first two messages 2 and 3 blocks, so the third starts
  // at 768.
  EXPECT_EQ(stored.messages[2].offset, 128 + 128 * 5);
  // The post fills number and block count into the caller's header, which is then byte for byte
  // what the base holds.
  EXPECT_EQ(bytes_of(stored.messages[0].header.data(), 128), bytes_of(first.data(), 128));
  EXPECT_EQ(bytes_of(stored.messages[1].header.data(), 128), bytes_of(second.data(), 128));
  EXPECT_EQ(lines_of(stored.messages[0].body), (std::vector<std::string>{"Line one", "Line two", "Line three"}));
  EXPECT_EQ(lines_of(stored.messages[1].body),
            (std::vector<std::string>{std::string(78, 'a'), std::string(77, 'a'), std::string(45, 'a')}));
  EXPECT_EQ(lines_of(stored.messages[2].body), std::vector<std::string>{"Third"});

  std::vector<pcb_index_record> index = read_index(base + ".IDX");
  ASSERT_EQ(index.size(), 2u);
  // The empty record that pcb_index_create writes first.
  EXPECT_EQ(bytes_of(index[0].data(), 64), std::string(8, '\0') + std::string(51, ' ') + std::string(5, '\0'));
  EXPECT_EQ(index[1].offset(), 128u + 128 * 5);
  EXPECT_EQ(index[1].number(), 3u);
  EXPECT_EQ(index[1].day(), 45386);
  // The empty record has offset 0, where no message lies, so it would fail the comparison below.
  index.erase(index.begin());
  expect_index_matches(stored, index);
}

// The count covers the header block, the extended headers and the text, rounded up to whole blocks
// of 128 bytes.
TEST_F(MsgBaseTest, BlockCountsCoverHeaderExtendedHeadersAndText) {
  pcb_ext_header ext;
  ext.fill('X');
  std::string four_lines;  // 4 x 64 bytes: with the header exactly 384
  // 63 characters and the line end make 64 bytes and stay below the cutting width, so the stored
  // length equals the length of the text.
  for (int i = 0; i < 4; ++i) four_lines += std::string(63, 'a' + i) + "\n";
  std::string short_lines;  // 23 x 8 bytes: with the header and one extended header 384
  for (int i = 0; i < 23; ++i) short_lines += "line " + fmt("%02d", i) + "\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<pcb_ext_header> ext;
    int blocks;
  } cases[] = {
      {"empty text", "", {}, 1},
      {"three short lines", "a\nb\nc\n", {}, 2},
      {"exactly 384 bytes", four_lines, {}, 3},
      {"one byte more", four_lines + "z", {}, 4},
      {"extended header and text of 384 bytes", short_lines, {ext}, 3},
      {"the largest message", std::string(32512, '\n'), {}, 255},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A base of its own for each case lets the file size be checked as base header plus this one
    // message.
    const std::string base = dir / fmt("BASE%d", n++);
    pcb_msg_header h = announcement_header();
    ASSERT_EQ(post(base, c.text, h, c.ext), pcb_posted);
    EXPECT_EQ(h.blocks(), c.blocks);
    EXPECT_EQ(read_file(base).size(), 128u + 128u * c.blocks);
    StoredBase stored = read_base(base);
    ASSERT_EQ(stored.messages.size(), 1u);
    std::string want;
    for (const auto& e : c.ext) want += bytes_of(e.data(), e.size());
    // Valid only because no line here is long enough to be cut: each line feed then turns into one
    // E3 and nothing else moves.
    for (char ch : c.text) want += ch == '\n' ? E3 : ch;
    want.resize(128u * (c.blocks - 1), ' ');
    EXPECT_EQ(stored.messages[0].body, want);
  }
}

TEST_F(MsgBaseTest, ALongLineLosesNoCharacter) {
  const std::string base = dir / "MSGS";
  std::string line;
  // The repeating digits reveal a lost or doubled character, since everything after it would be
  // shifted; a run of one character would only show a wrong length.
  for (int i = 0; i < 4095; ++i) line += static_cast<char>('0' + i % 10);
  pcb_msg_header h = announcement_header();
  ASSERT_EQ(post(base, line + "\nnext\n", h), pcb_posted);
  StoredBase stored = read_base(base);
  ASSERT_EQ(stored.messages.size(), 1u);
  std::vector<std::string> lines = lines_of(stored.messages[0].body);
  // 4095 - 78 leaves 4017 characters, which make 52 full pieces of 77 and one of 13.
  ASSERT_EQ(lines.size(), 55u);  // 78, then 53 pieces of at most 77, then "next"
  EXPECT_EQ(lines[0].size(), 78u);
  std::string joined;
  // Stops before the last element, which is the separate line "next".
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), i == 0 ? 78u : 77u);
    joined += lines[i];
  }
  EXPECT_EQ(joined, line);
  EXPECT_EQ(lines.back(), "next");
}

TEST_F(MsgBaseTest, PostsIntoTheBbsBaseAndKeepsWhatItHolds) {
  // Works on copies so that the fixture stays unchanged for the other tests. The index is called
  // test.idx in lower case, while the new bases above use .IDX; the poster has to find either.
  for (const char* name : {"test", "test.idx", "test.ndx"}) write_file(dir / name, read_file(kFixtureDir + name));
  const std::string base = dir / "test";
  pcb_msg_header h = announcement_header("04-05-24");
  ASSERT_EQ(post(base, "New file arrived\n", h), pcb_posted);
  EXPECT_EQ(h.number(), 5.0f);

  const std::string before = read_file(kFixtureDir + "test"), after = read_file(base);
  // One header block and one block of text.
  ASSERT_EQ(after.size(), before.size() + 256);
  EXPECT_EQ(after.substr(0, 4), std::string("\x00\x00\x20\x83", 4));  // highest 5.0
  EXPECT_EQ(after.substr(8, 4), std::string("\x00\x00\x20\x83", 4));  // active 5.0
  EXPECT_EQ(after.substr(4, 4), before.substr(4, 4));
  // Everything from byte 12 on, old messages included, must stay. Only the two counters at bytes 0
  // and 8 may change in the old part of the file.
  EXPECT_EQ(after.substr(12, before.size() - 12), before.substr(12));
  EXPECT_EQ(read_file(dir / "test.ndx"), read_file(kFixtureDir + "test.ndx"));

  const std::string old_index = read_file(kFixtureDir + "test.idx"), index_bytes = read_file(dir / "test.idx");
  ASSERT_EQ(index_bytes.size(), old_index.size() + 64);
  EXPECT_EQ(index_bytes.substr(0, old_index.size()), old_index);

  StoredBase stored = read_base(base);
  std::vector<pcb_index_record> index = read_index(dir / "test.idx");
  ASSERT_EQ(stored.messages.size(), 5u);
  ASSERT_EQ(index.size(), 5u);
  EXPECT_EQ(stored.messages[4].offset, static_cast<int64_t>(before.size()));
  EXPECT_EQ(lines_of(stored.messages[4].body), std::vector<std::string>{"New file arrived"});
  // The record points at the old end of the base, where the new message begins.
  EXPECT_EQ(index[4].offset(), before.size());
  EXPECT_EQ(index[4].number(), 5u);
  EXPECT_EQ(index[4].day(), index[3].day());  // the BBS's day number of the same date
  expect_index_matches(stored, index);
  EXPECT_TRUE(temp_dir_empty());
}

TEST_F(MsgBaseTest, ALockedBaseIsWaitedForThroughTheClock) {
  const std::string base = dir / "MSGS";
  // The base must exist before the other holder can lock it. Its bytes are kept to show that the
  // refused post wrote nothing.
  ASSERT_EQ(pcb_base_create(base), 1);
  const std::string untouched = read_file(base);
  {
    LockHolder other(base);
    ASSERT_TRUE(other.locked());
    pcb_msg_header h = announcement_header();
    EXPECT_EQ(post(base, "text\n", h), pcb_err_locked);
    // There is a wait of 1000 between attempts but none after the last, hence nine waits for ten
    // attempts.
    EXPECT_EQ(fake.sleeps(), std::vector<unsigned>(9, 1000u));  // ten attempts
    EXPECT_EQ(read_file(base), untouched);
    EXPECT_TRUE(temp_dir_empty());
    EXPECT_TRUE(logged(base)) << "no log line names the base";
    EXPECT_TRUE(logged("error 7"));
  }
  // Released while the poster waits: the post goes through.
  LockHolder other(base);
  ASSERT_TRUE(other.locked());
  fake.on_sleep = [&](size_t n) {
    // The clock goes on counting from the nine waits above, so 12 is the third wait of this post.
    // The attempt after it gets the lock, which is why the total below stays at 12.
    if (n == 12) other.release();
  };
  pcb_msg_header h = announcement_header();
  EXPECT_EQ(post(base, "text\n", h), pcb_posted);
  EXPECT_EQ(fake.sleeps().size(), 12u);
  // Number 1 also shows that the refused post did not use up a number.
  EXPECT_EQ(h.number(), 1.0f);
}

// The poster locks bytes 16 to 21 and no others, so that what other
// programs lock elsewhere in the base neither waits for it nor stops it.
TEST_F(MsgBaseTest, TheLockCoversBytes16To21Only) {
  const std::string base = dir / "MSGS";
  struct Case {
    // The rows probe one byte on each side of both ends of the range, then larger areas: the
    // counters before it, the rest of the base header after it, and the place where the new
    // message goes.
    off_t start, length;
    int want;
  } cases[] = {{15, 1, pcb_posted}, {16, 1, pcb_err_locked}, {21, 1, pcb_err_locked}, {22, 1, pcb_posted},
               {0, 16, pcb_posted}, {22, 106, pcb_posted}, {128, 128, pcb_posted}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt("bytes %ld, %ld long", static_cast<long>(c.start), static_cast<long>(c.length)));
    // Starts each case with an empty base, since some of the earlier cases have posted a message.
    file_remove(base);
    ASSERT_EQ(pcb_base_create(base), 1);
    LockHolder other(base, c.start, c.length);
    ASSERT_TRUE(other.locked());
    pcb_msg_header h = announcement_header();
    EXPECT_EQ(post(base, "text\n", h), c.want);
  }
}

// Whatever the stage at which a post fails, the base must end up as it was, no temporary file may
// remain, and the log must name base and code. In the flush case the message has already been
// written and has to be taken out again.
TEST_F(MsgBaseTest, AFailedPostChangesNothingAndLogsTheCode) {
  const std::string base = dir / "MSGS";
  struct Case {
    const char* name;
    std::string base, text;
    // Runs after the base has been written and before its bytes are noted, because two cases put
    // other contents in its place.
    std::function<void()> setup;
    int want;
  } cases[] = {
      {"no base path", "", "text\n", [] {}, pcb_err_base},
      {"base in a missing directory", dir / "none/MSGS", "text\n", [] {}, pcb_err_base},
      {"too long", base, std::string(32513, '\n'), [] {}, pcb_err_too_long},
      {"no temporary name", base, "text\n", [] { io_fail(IoOp::open, "$QMZ0.$$$"); }, pcb_err_open},
      {"base cannot be opened", base, "text\n", [] { io_fail(IoOp::open, "MSGS"); }, pcb_err_open},
      {"base cannot be written", base, "text\n", [] { io_fail(IoOp::write, "MSGS"); }, pcb_err_open},
      {"message written, then the flush fails", base, "text\n", [] { io_fail(IoOp::flush, "MSGS"); },
       pcb_err_open},
      {"base shorter than its header", base, "text\n", [&] { write_file(base, std::string(100, '\0')); },
       pcb_err_open},
      {"highest number at its limit", base, "text\n",
       [&] {
         pcb_base_header h;
         // 16777215 is 2^24 - 1. A single real cannot tell 2^24 + 1 from its neighbour, so the
         // numbering has to end near here rather than repeat itself.
         h.set_highest(16777215.0f);
         write_file(base, bytes_of(h.data(), 128));
       },
       pcb_err_open},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Ends the failure set by the previous case, which could otherwise hit the writing of the new
    // base two lines down.
    io_fail_clear();
    // Without this, a line logged by an earlier case with the same base and code would satisfy the
    // check at the end.
    hooks.plain_lines.clear();
    write_file(base, bytes_of(pcb_base_header().data(), 128));
    c.setup();
    // Read after setup, so that the short base and the base at its limit are compared with their
    // own contents.
    const std::string untouched = path_exists(base) ? read_file(base) : "";
    pcb_msg_header h = announcement_header();
    EXPECT_EQ(post(c.base, c.text, h), c.want);
    // The failure has to end before the test opens the base itself to compare it.
    io_fail_clear();
    EXPECT_EQ(read_file(base), untouched);
    // A missing directory is an error and must not be created on the way.
    EXPECT_FALSE(path_exists(dir / "none"));
    EXPECT_TRUE(temp_dir_empty());
    EXPECT_TRUE(logged(fmt("Message base %s: message not posted, error %d", c.base, c.want)));
  }

  // The text file missing or unreadable.
  hooks.plain_lines.clear();
  pcb_msg_header h = announcement_header();
  // Calls pcb_msg_post directly, because the helper post would first write the text file whose
  // absence is tested here.
  EXPECT_EQ(pcb_msg_post(base, h, {}, dir / "NONE.TXT"), pcb_err_text);
  EXPECT_EQ(pcb_msg_post(base, h, {}, ""), pcb_err_text);
  write_file(dir / "ANN.TXT", "text\n");
  // Now the file exists but reading it fails, which must give the same code as a missing one.
  io_fail(IoOp::read, "ANN.TXT");
  EXPECT_EQ(pcb_msg_post(base, h, {}, dir / "ANN.TXT"), pcb_err_text);
  EXPECT_TRUE(logged("error 2"));
  EXPECT_TRUE(temp_dir_empty());
}

TEST_F(MsgBaseTest, AnIndexThatCannotBeWrittenLeavesThePostStanding) {
  const std::string base = dir / "MSGS";
  // The index has to exist beforehand, as a post does not create one. The base is not there yet
  // and is made by the post.
  ASSERT_EQ(pcb_index_create(base + ".IDX"), 1);
  const std::string index = read_file(base + ".IDX");
  // Names the index alone, so writing the base itself still works.
  io_fail(IoOp::write, "MSGS.IDX");
  pcb_msg_header h = announcement_header();
  // The index comes second to the message: once that is in the base, a failure here is logged but
  // does not turn the result into an error. A caller that posted again would store the message
  // twice.
  EXPECT_EQ(post(base, "text\n", h), pcb_posted);
  // The index must keep its old bytes, with no part of a record added.
  EXPECT_EQ(read_file(base + ".IDX"), index);
  EXPECT_EQ(read_base(base).messages.size(), 1u);
  EXPECT_TRUE(logged("record of message 1 not written"));
}

}  // namespace
}  // namespace tv
