// Menus on the scripted backend: a menu tree walked key by key, with hot
// keys, sub-menus, Esc back to the parent and the help topic of the bar.
#include <gtest/gtest.h>

#include "kit/kit.h"
#include "kit/menu.h"
#include "lib/format.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

class MenuTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ui_shutdown();
  }
  void start(std::vector<int> keys) {
    ui_shutdown();
    auto b = std::make_unique<scripted_backend>(std::move(keys));
    be = b.get();
    ui_backend_use(std::move(b));
    ui_init();
  }
  // A help file whose topic n reads "topic n", for the topics given.
  void help_with(std::initializer_list<int> topics) {
    std::string text;
    for (int t : topics) text += fmt("HELP %d\ntopic %d\nEND\n", t, t);
    test::write_file(dir / "TV_SM.HLP", text);
    ASSERT_TRUE(help_open(dir / "TV_SM.HLP", key_f1));
  }
  menu_item handler_item(std::string text, char hot, uint16_t help) {
    menu_item item;
    item.text = std::move(text);
    item.hot_key = hot;
    item.help = help;
    item.handler = [this, hot, help] { ran.push_back(fmt("%c %X", hot, help_topic_current())); };
    return item;
  }
  menu_table tree() {
    auto archivers = std::make_shared<menu_table>();
    *archivers = {6, 23, 10, 56};
    archivers->items = {handler_item("  A - DOS Archivers   ", 'A', 0x601),
                        handler_item("  B - OS2 Archivers   ", 'B', 0x602)};
    archivers->items[1].handler = [this] {
      ran.push_back("B 602");
      shown = be->screen();  // the menus stay up while a handler runs
    };
    auto akas = std::make_shared<menu_table>();
    *akas = {6, 23, 12, 56};
    akas->items = {handler_item("  A - Add Aka         ", 'A', 0x701),
                   handler_item("  D - List System Akas", 'D', 0x704)};
    menu_table main{6, 24, 19, 55};
    main.items = {handler_item("A - General Settings ", 'A', 0x100), handler_item("B - Directories/Files", 'B', 0x200)};
    menu_item f, g;
    f.text = "F - Archivers        ";
    f.hot_key = 'F';
    f.help = 0x600;
    f.sub = archivers;
    g.text = "G - System AKAs      ";
    g.hot_key = 'G';
    g.help = 0x700;
    g.sub = akas;
    main.items.push_back(f);
    main.items.push_back(g);
    return main;
  }
  test::TempDir dir;
  scripted_backend* be = nullptr;
  std::vector<std::string> ran;
  screen_grid shown;
};

TEST_F(MenuTest, WalkingTheTree) {
  const int f1 = key_f1, esc = key_esc;
  start({key_up, f1, esc,                      // the bar round to the last item
         key_down, key_down, f1, esc,          // round to the first and on to B
         key_from_char('f'), f1, esc,          // a hot key opens the sub-menu
         key_down, f1, esc, key_enter,         // Enter runs the item under the bar
         key_from_char('a'),                   // a hot key runs an item
         esc, f1, esc,                         // Esc: back to the parent, its bar kept
         key_from_char('G'), key_from_char('d'), esc,
         key_from_char('a'),                   // the main menu's own A
         key_from_char('f'), f1, esc, esc,     // the sub-menu's bar stays where it was
         key_from_char('x'),                   // no such hot key: nothing
         esc});
  help_with({0x100, 0x200, 0x600, 0x601, 0x602, 0x700});
  help_topic_set(0x42);
  menu m = menu_from_table(tree());
  menu_run(m);
  EXPECT_EQ(be->lines(), (std::vector<std::string>{"topic 1792", "topic 512", "topic 1537", "topic 1538",
                                                   "topic 1536", "topic 1537"}));
  EXPECT_EQ(ran, (std::vector<std::string>{"B 602", "A 601", "D 704", "A 100"}));
  EXPECT_EQ(ui_error(), ui_error_escape);
  EXPECT_EQ(window_active(), 0);  // every menu window closed
  EXPECT_EQ(help_topic_current(), 0x42);

  // The screen while the OS/2 archivers' handler ran: the sub-menu over
  // the main menu, its bar on B.
  EXPECT_EQ(shown.at(6, 23).ch, 0xDA);
  EXPECT_EQ(shown.text(7, 29, 22), "  A - DOS Archivers   ");
  EXPECT_EQ(shown.at(7, 31).attr, 0x1F);  // the hot key
  EXPECT_EQ(shown.at(7, 33).attr, 0x1E);
  EXPECT_EQ(shown.text(8, 29, 22), "  B - OS2 Archivers   ");
  EXPECT_EQ(shown.at(8, 29).attr, 0x70);
  EXPECT_EQ(shown.at(8, 50).attr, 0x70);
  EXPECT_EQ(shown.at(19, 24).ch, 0xC0);  // the main menu's frame below it
  // Back in the main menu (the F1 after the first Esc): its bar on F.
  const screen_grid& back = be->screen_at_key(16);
  EXPECT_EQ(back.text(9, 29, 21), "F - Archivers        ");
  EXPECT_EQ(back.at(9, 29).attr, 0x70);
  EXPECT_EQ(back.text(7, 29, 21), "A - General Settings ");
  EXPECT_EQ(back.at(7, 30).attr, 0x1E);
}

TEST_F(MenuTest, AMenuThatDoesNotFitRunsNothing) {
  start({key_enter, key_from_char('a')});
  menu_table t = tree();
  t.bottom = 25;
  menu m = menu_from_table(t);
  menu_run(m);
  EXPECT_EQ(ui_error(), ui_error_window);
  EXPECT_TRUE(ran.empty());
}

}  // namespace
}  // namespace tv
