// The start-up load: the start states of the data files, the lines it
// writes, and the separator helpers.
#include "store/load.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <optional>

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
  return Bytes(14).u16(0, 1).str() + Bytes(16).u16(0, 1).u16(2, zone).u16(4, net).u16(6, node).str();
}

// A consistent set of data files: three areas, two nodes (the second
// deleted), one feed, one drop block (area 1, node 2) and AKA 1.
std::map<std::string, std::string> base_files() {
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

const char* const kConfigRead = " \376 Config Read\n";
const char* const kAreaRead = " \376 Area Header Read\n";
const char* const kNodeRead = " \376 Node Header Read\n";
const char* const kFeedRead = " \376 Feed Header Read\n";
const char* const kDropsRead = " \376 Drop File Header Read\n";
const char* const kAkaRead = " \376 Aka Header Read\n";
const char* const kRebuilt = " \376 Rebuild Successful\n";

struct StartCase {
  const char* name;
  std::vector<std::string> missing;       // base files taken away
  std::map<std::string, std::string> changed;  // base files replaced
  const char* unopenable;                 // through the failure seam, or null
  int result;
  std::map<std::string, std::string> expect;  // files that must differ from the start
  std::vector<std::string> plain, debug;
  uint32_t area_count, drops_count;
};

TEST(DataFilesLoad, StartStates) {
  const std::string empty_drops_32 = Bytes(8).u32(0, 3).str() + Bytes(8).u32(0, 1).str() + Bytes(8).u32(0, 2).str() +
                                     Bytes(8).u32(0, 3).str();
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
    if (c.unopenable) io_fail(IoOp::open, c.unopenable);

    EXPECT_EQ(data_files_load(d.s), c.result);
    io_fail_clear();

    std::map<std::string, std::string> after = before;
    for (const auto& [name, bytes] : c.expect) after[name] = bytes;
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
  for (const auto& [name, bytes] : test::fresh_data_files()) {
    struct stat st {};
    ASSERT_EQ(stat(d.path(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

TEST(DataFilesLoad, FailedCreationIsReportedAndLeavesNoHalfFile) {
  StoreDir d;
  d.put("TOLVAN.CFG", config_file_2_250_100());
  io_fail(IoOp::write, "NODES.DAT");
  EXPECT_EQ(data_files_load(d.s), 0);
  EXPECT_FALSE(test::exists(d.path("NODES.DAT")));
  EXPECT_EQ(d.hooks.plain_lines[1], " \376 Unable to open Node File, Creating\n");
  EXPECT_EQ(d.hooks.plain_lines[2], " \376 Unable to create Node File!\n");
  // The other files were still made.
  EXPECT_EQ(d.file("AKAS.DAT"), akas_one(2, 250, 100));
}

TEST(SeparatorHelpers, StripAndAdd) {
  struct Case {
    const char* in;
    const char* stripped;
    const char* added;
  } cases[] = {
      {"C:\\WORK\\  ", "C:\\WORK", "C:\\WORK\\"},
      {"C:\\WORK", "C:\\WORK", "C:\\WORK\\"},
      {"D:\\FILES ", "D:\\FILES", "D:\\FILES\\"},
      {"/var/work/", "/var/work", "/var/work/"},
      {"C:", "C:", "C:"},
      {"", "", ""},
      {"   ", "", ""},
      {"\\", "", "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.in + "\"");
    std::string a = c.in, b = c.in;
    path_strip_separator(a);
    path_add_separator(b);
    EXPECT_EQ(a, c.stripped);
    EXPECT_EQ(b, c.added);
  }
}

}  // namespace
}  // namespace tv
