// The start-up load: the start states of the data files, the lines it
// writes, damaged and foreign files, and temporary debris.
#include "store/load.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>

#include "lib/environment.h"
#include "lib/paths.h"
#include "store/index.h"
#include "tests/store/store_fixture.h"

namespace tv {
namespace {

using test::address_entry_bytes;
using test::area_bytes;
using test::area_entry_bytes;
using test::Bytes;
using test::header16;
using test::header64;
using test::node_bytes;
using test::StoreDir;

// The file image is three raw blocks in the order configuration, aliases, archivers, each copied
// at its full block size, with no header or padding between them. Everything but the main address
// comes from config_defaults, which is why a test can expect default aliases after a load.
std::string config_file_2_250_100() {
  configuration c = config_defaults();
  c.config.set_main_zone(2);
  c.config.set_main_net(250);
  c.config.set_main_node(100);
  std::string bytes(reinterpret_cast<const char*>(c.config.raw.data()), config_block_size);
  bytes.append(reinterpret_cast<const char*>(c.aliases.raw.data()), alias_block_size);
  bytes.append(reinterpret_cast<const char*>(c.archivers.raw.data()), archiver_block_size);
  return bytes;
}

// aka_file_header (count) and one aka_record: number 0, address 2..9.
std::string akas_one(unsigned zone, unsigned net, unsigned node) {
  // The header is 14 bytes and the record 16, so the file is 30 bytes long. The fourth part of the
  // address, at bytes 8 and 9, is not set.
  return Bytes(14).u16(0, 1).str() + Bytes(16).u16(0, 1).u16(2, zone).u16(4, net).u16(6, node).str();
}

// A consistent set of data files: three areas, two nodes (the second
// deleted), one feed, one drop block (area 1, node 2) and AKA 1.
std::map<std::string, std::string> base_files() {
  // Data and index must be changed together, because tests that take an index away expect the
  // rebuild to give exactly these bytes. Index offsets follow from the sizes: a 16-byte header and
  // 384-byte areas put the records at 16, 400 and 784; a 64-byte header and 64-byte nodes put them
  // at 64 and 128. DROPS.DAT is an 8-byte header with the block count, then per block an 8-byte
  // head (area number at 0, number of links at 4) and 8 bytes for each link, here 24 bytes in all.
  return {
      {"TOLVAN.CFG", config_file_2_250_100()},
      {"AREAS.DAT", header16(3) + area_bytes(1, "ONE") + area_bytes(2, "TWO") + area_bytes(3, "THREE")},
      {"AREAS.IDX", area_entry_bytes(1, "ONE", 16) + area_entry_bytes(2, "TWO", 400) + area_entry_bytes(3, "THREE", 784)},
      {"NODES.DAT", header64(2) + node_bytes(1, 2, 250, 10, 0) + node_bytes(2, 2, 250, 20, 0, 1)},
      {"NODES.IDX", address_entry_bytes(1, 64, 2, 250, 10, 0) + address_entry_bytes(2, 128, 2, 250, 20, 0, 1)},
      {"FEEDS.DAT", header64(1) + node_bytes(1, 1, 1, 1, 0)},
      {"FEEDS.IDX", address_entry_bytes(1, 64, 1, 1, 1, 0)},
      {"DROPS.DAT", Bytes(8).u32(0, 1).str() + Bytes(8).u32(0, 1).u16(4, 1).str() + Bytes(8).u16(0, 2).str()},
      {"AKAS.DAT", akas_one(2, 250, 100)},
  };
}

// An octal escape ends after three digits at the latest, so the text behind it can never be drawn
// into the byte, as it can be with a hex escape. The tests compare these lines whole, with the
// leading blank and the line end.
const char* const kConfigRead = " \376 Config Read\n";
const char* const kAreaRead = " \376 Area Header Read\n";
const char* const kNodeRead = " \376 Node Header Read\n";
const char* const kFeedRead = " \376 Feed Header Read\n";
const char* const kDropsRead = " \376 Drop File Header Read\n";
const char* const kAkaRead = " \376 Aka Header Read\n";
const char* const kRebuilt = " \376 Rebuild Successful\n";

// One start state, described as a difference from base_files(). Changed files are laid over the
// base set first and missing ones are erased after that, so a name given in both would end up
// missing.
struct StartCase {
  const char* name;
  std::vector<std::string> missing;       // base files taken away
  std::map<std::string, std::string> changed;  // base files replaced
  const char* unopenable;                 // through the failure seam, or null
  int result;
  // Laid over the start state to give the expected end state. A file that is missing at the start
  // and not named here must still be missing after the load, and a file that was there must keep
  // its bytes.
  std::map<std::string, std::string> expect;  // files that must differ from the start
  // Both lists are compared whole, so the order of the lines counts and an extra line fails the
  // case.
  std::vector<std::string> plain, debug;
  // The counts held in memory, which can differ from those on disk: when AREAS.DAT cannot be
  // opened, area_count is 0 although the untouched file still counts three.
  uint32_t area_count, drops_count;
};

TEST(DataFilesLoad, StartStates) {
  // A new DROPS.DAT for three areas: the count 3, then one 8-byte head for each of the areas 1, 2
  // and 3 with zero links and therefore no entries, 32 bytes in all.
  const std::string empty_drops_32 = Bytes(8).u32(0, 3).str() + Bytes(8).u32(0, 1).str() + Bytes(8).u32(0, 2).str() +
                                     Bytes(8).u32(0, 3).str();
  // The rows show how the kinds depend on each other. A new AREAS.DAT makes the old links
  // meaningless, so AREAS.IDX and DROPS.DAT are emptied with it even though DROPS.DAT was present.
  // A rebuilt area index goes by the header count, not by the file size: with count 0 and one
  // record behind it, the index is empty. A data file that exists but cannot be opened is never
  // replaced, and the load returns 0 yet still goes on to the other files. Without the
  // configuration, nothing else is read or made.
  const StartCase cases[] = {
      {"everything present", {}, {}, nullptr, 1, {}, {},
       {kConfigRead, kAreaRead, kNodeRead, kFeedRead, kDropsRead, kAkaRead}, 3, 1},
      {"configuration only",
       {"AREAS.DAT", "AREAS.IDX", "NODES.DAT", "NODES.IDX", "FEEDS.DAT", "FEEDS.IDX", "DROPS.DAT", "AKAS.DAT"},
       {},
       nullptr,
       1,
       test::fresh_data_files(),
       {" \376 Unable to open Area File, Creating\n", " \376 Unable to open Node File, Creating\n",
        " \376 Unable to open Feed File, Creating\n", " \376 Unable to open Drops File, Creating\n",
        " \376 Unable to open Aka File, Creating\n"},
       {kConfigRead},
       0,
       0},
      {"three areas and no DROPS.DAT", {"DROPS.DAT"}, {}, nullptr, 1, {{"DROPS.DAT", empty_drops_32}},
       {" \376 Unable to open Drops File, Creating\n"}, {kConfigRead, kAreaRead, kNodeRead, kFeedRead, kAkaRead}, 3, 3},
      {"AREAS.DAT missing, DROPS.DAT with links",
       {"AREAS.DAT"},
       {},
       nullptr,
       1,
       {{"AREAS.DAT", std::string(16, '\0')}, {"AREAS.IDX", ""}, {"DROPS.DAT", std::string(8, '\0')}},
       {" \376 Unable to open Area File, Creating\n", " \376 Unable to open Drops File, Creating\n"},
       {kConfigRead, kNodeRead, kFeedRead, kAkaRead},
       0,
       0},
      {"NODES.IDX missing: rebuilt", {"NODES.IDX"}, {}, nullptr, 1, {{"NODES.IDX", base_files().at("NODES.IDX")}}, {},
       {kConfigRead, kAreaRead, kNodeRead, " \376 Node Index Missing, rebuilding\n", kRebuilt, kFeedRead, kDropsRead, kAkaRead},
       3, 1},
      {"FEEDS.IDX missing: rebuilt", {"FEEDS.IDX"}, {}, nullptr, 1, {{"FEEDS.IDX", base_files().at("FEEDS.IDX")}}, {},
       {kConfigRead, kAreaRead, kNodeRead, kFeedRead, kRebuilt, kDropsRead, kAkaRead}, 3, 1},
      {"AREAS.IDX missing, header count 0: an empty index",
       {"AREAS.IDX"}, {{"AREAS.DAT", header16(0) + area_bytes(1, "ONE")}}, nullptr, 1, {{"AREAS.IDX", ""}}, {},
       {kConfigRead, kAreaRead, " \376 Area Index Missing, rebuilding\n", kRebuilt, kNodeRead, kFeedRead, kDropsRead,
        kAkaRead},
       0, 1},
      {"AREAS.DAT cannot be opened", {}, {}, "AREAS.DAT", 0, {}, {" \376 Unable to open Area File\n"},
       {kConfigRead, kNodeRead, kFeedRead, kDropsRead, kAkaRead}, 0, 1},
      // The blocks of a new DROPS.DAT follow the area count, which is unknown here.
      {"AREAS.DAT cannot be opened, DROPS.DAT missing", {"DROPS.DAT"}, {}, "AREAS.DAT", 0, {},
       {" \376 Unable to open Area File\n"}, {kConfigRead, kNodeRead, kFeedRead, kAkaRead}, 0, 0},
      {"AKAS.DAT cannot be opened", {}, {}, "AKAS.DAT", 0, {}, {" \376 Unable to open Aka File\n"},
       {kConfigRead, kAreaRead, kNodeRead, kFeedRead, kDropsRead}, 3, 1},
      {"configuration cannot be opened", {"AREAS.DAT", "DROPS.DAT"}, {}, "TOLVAN.CFG", 0, {},
       {" \376 Unable to open Config File\n"}, {}, 0, 0},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    StoreDir d;
    std::map<std::string, std::string> before = base_files();
    for (const auto& [name, bytes] : c.changed) before[name] = bytes;
    for (const std::string& name : c.missing) before.erase(name);
    for (const auto& [name, bytes] : before) d.put(name, bytes);
    // The failure is set only after the files are in place, so it is the load that meets it. The
    // checks on the load are EXPECT and not ASSERT, so the clearing call is reached even when the
    // result is wrong and the failure cannot leak into the next case.
    if (c.unopenable) io_fail(IoOp::open, c.unopenable);

    EXPECT_EQ(data_files_load(d.s), c.result);
    io_fail_clear();

    std::map<std::string, std::string> after = before;
    for (const auto& [name, bytes] : c.expect) after[name] = bytes;
    // A map is walked in name order, so the names come out sorted, which the comparison with
    // d.names() relies on.
    std::vector<std::string> expected_names;
    for (const auto& [name, bytes] : after) {
      expected_names.push_back(name);
      EXPECT_EQ(d.file(name), bytes) << name;
    }
    EXPECT_EQ(d.names(), expected_names);  // nothing created beyond these, no temporary file left
    EXPECT_EQ(d.hooks.plain_lines, c.plain);
    EXPECT_EQ(d.hooks.debug_lines, c.debug);
    EXPECT_EQ(d.s.area_header.count(), c.area_count);
    EXPECT_EQ(d.s.drops_header.count(), c.drops_count);
  }
}

// Each value comes from a different part of the files. The alias is the default text from the
// second block of TOLVAN.CFG, so it is right only if that block was read from its own position.
// The node count is 2 because a deleted node still occupies a record and is counted.
TEST(DataFilesLoad, ReadsTheHeadersIntoMemory) {
  StoreDir d;
  for (const auto& [name, bytes] : base_files()) d.put(name, bytes);
  ASSERT_EQ(data_files_load(d.s), 1);
  EXPECT_EQ(d.s.cfg.config.main_net(), 250);
  EXPECT_EQ(d.s.cfg.aliases.alias(0), "TOLVAN");
  EXPECT_EQ(d.s.node_header.count(), 2);
  EXPECT_EQ(d.s.feed_header.count(), 1);
  EXPECT_EQ(d.s.aka_header.count(), 1);
}

TEST(DataFilesLoad, NewFilesAreTheOwnersOnly) {
  // They hold passwords in the clear.
  StoreDir d;
  d.put("TOLVAN.CFG", config_file_2_250_100());
  ASSERT_EQ(data_files_load(d.s), 1);
  // The configuration is not among the fresh files: it was put there by the test and not made by
  // the load, so its mode is not checked.
  for (const auto& [name, bytes] : test::fresh_data_files()) {
    struct stat st {};
    // This is an ASSERT because a failed stat would leave the mode at zero, and the next check
    // would then report a wrong mode instead of a missing file.
    ASSERT_EQ(stat(d.path(name).c_str(), &st), 0) << name;
    // The mask drops the file type bits. The comparison is exact, so a bit for group or others
    // fails as surely as a missing owner bit.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

// The first row fails only the rename of NODES.DAT, the second each write to a temporary file,
// whatever its number. Together they cover both steps by which a new file comes into being: it is
// written under a temporary name and then renamed into place.
TEST(DataFilesLoad, FailedCreationIsReportedAndLeavesNoHalfFile) {
  struct Case {
    const char* name;
    IoOp op;
    const char* seam;
    std::vector<std::string> uncreated;  // the kinds whose creation fails
  } cases[] = {
      {"NODES.DAT cannot be put in place", IoOp::rename, "NODES.DAT", {"Node"}},
      {"no temporary file can be written", IoOp::write, "$QMZ*.$$$", {"Area", "Node", "Feed", "Drops", "Aka"}},
  };
  // Data file and index share a kind because they succeed or fail together: when NODES.DAT cannot
  // be renamed, NODES.IDX must be absent too. at() throws for a name not listed, so a new data
  // file has to be entered here.
  const std::map<std::string, std::string> kinds = {
      {"AREAS.DAT", "Area"}, {"AREAS.IDX", "Area"}, {"NODES.DAT", "Node"}, {"NODES.IDX", "Node"},
      {"FEEDS.DAT", "Feed"}, {"FEEDS.IDX", "Feed"}, {"DROPS.DAT", "Drops"}, {"AKAS.DAT", "Aka"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreDir d;
    d.put("TOLVAN.CFG", config_file_2_250_100());
    io_fail(c.op, c.seam);
    EXPECT_EQ(data_files_load(d.s), 0);
    io_fail_clear();
    std::vector<std::string> names = {"TOLVAN.CFG"};
    for (const auto& [name, bytes] : test::fresh_data_files()) {
      const std::string& kind = kinds.at(name);
      if (std::find(c.uncreated.begin(), c.uncreated.end(), kind) != c.uncreated.end()) continue;
      EXPECT_EQ(d.file(name), bytes) << name;  // the other files were still made
      names.push_back(name);
    }
    // The line is searched for and not compared with the whole log, because the load also writes
    // its lines about missing files that it is creating.
    for (const std::string& kind : c.uncreated) {
      const std::string line = " \376 Unable to create " + kind + " File!\n";
      EXPECT_NE(std::find(d.hooks.plain_lines.begin(), d.hooks.plain_lines.end(), line), d.hooks.plain_lines.end())
          << line;
    }
    // The configuration was entered first, so the list has to be sorted to match the order of
    // d.names().
    std::sort(names.begin(), names.end());
    EXPECT_EQ(d.names(), names);  // no half file, no temporary file
  }
}

// A header that counts more than its file holds: one line naming the file
// with both numbers, and the run goes on with what the file holds.
TEST(DataFilesLoad, HeaderCountsAreBoundedByTheFile) {
  // Two records of 384 bytes behind the 16-byte header, so the file holds 2 whatever its header
  // says. If the count 0xFFFFFFFF were believed, the new DROPS.DAT would get over four thousand
  // million blocks; with the bound it gets two.
  const std::string two_areas = area_bytes(1, "ONE") + area_bytes(2, "TWO");
  struct Case {
    const char* name;
    std::vector<std::string> missing;
    std::map<std::string, std::string> changed;
    const char* file;  // named by the line
    // For records, held is the number of whole records behind the header: NODES.DAT counts 9 but
    // has 64 bytes left, which is 1. Blocks vary in length and must be walked: in the DROPS.DAT
    // row the first takes 8 + 8 bytes and is whole, while the second announces 3 links, or 24
    // bytes, and has only 8, so 1 block is held.
    uint64_t counted, held;
    const char* unit;
    std::map<std::string, std::string> expect;  // files made
  } cases[] = {
      {"a damaged AREAS.DAT header beside a missing DROPS.DAT",
       {"DROPS.DAT"},
       {{"AREAS.DAT", header16(0xFFFFFFFF) + two_areas}},
       "AREAS.DAT",
       0xFFFFFFFF,
       2,
       "records",
       {{"DROPS.DAT", Bytes(8).u32(0, 2).str() + Bytes(8).u32(0, 1).str() + Bytes(8).u32(0, 2).str()}}},
      {"a NODES.DAT cut short", {}, {{"NODES.DAT", header64(9) + node_bytes(1, 2, 250, 10, 0)}}, "NODES.DAT", 9, 1,
       "records", {}},
      {"an AKAS.DAT header of 65535",
       {},
       {{"AKAS.DAT", Bytes(14).u16(0, 65535).str() + akas_one(2, 250, 100).substr(14)}},
       "AKAS.DAT",
       65535,
       1,
       "records",
       {}},
      // A DROPS.DAT of a run killed while it was made: 5 blocks counted,
      // one whole, the next one's entries cut off.
      {"a DROPS.DAT that ends inside a block",
       {},
       {{"DROPS.DAT", Bytes(8).u32(0, 5).str() + Bytes(8).u32(0, 1).u16(4, 1).str() + Bytes(8).u16(0, 2).str() +
                          Bytes(8).u32(0, 2).u16(4, 3).str() + Bytes(8).u16(0, 2).str()}},
       "DROPS.DAT",
       5,
       1,
       "blocks",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreDir d;
    std::map<std::string, std::string> before = base_files();
    for (const auto& [name, bytes] : c.changed) before[name] = bytes;
    for (const std::string& name : c.missing) before.erase(name);
    for (const auto& [name, bytes] : before) d.put(name, bytes);

    EXPECT_EQ(data_files_load(d.s), 1);
    const std::string line = std::string(" \376 ") + d.path(c.file) + " counts " + std::to_string(c.counted) + " " +
                             c.unit + " in its header but holds " + std::to_string(c.held) + "\n";
    // The line must appear exactly once, but others may stand beside it, such as the one about the
    // DROPS.DAT being created in the first row.
    EXPECT_EQ(std::count(d.hooks.plain_lines.begin(), d.hooks.plain_lines.end(), line), 1) << line;
    std::map<std::string, std::string> after = before;
    for (const auto& [name, bytes] : c.expect) after[name] = bytes;
    for (const auto& [name, bytes] : after) EXPECT_EQ(d.file(name), bytes) << name;  // nothing rewritten
    // Only the count in memory is lowered. The damaged header stays as it is on disk, which the
    // comparison of the files above has already shown.
    const std::map<std::string, uint64_t> counts = {{"AREAS.DAT", d.s.area_header.count()},
                                                    {"NODES.DAT", d.s.node_header.count()},
                                                    {"AKAS.DAT", d.s.aka_header.count()},
                                                    {"DROPS.DAT", d.s.drops_header.count()}};
    EXPECT_EQ(counts.at(c.file), c.held);
  }
}

// What is not a regular file, or cannot be read, where a data file must
// be: "cannot be opened" (or read), never an empty file, never replaced.
TEST(DataFilesLoad, DirectoriesFifosAndReadErrorsAreNoFiles) {
  struct Case {
    const char* name;
    const char* file;
    char kind;  // 'd' directory, 'p' FIFO, 'r' read error
    std::vector<std::string> plain;
    // Taken away before the load so that a wrong creation would show. DROPS.DAT must not be made
    // while the area count is unknown, nor AKAS.DAT when the configuration could not be opened.
    std::vector<std::string> uncreated;  // base files that stay missing
  } cases[] = {
      {"TOLVAN.CFG a directory", "TOLVAN.CFG", 'd', {" \376 Unable to open Config File\n"}, {"AKAS.DAT"}},
      {"TOLVAN.CFG a FIFO", "TOLVAN.CFG", 'p', {" \376 Unable to open Config File\n"}, {"AKAS.DAT"}},
      {"AREAS.DAT a directory", "AREAS.DAT", 'd', {" \376 Unable to open Area File\n"}, {"DROPS.DAT"}},
      {"AREAS.DAT a FIFO", "AREAS.DAT", 'p', {" \376 Unable to open Area File\n"}, {"DROPS.DAT"}},
      {"AKAS.DAT a directory", "AKAS.DAT", 'd', {" \376 Unable to open Aka File\n"}, {}},
      {"NODES.DAT unreadable", "NODES.DAT", 'r', {" \376 Unable to read Node File\n"}, {}},
      {"DROPS.DAT unreadable", "DROPS.DAT", 'r', {" \376 Unable to read Drops File\n"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreDir d;
    std::map<std::string, std::string> before = base_files();
    for (const std::string& name : c.uncreated) before.erase(name);
    // For a directory or FIFO the regular file has to go first, since mkfifo fails on a name that
    // exists. For a read error it stays, and its bytes are compared afterwards with the others.
    if (c.kind != 'r') before.erase(c.file);
    for (const auto& [name, bytes] : before) d.put(name, bytes);
    if (c.kind == 'd') test::make_dirs(d.path(c.file));
    if (c.kind == 'p') {
      ASSERT_EQ(mkfifo(d.path(c.file).c_str(), 0600), 0);
    }
    if (c.kind == 'r') io_fail(IoOp::read, c.file);

    // SIGALRM ends the process by default, and alarm(0) below cancels it once the load has
    // returned, so later tests are not struck by it.
    alarm(20);  // an open that blocked on the FIFO would hang here: end the test instead
    EXPECT_EQ(data_files_load(d.s), 0);
    alarm(0);
    io_fail_clear();
    EXPECT_EQ(d.hooks.plain_lines, c.plain);
    for (const auto& [name, bytes] : before) EXPECT_EQ(d.file(name), bytes) << name;
    for (const std::string& name : c.uncreated) EXPECT_FALSE(test::exists(d.path(name))) << name;
    if (c.kind != 'r') {
      struct stat st {};
      // lstat looks at the entry itself and follows no link, so the check shows that the directory
      // or FIFO is still the thing standing under that name.
      ASSERT_EQ(lstat(d.path(c.file).c_str(), &st), 0);
      EXPECT_TRUE(c.kind == 'd' ? S_ISDIR(st.st_mode) : S_ISFIFO(st.st_mode));
    }
  }
}

// Temporary files that a killed run left in the program directory and in
// the work directory go at the next start; one that a running program
// holds stays.
TEST(DataFilesLoad, RemovesTemporaryDebrisThatNoProgramHolds) {
  StoreDir d;
  for (const auto& [name, bytes] : base_files()) d.put(name, bytes);
  // The configuration put by the loop names no work directory of this test, so it is written again
  // with one. The debris in Work can only be found after the configuration has been read.
  configuration c = config_defaults();
  c.config.set_work_dir(d.path("Work") + "\\");
  ASSERT_TRUE(config_create(d.path("TOLVAN.CFG"), c));
  test::make_dirs(d.path("Work"));
  d.put("$QMZ0.$$$", std::string(5000, 'x'));
  d.put("Work/$QMZ12.$$$", "stale");
  // This name shares the prefix but has neither the number nor the extension of a temporary file,
  // so the clean-up must pass it by.
  d.put("Work/$QMZ.TXT", "not one of ours");
  // The file is held for as long as this object lives, which is to the end of the test and so
  // throughout the load. Dropping it earlier would make its file look like debris.
  std::optional<temp_file> held = temp_file_create(d.path("Work"));
  ASSERT_TRUE(held);

  EXPECT_EQ(data_files_load(d.s), 1);
  EXPECT_FALSE(test::exists(d.path("$QMZ0.$$$")));
  EXPECT_FALSE(test::exists(d.path("Work/$QMZ12.$$$")));
  EXPECT_TRUE(test::exists(path_resolve(held->name)));
  EXPECT_TRUE(test::exists(d.path("Work/$QMZ.TXT")));
  // The program directory is cleaned before the work directory, and the lines come in that order.
  // The whole log is compared, so the held file and the foreign one must not be mentioned at all.
  const std::vector<std::string> removed = {
      " \376 Removed " + d.path("$QMZ0.$$$") + ", a temporary file left by a run that did not end\n",
      " \376 Removed " + d.path("Work/$QMZ12.$$$") + ", a temporary file left by a run that did not end\n"};
  EXPECT_EQ(d.hooks.plain_lines, removed);
  EXPECT_EQ(d.s.work_dir, d.path("Work") + "\\");
}

// After a rebuild the work directory ends in its separator for the run;
// when the 71-byte field has no room for it, the field stays as stored.
TEST(DataFilesLoad, WorkDirKeepsItsSeparatorWhenTheFieldIsFull) {
  // The two lengths lie on either side of the limit. With the separator, 69 characters become 70
  // and still fit the field; 70 become 71 and do not, as one of the 71 bytes is not available for
  // text.
  for (size_t length : {69u, 70u}) {
    SCOPED_TRACE(length);
    StoreDir d;
    for (const auto& [name, bytes] : base_files()) d.put(name, bytes);
    // The drive part takes 3 characters, so the filler makes up the rest of the length.
    const std::string dir = "C:\\" + std::string(length - 3, 'W');
    configuration c = config_defaults();
    c.config.set_work_dir(dir);
    ASSERT_TRUE(config_create(d.path("TOLVAN.CFG"), c));
    ASSERT_EQ(data_files_load(d.s), 1);
    EXPECT_EQ(d.s.work_dir, dir);  // as stored until a rebuild
    // Two rebuilds of different kinds run one after the other, so that a separator added twice or
    // a line logged twice would show.
    ASSERT_EQ(node_index_rebuild(d.s), 1);
    ASSERT_EQ(area_index_rebuild(d.s), 1);
    // The path for the run is a string of its own and not bound to the field, so it gets the
    // separator in both cases.
    EXPECT_EQ(d.s.work_dir, dir + "\\");
    const bool fits = length == 69;
    EXPECT_EQ(d.s.cfg.config.work_dir(), fits ? dir + "\\" : dir);
    std::vector<std::string> lines;
    if (!fits)
      lines.push_back(" \376 The work directory field is full: " + dir + "\\ keeps its separator for this run only\n");
    EXPECT_EQ(d.hooks.plain_lines, lines);  // once, however many rebuilds
  }
}

}  // namespace
}  // namespace tv
