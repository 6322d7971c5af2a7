// Orphan deletion over a holding directory and stored messages built byte
// by byte: what is spared, what is deleted, and when nothing may be.
#include "processor/orphans.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "kit/kit.h"
#include "lib/paths.h"
#include "store/records.h"
#include "store/store_state.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

// A stored message: from (36 bytes), to (36), the subject at offset 72 (72
// bytes, NUL-filled), the date (20), thirteen 16-bit numbers.
std::string message_bytes(const std::string& subject) {
  // 36 + 36 + 72 + 20 + 26 bytes make the 190 of the header. Starting from NULs means that
  // whatever the fields below leave unwritten is already filled.
  std::string bytes(190, '\0');
  bytes.replace(0, 6, "Tolvan");
  bytes.replace(36, 5, "Sysop");
  // Removes as many bytes as it puts in, so the later offsets stay put. At most 71 are written,
  // which leaves byte 143 a NUL even for a subject that is too long.
  bytes.replace(72, std::min<size_t>(subject.size(), 71), subject.substr(0, 71));
  bytes.replace(144, 19, "17 Dec 26  09:05:00");
  // The numbers start at 164, so 186 is the twelfth of them, low byte first: 0x0191. The 0x91 is
  // 0x01 + 0x10 + 0x80.
  bytes[186] = 0x91;  // attribute: private, file attached, kill/sent
  bytes[187] = 0x01;
  return bytes + "\x01PID: test\r\0";
}

// Builds a holding directory, stored messages and an area file on disk and points the state s at
// them; a test then calls orphans_delete(s) and looks at left(). The settings in s are filled in
// by hand, without a configuration file, so a test can change one of them and run again.
class OrphanDeletion : public ::testing::Test {
 protected:
  // msg_file_use is given its address, so TearDown has to take it back before this object is
  // destroyed.
  message_file message_texts;
  void SetUp() override {
    ASSERT_TRUE(message_texts.load(programs / "TV_SM.HLP"));
    msg_file_use(&message_texts);
    system_in(root.path());
    s.program_dir = programs.path() + "/";
  }
  // The four directories under `dir`, the configuration naming them, and
  // an area file of two areas whose files lie elsewhere.
  void system_in(const std::string& dir) {
    // hold(), messages(), left() and held() work from base, so after another call of system_in
    // they all refer to the new system.
    base = dir;
    for (const char* d : {"hold", "netmail", "inbound", "work", "files", "unknown"}) test::make_dirs(base + "/" + d);
    config_block& c = s.store.cfg.config;
    c.set_hatch_dir(base + "/hold/");
    c.set_netmail_dir(base + "/netmail/");
    c.set_inbound_dir(base + "/inbound/");
    c.set_work_dir(base + "/work/");
    c.set_unknown_area_dir(base + "/unknown/");
    s.store.paths = data_paths_in(base + "/");
    areas_write({{"NORMAL", base + "/files/", false}, {"GONE", base + "/files/", true}});
  }
  struct area_spec {
    const char* tag;
    std::string file_dir;
    bool deleted;
  };
  // Writes the area file as a 16-byte header, whose first byte is the number of areas, followed by
  // the raw records numbered from 1. Calling it again replaces the areas.
  void areas_write(const std::vector<area_spec>& areas) {
    std::string bytes(16, '\0');
    bytes[0] = static_cast<char>(areas.size());
    uint32_t n = 0;
    for (const area_spec& a : areas) {
      area_record r;
      r.set_number(++n);
      r.set_tag(a.tag);
      r.set_file_dir(a.file_dir);
      r.set_deleted(a.deleted ? 1 : 0);
      bytes.append(reinterpret_cast<const char*>(r.data()), area_record::size);
    }
    test::write_file(s.store.paths.areas_dat, bytes);
  }
  void TearDown() override { msg_file_use(nullptr); }

  void hold(const std::vector<std::string>& names) {
    for (const std::string& n : names) test::write_file(held(n), "data");
  }
  // Numbers start at 1 on each call, so a second call for the same base overwrites the earlier
  // messages.
  void messages(const std::vector<std::string>& subjects) {
    int n = 1;
    for (const std::string& subject : subjects)
      test::write_file(base + "/netmail/" + std::to_string(n++) + ".msg", message_bytes(subject));
  }
  // Asks for hidden entries and subdirectories as well, so that a test sees whether they were
  // kept. The names are not sorted here: the expected lists follow the order dir_search gives.
  std::vector<std::string> left() const {
    std::vector<std::string> out;
    for (const DirEntry& e : dir_search(base + "/hold/*.*", attr_hidden | attr_subdir)) out.push_back(e.name);
    return out;
  }
  std::string held(const std::string& name) const { return base + "/hold/" + name; }

  test::ProgramDir programs;
  test::TempDir root;
  std::string base;
  // Collects the lines reported during orphans_delete, read back through plain_lines.
  test::HookRecorder hooks;
  processor_state s;
};

// Each row gets a system of its own, so nothing left from the row before can spare or hide a file.
// TV1F.TIC, which no subject names, must be gone in the rows that hold it: that proves the run
// deleted and did not merely refuse.
TEST_F(OrphanDeletion, SubjectsSpareTheFilesTheyName) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> subjects;  // "@" stands for the holding directory
    std::vector<std::string> left;
  };
  // A held name that is only the start of a subject is spared when the subject's own file is not
  // there: A.Z stays for the subject A.ZIP when it is alone, but goes when A.ZIP is held too.
  const Case cases[] = {
      {"exact subject", {"A.ZIP", "TV1F.TIC"}, {"@A.ZIP"}, {"A.ZIP"}},
      {"other case", {"a.zip", "TV1F.TIC"}, {"@A.ZIP"}, {"a.zip"}},
      {"a prefix of the subject", {"A.Z"}, {"@A.ZIP"}, {"A.Z"}},
      {"A.Z next to A.ZIP", {"A.Z", "A.ZIP"}, {"@A.ZIP"}, {"A.ZIP"}},
      {"two messages, two files", {"A.Z", "A.ZIP", "B.ZIP"}, {"@A.ZIP", "@A.Z"}, {"A.Z", "A.ZIP"}},
      {"no message", {"A.ZIP", "TV1F.TIC"}, {}, {}},
      {"other directory", {"A.ZIP"}, {"/elsewhere/A.ZIP"}, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    system_in(root / ("case" + std::to_string(++n)));
    hold(c.files);
    std::vector<std::string> subjects;
    // "@A.ZIP" becomes the full path under this row's hold directory, which is not known before
    // system_in has run.
    for (const std::string& subject : c.subjects)
      subjects.push_back(subject[0] == '@' ? held(subject.substr(1)) : subject);
    messages(subjects);
    orphans_delete(s);
    EXPECT_EQ(left(), c.left);
  }
}

TEST_F(OrphanDeletion, DosPathsInSubjectsNameLinuxFiles) {
  test::ScopedEnv drive("TOLVAN_DRIVE_H", root.path());
  s.store.cfg.config.set_hatch_dir("H:\\HOLD\\");
  hold({"a.zip", "b.zip", "c.zip", "tv1f.tic"});
  // The stored text, and the same files named by other texts: other
  // separators, and the Linux path.
  messages({"H:\\HOLD\\A.ZIP", "h:/hold/B.ZIP", root / "hold/c.zip"});
  orphans_delete(s);
  EXPECT_EQ(left(), (std::vector<std::string>{"a.zip", "b.zip", "c.zip"}));
}

// The name has 84 characters and its path more, while the header holds 71, so the message never
// contains the extension. The file has to be recognised from the start of its path alone.
TEST_F(OrphanDeletion, ASubjectCutToItsFieldStillSparesItsFile) {
  const std::string name = std::string(80, 'L') + ".ZIP";
  hold({name, "TV1F.TIC"});
  messages({held(name)});  // the header keeps 71 characters of it
  orphans_delete(s);
  EXPECT_EQ(left(), std::vector<std::string>{name});
}

// ORPHAN.ZIP goes because no message names it, NAMED.ZIP because its only message is a link. A
// hidden file, a link and a directory stay, and the targets of both links are unchanged.
TEST_F(OrphanDeletion, OnlyRegularFilesAreEverTouched) {
  hold({"ORPHAN.ZIP", ".hidden", "NAMED.ZIP"});
  test::make_dirs(root / "hold/sub");
  test::write_file(root / "hold/sub/INNER.ZIP", "data");
  test::write_file(root / "outside.zip", "data");
  symlink((root / "outside.zip").c_str(), (root / "hold/LINK.ZIP").c_str());
  // A stored message that is a link is no message: it is skipped unread,
  // so the file it would name spares nothing.
  test::write_file(root / "outside.msg", message_bytes(held("NAMED.ZIP")));
  symlink((root / "outside.msg").c_str(), (root / "netmail/5.msg").c_str());
  orphans_delete(s);
  EXPECT_EQ(left(), (std::vector<std::string>{".hidden", "LINK.ZIP", "sub"}));
  EXPECT_TRUE(test::exists(root / "hold/sub/INNER.ZIP"));
  EXPECT_TRUE(test::exists(root / "outside.zip"));
  EXPECT_EQ(test::read_file(root / "outside.msg"), message_bytes(held("NAMED.ZIP")));
  // Exactly one line: the message is reported, while the entries spared in the holding directory
  // are not.
  EXPECT_EQ(hooks.plain_lines, std::vector<std::string>{" \376 Message " + root / "netmail/5.msg" +
                                                        " is not a regular file: skipped\n"});
}

// Each row makes one arrangement under which deleting must be refused, and must leave both files
// in place and report one line. The short message is 189 bytes, one below the header's 190.
TEST_F(OrphanDeletion, NothingIsDeletedWhenItCannotBeSure) {
  using arrange_fn = std::function<void(processor_state&, const std::string&)>;
  const std::pair<const char*, arrange_fn> cases[] = {
      {"empty holding directory setting", [](processor_state& p, auto&) { p.store.cfg.config.set_hatch_dir(""); }},
      {"holding directory is the netmail directory",
       [](processor_state& p, auto& b) { p.store.cfg.config.set_hatch_dir(b + "/netmail"); }},
      {"holding directory is the inbound directory",
       [](processor_state& p, auto& b) { p.store.cfg.config.set_inbound_dir(b + "/hold"); }},
      // Named by another text: the directories themselves are compared.
      {"holding directory is the work directory",
       [](processor_state& p, auto& b) { p.store.cfg.config.set_work_dir(b + "/inbound/../hold/"); }},
      {"holding directory is the program directory", [](processor_state& p, auto& b) { p.program_dir = b + "/hold/"; }},
      {"missing netmail directory",
       [](processor_state& p, auto& b) { p.store.cfg.config.set_netmail_dir(b + "/nowhere/"); }},
      {"empty netmail directory setting", [](processor_state& p, auto&) { p.store.cfg.config.set_netmail_dir(""); }},
      {"a message shorter than its header",
       [](processor_state&, auto& b) { test::write_file(b + "/netmail/9.msg", message_bytes("x").substr(0, 189)); }},
  };
  // Where placed files lie, named by other texts too.
  const std::pair<const char*, arrange_fn> placed[] = {
      {"holding directory is an area's file directory",
       [this](processor_state&, auto& b) { areas_write({{"NORMAL", b + "/files/", false}, {"HOLD", b + "/hold", false}}); }},
      {"holding directory is a deleted area's file directory",
       [this](processor_state&, auto& b) { areas_write({{"GONE", b + "/work/../hold/", true}}); }},
      {"holding directory is the unknown-area directory",
       [](processor_state& p, auto& b) { p.store.cfg.config.set_unknown_area_dir(b + "/hold/"); }},
      {"the areas cannot be read", [](processor_state& p, auto&) { ::unlink(p.store.paths.areas_dat.c_str()); }},
  };
  std::vector<std::pair<const char*, arrange_fn>> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(placed), std::end(placed));
  // Matched to the rows of all by position, cases first and then placed, so a new row needs an
  // entry at the same place. The texts quote the holding directory as configured, not the other
  // spelling by which an area names it.
  const std::vector<std::string> refusals = {
      "", "", "", "", "", "", "", "",
      " \376 Orphan deletion refused: the holding directory \"" + base + "/hold/\" is the file directory of area HOLD\n",
      " \376 Orphan deletion refused: the holding directory \"" + base + "/hold/\" is the file directory of area GONE\n",
      " \376 Orphan deletion refused: the holding directory \"" + base + "/hold/\" is the unknown-area directory\n",
      " \376 Orphan deletion refused: the holding directory \"" + base + "/hold/\" cannot be checked against the areas, " +
          s.store.paths.areas_dat + " cannot be read\n",
  };
  size_t row = 0;
  for (const auto& [what, arrange] : all) {
    SCOPED_TRACE(what);
    const std::string want_line = refusals[row++];
    // arrange changes s in place, so the settings are copied now and put back at the end of the
    // row.
    const configuration saved = s.store.cfg;
    const std::string saved_dir = s.program_dir;
    hold({"A.ZIP", "TV1F.TIC"});
    // This message spares A.ZIP but not TV1F.TIC, so an ordinary run would delete one of the two.
    // Finding both afterwards shows that nothing was deleted.
    test::write_file(base + "/netmail/1.msg", message_bytes(held("A.ZIP")));
    // Run from the holding directory, so that an empty setting would name it.
    test::ScopedCwd cwd(base + "/hold");
    // Without this the count of one below would include lines from earlier rows.
    hooks.plain_lines.clear();
    arrange(s, base);
    orphans_delete(s);
    EXPECT_EQ(left(), (std::vector<std::string>{"A.ZIP", "TV1F.TIC"}));
    EXPECT_TRUE(test::exists(base + "/netmail/1.msg"));
    EXPECT_EQ(hooks.plain_lines.size(), 1u);
    // The count check above does not stop the test, so the index is taken only when there is a
    // line. The wording is compared only where the row's entry holds a text.
    if (!want_line.empty() && !hooks.plain_lines.empty()) {
      EXPECT_EQ(hooks.plain_lines[0], want_line);
    }
    s.store.cfg = saved;
    s.program_dir = saved_dir;
    // Some rows rewrite or remove the area file and one adds a short message; both are put right
    // here, or the next row could be refused for the wrong reason.
    areas_write({{"NORMAL", base + "/files/", false}});
    ::unlink((base + "/netmail/9.msg").c_str());
  }
}

}  // namespace
}  // namespace tv
