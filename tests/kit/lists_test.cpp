// Pick lists and tag lists on the scripted backend: the bar, paging, the
// view, the chain of tags, Esc and empty lists.
#include <gtest/gtest.h>

#include "kit/kit.h"
#include "kit/lists.h"

namespace tv {
namespace {

// The entries start with ten different letters, A to J in order, so an index follows from its
// letter: 'g' is entry 6, and at most one entry can answer a typed letter.
const std::vector<std::string> words = {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO",
                                        "FOXTROT", "GOLF", "HOTEL", "INDIA", "JULIET"};

// Each case gets a kit of its own: start ends the one before and scripts the keys ahead of
// ui_init, and the list under test then takes its keys from that script. The result is checked
// through the return value, ui_error and the screens the backend kept.
class ListTest : public ::testing::Test {
 protected:
  void TearDown() override { ui_shutdown(); }
  void start(std::vector<int> keys) {
    ui_shutdown();
    auto b = std::make_unique<scripted_backend>(std::move(keys));
    // Taken before the move, which leaves b null. The kit owns the backend from then on, so be is
    // only borrowed and each start replaces it.
    be = b.get();
    ui_backend_use(std::move(b));
    ui_init();
  }
  // Three rows of 29 columns inside the frame, at screen rows 8 to 10.
  list_window spec() const {
    // The inside is bottom - top - 1 = 3 rows and right - left - 1 = 29 columns. The page size and
    // the screen positions the tests expect hang on these numbers.
    list_window w;
    w.top = 7;
    w.left = 10;
    w.bottom = 11;
    w.right = 40;
    return w;
  }
  scripted_backend* be = nullptr;
};

TEST_F(ListTest, PickListMovesAndPages) {
  // want is an index into words. A page is 3 entries, so Page Up from 9 gives 6, and four Page
  // Downs from 0 go 3, 6, 9 and stay at 9. The letter search wraps: from 5, 'b' passes the end and
  // finds 1. A start of 30 is brought back to the last entry.
  struct Case {
    const char* name;
    std::vector<int> keys;
    size_t start;
    int want;
  } cases[] = {
      {"Enter on the first", {key_enter}, 0, 0},
      {"down twice", {key_down, key_down, key_enter}, 0, 2},
      {"up stops at the top", {key_up, key_enter}, 0, 0},
      {"down stops at the bottom", {key_end, key_down, key_enter}, 0, 9},
      {"a page is the window's height", {key_page_down, key_enter}, 0, 3},
      {"page up from the end", {key_end, key_page_up, key_enter}, 0, 6},
      {"paging stops at the end", {key_page_down, key_page_down, key_page_down, key_page_down, key_enter}, 0, 9},
      {"page up stops at the top", {key_down, key_page_up, key_enter}, 0, 0},
      {"home", {key_end, key_home, key_enter}, 0, 0},
      {"a letter", {key_from_char('g'), key_enter}, 0, 6},
      {"a letter round the end", {key_from_char('b'), key_enter}, 5, 1},
      {"a letter no entry has", {key_from_char('z'), key_enter}, 2, 2},
      {"starting entry", {key_enter}, 4, 4},
      {"start past the end", {key_enter}, 30, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.keys);
    list_window w = spec();
    w.start = c.start;
    EXPECT_EQ(pick_list(words, w), c.want);
    EXPECT_EQ(ui_error(), ui_error_none);
    EXPECT_EQ(window_active(), 0);  // the list's window is closed
  }
}

TEST_F(ListTest, TheViewFollowsTheBar) {
  // screen_at_key(n) is the screen as key n is asked for, counted from 0, so it shows the effect
  // of the keys before it. End puts HOTEL to JULIET in view with the bar on 9; two Ups move only
  // the bar, and the third scrolls GOLF in.
  start({key_end, key_up, key_up, key_up, key_esc});
  list_window w = spec();
  int opened = 0;
  // Runs with the list's window already open, so the title lands on that window: 7 characters
  // centred in 31 columns from column 10 start at column 22.
  w.on_open = [&] {
    ++opened;
    window_title(" Areas ", 0x3A);
  };
  EXPECT_EQ(pick_list(words, w), -1);
  EXPECT_EQ(ui_error(), ui_error_escape);
  EXPECT_EQ(opened, 1);
  const screen_grid& first = be->screen_at_key(0);
  EXPECT_EQ(first.text(7, 22, 7), " Areas ");
  EXPECT_EQ(first.text(8, 11, 29), "ALPHA" + std::string(24, ' '));
  EXPECT_EQ(first.at(8, 11).attr, 0x8E);  // the bar over the whole row
  EXPECT_EQ(first.at(8, 39).attr, 0x8E);
  EXPECT_EQ(first.at(9, 11).attr, 0x3E);
  const screen_grid& at_end = be->screen_at_key(1);
  EXPECT_EQ(at_end.text(8, 11, 6), "HOTEL ");
  EXPECT_EQ(at_end.text(10, 11, 6), "JULIET");
  EXPECT_EQ(at_end.at(10, 11).attr, 0x8E);
  const screen_grid& back = be->screen_at_key(4);  // three up from the end: the view moves by one
  EXPECT_EQ(back.text(8, 11, 4), "GOLF");
  EXPECT_EQ(back.at(8, 11).attr, 0x8E);
}

// Nothing to choose, a window that does not fit, and Esc each leave the
// list with -1, told apart by ui_error.
TEST_F(ListTest, NoChoice) {
  // opened tells whether the hook ran: with no entries or a window that does not fit, the list
  // gives up before it. A script that runs out counts as Esc.
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    int bottom;
    std::vector<int> keys;
    int error;
    int opened;
  } cases[] = {
      {"no entries", {}, 11, {key_enter}, ui_error_empty, 0},
      {"window off the screen", words, 25, {key_enter}, ui_error_window, 0},
      {"Esc", words, 11, {key_down, key_esc}, ui_error_escape, 1},
      {"no key can come", words, 11, {}, ui_error_escape, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.keys);
    list_window w = spec();
    w.bottom = c.bottom;
    int opened = 0;
    w.on_open = [&] { ++opened; };
    EXPECT_EQ(pick_list(c.entries, w), -1);
    EXPECT_EQ(ui_error(), c.error);
    EXPECT_EQ(opened, c.opened);
    // The first list has used up its keys, so tag_list needs a new start. opened is compared
    // before this, since w still carries the hook that counts.
    start(c.keys);
    tag_chain chain = tag_list(c.entries, w);
    EXPECT_EQ(chain.count(), 0u);
    EXPECT_EQ(ui_error(), c.error);
  }
}

TEST_F(ListTest, TagListChainsInTaggingOrder) {
  // Tagging also moves the bar down one, which the second case relies on: two spaces tag 0 and 1,
  // Up twice returns to 0, space untags it, and Up with Insert tags it again, now behind 1. Enter
  // itself tags nothing.
  const int space = key_from_char(' ');
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::vector<size_t> want;
  } cases[] = {
      {"tagging order", {key_down, key_down, space, key_home, space, key_end, space, key_enter}, {2, 0, 9}},
      {"untagged and tagged again", {space, space, key_up, key_up, space, key_up, key_insert, key_enter}, {1, 0}},
      {"nothing tagged", {key_down, key_enter}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.keys);
    tag_chain chain = tag_list(words, spec());
    EXPECT_EQ(ui_error(), ui_error_none);
    EXPECT_EQ(chain.indexes, c.want);
    EXPECT_EQ(chain.count(), c.want.size());
    tag_list_free(chain);
    EXPECT_EQ(chain.count(), 0u);
  }
}

TEST_F(ListTest, TaggedEntriesAreMarked) {
  start({key_from_char(' '), key_esc});
  tag_chain chain = tag_list(words, spec());
  EXPECT_EQ(ui_error(), ui_error_escape);  // Esc drops the tags
  EXPECT_EQ(chain.count(), 0u);
  // A tag list puts two columns ahead of the text for the mark, blank until the entry is tagged,
  // so ALPHA starts at column 13 here and not at 11.
  const screen_grid& before = be->screen_at_key(0);
  EXPECT_EQ(before.text(8, 11, 7), "  ALPHA");
  const screen_grid& after = be->screen_at_key(1);
  EXPECT_EQ(after.text(8, 11, 7), "\xFB ALPHA");
  EXPECT_EQ(after.at(9, 11).attr, 0x8E);  // the bar moved down
}

}  // namespace
}  // namespace tv
