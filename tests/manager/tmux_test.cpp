// tv_sm2 on a real terminal: started under tmux in a program directory,
// its screens answered with send-keys and read back with capture-pane,
// and the bytes of the files it made or changed checked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <regex>
#include <thread>

#include "store/areas.h"
#include "store/config.h"
#include "store/drops.h"
#include "store/load.h"
#include "store/nodes.h"
#include "store/akas.h"
#include "tests/manager/golden.h"
#include "tests/support/fsxnet.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace tv {
namespace {

using test::file_appears;
using test::Tmux;

TEST(ManagerTerminal, CreatesTheFilesAndWalksTheMenus) {
  test::ProgramDir dir;
  Tmux t(dir.path());
  ASSERT_TRUE(t.available()) << "tmux or timeout is not installed (scripts/common.sh installs tmux)";
  ASSERT_TRUE(t.start("./tv_sm2 -L; echo $? > exit.code"));

  ASSERT_TRUE(t.shows("Press Any Key to Continue"));
  std::string created = t.screen();
  for (const char* step : {"TOLVAN.CFG...", "Area File...Success", "Drops File...Success", "Akas File...Success"})
    EXPECT_NE(created.find(step), std::string::npos) << step << "\n" << created;
  EXPECT_NE(created.find("TOLVAN System Mgr/2 2.06"), std::string::npos) << created;
  t.keys({"Enter"});

  ASSERT_TRUE(t.shows("K - Drop Definitions"));
  EXPECT_NE(t.screen().find("Editing:  ./TOLVAN.CFG"), std::string::npos) << t.screen();
  t.keys({"g"});
  ASSERT_TRUE(t.shows("D - List System Akas"));
  t.keys({"F1"});  // the help of the bar's item, G A
  ASSERT_TRUE(t.shows("Adds another address of the system"));
  t.keys({"Escape"});
  ASSERT_TRUE(t.shows("Adds another address of the system", false));
  t.keys({"d"});  // the list of AKAs: AKA 1 at the new configuration's main address
  ASSERT_TRUE(t.shows("System AKAs: list"));
  EXPECT_TRUE(t.shows("0:0/0.0"));
  t.keys({"Escape"});
  ASSERT_TRUE(t.shows("System AKAs: list", false));
  t.keys({"Escape"});
  ASSERT_TRUE(t.shows("A - Add Aka", false));  // back in the main menu
  t.keys({"Escape"});

  ASSERT_TRUE(file_appears(dir / "exit.code")) << t.screen();
  EXPECT_EQ(test::read_file(dir / "exit.code"), "0\n");
  EXPECT_EQ(test::read_file(dir / "TOLVAN.CFG"), test::default_config_bytes());
  for (const auto& [name, bytes] : test::fresh_record_files()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(test::read_file(dir / name), bytes);
    struct stat st;
    ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  std::string log = test::read_file(dir / "TV_SM.LOG");
  EXPECT_EQ(log.rfind("TV_SM/2 Session: ", 0), 0u) << log;
  EXPECT_NE(log.find(" \xFE TV_SM Session Done\r\n"), std::string::npos) << log;
}

// The shade of the desktop as the terminal shows it.
std::string shade(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\u2591";
  return s;
}

// At 80 x 24 the status line stands on the last row; made taller, the
// screen is laid out and drawn again at once, without a key.
TEST(ManagerTerminal, TheScreenFollowsTheTerminalsSize) {
  test::ProgramDir dir;
  Tmux t(dir.path());
  ASSERT_TRUE(t.available());
  ASSERT_TRUE(t.start("./tv_sm2; echo $? > exit.code", 24));
  ASSERT_TRUE(t.shows("Press Any Key to Continue"));
  t.keys({"Enter"});
  ASSERT_TRUE(t.shows("K - Drop Definitions"));
  ASSERT_TRUE(t.row_begins(23, "Editing:  ./TOLVAN.CFG"));
  EXPECT_EQ(t.rows().size(), 24u);

  t.resize(25);
  ASSERT_TRUE(t.row_begins(24, "Editing:  ./TOLVAN.CFG"));
  std::vector<std::string> rows = t.rows();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[23], shade(80));
  EXPECT_NE(rows[12].find("F - Archivers"), std::string::npos) << t.screen();  // the menu stands as it stood
  t.keys({"Escape"});
  ASSERT_TRUE(file_appears(dir / "exit.code")) << t.screen();
  EXPECT_EQ(test::read_file(dir / "exit.code"), "0\n");
}

// A terminal under 80 x 24: the one line, errorlevel 4, no file made.
TEST(ManagerTerminal, ATooSmallTerminalChangesNothing) {
  test::ProgramDir dir;
  Tmux t(dir.path());
  ASSERT_TRUE(t.available());
  ASSERT_TRUE(t.start("./tv_sm2 -L; echo $? > exit.code; sleep 30", 20));
  ASSERT_TRUE(file_appears(dir / "exit.code")) << t.screen();
  EXPECT_EQ(test::read_file(dir / "exit.code"), "4\n");
  EXPECT_TRUE(t.shows("needs a terminal of at least 80 x 24; nothing was changed"));
  EXPECT_FALSE(test::exists(dir / "TOLVAN.CFG"));
  EXPECT_FALSE(test::exists(dir / "TV_SM.LOG"));
}

// A load that fails ends with 3; its reason, which the loader wrote only to
// the log, stands on the console once the screen is given back.
TEST(ManagerTerminal, ALoadFailureLeavesItsReasonOnTheConsole) {
  test::ProgramDir dir;
  test::make_dirs(dir / "TOLVAN.CFG");
  Tmux t(dir.path());
  ASSERT_TRUE(t.available());
  ASSERT_TRUE(t.start("./tv_sm2; echo $? > exit.code; sleep 30"));
  ASSERT_TRUE(file_appears(dir / "exit.code")) << t.screen();
  EXPECT_EQ(test::read_file(dir / "exit.code"), "3\n");
  EXPECT_TRUE(t.shows("\u25A0 Unable to open Config File"));
}

// The DOS build's status line carries the free memory, and its log its own
// header.
TEST(ManagerTerminal, DosBuildStatusLineAndLog) {
  test::ProgramDir dir;
  Tmux t(dir.path());
  ASSERT_TRUE(t.available());
  ASSERT_TRUE(t.start("./tv_sm -L; echo $? > exit.code"));
  ASSERT_TRUE(t.shows("TOLVAN System Mgr 2.06"));
  ASSERT_TRUE(t.shows("Press Any Key to Continue"));
  t.keys({"Enter"});
  ASSERT_TRUE(t.row_begins(24, "Editing:  ./TOLVAN.CFG"));
  std::string status = t.rows().at(24);
  EXPECT_TRUE(std::regex_search(status, std::regex("^Editing:  [.]/TOLVAN[.]CFG +mem: [0-9]+k"))) << status;
  t.keys({"Escape"});
  ASSERT_TRUE(file_appears(dir / "exit.code")) << t.screen();
  EXPECT_EQ(test::read_file(dir / "exit.code"), "0\n");
  EXPECT_EQ(test::read_file(dir / "TOLVAN.CFG"), test::default_config_bytes());
  std::string log = test::read_file(dir / "TV_SM.LOG");
  EXPECT_TRUE(std::regex_search(log, std::regex("^TV_SM   Session: [0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} \xC3"
                                                "\xC4{24}\xB4" "DOS\r\n")))
      << log;
}

// The forms on a real terminal: General Settings, Directories/Files and
// the DOS archivers filled in by keys (F10 as Esc 0), the save answered Y,
// and the bytes of TOLVAN.CFG and AKAS.DAT as the layout gives them.
TEST(ManagerTerminal, FormsFilledAndSaved) {
  test::ProgramDir dir;
  Tmux t(dir.path());
  ASSERT_TRUE(t.available());
  ASSERT_TRUE(t.start("./tv_sm2; echo $? > exit.code"));
  ASSERT_TRUE(t.shows("Press Any Key to Continue"));
  t.keys({"Enter"});
  ASSERT_TRUE(t.shows("K - Drop Definitions"));

  t.keys({"a"});
  ASSERT_TRUE(t.shows("Default Address: 0:0/0.0"));
  for (int i = 0; i < 24; ++i) t.keys({"DC"});
  t.type("2:250/1");
  t.keys({"Down", "Down"});
  for (int i = 0; i < 5; ++i) t.keys({"DC"});
  t.type("9600");
  t.keys({"Escape", "0"});
  ASSERT_TRUE(t.shows("Default Address", false));
  ASSERT_TRUE(t.shows("Editing: *./TOLVAN.CFG"));

  t.keys({"b"});
  ASSERT_TRUE(t.shows("Inbound Directory"));
  const std::string inbound = dir / "In";
  t.type(inbound);
  t.keys({"Down"});
  ASSERT_TRUE(t.shows("Create it?"));  // it does not exist yet
  t.keys({"y"});
  ASSERT_TRUE(t.shows("Create it?", false));
  t.keys({"Escape", "0"});
  ASSERT_TRUE(t.shows("Inbound Directory", false));

  t.keys({"f"});
  ASSERT_TRUE(t.shows("A - DOS Archivers"));
  t.keys({"a"});
  ASSERT_TRUE(t.shows("UnZip:"));
  for (int i = 0; i < 12; ++i) t.keys({"Down"});
  const std::string unzip = "unzip -o -j @ARC@ FILE_ID.DIZ -d @DIR@";
  t.type(unzip);
  t.keys({"Down"});
  t.type("y");
  t.keys({"Escape", "0"});
  ASSERT_TRUE(t.shows("UnZip:", false));
  t.keys({"Escape"});
  ASSERT_TRUE(t.shows("A - DOS Archivers", false));
  t.keys({"Escape"});
  ASSERT_TRUE(t.shows("Save it?"));
  t.keys({"y"});

  ASSERT_TRUE(file_appears(dir / "exit.code")) << t.screen();
  EXPECT_EQ(test::read_file(dir / "exit.code"), "0\n");
  EXPECT_TRUE(std::filesystem::is_directory(inbound));
  std::string want = test::default_config_bytes();
  auto u16 = [&](size_t off, unsigned v) {
    want[off] = static_cast<char>(v & 0xFF);
    want[off + 1] = static_cast<char>(v >> 8);
  };
  auto text = [&](size_t off, const std::string& v) { want.replace(off, v.size(), v); };
  u16(6, 2);      // main_zone
  u16(8, 250);    // main_net
  u16(10, 1);     // main_node
  u16(797, 9600); // average_cps
  text(86, inbound + "/");                  // inbound_dir, its separator added
  text(1024 + 64 + 71 * 6, unzip);          // the DOS UnZip line
  want[1024 + 64 + 1278 + 6] = 1;           // and its run-in-window byte
  EXPECT_EQ(test::read_file(dir / "TOLVAN.CFG"), want);
  EXPECT_EQ(test::read_file(dir / "AKAS.DAT"),
            test::Bytes(14).u16(0, 1).str() + test::Bytes(16).u16(0, 1).u16(2, 2).u16(4, 250).u16(6, 1).str());
}

// The configuration of a program directory (main address 2:250/1, then
// what `more` sets) and its record files, made through the store.
::testing::AssertionResult configured(const test::ProgramDir& dir, store_state& s,
                                      const std::function<void(config_block&)>& more = nullptr) {
  s.paths = data_paths_in(dir.path() + "/");
  s.cfg = config_defaults();
  s.cfg.config.set_main_zone(2);
  s.cfg.config.set_main_net(250);
  s.cfg.config.set_main_node(1);
  if (more) more(s.cfg.config);
  if (!config_create(s.paths.config, s.cfg)) return ::testing::AssertionFailure() << "TOLVAN.CFG not created";
  if (data_files_load(s) != 1) return ::testing::AssertionFailure() << "the record files not made";
  return ::testing::AssertionSuccess();
}

// The record editors on a real terminal: AKA, feed and node added, the
// node linked to two areas, listed and deleted, by send-keys under tmux,
// and the record files' bytes checked.
TEST(ManagerTerminal, RecordEditorsWalk) {
  test::ProgramDir dir;
  {
    // The configuration and two areas with their link blocks.
    store_state s;
    ASSERT_TRUE(configured(dir, s));
    for (const char* tag : {"ONE", "TWO"}) {
      area_record a;
      a.set_tag(tag);
      ASSERT_NE(area_add(s, &a), 0u);
      ASSERT_EQ(drop_block_add(s, a.number()), 1);
    }
  }
  const std::string areas_dat = test::read_file(dir / "AREAS.DAT"), areas_idx = test::read_file(dir / "AREAS.IDX");
  Tmux t(dir.path());
  ASSERT_TRUE(t.available());
  ASSERT_TRUE(t.start("./tv_sm2 -L; echo $? > exit.code"));
  const std::vector<std::string> f10 = {"Escape", "0"};
  // F10, the done window for its second, and Esc back to the main menu.
  auto saved = [&] {
    t.keys(f10);
    if (!t.shows("Saved") || !t.shows("Saved", false)) return false;
    t.keys({"Escape"});
    return true;
  };
  ASSERT_TRUE(t.shows("K - Drop Definitions"));

  // G A: AKA 2:250/2.
  t.keys({"g"});
  ASSERT_TRUE(t.shows("D - List System Akas"));
  t.keys({"a"});
  ASSERT_TRUE(t.shows("Aka Address:"));
  t.keys({"2:250/2"});
  ASSERT_TRUE(saved());

  // H A: feed 1:1/1, its AKA picked with F2.
  ASSERT_TRUE(t.shows("D - List System Akas", false));
  t.keys({"h"});
  ASSERT_TRUE(t.shows("C - Delete Feed"));
  t.keys({"a"});
  ASSERT_TRUE(t.shows("Proc. Name:"));
  t.keys({"1:1/1", "Tab", "Tab", "Tab", "Tab", "Tab", "F2"});
  ASSERT_TRUE(t.shows("2:250/2.0"));
  t.keys({"Down", "Enter"});
  ASSERT_TRUE(t.shows("2:250/2.0", false));
  ASSERT_TRUE(saved());

  // I A: node 2:250/10.
  ASSERT_TRUE(t.shows("C - Delete Feed", false));
  t.keys({"i"});
  ASSERT_TRUE(t.shows("C - Delete Node"));
  t.keys({"a"});
  ASSERT_TRUE(t.shows("Sec. Lvl:"));
  t.keys({"2:250/10"});
  ASSERT_TRUE(saved());

  // K A: both areas tagged, then the node; K C lists it under ONE.
  ASSERT_TRUE(t.shows("C - Delete Node", false));
  t.keys({"k"});
  ASSERT_TRUE(t.shows("C - List AreaDrops"));
  t.keys({"a"});
  ASSERT_TRUE(t.shows("TWO"));
  t.keys({"Space", "Space", "Enter"});
  ASSERT_TRUE(t.shows("2:250/10.0"));
  t.keys({"Space", "Enter"});
  ASSERT_TRUE(t.shows("2 area(s), 1 node(s)"));
  ASSERT_TRUE(t.shows("2 area(s), 1 node(s)", false));
  t.keys({"c"});
  ASSERT_TRUE(t.shows("TWO"));
  t.keys({"Enter"});
  ASSERT_TRUE(t.shows("Nodes Linked to the Area"));
  EXPECT_TRUE(t.shows("2:250/10.0"));
  t.keys({"Escape"});
  ASSERT_TRUE(t.shows("Nodes Linked to the Area", false));
  t.keys({"Escape"});

  // I C: the node deleted.
  ASSERT_TRUE(t.shows("C - List AreaDrops", false));
  t.keys({"i", "c"});
  ASSERT_TRUE(t.shows("2:250/10.0"));
  t.keys({"Enter"});
  ASSERT_TRUE(t.shows("Delete it? (Y/N)"));
  t.keys({"y"});
  ASSERT_TRUE(t.shows("Deleted"));
  ASSERT_TRUE(t.shows("Deleted", false));
  t.keys({"Escape", "Escape"});
  // The AKA form's F10 marked the configuration modified: not saved.
  ASSERT_TRUE(t.shows("Save it? (Y/N)"));
  t.keys({"n"});
  ASSERT_TRUE(file_appears(dir / "exit.code")) << t.screen();
  EXPECT_EQ(test::read_file(dir / "exit.code"), "0\n");

  using test::Bytes;
  auto aka = [](unsigned number, unsigned node) { return Bytes(16).u16(0, number).u16(2, 2).u16(4, 250).u16(6, node).str(); };
  EXPECT_EQ(test::read_file(dir / "AKAS.DAT"), Bytes(14).u16(0, 2).str() + aka(1, 1) + aka(2, 2));
  // feed 1: 1:1/1.0, AKA 2, flags N and I.
  EXPECT_EQ(test::read_file(dir / "FEEDS.DAT"),
            test::header64(1) + Bytes(64).u16(0, 1).u16(2, 1).u16(4, 1).u16(6, 1).u16(10, 2).u16(12, 0x81).str());
  EXPECT_EQ(test::read_file(dir / "FEEDS.IDX"), test::address_entry_bytes(1, 64, 1, 1, 1, 0));
  // node 1: 2:250/10.0, AKA 1 (the defaults' 0 passed through the field
  // is 1), sysop SYSOP, deleted.
  EXPECT_EQ(test::read_file(dir / "NODES.DAT"),
            test::header64(1) +
                Bytes(64).u16(0, 1).u16(2, 2).u16(4, 250).u16(6, 10).u16(10, 1).text(30, "SYSOP").u8(56, 1).str());
  EXPECT_EQ(test::read_file(dir / "NODES.IDX"), test::address_entry_bytes(1, 64, 2, 250, 10, 0, 1));
  // Both areas' blocks link node 1; the deleted node keeps them.
  auto block = [](uint32_t area) { return Bytes(8).u32(0, area).u16(4, 1).str() + Bytes(8).u16(0, 1).str(); };
  EXPECT_EQ(test::read_file(dir / "DROPS.DAT"), Bytes(8).u32(0, 2).str() + block(1) + block(2));
  EXPECT_EQ(test::read_file(dir / "AREAS.DAT"), areas_dat);
  EXPECT_EQ(test::read_file(dir / "AREAS.IDX"), areas_idx);
}


// The area editor, the re-assignment and the NA import on a real
// terminal: an area added with a conference looked up, its description
// edited, its group re-assigned, the fsxNet list imported and two areas
// deleted, by send-keys under tmux; then the bytes of AREAS.DAT, AREAS.IDX
// and DROPS.DAT.
TEST(ManagerTerminal, AreaEditorWalk) {
  using test::Bytes;
  test::ProgramDir dir;
  {
    // The configuration (main address 2:250/1, PCBOARD.DAT in pcb/), a
    // feed and an AKA made through the store; PCBOARD.DAT's line 31 names
    // the conference files, whose conference 0 has its three paths.
    store_state s;
    ASSERT_TRUE(configured(dir, s, [&](config_block& c) {
      c.set_pcboard_dat_path(dir / "pcb/PCBOARD.DAT");
      c.set_unknown_area_dir("/srv/unknown");
    }));
    feed_record f;
    f.set_address({1, 1, 1, 0});
    f.set_aka(1);
    ASSERT_EQ(feed_add(s, &f), 1);
    aka_record a;
    a.set_address({2, 250, 2, 0});
    ASSERT_EQ(aka_add(s, &a), 2);
  }
  test::make_dirs(dir / "pcb");
  std::string pcb;
  for (int i = 1; i <= 46; ++i) pcb += (i == 31 ? dir / "pcb/CNAMES" : "line") + std::string("\r\n");
  test::write_file(dir / "pcb/PCBOARD.DAT", pcb);
  test::write_file(dir / "pcb/CNAMES.@@@", Bytes(2).u16(0, 548).str() + Bytes(548)
                                                 .text(0, "MAIN")
                                                 .text(27, "C:\\PCB\\MSGS0")
                                                 .text(156, "C:\\PCB\\DIR0")
                                                 .text(185, "C:\\PCB\\FILES0\\")
                                                 .str());
  test::write_file(dir / "pcb/CNAMES.ADD", std::string(256, '\0'));
  test::write_file(dir / "fsx.na", test::read_file(test::fsx_file_path()));

  Tmux t(dir.path());
  ASSERT_TRUE(t.available());
  ASSERT_TRUE(t.start("./tv_sm2 -L; echo $? > exit.code"));
  const std::vector<std::string> f10 = {"Escape", "0"};
  auto saved = [&] {
    t.keys(f10);
    return t.shows("Saved") && t.shows("Saved", false);
  };
  ASSERT_TRUE(t.shows("K - Drop Definitions"));
  t.keys({"j"});
  ASSERT_TRUE(t.shows("H - Import NA list"));

  // J A: LOCAL, its directories from conference 0 (F2 in DOSDir).
  t.keys({"a"});
  ASSERT_TRUE(t.shows("No Downlinks:"));
  t.type("local");
  for (int i = 0; i < 11; ++i) t.keys({"Tab"});
  ASSERT_TRUE(t.shows("F2-Lookup"));
  t.keys({"F2"});
  ASSERT_TRUE(t.shows("Conference Number:"));
  t.type("0");
  t.keys({"Enter"});
  ASSERT_TRUE(t.shows("C:\\PCB\\FILES0\\"));
  EXPECT_TRUE(t.shows("C:\\PCB\\MSGS0"));
  ASSERT_TRUE(saved());

  // J B: its description.
  t.keys({"b"});
  ASSERT_TRUE(t.shows("LOCAL"));
  t.keys({"Enter"});
  ASSERT_TRUE(t.shows("No Downlinks:"));
  t.keys({"Tab"});
  t.type("Local files");
  ASSERT_TRUE(saved());

  // J D: group 1 to 7, the change-one way.
  t.keys({"d"});
  ASSERT_TRUE(t.shows("Change One value to another"));
  t.keys({"Down", "Enter"});
  ASSERT_TRUE(t.shows("Old value:"));
  t.type("000001");
  t.keys({"Tab"});
  t.type("000007");
  t.keys(f10);
  ASSERT_TRUE(t.shows("1 area(s) changed"));
  EXPECT_TRUE(t.shows("Changed LOCAL"));
  t.keys({"Enter"});
  ASSERT_TRUE(t.shows("1 area(s) changed", false));

  // J H: the fsxNet list.
  t.keys({"h"});
  ASSERT_TRUE(t.shows("NA File to import:"));
  t.type(dir / "fsx.na");
  t.keys(f10);
  ASSERT_TRUE(t.shows("Areas added: 10"));
  t.keys({"Enter"});
  ASSERT_TRUE(t.shows("Areas added: 10", false));

  // J C: LOCAL and FSX_NODE deleted.
  t.keys({"c"});
  ASSERT_TRUE(t.shows("FSX_NODE"));
  t.keys({"Space", "Space", "Enter"});
  ASSERT_TRUE(t.shows("Delete it? (Y/N)"));
  t.keys({"y"});
  ASSERT_TRUE(t.shows("Deleted"));
  ASSERT_TRUE(t.shows("Deleted", false));
  t.keys({"Escape", "Escape"});
  ASSERT_TRUE(file_appears(dir / "exit.code")) << t.screen();
  EXPECT_EQ(test::read_file(dir / "exit.code"), "0\n");

  // area_record at its table's offsets; area_index_entry as the rebuild
  // of the delete writes it.
  auto area = [](uint32_t number, const std::string& tag, const std::string& desc, unsigned group,
                 const std::string& file_dir, const std::string& list, const std::string& msg, unsigned deleted) {
    return Bytes(384).u32(0, number).text(4, tag).text(20, desc).u16(99, group).text(101, file_dir).text(167, list)
        .text(233, msg).text(299, "ALL").u8(331, 1).u16(334, 1).u8(336, deleted).str();
  };
  auto entry = [](uint32_t number, const std::string& tag, unsigned group, unsigned deleted) {
    return Bytes(32).u32(0, number).text(4, tag).u16(24, group).u32(26, 16 + 384 * (number - 1)).u8(30, deleted).str();
  };
  std::string dat = test::header16(11) +
                    area(1, "LOCAL", "Local files", 7, "C:\\PCB\\FILES0\\", "C:\\PCB\\DIR0", "C:\\PCB\\MSGS0", 1);
  std::string idx = entry(1, "LOCAL", 7, 1);
  std::string drops = Bytes(8).u32(0, 9).str();
  uint32_t number = 2;
  for (const auto& [tag, desc] : test::fsx_file_areas) {
    unsigned deleted = number == 2 ? 1 : 0;
    dat += area(number, tag, desc, 0, "/srv/unknown/", "", "", deleted);
    idx += entry(number, tag, 0, deleted);
    if (!deleted) drops += Bytes(8).u32(0, number).str();
    ++number;
  }
  EXPECT_EQ(test::read_file(dir / "AREAS.DAT"), dat);
  EXPECT_EQ(test::read_file(dir / "AREAS.IDX"), idx);
  EXPECT_EQ(test::read_file(dir / "DROPS.DAT"), drops);
}

}  // namespace
}  // namespace tv
