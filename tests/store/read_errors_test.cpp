// Read errors in the record and index files: every look-up says "failed"
// (never "none"), and every change that depends on a look-up refuses,
// logs the file and the reason, and writes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "store/akas.h"
#include "store/areas.h"
#include "store/drops.h"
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
using test::node_bytes;
using test::StoreDir;

// Each name is both the key in a snapshot and the file name given to io_fail and d.path. put_store
// has to write exactly these files, because a later check compares the number of names in the
// directory with the size of this list.
const char* const kDataFiles[] = {"AREAS.DAT", "AREAS.IDX", "NODES.DAT", "NODES.IDX", "FEEDS.DAT",
                                  "FEEDS.IDX", "DROPS.DAT", "AKAS.DAT"};

// Every store file with something to find and a deleted slot to reuse:
// areas ONE, -TWO, THREE; nodes 2:250/1, -2:250/2; feed 1:1/1, -1:1/2;
// AKAs 1 and -2; area 1 linked to node 1.
void put_store(StoreDir& d) {
  // Area records are 384 bytes long behind a 16-byte header, so area n starts at 16 + 384 * (n -
  // 1): 16, 400 and 784, the offsets the index entries below must give.
  d.put("AREAS.DAT", header16(3) + area_bytes(1, "ONE") + area_bytes(2, "TWO", 1) + area_bytes(3, "THREE"));
  d.put("AREAS.IDX", area_entry_bytes(1, "ONE", 16) + area_entry_bytes(2, "TWO", 400, 1) +
                         area_entry_bytes(3, "THREE", 784));
  // Nodes and feeds have a 64-byte header and 64-byte records, so number n lies at 64 * n: 64 and
  // 128 here.
  d.put("NODES.DAT", header64(2) + node_bytes(1, 2, 250, 1, 0) + node_bytes(2, 2, 250, 2, 0, 1));
  d.put("NODES.IDX", address_entry_bytes(1, 64, 2, 250, 1, 0) + address_entry_bytes(2, 128, 2, 250, 2, 0, 1));
  d.put("FEEDS.DAT", header64(2) + node_bytes(1, 1, 1, 1, 0) + node_bytes(2, 1, 1, 2, 0, 1));
  d.put("FEEDS.IDX", address_entry_bytes(1, 64, 1, 1, 1, 0) + address_entry_bytes(2, 128, 1, 1, 2, 0, 1));
  // No index goes with DROPS.DAT or AKAS.DAT, so their look-ups can fail only in the file itself.
  // Here a header with count 1 is followed by the block of area 1 and its one link.
  d.put("DROPS.DAT", Bytes(8).u32(0, 1).str() + Bytes(8).u32(0, 1).u16(4, 1).str() + Bytes(8).u16(0, 1).str());
  d.put("AKAS.DAT", Bytes(14).u16(0, 2).str() + Bytes(16).u16(0, 1).u16(2, 2).u16(4, 250).u16(6, 100).str() +
                        Bytes(16).u16(0, 2).u8(11, 1).str());
  // d.put writes only to the disk. The counts in memory are set by hand to match the headers, as
  // if the store had been loaded from these files.
  d.s.area_header.set_count(3);
  d.s.node_header.set_count(2);
  d.s.feed_header.set_count(2);
  d.s.drops_header.set_count(1);
  d.s.aka_header.set_count(2);
}

// The whole content of each file is kept under its name, so a failed comparison also shows which
// file a refused call has touched.
std::map<std::string, std::string> snapshot(const StoreDir& d) {
  std::map<std::string, std::string> files;
  for (const char* name : kDataFiles) files[name] = d.file(name);
  return files;
}

// One sum stands for the five counts in memory; after put_store it is 3 + 2 + 2 + 2 + 1 = 10.
uint32_t counts(const store_state& s) {
  return s.area_header.count() + s.node_header.count() + s.feed_header.count() + s.aka_header.count() +
         s.drops_header.count();
}

// The number is not set here. A row that updates has to set it, because node_update picks the
// record by number and not by address.
node_record node_at(uint16_t zone, uint16_t net, uint16_t node) {
  node_record r;
  r.set_zone(zone);
  r.set_net(net);
  r.set_node(node);
  return r;
}

feed_record feed_at(uint16_t zone, uint16_t net, uint16_t node) {
  feed_record r;
  r.set_zone(zone);
  r.set_net(net);
  r.set_node(node);
  return r;
}

// Callers that search by address or add a new AKA pass number 0; aka_update and aka_put get the
// number they are to work on.
aka_record aka_at(uint16_t number, uint16_t zone, uint16_t net, uint16_t node) {
  aka_record r;
  r.set_number(number);
  r.set_zone(zone);
  r.set_net(net);
  r.set_node(node);
  return r;
}

// Drops the value of a look-up and keeps its status, so that look-ups with different results fit
// the one function type of the table.
template <class T>
lookup_status status(const lookup<T>& l) {
  return l.status;
}

// Each look-up runs twice on the same store, first undisturbed and then with one operation on one
// file failing. The first run proves that the arguments give a definite answer, so "failed" in the
// second can come only from the injected error.
TEST(ReadErrors, EveryLookUpSaysFailed) {
  struct Case {
    const char* name;
    // The kind of operation that is made to fail. A file that cannot be opened and one that opens
    // but cannot be read are separate rows, since both must end in "failed".
    IoOp op;
    const char* file;
    lookup_status clean;  // what the look-up gives when nothing fails
    std::function<lookup_status(store_state&)> look;
  };
  const auto found = lookup_status::found;
  const auto none = lookup_status::none;
  // Rows with a clean answer of "none" matter most: there an error swallowed on the way would look
  // just like a proper result. The row with "three" finds area THREE, as tags are compared without
  // regard to case.
  const Case cases[] = {
      {"node_offset", IoOp::read, "NODES.IDX", found, [](store_state& s) { return status(node_offset(s, 2)); }},
      {"node_offset, unknown number", IoOp::open, "NODES.IDX", none,
       [](store_state& s) { return status(node_offset(s, 9)); }},
      {"node_free_slot", IoOp::read, "NODES.IDX", found, [](store_state& s) { return status(node_free_slot(s)); }},
      {"node_read, index", IoOp::read, "NODES.IDX", found,
       [](store_state& s) {
         // A read by number goes through two files, the index for the offset and then the record
         // file; this row and the next two break them one at a time.
         node_record r;
         return node_read(s, &r, 1);
       }},
      {"node_read, record file", IoOp::read, "NODES.DAT", found,
       [](store_state& s) {
         node_record r;
         return node_read(s, &r, 1);
       }},
      {"node_read, record file not opened", IoOp::open, "NODES.DAT", found,
       [](store_state& s) {
         node_record r;
         return node_read(s, &r, 1);
       }},
      {"node_find_by_address, index", IoOp::read, "NODES.IDX", none,
       [](store_state& s) {
         // No entry has 2:250/7, so the clean search runs through the index and ends with "none";
         // an index that cannot be read must not end the same way.
         node_record r = node_at(2, 250, 7);
         return status(node_find_by_address(s, &r));
       }},
      {"node_find_by_address, record file", IoOp::read, "NODES.DAT", found,
       [](store_state& s) {
         // The index is intact and lists this address, so the search gets as far as the record
         // before it fails.
         node_record r = node_at(2, 250, 1);
         return status(node_find_by_address(s, &r));
       }},
      {"feed_offset", IoOp::read, "FEEDS.IDX", found, [](store_state& s) { return status(feed_offset(s, 1)); }},
      {"feed_free_slot", IoOp::open, "FEEDS.IDX", found, [](store_state& s) { return status(feed_free_slot(s)); }},
      {"feed_read", IoOp::read, "FEEDS.DAT", found,
       [](store_state& s) {
         // Feed 2 is deleted, yet a read by number still finds it, which is why the clean answer
         // is "found".
         feed_record r;
         return feed_read(s, &r, 2);
       }},
      {"feed_find_by_address, index", IoOp::read, "FEEDS.IDX", found,
       [](store_state& s) {
         feed_record r = feed_at(1, 1, 1);
         return status(feed_find_by_address(s, &r));
       }},
      {"feed_find_by_address, index not opened", IoOp::open, "FEEDS.IDX", none,
       [](store_state& s) {
         feed_record r = feed_at(1, 1, 2);  // only a deleted feed has it
         return status(feed_find_by_address(s, &r));
       }},
      {"area_offset", IoOp::read, "AREAS.IDX", found, [](store_state& s) { return status(area_offset(s, 3)); }},
      {"area_offset_by_tag", IoOp::read, "AREAS.IDX", none,
       [](store_state& s) { return status(area_offset_by_tag(s, "NOSUCH")); }},
      {"area_offset_by_tag, index not opened", IoOp::open, "AREAS.IDX", found,
       [](store_state& s) { return status(area_offset_by_tag(s, "three")); }},
      {"area_free_slot", IoOp::read, "AREAS.IDX", found, [](store_state& s) { return status(area_free_slot(s)); }},
      {"area_free_slot_offset", IoOp::read, "AREAS.IDX", found,
       [](store_state& s) {
         uint32_t slot = 0;
         return status(area_free_slot_offset(s, &slot));
       }},
      {"area_read", IoOp::read, "AREAS.DAT", found,
       [](store_state& s) {
         area_record r;
         return area_read(s, &r, 3);
       }},
      {"area_read_by_tag, index", IoOp::read, "AREAS.IDX", found,
       [](store_state& s) {
         area_record r;
         return area_read_by_tag(s, &r, "ONE");
       }},
      {"area_read_by_tag, record file", IoOp::read, "AREAS.DAT", found,
       [](store_state& s) {
         // The tag is found in the intact index; only the record behind it cannot be read.
         area_record r;
         return area_read_by_tag(s, &r, "ONE");
       }},
      {"aka_find_by_address", IoOp::read, "AKAS.DAT", found,
       [](store_state& s) {
         aka_record r = aka_at(0, 2, 250, 100);
         return aka_find_by_address(s, &r);
       }},
      {"aka_find_by_address, not opened", IoOp::open, "AKAS.DAT", none,
       [](store_state& s) {
         // No AKA has node 999, so "none" is right while the file opens, and wrong once nobody
         // could look.
         aka_record r = aka_at(0, 2, 250, 999);
         return aka_find_by_address(s, &r);
       }},
      {"aka_read", IoOp::read, "AKAS.DAT", found,
       [](store_state& s) {
         // AKA 2 is deleted; like nodes and feeds, it is still found by its number.
         aka_record r;
         return aka_read(s, &r, 2);
       }},
      {"aka_read_first", IoOp::read, "AKAS.DAT", found,
       [](store_state& s) {
         aka_record r;
         return aka_read_first(s, &r, 2);
       }},
      {"drops_of_area", IoOp::read, "DROPS.DAT", found, [](store_state& s) { return status(drops_of_area(s, 1)); }},
      {"drops_of_area, no block", IoOp::read, "DROPS.DAT", none,
       [](store_state& s) { return status(drops_of_area(s, 3)); }},
      {"drops_of_area, not opened", IoOp::open, "DROPS.DAT", found,
       [](store_state& s) { return status(drops_of_area(s, 1)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.file);
    // A new directory for every row keeps files, counts and log lines of one row out of the next.
    StoreDir d;
    put_store(d);
    const auto before = snapshot(d);
    // This stops the test at once if the clean answer is wrong, because the failing run would then
    // prove nothing.
    ASSERT_EQ(c.look(d.s), c.clean);
    io_fail(c.op, c.file);
    EXPECT_EQ(c.look(d.s), lookup_status::failed);
    // The failure is set for a file name and not for this store, so it has to be lifted before the
    // files are compared and before the next row writes files of the same names.
    io_fail_clear();
    EXPECT_EQ(snapshot(d), before);
    EXPECT_TRUE(d.hooks.plain_lines.empty());  // a look-up leaves the telling to its caller
  }
}

// Each change would have work to do on this store, but one operation it depends on fails. It must
// return 0, leave files and counts alone, and log exactly one line that names the failing file.
TEST(ReadErrors, ChangesThatDependOnALookUpRefuseAndSayWhy) {
  test::ShippedMessages messages;
  struct Case {
    const char* name;
    IoOp op;
    const char* file;
    const char* line;  // the log line's text before the path
    std::function<int(store_state&)> change;
  };
  // An index that cannot be opened is still logged with kRead, as in the feed_add row, because the
  // look-up reports only "failed". kOpen appears where the file that cannot be opened is the
  // record file itself.
  const char* const kRead = " \376 Unable to read ";
  const char* const kOpen = " \376 Unable to open ";
  const Case cases[] = {
      {"node_update", IoOp::read, "NODES.IDX", kRead,
       [](store_state& s) {
         // Node 1 exists and is live, so the number is valid and only the unreadable index stands
         // in the way.
         node_record r = node_at(2, 250, 5);
         r.set_number(1);
         return node_update(s, &r);
       }},
      // The free slot cannot be looked up: no append under a new number.
      {"node_add, index", IoOp::read, "NODES.IDX", kRead,
       [](store_state& s) {
         // With a readable index this add would take slot 2 from the deleted node. Taking the
         // error for "no free slot" would append a node 3 instead.
         node_record r = node_at(2, 250, 5);
         return static_cast<int>(node_add(s, &r));
       }},
      // The header count cannot be re-read: no number from a stale count.
      {"node_add, record file", IoOp::read, "NODES.DAT", kRead,
       [](store_state& s) {
         node_record r = node_at(2, 250, 5);
         return static_cast<int>(node_add(s, &r));
       }},
      {"node_delete", IoOp::read, "NODES.IDX", kRead, [](store_state& s) { return node_delete(s, 1); }},
      {"node_delete, record file", IoOp::read, "NODES.DAT", kRead, [](store_state& s) { return node_delete(s, 1); }},
      {"feed_add, index not opened", IoOp::open, "FEEDS.IDX", kRead,
       [](store_state& s) {
         feed_record r = feed_at(1, 1, 5);
         return static_cast<int>(feed_add(s, &r));
       }},
      {"feed_update", IoOp::read, "FEEDS.IDX", kRead,
       [](store_state& s) {
         feed_record r = feed_at(1, 1, 5);
         r.set_number(1);
         return feed_update(s, &r);
       }},
      {"feed_delete, record file not opened", IoOp::open, "FEEDS.DAT", kOpen,
       [](store_state& s) { return feed_delete(s, 1); }},
      {"area_update", IoOp::read, "AREAS.IDX", kRead,
       [](store_state& s) {
         area_record r;
         r.set_number(1);
         r.set_tag("ONE");
         return area_update(s, &r);
       }},
      // Not "unknown tag": the index could not be read.
      {"area_update_by_tag, index", IoOp::read, "AREAS.IDX", kRead,
       [](store_state& s) {
         // The record carries no number; the tag alone has to lead to area 1, and that goes
         // through the index.
         area_record r;
         r.set_tag("ONE");
         return area_update_by_tag(s, &r);
       }},
      {"area_update_by_tag, record file", IoOp::read, "AREAS.DAT", kRead,
       [](store_state& s) {
         area_record r;
         r.set_tag("ONE");
         return area_update_by_tag(s, &r);
       }},
      {"area_add", IoOp::read, "AREAS.IDX", kRead,
       [](store_state& s) {
         area_record r;
         r.set_tag("NEW");
         return static_cast<int>(area_add(s, &r));
       }},
      {"area_delete", IoOp::read, "AREAS.IDX", kRead, [](store_state& s) { return area_delete(s, 3); }},
      {"area_delete_list, index", IoOp::read, "AREAS.IDX", kRead,
       [](store_state& s) { return area_delete_list(s, {1, 3}); }},
      {"area_delete_list, record file", IoOp::read, "AREAS.DAT", kRead,
       [](store_state& s) { return area_delete_list(s, {1, 3}); }},
      {"area_append_open", IoOp::read, "AREAS.IDX", kRead,
       [](store_state& s) {
         // area_append_open works on a record file its caller has already opened and locked. The
         // -1 keeps a failed preparation apart from the 0 of a refusal, so the row cannot pass
         // without reaching the call.
         FilePtr dat = File::open(s.paths.areas_dat, "r+b");
         if (!dat || !record_file_lock(*dat)) return -1;
         area_record r;
         r.set_tag("NEW");
         return static_cast<int>(area_append_open(s, *dat, &r));
       }},
      {"aka_update", IoOp::read, "AKAS.DAT", kRead,
       [](store_state& s) {
         aka_record r = aka_at(1, 2, 250, 5);
         return aka_update(s, &r);
       }},
      {"aka_put", IoOp::read, "AKAS.DAT", kRead,
       [](store_state& s) {
         // The file holds AKAs 1 and 2 but no 5. A search broken off by an error must not count as
         // proof that the number is absent.
         aka_record r = aka_at(5, 2, 250, 5);
         return aka_put(s, &r);
       }},
      {"aka_put, not opened", IoOp::open, "AKAS.DAT", kOpen,
       [](store_state& s) {
         aka_record r = aka_at(5, 2, 250, 5);
         return aka_put(s, &r);
       }},
      {"aka_add", IoOp::read, "AKAS.DAT", kRead,
       [](store_state& s) {
         aka_record r = aka_at(0, 2, 250, 5);
         return static_cast<int>(aka_add(s, &r));
       }},
      {"aka_delete", IoOp::read, "AKAS.DAT", kRead, [](store_state& s) { return aka_delete(s, 1); }},
      {"drops_add", IoOp::read, "DROPS.DAT", kRead, [](store_state& s) { return drops_add(s, {1}, {2}); }},
      {"drop_block_add", IoOp::read, "DROPS.DAT", kRead, [](store_state& s) { return drop_block_add(s, 3); }},
      {"drop_block_remove_list, not opened", IoOp::open, "DROPS.DAT", kOpen,
       [](store_state& s) { return drop_block_remove_list(s, {1}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.file);
    StoreDir d;
    put_store(d);
    const auto before = snapshot(d);
    // Taken before the failure is set, like the snapshot, so both describe the undisturbed store.
    const uint32_t before_counts = counts(d.s);
    io_fail(c.op, c.file);
    // One value fits all rows: the adds return the new number and the other changes a result, and
    // 0 means refused for both.
    EXPECT_EQ(c.change(d.s), 0);
    io_fail_clear();
    EXPECT_EQ(snapshot(d), before);
    // The files alone would not show a count raised in memory before the change gave up; later
    // calls in the same process would then work with a wrong count.
    EXPECT_EQ(counts(d.s), before_counts);
    // The whole list is compared, so a second line for the same error fails the row just as a
    // missing one does.
    EXPECT_EQ(d.hooks.plain_lines, std::vector<std::string>{c.line + d.path(c.file) + "\n"});
    // The snapshot sees only the names in kDataFiles; counting the directory's entries catches a
    // file under any other name.
    EXPECT_EQ(d.names().size(), std::size(kDataFiles));  // no temporary file left
  }
}

// Records start at offset 64, so a record written at offset 0 would replace the header and its
// count. Every call that meets such an entry must stop, even though number and address in it are
// right.
TEST(ReadErrors, AnIndexEntryInsideTheHeaderNamesNoRecord) {
  // A damaged NODES.IDX: node 1's entry and the deleted entry of node 2
  // both give offset 0, where the header lies.
  test::ShippedMessages messages;
  StoreDir d;
  put_store(d);
  d.put("NODES.IDX", address_entry_bytes(1, 0, 2, 250, 1, 0) + address_entry_bytes(2, 0, 2, 250, 2, 0, 1));
  const auto before = snapshot(d);
  // The address matches the entry of node 1, so the search by address does hit the damaged entry
  // and cannot end in "none".
  node_record r = node_at(2, 250, 1);
  EXPECT_EQ(node_offset(d.s, 1).status, lookup_status::failed);
  EXPECT_EQ(node_read(d.s, &r, 1), lookup_status::failed);
  EXPECT_EQ(node_find_by_address(d.s, &r).status, lookup_status::failed);
  r.set_number(1);
  EXPECT_EQ(node_update(d.s, &r), 0);
  EXPECT_EQ(node_delete(d.s, 1), 0);
  // The free slot on offer is the deleted entry of node 2, also at offset 0. The add refuses; it
  // does not fall back to appending.
  EXPECT_EQ(node_add(d.s, &r), 0);
  EXPECT_EQ(snapshot(d), before);
  const std::string line = " \376 Unable to read " + d.path("NODES.IDX") + "\n";
  // The three lines come from the update, the delete and the add; the three look-ups before them
  // log nothing.
  EXPECT_EQ(d.hooks.plain_lines, std::vector<std::string>(3, line));
}

TEST(ReadErrors, AnIndexEntryOffTheRecordSlotsNamesNoRecord) {
  // A damaged NODES.IDX: node 1's entry names offset 100, inside nodes 1
  // and 2; the deleted node 2's names slot 50, far behind the end. A write
  // there would spoil two records, or pad the file with zero records.
  test::ShippedMessages messages;
  StoreDir d;
  put_store(d);
  // Node 1 fills bytes 64 to 127 and node 2 bytes 128 to 191, so 64 bytes written at 100 would run
  // to 163 and hit both. Offset 3200 is a proper multiple of 64, but the file is only 192 bytes
  // long.
  d.put("NODES.IDX", address_entry_bytes(1, 100, 2, 250, 1, 0) + address_entry_bytes(2, 64 * 50, 2, 250, 2, 0, 1));
  // The deleted area TWO's entry names slot 40 of AREAS.DAT.
  d.put("AREAS.IDX", area_entry_bytes(1, "ONE", 16) + area_entry_bytes(2, "TWO", 16 + 384 * 40, 1) +
                         area_entry_bytes(3, "THREE", 784));
  // TWO's offset is 16 + 384 * 40 = 15376, on a slot boundary but far beyond the 1168 bytes of
  // AREAS.DAT (16 + 3 * 384).
  const auto before = snapshot(d);
  node_record r = node_at(2, 250, 1);
  EXPECT_EQ(node_offset(d.s, 1).status, lookup_status::failed);
  EXPECT_EQ(node_read(d.s, &r, 1), lookup_status::failed);
  EXPECT_EQ(node_read(d.s, &r, 2), lookup_status::failed);
  r.set_number(1);
  EXPECT_EQ(node_update(d.s, &r), 0);
  r.set_number(2);
  EXPECT_EQ(node_update(d.s, &r), 0);
  // The number in r plays no part here: the add goes for the free slot, and that is the deleted
  // node 2 with its offset behind the end.
  EXPECT_EQ(node_add(d.s, &r), 0);
  area_record a;
  // No area has this tag, so both calls below are real adds and go for the free slot of the
  // deleted area TWO.
  a.set_tag("NEW");
  EXPECT_EQ(area_add(d.s, &a), 0u);
  {
    // The inner block closes the record file again before the snapshot is compared.
    FilePtr dat = File::open(d.path("AREAS.DAT"), "r+b");
    ASSERT_TRUE(dat && record_file_lock(*dat));
    EXPECT_EQ(area_append_open(d.s, *dat, &a), 0u);
  }
  EXPECT_EQ(snapshot(d), before);
  // In the order of the sum in counts: areas, nodes, feeds, AKAs and drops, all as put_store set
  // them.
  EXPECT_EQ(counts(d.s), 3u + 2 + 2 + 2 + 1);
  // The file named tells where the bad offset shows. Offset 100 is off the 64-byte steps, so the
  // index is blamed. Offsets 3200 and 15376 fit the steps and fail only against the record file,
  // so that file is named: for the update of node 2, the node add and the two area adds.
  const std::string idx = " \376 Unable to read " + d.path("NODES.IDX") + "\n";
  const std::string dat = " \376 Unable to read " + d.path("NODES.DAT") + "\n";
  const std::string areas = " \376 Unable to read " + d.path("AREAS.DAT") + "\n";
  EXPECT_EQ(d.hooks.plain_lines, (std::vector<std::string>{idx, dat, dat, areas, areas}));
}

}  // namespace
}  // namespace tv
