// The menu tree: the main menu and its sub-menus as static tables.
#include "manager/menu_tree.h"

#include <memory>
#include <string>

#include "kit/kit.h"
#include "lib/host.h"
#include "manager/aka_editor.h"
#include "manager/area_editor.h"
#include "manager/archiver_forms.h"
#include "manager/config_forms.h"
#include "manager/drops_editor.h"
#include "manager/feed_editor.h"
#include "manager/na_form.h"
#include "manager/node_editor.h"
#include "manager/reassign.h"
#include "manager/screen.h"

namespace tv {

namespace {

// An item that runs `handler`; its hot key is the letter its text shows.
menu_item item(std::string text, uint16_t help, menu_item_handler handler) {
  menu_item i;
  // Sub-menu texts are indented, so the first character that is not a blank is looked for: "  B -
  // Edit Aka" gives position 2 and the key B, "K - Drop Definitions" gives position 0 and the key
  // K.
  size_t letter = text.find_first_not_of(' ');
  // A text that is empty or all blanks has no letter; it gets the key 0, and the text is never
  // indexed with npos.
  i.hot_key = letter == std::string::npos ? 0 : text[letter];
  // Moved only now, since the hot key had to be read from the text first.
  i.text = std::move(text);
  i.help = help;
  i.handler = std::move(handler);
  return i;
}

// A sub-menu from row 6 down to `bottom`, columns 23 to 56.
menu_item sub_menu(std::string text, uint16_t help, int bottom, std::vector<menu_item> items) {
  auto table = std::make_shared<menu_table>();
  table->top = 6;
  table->left = 23;
  // The bottom row is not worked out from the number of items, so a caller that adds an item must
  // raise it as well: three items end at row 11, four at row 12.
  table->bottom = bottom;
  table->right = 56;
  table->items = std::move(items);
  // The entry that opens a sub-menu has no handler of its own; it carries the table in sub, and
  // its hot key is found as for any other item.
  menu_item i = item(std::move(text), help, nullptr);
  i.sub = std::move(table);
  return i;
}

}  // namespace

// Each handler holds `s` by reference, so the state must outlive the table and every menu made
// from it. The help numbers follow the letters: the tenth entry, J, has 0xA00, and its eighth
// item, H, has 0xA08.
menu_table main_menu_table(sm_state& s) {
  menu_table main;
  main.top = 6;
  // Columns 24 to 55 lie one column inside the sub-menus' 23 to 56 on either side, and both start
  // at row 6.
  main.left = 24;
  main.bottom = 19;
  main.right = 55;
  // The letters are part of the texts and the hot keys are taken from them, so an entry that is
  // moved needs its letter and those of its neighbours changed too.
  main.items = {
      item("A - General Settings ", 0x100, [&s] { form_general_settings(s); }),
      item("B - Directories/Files", 0x200, [&s] { form_directories(s); }),
      item("C - New Node Defaults", 0x300, [&s] { form_new_node_defaults(s); }),
      item("D - Switch Options   ", 0x400, [&s] { form_switch_options(s); }),
      item("E - Aliases          ", 0x500, [&s] { form_aliases(s); }),
      sub_menu("F - Archivers        ", 0x600, 10,
               {
                   item("  A - DOS Archivers   ", 0x601, [&s] { form_archivers_dos(s); }),
                   item("  B - OS2 Archivers   ", 0x602, [&s] { form_archivers_os2(s); }),
               }),
      sub_menu("G - System AKAs      ", 0x700, 12,
               {
                   item("  A - Add Aka         ", 0x701, [&s] { menu_aka_add(s); }),
                   item("  B - Edit Aka        ", 0x702, [&s] { menu_aka_edit(s); }),
                   item("  C - Delete Aka      ", 0x703, [&s] { menu_aka_delete(s); }),
                   item("  D - List System Akas", 0x704, [&s] { menu_aka_list(s); }),
               }),
      sub_menu("H - Feed Definitions ", 0x800, 11,
               {
                   item("  A - Add Feed        ", 0x801, [&s] { menu_feed_add(s); }),
                   item("  B - Edit/List Feeds ", 0x802, [&s] { menu_feed_edit(s); }),
                   item("  C - Delete Feed     ", 0x803, [&s] { menu_feed_delete(s); }),
               }),
      sub_menu("I - Node Definitions ", 0x900, 11,
               {
                   item("  A - Add Node        ", 0x901, [&s] { menu_node_add(s); }),
                   item("  B - Edit/List Nodes ", 0x902, [&s] { menu_node_edit(s); }),
                   item("  C - Delete Node     ", 0x903, [&s] { menu_node_delete(s); }),
               }),
      sub_menu("J - Area Definitions ", 0xA00, 17,
               {
                   item("  A - Add Area        ", 0xA01, [&s] { menu_area_add(s); }),
                   item("  B - Edit/List Areas ", 0xA02, [&s] { menu_area_edit(s); }),
                   item("  C - Delete Area     ", 0xA03, [&s] { menu_area_delete(s); }),
                   item("  D - Re-assign Group ", 0xA04, [&s] { reassign_group(s); }),
                   item("  E - Re-assign Level ", 0xA05, [&s] { reassign_level(s); }),
                   item("  F - Re-assign Feed  ", 0xA06, [&s] { reassign_feed(s); }),
                   item("  G - Re-assign Aka   ", 0xA07, [&s] { reassign_aka(s); }),
                   item("  H - Import NA list  ", 0xA08, [&s] { na_import_form(s); }),
               }),
      sub_menu("K - Drop Definitions ", 0xB00, 11,
               {
                   item("  A - Add AreaDrops   ", 0xB01, [&s] { menu_drops_add(s); }),
                   item("  B - Delete AreaDrops", 0xB02, [&s] { menu_drops_delete(s); }),
                   item("  C - List AreaDrops  ", 0xB03, [&s] { menu_drops_list(s); }),
               }),
  };
  return main;
}

void main_menu_run(sm_state& s) {
  // The table is built anew for each run. When menu_run returns, manager_run goes on to the save
  // question.
  menu m = menu_from_table(main_menu_table(s));
  menu_run(m);
}

}  // namespace tv
