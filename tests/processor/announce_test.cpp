// Announcements: the ALIST.DAT and list-file records, the targets found
// and added, the text files' names, and whole cycles from the lines of
// placed files to the messages read back from the bases.
#include "processor/announce.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "lib/format.h"
#include "lib/paths.h"
#include "processor/mail.h"
#include "processor/phases.h"
#include "processor/screen.h"
#include "tests/support/pcb_base_reader.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

using test::lines_of;
using test::read_base;
using test::read_file;
using test::StoredBase;
using test::write_file;

// The length is passed along, so NUL bytes inside a binary record stay in the string; a string
// built from the pointer alone would end at the first one.
std::string bytes_of(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Builds a fixed-width text field of a record: "All" at width 26 becomes three letters and 23
// NULs. A text longer than the width is cut to it, so callers pass texts that fit.
std::string nul_padded(const std::string& text, size_t width) {
  std::string out = text;
  out.resize(width, '\0');
  return out;
}

// Lays the number out low byte first, one byte per pass, whatever the byte order of the machine:
// 0x1000 gives 00 10 00 00. The cast keeps the low eight bits of the shifted value.
std::string le32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
  return out;
}

// The lines of a text as a message holds them: cut at each line feed.
std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // A last line without a line feed still counts, while a text that ends in one gives no empty
  // line after it: "a\nb" and "a\nb\n" both give two lines. Empty lines in between are kept.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
  to.insert(to.end(), lines.begin(), lines.end());
}

// Gives each test a work directory and a message directory of its own, a recorded screen, a fixed
// clock and a log recorder. Member order matters: the clock guard is built from the fake clock and
// the temp guard from the processor state, so both must be declared after what they use.
class AnnounceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_shutdown();
    auto b = std::make_unique<scripted_backend>();
    // The plain pointer is taken before ownership moves to the screen code. It lets a test read
    // the shown lines, and may be used only until the shutdown in TearDown.
    be = b.get();
    ui_backend_use(std::move(b));
    ui_init();
    status_window_open(s);
    ASSERT_TRUE(messages.load(programs / "TV_SM.HLP"));
    // The message file belongs to the fixture and only its address is handed over, so TearDown has
    // to take it back before the member is destroyed.
    msg_file_use(&messages);
    test::make_dirs(dir / "work");
    test::make_dirs(dir / "msgs");
    config_block& c = s.store.cfg.config;
    c.set_work_dir(dir / "work/");
    c.set_main_zone(2);
    c.set_main_net(201);
    c.set_main_node(330);
    // Together with the addressee SYSOP, public and without echo, this base makes up list 0, the
    // target that every new collection starts with.
    c.set_unknown_area_msgbase(dir / "msgs/UNKNOWN");
    now_refresh(s);
  }
  // Runs before the members are destroyed, so the collection is cleaned up while the temporary
  // directory, the processor state and the messages still exist.
  void TearDown() override {
    announce_cleanup(s);
    ui_shutdown();
    msg_file_use(nullptr);
  }
  // The defaults make a public area without echo, addressed to SYSOP. With the unknown areas' base
  // they match list 0 exactly. Number 0 marks an unknown area, which is told apart by its tag
  // alone.
  static area_record area(uint32_t number, const std::string& tag, const std::string& base,
                          const std::string& to = "SYSOP", uint8_t is_private = 0, uint8_t echoed = 0) {
    area_record a;
    a.set_number(number);
    a.set_tag(tag);
    a.set_msg_base(base);
    a.set_to_name(to);
    a.set_is_private(is_private);
    a.set_echoed(echoed);
    return a;
  }
  // A file of the run's own collection.
  std::string ann(const std::string& name) const {
    // Before a collection exists this assumes C0, the first one in an empty work directory;
    // afterwards it follows the directory really in use. The name is joined without a separator,
    // so the directory must end in a slash.
    return (s.announce.ready ? s.announce.dir : dir / "work/$ANN/C0/") + name;
  }
  // Every name left in the work directory, subdirectories and hidden files included.
  std::vector<std::string> work_left() const {
    std::vector<std::string> names;
    for (const DirEntry& e : dir_search(dir / "work/*.*", attr_subdir | attr_hidden)) names.push_back(e.name);
    return names;
  }
  bool logged(const std::string& part) const {
    for (const auto& line : hooks.plain_lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  // The expected heading depends on whether an ANNOUNCE.HDR is in use: with one it names the tag
  // only, without one the date as well. The flag is read at the time of the call, so call this
  // when the state already fits the message being checked.
  std::string heading(const std::string& tag) const {
    return s.announce.header_used ? fmt(msg_text_get(0xE5FF), tag) : fmt(msg_text_get(0xE600), "03-04-99", tag);
  }

  test::ProgramDir programs;
  test::TempDir dir;
  test::FakeClock fake;  // 4 March 1999, 09:05
  test::ScopedClock clock_guard{fake};
  test::ScopedEnv tz{"TZ", "UTC"};
  test::HookRecorder hooks;
  test::IoFailGuard io_guard;
  message_file messages;
  scripted_backend* be = nullptr;
  processor_state s;
  // Built from a field of the processor state, so it must stay below it. Members go in reverse
  // order, which ends this guard before the state.
  scoped_temp_override temp_guard{s.temp_dir};
};

TEST_F(AnnounceTest, AlistAndListFilesHoldTheirRecordsByteForByte) {
  ASSERT_TRUE(announce_init(s));
  const std::string unknown = dir / "msgs/UNKNOWN";
  // One record is 98 bytes: a 4-byte list number, 66 bytes of message base, 26 of addressee, then
  // the private and echo bytes. The two zeros are added as characters because a "\0" literal would
  // add nothing. Starting a collection already writes this record for list 0.
  std::string golden = le32(0) + nul_padded(unknown, 66) + nul_padded("SYSOP", 26) + '\0' + '\0';
  ASSERT_EQ(golden.size(), 98u);
  EXPECT_EQ(read_file(ann("ALIST.DAT")), golden);
  EXPECT_TRUE(path_is_dir(ann("$CMP")));

  // The cases run in order and build on each other: a target is new only if no earlier case, and
  // not list 0, has the same base, addressee, private and echo values, with letter case ignored.
  // The 99 is a wrong list number that the call has to replace.
  struct Case {
    const char* name;
    announce_target target;
    uint32_t want;
  } cases[] = {
      {"a new target", {"C:\\MSGS\\FILES", "All", 0, 1, 99}, 1},
      {"the same in another case", {"c:\\msgs\\files", "ALL", 0, 1, 99}, 1},
      {"private differs", {"C:\\MSGS\\FILES", "All", 1, 1, 99}, 2},
      {"echo differs", {"C:\\MSGS\\FILES", "All", 0, 0, 99}, 3},
      {"the addressee differs", {"C:\\MSGS\\FILES", "Everybody", 0, 1, 99}, 4},
      {"the unknown areas' target", {unknown, "sysop", 0, 0, 99}, 0},
      {"the second again", {"C:\\MSGS\\FILES", "all", 1, 1, 99}, 2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<uint32_t> list = alist_find_or_add(s, c.target);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, c.want);
    // The number comes back twice, as the result and inside the target, and both must agree.
    EXPECT_EQ(c.target.list, c.want);
  }
  // Seven calls add only four records, so the file grows from 98 to 490 bytes. A record keeps the
  // spelling that came first: the later "ALL" and "all" change nothing.
  golden += le32(1) + nul_padded("C:\\MSGS\\FILES", 66) + nul_padded("All", 26) + '\0' + '\x01';
  golden += le32(2) + nul_padded("C:\\MSGS\\FILES", 66) + nul_padded("All", 26) + '\x01' + '\x01';
  golden += le32(3) + nul_padded("C:\\MSGS\\FILES", 66) + nul_padded("All", 26) + '\0' + '\0';
  golden += le32(4) + nul_padded("C:\\MSGS\\FILES", 66) + nul_padded("Everybody", 26) + '\0' + '\x01';
  EXPECT_EQ(read_file(ann("ALIST.DAT")), golden);

  // One entry per area, in the order they first came; unknown areas (0) by tag.
  const std::string lst = announce_list_path(s, 3);
  EXPECT_EQ(lst, ann("3.LST"));
  // Seven calls leave four entries. Known areas are matched by number, so RENAMED with number 6
  // adds nothing to MORE; areas with number 0 are matched by tag without regard to case, so unk1
  // is UNK1 again.
  for (auto [tag, number] : std::vector<std::pair<std::string, uint32_t>>{
           {"FILES", 5}, {"MORE", 6}, {"FILES", 5}, {"UNK1", 0}, {"unk1", 0}, {"UNK2", 0}, {"RENAMED", 6}})
    ASSERT_TRUE(announce_list_add_area(s, lst, tag, number, 3)) << tag;
  // Each entry takes 24 bytes: list number, area number and a 16-byte tag.
  EXPECT_EQ(read_file(lst), le32(3) + le32(5) + nul_padded("FILES", 16) + le32(3) + le32(6) + nul_padded("MORE", 16) +
                                le32(3) + le32(0) + nul_padded("UNK1", 16) + le32(3) + le32(0) + nul_padded("UNK2", 16));
}

TEST_F(AnnounceTest, AShortRecordAtTheEndIsIgnoredAndWrittenOver) {
  ASSERT_TRUE(announce_init(s));
  announce_target first{"C:\\MSGS\\FILES", "All", 0, 0, 0};
  ASSERT_EQ(alist_find_or_add(s, first), 1u);
  // Two whole records, 196 bytes. The piece added below is the first 50 bytes of record 1, so it
  // carries a valid list number and only its length gives it away.
  const std::string whole = read_file(ann("ALIST.DAT"));
  // A record cut short, as a full disk or a killed run leaves it.
  write_file(ann("ALIST.DAT"), whole + whole.substr(98, 50));
  announce_target again{"C:\\MSGS\\FILES", "All", 0, 0, 0}, other{"C:\\MSGS\\OTHER", "All", 0, 0, 0};
  EXPECT_EQ(alist_find_or_add(s, again), 1u);
  EXPECT_EQ(alist_find_or_add(s, other), 2u);
  // The new record starts at offset 196, where the piece began, and covers all of it. Placed
  // behind the piece, at 246, it would put every later record out of step.
  EXPECT_EQ(read_file(ann("ALIST.DAT")), whole + le32(2) + nul_padded("C:\\MSGS\\OTHER", 66) +
                                             nul_padded("All", 26) + std::string(2, '\0'));

  const std::string lst = ann("2.LST");
  write_file(lst, le32(2) + le32(5) + nul_padded("FILES", 16) + "\x02\x00\x00");
  // The first call finds FILES in the whole entry and adds nothing. The second puts MORE at offset
  // 24, directly behind that entry and over the leftover.
  ASSERT_TRUE(announce_list_add_area(s, lst, "FILES", 5, 2));
  ASSERT_TRUE(announce_list_add_area(s, lst, "MORE", 6, 2));
  EXPECT_EQ(read_file(lst), le32(2) + le32(5) + nul_padded("FILES", 16) + le32(2) + le32(6) + nul_padded("MORE", 16));
}

TEST_F(AnnounceTest, TextFilesOfEveryListAndUnknownTagHaveTheirOwnNames) {
  // The extension is the list number in lower-case hexadecimal, filled up to three digits but
  // never cut to three. Otherwise 0x1000 would end in 000 and share its text files with list 0.
  struct Case {
    uint32_t list;
    const char* extension;
  } cases[] = {{0, "000"}, {1, "001"}, {0x100, "100"}, {0xFFF, "fff"}, {0x1000, "1000"}, {0x10000, "10000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(announce_list_extension(c.list), c.extension);
  }
  ASSERT_TRUE(announce_init(s));
  // The area number is written in decimal and the list number in hexadecimal.
  EXPECT_EQ(announce_text_path(s, 12, "FILES", 0x1000), ann("12.1000"));
  // Unknown areas by their tag, upper-cased, whatever bytes it holds.
  EXPECT_EQ(announce_text_path(s, 0, "a/b", 1), ann("0-412F42.001"));
  // The upper-cased bytes of "A/B" are 41, 2F and 42, which gives 0-412F42. Written this way a
  // slash cannot act as a directory separator, and two different tags cannot meet in one file.
  EXPECT_EQ(announce_text_path(s, 0, "A/B", 1), announce_text_path(s, 0, "a/b", 1));
  EXPECT_NE(announce_text_path(s, 0, "A/C", 1), announce_text_path(s, 0, "A/B", 1));
}

// Three files into two areas that share a base (written in another case)
// and one area with its own base; with ANNOUNCE.HDR and without.
TEST_F(AnnounceTest, EachTargetGetsOneMessageWithEveryAreasHeadingAndLines) {
  // Both passes share one processor state, so the second also shows that the first left nothing
  // behind that could get into its messages.
  for (bool with_header : {false, true}) {
    SCOPED_TRACE(with_header ? "with ANNOUNCE.HDR" : "without ANNOUNCE.HDR");
    const std::string main_base = dir / "msgs/MAIN", other_base = dir / "msgs/OTHER";
    // The bases of the first pass are removed, because each pass expects exactly one message with
    // the number 1.
    file_remove(main_base);
    file_remove(other_base);
    ASSERT_EQ(pcb_base_create(main_base), 1);
    ASSERT_EQ(pcb_base_create(other_base), 1);
    s.announce_hdr_path.clear();
    if (with_header) {
      s.announce_hdr_path = dir / "ANNOUNCE.HDR";
      write_file(s.announce_hdr_path, "New at @ADDRESS@ on @DATE@ @TIME@\n@PROCESSOR@\n");
    }
    const area_record a1 = area(1, "AREA1", main_base, "Sysop", 1, 0);
    const area_record a2 = area(2, "AREA2", dir / "msgs/main", "SYSOP", 1, 0);
    const area_record a3 = area(3, "AREA3", other_base, "All", 0, 1);
    // AREA2 is added before AREA1 on purpose: the message must follow the order in which areas
    // first came, not their numbers, and take its addressee spelling from the first area.
    ASSERT_TRUE(announce_add_line(s, a2, "SECOND.ZIP   1000  03-04-99  The second file\n"));
    ASSERT_TRUE(announce_add_line(s, a1, "FIRST.ZIP    2000  03-04-99  The first file\n"));
    // This line has no line ending and AREA3's ends in CR LF. Each must still arrive as one line
    // of its own without stray characters.
    ASSERT_TRUE(announce_add_line(s, a1, "                               | and its second line"));
    ASSERT_TRUE(announce_add_line(s, a3, "THIRD.ZIP    3000  03-04-99  The third file\r\n"));
    EXPECT_EQ(s.announce.header_used, with_header);
    announcements_phase(s);

    std::vector<std::string> header_lines;
    // The placeholders are filled in when the text is posted: the address is the one set in SetUp,
    // the date and time are the fake clock's. The header appears once per message, not once per
    // area.
    if (with_header) header_lines = {"New at 2:201/330 on 03-04-99 09:05", processor_pid_text()};
    std::vector<std::string> main_text = header_lines, other_text = header_lines;
    append(main_text, text_lines(heading("AREA2")));
    main_text.push_back("SECOND.ZIP   1000  03-04-99  The second file");
    append(main_text, text_lines(heading("AREA1")));
    main_text.push_back("FIRST.ZIP    2000  03-04-99  The first file");
    main_text.push_back("                               | and its second line");
    append(other_text, text_lines(heading("AREA3")));
    other_text.push_back("THIRD.ZIP    3000  03-04-99  The third file");

    StoredBase main = read_base(main_base), other = read_base(other_base);
    ASSERT_EQ(main.messages.size(), 1u);
    ASSERT_EQ(other.messages.size(), 1u);
    EXPECT_EQ(lines_of(main.messages[0].body), main_text);
    EXPECT_EQ(lines_of(other.messages[0].body), other_text);

    // From here the whole header is checked, including fields that an announcement leaves blank or
    // zero. Addressee, sender and subject are padded with blanks to 25 characters, and the number
    // is a floating-point value, hence the float comparisons.
    const pcb_msg_header& h = main.messages[0].header;
    EXPECT_EQ(h.status(), '~');  // private to the sysop
    EXPECT_EQ(h.number(), 1.0f);
    EXPECT_EQ(h.reference(), 0.0f);
    EXPECT_EQ(h.date(), "03-04-99");
    EXPECT_EQ(h.time(), "09:05");
    EXPECT_EQ(h.to(), "SYSOP                    ");  // the first area's target: the base's list
    EXPECT_EQ(h.from(), "TOLVAN@2:201/330         ");
    EXPECT_EQ(h.subject(), "File Arrival(s)          ");
    EXPECT_EQ(h.reply_date(), 0.0f);
    EXPECT_EQ(h.reply_time(), "00:00");
    EXPECT_EQ(h.reply_status(), ' ');
    EXPECT_EQ(h.password(), std::string(12, ' '));
    EXPECT_EQ(h.active_flag(), 0xE1);
    EXPECT_EQ(h.echo(), ' ');
    EXPECT_EQ(bytes_of(h.data() + 122, 6), std::string(6, ' '));
    const pcb_msg_header& o = other.messages[0].header;
    EXPECT_EQ(o.status(), ' ');
    EXPECT_EQ(o.to(), "All                      ");
    EXPECT_EQ(o.echo(), 'E');

    // A fresh cycle for a later phase: nothing of this one is left.
    EXPECT_TRUE(s.announce.ready);
    // 98 bytes are a single record, so only list 0 remains and the posted targets are gone.
    EXPECT_EQ(read_file(ann("ALIST.DAT")).size(), 98u);
    EXPECT_EQ(dir_search(ann("*.*"), attr_subdir | attr_hidden).size(), 3u);  // ALIST.DAT, $CMP and OWNER
    EXPECT_TRUE(dir_search(ann("$CMP/*.*"), attr_subdir | attr_hidden).empty());
    announce_cleanup_phase(s);
    EXPECT_EQ(work_left(), std::vector<std::string>{});
    // A run without trouble logs nothing.
    EXPECT_TRUE(hooks.plain_lines.empty());
  }
}

// An ANNOUNCE.HDR that cannot be copied (missing, or the copy fails) heads
// nothing, and the headings then are the ones that stand without it.
TEST_F(AnnounceTest, AHeaderThatIsNotCopiedLeavesTheHeadingsWithTheirDate) {
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "the copy fails");
    const std::string base = dir / "msgs/MAIN";
    file_remove(base);
    ASSERT_EQ(pcb_base_create(base), 1);
    s.announce_hdr_path = dir / "ANNOUNCE.HDR";
    file_remove(s.announce_hdr_path);
    if (!missing) write_file(s.announce_hdr_path, "The header\n");
    ASSERT_TRUE(announce_add_line(s, area(1, "AREA1", base), "FIRST.ZIP    2000  03-04-99  The first file\n"));
    // The copy is made under a temporary name beside the announcement.
    if (!missing) io_fail(IoOp::write, ann("$CMP/$QMZ*.$$$"));
    // The failure is set after the line was collected, so it strikes while the announcement is put
    // together. It is cleared right after the phase so that it cannot affect anything later.
    announcements_phase(s);
    io_fail_clear();
    StoredBase main = read_base(base);
    ASSERT_EQ(main.messages.size(), 1u);
    // The dated heading is asked for directly instead of through heading(), which follows the flag
    // that this very case has to get right. Using it could let a wrong flag pass unseen.
    std::vector<std::string> want = text_lines(fmt(msg_text_get(0xE600), "03-04-99", "AREA1"));
    want.push_back("FIRST.ZIP    2000  03-04-99  The first file");
    EXPECT_EQ(lines_of(main.messages[0].body), want);
  }
}

TEST_F(AnnounceTest, StatusMarksPrivateToTheSysopPrivateToOthersAndPublic) {
  // Case is ignored when the addressee is compared with the sysop. A public message gets a blank
  // whoever it is addressed to, so SYSOP alone does not lead to the '~'.
  struct Case {
    const char* to;
    uint8_t is_private;
    char want;
  } cases[] = {{"sysop", 1, '~'}, {"SySoP", 1, '~'}, {"John Doe", 1, '*'}, {"SYSOP", 0, ' '}, {"All", 0, ' '}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    announce_target t{"BASE", c.to, c.is_private, 0, 1};
    EXPECT_EQ(announce_header(s, t, 1, 1).status(), c.want);
  }
}

TEST_F(AnnounceTest, LongAnnouncementsArePostedInPiecesOf200Lines) {
  // With the three heading lines the cases hold 453, 400 and 200 lines. That makes messages of
  // 200, 200 and 53 lines, then two full ones, then a single full one, which alone has the subject
  // without a part count.
  struct Case {
    int file_lines;  // the heading adds three
    std::vector<std::string> subjects;
  } cases[] = {
      {450, {"File Arrivals       (1/3)", "File Arrivals       (2/3)", "File Arrivals       (3/3)"}},
      // Exactly 400 lines: two messages, no empty third.
      {397, {"File Arrivals       (1/2)", "File Arrivals       (2/2)"}},
      {197, {"File Arrival(s)          "}},
  };
  // Numbers the bases, so that each case counts only its own messages.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_lines);
    const std::string base = dir / fmt("msgs/LONG%d", n++);
    const area_record a = area(4, "LONG", base, "All");
    ASSERT_EQ(pcb_base_create(base), 1);
    std::vector<std::string> want = text_lines(heading("LONG"));
    for (int i = 0; i < c.file_lines; ++i) {
      want.push_back(fmt("FILE%04d.ZIP  description line %d", i, i));
      ASSERT_TRUE(announce_add_line(s, a, want.back()));
    }
    announce_post_all(s);
    StoredBase stored = read_base(base);
    ASSERT_EQ(stored.messages.size(), c.subjects.size());
    std::vector<std::string> got;
    for (size_t i = 0; i < stored.messages.size(); ++i) {
      EXPECT_EQ(stored.messages[i].header.subject(), c.subjects[i]);
      std::vector<std::string> lines = lines_of(stored.messages[i].body);
      EXPECT_LE(lines.size(), 200u);
      append(got, lines);
    }
    EXPECT_EQ(got, want);  // every line once, in order
  }
}

// A text longer than 100 messages of 200 lines: the messages are posted,
// and the lines beyond them are logged, not dropped unseen.
TEST_F(AnnounceTest, LinesBeyondTheLastMessageAreLogged) {
  const std::string base = dir / "msgs/HUGE";
  ASSERT_EQ(pcb_base_create(base), 1);
  const area_record a = area(4, "HUGE", base, "All");
  // The first line goes the normal way, which sets up the target, the list entry and 4.001. The
  // other 19999 are then added to that file directly instead of by as many calls.
  ASSERT_TRUE(announce_add_line(s, a, "FILE0000.ZIP"));
  std::string more;
  for (int i = 1; i < 20000; ++i) more += fmt("FILE%04d.ZIP\n", i);
  write_file(ann("4.001"), read_file(ann("4.001")) + more);  // 20000 lines and the heading's three
  announce_post_all(s);
  StoredBase stored = read_base(base);
  ASSERT_EQ(stored.messages.size(), 100u);
  // The part count is set to the right end of the 25 characters, so longer numbers take blanks
  // away: seven remain before (1/3), three before (100/100).
  EXPECT_EQ(stored.messages[99].header.subject(), "File Arrivals   (100/100)");
  // 100 messages of 200 lines hold 20000 of the 20003 lines. Three go to the heading, so 19997
  // file lines fit, and counting from 0 the last of them is 19996.
  EXPECT_EQ(lines_of(stored.messages[99].body).back(), "FILE19996.ZIP");
  EXPECT_TRUE(logged(fmt("Announcement 1 into %s (areas HUGE): 3 lines beyond 100 messages are not announced", base)))
      << (hooks.plain_lines.empty() ? "no log line" : hooks.plain_lines.back());
}

TEST_F(AnnounceTest, UnknownAreasAreAnnouncedUnderTheirOwnTags) {
  const std::string unknown = dir / "msgs/UNKNOWN";
  ASSERT_EQ(pcb_base_create(unknown), 1);
  // All three areas match list 0, so they share one message. The tags NEW.ONE and new.one are the
  // same area.
  ASSERT_TRUE(announce_add_line(s, area(0, "NEW.ONE", unknown), "ONE.ZIP  first"));
  ASSERT_TRUE(announce_add_line(s, area(0, "NEW/TWO", unknown), "TWO.ZIP  second"));
  ASSERT_TRUE(announce_add_line(s, area(0, "new.one", unknown), "ONE.TXT  third"));
  announce_post_all(s);
  StoredBase stored = read_base(unknown);
  ASSERT_EQ(stored.messages.size(), 1u);
  // Lines are grouped by area, not by arrival: the third line stands under the first heading,
  // before NEW/TWO.
  std::vector<std::string> want = text_lines(heading("NEW.ONE"));
  want.push_back("ONE.ZIP  first");
  want.push_back("ONE.TXT  third");
  append(want, text_lines(heading("NEW/TWO")));
  want.push_back("TWO.ZIP  second");
  EXPECT_EQ(lines_of(stored.messages[0].body), want);
}

TEST_F(AnnounceTest, AListNumberOf4096KeepsItsTextApartFromList0) {
  const std::string unknown = dir / "msgs/UNKNOWN", other = dir / "msgs/OTHER";
  ASSERT_EQ(pcb_base_create(unknown), 1);
  ASSERT_EQ(pcb_base_create(other), 1);
  ASSERT_TRUE(announce_add_line(s, area(7, "SEVEN", unknown), "for list 0"));
  // Jumps to the number under test without making thousands of targets. It is set after the first
  // line, which has already started the collection and gone to list 0. 4096 is 0x1000, the first
  // number with four hexadecimal digits.
  s.announce.next_list_number = 4096;
  ASSERT_TRUE(announce_add_line(s, area(7, "SEVEN", other), "for list 4096"));
  EXPECT_TRUE(test::exists(ann("7.000")));
  EXPECT_TRUE(test::exists(ann("7.1000")));
  announce_post_all(s);
  ASSERT_EQ(read_base(unknown).messages.size(), 1u);
  ASSERT_EQ(read_base(other).messages.size(), 1u);
  EXPECT_EQ(lines_of(read_base(unknown).messages[0].body).back(), "for list 0");
  EXPECT_EQ(lines_of(read_base(other).messages[0].body).back(), "for list 4096");
}

// An area's message base and addressee may fill their fields to the last
// byte, without a NUL: the target keeps them whole, so the area's lines
// stay one announcement and go into that base, not into a shorter path.
TEST_F(AnnounceTest, FieldsFilledToTheLastByteStayWhole) {
  const std::string prefix = dir / "msgs/";
  // Without this check a long temporary path would make the subtraction below wrap around to a
  // huge length.
  ASSERT_LT(prefix.size(), 66u);
  const std::string base = prefix + std::string(66 - prefix.size(), 'B');
  const std::string to(26, 'T');
  area_record a = area(1, "FULL", "");
  // The bytes are copied straight into the record, so both fields are full and have no NUL at
  // their end.
  std::copy(base.begin(), base.end(), a.raw.begin() + area_record::msg_base_offset);
  std::copy(to.begin(), to.end(), a.raw.begin() + area_record::to_name_offset);
  ASSERT_EQ(a.msg_base(), base);
  ASSERT_EQ(pcb_base_create(base), 1);
  ASSERT_TRUE(announce_add_line(s, a, "ONE.ZIP"));
  ASSERT_TRUE(announce_add_line(s, a, "TWO.ZIP"));
  // Two records: list 0 and one for both lines. A target cut by even one character would not match
  // the area again, and the second line would open another list.
  EXPECT_EQ(read_file(ann("ALIST.DAT")).size(), 2 * 98u);
  announce_post_all(s);
  // A name cut to 65 characters would be a different base, so nothing may appear there.
  EXPECT_FALSE(path_exists(base.substr(0, 65)));
  StoredBase stored = read_base(base);
  ASSERT_EQ(stored.messages.size(), 1u);
  std::vector<std::string> want = text_lines(heading("FULL"));
  want.push_back("ONE.ZIP");
  want.push_back("TWO.ZIP");
  EXPECT_EQ(lines_of(stored.messages[0].body), want);
  // The message header has room for 25 characters, one fewer than the area's field, so only the
  // last one is lost here.
  EXPECT_EQ(stored.messages[0].header.to(), to.substr(0, 25));
}

TEST_F(AnnounceTest, AFailedPostIsLoggedOnceAndTheOtherTargetsArePosted) {
  const std::string locked = dir / "msgs/LOCKED", free_base = dir / "msgs/FREE";
  ASSERT_EQ(pcb_base_create(locked), 1);
  ASSERT_EQ(pcb_base_create(free_base), 1);
  // The first two areas share the locked base and form announcement 1, which is why one log line
  // names both. The third has a target of its own.
  ASSERT_TRUE(announce_add_line(s, area(1, "AREA1", locked), "ONE.ZIP"));
  ASSERT_TRUE(announce_add_line(s, area(2, "AREA2", locked), "TWO.ZIP"));
  ASSERT_TRUE(announce_add_line(s, area(3, "AREA3", free_base), "THREE.ZIP"));
  const std::string untouched = read_file(locked);
  {
    // Holds the lock only for this block, so the base is free again when it is read below.
    test::LockHolder other(locked);
    ASSERT_TRUE(other.locked());
    announce_post_all(s);
  }
  EXPECT_EQ(read_file(locked), untouched);
  EXPECT_EQ(fake.sleeps(), std::vector<unsigned>(9, 1000u));  // one post of ten attempts, not tried again
  EXPECT_TRUE(logged(fmt("Announcement 1 not posted into %s (areas AREA1, AREA2): message 1 of 1, error 7", locked)))
      << (hooks.plain_lines.empty() ? "" : hooks.plain_lines.back());
  window_close(s.windows.status);  // the window's last line, complete
  const std::vector<std::string>& shown = be->lines();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "MSG base err#7"), shown.end());
  ASSERT_EQ(read_base(free_base).messages.size(), 1u);
  EXPECT_EQ(lines_of(read_base(free_base).messages[0].body).back(), "THREE.ZIP");
  // Cleaning up empties the work directory even though one announcement was not posted.
  announce_cleanup(s);
  EXPECT_EQ(work_left(), std::vector<std::string>{});
}

TEST_F(AnnounceTest, AnAnnouncementThatCannotBeAssembledIsLoggedAndTheOthersArePosted) {
  const std::string first = dir / "msgs/FIRST", second = dir / "msgs/SECOND";
  ASSERT_EQ(pcb_base_create(first), 1);
  ASSERT_EQ(pcb_base_create(second), 1);
  ASSERT_TRUE(announce_add_line(s, area(1, "AREA1", first), "ONE.ZIP"));
  ASSERT_TRUE(announce_add_line(s, area(2, "AREA2", second), "TWO.ZIP"));
  // The text of announcement 1 is put together in 1.ANN, so only this one fails and the second,
  // with its own file, goes through.
  io_fail(IoOp::write, "1.ANN");
  announce_post_all(s);
  io_fail_clear();
  EXPECT_TRUE(logged(fmt("Announcement 1 into %s (areas AREA1) lost", first)));
  EXPECT_TRUE(read_base(first).messages.empty());  // no half text posted
  ASSERT_EQ(read_base(second).messages.size(), 1u);
  EXPECT_EQ(lines_of(read_base(second).messages[0].body).back(), "TWO.ZIP");
}

// Each run collects apart: a collection that a running program holds is
// left alone, and one whose run was stopped before it posted is posted by
// the next run that posts, then removed.
TEST_F(AnnounceTest, WhatAStoppedRunCollectedIsPostedByTheNextAndALiveRunsIsLeftAlone) {
  const std::string base = dir / "msgs/UNKNOWN", other = dir / "msgs/OTHER";
  ASSERT_EQ(pcb_base_create(base), 1);
  ASSERT_EQ(pcb_base_create(other), 1);
  // Two collections as runs leave them: C5 stopped, C6 still running.
  for (const char* c : {"C5", "C6"}) {
    const std::string d = dir / ("work/$ANN/" + std::string(c) + "/");
    test::make_dirs(d + "$CMP");
    // The file may be empty, since what counts is whether a program holds a lock on it. Nobody
    // locks the one in C5, while C6's is locked below.
    write_file(d + "OWNER", "");
    alist_record r;
    r.set_list(1);
    r.set_msg_base(other);
    r.set_to_name("ALL");
    write_file(d + "ALIST.DAT", bytes_of(r.data(), r.size));
    write_file(d + "1.LST", le32(1) + le32(7) + nul_padded(c, 16));
    // The file holds only the area's own line. The heading expected in the posted message is made
    // from the tag in 1.LST, here the name of the collection.
    write_file(d + "7.001", std::string("A line of ") + c + "\n");
  }
  // Stays locked to the end of the test, which makes C6 look like the collection of a running
  // program throughout.
  test::LockHolder running(dir / "work/$ANN/C6/OWNER", lock_byte_update, 1);
  ASSERT_TRUE(running.locked());
  ASSERT_TRUE(announce_add_line(s, area(1, "NEW", base), "NEW.ZIP"));
  EXPECT_EQ(s.announce.dir, dir / "work/$ANN/C0/");
  announce_post_all(s);

  std::vector<std::string> want = text_lines(heading("NEW"));
  want.push_back("NEW.ZIP");
  ASSERT_EQ(read_base(base).messages.size(), 1u);
  EXPECT_EQ(lines_of(read_base(base).messages[0].body), want);
  // The line from C5 gets a message of its own in the base its record names, and nothing from C6
  // appears in it.
  want = text_lines(heading("C5"));
  want.push_back("A line of C5");
  ASSERT_EQ(read_base(other).messages.size(), 1u);
  EXPECT_EQ(lines_of(read_base(other).messages[0].body), want);
  EXPECT_FALSE(path_exists(dir / "work/$ANN/C5"));
  EXPECT_EQ(read_file(dir / "work/$ANN/C6/7.001"), "A line of C6\n");
  EXPECT_TRUE(logged("Announcements that a stopped run collected in " + dir / "work/$ANN/C5/ are posted"));
}

TEST_F(AnnounceTest, ALinkInPlaceOfTheWorkDirectoryIsNeverEmptied) {
  test::make_dirs(dir / "elsewhere");
  write_file(dir / "elsewhere/KEEP.ME", "kept");
  // The name of the collections' directory now leads out of the work directory. Clearing it by
  // name would delete files elsewhere, so the line is refused and the reason logged.
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "work/$ANN").c_str()), 0);
  EXPECT_FALSE(announce_add_line(s, area(1, "AREA1", dir / "msgs/MAIN"), "ONE.ZIP"));
  EXPECT_EQ(read_file(dir / "elsewhere/KEEP.ME"), "kept");
  EXPECT_TRUE(logged("cannot be made"));
}

TEST_F(AnnounceTest, WithoutAWorkDirectoryNothingIsCollectedAndLaterLinesTryAgain) {
  s.store.cfg.config.set_work_dir(dir / "missing/work/");
  const area_record a = area(1, "AREA1", dir / "msgs/MAIN");
  EXPECT_FALSE(announce_add_line(s, a, "ONE.ZIP"));
  EXPECT_FALSE(announce_add_line(s, a, "TWO.ZIP"));
  EXPECT_FALSE(s.announce.ready);
  // Both calls fail, but the second logs nothing, so a run with many files does not repeat the
  // same message for each.
  EXPECT_EQ(hooks.plain_lines.size(), 1u);  // one line for the run
  EXPECT_TRUE(logged("missing/work/$ANN cannot be made"));
  announce_post_all(s);  // nothing to post, nothing done

  // The failure is not final: once the directory can be made, the next line starts the collection
  // as usual.
  test::make_dirs(dir / "missing/work");
  EXPECT_TRUE(announce_add_line(s, a, "THREE.ZIP"));
  EXPECT_TRUE(s.announce.ready);
}

TEST_F(AnnounceTest, ALineThatCannotBeWrittenIsLoggedWithItsArea) {
  const area_record a = area(1, "AREA1", dir / "msgs/MAIN");
  // Done before any failure is set, so the record of list 0 is already written and the failures
  // strike only the adding of the line.
  ASSERT_TRUE(announce_init(s));
  // The files stand in the order in which a line reaches them: target, area entry, text. The names
  // with 1 also require that the failed write to ALIST.DAT used up no list number, so the next try
  // still gets list 1.
  struct Case {
    const char* file;
  } cases[] = {{"ALIST.DAT"}, {"1.LST"}, {"1.001"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Emptied for each case, so a message from an earlier one cannot satisfy the check.
    hooks.plain_lines.clear();
    io_fail(IoOp::write, c.file);
    EXPECT_FALSE(announce_add_line(s, a, "ONE.ZIP"));
    io_fail_clear();
    EXPECT_TRUE(logged(fmt("%s cannot be written, a line of area AREA1 is not announced", ann(c.file))))
        << (hooks.plain_lines.empty() ? "no log line" : hooks.plain_lines.back());
  }
}

}  // namespace
}  // namespace tv
