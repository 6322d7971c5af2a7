// The menu tree A to K: its items, hot keys, help topics and windows, and
// a walk through it key by key in a run of the manager.
#include "manager/menu_tree.h"

#include <gtest/gtest.h>

#include "tests/manager/manager_fixture.h"

namespace tv {
namespace {

using test::operator+;

struct item_row {
  std::string text;
  char hot;
  uint16_t help;
  int sub_bottom;  // the sub-menu window's bottom row; 0: a handler
};

// The tree as the manager's menus must show it.
const std::vector<std::pair<item_row, std::vector<item_row>>>& tree() {
  static const std::vector<std::pair<item_row, std::vector<item_row>>> rows = {
      {{"A - General Settings ", 'A', 0x100, 0}, {}},
      {{"B - Directories/Files", 'B', 0x200, 0}, {}},
      {{"C - New Node Defaults", 'C', 0x300, 0}, {}},
      {{"D - Switch Options   ", 'D', 0x400, 0}, {}},
      {{"E - Aliases          ", 'E', 0x500, 0}, {}},
      {{"F - Archivers        ", 'F', 0x600, 10},
       {{"  A - DOS Archivers   ", 'A', 0x601, 0}, {"  B - OS2 Archivers   ", 'B', 0x602, 0}}},
      {{"G - System AKAs      ", 'G', 0x700, 12},
       {{"  A - Add Aka         ", 'A', 0x701, 0},
        {"  B - Edit Aka        ", 'B', 0x702, 0},
        {"  C - Delete Aka      ", 'C', 0x703, 0},
        {"  D - List System Akas", 'D', 0x704, 0}}},
      {{"H - Feed Definitions ", 'H', 0x800, 11},
       {{"  A - Add Feed        ", 'A', 0x801, 0},
        {"  B - Edit/List Feeds ", 'B', 0x802, 0},
        {"  C - Delete Feed     ", 'C', 0x803, 0}}},
      {{"I - Node Definitions ", 'I', 0x900, 11},
       {{"  A - Add Node        ", 'A', 0x901, 0},
        {"  B - Edit/List Nodes ", 'B', 0x902, 0},
        {"  C - Delete Node     ", 'C', 0x903, 0}}},
      {{"J - Area Definitions ", 'J', 0xA00, 17},
       {{"  A - Add Area        ", 'A', 0xA01, 0},
        {"  B - Edit/List Areas ", 'B', 0xA02, 0},
        {"  C - Delete Area     ", 'C', 0xA03, 0},
        {"  D - Re-assign Group ", 'D', 0xA04, 0},
        {"  E - Re-assign Level ", 'E', 0xA05, 0},
        {"  F - Re-assign Feed  ", 'F', 0xA06, 0},
        {"  G - Re-assign Aka   ", 'G', 0xA07, 0},
        {"  H - Import NA list  ", 'H', 0xA08, 0}}},
      {{"K - Drop Definitions ", 'K', 0xB00, 11},
       {{"  A - Add AreaDrops   ", 'A', 0xB01, 0},
        {"  B - Delete AreaDrops", 'B', 0xB02, 0},
        {"  C - List AreaDrops  ", 'C', 0xB03, 0}}},
  };
  return rows;
}

class ManagerMenu : public test::ManagerTest {};

void expect_item(const menu_item& got, const item_row& want) {
  SCOPED_TRACE(want.text);
  EXPECT_EQ(got.text, want.text);
  EXPECT_EQ(got.hot_key, want.hot);
  EXPECT_EQ(got.help, want.help);
  EXPECT_EQ(got.sub != nullptr, want.sub_bottom != 0);
  EXPECT_EQ(got.handler != nullptr, want.sub_bottom == 0);
  // Every item has its help topic in the shipped message file.
  EXPECT_TRUE(msg_file_current() && msg_file_current()->topic_get(want.help).has_value());
}

TEST_F(ManagerMenu, TheTreeAsTheTablesGiveIt) {
  started({});
  menu_table main = main_menu_table(state);
  EXPECT_EQ(std::vector<int>({main.top, main.left, main.bottom, main.right}), std::vector<int>({6, 24, 19, 55}));
  ASSERT_EQ(main.items.size(), tree().size());
  for (size_t i = 0; i < tree().size(); ++i) {
    const auto& [row, subs] = tree()[i];
    expect_item(main.items[i], row);
    if (!row.sub_bottom) continue;
    const menu_table& sub = *main.items[i].sub;
    EXPECT_EQ(std::vector<int>({sub.top, sub.left, sub.bottom, sub.right}),
              std::vector<int>({6, 23, row.sub_bottom, 56}));
    ASSERT_EQ(sub.items.size(), subs.size());
    for (size_t j = 0; j < subs.size(); ++j) expect_item(sub.items[j], subs[j]);
  }
}

TEST_F(ManagerMenu, WalkedKeyByKey) {
  const std::vector<int> walk = {
      key_enter,                       // 0: the creation window's key
      key_from_char('f'),              // 1: F opens its sub-menu
      key_f1,                          // 2: the help of the bar's item, F A
      key_esc,                         // 3: closes the help
      key_from_char('b'),              // 4: F B opens the OS/2 archiver form
      key_esc,                         // 5: abandons it
      key_esc,                         // 6: back to the main menu, its bar on F
      key_from_char('J'),              // 7: J opens its sub-menu
      key_end,                         // 8: the bar to H
      key_f1,                          // 9: its help
      key_esc,                         // 10
      key_enter,                       // 11: J H opens the NA-import form
      key_esc,                         // 12: abandons it
      key_esc,                         // 13: back to the main menu
      key_from_char('x'),              // 14: no such hot key: nothing
      key_esc,                         // 15: leaves the program
  };
  keys(walk);
  ASSERT_EQ(run({"-D"}), 0);
  EXPECT_FALSE(be->keys_possible());

  const screen_grid& sub_f = be->screen_at_key(4);
  EXPECT_EQ(sub_f.text(7, 29, 22), "  A - DOS Archivers   ");
  EXPECT_EQ(sub_f.text(8, 29, 22), "  B - OS2 Archivers   ");
  EXPECT_EQ(sub_f.at(6, 23).ch, 0xDA);
  EXPECT_EQ(sub_f.at(10, 56).ch, 0xD9);
  EXPECT_NE(be->screen_at_key(5).text(2, 4, 73).find(" OS/2 Archivers "), std::string::npos);
  const screen_grid& main_back = be->screen_at_key(7);
  EXPECT_EQ(main_back.text(7, 29, 21), "A - General Settings ");
  EXPECT_EQ(main_back.text(12, 29, 21), "F - Archivers        ");
  EXPECT_EQ(main_back.at(12, 29).attr, 0x70);  // the bar stayed on F
  EXPECT_EQ(be->screen_at_key(8).text(14, 29, 22), "  H - Import NA list  ");
  // J H ran its form.
  EXPECT_NE(be->screen_at_key(12).text(4, 1, 79).find(" Import NA List: the Areas' Settings "), std::string::npos);
  EXPECT_EQ(be->screen_at_key(14).text(14, 29, 21), "H - Feed Definitions ");  // back in the main menu

  // The help windows showed the topics of F A (0x601) and J H (0xA08).
  EXPECT_TRUE(test::lines_in_order(
      be->lines(), {"The archiver command lines the DOS build runs, and whether each runs in",
                    "Adds the areas of an NA list file (\"AREA\" lines) that are not defined"}));
  EXPECT_NE(log().find("Import NA list abandoned\r\n"), std::string::npos);
  EXPECT_NE(log().find("OS/2 Archivers left unchanged\r\n"), std::string::npos);
  EXPECT_NE(log().find("Main menu\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tv
