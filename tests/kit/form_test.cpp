// The form engine on the scripted backend: pictures and modes, a form
// over a record, field hooks, moving between fields, required fields.
#include <gtest/gtest.h>

#include "kit/convert.h"
#include "kit/form.h"
#include "kit/kit.h"
#include "lib/format.h"
#include "lib/record_bytes.h"
#include "tests/support/keys.h"

namespace tv {
namespace {

using test::typed;
using test::operator+;

// entry_record (24 bytes): 0 char[9] name  9 u16 level  11 u8 active
// 12 u32 bytes  16..23 zero
struct entry_record : record_bytes<24> {
  TV_REC_TEXT(name, 0, 9)
  TV_REC_U16(level, 9)
  TV_REC_U8(active, 11)
  TV_REC_U32(bytes, 12)
};

std::vector<int> repeat(int key, int times) { return std::vector<int>(static_cast<size_t>(times), key); }

// The manager's F10: the key hook hands the form the accept key.
int f10_accepts() {
  int key = event_get();
  return key == key_f10 ? key_accept : key;
}

class FormTest : public ::testing::Test {
 protected:
  void TearDown() override { ui_shutdown(); }
  // A scripted kit with the form window open: rows 5 to 12, columns 10 to
  // 70, so that the form's (0, 0) is the screen's (6, 11).
  void start(std::vector<int> keys) {
    ui_shutdown();
    auto b = std::make_unique<scripted_backend>(std::move(keys));
    be = b.get();
    ui_backend_use(std::move(b));
    ui_init();
    window_open(5, 10, 12, 70, border_framed, 0x0A, 0x0B);
  }
  std::string row(int r, int c, int n) const { return be->screen().text(6 + r, 11 + c, n); }
  uint8_t attr(int r, int c) const { return be->screen().at(6 + r, 11 + c).attr; }
  scripted_backend* be = nullptr;
};

TEST_F(FormTest, PicturesAndModes) {
  const unsigned standard = 0x0904, case_kept = 0x0900;
  struct Case {
    const char* name;
    std::string picture;
    unsigned mode;
    std::string initial;
    std::vector<int> keys;
    std::string want;
  } cases[] = {
      {"standard takes upper case", "*****", standard, "", typed("ab c"), "AB C"},
      {"set matched in upper case", "<YN>", standard, "N", typed("qy"), "Y"},
      {"case kept refuses the set", "<YN>", case_kept, "N", typed("y"), "N"},
      {"case kept keeps letters", "******", case_kept, "", typed("Zip -x"), "Zip -x"},
      {"digits only", "####", standard, "", typed("1a-2.3"), "123"},
      {"9: sign first, point once", "99999", standard, "", typed("-1.2.5"), "-1.25"},
      {"9: no sign later", "9##", standard, "", typed("5-3"), "53"},
      {"file names", "FFFFFFFF", standard, "", typed("a b*?;c\\d"), "ABC\\D"},
      {"file names refuse the rest of the list", "FFFFFFFF", standard, "", typed("c:,=+<>|[]\"x.y"), "C:X.Y"},
      {"file names take a Linux path, case kept", "FFFFFFFF", case_kept, "", typed("/srv/In"), "/srv/In"},
      {"wildcards", "WWWW", standard, "", typed("*.?x"), "*.?X"},
      {"literals stepped over", "##</>##< >##<:>##", standard, "", typed("12319905"), "12/31 99:05"},
      {"numeric takes a sign after blanks", "###9", 0x0914, "", {key_right, key_from_char('-'), key_from_char('7')}, " -7"},
      {"numeric: no sign after a digit", "####", 0x0914, "", typed("4-2"), "42"},
      {"right-justified", "<NSROCHIV><NSROCHIV><NSROCHIV><NSROCHIV><NSROCHIV><NSROCHIV>", 0x0D04, "",
       typed("srh"), "   SRH"},
      {"left-justified", "######", 0x0B04, "     1", {}, "1"},
      {"no cut keeps the width", "*****", 0x0104, "ab", {}, "ab   "},
      {"initial cut to the width", "***", standard, "abcdef", {}, "abc"},
      {"insert and delete", "*****", standard, "ACD", {key_right, key_insert, key_from_char('b'), key_delete}, "ABD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.keys + std::vector<int>{key_accept});
    std::string buffer = c.initial;
    form_table t;
    t.fields.push_back({"Value:", 0, 1, buffer_of(buffer), 0, 8, c.picture});
    t.fields.back().mode = c.mode;
    form f = form_from_table(t);
    EXPECT_EQ(form_run(f), form_result::accepted);
    EXPECT_EQ(buffer, c.want);
  }
}

// A form over entry_record: each value passes through the record's named
// accessors, and only an accepted form writes the record.
class RecordForm : public FormTest {
 protected:
  form_table table() {
    form_table t;
    t.key_hook = f10_accepts;
    t.options = form_enter_wraps;
    t.label_attr = 0x0E;
    auto add = [&](std::string label, int r, std::string picture, field_buffer b, unsigned mode) {
      form_field_entry e;
      e.label = std::move(label);
      e.label_row = e.row = r;
      e.label_col = 1;
      e.col = 8;
      e.picture = std::move(picture);
      e.buffer = std::move(b);
      e.mode = mode;
      t.fields.push_back(std::move(e));
    };
    add("Name:", 0, "********", buffer_of(rec, &entry_record::name, &entry_record::set_name), 0x0904);
    add("Level:", 1, "######",
        {[this] { return uint_to_text(rec.level(), 6); },
         [this](std::string_view s) { rec.set_level(static_cast<uint16_t>(text_to_uint(s))); }},
        0x0904);
    add("Active:", 2, "<YN>", {[this] { return std::string(rec.active() ? "Y" : "N"); },
                               [this](std::string_view s) { rec.set_active(s.substr(0, 1) == "N" ? 0 : 1); }},
        0x0904);
    add("Bytes:", 3, std::string(11, '#'),
        {[this] { return fmt("%d", static_cast<int32_t>(rec.bytes())); },
         [this](std::string_view s) { rec.set_bytes(text_to_uint(s)); }},
        0x0914);
    return t;
  }
  entry_record rec;
};

// The record's bytes at their offsets.
std::array<uint8_t, 24> golden(const std::string& name, uint16_t level, uint8_t active, uint32_t bytes) {
  std::array<uint8_t, 24> g{};
  std::copy(name.begin(), name.end(), g.begin());  // 0 name, NUL-padded to 9
  g[9] = level & 0xFF;
  g[10] = level >> 8;
  g[11] = active;
  for (int i = 0; i < 4; ++i) g[static_cast<size_t>(12 + i)] = static_cast<uint8_t>(bytes >> (8 * i));
  return g;
}

TEST_F(RecordForm, KeysOverARecord) {
  // Retype every field: the name, 70000 as the level (16 bits keep 4464),
  // N, and -5 as the bytes (its 32 bits).
  std::vector<int> edits = typed("gamma!\t") + repeat(key_delete, 6) + typed("70000\tn\t") +
                           repeat(key_delete, 11) + typed("-5");
  const auto original = golden("ALPHA", 40000, 1, 0x80000000u);
  const auto edited = golden("GAMMA!", 4464, 0, 0xFFFFFFFBu);
  struct Case {
    const char* name;
    std::vector<int> keys;
    form_result result;
    std::array<uint8_t, 24> bytes;
    std::string shown[4];
  } cases[] = {
      {"F10 unchanged", {key_f10}, form_result::accepted, original, {"ALPHA   ", " 40000", "Y", "-2147483648"}},
      {"accept key unchanged", {key_accept}, form_result::accepted, original, {"ALPHA   ", " 40000", "Y", "-2147483648"}},
      {"edited, F10", edits + std::vector<int>{key_f10}, form_result::accepted, edited,
       {"GAMMA!  ", "70000 ", "N", "-5         "}},
      {"edited, Enter wraps, accept key", edits + std::vector<int>{key_enter, key_accept}, form_result::accepted, edited,
       {"GAMMA!  ", "70000 ", "N", "-5         "}},
      {"edited, Esc", edits + std::vector<int>{key_esc}, form_result::abandoned, original,
       {"GAMMA!  ", "70000 ", "N", "-5         "}},
      {"edited, no more keys", edits, form_result::abandoned, original, {"GAMMA!  ", "70000 ", "N", "-5         "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.keys);
    rec.clear();
    rec.set_name("ALPHA");
    rec.set_level(40000);
    rec.set_active(1);
    rec.set_bytes(0x80000000u);
    form f = form_from_table(table());
    EXPECT_EQ(form_run(f), c.result);
    EXPECT_EQ(ui_error(), c.result == form_result::accepted ? ui_error_none : ui_error_escape);
    EXPECT_EQ(rec.raw, c.bytes);
    EXPECT_EQ(row(0, 0, 16), " Name:  " + c.shown[0]);
    EXPECT_EQ(row(1, 8, 6), c.shown[1]);
    EXPECT_EQ(row(2, 8, 1), c.shown[2]);
    EXPECT_EQ(row(3, 8, 11), c.shown[3]);
    EXPECT_EQ(attr(0, 1), 0x0E);  // labels
    EXPECT_EQ(attr(0, 8), 0x70);  // fields, the form ended
  }
}

// Enter, validate and leave hooks, in the order the kit runs them.
TEST_F(FormTest, HooksRunAsTheCursorMoves) {
  std::vector<std::string> log;
  form_table t;
  t.key_hook = [&] {
    int key = event_get();
    if (key == key_f3) form_field_text_set(form_field_find(2), "TOOLONG");
    return key == key_f10 ? key_accept : key;
  };
  for (int i = 0; i < 2; ++i) {
    form_field_entry e;
    e.row = e.label_row = i;
    e.col = 5;
    e.picture = "***";
    e.mode = 0x0904;
    e.number = i + 1;
    e.on_enter = [&log, i] { log.push_back(fmt("enter %d", i)); };
    e.on_leave = [&log, i] { log.push_back(fmt("leave %d", i)); };
    e.buffer.set = [&log, i](std::string_view s) { log.push_back(fmt("set %d <%s>", i, std::string(s))); };
    t.fields.push_back(e);
  }
  // The first field refuses "BAD"; it sees the text as it would be stored.
  t.fields[0].validate = [&log](const std::string& s) {
    log.push_back("check <" + s + ">");
    return s == "BAD" ? 1 : 0;
  };
  start(typed("bad\t") + std::vector<int>{key_home} + typed("ok") +
        std::vector<int>{key_delete, key_tab, key_f3, key_esc});
  form f = form_from_table(t);
  EXPECT_EQ(form_run(f), form_result::abandoned);
  EXPECT_EQ(log, (std::vector<std::string>{"enter 0", "check <BAD>", "check <OK>", "leave 0", "enter 1", "leave 1"}));
  EXPECT_EQ(row(1, 5, 3), "TOO");  // a text set by a hook is cut to the field
  EXPECT_EQ(form_field_find(1), nullptr);  // no form runs now

  log.clear();
  start(typed("ok") + std::vector<int>{key_f10});  // F10 from inside a field leaves it first
  f = form_from_table(t);
  EXPECT_EQ(form_run(f), form_result::accepted);
  EXPECT_EQ(log, (std::vector<std::string>{"enter 0", "check <OK>", "leave 0", "set 0 <OK>", "set 1 <>"}));
}

// A pick-only number field: its enter hook remembers the number, F2 puts a
// picked one in, its leave hook writes the remembered number back, also
// when F10 accepts from inside it and on Esc.
TEST_F(FormTest, PickOnlyFieldTakesItsValueFromTheHooks) {
  struct Case {
    const char* name;
    std::string stored;
    std::vector<int> keys;
    form_result result;
    std::string want;
  } cases[] = {
      {"digits retyped, F10 in the field", "     4", {key_tab, '9', '9', key_f10}, form_result::accepted, "     4"},
      {"0 passed through becomes 1", "     0", {key_tab, key_tab, key_f10}, form_result::accepted, "     1"},
      {"F2 picks, then typing", "     4", {key_tab, key_f2, '5', key_tab, key_f10}, form_result::accepted, "     7"},
      {"F2 outside the field does nothing", "     4", {key_f2, key_f10}, form_result::accepted, "     4"},
      {"Esc keeps the stored value", "     4", {key_tab, key_f2, key_esc}, form_result::abandoned, "     4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.keys);
    unsigned remembered = 0;
    std::string name = "X", aka = c.stored;
    form_table t;
    t.options = form_enter_wraps;
    t.key_hook = [&] {
      int key = event_get();
      if (key == key_f2 && remembered != 0) {
        remembered = 7;  // what the operator picked from the list
        form_field_text_set(form_field_find(6), uint_to_text(remembered, 6));
      }
      return key == key_f10 ? key_accept : key;
    };
    t.fields.push_back({"Name:", 0, 1, buffer_of(name), 0, 7, "***"});
    t.fields.push_back({"Aka:", 1, 1, buffer_of(aka), 1, 7, "######"});
    t.fields[1].number = 6;
    t.fields[1].on_enter = [&] {
      remembered = text_to_uint(form_field_text(form_field_find(6)));
      if (remembered == 0) remembered = 1;
    };
    t.fields[1].on_leave = [&] {
      if (remembered != 0) form_field_text_set(form_field_find(6), uint_to_text(remembered, 6));
      remembered = 0;
    };
    form f = form_from_table(t);
    EXPECT_EQ(form_run(f), c.result);
    EXPECT_EQ(aka, c.want);
    EXPECT_EQ(remembered, 0u);
  }
}

TEST_F(FormTest, MovingBetweenFields) {
  std::vector<int> entered;
  std::vector<unsigned> topics;
  bool display_set = false;
  std::string a = "ab", b = "P", c = "cd", d = "ef";
  form_table t;
  t.key_hook = [&] {
    topics.push_back(help_topic_current());
    return event_get();
  };
  t.fields.push_back({"", 0, 0, buffer_of(a), 0, 1, "**"});
  t.fields.push_back({"", 0, 0, {[&] { return b; }, [&](std::string_view) { display_set = true; }}, 1, 1, "*"});
  t.fields.push_back({"", 0, 0, buffer_of(c), 2, 1, "**"});
  t.fields.push_back({"", 0, 0, buffer_of(d), 3, 1, "**"});
  t.fields[1].mode = mode_display_only;
  t.fields[2].mode = mode_arrows_stay;
  for (int i = 0; i < 4; ++i) {
    t.fields[static_cast<size_t>(i)].help = static_cast<uint16_t>(0x101 + i);
    t.fields[static_cast<size_t>(i)].on_enter = [&entered, i] { entered.push_back(i); };
  }
  start({key_down,                     // skips the display-only field
         key_left, key_right, key_right,  // the arrows stay in field 2
         key_tab, key_down,            // Tab, and Down round to the first
         key_up, key_shift_tab,        // back round to the last, and up
         key_tab, key_right, key_right,  // out of field 3 at its end: round to 0
         key_left,                     // out of field 0 at its start: to 3
         key_from_char('x'), key_enter});  // Enter on the last field accepts
  help_topic_set(0x100);
  form f = form_from_table(t);
  EXPECT_EQ(form_run(f), form_result::accepted);
  EXPECT_EQ(entered, (std::vector<int>{0, 2, 3, 0, 3, 2, 3, 0, 3}));
  EXPECT_EQ(topics.front(), 0x101u);
  EXPECT_EQ(topics[1], 0x103u);
  EXPECT_EQ(help_topic_current(), 0x100);  // put back when the form ends
  EXPECT_EQ(d, "xf");
  EXPECT_FALSE(display_set);  // a display-only field is never written back
  EXPECT_EQ(attr(1, 1), 0x78);
}

TEST_F(FormTest, EnterOnTheLastField) {
  for (unsigned options : {0u, unsigned(form_enter_wraps)}) {
    SCOPED_TRACE(options);
    std::vector<int> entered;
    std::string a, b;
    form_table t;
    t.options = options;
    t.fields.push_back({"", 0, 0, buffer_of(a), 0, 1, "*"});
    t.fields.push_back({"", 0, 0, buffer_of(b), 1, 1, "*"});
    for (int i = 0; i < 2; ++i) t.fields[static_cast<size_t>(i)].on_enter = [&entered, i] { entered.push_back(i); };
    start({key_enter, key_enter});
    form f = form_from_table(t);
    if (options & form_enter_wraps) {
      EXPECT_EQ(form_run(f), form_result::abandoned);  // only the accept key or Esc ends it
      EXPECT_EQ(entered, (std::vector<int>{0, 1, 0}));
    } else {
      EXPECT_EQ(form_run(f), form_result::accepted);
      EXPECT_EQ(entered, (std::vector<int>{0, 1}));
    }
  }
}

// What the operator changed, told per field; a field that asks for it is
// written back only then, so that a text longer than the field survives an
// accept that leaves it alone.
TEST_F(FormTest, ChangedFieldsAndWriteBackOnlyWhenChanged) {
  const std::string long_text = std::string(8, 'L') + "tail";  // 12 characters in an 8-position field
  struct Case {
    const char* name;
    std::string stored;
    std::string picture;
    unsigned mode;
    std::vector<int> keys;  // typed in the field before the accept
    bool changed;
    std::string kept;  // the buffer after the accept
  } cases[] = {
      {"untouched", "ABC", "********", 0x0904, {}, false, "ABC"},
      {"moved through only", "ABC", "********", 0x0904, {key_right, key_right, key_left}, false, "ABC"},
      {"retyped to the same text", "ABC", "********", 0x0904, typed("abc"), false, "ABC"},
      {"changed", "ABC", "********", 0x0904, typed("x"), true, "XBC"},
      {"changed and changed back", "ABC", "********", 0x0904, typed("x") + std::vector<int>{key_home} + typed("a"),
       false, "ABC"},
      {"cut, untouched", long_text, "********", 0x0900, {}, false, long_text},
      {"cut, a character typed", long_text, "********", 0x0900, typed("M"), true, "MLLLLLLL"},
      {"right-justified, untouched", "SRH", "<NSROCHIV><NSROCHIV><NSROCHIV><NSROCHIV>", 0x0D04, {}, false, "SRH"},
      {"a number the field shows another way", "007", "####", 0x0904, {}, false, "007"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.keys + std::vector<int>{key_accept});
    std::string buffer = c.stored, other = "same";
    int sets = 0;
    form_table t;
    t.fields.push_back({"", 0, 0, {[&] { return buffer; }, [&](std::string_view v) { buffer = v, ++sets; }}, 0, 1,
                        c.picture});
    t.fields[0].mode = c.mode;
    t.fields[0].number = 1;
    t.fields[0].set_when_changed = true;
    t.fields.push_back({"", 0, 0, buffer_of(other), 1, 1, "****"});
    t.fields[1].number = 2;
    form f = form_from_table(t);
    EXPECT_EQ(form_run(f), form_result::accepted);
    EXPECT_EQ(form_field_changed(f, 1), c.changed);
    EXPECT_FALSE(form_field_changed(f, 2));
    EXPECT_FALSE(form_field_changed(f, 9));  // no such field
    EXPECT_EQ(sets, c.changed ? 1 : 0);
    EXPECT_EQ(buffer, c.kept);
    EXPECT_EQ(other, "same");  // a field without the option is written back always
  }
  // After Esc the report still tells what was typed; nothing is written.
  start(typed("x") + std::vector<int>{key_esc});
  std::string buffer = "ABC";
  form_table t;
  t.fields.push_back({"", 0, 0, buffer_of(buffer), 0, 1, "***"});
  t.fields[0].number = 1;
  form f = form_from_table(t);
  EXPECT_EQ(form_run(f), form_result::abandoned);
  EXPECT_TRUE(form_field_changed(f, 1));
  EXPECT_EQ(buffer, "ABC");
}

TEST_F(FormTest, RequiredFieldHoldsTheForm) {
  std::vector<int> entered;
  std::string name, tag;
  form_table t;
  t.fields.push_back({"", 0, 0, buffer_of(name), 0, 1, "***"});
  t.fields.push_back({"", 0, 0, buffer_of(tag), 1, 1, "***"});
  t.fields[0].mode = 0x0904;
  t.fields[1].mode = 0x2904;
  for (int i = 0; i < 2; ++i) t.fields[static_cast<size_t>(i)].on_enter = [&entered, i] { entered.push_back(i); };
  // Accept from the first field: the cursor goes to the blank required
  // one; accepting there again is refused until it holds a text.
  start({key_from_char('a'), key_accept, key_accept, key_from_char('t'), key_accept});
  form f = form_from_table(t);
  EXPECT_EQ(form_run(f), form_result::accepted);
  EXPECT_EQ(entered, (std::vector<int>{0, 1}));
  EXPECT_EQ(name, "A");
  EXPECT_EQ(tag, "T");
}

}  // namespace
}  // namespace tv
