// Area links in DROPS.DAT: the operations as a table of before and after,
// reading an area's nodes, failed rewrites, and the unlinking of a node
// number before it is handed out again.
#include "store/drops.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "store/areas.h"
#include "store/load.h"
#include "store/nodes.h"
#include "store/record_file.h"
#include "tests/store/store_fixture.h"

namespace tv {
namespace {

using test::address_entry_bytes;
using test::area_bytes;
using test::area_entry_bytes;
using test::Bytes;
using test::header16;
using test::header64;
using test::hit;
using test::node_bytes;
using test::StoreDir;

using Blocks = std::vector<std::pair<uint32_t, std::vector<uint16_t>>>;

// drops_file_header (count) and the blocks: drop_block_head (area, entry
// count), then one drop_entry per node (the node number, six zero bytes).
std::string drops_bytes(const Blocks& blocks, int header_count = -1) {
  // A negative header_count stands for the real number of blocks; passing one makes a header that
  // disagrees with the body. {{1, {9}}} gives 24 bytes: header, head and one entry, eight bytes
  // each.
  std::string out = Bytes(8).u32(0, header_count < 0 ? static_cast<uint32_t>(blocks.size()) : header_count);
  for (const auto& [area, nodes] : blocks) {
    // The link count comes from the list, so this helper cannot write a head that disagrees with
    // its entries. The cut-short case below builds its bytes by hand for that reason.
    out += Bytes(8).u32(0, area).u16(4, static_cast<unsigned>(nodes.size())).str();
    for (uint16_t node : nodes) out += Bytes(8).u16(0, node).str();
  }
  return out;
}

// The link writers lock AREAS.DAT, so the directory has one.
void put_drops(StoreDir& d, const std::string& bytes) {
  d.put("AREAS.DAT", header16(0));
  d.put("DROPS.DAT", bytes);
}

TEST(AreaLinks, OperationsTable) {
  // The result is what the operation returns; after is compared with the file and, by its size,
  // with the count in memory.
  struct Case {
    const char* name;
    Blocks before;
    std::function<int(store_state&)> op;
    int result;
    Blocks after;
  };
  // One block with a link, one empty and one with two links, so a change in size at the front or
  // in the middle must shift the blocks behind it without altering them.
  const Blocks three = {{1, {9}}, {2, {}}, {3, {4, 5}}};
  // A change that finds nothing to do still returns 1. Rows that make two calls subtract 1 from
  // the sum, so 1 + 1 - 1 fits the same column. In the first row 9 is already linked and 7 is
  // given twice, so {9} grows to {9, 7} only. Adding to area 8 succeeds without creating a block
  // for it.
  const Case cases[] = {
      {"add duplicates", three, [](store_state& s) { return drops_add(s, {1}, {7, 9, 7}); }, 1,
       {{1, {9, 7}}, {2, {}}, {3, {4, 5}}}},
      {"add to several areas", three, [](store_state& s) { return drops_add(s, {2, 3}, {5, 6}); }, 1,
       {{1, {9}}, {2, {5, 6}}, {3, {4, 5, 6}}}},
      {"add to an area without a block", three, [](store_state& s) { return drops_add(s, {8}, {1}); }, 1, three},
      {"remove the last node", three, [](store_state& s) { return drops_remove(s, {1}, {9}); }, 1,
       {{1, {}}, {2, {}}, {3, {4, 5}}}},
      {"remove keeps the order of the rest", three, [](store_state& s) { return drops_remove(s, {3, 1}, {4, 7}); }, 1,
       {{1, {9}}, {2, {}}, {3, {5}}}},
      {"remove a node that is not linked", three, [](store_state& s) { return drops_remove(s, {1}, {4}); }, 1, three},
      {"block add twice", three,
       [](store_state& s) { return drop_block_add(s, 6) + drop_block_add(s, 6) - 1; }, 1,
       {{1, {9}}, {2, {}}, {3, {4, 5}}, {6, {}}}},
      {"block add of an existing block", three, [](store_state& s) { return drop_block_add(s, 3); }, 1, three},
      {"block remove", three, [](store_state& s) { return drop_block_remove(s, 1); }, 1, {{2, {}}, {3, {4, 5}}}},
      {"block remove list of two of three", three, [](store_state& s) { return drop_block_remove_list(s, {2, 1}); }, 1,
       {{3, {4, 5}}}},
      {"block add list", three, [](store_state& s) { return drop_block_add_list(s, {3, 7, 7, 8}); }, 1,
       {{1, {9}}, {2, {}}, {3, {4, 5}}, {7, {}}, {8, {}}}},
      {"empty lists", three,
       [](store_state& s) { return drop_block_add_list(s, {}) + drop_block_remove_list(s, {}) - 1; }, 1, three},
      {"unlink a node everywhere", three, [](store_state& s) { return drops_unlink_node(s, 5); }, 1,
       {{1, {9}}, {2, {}}, {3, {4}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreDir d;
    put_drops(d, drops_bytes(c.before));
    d.s.drops_header.set_count(static_cast<uint32_t>(c.before.size()));  // as the load left it
    EXPECT_EQ(c.op(d.s), c.result);
    EXPECT_EQ(d.file("DROPS.DAT"), drops_bytes(c.after));
    // The count in memory has to follow the file: adding blocks for {3, 7, 7, 8} takes it from 3
    // to 5, since 3 exists and 7 counts once.
    EXPECT_EQ(d.s.drops_header.count(), c.after.size());
    // An exact list of names also shows that no work file is left behind.
    EXPECT_EQ(d.names(), (std::vector<std::string>{"AREAS.DAT", "DROPS.DAT"}));
  }
}

TEST(AreaLinks, NodesOfAnArea) {
  StoreDir d;
  put_drops(d, drops_bytes({{1, {9, 7}}, {2, {}}}));
  using nodes = lookup<std::vector<uint16_t>>;
  // An empty block and a missing block are different answers: the first is a hit holding the
  // single number 0, the second a miss. A caller must not take that 0 for a linked node.
  struct Case {
    uint32_t area;
    nodes result;
  } cases[] = {
      {1, hit(std::vector<uint16_t>{9, 7})},
      {2, hit(std::vector<uint16_t>{0})},  // a block without links
      {3, nodes::miss()},                  // no block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area);
    EXPECT_EQ(drops_of_area(d.s, c.area), c.result);
  }
  // Blocks beyond the header's count are not read.
  put_drops(d, drops_bytes({{1, {9}}, {2, {3}}}, 1));
  // Area 2's block is in the file with link 3, but the header counts one block, so the answer is a
  // miss.
  EXPECT_EQ(drops_of_area(d.s, 2), nodes::miss());
  // No file to read is no "no links".
  std::remove(d.path("DROPS.DAT").c_str());
  // A caller that treated this as a miss would take an unreadable file for an area without a
  // block.
  EXPECT_EQ(drops_of_area(d.s, 1), nodes::fail());
}

TEST(AreaLinks, AFailedRewriteLeavesTheFileAsItWasAndSaysWhy) {
  test::ShippedMessages messages;
  // The failing name and the logged name are separate columns because writes go to the work file
  // $QMZ0.$$$ first, while the message names DROPS.DAT, the file that was to be replaced.
  struct Case {
    IoOp op;
    const char* name;
    const char* line;  // the log line's text before the path
    const char* logged;  // the file the line names
  } cases[] = {
      {IoOp::rename, "DROPS.DAT", " \376 Unable to write ", "DROPS.DAT"},
      {IoOp::write, "$QMZ0.$$$", " \376 Unable to write ", "DROPS.DAT"},
      {IoOp::close, "$QMZ0.$$$", " \376 Unable to write ", "DROPS.DAT"},
      {IoOp::open, "DROPS.DAT", " \376 Unable to open ", "DROPS.DAT"},
      // The writers' lock on AREAS.DAT cannot be had.
      {IoOp::open, "AREAS.DAT", " \376 Unable to open ", "AREAS.DAT"},
  };
  const std::string before = drops_bytes({{1, {9}}, {2, {}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreDir d;
    put_drops(d, before);
    // The failure stays armed until io_fail_clear, so one call here covers both operations below.
    io_fail(c.op, c.name);
    EXPECT_EQ(drops_add(d.s, {1, 2}, {5}), 0);
    EXPECT_EQ(drop_block_remove(d.s, 1), 0);
    io_fail_clear();
    EXPECT_EQ(d.file("DROPS.DAT"), before);
    EXPECT_EQ(d.names(), (std::vector<std::string>{"AREAS.DAT", "DROPS.DAT"}));
    // Two failed operations give two identical lines, one each. Comparing the whole list also
    // catches a second message for the same failure.
    EXPECT_EQ(d.hooks.plain_lines, std::vector<std::string>(2, c.line + d.path(c.logged) + "\n"));
  }
}

TEST(AreaLinks, ABlockAddedToADamagedFileCanBeFoundAgain) {
  // Dropping the first eight bytes removes the file header and leaves area 1's head and its link
  // to 9, so a case can put its own header in front.
  const std::string head_and_nine = drops_bytes({{1, {9}}}).substr(8);
  struct Case {
    const char* what;
    std::string before, after;
  } cases[] = {
      // Area 2's head counts three links, the file ends after one: a new
      // head behind it would be read as area 2's second link.
      {"a last block cut short", Bytes(8).u32(0, 2).str() + head_and_nine + Bytes(8).u32(0, 2).u16(4, 3).str() +
                                     Bytes(8).u16(0, 5).str(),
       drops_bytes({{1, {9}}, {2, {5}}, {6, {}}})},
      {"a header that counts more blocks than the file holds", drops_bytes({{1, {9}}, {2, {}}}, 5),
       drops_bytes({{1, {9}}, {2, {}}, {6, {}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreDir d;
    put_drops(d, c.before);
    // The add has to repair the file before it appends. In the first case area 2's count drops
    // from 3 to 1, the links really present, and only then does area 6's head follow.
    EXPECT_EQ(drop_block_add(d.s, 6), 1);
    EXPECT_EQ(d.file("DROPS.DAT"), c.after);
    // The new count comes from the blocks found, not from the old header plus one: in the second
    // case that would be 5 + 1 = 6 instead of 3.
    EXPECT_EQ(d.s.drops_header.count(), 3u);
    EXPECT_EQ(drops_of_area(d.s, 6), hit(std::vector<uint16_t>{0}));
  }
}

TEST(AreaLinks, ABlockThatCannotCountMoreLinksRefusesTheAdd) {
  test::ShippedMessages messages;
  StoreDir d;
  std::vector<uint16_t> full;
  // The list holds 65535 entries, the most a 16-bit count can express. The last one is 0 instead
  // of 65535, which keeps 65535 free as a node number that is not linked yet.
  for (unsigned n = 1; n <= 65535; ++n) full.push_back(static_cast<uint16_t>(n == 65535 ? 0 : n));
  const std::string before = drops_bytes({{1, {}}, {2, full}});
  // Area 1 has room and comes first in the list, yet it must stay empty: the request is carried
  // out for both areas or for neither.
  put_drops(d, before);
  // Another area's links are not made either: nothing is written.
  EXPECT_EQ(drops_add(d.s, {1, 2}, {65535}), 0);
  EXPECT_EQ(d.file("DROPS.DAT"), before);
  EXPECT_EQ(d.hooks.plain_lines,
            std::vector<std::string>{" \376 " + d.path("DROPS.DAT") + " is full, nothing added\n"});
  // Nodes already linked need no room.
  EXPECT_EQ(drops_add(d.s, {2}, {7}), 1);
}

TEST(AreaLinks, AFileThatCannotBeReadIsNotWrittenOver) {
  const std::string before = drops_bytes({{1, {9}}, {2, {}}});
  // These operations build the new file from the old one. If a failed read passed for an empty
  // file, the rewrite would wipe out the existing links.
  const std::function<int(store_state&)> writers[] = {
      [](store_state& s) { return drops_add(s, {1, 2}, {5}); },
      [](store_state& s) { return drops_remove(s, {1}, {9}); },
      [](store_state& s) { return drop_block_add(s, 6); },
      [](store_state& s) { return drop_block_add_list(s, {6}); },
      [](store_state& s) { return drop_block_remove_list(s, {1}); },
  };
  for (size_t i = 0; i < std::size(writers); ++i) {
    SCOPED_TRACE(i);
    StoreDir d;
    put_drops(d, before);
    io_fail(IoOp::read, "DROPS.DAT");
    EXPECT_EQ(writers[i](d.s), 0);
    // The reader reports the same error as a failure, not as a missing block.
    EXPECT_EQ(drops_of_area(d.s, 1).status, lookup_status::failed);
    io_fail_clear();
    EXPECT_EQ(d.file("DROPS.DAT"), before);
    EXPECT_EQ(d.names(), (std::vector<std::string>{"AREAS.DAT", "DROPS.DAT"}));
  }
}

TEST(AreaLinks, ANewNodeInheritsNoLinks) {
  test::ShippedMessages messages;
  StoreDir d;
  put_drops(d, drops_bytes({{1, {2, 3}}, {2, {2}}}));
  // Node 2 is marked deleted by the final 1, so its number is free, but both areas still link to
  // it. The index offsets 64, 128 and 192 are the 64-byte header plus 64 bytes for each record
  // before.
  d.put("NODES.DAT", header64(3) + node_bytes(1, 2, 250, 1, 0) + node_bytes(2, 2, 250, 2, 0, 1) +
                         node_bytes(3, 2, 250, 3, 0));
  d.put("NODES.IDX", address_entry_bytes(1, 64, 2, 250, 1, 0) + address_entry_bytes(2, 128, 2, 250, 2, 0, 1) +
                         address_entry_bytes(3, 192, 2, 250, 3, 0));
  const std::string nodes = d.file("NODES.DAT");

  // While the links cannot be removed, the number is not handed out.
  io_fail(IoOp::rename, "DROPS.DAT");
  node_record r;
  r.set_zone(2);
  r.set_net(250);
  r.set_node(99);
  // The old links have to go before the node is stored. In the other order, a failure in between
  // would leave the new node 2 receiving the areas of the old one.
  EXPECT_EQ(node_add(d.s, &r), 0);
  io_fail_clear();
  EXPECT_EQ(d.file("NODES.DAT"), nodes);
  // The failed rewrite logs the first line and node_add the second, which tells the user what the
  // write error meant for the node.
  EXPECT_EQ(d.hooks.plain_lines,
            (std::vector<std::string>{" \376 Unable to write " + d.path("DROPS.DAT") + "\n",
                                      " \376 Node 2 not added: its old links in " + d.path("DROPS.DAT") +
                                          " could not be removed\n"}));

  // The retry takes the freed number 2, not 4. Its links vanish from both areas, while node 3
  // stays linked to area 1.
  EXPECT_EQ(node_add(d.s, &r), 2);
  EXPECT_EQ(d.file("DROPS.DAT"), drops_bytes({{1, {3}}, {2, {}}}));
}

TEST(AreaLinks, ANewAreaInheritsNoLinks) {
  // Area 1 was deleted, but its links stayed (their removal failed).
  test::ShippedMessages messages;
  StoreDir d;
  const std::string areas = header16(2) + area_bytes(1, "OLD", 1) + area_bytes(2, "TWO");
  d.put("AREAS.DAT", areas);
  // The second offset is 400: the 16-byte header plus one area record of 384 bytes.
  d.put("AREAS.IDX", area_entry_bytes(1, "OLD", 16, 1) + area_entry_bytes(2, "TWO", 400));
  d.put("DROPS.DAT", drops_bytes({{1, {2, 3}}, {2, {4}}}));
  d.s.area_header.set_count(2);

  // While the links cannot be removed, the number is not handed out.
  io_fail(IoOp::rename, "DROPS.DAT");
  area_record r;
  r.set_tag("NEW");
  EXPECT_EQ(area_add(d.s, &r), 0u);
  io_fail_clear();
  // The refused add leaves the deleted record in place, so the number can be tried again.
  EXPECT_EQ(d.file("AREAS.DAT"), areas);
  EXPECT_EQ(d.hooks.plain_lines,
            (std::vector<std::string>{" \376 Unable to write " + d.path("DROPS.DAT") + "\n",
                                      " \376 Area 1 not added: its old links in " + d.path("DROPS.DAT") +
                                          " could not be removed\n"}));

  EXPECT_EQ(area_add(d.s, &r), 1u);
  // Area 1's block keeps its place and loses its links; area 2's link to 4 is not touched.
  EXPECT_EQ(d.file("DROPS.DAT"), drops_bytes({{1, {}}, {2, {4}}}));

  // The same for an area stored through the import's open stream.
  ASSERT_EQ(area_delete_list(d.s, {1}), 1);
  // This add must come before the stream below is locked, because drops_add takes the lock on
  // AREAS.DAT itself.
  ASSERT_EQ(drops_add(d.s, {1}, {5}), 1);
  FilePtr dat = File::open(d.path("AREAS.DAT"), "r+b");
  // The caller holds the lock while area_append_open runs, so clearing the old links has to work
  // with AREAS.DAT already locked.
  ASSERT_TRUE(dat && record_file_lock(*dat));
  area_record imported;
  imported.set_tag("IMPORTED");
  EXPECT_EQ(area_append_open(d.s, *dat, &imported), 1u);
  EXPECT_EQ(d.file("DROPS.DAT"), drops_bytes({{1, {}}, {2, {4}}}));
}

}  // namespace
}  // namespace tv
