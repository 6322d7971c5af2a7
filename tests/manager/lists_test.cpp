// The lists over an index: the builder over FEEDS.IDX, NODES.IDX and
// AREAS.IDX, and the two area lists.
#include "manager/area_lists.h"

#include <gtest/gtest.h>

#include "manager/index_list.h"
#include "tests/manager/manager_fixture.h"
#include "tests/store/store_fixture.h"

namespace tv {
namespace {

using test::address_entry_bytes;
using test::area_entry_bytes;
using test::operator+;

class IndexLists : public test::ManagerTest {};

// The index is read to its end, whatever the header counts: live entries
// only, in index order, each text beside its number.
TEST_F(IndexLists, TheBuilderTakesEveryLiveEntryTheFileHolds) {
  test::write_file(dir / "FEEDS.IDX", address_entry_bytes(4, 64, 2, 250, 4, 0) +
                                          address_entry_bytes(1, 128, 1, 2, 3, 4, 1) +
                                          address_entry_bytes(2, 192, 2, 250, 2, 0) +
                                          address_entry_bytes(9, 256, 3, 3, 3, 3));
  started({});
  state.store.feed_header.set_count(1);
  index_items items = feed_items_read(state);
  EXPECT_EQ(items.result, index_items::outcome::listed);
  EXPECT_EQ(items.texts, (std::vector<std::string>{"2:250/4.0", "2:250/2.0", "3:3/3.3"}));
  EXPECT_EQ(items.numbers, (std::vector<uint32_t>{4, 2, 9}));

  test::write_file(dir / "NODES.IDX", address_entry_bytes(1, 64, 1, 1, 1, 0, 1));
  EXPECT_EQ(node_items_read(state).result, index_items::outcome::none);
  io_fail(IoOp::read, "NODES.IDX");
  index_items failed = node_items_read(state);
  EXPECT_EQ(failed.result, index_items::outcome::failed);
  EXPECT_EQ(failed.path, dir / "NODES.IDX");
}

TEST_F(IndexLists, AreaPickAndTag) {
  // Live ONE (1) and THREE (3), deleted GONE (2), and a torn last entry.
  const std::string idx = area_entry_bytes(1, "ONE", 16) + area_entry_bytes(2, "GONE", 400, 1) +
                          area_entry_bytes(3, "THREE", 784) + std::string(20, 'X');
  const int space = key_from_char(' ');
  struct Case {
    const char* name;
    std::string index;  // "-": unreadable
    bool tagging;
    std::vector<int> keys;
    std::vector<uint32_t> numbers;  // the chosen one, or the tagged ones in order
    bool escaped, failed, list_shown;
  } cases[] = {
      {"pick the second live area", idx, false, {key_down, key_enter}, {3}, false, false, true},
      {"pick, Esc", idx, false, {key_esc}, {}, true, false, true},
      {"pick from an empty index", "", false, {key_enter}, {}, false, false, false},
      {"pick from only deleted entries", area_entry_bytes(2, "GONE", 400, 1), false, {key_enter}, {}, false, false,
       false},
      {"pick from an unreadable index", "-", false, {key_enter}, {}, false, true, false},
      {"tag THREE, then ONE", idx, true, {key_down, space, key_up, space, key_enter}, {3, 1}, false, false, true},
      {"tag and untag", idx, true, {space, key_up, space, key_down, space, key_enter}, {3}, false, false, true},
      {"tag nothing", idx, true, {key_enter}, {}, false, false, true},
      {"tag, Esc", idx, true, {space, key_esc}, {}, true, false, true},
      {"tag from an unreadable index", "-", true, {key_enter}, {}, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    io_fail_clear();
    test::write_file(dir / "AREAS.IDX", c.index == "-" ? idx : c.index);
    if (c.index == "-") io_fail(IoOp::read, "AREAS.IDX");
    started(c.keys);
    state.store.area_header.set_count(1);  // fewer than the index holds
    std::vector<uint32_t> got;
    if (c.tagging) {
      got = area_pick_multi(state);
    } else if (uint32_t n = area_pick(state)) {
      got.push_back(n);
    }
    EXPECT_EQ(got, c.numbers);
    EXPECT_EQ(state.area_pick_flags.escaped, c.escaped);
    EXPECT_EQ(area_pick_escaped(state), c.escaped);
    EXPECT_EQ(state.area_pick_flags.failed, c.failed);
    // An empty index shows nothing and reads no key; an unreadable one is
    // named in an error window.
    EXPECT_EQ(be->keys_possible(), !c.list_shown && !c.failed);
    if (c.failed) {
      EXPECT_TRUE(test::lines_in_order(be->lines(), {fmt(msg_text_get(0xE070), dir / "AREAS.IDX")}));
    }
    if (c.list_shown) {
      const screen_grid& g = be->screen_at_key(0);
      int col = c.tagging ? 13 : 11;  // a tag list keeps two columns for the mark
      EXPECT_EQ(g.text(8, col, 5), "ONE  ");
      EXPECT_EQ(g.text(9, col, 5), "THREE");
      EXPECT_EQ(g.text(10, 11, 10), std::string(10, ' '));
      EXPECT_NE(g.text(7, 10, 61).find(msg_text_get(0xEF26)), std::string::npos);
      EXPECT_NE(g.text(19, 10, 61).find(msg_text_get(c.tagging ? 0xE108 : 0xE002)), std::string::npos);
    }
    EXPECT_EQ(window_active(), 0);
  }
}

}  // namespace
}  // namespace tv
