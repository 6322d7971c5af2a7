// Archive types by extension and signature, the archiver lines of a type,
// and the archive and system macros.
#include "processor/archives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kit/kit.h"
#include "processor/macros.h"
#include "processor/processor_state.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

using namespace std::string_literals;

// Checks archive detection, the choice of archiver lines and macro expansion, mostly through
// tables whose rows are run one by one and compared with an expected result. Detection rows become
// real files in a temporary directory, built by two small byte-string helpers, and are examined
// with the second argument off and on. A kind found with it on is numbered 20 higher, and the
// archiver tests feed the same numbers back to pick the DOS or the OS/2 lines. Macro rows expand a
// copy of the command, so the table stays intact for the comparison.
std::string padded(std::string start, size_t size) {
  start.resize(size, '\0');
  return start;
}

// A program file of `size` bytes with `signature` at `offset`.
std::string program_with(const std::string& signature, size_t offset, size_t size = 70000) {
  // No signature used here contains an M, so the filler can neither form nor extend one.
  std::string bytes(size, 'M');
  // Overwrites in place, so the file keeps its size as long as offset plus signature fits: 65537 +
  // 6 is well below 70000.
  bytes.replace(offset, signature.size(), signature);
  return bytes;
}

TEST(ArchiveType, StartSignaturesAndExtensions) {
  const std::string arc_start = "\x1A\x02NAME.TXT\0"s;
  struct Case {
    const char* name;
    std::string bytes;
    int want;  // under any other program name
    // Not simply want + 20: a.zip with RAR bytes gives archive_rar in one column and archive_zip +
    // 20 in the other.
    int want_os2;
  };
  // Literals without the s suffix end at their first NUL, and padded() puts the zero bytes back.
  // The literal "\x1A\x02" is split from "ABC..." because a hex escape would otherwise swallow the
  // letters A to F.
  const Case cases[] = {
      // A known extension is trusted at once under TOLVAN2; otherwise a signature replaces it.
      {"a.zip", padded("Rar!\x1A\x07", 32), archive_rar, archive_zip + 20},
      {"a.lzh", padded("xx-lh5-", 32), archive_lha, archive_lha + 20},
      {"a.bin", padded("PK\x03\x04\x14\x00", 32), archive_zip, archive_zip + 20},
      {"a.bin", padded("PK\x03\x04\x00\x00"s, 32), 0, 0},
      {"a.bin", padded("PK\x03\x04\x14\x0A", 32), 0, 0},
      {"a.zipx", padded("PK\x03\x04\x00\x00"s, 32), archive_zip, archive_zip + 20},
      {"a.bin", padded("\x60\xEA", 32), archive_arj, archive_arj + 20},
      {"a.bin", padded("ZOO 2.10 Archive", 32), archive_zoo, archive_zoo + 20},
      {"a.bin", padded("HLSQZ1", 32), archive_sqz, archive_sqz + 20},
      {"a.arc", padded(arc_start, 32), archive_arc, archive_arc + 20},
      {"a.arc", padded(arc_start, 30) + "\xFE\x00"s, archive_pak, archive_arc + 20},
      {"a.bin", "\x1A\x0A" + padded("NAME.TXT", 30), 0, 0},
      {"a.bin", padded("\x1A\x02" "ABCDEFGHIJKLM", 32), 0, 0},  // a name of 13 bytes
      {"a.bin", "PK\x03", 0, 0},
      {"a.zip", "PK\x03", archive_zip, archive_zip + 20},
      {"A.ARJ", "", archive_arj, archive_arj + 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.bytes.size()) + " bytes");
    test::TempDir dir;
    test::write_file(dir / c.name, c.bytes);
    EXPECT_EQ(archive_type_detect(dir / c.name, false), c.want);
    EXPECT_EQ(archive_type_detect(dir / c.name, true), c.want_os2);
  }
  // A name ending in .zip is not enough by itself: a directory and a missing file both give 0.
  test::TempDir dir;
  mkdir((dir / "d.zip").c_str(), 0700);
  EXPECT_EQ(archive_type_detect(dir / "d.zip", false), 0);
  EXPECT_EQ(archive_type_detect(dir / "none.zip", false), 0);
}

TEST(ArchiveType, SelfExtractorsInsideProgramFiles) {
  const std::string zip_header = "PK\x03\x04\x14\x00"s;
  const std::string sqz = "SQZ1234SFX";
  struct Case {
    std::string bytes;
    int want;
  };
  // The pairs of rows fix the limits: a ZIP header counts at 3499 and 9501 but not at 3500 or
  // 9500, and the SQZ text counts from 18001. The block rows start at 20477 and 12286, so their
  // signatures straddle 20480 and 12288.
  const Case cases[] = {
      {program_with("aRJsfX", 28), archive_arj},
      {program_with("aRJsfX", 2000), 0},
      {program_with(zip_header, 5000), 0},
      {program_with(zip_header, 20000), archive_zip},
      {program_with("RSFX", 40), archive_rar},
      {program_with("'s SFX", 50), archive_lha},
      {program_with(sqz, 30000), archive_sqz},
      // The edges of each window of offsets.
      {program_with(zip_header, 3499), archive_zip},
      {program_with(zip_header, 3500), 0},
      {program_with(zip_header, 9500), 0},
      {program_with(zip_header, 9501), archive_zip},
      {program_with("aRJsfX", 1023), archive_arj},
      {program_with("aRJsfX", 1024), 0},
      {program_with("'s SFX", 99), archive_lha},
      {program_with("'s SFX", 100), 0},
      {program_with("RSFX", 99), archive_rar},
      {program_with("RSFX", 100), 0},
      {program_with(sqz, 18000), 0},
      {program_with(sqz, 18001), archive_sqz},
      {program_with("SQZ1234SFY", 30000), 0},
      // Across the edges of 4096-byte blocks.
      {program_with(sqz, 4096 * 5 - 3), archive_sqz},
      {program_with(zip_header, 4096 * 3 - 2), archive_zip},
      // Offset 65536 is the last one examined.
      {program_with(zip_header, 65536), archive_zip},
      {program_with(zip_header, 65537), 0},
      {std::string(40, 'M') + "RSF", 0},  // cut short by the end of the file
      {std::string(70000, 'M'), 0},
  };
  for (const Case& c : cases) {
    // The first byte that is not filler is the signature's offset, which identifies the row; the
    // row of filler alone shows npos.
    SCOPED_TRACE(c.bytes.find_first_not_of('M'));
    test::TempDir dir;
    test::write_file(dir / "setup.exe", c.bytes);
    EXPECT_EQ(archive_type_detect(dir / "setup.exe", false), c.want);
    // Nothing found stays 0 in both modes; 20 is never expected.
    EXPECT_EQ(archive_type_detect(dir / "setup.exe", true), c.want ? c.want + 20 : 0);
  }
}

TEST(ArchiveType, FileThatCannotBeOpenedKeepsItsExtensionsKind) {
  test::FakeClock fake;
  test::ScopedClock scoped(fake);
  test::IoFailGuard guard;
  test::TempDir dir;
  // Both files hold ZIP bytes, so archive_zip as a result would mean the contents had been read
  // despite the failed open.
  test::write_file(dir / "a.rar", padded("PK\x03\x04\x14\x00", 32));
  test::write_file(dir / "b.bin", padded("PK\x03\x04\x14\x00", 32));
  io_fail(IoOp::open, "a.rar");
  io_fail(IoOp::open, "b.bin");
  EXPECT_EQ(archive_type_detect(dir / "a.rar", false), archive_rar);
  EXPECT_EQ(archive_type_detect(dir / "b.bin", false), 0);
}

TEST(ArchiverLines, ByTypeInTheSetItSelects) {
  archiver_block a{};
  // Each slot gets its own text and number, so a wrong slot or a wrong set shows up in the
  // comparison.
  for (int i = 0; i < archiver_block::count; ++i) {
    a.set_dos_command(i, "dos" + std::to_string(i));
    a.set_os2_command(i, "os2" + std::to_string(i));
    a.set_dos_in_window(i, static_cast<uint8_t>(1 + i));
    a.set_os2_in_window(i, static_cast<uint8_t>(11 + i));
  }
  struct Case {
    int type;
    std::optional<std::string> command;
    uint8_t in_window;
  };
  // Adding 20 changes the set but not the slot: ZIP reads slot 6 as dos6 with 7, and as os26 with
  // 17. A type without a slot gives no command and 0.
  const Case cases[] = {
      {archive_arc, "dos0", 1},      {archive_zip, "dos6", 7},       {archive_zoo, "dos8", 9},
      {archive_zip + 20, "os26", 17}, {archive_zoo + 20, "os28", 19}, {archive_sqz + 20, "os25", 16},
      {0, std::nullopt, 0},          {9, std::nullopt, 0},           {20, std::nullopt, 0},
      {29, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(archiver_command(a, c.type), c.command);
    EXPECT_EQ(archiver_in_window(a, c.type), c.in_window);
  }
}

TEST(ArchiveMacros, Table) {
  struct Case {
    const char* command;
    std::optional<std::string> archive, target;
    // The text must stay shorter than this: with 256, 255 characters fit and 256 are refused, and
    // 0 refuses even one.
    size_t size;
    std::optional<std::string> want;
  };
  const std::string diz = "/work/FILE_ID.DIZ";
  // A macro without a value stays in the text as written. @DIR@ drops the last separator except at
  // a root, where "/" and "C:\" keep it.
  const Case cases[] = {
      {"unpack -o @ARC@ FILE_ID.DIZ @DIR@", "/in/a.zip", diz, 256, "unpack -o /in/a.zip FILE_ID.DIZ /work"},
      {"@FILE@|@FNAME@|@DIR@", std::nullopt, "C:\\WORK\\FILE_ID.DIZ", 256, "C:\\WORK\\FILE_ID.DIZ|FILE_ID.DIZ|C:\\WORK"},
      {"@DIR@", std::nullopt, "/FILE_ID.DIZ", 256, "/"},
      {"@DIR@", std::nullopt, "C:\\FILE_ID.DIZ", 256, "C:\\"},
      {"x @ARC@ @FILE@", "/in/a.zip", std::nullopt, 256, "x /in/a.zip @FILE@"},
      // A value that holds a macro's name is inserted as it is, once.
      {"@ARC@ @FILE@", "/in/@FILE@@ARC@.zip", diz, 256, "/in/@FILE@@ARC@.zip /work/FILE_ID.DIZ"},
      {"@ARC@", std::string(255, 'a'), std::nullopt, 256, std::string(255, 'a')},
      {"@ARC@", std::string(256, 'a'), std::nullopt, 256, std::nullopt},
      {"@ARC@", "a", std::nullopt, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::string text = c.command;
    std::optional<std::string_view> archive, target;
    // The views point into the table row, which outlives the call.
    if (c.archive) archive = *c.archive;
    if (c.target) target = *c.target;
    bool ok = archive_macros_expand(text, archive, target, c.size);
    EXPECT_EQ(ok, c.want.has_value());
    // A refused expansion must leave the command unchanged.
    EXPECT_EQ(text, c.want.value_or(c.command));
  }
}

TEST(ArchiveMacros, WordsStayWholeAndTheLineStaysBelowItsSize) {
  // The line is split at blanks before the values go in, so a path with a space or shell
  // characters stays one argument.
  auto words = archiver_words_expand("  unzip  -o @ARC@\t@FNAME@ ", "/in/a b;$(id).zip", "/w/FILE_ID.DIZ", 256);
  ASSERT_TRUE(words);
  EXPECT_EQ(*words, (std::vector<std::string>{"unzip", "-o", "/in/a b;$(id).zip", "FILE_ID.DIZ"}));

  // 245 + 1 + the value: 255 characters fit in 256 bytes, 256 do not.
  const std::string command = std::string(245, 'x') + " @ARC@";
  EXPECT_TRUE(archiver_words_expand(command, std::string(9, 'a'), std::nullopt, 256));
  // The words have 245 and 10 characters, each well under 256, so the limit applies to the whole
  // line.
  EXPECT_FALSE(archiver_words_expand(command, std::string(10, 'a'), std::nullopt, 256));
  // A line of blanks has no program to run and is refused.
  EXPECT_FALSE(archiver_words_expand("   ", "a", std::nullopt, 256));
}

TEST(SystemMacros, ValuesOfTheRunAtAFixedClock) {
  // timegm reads the fields as UTC, so local time must be UTC too for 09:05 to come back.
  test::ScopedEnv tz("TZ", "UTC");
  test::ProgramDir programs;
  processor_state s;
  ASSERT_TRUE(s.messages.load(programs / "TV_SM.HLP"));
  scoped_message_file installed(s.messages);
  std::tm when{};
  // Years count from 1900 and months from 0: 126 and 11 mean December 2026.
  when.tm_year = 126;
  when.tm_mon = 11;
  when.tm_mday = 17;
  when.tm_hour = 9;
  when.tm_min = 5;
  s.now_local = local_time(timegm(&when));
  s.store.cfg.config.set_main_zone(2);
  s.store.cfg.config.set_main_net(201);
  s.store.cfg.config.set_main_node(330);

  system_macro_values v = system_macro_values_of(s);
  // @DATE@ appears twice to show that a repeated macro is replaced at both places.
  std::string text = "@DATE@ @TIME@ @ADDRESS@ @PROCESSOR@ @DATE@";
  ASSERT_TRUE(system_macros_expand(text, 256, v));
  EXPECT_EQ(text, "12-17-26 09:05 2:201/330 TOLVAN 2.06 12-17-26");

  // The values are taken again after the change; a point other than 0 adds ".5" to the address.
  s.store.cfg.config.set_main_point(5);
  EXPECT_EQ(system_macro_values_of(s).address, "2:201/330.5");
}

}  // namespace
}  // namespace tv
