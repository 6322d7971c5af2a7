// The TIC reader over a table of TIC texts, its limits, the list
// operations and the packed DOS date and time conversions.
#include "processor/tic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>

#include "tests/support/test_support.h"

namespace tv {
namespace {

using test::HookRecorder;
using test::IoFailGuard;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

// TIC texts go through tic_parse from memory or tic_read from a file, and expect_record compares
// the resulting record with one built by hand. full_tic and full_record are such a pair, and the
// case and line-end variants are derived from both, so a change to one needs the same change to
// the other. Further tests cover size limits, injected failures, random bytes and the list
// operations on a record. The last ones convert packed times under a fixed time zone, because the
// results depend on the local zone.
std::string show(const tic_list& list) {
  std::string out;
  for (const auto& e : list) out += (e ? "[" + *e + "]" : std::string("<empty>")) + " ";
  return out;
}

// Compares two records field by field, so that a failure names the field.
void expect_record(const tic_record& got, const tic_record& want) {
  EXPECT_EQ(got.area, want.area);
  EXPECT_EQ(got.file, want.file);
  EXPECT_EQ(got.crc, want.crc);
  EXPECT_EQ(got.origin, want.origin);
  EXPECT_EQ(got.from, want.from);
  EXPECT_EQ(got.to, want.to);
  EXPECT_EQ(got.pw, want.pw);
  EXPECT_EQ(got.date, want.date);
  EXPECT_EQ(got.release, want.release);
  EXPECT_EQ(got.size, want.size);
  EXPECT_EQ(got.desc, want.desc);
  EXPECT_EQ(got.replaces, want.replaces);
  // Lists are compared as printed text, so a failure shows their contents. An entry without a text
  // prints as <empty> and one with an empty text as [], which keeps the two apart.
  EXPECT_EQ(show(got.ldesc), show(want.ldesc));
  EXPECT_EQ(show(got.path), show(want.path));
  EXPECT_EQ(show(got.seenby), show(want.seenby));
  EXPECT_EQ(got.other_lines, want.other_lines);
}

// Each entry made here holds a text, so "" gives an entry with an empty text and not an unset one.
// A null pointer must not be passed.
tic_list list(std::initializer_list<const char*> texts) {
  tic_list l;
  for (const char* t : texts) l.emplace_back(t);
  return l;
}

// One TIC with every keyword, as a peer writes it.
const char* const full_tic =
    "Area NODEDIFF\n"
    "File NODEDIFF.A23\n"
    "Desc Weekly nodelist diff\n"
    "LDesc First long line\n"
    "LDesc  Second, after two blanks\n"
    "Size 12345\n"
    "Date 915148800\n"
    "Crc 1A2B3C4D\n"
    "Origin 2:203/0\n"
    "From 2:203/1\n"
    "To 2:203/2.5\n"
    "Path 2:203/0 915148800 Fri Jan 01 00:00:00 1999 GMT\n"
    "Path 2:203/1 915148900 Fri Jan 01 00:01:40 1999 GMT\n"
    "Seenby 2:203/0\n"
    "Seenby 2:203/1\n"
    "Seenby 2:203/2.5\n"
    "Pw Secret9\n"
    "Release 915150000\n"
    "Replaces NODEDIFF.A16\n"
    "Created by a hatcher 1.0\n";

tic_record full_record() {
  tic_record r;
  r.area = "NODEDIFF";
  r.file = "NODEDIFF.A23";
  r.desc = "Weekly nodelist diff";
  // One blank after the keyword is the delimiter and the rest belongs to the value, so the second
  // entry keeps a leading blank. The Created line of full_tic leaves nothing in the record, not
  // even in other_lines.
  r.ldesc = list({"First long line", " Second, after two blanks"});
  r.size = 12345;
  r.date = 915148800;
  r.crc = "1A2B3C4D";
  r.origin = "2:203/0";
  r.from = "2:203/1";
  r.to = "2:203/2.5";
  r.path = list({"2:203/0 915148800 Fri Jan 01 00:00:00 1999 GMT", "2:203/1 915148900 Fri Jan 01 00:01:40 1999 GMT"});
  r.seenby = list({"2:203/0", "2:203/1", "2:203/2.5"});
  r.pw = "Secret9";
  r.release = 915150000;
  r.replaces = "NODEDIFF.A16";
  return r;
}

std::string upper(std::string s) {
  // The cast matters for bytes above 127: where char is signed they are negative, and toupper is
  // not defined for such values.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The record with `f` applied to every text it holds.
tic_record map_texts(tic_record r, std::string (*f)(std::string)) {
  for (std::string* t : {&r.area, &r.file, &r.crc, &r.origin, &r.from, &r.to, &r.pw}) *t = f(*t);
  // desc, replaces and the list entries are optional and are read here without a test, so the
  // record passed in must have them all set, as full_record does. Numbers stay as they are.
  for (auto* t : {&r.desc, &r.replaces}) *t = f(**t);
  for (tic_list* l : {&r.ldesc, &r.path, &r.seenby})
    for (auto& e : *l) e = f(*e);
  return r;
}

// The input must have bare LF line ends; a text that already had CR LF would get a second CR.
std::string crlf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(TicRead, EveryKeywordInAnyCaseWithEitherLineEnd) {
  std::string low = lower(full_tic);
  struct Case {
    const char* name;
    std::string text;
    tic_record want;
  } cases[] = {
      {"mixed case, LF", full_tic, full_record()},
      {"mixed case, CR LF", crlf(full_tic), full_record()},
      {"upper case, CR LF and a Ctrl-Z", crlf(upper(full_tic)) + "\x1A", map_texts(full_record(), upper)},
      {"lower case, last line without line end", low.substr(0, low.size() - 1), map_texts(full_record(), lower)},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "IN.TIC", c.text);
    tic_record got;
    // Starts as an error that is not expected, so finding none afterwards proves that tic_read
    // stored its result on success too.
    tic_read_error why = tic_read_error::memory;
    ASSERT_EQ(tic_read(dir / "IN.TIC", got, &why), 1);
    EXPECT_EQ(why, tic_read_error::none);
    expect_record(got, c.want);
  }
}

// A keyword takes exactly one blank or colon as its delimiter, so "DESC  two blanks  " keeps one
// leading blank and both trailing ones. PW is stricter: a second blank, a colon or leading
// punctuation leaves the password empty, even when an earlier PW line was good. Numbers stop at
// the first character that does not belong to them: "+42kb" gives 42, "none" gives 0, and -1 wraps
// to 0xFFFFFFFF in the unsigned field.
TEST(TicRead, LinesAndValuesAsTheFormatReadsThem) {
  struct Case {
    const char* name;
    std::string text;
    // Fills in what the text should set on an empty record, so each case also checks that all
    // other fields stay empty.
    std::function<void(tic_record&)> want;
  } cases[] = {
      {"colon delimiter and blanks kept", "SIZE:1234\nDESC  two blanks  \nAREA:A B\n",
       [](tic_record& r) { r.size = 1234, r.desc = " two blanks  ", r.area = "A B"; }},
      {"leading blanks and colons before the keyword", "  : AREA FILES\n::FILE X.ZIP\n",
       [](tic_record& r) { r.area = "FILES", r.file = "X.ZIP"; }},
      {"keyword alone, or with its delimiter only: empty values", "DESC\nREPLACES \nLDESC\nCRC:\n",
       [](tic_record& r) { r.desc = "", r.replaces = "", r.ldesc = list({""}); }},
      {"password forms",
       "PW one\n", [](tic_record& r) { r.pw = "one"; }},
      {"password after two blanks", "PW  two\n", [](tic_record&) {}},
      {"password after a colon", "PW:three\n", [](tic_record&) {}},
      {"password beginning with punctuation", "PW !four\n", [](tic_record&) {}},
      {"a later bad PW line clears the password", "PW good\nPW  bad\n", [](tic_record&) {}},
      {"numbers as atol reads them", "SIZE  +42kb\nDATE none\nRELEASE -1\n",
       [](tic_record& r) { r.size = 42, r.date = 0, r.release = 0xFFFFFFFFu; }},
      {"unknown lines whole, also words that begin with a keyword",
       "AREAS X\n  Magic: 1\nCREATEDBY me\nCREATED by me\nAREA\tTAB\nREPLACES A.ZIP\n",
       [](tic_record& r) {
         // Unknown lines keep their leading blanks. A tab is no delimiter, so "AREA\tTAB" is
         // unknown too, while "CREATED by me" is a known keyword and is left out.
         r.other_lines = {"AREAS X", "  Magic: 1", "CREATEDBY me", "AREA\tTAB"};
         r.replaces = "A.ZIP";
       }},
      {"empty lines and lines of blanks and colons skipped", "AREA A\n\n   \n : :\r\nFILE F\n",
       [](tic_record& r) { r.area = "A", r.file = "F"; }},
      {"values cut to their fields",
       "AREA ABCDEFGHIJKLMNOPQRST\nFILE ABCDEFGHIJKLMNOPQRST\nPW ABCDEFGHIJKLMNOPQRST\n"
       "CRC 0123456789ABCDEF\nFROM 1234567890123456789012345678\n",
       [](tic_record& r) {
         // The limits seen here are 15 characters for the area and the password, 12 for the file
         // name, 10 for the CRC and 24 for an address. Longer values are cut and the line still
         // counts.
         r.area = "ABCDEFGHIJKLMNO", r.file = "ABCDEFGHIJKL", r.pw = "ABCDEFGHIJKLMNO";
         r.crc = "0123456789", r.from = "123456789012345678901234";
       }},
      {"the last AREA, DESC and REPLACES count", "AREA ONE\nAREA TWO\nDESC a\nDESC b\nREPLACES x\nREPLACES y\n",
       [](tic_record& r) { r.area = "TWO", r.desc = "b", r.replaces = "y"; }},
      {"lists in file order", "SEENBY 1:1/1\nPATH p1\nSEENBY 1:1/2\nPATH p2\nSEENBY 1:1/3\nLDESC l1\n",
       [](tic_record& r) {
         // Lines of different lists may be mixed in the file; each list keeps the order of its own
         // lines.
         r.seenby = list({"1:1/1", "1:1/2", "1:1/3"}), r.path = list({"p1", "p2"}), r.ldesc = list({"l1"});
       }},
      // A lone CR ends a line too, so that no value carries a line break
      // into the TIC files written from it.
      {"a lone CR ends a line", "DESC one\rREPLACES *.*\r\rFILE A\r\n",
       [](tic_record& r) { r.desc = "one", r.replaces = "*.*", r.file = "A"; }},
      {"Ctrl-Z ends the text", "AREA A\r\n\x1A" "FILE B\r\n", [](tic_record& r) { r.area = "A"; }},
      {"a NUL ends its line's text", std::string("FILE A.ZIP\0/../x\nAREA B\n", 25),
       [](tic_record& r) { r.file = "A.ZIP", r.area = "B"; }},
      {"empty TIC", "", [](tic_record&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tic_record want, got;
    c.want(want);
    ASSERT_EQ(tic_parse(c.text, got), 1);
    expect_record(got, want);
  }
}

TEST(TicRead, LongLinesAreNeverReadAsKeywords) {
  HookRecorder hooks;
  // An LDESC whose tail would be a REPLACES line if lines were read in pieces.
  std::string ldesc = "LDESC " + std::string(1994 - 12, 'x') + "REPLACES *.*";
  std::string text = ldesc + "\r\nDESC " + std::string(1500, 'd') + "\r\nREPLACES " + std::string(256, 'r') +
                     "\r\nAREA A\r\n";
  tic_record r;
  ASSERT_EQ(tic_parse(text, r, nullptr, "IN.TIC"), 1);
  // A REPLACES value of 256 characters is dropped whole and not shortened, unlike DESC, which is
  // cut from 1500 to 1024. The dropped line does not turn up in other_lines either.
  EXPECT_FALSE(r.replaces);
  ASSERT_EQ(r.ldesc.size(), 1u);
  EXPECT_EQ(*r.ldesc[0], ldesc.substr(6));
  EXPECT_EQ(r.desc, std::string(1024, 'd'));
  EXPECT_EQ(r.area, "A");
  EXPECT_TRUE(r.other_lines.empty());
  ASSERT_EQ(hooks.plain_lines.size(), 1u);
  // The name passed as the last argument of tic_parse is used in the logged line.
  EXPECT_NE(hooks.plain_lines[0].find("IN.TIC"), std::string::npos);

  // 255 characters are a REPLACES value still.
  ASSERT_EQ(tic_parse("REPLACES " + std::string(255, 'r') + "\n", r), 1);
  EXPECT_EQ(r.replaces, std::string(255, 'r'));
}

// The sizes sit exactly on the limits. "LDESC " takes 6 characters, so tic_line_max - 6 more fill
// a line, and its CR LF is not counted. "AREA A\n" takes 7 bytes, so tic_file_max - 7 line feeds
// before it fill a file.
TEST(TicRead, LimitsRefuseTheWholeTic) {
  TempDir dir;
  tic_record r;
  tic_read_error why;
  struct Case {
    const char* name;
    std::string text;
    int result;
    tic_read_error why;
  } cases[] = {
      {"line of 64 KiB", "AREA A\nLDESC " + std::string(tic_line_max - 6, 'x') + "\r\n", 1, tic_read_error::none},
      {"line one longer", "AREA A\nLDESC " + std::string(tic_line_max - 5, 'x') + "\nFILE B\n", 0,
       tic_read_error::line_too_long},
      {"long last line without line end", "AREA A\n" + std::string(tic_line_max + 1, ':'), 0,
       tic_read_error::line_too_long},
      {"TIC of 1 MiB", std::string(tic_file_max - 7, '\n') + "AREA A\n", 1, tic_read_error::none},
      {"TIC one byte larger", std::string(tic_file_max - 6, '\n') + "AREA A\n", 0, tic_read_error::too_large},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "IN.TIC", c.text);
    // A value left from earlier shows whether the record is really emptied when a TIC is refused.
    r.area = "EARLIER";
    // The file was written as IN.TIC and is asked for as in.tic, so the case of the name must not
    // matter.
    EXPECT_EQ(tic_read(dir / "in.tic", r, &why), c.result);
    EXPECT_EQ(why, c.why);
    // In the cases with a line that is too long, a valid AREA line comes first. The area must
    // still be empty, so nothing read before the error is kept.
    EXPECT_EQ(r.area, c.result ? "A" : "");
  }
}

TEST(TicRead, FailuresLeaveAnEmptyRecord) {
  TempDir dir;
  IoFailGuard guard;
  tic_record r;
  // The record is filled first, here and again before the read failure, so that the failing call
  // has something to clear.
  ASSERT_EQ(tic_parse(full_tic, r), 1);
  tic_read_error why;
  EXPECT_EQ(tic_read(dir / "MISSING.TIC", r, &why), 0);
  EXPECT_EQ(why, tic_read_error::open);
  expect_record(r, tic_record{});

  write_file(dir / "BAD.TIC", full_tic);
  // The file exists and opens, and only reading it fails, which must be reported as a different
  // error from a missing file.
  io_fail(IoOp::read, "BAD.TIC");
  ASSERT_EQ(tic_parse(full_tic, r), 1);
  EXPECT_EQ(tic_read(dir / "BAD.TIC", r, &why), 0);
  EXPECT_EQ(why, tic_read_error::read);
  expect_record(r, tic_record{});
}

TEST(TicRead, BinaryGarbageReadsWithoutLineBreaksInAnyText) {
  // The fixed seed gives the same bytes on every run, so a failing round can be repeated.
  std::mt19937 gen(5);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // The sizes go from 4096 to 23096 bytes. Even without a single line end that is less than the
    // longest line allowed, so tic_parse has to accept each round.
    std::string bytes(4096 + round * 1000, '\0');
    for (auto& c : bytes) c = static_cast<char>(gen());
    // Keywords among the garbage, so the readers see hostile values too.
    bytes.insert(100, "\nAREA ");
    bytes.insert(900, "\nPATH ");
    tic_record r;
    ASSERT_EQ(tic_parse(bytes, r), 1);
    std::vector<std::string> texts = r.other_lines;
    for (const tic_list* l : {&r.ldesc, &r.path, &r.seenby})
      for (const auto& e : *l) texts.push_back(e.value_or(""));
    texts.insert(texts.end(), {r.area, r.file, r.crc, r.origin, r.from, r.to, r.pw, r.desc.value_or(""),
                               r.replaces.value_or("")});
    // The length of 4 is given because the last of the characters is a NUL, which would otherwise
    // end the string and be left out of the search.
    for (const auto& t : texts) EXPECT_EQ(t.find_first_of(std::string("\r\n\x1A\0", 4)), std::string::npos);
    EXPECT_LE(r.area.size(), 15u);
  }
}

TEST(TicRead, ReadsAThousandTicsWithTwentyPathAndSeenbyLinesWellWithinASecond) {
  TempDir dir;
  std::string text = full_tic;
  for (int i = 0; i < 20; ++i) {
    text += "PATH 2:203/" + std::to_string(i) + " 915148800 Fri Jan 01 00:00:00 1999 GMT\r\n";
    text += "SEENBY 2:203/" + std::to_string(i) + "\r\n";
  }
  write_file(dir / "IN.TIC", text);
  tic_record r;
  // The steady clock does not jump when the system time is set, so only the time that passed is
  // measured.
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(tic_read(dir / "IN.TIC", r), 1);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // full_tic has 2 PATH and 3 SEENBY lines, and 20 of each were added. The record is used again
  // for all 1,000 reads, so these counts also show that a read replaces the lists and does not add
  // to them.
  EXPECT_EQ(r.path.size(), 22u);
  EXPECT_EQ(r.seenby.size(), 23u);
  // The road needs 1,000 a second, with the rest of its work.
  EXPECT_LT(ms, 250);
}

TEST(TicRecord, FreeEmptiesAnyRecord) {
  tic_record r;
  // The extra line fills other_lines, which full_tic alone leaves empty, so that clearing this
  // field is checked too.
  ASSERT_EQ(tic_parse(std::string(full_tic) + "X-Unknown 1\n", r), 1);
  tic_free(r);
  expect_record(r, tic_record{});
  tic_free(r);  // harmless on an empty record
  expect_record(r, tic_record{});
}

TEST(TicRecord, ListOperations) {
  // Function pointers and a pointer to the list member let one sequence of checks serve all three
  // lists.
  struct Ops {
    const char* name;
    int (*alloc)(tic_record&, size_t);
    int (*set)(tic_record&, size_t, std::string_view);
    tic_list tic_record::*list;
  } ops[] = {
      {"PATH", tic_path_alloc, tic_path_set, &tic_record::path},
      {"SEENBY", tic_seenby_alloc, tic_seenby_set, &tic_record::seenby},
      {"LDESC", tic_ldesc_alloc, tic_ldesc_set, &tic_record::ldesc},
  };
  for (const auto& op : ops) {
    SCOPED_TRACE(op.name);
    tic_record r;
    EXPECT_EQ(op.set(r, 0, "x"), 0);  // no list yet
    EXPECT_EQ(op.alloc(r, 0), 0);
    EXPECT_EQ(op.alloc(r, tic_list_max + 1), 0);
    // A refused size must leave no list behind, or the next call would fail because a list exists.
    EXPECT_TRUE((r.*op.list).empty());
    EXPECT_EQ(op.alloc(r, 3), 1);
    // An existing list is neither resized nor replaced; it keeps its three entries, so index 2 can
    // be set and index 3 is beyond the end.
    EXPECT_EQ(op.alloc(r, 2), 0);  // exists already
    EXPECT_EQ(op.set(r, 2, "last"), 1);
    EXPECT_EQ(op.set(r, 0, "first"), 1);
    EXPECT_EQ(op.set(r, 0, "again"), 0);  // set already: unchanged
    EXPECT_EQ(op.set(r, 3, "beyond"), 0);
    // The entry in the middle was never set and stays without a text, which is not the same as an
    // empty one.
    EXPECT_EQ(show(r.*op.list), "[first] <empty> [last] ");
  }
}

// Path separators, a drive colon, wildcards, a comma and an empty name each make a name unusable,
// while lower case does not.
TEST(TicRecord, UsableFileNames) {
  struct Case {
    const char* name;
    bool usable;
  } cases[] = {
      {"NODEDIFF.A23", true}, {"a.zip", true},     {"A,B.ZIP", false}, {"../A.ZIP", false},
      {"DIR/A.ZIP", false},   {"C:A.ZIP", false},  {"DIR\\A.ZIP", false}, {"", false},
      {"*", false},           {"*.*", false},      {"?OSTILE.ZIP", false}, {"A*.ZIP", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tic_file_usable(c.name), c.usable);
  }
}

// With prefix set, letters after the keyword are ignored, so DESCRIPTION finds DESC. The whole
// keyword must still be there: REPLACE is one letter short of REPLACES and finds nothing.
TEST(KeywordTable, WholeWordsForTicsAndLeadingLettersForKeywordFiles) {
  struct Case {
    const char* word;
    bool prefix;
    const char* found;  // null: no keyword
  } cases[] = {
      {"area", false, "AREA"},      {"AREAS", false, nullptr},        {"created", false, "CREATED"},
      {"DESCRIPTION", true, "DESC"}, {"LDESC1", true, "LDESC"},      {"REPLACE", true, nullptr},
      {"DESCRIPTION", false, nullptr}, {"", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const keyword_entry<tic_record>* e = keyword_find(tic_keywords, c.word, c.prefix);
    // A missing entry is turned into "none" on both sides, because a null pointer cannot be
    // compared as text.
    EXPECT_EQ(e ? e->keyword : std::string_view("none"), c.found ? c.found : "none");
  }
}

uint32_t packed(int year, int month, int day, int hour, int minute, int second) {
  // The year since 1980 sits in the top 7 bits, followed by 4 for the month, 5 for the day, 5 for
  // the hour, 6 for the minute and 5 for the seconds halved. 1 January 1980 at midnight is 1 << 21
  // | 1 << 16 = 0x210000. Fields are not checked, so a test can also pack a month of 13.
  return static_cast<uint32_t>(year - 1980) << 25 | static_cast<uint32_t>(month) << 21 |
         static_cast<uint32_t>(day) << 16 | static_cast<uint32_t>(hour) << 11 | static_cast<uint32_t>(minute) << 5 |
         static_cast<uint32_t>(second / 2);
}

TEST(PackedTime, ConversionsInAFixedZone) {
  // The first two rows are the same local time in two zones and differ by 18000 seconds, the five
  // hours of EST. The July row is only four hours behind UTC: 12:00 there is 16:00 UTC.
  struct Case {
    const char* tz;
    uint32_t value;
    std::time_t seconds;
  } cases[] = {
      {"EST5EDT", packed(1980, 1, 1, 0, 0, 0), 315550800},
      {"UTC0", packed(1980, 1, 1, 0, 0, 0), 315532800},
      {"EST5EDT", packed(1999, 7, 1, 12, 0, 0), 930844800},  // daylight-saving time
      {"UTC0", packed(1999, 12, 31, 23, 59, 58), 946684798},
      {"EST5EDT", packed(2038, 1, 18, 22, 14, 6), 2147483646},  // the last even second that fits
      {"UTC0", packed(2038, 1, 19, 3, 14, 8), -1},              // past a signed 32-bit number
      {"UTC0", packed(2040, 6, 1, 0, 0, 0), -1},
      {"UTC0", packed(2107, 12, 31, 23, 59, 58), -1},  // the last packed date
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.value));
    // The conversions use the local zone, so it has to be set before the first of them is called.
    ScopedEnv tz("TZ", c.tz);
    std::tm tm;
    std::time_t stored = 0;
    EXPECT_EQ(packed_time_to_tm(c.value, tm, stored), c.seconds);
    EXPECT_EQ(stored, c.seconds);
    EXPECT_EQ(packed_time_to_unix(c.value), c.seconds);
    EXPECT_EQ(packed_time_fill_tm(c.value, tm), c.seconds);
    // The broken-down time packs back into the same value.
    uint32_t back = 0;
    // This is checked for the rows that give -1 too: the broken-down time is filled in even when
    // the seconds do not fit.
    tm_to_packed_time(tm, back);
    EXPECT_EQ(back, c.value);
    // For a result of -1 there is no time to convert back.
    if (c.seconds > 0) {
      EXPECT_EQ(unix_to_packed_time(c.seconds), c.value);
    }
  }
}

TEST(PackedTime, OddSecondsAndFieldsOutOfRange) {
  ScopedEnv tz("TZ", "UTC0");
  std::tm tm{};
  // In std::tm the year counts from 1900 and the month from 0, so this is 31 December 1999.
  tm.tm_year = 99, tm.tm_mon = 11, tm.tm_mday = 31, tm.tm_hour = 23, tm.tm_min = 59, tm.tm_sec = 59;
  uint32_t value = 0;
  tm_to_packed_time(tm, value);
  EXPECT_EQ(value, packed(1999, 12, 31, 23, 59, 58));  // two-second steps
  EXPECT_EQ(unix_to_packed_time(946684799), value);

  // Each field is cut to its bits: year 2108 becomes 1980.
  tm.tm_year = 208, tm.tm_mon = 0, tm.tm_mday = 1, tm.tm_hour = 0, tm.tm_min = 0, tm.tm_sec = 0;
  tm_to_packed_time(tm, value);
  EXPECT_EQ(value, packed(1980, 1, 1, 0, 0, 0));

  // Month 13 of 1990 and day 0 are normalised by the local-time conversion.
  packed_date date{};
  packed_clock clock{};
  // Month 13 of 1990 is January 1991, and its day 0 is the day before the first, 31 December 1990.
  // Hence the year 90, and the month 11 as it counts from 0. The 11 seconds are packed as 5 and
  // come back as 10.
  packed_time_to_date_time(packed(1990, 13, 0, 7, 30, 11), date, clock);
  EXPECT_EQ(date.year, 90);
  EXPECT_EQ(date.month, 11);
  EXPECT_EQ(date.day, 31);
  EXPECT_EQ(clock.hours, 7);
  EXPECT_EQ(clock.minutes, 30);
  EXPECT_EQ(clock.seconds, 10);
  EXPECT_EQ(clock.hundredths, 0);
}

}  // namespace
}  // namespace tv
