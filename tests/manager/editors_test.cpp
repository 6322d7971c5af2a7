// The record editors key by key on the scripted backend: the AKA, feed,
// node and links editors over record files made through the store in a
// program directory. Each row gives the records added before, the keys,
// the message windows shown (their lines, in order) and the bytes of the
// files after, built from the record tables.
#include <gtest/gtest.h>
#include "manager/aka_editor.h"
#include "manager/drops_editor.h"
#include "manager/feed_editor.h"
#include "manager/node_editor.h"
#include "tests/manager/editor_fixture.h"

namespace tv {
namespace {

using namespace editor_test;


// Covers the AKA add, list, edit and delete handlers. The delete question takes only an answer: in
// the row with three deletes, Enter is ignored, N and Esc both keep the record and log the debug
// message, which is why it counts 2, and y deletes.
TEST_F(Editors, Akas) {
  // The AKA that begin leaves in a fresh file, made from the main address 2:250/1 it sets in the
  // configuration. AKAS.DAT is compared whole, so an expected file has to start with this record
  // even when the row touches only AKA 2.
  const std::string aka1 = aka_gold(1, 2, 250, 1, 0);
  // The message about an unreadable file names it with its full path, so the expected text needs
  // the directory of this run.
  const std::string nodes_dat = dir / "NODES.DAT";
  // The refusal is one window line with the numbers filled in, followed by a message of several
  // lines. The windows are compared line by line, so the second message is split with lines_of and
  // appended.
  const std::vector<std::string> refused =
      std::vector<std::string>{fmt(msg(0xE071), 2u, 0u, 1u, 0u, msg(0xE072))} + lines_of(msg(0xE073));
  // The fields are given by position in the order of Row: name, before, run, keys, shown, after,
  // check, during, fail_op, fail_file. A row that needs a late field fills those before it with
  // nullptr or {}. An empty map of files means that no record file may change, and the keys must
  // be used up exactly, since play checks that none is left.
  Row rows[] = {
      {"add, F10 at once", nullptr, {menu_aka_add}, {key_f10}, {msg(0xE024)},
       {{"AKAS.DAT", akas_gold(2, {aka1, aka_gold(2, 0, 0, 0, 0)})}},
       [](Editors& t) {
         // begin clears this flag, so the add itself must have set it. Adding an AKA counts as a
         // configuration change, while the feed and node adds further down expect the flag to stay
         // false.
         EXPECT_TRUE(t.state.config_modified);
         // The status line is read from the screen because windows() drops each line that starts
         // with "Editing:", so the row's message list could not show the star.
         EXPECT_EQ(t.be->screen().text(24, 0, 10), "Editing: *");
       }},
      {"add 2:250/100: stored with point 0, listed with it", nullptr, {menu_aka_add, menu_aka_list},
       typed("2:250/100") + std::vector<int>{key_f10, key_esc}, {msg(0xE024)},
       {{"AKAS.DAT", akas_gold(2, {aka1, aka_gold(2, 2, 250, 100, 0)})}},
       [](Editors& t) {
         // Keys count from 0: the nine characters of 2:250/100 are keys 0 to 8, F10 is key 9 and
         // Esc is key 10. The screen just before key 10 is therefore the open list, after the add
         // has finished. Adding or removing a key in this row moves the number.
         const screen_grid& g = t.be->screen_at_key(10);
         // Eleven columns are compared in both rows. The longer address fills them exactly, and
         // the shorter one must be followed by blanks.
         EXPECT_EQ(g.text(8, 11, 11), "2:250/1.0  ");
         EXPECT_EQ(g.text(9, 11, 11), "2:250/100.0");
         // The title is searched for within the top row of the list window, so its exact column
         // does not matter.
         EXPECT_NE(g.text(7, 10, 61).find(msg(0xEF1B)), std::string::npos);
       }},
      {"edit AKA 1", nullptr, {menu_aka_edit}, {key_enter, key_enter}, {msg(0xE017)}, {}},
      {"delete AKA 1", nullptr, {menu_aka_delete}, {key_enter, key_enter}, {msg(0xE020)}, {}},
      {"Esc in the pick list", [](Editors& t) { t.aka(2); }, {menu_aka_edit, menu_aka_delete}, {key_esc, key_esc}, {},
       {}},
      {"no live AKA: the list says so, edit shows nothing",
       [](Editors& t) { ASSERT_EQ(aka_delete(t.state.store, 1), 1); }, {menu_aka_list, menu_aka_edit}, {key_enter},
       {msg(0xE010)}, {}},
      {"delete: Enter ignored, N, Esc, then y", [](Editors& t) { t.aka(2); },
       {menu_aka_delete, menu_aka_delete, menu_aka_delete},
       std::vector<int>{key_down, key_enter, key_enter, key_from_char('n'), key_down, key_enter, key_esc, key_down,
                        key_enter, key_from_char('y')},
       {msg(0xE022), msg(0xE022), msg(0xE022), msg(0xE023)},
       {{"AKAS.DAT", akas_gold(2, {aka1, aka_gold(2, 2, 250, 2, 0, 0, 1)})}},
       [](Editors& t) { EXPECT_EQ(t.debug_count(0xED19), 2) << t.log(); }},
      {"delete an AKA that a node and the New Node Defaults name",
       [](Editors& t) {
         // The argument is the node in the address, 2:250/2. The record number is also 2, but only
         // because begin has already made AKA 1.
         t.aka(2);
         // First use of AKA 2: a node record whose address is 2:250/5 and whose AKA field is 2.
         t.node(5, 2);
         // Second use, set in the configuration in memory. The refusal has to report both.
         t.state.store.cfg.config.set_new_node_aka(2);
       },
       {menu_aka_delete}, {key_down, key_enter, key_enter}, refused, {}},
      {"delete when NODES.DAT cannot be read: refused, the file named", [](Editors& t) { t.aka(2); },
       {menu_aka_delete}, {key_down, key_enter, key_enter}, {fmt(msg(0xE070), nodes_dat)}, {}, nullptr, {},
       IoOp::read, "NODES.DAT"},
      {"add after deleting an AKA that nothing names: its number again",
       [](Editors& t) {
         // Deleting AKA 2 leaves a gap before AKA 3, and the add must fill it: 3:3/3 becomes
         // number 2 and the count stays 3. Without AKA 3 behind it, the row could not tell a
         // reused gap from an append.
         t.aka(2);
         t.aka(3);
       },
       {menu_aka_delete, menu_aka_add},
       std::vector<int>{key_down, key_enter, key_from_char('y')} + typed("3:3/3") + std::vector<int>{key_f10},
       {msg(0xE022), msg(0xE023), msg(0xE024)},
       {{"AKAS.DAT", akas_gold(3, {aka1, aka_gold(2, 3, 3, 3, 0), aka_gold(3, 2, 250, 3, 0)})}}},
      {"edit: the outcome in the done window", [](Editors& t) { t.aka(2); }, {menu_aka_edit},
       {key_down, key_enter, key_tab, key_from_char('y'), key_f10}, {msg(0xE024)},
       {{"AKAS.DAT", akas_gold(2, {aka1, aka_gold(2, 2, 250, 2, 0, 1)})}}},
      {"edit with AKAS.DAT write failing", [](Editors& t) { t.aka(2); }, {menu_aka_edit},
       std::vector<int>{key_down, key_enter} + typed("2:250/9") + std::vector<int>{key_f10, key_enter}, {msg(0xE076)}, {},
       nullptr, {}, IoOp::write, "AKAS.DAT"},
  };
  // play starts each row with begin, which makes the record files anew, so rows do not depend on
  // each other or on their order.
  for (const Row& r : rows) play(r);
}

// The form opens on the address; one Tab reaches the password, three the type, five the Aka and
// six the byte count. Digits typed over the Aka do not count: 77 leaves 1, while F2 and a pick
// store 2. Inserting a field in the form shifts the tabs() counts here.
TEST_F(Editors, Feeds) {
  // Feed 1 as stored by rows that leave the address at zero. Password, name and bytes stay zero
  // unless a row builds its record by hand.
  auto feed_gold = [](unsigned aka, unsigned flags, unsigned type) {
    return record64(1, 0, 0, 0, 0, aka).u16(feed_flags, flags).u16(feed_type, type).str();
  };
  // An add writes both the data file and its index, so both are listed; play holds a file missing
  // from the map to its earlier bytes.
  auto feeds = [](const std::string& record) {
    return std::map<std::string, std::string>{{"FEEDS.DAT", header64(1) + record},
                                              {"FEEDS.IDX", address_entry_bytes(1, 64, 0, 0, 0, 0)}};
  };
  // From offset 26, 25 characters reach offset 50 and leave byte 51 zero before the byte count at
  // 52. The form shows only 24 of them, so an edit that saved the shown text would lose the last
  // letter.
  const std::string name25(25, 'M');
  // Feed 1 at 1:1/1 after an edit. Flags and type are zero because t.feed does not set them. Rows
  // using it list FEEDS.DAT alone: the address does not change, so the index must stay as it was.
  auto stored_feed = [&](uint32_t bytes, const std::string& password, unsigned aka) {
    return header64(1) + record64(1, 1, 1, 1, 0, aka).text(feed_password, password).text(feed_name, name25)
                             .u32(feed_bytes, bytes).str();
  };
  const std::string idx = dir / "FEEDS.IDX";
  Row rows[] = {
      {"add unchanged: flags N and I", nullptr, {menu_feed_add}, {key_f10}, {msg(0xE024)}, feeds(feed_gold(1, 0x81, 0)),
       [](Editors& t) { EXPECT_FALSE(t.state.config_modified); }},
      {"an address typed over the zero address replaces it", nullptr, {menu_feed_add},
       typed("21:1/1") + std::vector<int>{key_f10}, {msg(0xE024)},
       {{"FEEDS.DAT", header64(1) + record64(1, 21, 1, 1, 0, 1).u16(feed_flags, 0x81).str()},
        {"FEEDS.IDX", address_entry_bytes(1, 64, 21, 1, 1, 0)}}},
      {"type 7 is stored as 0", nullptr, {menu_feed_add}, tabs(3) + typed("7") + std::vector<int>{key_f10},
       {msg(0xE024)}, feeds(feed_gold(1, 0x81, 0))},
      {"type 3 as typed", nullptr, {menu_feed_add}, tabs(3) + typed("3") + std::vector<int>{key_f10}, {msg(0xE024)},
       feeds(feed_gold(1, 0x81, 3))},
      {"Aka digits retyped give way", [](Editors& t) { t.aka(2); }, {menu_feed_add},
       tabs(5) + typed("77") + std::vector<int>{key_f10}, {msg(0xE024)}, feeds(feed_gold(1, 0x81, 0))},
      {"F2 and a pick", [](Editors& t) { t.aka(2); }, {menu_feed_add},
       tabs(5) + std::vector<int>{key_f2, key_down, key_enter, key_f10}, {msg(0xE024)}, feeds(feed_gold(2, 0x81, 0))},
      {"F2 and Esc keeps the number", [](Editors& t) { t.aka(2); }, {menu_feed_add},
       tabs(5) + std::vector<int>{key_f2, key_down, key_esc, key_f10}, {msg(0xE024)}, feeds(feed_gold(1, 0x81, 0))},
      {"bytes above 32 bits refused in the field", nullptr, {menu_feed_add},
       tabs(6) + typed("4294967296") + std::vector<int>{key_f10, key_enter, key_end, key_backspace, key_backspace} +
           typed("95") + std::vector<int>{key_f10},
       {fmt(msg(0xE051), "0", "4294967295"), msg(0xE024)},
       feeds(Bytes(64).u16(0, 1).u16(10, 1).u16(feed_flags, 0x81).u32(feed_bytes, 0xFFFFFFFF).str())},
      {"edit: an Aka of 0 passed through becomes 1", [&](Editors& t) { t.feed(1, 0, 0, "", name25); },
       {menu_feed_edit}, std::vector<int>{key_enter} + tabs(6) + std::vector<int>{key_f10}, {msg(0xE024)},
       {{"FEEDS.DAT", stored_feed(0, "", 1)}}},
      {"edit while 500 bytes are added: they stay; a long name stays whole",
       [&](Editors& t) { t.feed(1, 1, 3000000000u, "PW", name25); }, {menu_feed_edit},
       std::vector<int>{key_enter, key_tab} + typed("NEW") + std::vector<int>{key_f10}, {msg(0xE024)},
       {{"FEEDS.DAT", stored_feed(3000000500u, "NEW", 1)}},
       [](Editors& t) {
         // Bytes at row 4, column 39 of the form window (7, 5): unsigned.
         EXPECT_EQ(t.be->screen_at_key(1).text(12, 45, 11), "3000000000 ");
         // The name stands at row 2, column 17 of the form, counted as above: 7 + 1 + 2 = 10 and 5
         // + 1 + 17 = 23. The blank after the 24 letters shows that the 25th is cut on the screen
         // but, by the expected file, not in the record.
         EXPECT_EQ(t.be->screen_at_key(1).text(10, 23, 25), std::string(24, 'M') + " ");
       },
       {{1, [](Editors& t) {
          // Runs before key 1, when Enter has already opened the form with 3000000000 in it. The
          // record changes on disk behind the form, and saving must take the typed password but
          // keep the new count, 3000000500.
          feed_record r;
          ASSERT_EQ(feed_read(t.state.store, &r, 1), lookup_status::found);
          r.set_bytes(r.bytes() + 500);
          ASSERT_EQ(feed_update(t.state.store, &r), 1);
        }}}},
      {"add with a live feed's address: refused, the form shown again", [](Editors& t) { t.feed(1); },
       {menu_feed_add}, typed("1:1/1") + std::vector<int>{key_f10, key_enter, key_esc},
       {fmt(msg(0xE0D1), 1u, "1:1/1.0")}, {}},
      {"delete while an area names it", [](Editors& t) { t.area("ONE", t.feed(1)); }, {menu_feed_delete},
       {key_enter, key_enter},
       std::vector<std::string>{fmt(msg(0xE074), 1u, 1u)} + lines_of(msg(0xE075)), {}},
      {"Esc in the list", [](Editors& t) { t.feed(1); }, {menu_feed_edit, menu_feed_delete}, {key_esc, key_esc}, {},
       {}},
      {"no feed", nullptr, {menu_feed_edit, menu_feed_delete}, {key_enter, key_enter}, {msg(0xE027), msg(0xE027)},
       {}},
      {"FEEDS.IDX unreadable", [](Editors& t) { t.feed(1); }, {menu_feed_edit}, {key_enter}, {fmt(msg(0xE070), idx)},
       {}, nullptr, {}, IoOp::read, "FEEDS.IDX"},
      {"add failing", nullptr, {menu_feed_add}, {key_f10, key_enter}, {msg(0xE030)}, {}, nullptr, {}, IoOp::write,
       "FEEDS.DAT"},
      {"update failing", [](Editors& t) { t.feed(1); }, {menu_feed_edit},
       std::vector<int>{key_enter, key_tab} + typed("X") + std::vector<int>{key_f10, key_enter}, {msg(0xE031)}, {},
       nullptr, {}, IoOp::write, "FEEDS.DAT"},
      {"delete failing", [](Editors& t) { t.feed(1); }, {menu_feed_delete}, {key_enter, key_from_char('y'), key_enter},
       {msg(0xE022), msg(0xE032)}, {}, nullptr, {}, IoOp::write, "FEEDS.DAT"},
  };
  // play sets a row's fault only after the records are made and clears it before reading the files
  // back, so the fault hits the editor alone. The failing rows expect the message and unchanged
  // files.
  for (const Row& r : rows) play(r);
}

// One Tab reaches the password, two the sysop and five the level. Typing overwrites: JOE over
// SYSOP gives JOEOP, which is why two Deletes follow, and the five digits of 00010 replace 70000
// one for one and store 10.
TEST_F(Editors, Nodes) {
  // Node 1 as an add stores it with the address left at zero. The sysop is expected although no
  // key types it, so the form must supply SYSOP itself.
  auto node_gold = [](unsigned aka, unsigned level, unsigned flags, unsigned send_tic) {
    return record64(1, 0, 0, 0, 0, aka).u16(node_level, level).u16(node_flags, flags).u8(node_send_tic, send_tic)
        .text(node_sysop, "SYSOP").str();
  };
  // As with feeds, an add changes data and index together.
  auto nodes = [](const std::string& record) {
    return std::map<std::string, std::string>{{"NODES.DAT", header64(1) + record},
                                              {"NODES.IDX", address_entry_bytes(1, 64, 0, 0, 0, 0)}};
  };
  // Node 1 at 2:250/5 as t.node makes it, with the password and sysop an edit should leave. The
  // address is the same, so rows using it do not list NODES.IDX.
  auto stored_node = [](const std::string& password, const std::string& sysop) {
    return header64(1) + record64(1, 2, 250, 5, 0, 1).text(node_password, password).text(node_sysop, sysop).str();
  };
  // Used before key 1, while the form is open and still holds OLD. If the password field is left
  // alone, the file's NETPW must survive the save; if it is retyped, the typed MINE wins.
  auto netmail_password = [](Editors& t) {
    node_record r;
    // A failed ASSERT returns from this lambda only; play goes on, and its file comparison then
    // fails too.
    ASSERT_EQ(node_read(t.state.store, &r, 1), lookup_status::found);
    r.set_password("NETPW");
    ASSERT_EQ(node_update(t.state.store, &r), 1);
  };
  Row rows[] = {
      {"add with the New Node Defaults as they stand in memory",
       [](Editors& t) {
         // Makes number 2 a live AKA before the defaults name it.
         t.aka(2);
         auto& c = t.state.store.cfg.config;
         // These four values differ from what a fresh configuration gives, which the next row
         // shows as AKA 1 and zeros. They are set in memory only, so the form must read them from
         // there.
         c.set_new_node_flags(0x046);
         c.set_new_node_aka(2);
         c.set_new_node_level(70);
         c.set_new_node_send_tic(1);
       },
       {menu_node_add}, {key_f10}, {msg(0xE024)}, nodes(node_gold(2, 70, 0x046, 1)),
       [](Editors& t) { EXPECT_FALSE(t.state.config_modified); }},
      {"add from a fresh configuration: AKA 1, never 0", nullptr, {menu_node_add}, {key_f10}, {msg(0xE024)},
       nodes(node_gold(1, 0, 0, 0))},
      {"level 70000 refused in the field", nullptr, {menu_node_add},
       tabs(5) + std::vector<int>{key_home} + typed("70000") +
           std::vector<int>{key_delete, key_f10, key_enter, key_home} + typed("00010") + std::vector<int>{key_f10},
       {fmt(msg(0xE051), "0", "65535"), msg(0xE024)}, nodes(node_gold(1, 10, 0, 0))},
      {"edit, F10 at once: the record stays as the file holds it",
       [](Editors& t) {
         // A record with values the form could damage merely by being opened and saved. The row's
         // empty file map demands that every byte survives.
         node_record r;
         r.set_address({2, 250, 5, 0});
         // Flags rebuilt from the letters on the form would lose this bit.
         r.set_flags(0x008);  // a bit without a letter
         // This is 2147483648, one more than a signed 32-bit number can hold; the check expects it
         // on the form without a minus sign.
         r.set_bytes(0x80000000u);
         r.set_sysop(std::string(24, 'S'));
         ASSERT_EQ(node_add(t.state.store, &r), 1);
       },
       {menu_node_edit}, {key_enter, key_f10}, {msg(0xE024)}, {},
       [](Editors& t) { EXPECT_EQ(t.be->screen_at_key(1).text(12, 45, 11), "2147483648 "); }},
      {"edit while a password arrives by netmail: kept", [](Editors& t) { t.node(5, 1, "OLD"); }, {menu_node_edit},
       std::vector<int>{key_enter} + tabs(2) + typed("JOE") + std::vector<int>{key_delete, key_delete, key_f10},
       {msg(0xE024)}, {{"NODES.DAT", stored_node("NETPW", "JOE")}}, nullptr, {{1, netmail_password}}},
      {"edit while a password arrives by netmail: retyped", [](Editors& t) { t.node(5, 1, "OLD"); }, {menu_node_edit},
       std::vector<int>{key_enter, key_tab} + typed("MINE") + std::vector<int>{key_f10}, {msg(0xE024)},
       {{"NODES.DAT", stored_node("MINE", "SYSOP")}}, nullptr, {{1, netmail_password}}},
      {"delete, then add: the same number, without the old node's links",
       [](Editors& t) { ASSERT_EQ(drops_add(t.state.store, {t.area("ONE")}, {t.node(5)}), 1); },
       {menu_node_delete, menu_node_add, menu_drops_list},
       {key_enter, key_from_char('y'), key_f10, key_enter, key_enter},
       {msg(0xE022), msg(0xE023), msg(0xE024), msg(0xE10B)},
       {{"NODES.DAT", header64(1) + node_gold(1, 0, 0, 0)},
        {"NODES.IDX", address_entry_bytes(1, 64, 0, 0, 0, 0)},
        {"DROPS.DAT", drops_gold({block_gold(1, {})})}}},
      // The processor finds a node by the first live record of its address,
      // and sends an area's files to every record linked: a second node of
      // one address would get them twice.
      {"add with a live node's address: refused, the form shown again", [](Editors& t) { t.node(5); },
       {menu_node_add}, typed("2:250/5") + std::vector<int>{key_f10, key_enter, key_esc},
       {fmt(msg(0xE0D0), 1u, "2:250/5.0")}, {}},
      {"edit to another live node's address: refused; its own address kept",
       [](Editors& t) {
         // These become nodes 1 and 2. The first edit tries to give node 2 the address of node 1
         // and is refused with that number in the message. The second changes only node 2's
         // password, so the duplicate test must not trip over the record's own address.
         t.node(5);
         t.node(6);
       },
       {menu_node_edit, menu_node_edit},
       std::vector<int>{key_down, key_enter} + typed("2:250/5") +
           std::vector<int>{key_f10, key_enter, key_esc, key_down, key_enter, key_tab} + typed("PW") +
           std::vector<int>{key_f10},
       {fmt(msg(0xE0D0), 1u, "2:250/5.0"), msg(0xE024)},
       {{"NODES.DAT", header64(2) + record64(1, 2, 250, 5, 0, 1).text(node_sysop, "SYSOP").str() +
                          record64(2, 2, 250, 6, 0, 1).text(node_password, "PW").text(node_sysop, "SYSOP").str()}}},
      {"a deleted node's address may be taken again",
       [](Editors& t) { ASSERT_EQ(node_delete(t.state.store, t.node(5)), 1); }, {menu_node_add},
       typed("2:250/5") + std::vector<int>{key_f10}, {msg(0xE024)},
       {{"NODES.DAT", header64(1) + record64(1, 2, 250, 5, 0, 1).text(node_sysop, "SYSOP").str()},
        {"NODES.IDX", address_entry_bytes(1, 64, 2, 250, 5, 0)}}},
      {"Esc in the list", [](Editors& t) { t.node(5); }, {menu_node_edit, menu_node_delete}, {key_esc, key_esc}, {},
       {}},
      {"no node", nullptr, {menu_node_edit, menu_node_delete}, {key_enter, key_enter}, {msg(0xE034), msg(0xE034)},
       {}},
  };
  for (const Row& r : rows) play(r);

  // Tagging order, not list order.
  begin({key_end, space, key_home, space, space, key_enter});
  // Added after begin, which would have removed them, and before the list opens. They get the
  // numbers 1, 2 and 3.
  node(1);
  node(2);
  node(3);
  // Space tags a line and moves down. End and Space tag 3, then Home and two Spaces tag 1 and 2,
  // so the result is 3, 1, 2.
  EXPECT_EQ(node_pick_multi(state), (std::vector<uint16_t>{3, 1, 2}));
  // Enter ended the list; the flag would tell the caller of an Esc.
  EXPECT_FALSE(state.node_pick_flags.escaped);
}

// The link editor asks for areas first and then for nodes, each list ended by Enter. Esc in either
// list shows no window and changes nothing.
TEST_F(Editors, Links) {
  // Areas ONE and THREE with a link block, TWO without; nodes 1 and 2;
  // node 1 linked to ONE.
  auto three_areas = [](Editors& t) {
    // Areas are numbered 1 to 3 as added; links use these numbers, not the tags.
    t.area("ONE");
    t.area("TWO", 0, false);
    t.area("THREE");
    // Addresses 2:250/10 and 2:250/20, but node numbers 1 and 2, which are what DROPS.DAT holds.
    t.node(10);
    t.node(20);
    ASSERT_EQ(drops_add(t.state.store, {1}, {1}), 1);
  };
  // Every area linked to both nodes. The block for area 2 is added last, so the file order is 1,
  // 3, 2, as in the expected bytes.
  auto all_linked = [&](Editors& t) {
    three_areas(t);
    ASSERT_EQ(drop_block_add(t.state.store, 2), 1);
    ASSERT_EQ(drops_add(t.state.store, {1, 2, 3}, {1, 2}), 1);
  };
  // The counts are of areas and nodes tagged, not of links changed: deleting an absent link still
  // reports 1 and 1 while DROPS.DAT stays the same.
  auto counts = [](unsigned areas, unsigned nodes) { return fmt(msg(0xE078), areas, nodes); };
  Row rows[] = {
      {"three areas, one without a block, and two nodes: six links, none twice", three_areas, {menu_drops_add},
       {space, space, space, key_enter, space, space, key_enter}, {msg(0xE10D), msg(0xE024), counts(3, 2)},
       {{"DROPS.DAT", drops_gold({block_gold(1, {1, 2}), block_gold(3, {1, 2}), block_gold(2, {1, 2})})}}},
      {"delete links", all_linked, {menu_drops_delete}, {space, space, key_enter, space, key_enter},
       {msg(0xE10D), msg(0xE023), counts(2, 1)},
       {{"DROPS.DAT", drops_gold({block_gold(1, {2}), block_gold(3, {1, 2}), block_gold(2, {2})})}}},
      {"delete absent links", three_areas, {menu_drops_delete}, {space, key_enter, key_down, space, key_enter},
       {msg(0xE10D), msg(0xE023), counts(1, 1)}, {}},
      {"nothing tagged: no area, no node", three_areas, {menu_drops_add, menu_drops_add},
       {key_enter, key_enter, space, key_enter, key_enter, key_enter}, {msg(0xE041), msg(0xE10C)}, {}},
      {"Esc in the area list, in the node list", three_areas, {menu_drops_add, menu_drops_delete},
       {key_esc, space, key_enter, key_esc}, {}, {}},
      {"list: no block", three_areas, {menu_drops_list}, {key_down, key_enter, key_enter}, {msg(0xE10A)}, {}},
      {"list: an empty block", three_areas, {menu_drops_list}, {key_end, key_enter, key_enter}, {msg(0xE10B)}, {}},
      {"list: deleted and unindexed nodes left out, NODES.IDX order",
       [](Editors& t) {
         t.area("ONE");
         t.node(10);
         t.node(20);
         t.node(30);
         // Node number 9 does not exist, and the links are given out of order, so the list must
         // skip the one and sort the others by the index.
         ASSERT_EQ(drops_add(t.state.store, {1}, {3, 1, 2, 9}), 1);
         ASSERT_EQ(node_delete(t.state.store, 2), 1);
       },
       {menu_drops_list}, {key_enter, key_esc}, {}, {},
       [](Editors& t) {
         const screen_grid& g = t.be->screen_at_key(1);
         EXPECT_EQ(g.text(8, 11, 11), "2:250/10.0 ");
         EXPECT_EQ(g.text(9, 11, 11), "2:250/30.0 ");
         // A blank third line proves that neither the deleted node 2 nor the unknown 9 got a line.
         EXPECT_EQ(g.text(10, 11, 11), std::string(11, ' '));
         EXPECT_NE(g.text(7, 10, 61).find(msg(0xEF2E)), std::string::npos);
       }},
      {"list: only a deleted node linked",
       [](Editors& t) {
         ASSERT_EQ(drops_add(t.state.store, {t.area("ONE")}, {t.node(10)}), 1);
         // The area's only link now leads to a deleted node, and the list must give the same
         // message as for an empty block.
         ASSERT_EQ(node_delete(t.state.store, 1), 1);
       },
       {menu_drops_list}, {key_enter, key_enter}, {msg(0xE10B)}, {}},
      {"list: DROPS.DAT unreadable", three_areas, {menu_drops_list}, {key_enter, key_enter},
       {fmt(msg(0xE070), dir / "DROPS.DAT")}, {}, nullptr, {}, IoOp::read, "DROPS.DAT"},
      {"DROPS.DAT rewrite failing", three_areas, {menu_drops_add},
       {space, key_enter, key_down, space, key_enter, key_enter},
       {msg(0xE10D), msg(0xE077)}, {}, nullptr, {}, IoOp::rename, "DROPS.DAT"},
  };
  // In the last row the tags are area 1 and node 2, a link not yet there, so a rewrite is really
  // needed. Its rename fails, and DROPS.DAT must keep its old bytes.
  for (const Row& r : rows) play(r);
}

}  // namespace
}  // namespace tv
