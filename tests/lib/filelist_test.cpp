// File description lists: the word wrap, the entry layout, and rewriting
// a list with an entry replaced, added or removed.
#include "lib/filelist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "lib/fileio.h"
#include "lib/format.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

using test::exists;
using test::IoFailGuard;
using test::read_file;
using test::TempDir;
using test::write_file;

namespace fs = std::filesystem;

// Checks how a description becomes list lines and how such lines get into a list on disk. The
// formatting tests work on strings alone; the others write a small list into a fresh temporary
// directory, call filelist_entry_replace or filelist_entry_lookup and compare the bytes that come
// back. Small helpers spell out the expected text, so a change of one column or line ending shows.
// Failures are set with io_fail before the call they should hit. In the last two tests the order
// of calls matters, because names kept by an earlier call decide what a later one reads.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  // The <= gives one more pass at the very end: an empty text yields one empty line, and a text
  // ending in a line feed yields a last empty one, so a stray line feed behind the wrapped text
  // would fail the comparison.
  while (pos <= text.size()) {
    size_t lf = text.find('\n', pos);
    if (lf == std::string::npos) lf = text.size();
    out.push_back(text.substr(pos, lf - pos));
    pos = lf + 1;
  }
  return out;
}

// No blank stands at either end, so lengths are easy to count: words(7, "wordy") is 7 * 5 + 6 = 41
// characters and an eighth word would make 47, which is why twelve of them wrap as seven and five.
std::string words(int n, const std::string& word) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + word;
  return s;
}

// A break goes back to the last blank within reach, and that blank is dropped. With 40 a's, a
// blank and nine letters, the 46th character is the f, so the line ends before the blank at index
// 40. A blank at index 0 does not count: that line is cut hard after 45 characters, leaving 6 of
// the 50 b's.
TEST(DescWrap, BreaksAtFortyFiveColumns) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"no blank: hard breaks", std::string(100, 'x'), {std::string(45, 'x'), std::string(45, 'x'), std::string(10, 'x')}},
      {"the 46th character inside a word", std::string(40, 'a') + " bcdefghij",
       {std::string(40, 'a'), "bcdefghij"}},
      {"a blank as the 46th character", std::string(45, 'a') + " next", {std::string(45, 'a'), "next"}},
      {"exactly 45 characters", std::string(45, 'a'), {std::string(45, 'a')}},
      {"the first character is no break point", " " + std::string(50, 'b'),
       {" " + std::string(44, 'b'), "bbbbbb"}},
      {"its own line feeds", "short\n\n" + words(12, "wordy"),
       {"short", "", words(7, "wordy"), words(5, "wordy")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> got = split_lines(desc_wrap(c.text));
    EXPECT_EQ(got, c.lines);
    for (const auto& l : got) EXPECT_LE(l.size(), 45u);
  }
}

// The bar lands in column 31 and the text in column 33, counted from 0, right below the
// description of the entry's first line.
std::string continuation(const std::string& text) { return std::string(31, ' ') + "| " + text + "\n"; }

TEST(FilelistEntry, FirstLineColumnsAndContinuationLines) {
  // The name has 13 characters for a field of 12, so it is put in upper case and loses its P; the
  // 7 digits of the size are set to the right in a field of 9.
  auto lines = filelist_entry_format("tolvan206.zip", "1234567", "03-04-99",
                                     "The file processor, new release. " + words(6, "More") + "\nSecond line");
  // name 0-11, size 12-20, two blanks, date 23-30, two blanks, description 33-77, line feed
  std::string first = std::string("TOLVAN206.ZI") + "  1234567" + "  " + "03-04-99" + "  ";
  // These are 42 characters; one more " More" would make 47, so the other four words move to the
  // next line and three blanks fill the field. The whole line is 33 + 45 + 1 = 79 bytes.
  std::string desc = "The file processor, new release. More More";
  first += desc + std::string(45 - desc.size(), ' ') + "\n";
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[0].size(), 79u);
  EXPECT_EQ(lines[1], continuation("More More More More"));
  EXPECT_EQ(lines[2], continuation("Second line"));
}

TEST(FilelistEntry, EmptyAndOverlongDescriptions) {
  auto empty = filelist_entry_format("A.ZIP", "10", "03-04-99", "");
  // Without a description there is still one line, its description field all blanks, because name,
  // size and date have to be listed.
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0], "A.ZIP       " + std::string("       10") + "  03-04-99  " + std::string(45, ' ') + "\n");

  std::string many;
  for (int i = 1; i <= 20; ++i) many += "line " + std::to_string(i) + "\n";
  auto lines = filelist_entry_format("A.ZIP", "10", "03-04-99", many);
  ASSERT_EQ(lines.size(), 12u);  // the first 12 description lines, the rest dropped
  EXPECT_EQ(lines[11], continuation("line 12"));
  EXPECT_EQ(filelist_entry_format("A.ZIP", "10", "03-04-99", many, 3).size(), 3u);
  // The limit counts the first line too, so 0 gives no entry at all, not even the line with the
  // name.
  EXPECT_TRUE(filelist_entry_format("A.ZIP", "10", "03-04-99", many, 0).empty());
}

TEST(FilelistEntry, ParseAndLookUpGiveTheEntryBack) {
  TempDir dir;
  auto lines = filelist_entry_format("a.zip", "10", "03-04-99", "One\nTwo");
  filelist_fields f = filelist_entry_parse(lines);
  EXPECT_EQ(f.name, "A.ZIP");
  EXPECT_EQ(f.size_text, "10");
  EXPECT_EQ(f.date_text, "03-04-99");
  // Parsing strips the padding and ends each description line with a line feed, so the text comes
  // back with one more than was put in.
  EXPECT_EQ(f.description, "One\nTwo\n");

  // A heading before and another entry behind show that the lookup starts at the right line and
  // stops where the continuation lines end.
  std::string list = "Header\n";
  for (const auto& l : lines) list += l;
  list += "B.ZIP  x\n";
  write_file(dir / "FILES.BBS", list);
  auto found = filelist_entry_lookup(dir / "FILES.BBS", "A.ZIP");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, lines);
  // The name has to match whole: A is only the beginning of A.ZIP.
  EXPECT_FALSE(filelist_entry_lookup(dir / "FILES.BBS", "A"));
  EXPECT_FALSE(filelist_entry_lookup(dir / "NONE.BBS", "A.ZIP"));
}

// A CR LF list: a heading, FILE.ZIP with two continuation lines, its neighbours.
const std::string kHeading = "==== Area files ====\r\n";
const std::string kBefore = "BEFORE.ZIP      100  01-01-99  The one before\r\n";
// The two bar lines belong to FILE.ZIP and must go with it when it is replaced or removed; one
// left behind would seem to describe the entry above.
const std::string kOld = "FILE.ZIP        200  02-02-99  Old text\r\n" + std::string(31, ' ') + "| more old\r\n" +
                         std::string(31, ' ') + "| still old\r\n";
const std::string kAfter = "README.TXT      300  03-03-99  The one after\r\n";
// Put together from the constants above, which have to stay defined before it: within one source
// file such objects are initialised in the order they are written.
const std::string kList = kHeading + kBefore + kOld + kAfter;

// Gives formatted lines the ending they get in the list. The last character of each line is cut
// without a look, so the lines passed in must end in a line feed, as those of
// filelist_entry_format do.
std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l.substr(0, l.size() - 1) + "\r\n";
  return s;
}

TEST(FilelistReplace, ReplacesAnEntryAndKeepsItsNeighbours) {
  TempDir dir;
  write_file(dir / "FILES.BBS", kList);
  auto lines = filelist_entry_format("file.zip", "999", "03-04-99", "New text\nnew second");
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(filelist_entry_replace(dir / "FILES.BBS", lines, "FILE.ZIP"), 1);
  // Two lines take the place of three, so this also shows that the old continuation lines are
  // gone.
  EXPECT_EQ(read_file(dir / "FILES.BBS"), kHeading + kBefore + crlf(lines) + kAfter);
}

// Empty lines mean removal, and the name is compared without regard to case. What ties a line to
// the entry above it is the bar, not the indentation alone. Where an existing entry is changed the
// whole list is written anew, so LF lines gain a CR.
TEST(FilelistReplace, WholeNamesAppendsAndRemovals) {
  auto readme = filelist_entry_format("README", "1", "03-04-99", "Plain readme");
  struct Case {
    const char* what;
    std::string list;
    std::vector<std::string> lines;
    std::string name, want;
  } cases[] = {
      {"README does not take README.TXT's entry", kList, readme, "README", kList + crlf(readme)},
      {"removal", kList, {}, "FILE.ZIP", kHeading + kBefore + kAfter},
      {"removal keeps a blank line without a bar", kHeading + kOld + "   not a continuation\r\n" + kAfter, {},
       "file.zip", kHeading + "   not a continuation\r\n" + kAfter},
      {"a last line without line feed is copied", kOld + "TAIL.ZIP  1", {}, "FILE.ZIP", "TAIL.ZIP  1"},
      {"an entry appended behind a last line without line feed starts a line", kHeading + "TAIL.ZIP  1", readme,
       "README", kHeading + "TAIL.ZIP  1\r\n" + crlf(readme)},
      {"only the first entry of a name", kOld + kOld, {"X\n"}, "FILE.ZIP", "X\r\n" + kOld},
      {"LF lines come out CR LF", "A\nFILE.ZIP 1\nB\n", {"FILE.ZIP 2\n"}, "FILE.ZIP", "A\r\nFILE.ZIP 2\r\nB\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "FILES.BBS", c.list);
    ASSERT_EQ(filelist_entry_replace(dir / "FILES.BBS", c.lines, c.name), 1);
    EXPECT_EQ(read_file(dir / "FILES.BBS"), c.want);
  }
}

// A new name's entry goes on the end of the list in place: the list is
// the same file, its own bytes as they were; a list whose text ends at a
// Ctrl-Z before its last byte is rewritten instead, so the entry is seen.
TEST(FilelistReplace, ANewNamesEntryIsAppendedInPlace) {
  auto readme = filelist_entry_format("README", "1", "03-04-99", "Plain readme");
  struct Case {
    const char* what;
    std::string list, want;
    bool same_file;
  } cases[] = {
      {"LF lines stay as they are", "A\nB.ZIP 1\n", "A\nB.ZIP 1\n" + crlf(readme), true},
      {"a final Ctrl-Z is dropped", kHeading + "\x1a", kHeading + crlf(readme), true},
      {"an empty list", "", crlf(readme), true},
      {"text that a Ctrl-Z hides", kHeading + "\x1ahidden\r\n", kHeading + crlf(readme), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "FILES.BBS", c.list);
    struct stat before, after;
    // The inode tells the two ways apart. A rewritten list is a new file renamed over the old one,
    // and as both exist until the rename, they cannot share a number.
    ASSERT_EQ(stat((dir / "FILES.BBS").c_str(), &before), 0);
    ASSERT_EQ(filelist_entry_replace(dir / "FILES.BBS", readme, "README"), 1);
    EXPECT_EQ(read_file(dir / "FILES.BBS"), c.want);
    ASSERT_EQ(stat((dir / "FILES.BBS").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino == after.st_ino, c.same_file);
  }
}

TEST(FilelistReplace, AFailedAppendLeavesTheListAsItWas) {
  TempDir dir;
  IoFailGuard guard;
  write_file(dir / "FILES.BBS", kList);
  io_fail(IoOp::close, "FILES.BBS");  // the entry has reached the file by then
  EXPECT_EQ(filelist_entry_replace(dir / "FILES.BBS", filelist_entry_format("NEW.ZIP", "1", "03-04-99", "New"),
                                   "NEW.ZIP"),
            0);
  // The bytes already appended have to be taken off again, otherwise the caller would be told 0
  // while the entry stands in the list.
  EXPECT_EQ(read_file(dir / "FILES.BBS"), kList);
}

TEST(FilelistReplace, KeepsThePermissionsOfTheList) {
  TempDir dir;
  write_file(dir / "FILES.BBS", kList);
  // Removing an entry puts a new file in the list's place, so the mode has to be carried over on
  // purpose. It is set here explicitly to be independent of the umask.
  ASSERT_EQ(chmod((dir / "FILES.BBS").c_str(), 0644), 0);
  ASSERT_EQ(filelist_entry_replace(dir / "FILES.BBS", {}, "FILE.ZIP"), 1);
  struct stat st;
  ASSERT_EQ(stat((dir / "FILES.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(FilelistReplace, OnAnyFailureTheOldListStaysWhole) {
  // FILE.ZIP is already in kList, so the cases go through the copy and the rename, not through an
  // append in place.
  auto lines = filelist_entry_format("FILE.ZIP", "1", "03-04-99", "New");
  struct Case {
    const char* what;
    IoOp op;
    std::string name;
  } cases[] = {
      {"the list cannot be read", IoOp::open, "FILES.BBS"},
      {"a read fails", IoOp::read, "FILES.BBS"},
      {"the copy cannot be made", IoOp::open, "$QMZ0.$$$"},
      {"a write fails", IoOp::write, "$QMZ0.$$$"},
      {"the rename fails", IoOp::rename, "FILES.BBS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    IoFailGuard guard;
    write_file(dir / "FILES.BBS", kList);
    io_fail(c.op, c.name);
    EXPECT_EQ(filelist_entry_replace(dir / "FILES.BBS", lines, "FILE.ZIP"), 0);
    EXPECT_EQ(read_file(dir / "FILES.BBS"), kList);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);  // no copy left
  }

  TempDir dir;
  EXPECT_EQ(filelist_entry_replace(dir / "NONE.BBS", lines, "FILE.ZIP"), 0);
  EXPECT_FALSE(exists(dir / "NONE.BBS"));  // a missing list is not created
}

// The names of a list are kept after it was read once: a new name's entry
// then goes on the end without a read (a read would fail here), while a
// list that another program changed since (an entry added, the list
// replaced whole) is read again, so its entries are replaced, never
// written twice.
TEST(FilelistReplace, KeptNamesSeeAListChangedByAnotherProgram) {
  TempDir dir;
  const std::string list = dir / "KEPT.BBS";
  write_file(list, "KEEP.ZIP          1  03-04-99  Old\r\n");
  auto entry = [](const char* name, const char* desc) { return filelist_entry_format(name, "1", "03-04-99", desc); };
  // Counts plain text matches in the file as it is now. That works because none of the names used
  // here is the tail of another.
  auto count = [&](const std::string& name) {
    const std::string text = read_file(list);
    size_t n = 0;
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) ++n;
    return n;
  };
  // This call reads the list and keeps its names; the next one must do without a read.
  ASSERT_EQ(filelist_entry_replace(list, entry("A.ZIP", "First"), "A.ZIP"), 1);
  {
    IoFailGuard guard;
    io_fail(IoOp::read, "KEPT.BBS");
    EXPECT_EQ(filelist_entry_replace(list, entry("B.ZIP", "Second"), "B.ZIP"), 1);
  }

  // If stale names were used, C.ZIP and D.ZIP would be taken for new and appended a second time,
  // giving a count of 2. B.ZIP checks that a name appended by the run itself joins the kept ones.
  struct Case {
    const char* what;
    std::function<void()> change;  // by another program
    const char* name;
  } cases[] = {
      {"an entry appended",
       [&] { write_file(list, read_file(list) + "C.ZIP             1  03-04-99  Theirs\r\n"); }, "C.ZIP"},
      {"the list replaced whole",
       [&] {
         write_file(dir / "new.tmp", read_file(list) + "D.ZIP             1  03-04-99  Theirs\r\n");
         ASSERT_EQ(rename((dir / "new.tmp").c_str(), list.c_str()), 0);
       },
       "D.ZIP"},
      {"a name the run wrote itself", [] {}, "B.ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_EQ(filelist_entry_replace(list, entry(c.name, "Ours"), c.name), 1);
    EXPECT_EQ(count(c.name), 1u);
    // Twelve columns of name and nine of size: eight blanks and the 1.
    EXPECT_NE(read_file(list).find(fmt("%-12s", c.name) + "        1  03-04-99  Ours"), std::string::npos);
  }
  EXPECT_EQ(count("KEEP.ZIP"), 1u);
  EXPECT_EQ(count("A.ZIP"), 1u);
}

// A list swapped for a FIFO or for a link after its names were kept (a
// check the run made earlier) is refused at once: nothing blocks, nothing
// outside is written, and the kept names do not stand in for it.
TEST(FilelistReplace, AListSwappedForAFifoOrALinkIsRefused) {
  TempDir dir, outside;
  write_file(outside / "target", "outside");
  const std::string list = dir / "SWAP.BBS";
  struct Case {
    const char* what;
    std::function<void()> swap;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(list.c_str(), 0600), 0); }},
      {"a link", [&] { ASSERT_EQ(symlink((outside / "target").c_str(), list.c_str()), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(list, "KEEP.ZIP          1  03-04-99  Old\r\n");
    // Fills the kept names, so that B.ZIP below is known to be new and a careless append would
    // open whatever now bears the list's name.
    ASSERT_EQ(filelist_entry_replace(list, filelist_entry_format("A.ZIP", "1", "03-04-99", "A"), "A.ZIP"), 1);
    ASSERT_EQ(unlink(list.c_str()), 0);
    c.swap();
    alarm(20);  // a blocking open would hang here: end the test instead
    EXPECT_EQ(filelist_entry_replace(list, filelist_entry_format("B.ZIP", "1", "03-04-99", "B"), "B.ZIP"), 0);
    // Cancelled at once, or the alarm would end a later test.
    alarm(0);
    EXPECT_EQ(read_file(outside / "target"), "outside");
    // The FIFO or link has to go before the next round, whose write_file expects to make a plain
    // file.
    ASSERT_EQ(unlink(list.c_str()), 0);
  }
}

}  // namespace
}  // namespace tv
