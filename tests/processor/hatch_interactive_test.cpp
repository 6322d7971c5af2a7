// The interactive hatch: the form on the scripted backend over the road's
// fixture system with an area ONE linked to node 1, the checks of its
// fields, tolvan2 -! without a terminal, and one hatch under tmux.
#include "processor/hatch_interactive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "processor/screen.h"
#include "tests/processor/road_fixture.h"
#include "tests/support/keys.h"
#include "tests/support/tmux.h"

namespace tv {
namespace {

using test::typed;
using test::operator+;

using test::continued;
using test::exists;
using test::read_file;
using test::stamped;

// The road's system with area ONE (no feed, linked to node 1 only), the
// deleted area OLD (linked to node 1 too) and the file to hatch, NEW/FILE.ZIP, dated 1 January 1999, on drive H:. The
// processor's windows are open as in a run.
class HatchForm : public test::RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    drive.emplace("TOLVAN_DRIVE_H", dir.path());
    test::make_dirs(dir / "NEW");
    const std::string file = dir / "NEW/FILE.ZIP";
    test::write_file(file, test::road_data());
    const struct timespec t[2] = {{915148800, 0}, {915148800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), t, 0), 0);
    area("ONE", 0, false, false, "FILES/NORMAL/", 1, {1});  // in GONE's slot
    area("OLD", 0, false, false, "FILES/NORMAL/", 1, {1});
    area_record old;
    ASSERT_EQ(area_read_by_tag(state.store, &old, "OLD"), lookup_status::found);
    ASSERT_EQ(area_delete(state.store, old.number()), 1);
    desktop_open(state);
    bottom_line_open(state);
    log_window_open(state);
    status_window_open(state);
  }

  // How many times `text` was written into a window, as a line of its own.
  size_t shown(const std::string& text) const {
    size_t n = 0;
    for (const std::string& l : be->lines()) n += l == text ? 1 : 0;
    return n;
  }

  void expect_nothing_sent() {
    EXPECT_TRUE(netmails().empty());
    EXPECT_EQ(node_bytes(1), 0u);
    EXPECT_EQ(area_bytes("ONE"), 0u);
    EXPECT_EQ(total_on_disk(), 0u);
    EXPECT_FALSE(exists(dir / "CRC.DAT") && read_file(dir / "CRC.DAT").size() > 16);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "FILES/NORMAL"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "OUT"));
    EXPECT_FALSE(exists(dir / "UPLOAD.LOG"));
  }

  std::optional<test::ScopedEnv> drive;
};

const std::vector<int> path_typed = typed("h:\\new\\file.zip");

TEST_F(HatchForm, KeysAndChecks) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    int result;
    std::vector<uint16_t> refusals;  // the error windows, in order
  } cases[] = {
      {"Esc", {key_esc}, 0, {}},
      // F10 while the cursor is in the area field still checks it; a
      // refused field keeps the cursor, so the second F10 checks it again.
      {"empty tag", {key_tab, key_enter, key_f10, key_enter, key_esc}, 0, {0xE111, 0xE111}},
      {"unknown tag", typed("nosuch") + std::vector<int>{key_tab, key_enter, key_f10, key_enter, key_esc}, 0,
       {0xE10F, 0xE10F}},
      {"a deleted area's tag", typed("old") + std::vector<int>{key_f10, key_enter, key_esc}, 0, {0xE10F}},
      {"a missing file", typed("one") + std::vector<int>{key_tab} + typed("h:\\new\\none.zip") +
                             std::vector<int>{key_f10, key_enter, key_esc},
       0, {0xE019}},
      // Only F10 hatches: Enter on the last field goes back to the first.
      {"Enter through every field", typed("one") + std::vector<int>{key_tab} + path_typed +
                                        std::vector<int>(9, key_enter) + std::vector<int>{key_esc},
       0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = be->lines().size();
    be->keys_add(c.keys);
    EXPECT_EQ(hatch_interactive(state), c.result);
    std::vector<std::string> errors;
    for (size_t i = before; i < be->lines().size(); ++i)
      for (uint16_t n : {0xE111, 0xE10F, 0xE019, 0xE110})
        if (be->lines()[i] == msg_text_get(n)) errors.push_back(msg_text_get(n));
    std::vector<std::string> wanted;
    for (uint16_t n : c.refusals) wanted.push_back(msg_text_get(n));
    EXPECT_EQ(errors, wanted);
    // Hatching is under way even when the form was left with Esc.
    EXPECT_EQ(be->lines().back(), msg_text_get(0xE208).substr(0, msg_text_get(0xE208).size() - 1));
    EXPECT_FALSE(be->keys_possible()) << "every key was read";
    expect_nothing_sent();
  }
}

TEST_F(HatchForm, OpensWithTheDefaultReleaseAndHatchesAsTheKeywordFileDoes) {
  be->keys_add(typed("one") + std::vector<int>{key_tab} + path_typed + std::vector<int>{key_tab} + typed("A new file") +
               std::vector<int>{key_tab} + typed("First line") + std::vector<int>{key_f10});
  ASSERT_EQ(hatch_interactive(state), 1);
  // The form as it opened: its title, the key help and the release field.
  const screen_grid& first = be->screen_at_key(0);
  EXPECT_NE(first.text(1).find(msg_text_get(0xEF40)), std::string::npos) << first.text(1);
  EXPECT_NE(first.text(20).find(msg_text_get(0xE100)), std::string::npos) << first.text(20);
  EXPECT_EQ(first.text(2, 6, 14), "Hatch To Area:");
  EXPECT_EQ(first.text(19, 25, 17), msg_text_get(0xE11A));

  // The path as typed: found through the resolver, its name kept.
  EXPECT_TRUE(test::in_order(log_lines(), {stamped("H file.zip hatched into ONE"), continued("N Sent to 2:201/10")}));
  auto msgs = netmails();
  ASSERT_EQ(msgs.size(), 2u);  // the TIC's attach, then the file's
  auto tic = tic_lines(msgs.begin()->second.header.subject());
  for (const char* l : {"AREA ONE", "FILE file.zip", "DESC A new file", "LDESC First line", "RELEASE 0",
                               "DATE 915148800", "SIZE 1000", "SEENBY 2:201/10", "SEENBY 2:201/330"})
    EXPECT_TRUE(test::has_line(tic, l)) << l;
  EXPECT_EQ(std::next(msgs.begin())->second.header.subject(), dir / "OUT/file.zip");
  EXPECT_EQ(node_bytes(1), 1000u);
  EXPECT_EQ(area_bytes("ONE"), 1000u);
  EXPECT_EQ(total_on_disk(), 1000u);
  EXPECT_EQ(read_file(dir / "CRC.DAT").size(), 24u);
  EXPECT_TRUE(exists(dir / "FILES/NORMAL/file.zip"));
  EXPECT_TRUE(exists(dir / "NEW/FILE.ZIP"));
  EXPECT_TRUE(state.tic_out.file.empty());
}

TEST_F(HatchForm, F10RedrawsTheStatusLineAndAccepts) {
  window_puts_in(state.windows.bottom_line, "\nscribbled");
  be->keys_add({key_f10, key_from_char('a')});
  EXPECT_EQ(hatch_form_key_hook(state), key_accept);
  EXPECT_EQ(be->screen().text(24).rfind(state.store.paths.config, 0), 0u) << be->screen().text(24);
  EXPECT_EQ(hatch_form_key_hook(state), key_from_char('a'));
}

TEST_F(HatchForm, ReleaseCheck) {
  struct Case {
    const char* text;
    int result;
  } cases[] = {
      {"12/31/99 23:59:59", 0},
      {"00/00/00 00:00:00", 0},
      {"1/31/99 23:59:59", 1},
      {"12-31-99 23:59:59", 1},
      {"12/31/99", 1},
      {"", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const size_t before = shown(msg_text_get(0xE110));
    if (c.result) be->keys_add({key_enter});
    EXPECT_EQ(hatch_check_release(c.text), c.result);
    EXPECT_EQ(shown(msg_text_get(0xE110)), before + static_cast<size_t>(c.result));
    EXPECT_FALSE(be->keys_possible()) << "the window waited for its key";
  }
}

TEST_F(HatchForm, AreaCheckTakesTrailingBlanksAndAnyCase) {
  EXPECT_EQ(hatch_check_area(state, "one   "), 0);
  EXPECT_EQ(hatch_check_area(state, "Normal"), 0);
  test::IoFailGuard guard;
  io_fail(IoOp::open, "AREAS.IDX");
  EXPECT_EQ(hatch_check_area(state, "ONE"), 1);
  EXPECT_EQ(shown(msg_text_get(0xE141)), 1u);
}

// Without a terminal: no form, one log line, the branch's failure lines,
// nothing sent, and the run over at once.
TEST_F(HatchForm, WithoutATerminalNothingIsAskedOrSent) {
  hooks.reset();
  log_close(state);
  auto start = std::chrono::steady_clock::now();
  test::RunResult r = test::run("/bin/sh", {"-c", "./tolvan2 " + pcb_option() + " -! > out.txt 2>&1"}, dir.path(),
                                {{"TOLVAN_DRIVE_H", dir.path()}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  const std::string out = read_file(dir / "out.txt");
  EXPECT_EQ(r.exit_code, 0) << out;
  const std::string needs_terminal = msg_text_get(0xE140);
  EXPECT_TRUE(test::has_line(log_lines(), needs_terminal.substr(0, needs_terminal.size() - 1))) << log();
  for (uint16_t n : {0xE210, 0xE303}) EXPECT_NE(out.find(msg_text_get(n)), std::string::npos) << std::hex << n << out;
  EXPECT_EQ(out.find(msg_text_get(0xEF40)), std::string::npos) << "no form";
  expect_nothing_sent();
}

// One hatch on a real terminal of 80 columns and 24 or 25 rows, the keys
// sent through tmux.
class HatchFormTerminal : public HatchForm, public ::testing::WithParamInterface<int> {};

TEST_P(HatchFormTerminal, HatchesAFile) {
  hooks.reset();
  log_close(state);
  test::Tmux t(dir.path());
  ASSERT_TRUE(t.available()) << "tmux or timeout is not installed (scripts/common.sh installs tmux)";
  ASSERT_TRUE(t.start("TOLVAN_DRIVE_H=" + dir.path() + " ./tolvan2 " + pcb_option() + " -!; echo $? > exit.code",
                      GetParam()));
  ASSERT_TRUE(t.shows("Hatch To Area:"));
  t.keys({"-l", "one"});
  t.keys({"Tab"});
  t.keys({"-l", "h:\\new\\file.zip"});
  t.keys({"Tab"});
  t.keys({"-l", "Hatched under tmux"});
  t.keys({"Escape", "0"});  // F10
  ASSERT_TRUE(t.shows(msg_text_get(0xE11D).substr(0, msg_text_get(0xE11D).size() - 1))) << "the final key wait";
  t.keys({"Enter"});
  ASSERT_TRUE(test::file_appears(dir / "exit.code")) << t.screen();
  EXPECT_EQ(read_file(dir / "exit.code"), "0\n");
  EXPECT_NE(log().find("   H file.zip hatched into ONE\r\n"), std::string::npos) << log();
  EXPECT_EQ(netmails().size(), 2u);
  EXPECT_EQ(node_bytes(1), 1000u);
  EXPECT_TRUE(exists(dir / "FILES/NORMAL/file.zip"));
  auto tic = tic_lines(netmails().begin()->second.header.subject());
  EXPECT_TRUE(test::has_line(tic, "DESC Hatched under tmux"));
}

INSTANTIATE_TEST_SUITE_P(Rows, HatchFormTerminal, ::testing::Values(24, 25));

}  // namespace
}  // namespace tv
