// The configuration, alias and archiver forms on the scripted backend over
// a TOLVAN.CFG in a program directory: what each form shows of the stored
// bytes, and the file's bytes after the accept and the save, built from
// the offsets of store/config.h.
#include "manager/config_forms.h"
#include "manager/log.h"

#include <gtest/gtest.h>

#include <cstring>

#include "lib/bytes.h"
#include "manager/archiver_forms.h"
#include "manager/files.h"
#include "manager/manager_main.h"
#include "manager/startup.h"
#include "store/config.h"
#include "tests/manager/golden.h"
#include "tests/manager/manager_fixture.h"

namespace tv {
namespace {

using test::operator+;
using test::typed;

// TOLVAN.CFG's bytes, changed at the offsets of config.h.
struct cfg_bytes {
  std::string b = test::default_config_bytes();
  cfg_bytes& u8(size_t off, unsigned v) {
    b.at(off) = static_cast<char>(v);
    return *this;
  }
  cfg_bytes& u16(size_t off, unsigned v) { return u8(off, v & 0xFF).u8(off + 1, (v >> 8) & 0xFF); }
  cfg_bytes& u32(size_t off, uint32_t v) { return u16(off, v & 0xFFFF).u16(off + 2, v >> 16); }
  cfg_bytes& f32(size_t off, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u32(off, bits);
  }
  // A char[width] field: the text, then NUL bytes to its end.
  cfg_bytes& text(size_t off, size_t width, const std::string& t) {
    for (size_t i = 0; i < width; ++i) u8(off + i, i < t.size() ? static_cast<unsigned char>(t[i]) : 0);
    return *this;
  }
  // Bytes left behind the text's NUL by whatever wrote the field before.
  cfg_bytes& debris(size_t off, size_t width, const std::string& t, const std::string& junk) {
    text(off, width, t);
    for (size_t i = 0; i < junk.size(); ++i) u8(off + t.size() + 1 + i, static_cast<unsigned char>(junk[i]));
    return *this;
  }
  operator std::string() const { return b; }
};

// Offsets of config.h.
enum : size_t {
  o_zone = 6, o_net = 8, o_node = 10, o_point = 12, o_address_set = 14, o_pcboard = 15, o_inbound = 86,
  o_netmail = 157, o_semaphore = 228, o_hatch = 299, o_unknown_dir = 370, o_unknown_list = 441,
  o_unknown_msgbase = 512, o_test_batch_file = 583, o_welcome = 654, o_unauthorized = 725, o_batch_type = 796,
  o_cps = 797, o_cost = 799, o_gmt = 803, o_total = 805, o_allow = 809, o_new_aka = 810, o_level = 812,
  o_flags = 814, o_send_tic = 816, o_use_billing = 817, o_check_dups = 818, o_toss = 904, o_swap = 832,
  o_work = 833, o_aliases = 1024, o_archivers = 1088, o_dos_window = 1088 + 1278, o_os2_window = 1088 + 1287,
  w_path = 71
};

std::string aka_bytes(unsigned number, unsigned zone, unsigned net, unsigned node, unsigned point) {
  return test::Bytes(16).u16(0, number).u16(2, zone).u16(4, net).u16(6, node).u16(8, point);
}
std::string akas_file(unsigned count, const std::string& records) { return test::Bytes(14).u16(0, count).str() + records; }

// The file's bytes against the golden ones: the first offsets that differ.
::testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  auto r = ::testing::AssertionFailure();
  if (got.size() != want.size()) r << "size " << got.size() << ", not " << want.size() << "; ";
  int shown = 0;
  for (size_t i = 0; i < std::min(got.size(), want.size()) && shown < 12; ++i)
    if (got[i] != want[i]) {
      r << "offset " << i << ": " << unsigned(static_cast<unsigned char>(got[i])) << " not "
        << unsigned(static_cast<unsigned char>(want[i])) << "; ";
      ++shown;
    }
  return r;
}

std::vector<int> retype(int width, const std::string& text) {
  return std::vector<int>(static_cast<size_t>(width), key_delete) + typed(text);
}
std::vector<int> downs(int n) { return std::vector<int>(static_cast<size_t>(n), key_down); }

// The forms by their menu letters.
using form_fn = void (*)(sm_state&);

class ConfigForms : public test::ManagerTest {
 protected:
  // TOLVAN.CFG holding `cfg` beside fresh record files (AKAS.DAT as
  // `akas` when given), loaded as a start loads it, with the key script `k`.
  void open(const std::string& cfg, std::vector<int> k, const std::string& akas = "") {
    test::write_file(dir / "TOLVAN.CFG", cfg);
    for (const auto& [name, bytes] : test::fresh_record_files()) test::write_file(dir / name, bytes);
    if (!akas.empty()) test::write_file(dir / "AKAS.DAT", akas);
    started(std::move(k));
    ASSERT_EQ(sm_startup_screen_and_load(state), 0);
  }
  // The form's run, then the program's end with its save question.
  int run_form(form_fn form) {
    form(state);
    return sm_leave(state);
  }
  // The form's text at (row, col) inside a window whose top left corner
  // is (top, left), as the screen stood when key `key` was read.
  std::string shown(int key, int top, int left, int row, int col, int width) const {
    return be->screen_at_key(static_cast<size_t>(key)).text(top + 1 + row, left + 1 + col, width);
  }
  std::string cfg_file() const { return file("TOLVAN.CFG"); }
};

// Form A's window is rows 7 to 19 and columns 4 to 76.
constexpr int a_top = 7, a_left = 4;

TEST_F(ConfigForms, GeneralSettings) {
  test::make_dirs(dir / "Var/Work");
  const cfg_bytes at_1 = cfg_bytes().u16(o_zone, 2).u16(o_net, 250).u16(o_node, 1);
  struct Case {
    const char* name;
    cfg_bytes stored;
    std::vector<int> keys;  // in the form; then the save question's answer
    std::vector<std::pair<int, std::string>> shown;  // form rows (field column 30) at the first key
    cfg_bytes saved;
  } cases[] = {
      {"swap 240", cfg_bytes().u8(o_swap, 240), {key_f10, 'y'}, {{6, "N"}}, cfg_bytes().u8(o_swap, 240)},
      {"swap 7", cfg_bytes().u8(o_swap, 7), {key_f10, 'y'}, {{6, "N"}}, cfg_bytes().u8(o_swap, 240)},
      {"swap 0", cfg_bytes().u8(o_swap, 0), {key_f10, 'y'}, {{6, "A"}}, cfg_bytes().u8(o_swap, 0)},
      {"swap 1", cfg_bytes().u8(o_swap, 1), {key_f10, 'y'}, {{6, "E"}}, cfg_bytes().u8(o_swap, 1)},
      {"swap 2", cfg_bytes().u8(o_swap, 2), {key_f10, 'y'}, {{6, "X"}}, cfg_bytes().u8(o_swap, 2)},
      {"swap 3", cfg_bytes().u8(o_swap, 3), {key_f10, 'y'}, {{6, "D"}}, cfg_bytes().u8(o_swap, 3)},
      {"CPS 40000", cfg_bytes().u16(o_cps, 40000), {key_f10, 'y'}, {{3, "40000"}}, cfg_bytes().u16(o_cps, 40000)},
      {"total 2^31", cfg_bytes().u32(o_total, 0x80000000u), {key_f10, 'y'}, {{5, "2147483648 "}},
       cfg_bytes().u32(o_total, 0x80000000u)},
      {"total 0xFFFFFFFF", cfg_bytes().u32(o_total, 0xFFFFFFFFu), {key_f10, 'y'}, {{5, "4294967295 "}},
       cfg_bytes().u32(o_total, 0xFFFFFFFFu)},
      {"total typed", cfg_bytes().u32(o_total, 100),
       downs(4) + retype(25, "4294967295") + std::vector<int>{key_f10, 'y'}, {{5, "100 "}},
       cfg_bytes().u32(o_total, 0xFFFFFFFFu)},
      {"cost 0.15", cfg_bytes(), {key_f10, 'y'}, {{4, " 0.15"}}, cfg_bytes()},
      {"cost 7.5 typed", cfg_bytes(), downs(3) + retype(5, "7.5") + std::vector<int>{key_f10, 'y'}, {},
       cfg_bytes().f32(o_cost, 7.5f)},
      {"GMT -5 typed", cfg_bytes(), downs(1) + retype(3, "-5") + std::vector<int>{key_f10, 'y'}, {{2, "  0"}},
       cfg_bytes().u16(o_gmt, 0xFFFB)},
      {"address with point 0, another typed", at_1, retype(24, "2:250/2") + std::vector<int>{key_f10, 'y'},
       {{0, "2:250/1.0 "}, {1, "P"}}, cfg_bytes().u16(o_zone, 2).u16(o_net, 250).u16(o_node, 2)},
      {"a Linux work directory gets its separator, case kept", cfg_bytes(),
       downs(6) + typed(dir / "Var/Work") + std::vector<int>{key_f10, 'y'}, {},
       cfg_bytes().text(o_work, w_path, dir / "Var/Work/")},
      {"the save answered N", cfg_bytes().u8(o_swap, 7), {key_f10, 'n'}, {}, cfg_bytes().u8(o_swap, 7)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.stored, c.keys);
    EXPECT_EQ(run_form(form_general_settings), 0);
    for (const auto& [row, text] : c.shown)
      EXPECT_EQ(shown(0, a_top, a_left, row, 30, static_cast<int>(text.size())), text);
    EXPECT_TRUE(same_bytes(cfg_file(), c.saved));
    EXPECT_FALSE(be->keys_possible());
  }
}

// A number out of its field's range is refused there: its window, then
// the cursor stays in the field (typing goes on in it); nothing is wrapped.
TEST_F(ConfigForms, NumbersOutOfRangeAreRefusedInTheirField) {
  struct Case {
    const char* name;
    form_fn form;
    int top, left;
    std::vector<int> to_field;
    int width;
    std::string typed_text;
    int field_row, field_col;
    std::string low, high;
  } cases[] = {
      {"CPS 65536", form_general_settings, a_top, a_left, downs(2), 5, "65536", 3, 30, "0", "65535"},
      {"CPS -1", form_general_settings, a_top, a_left, downs(2), 5, "-1", 3, 30, "0", "65535"},
      {"cost 100", form_general_settings, a_top, a_left, downs(3), 5, "100", 4, 30, "0.00", "99.99"},
      {"total -1", form_general_settings, a_top, a_left, downs(4), 25, "-1", 5, 30, "0", "4294967295"},
      {"total 2^32", form_general_settings, a_top, a_left, downs(4), 25, "4294967296", 5, 30, "0", "4294967295"},
      {"level 70000", form_new_node_defaults, 7, 4, downs(3), 6, "70000", 2, 41, "0", "65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Typed, F10 (refused), a key for the window, then "1" lands in the
    // field still; Esc leaves the form; N answers the save question that
    // F10 asked for.
    std::vector<int> k = c.to_field + retype(c.width, c.typed_text);
    const int refused_at = static_cast<int>(k.size()) + 1;  // the key that closes the window
    k = k + std::vector<int>{key_f10, key_enter, key_home, '1', key_esc, 'n'};
    open(cfg_bytes(), k);
    EXPECT_EQ(run_form(c.form), 0);
    std::string window = be->screen_at_key(static_cast<size_t>(refused_at)).text(2, 2, 58);
    EXPECT_NE(window.find("from " + c.low + " to " + c.high), std::string::npos) << window;
    EXPECT_EQ(shown(refused_at + 3, c.top, c.left, c.field_row, c.field_col, 1), "1");  // the cursor stayed
    EXPECT_TRUE(same_bytes(cfg_file(), cfg_bytes()));
  }
}

// The save keeps the total that the processor wrote meanwhile, unless the
// operator changed the field.
TEST_F(ConfigForms, TotalBytesTheProcessorAddedMeanwhile) {
  for (bool typed_total : {false, true}) {
    SCOPED_TRACE(typed_total);
    std::vector<int> k = typed_total ? downs(4) + retype(25, "7") : std::vector<int>{};
    open(cfg_bytes().u32(o_total, 100), k + std::vector<int>{key_f10, 'y'});
    form_general_settings(state);
    ASSERT_TRUE(config_add_total_bytes(dir / "TOLVAN.CFG", 50));
    EXPECT_EQ(sm_leave(state), 0);
    EXPECT_TRUE(same_bytes(cfg_file(), cfg_bytes().u32(o_total, typed_total ? 7 : 150)));
  }
}

// AKA 1 follows the main address at once: rewritten in place, appended
// when AKAS.DAT has none; a failed write is logged and shown, and the
// address stays in memory.
TEST_F(ConfigForms, GeneralSettingsWritesAka1AtOnce) {
  const cfg_bytes at_1 = cfg_bytes().u16(o_zone, 2).u16(o_net, 250).u16(o_node, 1);
  struct Case {
    const char* name;
    std::string akas;
    bool failing;
    std::string akas_after;
  } cases[] = {
      {"in place", akas_file(2, aka_bytes(1, 2, 250, 1, 0) + aka_bytes(2, 1, 1, 1, 0)), false,
       akas_file(2, aka_bytes(1, 2, 250, 2, 0) + aka_bytes(2, 1, 1, 1, 0))},
      {"appended", akas_file(0, ""), false, akas_file(1, aka_bytes(1, 2, 250, 2, 0))},
      {"the write fails", akas_file(1, aka_bytes(1, 2, 250, 1, 0)), true, akas_file(1, aka_bytes(1, 2, 250, 1, 0))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::HookRecorder hooks;
    std::vector<int> k = retype(24, "2:250/2") + std::vector<int>{key_f10};
    if (c.failing) k.push_back(key_enter);  // the failure window's key
    open(at_1, k, c.akas);
    if (c.failing) io_fail(IoOp::write, "AKAS.DAT");
    form_general_settings(state);
    io_fail_clear();
    EXPECT_EQ(file("AKAS.DAT"), c.akas_after);
    EXPECT_EQ(addr_to_text(state.store.cfg.config.main_address()), "2:250/2");
    EXPECT_TRUE(state.config_modified);
    EXPECT_FALSE(be->keys_possible());
    bool logged = false;
    for (const std::string& line : hooks.plain_lines) logged |= line.find("AKA 1 (2:250/2.0) could not be written") != std::string::npos;
    EXPECT_EQ(logged, c.failing);
    if (c.failing) {
      std::string window = be->screen_at_key(k.size() - 1).text(13, 20, 41);
      EXPECT_NE(window.find(msg_text_get(0xE054)), std::string::npos) << window;
    }
    // Not saved: the file keeps the old address, AKAS.DAT the new one.
    EXPECT_TRUE(same_bytes(cfg_file(), at_1));
  }
}

// Form B: the four directories get their separator by the text's own
// rule, one too long for it is refused, a stored DOS text keeps its case.
TEST_F(ConfigForms, Directories) {
  test::make_dirs(dir / "srv/in");
  const std::string seventy = dir / std::string(69 - dir.path().size(), 'd');
  test::make_dirs(seventy);
  ASSERT_EQ(seventy.size(), 70u);
  struct Case {
    const char* name;
    cfg_bytes stored;
    std::vector<int> keys;
    cfg_bytes saved;
  } cases[] = {
      {"typed Linux path", cfg_bytes(), typed(dir / "srv/in") + std::vector<int>{key_f10, 'y'},
       cfg_bytes().text(o_inbound, w_path, dir / "srv/in/")},
      {"a stored DOS text in lower case", cfg_bytes().text(o_inbound, w_path, "c:\\bbs\\in\\"),
       {key_f10, 'y'}, cfg_bytes().text(o_inbound, w_path, "c:\\bbs\\in\\")},
      {"a stored DOS text without its separator", cfg_bytes().text(o_hatch, w_path, "C:\\Hold"), {key_f10, 'y'},
       cfg_bytes().text(o_hatch, w_path, "C:\\Hold\\")},
      {"70 characters without a separator", cfg_bytes(),
       typed(seventy) + std::vector<int>{key_f10, key_enter, key_esc, 'n'}, cfg_bytes()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.stored, c.keys);
    EXPECT_EQ(run_form(form_directories), 0);
    EXPECT_TRUE(same_bytes(cfg_file(), c.saved));
    EXPECT_FALSE(be->keys_possible());
  }
  // The refusal's own window.
  open(cfg_bytes(), typed(seventy) + std::vector<int>{key_f10, key_enter, key_esc, 'n'});
  run_form(form_directories);
  EXPECT_NE(be->screen_at_key(71).text(2, 2, 58).find(msg_text_get(0xE050)), std::string::npos);
}

// Forms C and D: what they show of odd stored bytes, what they store back.
TEST_F(ConfigForms, NewNodeDefaultsAndSwitchOptions) {
  struct Case {
    const char* name;
    form_fn form;
    int top, left;
    cfg_bytes stored;
    std::vector<std::pair<std::pair<int, int>, std::string>> shown;
    cfg_bytes saved;
  } cases[] = {
      {"allow byte 2, flags 0x046", form_new_node_defaults, 7, 4, cfg_bytes().u8(o_allow, 2).u16(o_flags, 0x046),
       {{{1, 18}, "Y"}, {{3, 41}, "   SRH"}, {{2, 18}, "N"}, {{1, 41}, "     0"}},
       cfg_bytes().u8(o_allow, 1).u16(o_flags, 0x046)},
      {"check_dups 2, batch type 7", form_switch_options, 7, 9, cfg_bytes().u8(o_check_dups, 2).u8(o_batch_type, 7),
       {{{2, 27}, "N"}, {{10, 40}, "0"}, {{8, 27}, "Y"}}, cfg_bytes()},
      {"batch type 3, use billing 1", form_switch_options, 7, 9, cfg_bytes().u8(o_batch_type, 3).u8(o_use_billing, 1),
       {{{10, 40}, "3"}, {{1, 27}, "Y"}}, cfg_bytes().u8(o_batch_type, 3).u8(o_use_billing, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.stored, {key_f10, 'y'});
    EXPECT_EQ(run_form(c.form), 0);
    for (const auto& [at, text] : c.shown)
      EXPECT_EQ(shown(0, c.top, c.left, at.first, at.second, static_cast<int>(text.size())), text) << at.first;
    EXPECT_TRUE(same_bytes(cfg_file(), c.saved));
  }
}

// Edits then Esc: the blocks stay, no mark, nothing asked when leaving.
TEST_F(ConfigForms, EscLeavesEveryFormAsItWas) {
  test::make_dirs(dir / "new");
  struct Case {
    const char* name;
    form_fn form;
    std::vector<int> edits;
  } cases[] = {
      {"A", form_general_settings, retype(24, "9:9/9") + downs(6) + typed(dir / "new")},
      {"B", form_directories, typed(dir / "new") + downs(5) + typed("x")},
      {"C", form_new_node_defaults, typed("n") + downs(3) + typed("srh")},
      {"D", form_switch_options, typed("yyyy")},
      {"F A", form_archivers_dos, typed("arj x @ARC@") + downs(1) + typed("y")},
      {"F B", form_archivers_os2, typed("zip")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(cfg_bytes(), c.edits + std::vector<int>{key_esc});
    const configuration before = state.store.cfg;
    EXPECT_EQ(run_form(c.form), 0);
    EXPECT_EQ(state.store.cfg.config.raw, before.config.raw);
    EXPECT_EQ(state.store.cfg.archivers.raw, before.archivers.raw);
    EXPECT_FALSE(state.config_modified);
    EXPECT_EQ(be->screen().text(24, 9, 1), " ");  // the status line's mark
    EXPECT_TRUE(same_bytes(cfg_file(), cfg_bytes()));
    EXPECT_EQ(file("AKAS.DAT"), test::fresh_record_files().at("AKAS.DAT"));
  }
}

// Form E sets alias 1 to TOLVAN whenever it opens; aliases are taken in
// upper case.
TEST_F(ConfigForms, Aliases) {
  open(cfg_bytes().text(o_aliases, 11, "FOO"), {key_esc});
  EXPECT_EQ(run_form(form_aliases), 0);  // not accepted: nothing asked
  EXPECT_EQ(shown(0, 7, 20, 1, 13, 10), "TOLVAN    ");
  EXPECT_EQ(state.store.cfg.aliases.alias(0), "TOLVAN");
  EXPECT_TRUE(same_bytes(cfg_file(), cfg_bytes().text(o_aliases, 11, "FOO")));

  open(cfg_bytes().text(o_aliases, 11, "FOO"), retype(10, "raid2") + std::vector<int>{key_f10, 'y'});
  EXPECT_EQ(run_form(form_aliases), 0);
  EXPECT_TRUE(same_bytes(cfg_file(), cfg_bytes().text(o_aliases + 11, 11, "RAID2")));  // alias 1 TOLVAN as the defaults hold it
}

// Form F: a command line longer than the 60 positions shown comes back
// whole; a switch set in one set touches nothing else.
TEST_F(ConfigForms, Archivers) {
  const std::string zip70 = "zip -j -q @ARC@ @FILE@ " + std::string(70 - 23, 'z');
  ASSERT_EQ(zip70.size(), 70u);
  const cfg_bytes stored =
      cfg_bytes().text(o_archivers + 71 * 7, 71, zip70).u8(o_dos_window + 2, 2).u8(o_os2_window + 8, 0).text(
          o_archivers + 639 + 71 * 8, 71, "Zoo e @ARC@");
  open(stored, downs(17) + typed("y") + std::vector<int>{key_f10, 'y'});
  EXPECT_EQ(run_form(form_archivers_dos), 0);
  EXPECT_EQ(shown(0, 2, 4, 15, 9, 60), zip70.substr(0, 60));
  EXPECT_EQ(shown(0, 2, 4, 6, 21, 1), "Y");  // Lha's byte 2
  EXPECT_EQ(shown(0, 2, 4, 13, 1, 7), "UnZip: ");
  EXPECT_TRUE(same_bytes(cfg_file(), cfg_bytes(stored).u8(o_dos_window + 8, 1).u8(o_dos_window + 2, 1)));

  // Typed in: the case is kept, the line ends at 60 characters.
  open(stored, typed("Arc x @ARC@ ") + typed(std::string(60, 'A')) + std::vector<int>{key_f10, 'y'});
  EXPECT_EQ(run_form(form_archivers_os2), 0);
  EXPECT_TRUE(same_bytes(cfg_file(), cfg_bytes(stored).text(o_archivers + 639, 71, "Arc x @ARC@ " + std::string(48, 'A'))));
}

// The PCBOARD.DAT field takes an empty text or an existing regular file,
// found through the resolver and kept as typed.
TEST_F(ConfigForms, PcboardDatField) {
  test::make_dirs(dir / "PCB");
  test::write_file(dir / "PCB/PCBOARD.DAT", "x");
  test::ScopedEnv drive_c("TOLVAN_DRIVE_C", dir.path());
  scoped_manager_hooks hooks(state);  // the refusal's window is the data store's
  struct Case {
    std::string text;
    bool refused;
  } cases[] = {{"C:\\pcb\\pcboard.dat", false}, {"C:\\PCB\\MISSING.DAT", true}, {"C:\\PCB", true}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<int> k = downs(7) + typed(c.text) + std::vector<int>{key_f10};
    const size_t window_key = k.size();
    if (c.refused) k = k + std::vector<int>{key_enter, key_esc, 'n'};
    else k.push_back('y');
    open(cfg_bytes(), k);
    EXPECT_EQ(run_form(form_general_settings), 0);
    EXPECT_FALSE(be->keys_possible());
    if (c.refused) {
      EXPECT_NE(be->screen_at_key(window_key).text(2, 2, 74).find(msg_text_get(0xE019)), std::string::npos);
      EXPECT_TRUE(same_bytes(cfg_file(), cfg_bytes()));
    } else {
      EXPECT_TRUE(same_bytes(cfg_file(), cfg_bytes().text(o_pcboard, w_path, c.text)));
    }
  }
}

// Accepted unchanged, each form leaves TOLVAN.CFG byte for byte as it
// was but for the changes its own rules make; bytes behind a text's NUL,
// values a field cannot show whole and the unused bytes stay, and the
// total that the processor wrote meanwhile is kept.
TEST_F(ConfigForms, AnUnchangedAcceptChangesOnlyWhatTheFormsRulesChange) {
  const std::string seventy(70, 'H');
  const std::string zip70 = "zip -j @ARC@ " + std::string(57, 'z');
  cfg_bytes busy = cfg_bytes()
                       .u16(o_zone, 2).u16(o_net, 250).u16(o_node, 100).u16(o_point, 5).u8(o_address_set, 0)
                       .debris(o_pcboard, w_path, "C:\\PCB\\PCBOARD.DAT", "junk")
                       .debris(o_inbound, w_path, "c:\\bbs\\in\\", "old")
                       .text(o_netmail, w_path, "/var/spool/netmail")
                       .text(o_hatch, w_path, seventy)
                       .text(o_unknown_dir, w_path, "C:")
                       .debris(o_unknown_list, w_path, "C:\\unk\\unk.lst", "zz")
                       .text(o_welcome, w_path, "C:\\Welcome.Txt")
                       .u8(o_batch_type, 7).u16(o_cps, 40000).f32(o_cost, 0.155f).u16(o_gmt, 0xFED4)  // -300
                       .u32(o_total, 0x80000000u).u8(o_allow, 2).u16(o_new_aka, 0).u16(o_level, 65535)
                       .u16(o_flags, 0x1FF).u8(o_send_tic, 2)
                       .u8(817, 2).u8(818, 1).u8(819, 2).u8(820, 0).u8(825, 2).u8(831, 2)
                       .u8(o_swap, 7).text(o_work, w_path, "C:\\Temp").u8(o_toss, 2).u8(1000, 0xAA)
                       .text(o_aliases, 11, "tolvan").text(o_aliases + 11, 11, "raid")
                       .debris(o_aliases + 22, 11, "SEAL", "xy").u8(o_aliases + 60, 0x55)
                       .text(o_archivers + 71 * 7, 71, zip70).u8(o_dos_window + 3, 2).u8(o_os2_window + 4, 2)
                       .u8(o_archivers + 1400, 0x77);
  const uint32_t on_disk = 0x80000000u + 50;  // what the processor added meanwhile
  // Form B's cursor starts in the inbound field, whose check runs on the accept.
  test::ScopedEnv drive_c("TOLVAN_DRIVE_C", dir.path());
  test::make_dirs(dir / "BBS/IN");
  struct Case {
    const char* name;
    form_fn form;
    cfg_bytes saved;
  } cases[] = {
      {"A: swap 7, the work directory's separator", form_general_settings,
       cfg_bytes(busy).u8(o_swap, 240).text(o_work, w_path, "C:\\Temp\\")},
      {"B: the netmail directory's separator", form_directories,
       cfg_bytes(busy).text(o_netmail, w_path, "/var/spool/netmail/")},
      {"C: the yes/no bytes of 2", form_new_node_defaults, cfg_bytes(busy).u8(o_allow, 1).u8(o_send_tic, 1)},
      {"D: the yes/no bytes of 2, batch type 7", form_switch_options,
       cfg_bytes(busy).u8(817, 0).u8(819, 0).u8(825, 0).u8(831, 0).u8(o_toss, 0).u8(o_batch_type, 0)},
      {"E: alias 1", form_aliases, cfg_bytes(busy).text(o_aliases, 11, "TOLVAN")},
      {"F A: the DOS run-in-window byte of 2", form_archivers_dos, cfg_bytes(busy).u8(o_dos_window + 3, 1)},
      {"F B: the OS/2 run-in-window byte of 2", form_archivers_os2, cfg_bytes(busy).u8(o_os2_window + 4, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(busy, {key_f10, 'y'});
    c.form(state);
    ASSERT_TRUE(config_add_total_bytes(dir / "TOLVAN.CFG", 50));
    EXPECT_EQ(sm_leave(state), 0);
    EXPECT_TRUE(same_bytes(cfg_file(), cfg_bytes(c.saved).u32(o_total, on_disk)));
    EXPECT_FALSE(be->keys_possible());
    if (c.form == form_general_settings) {
      EXPECT_EQ(file("AKAS.DAT"), akas_file(1, aka_bytes(1, 2, 250, 100, 5)));
    }
  }
}

// Every number the forms use stands in the shipped message file, each
// window's text fits its window, and every field has its help topic.
TEST(ConfigFormTexts, InTheShippedFile) {
  message_file messages;
  ASSERT_TRUE(messages.load(std::string(TV_BIN_DIR) + "/TV_SM.HLP"));
  EXPECT_TRUE(messages.problems().empty());
  for (uint16_t n : {0xEF10, 0xEF11, 0xEF12, 0xEF13, 0xEF15, 0xEF16, 0xEF17, 0xED08, 0xED09, 0xED0A, 0xED0B, 0xED0C,
                     0xED1D, 0xED1E, 0xED1F, 0xED20, 0xED21, 0xED22, 0xED23, 0xED24, 0xED25, 0xED26, 0xED27, 0xED28,
                     0xED29, 0xED2A, 0xED90, 0xED92, 0xE053})
    EXPECT_EQ(messages.text_get(n).find("Not Found"), std::string::npos) << std::hex << n;
  struct Fit {
    uint16_t number;
    size_t columns;
  } fits[] = {{0xE050, 58}, {0xE054, 39}};
  for (const auto& f : fits) EXPECT_LE(messages.text_get(f.number).size(), f.columns) << std::hex << f.number;
  EXPECT_LE(fmt(messages.text_get(0xE051), "0.00", "4294967295").size(), 58u);
  std::vector<uint16_t> topics = {0x501, 0x602};
  for (uint16_t t = 0x101; t <= 0x109; ++t) topics.push_back(t);
  for (uint16_t t = 0x201; t <= 0x209; ++t) topics.push_back(t);
  for (uint16_t t = 0x301; t <= 0x306; ++t) topics.push_back(t);
  for (uint16_t t = 0x401; t <= 0x411; ++t) topics.push_back(t);
  for (uint16_t t = 0x610; t <= 0x618; ++t) topics.push_back(t);
  for (uint16_t t : topics) EXPECT_TRUE(messages.topic_get(t).has_value()) << std::hex << t;
}

}  // namespace
}  // namespace tv
