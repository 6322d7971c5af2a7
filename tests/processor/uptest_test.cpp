// The upload test: its lists, the runs of each test type with the
// recording program, the clean-up, and what stops it.
#include "processor/uptest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "kit/kit.h"
#include "processor/phases.h"
#include "tests/processor/child_support.h"

namespace tv {
namespace {

using Args = std::vector<std::string>;

// The fixture gives each test a new processor_state and configures a recorder's link as the test
// program, so what uptest_run passes on can be compared as argument lists. The work directory lies
// under rec.dir, which is why the lists are looked for in work/$TST there. The default is the
// single-list type; tests that need another call configure again.
class UploadTest : public ::testing::Test {
 protected:
  message_file messages;
  void SetUp() override {
    ui_shutdown();
    ui_backend_use(std::make_unique<scripted_backend>());
    ui_init();
    ASSERT_TRUE(messages.load(programs / "TV_SM.HLP"));
    msg_file_use(&messages);
    test::make_dirs(rec.dir / "files");
    test::make_dirs(rec.dir / "work");
    configure(uptest_one_list, rec.link());
  }
  // The message file is a member of the fixture, so the pointer handed over in SetUp is withdrawn
  // here while the object still exists.
  void TearDown() override {
    ui_shutdown();
    msg_file_use(nullptr);
  }
  void configure(uint8_t type, const std::string& program) {
    config_block& c = s.store.cfg.config;
    c.set_test_batch_type(type);
    c.set_test_batch_file(program);
    c.set_work_dir(rec.dir / "work/");
  }
  // A placed file in the files directory.
  std::string placed(const std::string& name) {
    test::write_file(rec.dir / ("files/" + name), "data");
    return rec.dir / "files/" + name;
  }
  std::string tst(const std::string& name) const { return rec.dir / "work/$TST/" + name; }
  std::vector<Args> runs() const {
    std::vector<Args> out;
    for (const auto& r : rec.runs()) out.push_back(r.args);
    return out;
  }

  test::ProgramDir programs;
  test::Recorder rec;
  test::HookRecorder hooks;
  processor_state s;
};

TEST_F(UploadTest, ListsHoldEachFileWithItsDescriptionList) {
  const std::string a = placed("A.ZIP"), b = placed("B.ZIP"), list = rec.dir / "files/DIR1";
  test::write_file(list, "");
  ASSERT_EQ(uptest_add(s, a, list), 1);
  ASSERT_EQ(uptest_add(s, b, ""), 1);
  EXPECT_EQ(uptest_pending(s), 1);
  // Both separating spaces stay when there is no description list, so the line for B.ZIP ends in
  // them.
  EXPECT_EQ(test::read_file(tst("TVTST.LST")), a + "  " + list + "\n" + b + "  \n");
  EXPECT_EQ(test::read_file(tst("TVTS1.LST")), a + "\n" + b + "\n");
  // The empty line stands for B.ZIP. Line n of TVTS1.LST and line n of TVTS2.LST must belong to
  // the same file, so a missing description list still takes up a line.
  EXPECT_EQ(test::read_file(tst("TVTS2.LST")), list + "\n\n");
}

TEST_F(UploadTest, EachTypeRunsAsConfigured) {
  struct Case {
    uint8_t type;
    int result;
    std::vector<Args> want;  // "$1", "$2", "$T", "A", "L" stand for paths
  };
  const Case cases[] = {
      {uptest_two_lists, 1, {{"$1", "$2"}}},
      {uptest_one_list, 1, {{"$T"}}},
      // C.ZIP is deleted before the run; B.ZIP has no description list.
      {uptest_each_file, 1, {{"A", "L", "UPLOAD"}, {"B", "", "UPLOAD"}}},
      {5, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.type});
    // Each case has its own recorder, since runs of earlier cases would otherwise count in the
    // comparison. The files and the work directory stay with rec.
    test::Recorder here;
    configure(c.type, here.link());
    const std::string a = placed("A.ZIP"), b = placed("B.ZIP"), cz = placed("C.ZIP"), list = rec.dir / "files/DIR1";
    ASSERT_EQ(uptest_add(s, a, list), 1);
    ASSERT_EQ(uptest_add(s, b, ""), 1);
    ASSERT_EQ(uptest_add(s, cz, list), 1);
    ::unlink(cz.c_str());
    // Type 5 accepts all three adds above, yet the run returns 0 and starts nothing: an unknown
    // type is turned down when run, not when listed.
    EXPECT_EQ(uptest_run(s), c.result);
    std::vector<Args> want = c.want;
    // The paths are known only at run time, so the table holds tokens that are replaced here. A
    // replaced path contains rec.dir and cannot match a later token.
    for (Args& args : want)
      for (std::string& arg : args) {
        if (arg == "$1") arg = tst("TVTS1.LST");
        if (arg == "$2") arg = tst("TVTS2.LST");
        if (arg == "$T") arg = tst("TVTST.LST");
        if (arg == "A") arg = a;
        if (arg == "B") arg = b;
        if (arg == "L") arg = list;
      }
    std::vector<Args> got;
    for (const auto& r : here.runs()) got.push_back(r.args);
    EXPECT_EQ(got, want);

    // All cases share s and the work directory, so the lists must be gone before the next case
    // adds its files.
    uptest_cleanup(s);
    EXPECT_FALSE(test::exists(rec.dir / "work/$TST"));
    EXPECT_EQ(uptest_pending(s), 0);
  }
}

TEST_F(UploadTest, TheEndOfARunTestsAndRemovesTheWorkDirectory) {
  ASSERT_EQ(uptest_add(s, placed("A.ZIP"), ""), 1);
  upload_test_phase(s);
  // The phase has already removed the list by now; only the recorded argument still names it.
  EXPECT_EQ(runs(), (std::vector<Args>{{tst("TVTST.LST")}}));
  EXPECT_FALSE(test::exists(rec.dir / "work/$TST"));
  // Nothing listed: nothing runs, nothing is made.
  upload_test_phase(s);
  EXPECT_EQ(runs().size(), 1u);
  EXPECT_FALSE(test::exists(rec.dir / "work/$TST"));
}

TEST_F(UploadTest, NothingIsListedWithoutATest) {
  // Either gap is enough to refuse the add: a program with no test type, or a test type with no
  // program.
  for (auto [type, program] : {std::pair<uint8_t, std::string>{uptest_none, rec.link()}, {uptest_one_list, ""}}) {
    SCOPED_TRACE(int{type});
    configure(type, program);
    EXPECT_EQ(uptest_add(s, placed("A.ZIP"), ""), 0);
    EXPECT_EQ(uptest_pending(s), 0);
    EXPECT_EQ(uptest_run(s), 0);
    EXPECT_FALSE(test::exists(rec.dir / "work/$TST"));
  }
  EXPECT_TRUE(runs().empty());
}

TEST_F(UploadTest, AWorkDirectoryThatCannotBeMadeIsLogged) {
  // A plain file under the directory's name makes the creation fail whatever rights the test runs
  // with.
  test::write_file(rec.dir / "work/$TST", "a file where the directory should be");
  EXPECT_EQ(uptest_add(s, placed("A.ZIP"), ""), 0);
  ASSERT_EQ(hooks.plain_lines.size(), 1u);
  EXPECT_NE(hooks.plain_lines[0].find("work/$TST cannot be created"), std::string::npos) << hooks.plain_lines[0];
}

TEST_F(UploadTest, StaleListsOfAnInterruptedRunAreNotTestedAgain) {
  test::make_dirs(rec.dir / "work/$TST");
  test::write_file(tst("TVTST.LST"), "/old/file  /old/list\n");
  // The state has listed nothing yet, so this first add must replace the list found on disk.
  // Appending would leave /old/file in front of A.ZIP.
  ASSERT_EQ(uptest_add(s, placed("A.ZIP"), ""), 1);
  EXPECT_EQ(test::read_file(tst("TVTST.LST")), rec.dir / "files/A.ZIP  \n");
}

TEST_F(UploadTest, AListThatCannotBeOpenedKeepsTheOthersInStep) {
  test::IoFailGuard guard;
  ASSERT_EQ(uptest_add(s, placed("A.ZIP"), ""), 1);
  io_fail(IoOp::open, "TVTS2.LST");
  EXPECT_EQ(uptest_add(s, placed("B.ZIP"), ""), 0);
  io_fail_clear();
  ASSERT_EQ(uptest_add(s, placed("C.ZIP"), ""), 1);
  // B.ZIP may appear in neither list, although only TVTS2.LST failed to open. Two names here match
  // two empty lines there, one each for A.ZIP and C.ZIP.
  EXPECT_EQ(test::read_file(tst("TVTS1.LST")), rec.dir / "files/A.ZIP\n" + rec.dir / "files/C.ZIP\n");
  EXPECT_EQ(test::read_file(tst("TVTS2.LST")), "\n\n");
}

TEST_F(UploadTest, AListThatCannotBeWrittenTakesBackTheLinesOfThatFile) {
  // Each list fails in turn, so the result may not depend on which lists were written before the
  // failure. If B.ZIP stayed in TVTS1.LST alone, its second line would be B.ZIP while the second
  // line of TVTS2.LST belonged to C.ZIP.
  for (const char* list : {"TVTST.LST", "TVTS1.LST", "TVTS2.LST"}) {
    SCOPED_TRACE(list);
    test::IoFailGuard guard;
    const std::string a = placed("A.ZIP"), b = placed("B.ZIP"), c = placed("C.ZIP"), dir1 = rec.dir / "files/DIR1";
    ASSERT_EQ(uptest_add(s, a, dir1), 1);
    io_fail(IoOp::write, list);
    EXPECT_EQ(uptest_add(s, b, dir1), 0);
    io_fail_clear();
    ASSERT_EQ(uptest_add(s, c, ""), 1);
    EXPECT_EQ(test::read_file(tst("TVTST.LST")), a + "  " + dir1 + "\n" + c + "  \n");
    EXPECT_EQ(test::read_file(tst("TVTS1.LST")), a + "\n" + c + "\n");
    EXPECT_EQ(test::read_file(tst("TVTS2.LST")), dir1 + "\n\n");
    uptest_cleanup(s);
  }
}

}  // namespace
}  // namespace tv
