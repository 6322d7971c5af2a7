// The conference look-up: the BBS's conference files found through
// PCBOARD.DAT, their records and fields at each record size, the
// conference-number dialog, and what the forms' F2 key receives.
#include "manager/cnames.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "lib/format.h"
#include "tests/manager/manager_fixture.h"
#include "tests/store/store_fixture.h"

namespace tv {
namespace {

using test::Bytes;

// The fields of a conference and where they lie (file, offset).
struct place {
  uint32_t type;
  bool in_add;
  size_t offset;
};
const place kPlaces[] = {
    {0x2, false, 27},     {0x4, false, 59},     {0x8, false, 91},        {0x10, false, 123},
    {0x20, false, 156},   {0x40, false, 185},   {0x80, false, 212},      {0x100, false, 241},
    {0x200, false, 267},  {0x400, false, 296},  {0x800, false, 329},     {0x1000, false, 358},
    {0x2000, false, 391}, {0x4000, false, 420}, {0x8000, false, 453},    {0x10000, false, 482},
    {0x20000, false, 515}, {0x40000, true, 22}, {0x80000, true, 54},     {0x100000, true, 92},
    {0x200000, true, 9},  {0x400000, true, 86},
};

// The text each field of conference record k holds: its type and k. The
// 0x2000 field runs to 403, past a 400-byte record; the 0x400000 field is
// followed by two more bytes before the 0x100000 field.
std::string field_text(uint32_t type, int k) {
  if (type == 0x400000) return fmt("WXY%d12", k);
  if (type == 0x2000) return fmt("2000/%d-ABCDEF", k);
  return fmt("%X/%d", type, k);
}

// The ".@@@" record of conference record k in its 548-byte layout: the
// name's first part at 0 (17 characters, of which the name takes 13).
std::string conf_record(int k) {
  Bytes b(548);
  b.text(0, fmt("CONF%dNAME12345678", k));
  for (const place& p : kPlaces)
    if (!p.in_add) b.text(p.offset, field_text(p.type, k));
  return b;
}
std::string add_record(int k) {
  Bytes b(256);
  b.text(208, fmt(" Long name %d", k));
  for (const place& p : kPlaces)
    if (p.in_add) b.text(p.offset, field_text(p.type, k));
  return b;
}

class ConferenceLookup : public test::ManagerTest {
 protected:
  void SetUp() override {
    test::ManagerTest::SetUp();
    test::make_dirs(dir / "pcb");
  }
  // PCBOARD.DAT with `line31` as its line 31 (none when `lines` is 30),
  // named by the configuration as a DOS text.
  void pcboard(const std::string& line31, int lines = 46) {
    std::string text;
    for (int i = 1; i <= lines; ++i) text += (i == 31 ? line31 : fmt("line %d", i)) + "\r\n";
    test::write_file(dir / "pcb/PCBOARD.DAT", text);
    state.store.cfg.config.set_pcboard_dat_path("C:\\PCB\\PCBOARD.DAT");
  }
  // Conference files for three conferences at record size `s` (each
  // record cut from, or padded to, its 548-byte layout), named in another
  // case than line 31 gives them.
  void conferences(size_t s, const std::string& base = "cnames") {
    std::string conf = Bytes(2).u16(0, static_cast<unsigned>(s)), add;
    for (int k = 1; k <= 3; ++k) {
      std::string r = conf_record(k);
      r.resize(s, '\0');
      conf += r;
      add += add_record(k);
    }
    test::write_file(dir / ("pcb/" + base + ".@@@"), conf);
    test::write_file(dir / ("pcb/" + base + ".add"), add);
  }
  // Locates the files as the dialog does, without the dialog.
  int locate() {
    pcbdat_set(state.pcboard, state.store.cfg.config.pcboard_dat_path());
    return cnames_open(state);
  }

  test::ScopedEnv drive{"TOLVAN_DRIVE_C", dir.path()};
  test::ScopedEnv pcbdat{"PCBDAT", std::nullopt}, pcbdrive{"PCBDRIVE", std::nullopt}, pcbdir{"PCBDIR", std::nullopt};
  test::HookRecorder hooks;
};

// Every type code at each record size, for each of the three conferences.
TEST_F(ConferenceLookup, FieldsOfEveryTypeAtEachRecordSize) {
  for (size_t s : {size_t(548), size_t(400), size_t(600)}) {
    SCOPED_TRACE(s);
    started({});
    pcboard("C:\\PCB\\CNAMES");
    conferences(s);
    ASSERT_EQ(locate(), 1);
    EXPECT_EQ(state.cnames.record_size, s);
    EXPECT_EQ(state.cnames.conf_path, "C:\\PCB\\CNAMES.@@@");
    EXPECT_EQ(state.cnames.add_path, "C:\\PCB\\CNAMES.ADD");
    for (int k = 1; k <= 3; ++k) {
      SCOPED_TRACE(k);
      std::string out = "old";
      for (const place& p : kPlaces) {
        SCOPED_TRACE(fmt("type %X", p.type));
        std::string want = field_text(p.type, k);
        bool found = true;
        if (p.type == 0x400000) want = want.substr(0, 4);  // 4 bytes
        if (s == 400 && p.type == 0x2000) want = want.substr(0, 9);  // to the end of the record
        if (s == 400 && p.offset >= 400) found = false;  // starts past the end
        EXPECT_EQ(cnames_field(state, k, p.type, out, 80), found ? 1 : 0);
        EXPECT_EQ(out, found ? want : "");
      }
      std::string name = fmt("CONF%dNAME1234 Long name %d", k, k);
      for (uint32_t odd : {1u, 3u, 0x41u}) {
        EXPECT_EQ(cnames_field(state, k, odd, out, 80), 1);
        EXPECT_EQ(out, name);
      }
      EXPECT_EQ(cnames_name(state, k, out, 80), 1);
      EXPECT_EQ(out, name);
      EXPECT_EQ(cnames_name(state, k, out, 10), 1);
      EXPECT_EQ(out, name.substr(0, 9));
      EXPECT_EQ(cnames_name(state, k, out, 16), 1);
      EXPECT_EQ(out, name.substr(0, 15));
      EXPECT_EQ(cnames_field(state, k, 0x400000, out, 5), 1);
      EXPECT_EQ(out, fmt("WXY%d", k));
      EXPECT_EQ(cnames_field(state, k, 0x400000, out, 4), 1);
      EXPECT_EQ(out, "WXY");
      for (uint32_t selects_nothing : {0x6u, 0x800000u, 0x0u}) {
        out = "old";
        EXPECT_EQ(cnames_field(state, k, selects_nothing, out, 80), 0);
        EXPECT_EQ(out, "");
      }
      out = "old";
      EXPECT_EQ(cnames_field(state, k, cnames_type_file_dir, out, 3), 0);
      EXPECT_EQ(out, "");
      EXPECT_EQ(cnames_name(state, k, out, 3), 0);
    }
    // Records outside the files, and nothing asked for.
    std::string conf, add, out;
    EXPECT_EQ(cnames_read(state, 3, &conf, &add), 1);
    EXPECT_EQ(conf.size(), s < 548 ? s : 548);
    EXPECT_EQ(add.size(), 256u);
    EXPECT_EQ(cnames_read(state, 4, &conf, nullptr), 0);
    EXPECT_EQ(cnames_read(state, 4, nullptr, &add), 0);
    EXPECT_EQ(cnames_read(state, 0, &conf, &add), 0);
    EXPECT_EQ(cnames_read(state, 1, nullptr, nullptr), 0);
    EXPECT_EQ(cnames_field(state, 4, cnames_type_msg_file, out, 80), 0);
    EXPECT_EQ(cnames_name(state, 4, out, 80), 0);
  }
}

// The dialog's window, and what each entry gives.
TEST_F(ConferenceLookup, DialogTakesNumbersFrom0To32767) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    int result, number;
    std::string debug_line;
  } cases[] = {
      {"0", test::typed("0\r"), 1, 0, ""},
      {"2", test::typed("2\r"), 1, 2, ""},
      {"the highest", test::typed("32767\r"), 1, 32767, ""},
      {"40000", test::typed("40000\r"), 0, 0, "\n\376 Error - Conference Number out of Range"},
      {"99999", test::typed("99999\r"), 0, 0, "\n\376 Error - Conference Number out of Range"},
      {"-1", test::typed("-1\r"), 0, 0, "\n\376 Error - Conference Number out of Range"},
      {"a point", test::typed("1.5\r"), 0, 0, "Conference number \"1.5\" is not a whole number\n"},
      {"Esc", test::typed("12\x1b"), 0, 0, ""},
      {"Enter on an empty field", test::typed("\r"), 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    started(c.keys);
    pcboard("C:\\PCB\\CNAMES");
    conferences(548);
    hooks.debug_lines.clear();
    int number = 99;
    EXPECT_EQ(conference_ask(state, number), c.result);
    EXPECT_EQ(number, c.number);
    EXPECT_FALSE(be->keys_possible());
    EXPECT_EQ(window_active(), 0);
    if (c.debug_line.empty()) EXPECT_TRUE(hooks.debug_lines.empty());
    else EXPECT_TRUE(test::lines_in_order(hooks.debug_lines, {c.debug_line}));
  }
  const screen_grid& g = be->screen_at_key(0);
  EXPECT_NE(g.text(12, 25, 31).find("Conference Lookup"), std::string::npos);
  EXPECT_EQ(g.at(12, 25), (cell{0xD5, 0x20}));
  EXPECT_EQ(g.text(13, 26, 24), "Conference Number:      ");
  EXPECT_EQ(g.at(13, 26).attr, 0x2F);
  EXPECT_NE(g.text(14, 25, 31).find("Esc - Cancel"), std::string::npos);
}

// Conference files that cannot be located: no window opens, and the debug
// log says so and why.
TEST_F(ConferenceLookup, NotLocatedOpensNoDialog) {
  const std::string long_name(116, 'N');
  struct Case {
    const char* name;
    std::function<void()> make;
    uint16_t reason;  // the debug line that says why, with its paths
    std::string a, b;
  } cases[] = {
      {"only .@@@ present",
       [&] {
         pcboard("C:\\PCB\\CNAMES");
         conferences(548);
         ::unlink((dir / "pcb/cnames.add").c_str());
       },
       0xEDAC, "C:\\PCB\\CNAMES.@@@", "C:\\PCB\\CNAMES.ADD"},
      {"record size 0",
       [&] {
         pcboard("C:\\PCB\\CNAMES");
         conferences(0);
       },
       0xEDAD, "C:\\PCB\\CNAMES.@@@", ""},
      {".@@@ of one byte",
       [&] {
         pcboard("C:\\PCB\\CNAMES");
         conferences(548);
         test::write_file(dir / "pcb/cnames.@@@", "\x10");
       },
       0xEDAD, "C:\\PCB\\CNAMES.@@@", ""},
      {"line 31 of 123 characters",
       [&] {
         pcboard("C:\\PCB\\" + long_name);
         conferences(548, long_name);
       },
       0xEDAB, "C:\\PCB\\PCBOARD.DAT", ""},
      {"no line 31",
       [&] {
         pcboard("", 30);
         conferences(548);
       },
       0xEDAA, "C:\\PCB\\PCBOARD.DAT", ""},
      {".@@@ a link to another file",
       [&] {
         pcboard("C:\\PCB\\CNAMES");
         conferences(548, "other");
         ASSERT_EQ(::symlink((dir / "pcb/other.@@@").c_str(), (dir / "pcb/cnames.@@@").c_str()), 0);
         ASSERT_EQ(::rename((dir / "pcb/other.add").c_str(), (dir / "pcb/cnames.add").c_str()), 0);
       },
       0xEDA9, "C:\\PCB\\CNAMES.@@@", ""},
      {"no PCBOARD.DAT anywhere",
       [&] { state.store.cfg.config.set_pcboard_dat_path("C:\\PCB\\PCBOARD.DAT"); },
       0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    started(test::typed("0\r"));
    state.pcboard = pcboard_location{};
    test::ScopedCwd cwd(dir / "pcb");
    for (const char* f : {"PCBOARD.DAT", "cnames.@@@", "cnames.add", "other.@@@"}) ::unlink((dir / "pcb/" + f).c_str());
    c.make();
    hooks.debug_lines.clear();
    int number = 5;
    EXPECT_EQ(conference_ask(state, number), 0);
    EXPECT_EQ(number, 5);
    EXPECT_TRUE(be->keys_possible());  // the dialog never read a key
    EXPECT_FALSE(state.cnames.located);
    std::string pcbdat = test::exists(dir / "pcb/PCBOARD.DAT") ? "C:\\PCB\\PCBOARD.DAT" : "";
    std::vector<std::string> want = {"\n\376 Error - Unable to initialize CNAMES file lookup",
                                     "\n          PCBDAT: <" + pcbdat + ">"};
    if (c.reason) want.insert(want.begin(), c.b.empty() ? fmt(msg_text_get(c.reason), c.a)
                                                        : fmt(msg_text_get(c.reason), c.a, c.b));
    EXPECT_TRUE(test::lines_in_order(hooks.debug_lines, want));
  }
}

// PCBOARD.DAT through the configuration, else the search; a line 31 of
// 122 characters still names the files.
TEST_F(ConferenceLookup, PcboardDatFromTheConfigurationElseTheSearch) {
  const std::string name(115, 'N');
  struct Case {
    const char* name;
    std::string configured;
    std::optional<std::string> pcbdat_env;
    std::string line31;
    std::string found_at;
  } cases[] = {
      {"the configuration's path", "C:\\PCB\\PCBOARD.DAT", std::nullopt, "C:\\PCB\\CNAMES", "C:\\PCB\\PCBOARD.DAT"},
      {"no path configured: PCBDAT", "", dir / "pcb/PCBOARD.DAT", "C:\\PCB\\CNAMES", dir / "pcb/PCBOARD.DAT"},
      {"a configured path that does not exist: the current directory", "C:\\NONE\\PCBOARD.DAT", std::nullopt,
       "C:\\PCB\\CNAMES", std::filesystem::canonical(dir / "pcb").string() + "/PCBOARD.DAT"},
      {"line 31 of 122 characters", "C:\\PCB\\PCBOARD.DAT", std::nullopt, "C:\\PCB\\" + name, "C:\\PCB\\PCBOARD.DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    started(test::typed("1\r"));
    state.pcboard = pcboard_location{};
    state.cnames = conference_files{};
    test::ScopedEnv env("PCBDAT", c.pcbdat_env);
    test::ScopedCwd cwd(dir / "pcb");
    pcboard(c.line31);
    state.store.cfg.config.set_pcboard_dat_path(c.configured);
    conferences(548, c.line31 == "C:\\PCB\\CNAMES" ? "cnames" : name);
    int number = 0;
    EXPECT_EQ(conference_ask(state, number), 1);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(state.pcboard.pcbdat, c.found_at);
    EXPECT_EQ(state.cnames.conf_path, c.line31 + ".@@@");
  }
}

// What the forms' F2 key receives: the three texts of conference c, read
// from record c + 1, or none or failed.
TEST_F(ConferenceLookup, LookupGivesTheFormsThreeTexts) {
  const std::string long_dir = "C:\\" + std::string(63, 'D') + "\\FILES";  // 70 characters
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::function<void()> change;  // after the files are located
    lookup_status status;
    int number;
    std::optional<std::string> dos_dir, bbs_dir, msg_file;
  } cases[] = {
      {"conference 0 is record 1", test::typed("0\r"), nullptr, lookup_status::found, 0, "40/1", "20/1", "2/1"},
      {"conference 2 is record 3", test::typed("2\r"), nullptr, lookup_status::found, 2, "40/3", "20/3", "2/3"},
      {"one past the last", test::typed("3\r"), nullptr, lookup_status::none, 0, {}, {}, {}},
      {"Esc", {key_esc}, nullptr, lookup_status::none, 0, {}, {}, {}},
      {"out of range", test::typed("40000\r"), nullptr, lookup_status::none, 0, {}, {}, {}},
      {"no message base",
       test::typed("1\r"),
       [&] {
         std::string conf = test::read_file(dir / "pcb/cnames.@@@");
         conf.replace(2 + 548 + 27, 3, 3, '\0');
         test::write_file(dir / "pcb/cnames.@@@", conf);
       },
       lookup_status::found, 1, "40/2", "20/2", ""},
      {"a directory of 70 characters, given whole",
       test::typed("0\r"),
       [&] {
         std::string conf = test::read_file(dir / "pcb/cnames.@@@");
         conf.replace(2 + 185, long_dir.size() + 1, long_dir + '\0');
         test::write_file(dir / "pcb/cnames.@@@", conf);
       },
       lookup_status::found, 0, long_dir, "20/1", "2/1"},
      {".@@@ unreadable after it was located", test::typed("0\r"), [] { io_fail(IoOp::read, "CNAMES.@@@"); },
       lookup_status::failed, 0, {}, {}, {}},
      {"the files gone after they were located", test::typed("0\r"),
       [&] { ::unlink((dir / "pcb/cnames.@@@").c_str()); }, lookup_status::failed, 0, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    started(c.keys);
    io_fail_clear();
    state.cnames = conference_files{};
    pcboard("C:\\PCB\\CNAMES");
    conferences(548);
    ASSERT_EQ(locate(), 1);
    if (c.change) c.change();
    lookup<conference_paths> got = conference_lookup(state);
    EXPECT_EQ(lookup_status_name(got.status), lookup_status_name(c.status));
    if (!got.found()) continue;
    EXPECT_EQ(got.value.number, c.number);
    EXPECT_EQ(got.value.dos_dir, c.dos_dir);
    EXPECT_EQ(got.value.bbs_dir, c.bbs_dir);
    EXPECT_EQ(got.value.msg_file, c.msg_file);
  }

  // Not located at all: failed, with no dialog.
  started(test::typed("0\r"));
  state.cnames = conference_files{};
  ::unlink((dir / "pcb/cnames.add").c_str());
  EXPECT_TRUE(conference_lookup(state).failed());
  EXPECT_TRUE(be->keys_possible());
}

}  // namespace
}  // namespace tv
