// What the road refuses to write or read through: links planted at the
// holding copy, at the next outbound TIC name and at the area's file, each
// pointing to a file outside the system, and FILE values that are
// wildcards; and an unauthorized-file response whose macros cannot be
// expanded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "lib/format.h"
#include "tests/processor/road_fixture.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using test::exists;
using test::read_file;
using test::stamped;

class RoadRefusals : public test::RoadTest {
 protected:
  // Every regular file under the program directory holding `bytes`.
  std::vector<std::string> files_holding(const std::string& bytes) const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      if (e.is_symlink() || !e.is_regular_file()) continue;
      if (read_file(e.path().string()).find(bytes) != std::string::npos) out.push_back(e.path().string());
    }
    return out;
  }
  // The outbound TIC name the clock gives first, and the ones after it.
  std::string tic_name(uint32_t step) {
    return fmt("TV%lX.TIC", static_cast<unsigned long>((static_cast<uint32_t>(fake.now()) & 0xFFFFFF) + step));
  }
};

// Each link points to a file outside the system: after the run the file
// is there unchanged, with its mode, and its bytes stand nowhere in the
// system; the TIC was distributed as ever, and the log names the link.
TEST_F(RoadRefusals, APlantedLinkIsNeverWrittenThroughOrRead) {
  struct Case {
    const char* what;
    std::vector<std::string> links;  // where the links stand; the first points to the outside file
    std::string line;                // the log line it leaves, if any
    std::string now_the_file;        // where the data file stands now in the link's place, if anywhere
    std::string attached;            // a file that a message attaches now, if any
  } cases[] = {
      {"the holding copy", {"OUT/FILE.ZIP"},
       " \xFE " + dir / "OUT/FILE.ZIP" + " was a link: the file now stands in its place, the link's target is left alone",
       "OUT/FILE.ZIP", "OUT/FILE.ZIP"},
      {"the next outbound TIC names", {"OUT/" + tic_name(0), "OUT/" + tic_name(1)}, "", "", "OUT/" + tic_name(2)},
      {"the area's file", {"FILES/NORMAL/FILE.ZIP"},
       " \xFE " + dir / "FILES/NORMAL/FILE.ZIP" +
           " was a link: the file now stands in its place, the link's target is left alone",
       "FILES/NORMAL/FILE.ZIP", ""},
  };
  const std::string secret = "outside bytes that no run may copy";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir outside;
    test::write_file(outside / "target", secret);
    ASSERT_EQ(chmod((outside / "target").c_str(), 0600), 0);
    // The first link points to the outside file, a second one nowhere.
    for (size_t i = 0; i < c.links.size(); ++i)
      ASSERT_EQ(symlink((outside / (i == 0 ? "target" : "none")).c_str(), (dir / c.links[i]).c_str()), 0);
    inbound(test::tic_spec{});
    inbound_tics_process(state);

    EXPECT_EQ(read_file(outside / "target"), secret);
    struct stat st;
    ASSERT_EQ(stat((outside / "target").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(exists(outside / "none"));
    EXPECT_EQ(files_holding(secret), std::vector<std::string>{});
    EXPECT_TRUE(log_has(stamped("\xFB FILE.ZIP accepted into NORMAL"))) << log();
    EXPECT_FALSE(exists(dir / "IN/FILE.TIC"));
    if (!c.line.empty()) {
      EXPECT_TRUE(log_has(c.line)) << log();
    }
    if (!c.now_the_file.empty()) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / c.now_the_file)));
      EXPECT_EQ(read_file(dir / c.now_the_file), test::road_data());
    }
    if (!c.attached.empty()) {
      bool attached = false;
      for (const auto& [number, m] : netmails()) attached = attached || m.header.subject() == dir / c.attached;
      EXPECT_TRUE(attached) << c.attached;
    }
    for (const std::string& link : c.links) ::unlink((dir / link).c_str());
    for (const auto& e : fs::directory_iterator(dir / "NETMAIL")) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(dir / "OUT")) fs::remove(e.path());
    ::unlink((dir / "FILES/NORMAL/FILE.ZIP").c_str());
    ::unlink((dir / "CRC.DAT").c_str());
  }
}

// A FILE that is a wildcard names no file, even where the inbound
// directory holds one of that very name or one that it would match: the
// TIC is renamed .FIL and nothing is placed or sent.
TEST_F(RoadRefusals, AWildcardFileIsAMissingDataFile) {
  const char* names[] = {"*", "*.*", "?OSTILE.ZIP"};
  test::write_file(dir / "IN/HOSTILE.ZIP", test::road_data());
  int n = 0;
  for (const char* name : names) {
    test::tic_spec t;
    t.file = name;
    inbound(t, "W" + std::to_string(++n) + ".TIC", name);
  }
  inbound_tics_process(state);
  for (int i = 1; i <= n; ++i) EXPECT_TRUE(exists(dir / ("IN/W" + std::to_string(i) + ".FIL"))) << i;
  for (const char* name : names) {
    EXPECT_TRUE(log_has(stamped(std::string("M ") + name + ": the data file is not in the inbound directory")))
        << name << "\n" << log();
    EXPECT_TRUE(exists(dir / ("IN/" + std::string(name)))) << name;
  }
  EXPECT_TRUE(netmails().empty());
  EXPECT_TRUE(fs::is_empty(dir / "OUT"));
  EXPECT_TRUE(fs::is_empty(dir / "FILES/NORMAL"));
  EXPECT_EQ(read_file(list_path("NORMAL")), "");
}

// The response text whose macros cannot be expanded is sent all the same,
// as it stands.
TEST_F(RoadRefusals, AResponseWhoseMacrosCannotBeExpandedGoesAsItStands) {
  test::IoFailGuard guard;
  io_fail_nth(FailPoint::text_expand, 1);
  test::tic_spec t;
  t.from = "2:999/1";
  inbound(t);
  inbound_tics_process(state);
  auto msgs = netmails();
  ASSERT_EQ(msgs.size(), 1u);
  const test::stored_msg& m = msgs.begin()->second;
  EXPECT_EQ(m.header.subject(), "Unauthorized File Response");
  EXPECT_EQ(m.body_lines().front(), "Dear @SYSOP@ of @BOARDNAME@,");
  EXPECT_EQ(m.body_lines().back(), "--- TOLVAN 2.06");
}

}  // namespace
}  // namespace tv
