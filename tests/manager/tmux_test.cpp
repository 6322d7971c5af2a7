// tv_sm2 on a real terminal: started under tmux in an empty program
// directory, its screens answered with send-keys and read back with
// capture-pane, and the bytes of the files it made checked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/manager/golden.h"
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
  t.keys({"d"});
  ASSERT_TRUE(t.shows("D - List System Akas: not available yet"));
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

}  // namespace
}  // namespace tv
