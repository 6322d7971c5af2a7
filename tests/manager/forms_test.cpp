// The shared form helpers: the validators, the node-flag letters, the AKA
// pick list and the AKA-field protocol on a small form run by the
// manager's conventions.
#include "manager/forms.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "lib/paths.h"
#include "manager/aka_pick.h"
#include "manager/screen.h"
#include "tests/manager/manager_fixture.h"
#include "tests/store/store_fixture.h"

namespace tv {
namespace {

using test::Bytes;
using test::operator+;

// aka_file_header (count) and aka_records: number 0, address 2..9, deleted 11.
std::string aka_bytes(unsigned number, unsigned zone, unsigned net, unsigned node, unsigned point,
                      unsigned deleted = 0) {
  return Bytes(16).u16(0, number).u16(2, zone).u16(4, net).u16(6, node).u16(8, point).u8(11, deleted);
}
std::string aka_header(unsigned count) { return Bytes(14).u16(0, count); }

class ManagerForms : public test::ManagerTest {};

TEST_F(ManagerForms, AddressCheck) {
  struct Case {
    std::string text;
    int16_t fault;
  } cases[] = {{"2:250/101.0", 0}, {"2:250/101", 0}, {"2:250", 6},    {"250/101", 8},
               {"2:250/1O1", 8},   {"2:25X/1", 6},   {"", 1},         {" 2 : 250 / 1 ", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    started({key_enter});
    EXPECT_EQ(address_field_check(c.text), c.fault);
    // A fault waits for a key in its window; an accepted text reads none.
    EXPECT_EQ(be->keys_possible(), c.fault == 0);
    if (c.fault) {
      const screen_grid& g = be->screen_at_key(0);
      std::string msg = msg_text_get(0xE018);
      int left = 2 + (58 - static_cast<int>(msg.size())) / 2;
      EXPECT_EQ(g.text(2, left, static_cast<int>(msg.size())), msg);
      EXPECT_EQ(g.at(1, 1).ch, 0xD5);  // the message border
      EXPECT_EQ(g.at(2, left).attr, 0x4F);
    }
    EXPECT_EQ(window_active(), 0);
  }
}

TEST_F(ManagerForms, DirectoryCheck) {
  test::make_dirs(dir / "There");
  test::write_file(dir / "AFile", "x");
  struct Case {
    const char* name;
    std::string text;
    std::vector<int> keys;
    int16_t result;
    bool made;  // the directory `text` names exists afterwards
    bool keys_left;
  } cases[] = {
      {"empty: no question", "", {key_enter}, 0, false, true},
      {"blanks only: no question", "   ", {key_enter}, 0, false, true},
      {"exists, with a trailing backslash", dir / "There\\", {key_enter}, 0, true, true},
      {"exists, with trailing blanks", dir / "There/  ", {key_enter}, 0, true, true},
      {"missing, not made", dir / "New", test::typed("n"), 1, false, false},
      {"missing, Enter answers nothing, Esc refuses", dir / "New", {key_enter, key_esc}, 1, false, false},
      {"missing, made", dir / "New", test::typed("Y"), 0, true, false},
      {"a file of that name", dir / "AFile", test::typed("y") + std::vector<int>{key_enter}, 1, false, false},
      {"no parent to make it in", dir / "No/Such", test::typed("y") + std::vector<int>{key_enter}, 1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    started(c.keys);
    EXPECT_EQ(directory_field_check(c.text), c.result);
    EXPECT_EQ(be->keys_possible(), c.keys_left);
    std::string stripped = c.text;
    path_strip_separator(stripped);
    if (!stripped.empty()) {
      EXPECT_EQ(path_is_dir(stripped), c.made);
    }
    EXPECT_EQ(window_active(), 0);
  }
}

// A directory that gets its separator after the accept must leave room
// for it; the separator follows the text's own.
TEST_F(ManagerForms, DirectoryWithRoomForItsSeparator) {
  test::make_dirs(dir / "There");
  const std::string seventy = "/" + std::string(69, 'd');
  struct Case {
    std::string text;
    size_t width;
    int16_t result;
    bool window;
  } cases[] = {{seventy, sm_directory_width, 1, true},
               {seventy.substr(0, 69) + "/", sm_directory_width, 1, true},  // asked whether to make it: no
               {dir / "There", sm_directory_width, 0, false},
               {seventy, 0, 1, true}};                                        // no width: only the question
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    started(test::typed("n"));
    EXPECT_EQ(directory_field_check(c.text, c.width), c.result);
    EXPECT_EQ(be->keys_possible(), !c.window);
    if (c.window) {
      bool too_long = c.width && c.text.back() != '/';
      std::string shown = be->screen_at_key(0).text(2, 2, 58);
      EXPECT_NE(shown.find(msg_text_get(too_long ? 0xE050 : 0xE01A)), std::string::npos) << shown;
    }
  }
  struct Add {
    std::string in, out;
  } adds[] = {{"/srv/in", "/srv/in/"}, {"C:\\BBS\\IN", "C:\\BBS\\IN\\"}, {"c:\\bbs\\in\\", "c:\\bbs\\in\\"},
              {"C:", "C:"}, {"", ""}, {seventy.substr(0, 69), seventy.substr(0, 69) + "/"}, {seventy, seventy}};
  for (const auto& a : adds) {
    std::string t = a.in;
    directory_separator_add(t);
    EXPECT_EQ(t, a.out) << a.in;
  }
}

// One range rule for every numeric field: a number outside its range, or
// that is no number, is refused in its field and never wrapped or cut.
TEST_F(ManagerForms, NumberFieldRange) {
  const number_range cps{0, 65535}, cost{0, 99.99, 2}, gmt{-99, 999};
  struct Case {
    std::string text;
    number_range range;
    std::optional<double> value;
  } cases[] = {
      {"40000", cps, 40000}, {"65535", cps, 65535}, {"65536", cps, std::nullopt}, {"-1", cps, std::nullopt},
      {"+7", cps, 7},        {"  12 ", cps, 12},    {"", cps, 0},              {"1 2", cps, std::nullopt},
      {"4.5", cps, std::nullopt}, {"-", cps, std::nullopt},
      {" 0.15", cost, 0.15}, {"7.5", cost, 7.5},    {"99.99", cost, 99.99},   {"100", cost, std::nullopt},
      {"0.155", cost, std::nullopt}, {"1.2.3", cost, std::nullopt}, {".", cost, std::nullopt},
      {"-5", gmt, -5},       {"-100", gmt, std::nullopt},
      {"4294967295", {0, 4294967295.0}, 4294967295.0}, {"4294967296", {0, 4294967295.0}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(number_field_value(c.text, c.range), c.value);
    started({key_enter});
    EXPECT_EQ(number_field_check(c.text, c.range), c.value ? 0 : 1);
    EXPECT_EQ(be->keys_possible(), c.value.has_value());  // a refusal waits for a key in its window
    if (!c.value) {
      std::string shown = be->screen_at_key(0).text(2, 2, 58);
      std::string low = c.range.decimals ? "0.00" : c.range.min < 0 ? "-99" : "0";
      EXPECT_NE(shown.find("from " + low + " to "), std::string::npos) << shown;
    }
    EXPECT_EQ(window_active(), 0);
  }
}

TEST(ManagerNodeFlags, LettersAndBits) {
  struct Case {
    uint16_t flags;
    const char* letters;
  } to_text[] = {{0x001 | 0x002 | 0x020 | 0x040 | 0x080, "NHI"},
                 {0x010 | 0x040 | 0x100, "OV"},
                 {0x002 | 0x004 | 0x020 | 0x080 | 0x100, "SRCIV"},
                 {0x008, ""},
                 {0, ""},
                 {0x1FF, "NOV"}};
  for (const auto& c : to_text) EXPECT_EQ(node_flags_to_text(c.flags), c.letters) << c.flags;
  struct Back {
    const char* text;
    uint16_t flags;
  } from_text[] = {{"SRCIV", 0x002 | 0x004 | 0x020 | 0x080 | 0x100},
                   {"NS", 0x001},
                   {"hc", 0},
                   {"RNI", 0x001 | 0x080},
                   {"   SRH", 0x002 | 0x004 | 0x040},
                   {"HC", 0x040},
                   {"OHI", 0x010},
                   {"", 0}};
  for (const auto& c : from_text) EXPECT_EQ(node_flags_from_text(c.text), c.flags) << c.text;
}

TEST_F(ManagerForms, AkaPick) {
  const std::string three = aka_header(3) + aka_bytes(1, 2, 250, 100, 0) + aka_bytes(2, 2, 250, 1, 0, 1) +
                            aka_bytes(3, 2, 250, 101, 5);
  struct Case {
    const char* name;
    std::string akas;  // empty: no AKAS.DAT
    std::vector<int> keys;
    uint16_t picked;
    std::vector<std::string> items;  // the list's first rows; none: no list shown
  } cases[] = {
      {"the second live AKA", three, {key_down, key_enter}, 3, {"2:250/100.0", "2:250/101.5"}},
      {"Esc in the list", three, {key_down, key_esc}, 0, {"2:250/100.0", "2:250/101.5"}},
      {"every AKA deleted: no list", aka_header(2) + aka_bytes(1, 1, 1, 1, 0, 1) + aka_bytes(2, 1, 1, 2, 0, 1),
       {key_enter}, 0, {}},
      {"no AKAS.DAT: its error window takes the key", "", {key_enter}, 0, {}},
      {"more live AKAs than the header counts", aka_header(1) + aka_bytes(1, 1, 1, 1, 0) + aka_bytes(2, 1, 1, 2, 0) +
                                                    aka_bytes(7, 1, 1, 7, 0),
       {key_end, key_enter}, 7, {"1:1/1.0", "1:1/2.0", "1:1/7.0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    file_remove(dir / "AKAS.DAT");
    if (!c.akas.empty()) test::write_file(dir / "AKAS.DAT", c.akas);
    started(c.keys);
    state.store.aka_header.set_count(1);
    EXPECT_EQ(aka_pick(state), c.picked);
    // Only a list, or the window that names an unreadable file, reads a key.
    EXPECT_EQ(be->keys_possible(), c.items.empty() && !c.akas.empty());
    if (c.akas.empty()) {
      EXPECT_TRUE(test::lines_in_order(be->lines(), {fmt(msg_text_get(0xE070), dir / "AKAS.DAT")}));
    }
    if (!c.items.empty()) {
      const screen_grid& g = be->screen_at_key(0);
      for (size_t i = 0; i < c.items.size(); ++i)
        EXPECT_EQ(g.text(8 + static_cast<int>(i), 11, static_cast<int>(c.items[i].size())), c.items[i]);
      EXPECT_NE(g.text(7, 10, 61).find(msg_text_get(0xEF1A)), std::string::npos);
      EXPECT_NE(g.text(19, 10, 61).find(msg_text_get(0xE002)), std::string::npos);
    }
    EXPECT_EQ(window_active(), 0);
  }
}

TEST_F(ManagerForms, MessageWindows) {
  struct Case {
    message_kind kind;
    int left, right;
    std::vector<int> keys;
    int seconds;     // how long it stood on the clock
    bool key_read;   // it waited for a key; else the key typed ahead is left
  } cases[] = {{message_kind::error, 8, 71, {key_enter}, 0, true},
               {message_kind::failure, 20, 60, {key_enter}, 0, true},
               {message_kind::done, 30, 50, {key_from_char('x')}, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    started(c.keys);
    std::string shown;
    fake.on_sleep = [&](size_t) { shown = be->screen().text(13, 0, 80); };
    std::time_t start = fake.now();
    EXPECT_EQ(message_window(c.kind, 0xE01B), 0);
    fake.on_sleep = nullptr;
    if (c.key_read) shown = be->screen_at_key(0).text(13, 0, 80);
    EXPECT_EQ(fake.now() - start, c.seconds);
    EXPECT_EQ(be->keys_possible(), !c.key_read);
    if (!c.key_read) {
      EXPECT_EQ(event_get(), key_from_char('x'));
    }
    EXPECT_EQ(shown[static_cast<size_t>(c.left)], '\xB3');
    EXPECT_EQ(shown[static_cast<size_t>(c.right)], '\xB3');
    EXPECT_NE(shown.find(msg_text_get(0xE01B).substr(0, static_cast<size_t>(c.right - c.left - 1))), std::string::npos);
    EXPECT_EQ(window_active(), 0);
  }
  // A question: Enter alone answers nothing; the window closes after the answer.
  started({key_enter, key_from_char('y')});
  EXPECT_EQ(message_question(0xE01A), 'Y');
  EXPECT_EQ(be->screen_at_key(0).at(13, 25).ch, 0xB3);
  EXPECT_EQ(window_active(), 0);
}

// A small form: an address field, the AKA field (number 1) and a
// directory field, with the key hook of the configuration forms or of a
// record form.
class SmallForm : public test::ManagerTest {
 protected:
  form_result run_form(std::vector<int> k, bool configuration = true) {
    started(std::move(k));
    status_window_open(state);
    form_table t;
    t.key_hook = [this, configuration] { return aka_form_key_hook(state, configuration); };
    auto field = [&](std::string label, int row, std::string picture, std::string& buffer) {
      form_field_entry e;
      e.label = std::move(label);
      e.label_row = e.row = row;
      e.label_col = 1;
      e.col = 12;
      e.picture = std::move(picture);
      e.buffer = buffer_of(buffer);
      e.mode = sm_mode_standard;
      t.fields.push_back(std::move(e));
      return &t.fields.back();
    };
    field("Address:", 0, std::string(24, '*'), address)->validate = [](const std::string& s) {
      return address_field_check(s);
    };
    form_field_entry* aka_field = field("Aka:", 1, "######", aka);
    aka_field->number = 1;
    aka_field_hooks_set(state, *aka_field);
    field("Directory:", 2, std::string(60, '*'), directory)->validate = [](const std::string& s) {
      return directory_field_check(s);
    };
    sm_form_spec spec{7, 4, 12, 76, 0, 0, 0, 0, configuration};
    return sm_form_run(state, spec, t);
  }
  // The screen row of form row `r`, from the field's column.
  std::string field_text(size_t key, int r, int width) const { return be->screen_at_key(key).text(8 + r, 17, width); }

  std::string address = "2:250/100.0", aka = "     2", directory;
};

TEST_F(SmallForm, TheAkaFieldTakesItsNumberOnlyFromTheList) {
  test::write_file(dir / "AKAS.DAT", aka_header(3) + aka_bytes(1, 2, 250, 100, 0) + aka_bytes(2, 2, 250, 2, 0) +
                                         aka_bytes(3, 2, 250, 3, 0));
  struct Case {
    const char* name;
    std::string initial;
    std::vector<int> keys;
    std::string stored;
  } cases[] = {
      {"retyped digits give way on F10", "     2", test::typed("\t77") + std::vector<int>{key_f10}, "     2"},
      {"F2 and a choice", "     2", {key_tab, key_f2, key_end, key_enter, key_f10}, "     3"},
      {"F2 and Esc in the list", "     2", {key_tab, key_f2, key_down, key_esc, key_f10}, "     2"},
      {"0 becomes 1 once passed through", "     0", {key_tab, key_tab, key_f10}, "     1"},
      {"unsigned", " 40000", {key_tab, key_tab, key_f10}, " 40000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    aka = c.initial;
    state.config_modified = false;
    EXPECT_EQ(run_form(c.keys), form_result::accepted);
    EXPECT_EQ(aka, c.stored);
    EXPECT_EQ(state.aka_field_value, 0);  // no AKA field active once the form is gone
    EXPECT_TRUE(state.config_modified);
  }
  // In the field the prompt tells of F2; F2 without AKAS.DAT says so and
  // keeps the number.
  const screen_grid& in_field = be->screen_at_key(1);
  EXPECT_NE(in_field.text(12, 4, 73).find(msg_text_get(0xE001)), std::string::npos) << in_field.text(12);
  file_remove(dir / "AKAS.DAT");
  aka = "     2";
  EXPECT_EQ(run_form({key_tab, key_f2, key_enter, key_f10}), form_result::accepted);
  EXPECT_TRUE(test::lines_in_order(be->lines(), {fmt(msg_text_get(0xE070), dir / "AKAS.DAT")}));
  EXPECT_EQ(aka, "     2");
}

TEST_F(SmallForm, TheValidatorsKeepTheCursorInTheirField) {
  address = "2:250";
  directory = dir / "Inbound";
  // Tab: the address is refused (a key closes the window), typed anew; Tab
  // twice to the directory; Down: not made (N), so the cursor stays; Down:
  // made (Y); F10.
  std::vector<int> k = std::vector<int>{key_tab, key_enter} + test::typed("2:250/1") +
                       std::vector<int>{key_tab, key_tab, key_down, key_from_char('n'), key_down, key_from_char('y'),
                                        key_f10};
  EXPECT_EQ(run_form(k), form_result::accepted);
  EXPECT_EQ(address, "2:250/1");
  EXPECT_TRUE(path_is_dir(dir / "Inbound"));
  int refused = 0;
  for (const std::string& line : be->lines()) refused += line == msg_text_get(0xE018);
  EXPECT_EQ(refused, 1);
  EXPECT_FALSE(be->keys_possible());
}

TEST_F(SmallForm, EscKeepsTheBuffersAndMarksNothing) {
  EXPECT_EQ(run_form(test::typed("3:3/3") + std::vector<int>{key_tab} + test::typed("9") +
                     std::vector<int>{key_f2, key_esc}),
            form_result::abandoned);
  EXPECT_EQ(address, "2:250/100.0");
  EXPECT_EQ(aka, "     2");
  EXPECT_FALSE(state.config_modified);
  EXPECT_EQ(state.aka_field_value, 0);
  EXPECT_EQ(window_active(), state.windows.status);  // the form window is closed
}

// Both the kit's accept key and F10 accept; a configuration form is then
// marked modified whichever was used, a record form never.
TEST_F(SmallForm, AcceptingMarksOnlyAConfigurationForm) {
  struct Case {
    int key;
    bool configuration;
  } cases[] = {{key_accept, true}, {key_f10, true}, {key_accept, false}, {key_f10, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + (c.configuration ? " configuration" : " record"));
    state.config_modified = false;
    address = "2:250/100.0";
    EXPECT_EQ(run_form(test::typed("3") + std::vector<int>{c.key}, c.configuration), form_result::accepted);
    EXPECT_EQ(address, "3:250/100.0");
    EXPECT_EQ(state.config_modified, c.configuration);
    EXPECT_EQ(be->screen().text(24, 0, 10), c.configuration ? "Editing: *" : "Editing:  ");
  }
}

}  // namespace
}  // namespace tv
