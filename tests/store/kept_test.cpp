// The copies the store keeps of its files: after a first read, a file that
// is removed, cut short, rewritten in place or replaced by a rename answers
// as it is now, never from the old copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "store/nodes.h"
#include "tests/store/store_fixture.h"

namespace tv {
namespace {

using test::address_entry_bytes;
using test::header64;
using test::node_bytes;
using test::StoreDir;

// Nodes 1 2:250/10 and 2 2:250/20.
void two_nodes(StoreDir& d) {
  d.put("NODES.DAT", header64(2) + node_bytes(1, 2, 250, 10, 0) + node_bytes(2, 2, 250, 20, 0));
  d.put("NODES.IDX", address_entry_bytes(1, 64, 2, 250, 10, 0) + address_entry_bytes(2, 128, 2, 250, 20, 0));
  d.s.node_header.set_count(2);
}

struct kept_case {
  const char* name;
  std::function<void(StoreDir& d)> change;
  lookup_status status;  // of node 2 by number, afterwards
  unsigned node;         // its node number when found
};

TEST(KeptFiles, AnswerAsTheFileIsNow) {
  const kept_case cases[] = {
      {"unchanged", [](StoreDir&) {}, lookup_status::found, 20},
      {"NODES.DAT rewritten in place, same size",
       [](StoreDir& d) {
         d.put("NODES.DAT", header64(2) + node_bytes(1, 2, 250, 10, 0) + node_bytes(2, 2, 250, 21, 0));
       },
       lookup_status::found, 21},
      {"NODES.DAT replaced by a rename",
       [](StoreDir& d) {
         d.put("NEW.DAT", header64(2) + node_bytes(1, 2, 250, 10, 0) + node_bytes(2, 2, 250, 22, 0));
         std::filesystem::rename(d.path("NEW.DAT"), d.path("NODES.DAT"));
       },
       lookup_status::found, 22},
      {"NODES.IDX replaced by a rename without node 2",
       [](StoreDir& d) {
         d.put("NEW.IDX", address_entry_bytes(1, 64, 2, 250, 10, 0));
         std::filesystem::rename(d.path("NEW.IDX"), d.path("NODES.IDX"));
       },
       lookup_status::none, 0},
      {"NODES.DAT cut inside node 2",
       [](StoreDir& d) { std::filesystem::resize_file(d.path("NODES.DAT"), 64 + 64 + 10); }, lookup_status::failed,
       0},
      {"NODES.DAT removed", [](StoreDir& d) { std::filesystem::remove(d.path("NODES.DAT")); }, lookup_status::failed,
       0},
      {"a read of NODES.DAT failing", [](StoreDir&) { io_fail(IoOp::read, "NODES.DAT"); }, lookup_status::failed, 0},
  };
  for (const kept_case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreDir d;
    two_nodes(d);
    node_record n;
    ASSERT_EQ(node_read(d.s, &n, 2), lookup_status::found);  // kept from here on
    ASSERT_EQ(n.node(), 20);
    c.change(d);
    n.clear();
    EXPECT_EQ(node_read(d.s, &n, 2), c.status);
    if (c.status == lookup_status::found) {
      EXPECT_EQ(n.node(), c.node);
    }
  }
}

}  // namespace
}  // namespace tv
