// The area editor, the re-assignment and the NA-import form key by key on
// the scripted backend, over record files made through the store in a
// program directory: each row gives the keys, the windows' lines and the
// bytes of AREAS.DAT, AREAS.IDX and DROPS.DAT after, built from the
// record tables.
#include <gtest/gtest.h>

#include "manager/area_editor.h"
#include "manager/feed_editor.h"
#include "manager/na_form.h"
#include "manager/reassign.h"
#include "tests/manager/editor_fixture.h"
#include "tests/support/fsxnet.h"

namespace tv {
namespace {

using namespace editor_test;

// area_record (384 bytes) at the offsets of its table, and its
// area_index_entry (32 bytes).
struct area_gold {
  uint32_t number = 0;
  std::string tag, desc, pw;
  unsigned level = 0, feed = 0, group = 0;
  std::string dir, list, msg, to;
  unsigned is_private = 0, echoed = 0;
  uint32_t bytes = 0;
  unsigned active = 0, hatch = 0, passthru = 0, aka = 0, deleted = 0, no_downlinks = 0;

  // The fields lie packed, without padding: level stands at the odd offset 95 and the 32-bit byte
  // count at 327. The room of a text is the gap to the next offset less its terminator, so tag (4
  // to 19) holds 15 characters and dir (101 to 166) holds 65.
  std::string record() const {
    return Bytes(384).u32(0, number).text(4, tag).text(20, desc).text(86, pw).u16(95, level).u16(97, feed)
        .u16(99, group).text(101, dir).text(167, list).text(233, msg).text(299, to).u8(325, is_private)
        .u8(326, echoed).u32(327, bytes).u8(331, active).u8(332, hatch).u8(333, passthru).u16(334, aka)
        .u8(336, deleted).u8(337, no_downlinks);
  }
  // The offset points at the area's record behind the 16-byte header: area 1 at 16, area 2 at 400,
  // area 3 at 784. This assumes that area n sits in slot n. The deleted flag is repeated here, so
  // a deletion has to show in both files.
  std::string entry() const {
    return Bytes(32).u32(0, number).text(4, tag).u16(20, level).u16(22, feed).u16(24, group)
        .u32(26, 16 + 384 * (number - 1)).u8(30, deleted);
  }
};

// A new area as the form's defaults give it (fresh configuration).
area_gold fresh(uint32_t number, const std::string& tag) {
  area_gold a;
  a.number = number;
  a.tag = tag;
  a.group = 1;
  a.to = "ALL";
  a.active = 1;
  a.aka = 1;
  return a;
}
// An area as Editors::area makes it through the store.
area_gold stored(uint32_t number, const std::string& tag, unsigned feed = 0) {
  // Group, AKA, active and `to` stay zero or empty here, unlike in fresh, because the store adds
  // the record without the form's defaults. An edit that slipped those defaults into such an area
  // would change the bytes.
  area_gold a;
  a.number = number;
  a.tag = tag;
  a.feed = feed;
  return a;
}

// AREAS.DAT and AREAS.IDX of `areas`, in slot and index order, and the
// header count.
std::map<std::string, std::string> areas_gold(uint32_t count, const std::vector<area_gold>& areas) {
  // The areas must come in order of number, from 1 and without gaps: entry() derives each offset
  // from the number, not from the place in the list.
  std::string dat = test::header16(count), idx;
  for (const area_gold& a : areas) {
    dat += a.record();
    idx += a.entry();
  }
  return {{"AREAS.DAT", dat}, {"AREAS.IDX", idx}};
}
std::map<std::string, std::string> with(std::map<std::string, std::string> files, const std::string& name,
                                        const std::string& bytes) {
  // The map is this function's own copy, and bytes already under the name are replaced, so calls
  // can be nested to add one file after another.
  files[name] = bytes;
  return files;
}
std::string empty_blocks(uint32_t from, uint32_t to) {
  std::vector<std::string> blocks;
  for (uint32_t n = from; n <= to; ++n) blocks.push_back(block_gold(n, {}));
  return drops_gold(blocks);
}

std::vector<int> seq(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The BBS's conference files for the look-up: PCBOARD.DAT in pcb/, named
// by the configuration, whose line 31 names pcb/CNAMES. Conference k has
// its directory, list and message base; conference 1 no message base,
// conference 2 a directory of 70 characters.
const std::string long_dir = "C:\\" + std::string(63, 'D') + "\\FILES";
void conferences(Editors& t) {
  test::make_dirs(t.dir / "pcb");
  std::string pcb;
  for (int i = 1; i <= 46; ++i) pcb += (i == 31 ? t.dir / "pcb/CNAMES" : fmt("line %d", i)) + "\r\n";
  test::write_file(t.dir / "pcb/PCBOARD.DAT", pcb);
  // The file opens with a 2-byte word holding 548, the size of each record after it, so conference
  // k starts at 2 + 548 * k, conference 2 at 1098.
  std::string conf = Bytes(2).u16(0, 548), add;
  for (int k = 0; k < 3; ++k) {
    Bytes r(548);
    r.text(0, fmt("CONF%d", k)).text(156, fmt("C:\\PCB\\DIR%d", k));
    r.text(185, k == 2 ? long_dir : fmt("C:\\PCB\\FILES%d\\", k));
    if (k != 1) r.text(27, fmt("C:\\PCB\\MSGS%d", k));
    conf += r.str();
    add += std::string(256, '\0');
  }
  test::write_file(t.dir / "pcb/CNAMES.@@@", conf);
  test::write_file(t.dir / "pcb/CNAMES.ADD", add);
  t.state.store.cfg.config.set_pcboard_dat_path(t.dir / "pcb/PCBOARD.DAT");
  // Both are put back to their initial state, so a look-up starts from the files just written and
  // not from what an earlier row left in the state.
  t.state.pcboard = pcboard_location{};
  t.state.cnames = conference_files{};
}
std::vector<int> conference(int k) { return seq({{key_f2}, typed(std::to_string(k)), {key_enter}}); }

class AreaEditors : public Editors {};

TEST_F(AreaEditors, AddEditDelete) {
  const std::string desc = "Files of mine";
  auto with_feed = [](uint32_t number, const std::string& tag, unsigned feed, unsigned aka = 1) {
    area_gold a = fresh(number, tag);
    a.feed = feed;
    a.aka = aka;
    return a;
  };
  // `msg_kept` is for a conference with no message base: MsgFile must then still hold the KEPT
  // that was typed before the look-up.
  auto conf_area = [&](int k, bool msg_kept) {
    area_gold a = fresh(1, "ONE");
    a.dir = fmt("C:\\PCB\\FILES%d\\", k);
    a.list = fmt("C:\\PCB\\DIR%d", k);
    a.msg = msg_kept ? "KEPT" : fmt("C:\\PCB\\MSGS%d", k);
    return a;
  };
  auto two_feeds = [](Editors& t) {
    t.feed(1);
    t.feed(2);
  };
  // Plays the processor adding to the byte count while the form is open: it reads the record
  // afresh, adds 500 and updates it through the store.
  auto bytes_added = [](Editors& t) {
    area_record r;
    ASSERT_EQ(area_read(t.state.store, &r, 1), lookup_status::found);
    r.set_bytes(r.bytes() + 500);
    ASSERT_EQ(area_update(t.state.store, &r), 1);
  };
  // The form opened on 1000 bytes and 500 were added behind it, so 1500 is expected beside the new
  // description; a save that wrote the form's own copy back would leave 1000.
  area_gold edited = stored(1, "ONE");
  edited.desc = "NEW";
  edited.bytes = 1500;
  const std::string dat = dir / "DROPS.DAT", idx_path = dir / "AREAS.IDX";
  // A row gives its name, the set-up, the menu functions run in turn, the keys, the window lines
  // and the files after; then, where needed, a check, functions run at a given key, and the
  // operation to fail with its file. Tabs count from Name: 1 is Desc, 3 the level, 5 Feed, 6 Aka,
  // 11 DOSDir, 12 BBSDir and 13 MsgFile.
  Row rows[] = {
      {"add, F10 in Name: the defaults, AKA 1 for new_node_aka 0, an empty link block", nullptr, {menu_area_add},
       seq({typed("one"), {key_f10}}), {msg(0xE024)},
       with(areas_gold(1, {fresh(1, "ONE")}), "DROPS.DAT", empty_blocks(1, 1)),
       [](Editors& t) { EXPECT_EQ(t.debug_count(0xED11), 1); }},
      {"add from the New Node Defaults' level and AKA",
       [](Editors& t) {
         t.state.store.cfg.config.set_new_node_level(20);
         t.state.store.cfg.config.set_new_node_aka(2);
       },
       {menu_area_add}, seq({typed("ONE"), {key_f10}}), {msg(0xE024)},
       with(areas_gold(1, {[] {
              area_gold a = fresh(1, "ONE");
              a.level = 20;
              a.aka = 2;
              return a;
            }()}),
            "DROPS.DAT", empty_blocks(1, 1))},
      {"F2 in Feed and a pick", two_feeds, {menu_area_add},
       seq({typed("ONE"), tabs(5), {key_f2, key_down, key_enter, key_f10}}), {msg(0xE024)},
       with(areas_gold(1, {with_feed(1, "ONE", 2)}), "DROPS.DAT", empty_blocks(1, 1))},
      {"edit: F2 in Feed and Esc takes the feed away",
       [](Editors& t) {
         // The area starts with feed 1, so the 0 in the expected record comes from Esc in the feed
         // list. In the Aka list of the next row Esc leaves the value alone.
         t.feed(1);
         t.area("ONE", 1);
       },
       {menu_area_edit}, seq({{key_enter}, tabs(5), {key_f2, key_esc, key_f10}}), {msg(0xE024)},
       areas_gold(1, {stored(1, "ONE")})},
      {"F2 in Aka and Esc keeps it; digits typed into Aka and Feed give way", two_feeds,
       {menu_area_add},
       seq({typed("ONE"), tabs(5), typed("7"), {key_tab}, typed("9"), {key_f2, key_esc, key_f10}}),
       {msg(0xE024)}, with(areas_gold(1, {fresh(1, "ONE")}), "DROPS.DAT", empty_blocks(1, 1))},
      {"F2 in BBSDir and conference 0 fills the three fields", conferences, {menu_area_add},
       seq({typed("ONE"), tabs(12), conference(0), {key_f10}}), {msg(0xE024)},
       with(areas_gold(1, {conf_area(0, false)}), "DROPS.DAT", empty_blocks(1, 1))},
      {"a conference without a message base leaves MsgFile", conferences, {menu_area_add},
       seq({typed("ONE"), tabs(13), typed("KEPT"), {key_shift_tab}, conference(1), {key_f10}}), {msg(0xE024)},
       with(areas_gold(1, {conf_area(1, true)}), "DROPS.DAT", empty_blocks(1, 1))},
      {"a conference directory longer than DOSDir leaves it", conferences, {menu_area_add},
       seq({typed("ONE"), tabs(11), typed("/srv/a"), conference(2), {key_f10}}), {msg(0xE024)},
       with(areas_gold(1, {[] {
              // The conference's directory does not fit, so the typed /srv/a stays and gets its
              // closing slash, while the list and the message base are still taken from the
              // conference.
              area_gold a = fresh(1, "ONE");
              a.dir = "/srv/a/";
              a.list = "C:\\PCB\\DIR2";
              a.msg = "C:\\PCB\\MSGS2";
              return a;
            }()}),
            "DROPS.DAT", empty_blocks(1, 1)),
       [](Editors& t) { EXPECT_NE(t.log().find("Conference 2: \"" + long_dir + "\" is longer"), std::string::npos); }},
      {"level 70000 refused in its field; Desc keeps its case", nullptr, {menu_area_add},
       seq({typed("ONE"), {key_tab}, typed(desc), tabs(2), {key_home}, typed("70000"),
             {key_delete, key_f10, key_enter, key_home}, typed("00010"), {key_f10}}),
       {fmt(msg(0xE051), "0", "65535"), msg(0xE024)},
       with(areas_gold(1, {[&] {
              // 70000 is above 65535, so the first F10 brings up the range message instead of
              // saving. Enter closes it, and 00010 typed from Home makes the level 10 for the
              // second F10.
              area_gold a = fresh(1, "ONE");
              a.desc = desc;
              a.level = 10;
              return a;
            }()}),
            "DROPS.DAT", empty_blocks(1, 1))},
      {"a live tag in another case refused, the form back with it; a deleted area's tag taken",
       [](Editors& t) {
         // "one" clashes with the live ONE, since case does not count, while "gone" is free
         // because its holder is deleted. The new area takes number 2 again, so the count in the
         // header stays 2.
         t.area("ONE");
         t.area("GONE");
         ASSERT_EQ(area_delete_list(t.state.store, {2}), 1);
         ASSERT_EQ(drop_block_remove_list(t.state.store, {2}), 1);
       },
       {menu_area_add, menu_area_add},
       seq({typed("one"), {key_f10, key_enter, key_esc}, typed("gone"), {key_f10}}),
       {fmt(msg(0xE0B0), 1u, "ONE"), msg(0xE024)},
       with(areas_gold(2, {stored(1, "ONE"), fresh(2, "GONE")}), "DROPS.DAT",
            drops_gold({block_gold(1, {}), block_gold(2, {})})),
       [](Editors& t) { EXPECT_EQ(t.be->screen_at_key(5).text(6, 11, 15), "ONE            "); }},
      {"edit to another live area's tag refused; its own tag retyped",
       [](Editors& t) {
         // The first edit gives area 2 the tag of area 1 and is refused with area 1's number. The
         // second types area 2's own tag again: the check must leave out the area being edited, or
         // that save would be refused too.
         t.area("ONE");
         t.area("TWO");
       },
       {menu_area_edit, menu_area_edit},
       seq({{key_down, key_enter}, typed("ONE"), {key_f10, key_enter, key_esc}, {key_down, key_enter},
             typed("two"), {key_f10}}),
       {fmt(msg(0xE0B0), 1u, "ONE"), msg(0xE024)}, {}},
      {"DOSDir of 65 characters refused in its field", nullptr, {menu_area_add},
       seq({typed("ONE"), tabs(11), typed(std::string(65, 'D')), {key_f10, key_enter, key_esc}}), {msg(0xE0B1)}, {}},
      {"edit while the processor adds Bytes: the count kept",
       [](Editors& t) {
         area_record r;
         r.set_tag("ONE");
         r.set_bytes(1000);
         ASSERT_EQ(area_add(t.state.store, &r), 1u);
       },
       {menu_area_edit}, seq({{key_enter, key_tab}, typed("NEW"), {key_f10}}), {msg(0xE024)},
       areas_gold(1, {edited}), nullptr, {{1, bytes_added}}},
      {"delete three tagged: Enter ignored, N, Esc, then y",
       [](Editors& t) {
         t.area("ONE");
         t.area("TWO");
         t.area("THREE");
         ASSERT_EQ(drops_add(t.state.store, {1, 3}, {t.node(5)}), 1);
       },
       {menu_area_delete, menu_area_delete, menu_area_delete},
       seq({{space, space, space, key_enter, key_enter, key_from_char('n')}, {space, space, space, key_enter, key_esc},
             {space, space, space, key_enter, key_from_char('y')}}),
       {msg(0xE022), msg(0xE022), msg(0xE022), msg(0xE023)},
       with(areas_gold(3, {[] { auto a = stored(1, "ONE"); a.deleted = 1; return a; }(),
                           [] { auto a = stored(2, "TWO"); a.deleted = 1; return a; }(),
                           [] { auto a = stored(3, "THREE"); a.deleted = 1; return a; }()}),
            "DROPS.DAT", drops_gold({})),
       [](Editors& t) {
         // Of the three tries n and Esc are refusals and y deletes: hence two of these debug lines
         // and, below, one log line with the three numbers together.
         EXPECT_EQ(t.debug_count(0xED19), 2);
         EXPECT_NE(t.log().find(msg(0xED18) + " 1 2 3\r\n"), std::string::npos) << t.log();
       }},
      {"nothing tagged; only deleted areas in delete and edit",
       [](Editors& t) { t.area("ONE"); }, {menu_area_delete, menu_area_delete, menu_area_delete, menu_area_edit},
       {key_enter, key_enter, space, key_enter, key_from_char('y'), key_enter, key_enter},
       {msg(0xE041), msg(0xE022), msg(0xE023), msg(0xE041), msg(0xE041)},
       with(areas_gold(1, {[] { auto a = stored(1, "ONE"); a.deleted = 1; return a; }()}), "DROPS.DAT",
            drops_gold({}))},
      {"delete, then add: the number again, without the old links",
       [](Editors& t) { ASSERT_EQ(drops_add(t.state.store, {t.area("ONE")}, {t.node(5)}), 1); },
       {menu_area_delete, menu_area_add}, seq({{space, key_enter, key_from_char('y')}, typed("TWO"), {key_f10}}),
       {msg(0xE022), msg(0xE023), msg(0xE024)},
       with(areas_gold(1, {fresh(1, "TWO")}), "DROPS.DAT", empty_blocks(1, 1))},
      {"an add into a deleted area's number whose block stayed: its links gone",
       [](Editors& t) {
         // Only the area is deleted here; its block with node 5 stays behind. The new area gets
         // the same number 1, so unless the add empties that block, node 5 would be linked to TWO
         // unasked.
         ASSERT_EQ(drops_add(t.state.store, {t.area("ONE")}, {t.node(5)}), 1);
         ASSERT_EQ(area_delete_list(t.state.store, {1}), 1);
       },
       {menu_area_add}, seq({typed("TWO"), {key_f10}}), {msg(0xE024)},
       with(areas_gold(1, {fresh(1, "TWO")}), "DROPS.DAT", empty_blocks(1, 1))},
      {"a feed an area takes its files from is not deleted until the area is", [](Editors& t) { t.feed(1); },
       {menu_area_add, menu_feed_delete, menu_area_delete, menu_feed_delete},
       seq({typed("ONE"), tabs(5), {key_f2, key_enter, key_f10}, {key_enter, key_enter},
             {space, key_enter, key_from_char('y')}, {key_enter, key_from_char('y')}}),
       std::vector<std::string>{msg(0xE024), fmt(msg(0xE074), 1u, 1u)} + lines_of(msg(0xE075)) +
           std::vector<std::string>{msg(0xE022), msg(0xE023), msg(0xE022), msg(0xE023)},
       with(with(with(areas_gold(1, {[&] { auto a = with_feed(1, "ONE", 1); a.deleted = 1; return a; }()}),
                      "DROPS.DAT", drops_gold({})),
                 "FEEDS.DAT", test::header64(1) + record64(1, 1, 1, 1, 0, 1).u8(deleted_at, 1).str()),
            "FEEDS.IDX", test::address_entry_bytes(1, 64, 1, 1, 1, 0, 1))},
      {"AREAS.IDX unreadable: named, never taken for no area", [](Editors& t) { t.area("ONE"); },
       {menu_area_edit, menu_area_delete, reassign_level}, {key_enter, key_enter, key_enter, key_enter},
       {fmt(msg(0xE070), idx_path), fmt(msg(0xE070), idx_path), fmt(msg(0xE070), idx_path)}, {}, nullptr, {}, IoOp::read,
       "AREAS.IDX"},
      {"add failing", nullptr, {menu_area_add}, seq({typed("ONE"), {key_f10, key_enter}}), {msg(0xE04A)}, {},
       nullptr, {}, IoOp::write, "AREAS.DAT"},
      {"the link block failing after the add", nullptr, {menu_area_add}, seq({typed("ONE"), {key_f10, key_enter}}),
       lines_of(msg(0xE0B3)) + std::vector<std::string>{msg(0xE024)}, areas_gold(1, {fresh(1, "ONE")}), nullptr, {},
       IoOp::write, "DROPS.DAT"},
      {"update failing", [](Editors& t) { t.area("ONE"); }, {menu_area_edit},
       seq({{key_enter, key_tab}, typed("X"), {key_f10, key_enter}}), {msg(0xE04B)}, {}, nullptr, {}, IoOp::write,
       "AREAS.DAT"},
      {"delete failing", [](Editors& t) { t.area("ONE"); }, {menu_area_delete},
       {space, key_enter, key_from_char('y'), key_enter}, {msg(0xE022), msg(0xE04C)}, {}, nullptr, {}, IoOp::write,
       "AREAS.DAT"},
      {"the link blocks' removal failing after the delete", [](Editors& t) { t.area("ONE"); }, {menu_area_delete},
       {space, key_enter, key_from_char('y'), key_enter},
       std::vector<std::string>{msg(0xE022)} + lines_of(msg(0xE0B4)) + std::vector<std::string>{msg(0xE023)},
       areas_gold(1, {[] { auto a = stored(1, "ONE"); a.deleted = 1; return a; }()}),
       [&](Editors& t) {
         // The area is already marked deleted when the rewrite of DROPS.DAT fails at its rename,
         // so the deletion stands and the log names area 1 and the file. The message ends in one
         // LF, and inserting at size() - 1 puts the CR just before it.
         std::string line = fmt(msg(0xEDC5), "1", dat);
         line.insert(line.size() - 1, "\r");  // the log's line end
         EXPECT_NE(t.log().find(line), std::string::npos) << t.log();
       }, {},
       IoOp::rename, "DROPS.DAT"},
  };
  for (const Row& r : rows) play(r);

  // The separator DOSDir gets, by what the text holds.
  struct Dir {
    // A text with a backslash gets a backslash, one with a slash gets a slash, and the D's, which
    // have neither, get a backslash. An empty text and a bare drive stay as typed. The 64 D's
    // become 65 characters, the most the record's field holds, which is why 65 typed ones are
    // refused.
    std::string typed, stored;
  } dirs[] = {{"c:\\files", "c:\\files\\"}, {"/srv/files", "/srv/files/"}, {"", ""}, {"D:", "D:"},
              {std::string(64, 'D'), std::string(64, 'D') + "\\"}};
  for (const Dir& d : dirs) {
    area_gold a = fresh(1, "ONE");
    a.dir = d.stored;
    play({"DOSDir", nullptr, {menu_area_add}, seq({typed("ONE"), tabs(11), typed(d.typed), {key_f10}}),
          {msg(0xE024)}, with(areas_gold(1, {a}), "DROPS.DAT", empty_blocks(1, 1))});
  }
}


// An area of `group` made through the store, with its link block.
uint32_t grouped(Editors& t, const std::string& tag, unsigned group) {
  area_record r;
  r.set_tag(tag);
  r.set_group(static_cast<uint16_t>(group));
  // The link block must carry the number that area_add gives out, so the area has to be added
  // first.
  uint32_t n = area_add(t.state.store, &r);
  drop_block_add(t.state.store, n);
  return n;
}
area_gold in_group(uint32_t number, const std::string& tag, unsigned group, unsigned deleted = 0) {
  area_gold a = stored(number, tag);
  a.group = group;
  a.deleted = deleted;
  return a;
}

TEST_F(AreaEditors, Reassign) {
  const std::string press = " Press any key to continue", looked = " Every area was looked at";
  auto changed = [](const std::string& tag) { return fmt(msg(0xED49), tag).substr(0, fmt(msg(0xED49), tag).size() - 1); };
  auto count = [](uint16_t number, uint32_t n) {
    std::string t = fmt(msg(number), n);
    // Cuts the line ends on both sides: in "\n ab\n" the first other character is at 1 and the
    // last at 3, so 3 - 1 + 1 = 3 characters, " ab", are kept.
    return t.substr(t.find_first_not_of('\n'), t.find_last_not_of('\n') - t.find_first_not_of('\n') + 1);
  };
  // The keys for the choice of way that comes first: the second entry changes areas by their old
  // value, the first one changes tagged areas.
  const std::vector<int> change_one = {key_down, key_enter}, tagged = {key_enter};
  auto abcd = [](Editors& t) {
    for (const char* tag : {"A", "B", "C", "D"}) grouped(t, tag, 0);
  };
  std::string marks(58, '\xFE');
  std::map<std::string, std::string> many;
  {
    std::vector<area_gold> areas;
    for (uint32_t n = 1; n <= 116; ++n) areas.push_back(stored(n, fmt("A%u", n)));
    many = areas_gold(116, areas);
  }
  // AREAS.IDX with area 2 at an offset inside a record (unreadable) and
  // area 3 at the slot of area 4 (read, but its rewrite refused).
  auto damaged_index = [](Editors& t) {
    // 17 is not 16 plus a multiple of 384, so area 2 points inside record 1. Area 3's offset is 16
    // + 384 * 3 = 1168, where D is stored: the read succeeds but brings the record numbered 4,
    // which is why the window shows D and not C as failed.
    test::write_file(t.dir / "AREAS.IDX", stored(1, "A").entry() + Bytes(32).u32(0, 2).text(4, "B").u32(26, 17).str() +
                                              Bytes(32).u32(0, 3).text(4, "C").u32(26, 16 + 384 * 3).str() +
                                              stored(4, "D").entry());
  };
  Row rows[] = {
      {"group 0 to 5 over live and deleted areas: the live ones, their count",
       [](Editors& t) {
         t.state.store.run_options = sm_run_start | sm_run_log;  // no debug lines
         grouped(t, "A", 0);
         grouped(t, "B", 0);
         grouped(t, "C", 3);
         grouped(t, "D", 0);
         // B is in group 0 like A and D but deleted, and C is live but in group 3, so neither may
         // change. The window's four marks count them all the same.
         ASSERT_EQ(area_delete_list(t.state.store, {2}), 1);
       },
       {reassign_group}, seq({change_one, {key_tab}, typed("000005"), {key_f10, key_enter}}),
       {changed("A"), changed("D"), count(0xED4A, 2), "\xFE\xFE\xFE\xFE", looked, press},
       areas_gold(4, {in_group(1, "A", 5), in_group(2, "B", 0, 1), in_group(3, "C", 3), in_group(4, "D", 5)}),
       [](Editors& t) { EXPECT_EQ(t.log().find(" Changed A"), std::string::npos) << "a debug line"; }},
      {"tagged level, feed (F2 Esc gives 0) and AKA: the tagged areas only",
       [](Editors& t) {
         // The same options as in the row above, yet here the log does hold " Changed C": changes
         // to tagged areas are logged as plain lines, those made by old value as debug lines.
         t.state.store.run_options = sm_run_start | sm_run_log;
         t.feed(1);
         t.aka(2);
         // The three areas start alike, with feed 1. Level 7 then goes to A and C, feed 0 to B and
         // AKA 2 to A, so each ends with a different mix and a change to an untagged area would
         // show.
         for (const char* tag : {"A", "B", "C"}) t.area(tag, 1);
       },
       {reassign_level, reassign_feed, reassign_aka},
       seq({tagged, {space, key_down, space, key_enter}, typed("000007"), {key_f10, key_enter},
            tagged, {key_down, space, key_enter, key_f2, key_esc, key_f10, key_enter},
            tagged, {space, key_enter, key_f2, key_down, key_enter, key_f10, key_enter}}),
       {changed("A"), changed("C"), count(0xED4A, 2), press, changed("B"), count(0xED4A, 1), press, changed("A"),
        count(0xED4A, 1), press},
       areas_gold(3, {[] { auto a = stored(1, "A", 1); a.level = 7; a.aka = 2; return a; }(), stored(2, "B"),
                      [] { auto a = stored(3, "C", 1); a.level = 7; return a; }()}),
       [](Editors& t) { EXPECT_NE(t.log().find(" Changed C\r\n\r\n 2 area(s) changed\r\n"), std::string::npos) << t.log(); }},
      {"AKA with F10 in Old value: the new AKA 0 refused; 70000 refused in a group form",
       [](Editors& t) { t.area("A"); }, {reassign_aka, reassign_group},
       seq({change_one, {key_f10, key_enter, key_esc}, change_one, {key_home}, typed("70000"),
            {key_delete, key_f10, key_enter, key_esc}}),
       {msg(0xE0B5), fmt(msg(0xE051), "0", "65535")}, {}},
      {"116 areas in the change-one way: two lines of 58 marks",
       [](Editors& t) {
         // No area is in the old group 9, so nothing changes, but all 116 are looked at, and 116
         // is exactly two rows of 58.
         for (uint32_t n = 1; n <= 116; ++n) t.area(fmt("A%u", n), 0, false);
       },
       {reassign_group}, seq({change_one, typed("000009"), {key_f10, key_enter}}),
       {marks, marks, count(0xED4A, 0), looked, press}, {}},
      {"one area unreadable, one whose rewrite fails: shown, counted apart",
       [&](Editors& t) {
         // The areas go in first because adding them writes AREAS.IDX, which would undo the
         // damage. Three marks are expected for four areas: the one that cannot be read gets none.
         abcd(t);
         damaged_index(t);
       },
       {reassign_group}, seq({change_one, {key_tab}, typed("000005"), {key_f10, key_enter}}),
       {changed("A"), fmt(" Area %u *not read*", 2u), " D *failed*", changed("D"), count(0xED4A, 2),
        count(0xEDC2, 1), count(0xEDC3, 1), "\xFE\xFE\xFE", looked, press},
       {{"AREAS.DAT", test::header16(4) + in_group(1, "A", 5).record() + stored(2, "B").record() +
                          stored(3, "C").record() + in_group(4, "D", 5).record()},
        {"AREAS.IDX", in_group(1, "A", 5).entry() + Bytes(32).u32(0, 2).text(4, "B").u32(26, 17).str() +
                          Bytes(32).u32(0, 3).text(4, "C").u32(26, 16 + 384 * 3).str() + in_group(4, "D", 5).entry()}}},
      {"no area at all: E041 before any form", nullptr, {reassign_group}, seq({change_one, {key_enter}}), {msg(0xE041)},
       {}},
  };
  for (const Row& r : rows) play(r);
}


TEST_F(AreaEditors, NaImport) {
  auto unknown = [](Editors& t) {
    config_block& c = t.state.store.cfg.config;
    c.set_unknown_area_dir("C:\\UNKNOWN");
    c.set_unknown_area_list("C:\\UNKNOWN\\FILES.BBS");
    c.set_unknown_area_msgbase("C:\\MSGS\\UNKNOWN");
    // The number after the tag is a level and the sign after it a flag: & gives TWO no_downlinks,
    // while ! leaves ONE's record as the template has it.
    test::write_file(t.dir / "list.na", "% two areas\r\nAREA ONE 0 ! First area\r\nAREA TWO 5 & Second area\r\n");
  };
  // The two areas of list.na from the template `tmpl`.
  auto imported = [](const area_gold& tmpl) {
    area_gold one = tmpl, two = tmpl;
    one.number = 1;
    one.tag = "ONE";
    one.desc = "First area";
    two.number = 2;
    two.tag = "TWO";
    two.desc = "Second area";
    // The level in the list is added to the template's rather than put in its place; with the
    // template's 0 this gives 5.
    two.level += 5;
    two.no_downlinks = 1;
    return with(areas_gold(2, {one, two}), "DROPS.DAT", empty_blocks(1, 2));
  };
  // The form's template with nothing changed. The group stays 0 here, while an area added by hand
  // gets group 1, as in fresh.
  area_gold defaults;
  defaults.aka = 1;
  defaults.dir = "C:\\UNKNOWN\\";
  defaults.list = "C:\\UNKNOWN\\FILES.BBS";
  defaults.msg = "C:\\MSGS\\UNKNOWN";
  defaults.to = "ALL";
  defaults.active = 1;
  area_gold conference_0 = defaults;
  // The feed stays 0 although the row picks feed 1: the second F2 with Esc takes it away again.
  conference_0.passthru = 1;
  conference_0.dir = "C:\\PCB\\FILES0\\";
  conference_0.list = "C:\\PCB\\DIR0";
  conference_0.msg = "C:\\PCB\\MSGS0";
  // The import window's lines: the areas, the index rebuilt, the totals.
  auto window_lines = [](std::vector<std::string> areas, unsigned lines, unsigned area_lines) {
    areas.push_back(" Rebuilding Index...");
    // The index line has just been appended and must not count as an area: two areas make three
    // lines here, and `added` is 2.
    auto added = static_cast<unsigned>(areas.size() - 1);
    for (const std::string& l : lines_of(fmt(msg(0xED41), lines, area_lines, added)))
      if (!l.empty()) areas.push_back(l);
    areas.push_back(" Press any key to continue");
    return areas;
  };
  const std::vector<std::string> two_added = window_lines({"ONE added", "TWO added"}, 3, 2);
  const std::string list = dir / "list.na";
  Row rows[] = {
      {"the defaults unchanged: the template's bytes", unknown, {na_import_form},
       seq({typed(list), {key_f10, key_enter}}), two_added, imported(defaults),
       [](Editors& t) { EXPECT_FALSE(t.state.na_form_active); }},
      {"pass-through Y, F2 and Esc in Feed, a conference looked up",
       [&](Editors& t) {
         unknown(t);
         conferences(t);
         t.feed(1);
       },
       {na_import_form},
       seq({typed(list), tabs(2), typed("y"), tabs(3), {key_f2, key_enter, key_f2, key_esc}, tabs(2), conference(0),
            {key_f10, key_enter}}),
       two_added, imported(conference_0)},
      {"Esc: nothing imported", unknown, {na_import_form}, seq({typed(list), {key_esc}}), {}, {},
       [](Editors& t) { EXPECT_EQ(t.debug_count(0xED40), 1); }},
      {"an empty path is not accepted", unknown, {na_import_form}, {key_f10, key_esc}, {}, {}},
      {"a directory as the path is refused", unknown, {na_import_form},
       seq({typed(dir.path()), {key_f10, key_enter, key_esc}}), {msg(0xE019)}, {}},
  };
  for (const Row& r : rows) play(r);

  // The fsxNet list: its 10 areas from the template, each with an empty
  // link block.
  test::write_file(dir / "fsx_file.na", test::read_file(test::fsx_file_path()));
  std::vector<area_gold> areas;
  std::vector<std::string> shown;
  for (const auto& [tag, description] : test::fsx_file_areas) {
    area_gold a = defaults;
    // Taken before the push_back, so the first area gets 1 and the numbers follow the order of the
    // list.
    a.number = static_cast<uint32_t>(areas.size() + 1);
    a.tag = tag;
    a.desc = description;
    areas.push_back(a);
    shown.push_back(tag + " added");
  }
  play({"the fsxNet list", unknown, {na_import_form}, seq({typed(dir / "fsx_file.na"), {key_f10, key_enter}}),
        window_lines(shown, 21, 10),
        with(areas_gold(10, areas), "DROPS.DAT", empty_blocks(1, 10))});
}

// On a screen of 24 rows the area form (rows 4 to 23 of the 25-row
// screen) ends above the status line, which stays in view; every field
// still has its row.
TEST_F(AreaEditors, FormLeavesTheStatusLineOfA24RowScreen) {
  begin({key_screen_resized, key_from_char('x'), key_esc});
  ui_resize_hook_set([this] { sm_screen_resized(state); });
  be->resize_queue(24, 80);
  // The resize is handled inside event_get, which goes on to the next key, so x is what comes back
  // and the screen has its 24 rows before the form opens.
  EXPECT_EQ(event_get(), key_from_char('x'));
  ASSERT_EQ(screen_rows(), 24);
  menu_area_add(state);
  // The hook holds `this`, so it is taken out before the fixture goes away.
  ui_resize_hook_set(nullptr);
  const screen_grid& g = be->screen_at_key(1);
  // Rows count from 0: 23 is the last of 24 and holds the status line, and the form's border ends
  // just above it at 22.
  EXPECT_EQ(g.text(23, 0, 9), "Editing: ");
  EXPECT_EQ(g.at(22, 1).ch, 0xC0);  // the form's bottom-left corner
  EXPECT_EQ(g.text(20, 3, 8), "  Bytes:");
}

// Every number of the three editors stands in the shipped message file,
// each text fits its window, and every field has its help topic.
TEST(AreaEditorTexts, InTheShippedFile) {
  message_file messages;
  ASSERT_TRUE(messages.load(std::string(TV_BIN_DIR) + "/TV_SM.HLP"));
  EXPECT_TRUE(messages.problems().empty());
  auto text = [&](uint16_t n) { return messages.text_get(n); };
  // A number the file lacks gives a text with "Not Found" in it, so that is what is searched for.
  // These texts are tested only for being there; widths are measured below.
  for (uint16_t n : {0xED33, 0xED34, 0xED35, 0xED38, 0xED3A, 0xED40, 0xED43, 0xED44, 0xED45, 0xED46, 0xED47, 0xED48,
                     0xEDC4, 0xEDC5, 0xE10E, 0xEF24, 0xEF25})
    EXPECT_EQ(text(n).find("Not Found"), std::string::npos) << std::hex << n;
  // The longest tag a record holds. With 4294967295, the largest 32-bit number at 10 digits, it
  // makes the texts below as wide as their values can.
  const std::string tag(15, 'T');
  struct Fit {
    std::string text;
    size_t columns;
  } fits[] = {
      {text(0xE049), 62}, {text(0xE04C), 62}, {fmt(text(0xE0B0), 4294967295u, tag), 62}, {text(0xE0B5), 62},
      {text(0xE04A), 39}, {text(0xE04B), 39}, {text(0xE0B1), 58},
      {fmt(text(0xE0B2), "MsgFile", 65u), 62},
      // The results window, the form windows' titles and prompts.
      {fmt(text(0xED49), tag), 29}, {fmt(text(0xEDC0), tag), 29}, {fmt(text(0xEDC1), 4294967295u), 29},
      {fmt(text(0xED4A), 4294967295u), 29}, {fmt(text(0xEDC2), 4294967295u), 29},
      {fmt(text(0xEDC3), 4294967295u), 29}, {text(0xEF2F), 29}, {text(0xEF39), 59}, {text(0xEF2B), 77},
      {text(0xE101), 39}, {text(0xE100), 39}, {text(0xE10E), 59},
  };
  for (const Fit& f : fits)
    for (const std::string& line : lines_of(f.text)) EXPECT_LE(line.size(), f.columns) << f.text;
  for (uint16_t n = 0xEF30; n <= 0xEF38; ++n) EXPECT_LE(text(n).size(), 39u) << std::hex << n;
  for (uint16_t n : {0xE0B3, 0xE0B4})
    for (const std::string& line : lines_of(text(n))) EXPECT_LE(line.size(), 78u) << text(n);
  // Two single topics and two runs with both ends included, 18 from 0xA10 to 0xA21 and 13 from
  // 0xA30 to 0xA3C, make 33 in all.
  std::vector<uint16_t> topics = {0xA40, 0xA41};
  for (uint16_t t = 0xA10; t <= 0xA21; ++t) topics.push_back(t);
  for (uint16_t t = 0xA30; t <= 0xA3C; ++t) topics.push_back(t);
  for (uint16_t t : topics) EXPECT_TRUE(messages.topic_get(t).has_value()) << std::hex << t;
}

}  // namespace
}  // namespace tv
