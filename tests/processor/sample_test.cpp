// The bundled sample system, laid out by make_sample and run by tolvan2 as
// scripts/setup-and-run does: three files accepted, placed and sent, the
// stranger's TIC refused and answered.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "lib/address.h"
#include "tests/support/msg_reader.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using test::read_file;

// The test lays out a small drive tree with one program, runs the processor over it with the same
// environment, and then compares the results with fixed expectations. It looks at four kinds of
// result in turn: the directories, the list file, the log and the stored netmail. names_in turns a
// directory into a set of names, so the order in which the system lists entries has no effect. The
// second program works on what the first one left, which is why both exit codes stop the test when
// they are not 0.
std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

TEST(SampleSystem, ItsRunPlacesSendsAndRefusesAsDescribed) {
  test::ProgramDir dir;
  const std::string drive = dir / "drive_c";
  const std::map<std::string, std::string> env = {
      {"TOLVAN_DRIVE_C", drive}, {"PCBDAT", ""}, {"PCBDRIVE", ""}, {"PCBDIR", ""}};
  test::RunResult made = test::run(TV_MAKE_SAMPLE, {TV_SOURCE_DIR "/data/sample", dir.path()}, dir.path(), env);
  ASSERT_EQ(made.exit_code, 0) << made.out;
  EXPECT_EQ(names_in(drive + "/FD/IN"),
            (std::set<std::string>{"DOORLIST.TXT", "HATCH001.TIC", "MYNEWS.TXT", "PCBTOOLS.TXT", "STRAY.TXT",
                                   "STRAY001.TIC", "UTILS001.TIC", "UTILS002.TIC"}));

  test::RunResult r = dir.run("tolvan2", {}, env);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The three accepted TICs and their data files are gone from the inbound directory. The refused
  // file stays under its own name, and its TIC is still there with the extension UNA.
  EXPECT_EQ(names_in(drive + "/FD/IN"), (std::set<std::string>{"STRAY.TXT", "STRAY001.UNA"}));
  EXPECT_EQ(names_in(drive + "/PCB/FILES/UTILS"), (std::set<std::string>{"DOORLIST.TXT", "PCBTOOLS.TXT"}));
  EXPECT_EQ(names_in(drive + "/PCB/FILES/HATCH"), std::set<std::string>{"MYNEWS.TXT"});
  EXPECT_EQ(read_file(drive + "/PCB/FILES/UTILS/PCBTOOLS.TXT"),
            read_file(TV_SOURCE_DIR "/data/sample/inbound/PCBTOOLS.TXT"));
  const std::string list = read_file(drive + "/PCB/FILES/UTILS.LST");
  EXPECT_EQ(list.find("PCBTOOLS.TXT      411  "), 0u) << list;
  EXPECT_NE(list.find("\r\nDOORLIST.TXT      329  "), std::string::npos) << list;
  const std::string log = read_file(dir / "TOLVAN.LOG");
  // Each text spans whole log lines with their line ends, so a match also shows that the lines
  // about sending follow directly on the line about accepting.
  for (const char* line : {"\xFB MYNEWS.TXT accepted into SAMPLE_HATCH\r\n                    F Sent to 2:201/100\r\n"
                           "                    N Sent to 2:201/10\r\n",
                           "X STRAY.TXT: sender 2:999/1 is neither a feed nor a node\r\n",
                           "\xFB PCBTOOLS.TXT accepted into PCB_UTILS\r\n                    N Sent to 2:201/10\r\n"
                           "                    N Sent to 2:201/20\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

  // Per receiver: its attaches, by the attached file's name or "TIC".
  std::map<std::string, std::multiset<std::string>> sent;
  for (const auto& [n, m] : test::msgs_in(drive + "/FD/NETMAIL")) {
    const fido_address d = m.header.dest();
    const std::string to = addr_to_text(d.zone, d.net, d.node, d.point);
    const std::string subject = m.header.subject();
    // The attribute separates the one reply in text from the file attaches. The reply is counted
    // as "response" and skips the checks on an attached path.
    if (m.header.attribute() == 0x0101) {
      EXPECT_EQ(subject, "Unauthorized File Response");
      EXPECT_EQ(m.header.from_user(), "Tolvan");
      EXPECT_EQ(m.header.to_user(), "Sysop");
      EXPECT_NE(m.body.find("The Sample BBS (2:201/330)"), std::string::npos) << m.body;
      sent[to].insert("response");
      continue;
    }
    EXPECT_EQ(m.header.attribute(), 0x0191) << n;
    EXPECT_EQ(subject.rfind("C:\\FD\\HOLD\\", 0), 0u) << subject;
    // The prefix checked above is 11 characters long, so this leaves the bare file name. Names
    // beginning with TV are counted as "TIC", because their numbers change from run to run.
    const std::string name = subject.substr(11);
    sent[to].insert(name.rfind("TV", 0) == 0 ? "TIC" : name);
  }
  // Multisets keep duplicates, so the three TICs for 2:201/10 must all be there, one for each data
  // file. The maps are compared whole, and a message to a receiver not named here fails the test.
  const std::map<std::string, std::multiset<std::string>> want = {
      {"2:201/100", {"MYNEWS.TXT", "TIC"}},
      {"2:201/10", {"DOORLIST.TXT", "MYNEWS.TXT", "PCBTOOLS.TXT", "TIC", "TIC", "TIC"}},
      {"2:201/20", {"DOORLIST.TXT", "PCBTOOLS.TXT"}},
      {"2:999/1", {"response"}},
  };
  EXPECT_EQ(sent, want);
}

}  // namespace
}  // namespace tv
