// The option table, the branch it chooses and what each branch writes.
#include "processor/options.h"

#include <gtest/gtest.h>

#include "processor/processor_state.h"
#include "tests/processor/processor_fixture.h"

namespace tv {
namespace {

// Parses each row's arguments with options_parse and compares the result field by field. In a row
// that ends in usage or bad_switch only the outcome is compared, so its other columns assert
// nothing. The long rows sit on the length limits: 99 characters after -!@ pass and 100 are a bad
// switch.
TEST(ProcessorOptions, TableOfOptions) {
  struct Case {
    std::vector<std::string> args;
    options_outcome outcome;
    // The bits add up over the arguments and are not taken back: -! followed by -!@B.TXT still
    // gives 0x42, although -!@ alone gives 0x02. So the bits do not tell which kind of hatch was
    // asked for last; interactive does.
    uint32_t bits;
    bool interactive;
    // Keeps the name from an earlier -!@ even when a later -! makes the hatch interactive.
    std::string hatch_file;
    unsigned pause;
  } cases[] = {
      {{}, options_outcome::run, 0, false, "", 0},
      {{"-A"}, options_outcome::run, run_accounting, false, "", 0},
      {{"/a", "xE"}, options_outcome::run, run_accounting | run_clear_counters, false, "", 0},  // the first character is not looked at
      {{"-D"}, options_outcome::run, 0x30, false, "", 0},
      {{"-!"}, options_outcome::run, 0x42, true, "", 0},
      {{"-!@HATCH.TXT"}, options_outcome::run, 0x02, false, "HATCH.TXT", 0},
      {{"-!@A.TXT", "-!"}, options_outcome::run, 0x42, true, "A.TXT", 0},    // the last -! decides
      {{"-!", "-!@B.TXT"}, options_outcome::run, 0x42, false, "B.TXT", 0},
      {{"-T5"}, options_outcome::run, 0, false, "", 53},                      // the character's code
      {{"-TA"}, options_outcome::run, 0, false, "", 65},
      {{"-T"}, options_outcome::run, 0, false, "", 0},
      {{"-A", "-?", "-Q"}, options_outcome::usage, 0, false, "", 0},          // usage at once
      {{"-h"}, options_outcome::usage, 0, false, "", 0},
      {{"-Q", "-?"}, options_outcome::bad_switch, 0, false, "", 0},           // in order
      {{""}, options_outcome::bad_switch, 0, false, "", 0},
      {{"-"}, options_outcome::bad_switch, 0, false, "", 0},
      {{"-c" + std::string(260, 'x')}, options_outcome::bad_switch, 0, false, "", 0},
      {{"-!@" + std::string(100, 'x')}, options_outcome::bad_switch, 0, false, "", 0},
      {{"-!@" + std::string(99, 'x')}, options_outcome::run, 0x02, false, std::string(99, 'x'), 0},
  };
  for (const auto& c : cases) {
    std::string name;
    // Twelve characters of each argument are enough to find the row and keep the 260-character
    // paths out of the failure text.
    for (const auto& a : c.args) name += "[" + a.substr(0, 12) + "]";
    SCOPED_TRACE(name);
    options_result r = options_parse(c.args);
    EXPECT_EQ(r.outcome, c.outcome);
    if (r.outcome == options_outcome::usage) continue;
    if (r.outcome == options_outcome::bad_switch) continue;
    EXPECT_EQ(r.options.run_bits, c.bits);
    EXPECT_EQ(r.options.interactive_hatch, c.interactive);
    EXPECT_EQ(r.options.hatch_file_path, c.hatch_file);
    EXPECT_EQ(r.options.pause_seconds, c.pause);
  }
  // 259 characters are still accepted, one below the 260 that the table expects to be refused. The
  // second -P replaces the first in the same way as -c.
  options_result r = options_parse({"-cFIRST.CFG", "-c" + std::string(259, 'y'), "-PA", "-PB"});
  EXPECT_EQ(r.options.config_path, std::string(259, 'y'));  // the last -c wins
  EXPECT_EQ(r.options.pcbdat_path, "B");
}

// Adds nothing to the fixture; it gives the single TEST_F runs a suite name of their own, apart
// from the parameterised ProcessorBranch.
class ProcessorBranches : public test::ProcessorTest {};

// Message texts as the shipped TV_SM.HLP words them.
const char* const accounting = "Creating the accounting reports";
const char* const clearing = "Clearing all byte counters";
const char* const interactive = "Interactive hatch";
const char* const done = "Tolvan is done";

// One run of the processor. The test adds pcb_option() itself, so args holds only what chooses the
// branch. The name becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
struct BranchCase {
  const char* name;
  std::vector<std::string> args;
  // Expected in this order, with other lines allowed between them: -A -E and -E -A take the same
  // path, yet the second row lists fewer lines.
  std::vector<std::string> in_order;
  std::vector<std::string> absent;
  // In milliseconds and compared as a whole list, so a row with no entries demands a run without a
  // pause.
  std::vector<unsigned> sleeps;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes; it has to stay in the namespace of BranchCase.
void PrintTo(const BranchCase& c, std::ostream* os) { *os << c.name; }

class ProcessorBranch : public test::ProcessorTest, public ::testing::WithParamInterface<BranchCase> {};

// Runs the row's options on a newly made system and reads the branch off be->lines() and the
// recorded sleeps. The exit code is 0 in every row, including those where the hatch fails, so a
// failed hatch shows only in its lines.
TEST_P(ProcessorBranch, EachRunTakesExactlyOneBranch) {
  const BranchCase& c = GetParam();
  system_make();
  std::vector<std::string> args = c.args;
  args.push_back(pcb_option());
  EXPECT_EQ(run(args), 0);
  EXPECT_TRUE(test::in_order(be->lines(), c.in_order));
  for (const auto& a : c.absent) EXPECT_FALSE(test::has_line(be->lines(), a)) << a;
  EXPECT_EQ(fake.sleeps(), c.sleeps);
}

// The rows cover the priority between branches: an interactive hatch leaves accounting out even
// when -A is given too, and accounting comes before clearing whichever option is first. The sleeps
// are the character's code times 1000: '5' is 53, so 53000, and 'A' is 65, so 65000.
INSTANTIATE_TEST_SUITE_P(
    Options, ProcessorBranch,
    ::testing::Values(
      BranchCase{"NormalRun", {},
       {"Tolvan started", "Batch mode", "Processing area maintenance requests", "Area maintenance requests",
        "Processing inbound TIC files", "Inbound TIC files", "Done", "Finished", done,
        "All done"},
       {accounting, interactive, "Deleting orphan files"},
       {}},
      BranchCase{"AccountingThenClearing", {"-A", "-E"}, {"Batch mode", accounting, "Accounting reports", clearing, "Clearing the byte counters", done}, {interactive}, {}},
      BranchCase{"ClearingBeforeAccountingGivesTheSameOrder", {"-E", "-A"}, {accounting, clearing, done}, {"Processing inbound TIC files"}, {}},
      BranchCase{"ClearingAlone", {"-E"}, {clearing, done}, {accounting}, {}},
      BranchCase{"InteractiveHatchOverAccounting", {"-!", "-A"}, {"Interactive mode", interactive, "Hatching a file", "The hatch failed", "Interactive hatch failed", "Press any key to end"}, {accounting, done}, {}},
      BranchCase{"TheLastHatchOptionDecidesInteractive", {"-!@HATCH.TXT", "-!"}, {interactive}, {"Sending files"}, {}},
      BranchCase{"TheLastHatchOptionDecidesFromFile", {"-!", "-!@HATCH.TXT", "-T5"}, {"Batch mode", "Sending files", "Hatching a file", "The hatch failed", "Hatch from the file failed", done}, {interactive}, {53000}},
      BranchCase{"PauseIsTheCharactersCode", {"-TA"}, {done}, {}, {65000}},
      BranchCase{"PauseWithNothingAfterIt", {"-T"}, {done}, {}, {}}),
    [](const ::testing::TestParamInfo<BranchCase>& info) { return std::string(info.param.name); });

// Only this setting differs from NormalRun, where the same step must be absent. The deletion has
// to come after the inbound files are finished and before the closing line.
TEST_F(ProcessorBranches, OrphanDeletionRunsWhenConfigured) {
  configuration cfg = config_defaults();
  cfg.config.set_delete_orphans(1);
  system_make(cfg);
  EXPECT_EQ(run({pcb_option()}), 0);
  EXPECT_TRUE(test::in_order(be->lines(), {"Finished", "Deleting orphan files from the holding directory",
                                           "Deleting orphan files", done}));
}

class ProcessorConfigOption : public test::ProcessorTest, public ::testing::WithParamInterface<bool> {};

// The last -c wins, whichever of the two names the missing file.
TEST_P(ProcessorConfigOption, TheLastOneWins) {
  system_make();
  const bool missing_last = GetParam();
  std::vector<std::string> args = {"-cMISSING.CFG", "-c" + dir / "TOLVAN.CFG"};
  // Swapped before the PCB option is added, so only the order of the two -c options changes.
  if (missing_last) std::swap(args[0], args[1]);
  args.push_back(pcb_option());
  // 5 is the exit code when the configuration file in force is missing; 0 shows that a missing
  // file named earlier does no harm.
  EXPECT_EQ(run(args), missing_last ? 5 : 0);
}

INSTANTIATE_TEST_SUITE_P(Order, ProcessorConfigOption, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "MissingLast" : "ExistingLast");
                         });

// An empty log would pass the three absence checks, so a line that is written without -D must be
// found first.
TEST_F(ProcessorBranches, NoDebugLinesWithoutDashD) {
  system_make();
  EXPECT_EQ(run({pcb_option(), "-A"}), 0);
  std::string without = log();
  EXPECT_NE(without.find("Tolvan v2.06"), std::string::npos);  // the log was written
  EXPECT_EQ(without.find("Debug Mode On"), std::string::npos);
  EXPECT_EQ(without.find("Start-up"), std::string::npos);
  EXPECT_EQ(without.find("errorlevel"), std::string::npos);
}

TEST_F(ProcessorBranches, DashDWritesTheDebugLines) {
  system_make();
  EXPECT_EQ(run({pcb_option(), "-D", "-A"}), 0);
  std::string full = log();
  // The debug output starts after what the log already holds; cutting there keeps the prefix check
  // below independent of the earlier lines.
  size_t at = full.find("\r\n\r\nDebug Mode On");
  ASSERT_NE(at, std::string::npos) << full;
  std::string with = full.substr(at);
  // The loader adds its own debug lines between the start-up steps.
  std::vector<std::string> lines;
  // Cuts at each CR LF and steps over both characters. Text after the last line end would be
  // dropped, and the two leading line ends give two empty entries.
  for (size_t at = 0, end; (end = with.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(with.substr(at, end - at));
  // With position 0, rfind can only match at the very start, so this is a prefix test: nothing may
  // slip in between these two lines.
  EXPECT_EQ(with.rfind("\r\n\r\nDebug Mode On\r\nStart-up: context help from the program directory\r\n", 0), 0u) << with;
  EXPECT_TRUE(test::in_order(lines, {"Start-up: desktop", "Start-up: bottom line", "Start-up: version, log and status windows",
                                     "Tolvan started", "Start-up: checking that the configuration file exists",
                                     "Start-up: loading the configuration and the data files",
                                     "Start-up: the last step", "Accounting reports begin", "Tolvan is done",
                                     "Final clean-up of the work directories", "Closing all windows",
                                     "Ending with errorlevel 0"}));
  // The final line is 24 characters and the three line ends add 6, hence 30; nothing may follow
  // them.
  EXPECT_EQ(with.substr(with.size() - 30), "Ending with errorlevel 0\r\n\r\n\r\n");
}

}  // namespace
}  // namespace tv
