// The kit's windows, keys, input and conversions on the scripted backend,
// and line mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "kit/convert.h"
#include "kit/field.h"
#include "kit/kit.h"
#include "tests/support/keys.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

using test::typed;

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  void TearDown() override { ui_shutdown(); }
  void start(std::vector<int> keys) {
    ui_shutdown();
    auto b = std::make_unique<scripted_backend>(std::move(keys));
    be = b.get();
    ui_backend_use(std::move(b));
    ui_init();
  }
  const screen_grid& screen() const { return be->screen(); }
  scripted_backend* be = nullptr;
};

// The frame characters of each border type: corners top-left, top-right,
// bottom-left, bottom-right, the horizontal and the vertical line.
TEST_F(KitTest, BorderTypesDrawTheirFramesInTheirAttributes) {
  struct Case {
    int type;
    uint8_t tl, tr, bl, br, h, v;
  } cases[] = {
      {border_framed, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
      {border_error, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
      {border_message, 0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    int h = window_open(2, 3, 6, 12, c.type, 0x4E, 0x40);
    ASSERT_GT(h, 0);
    const screen_grid& g = screen();
    EXPECT_EQ(g.at(2, 3), (cell{c.tl, 0x4E}));
    EXPECT_EQ(g.at(2, 12), (cell{c.tr, 0x4E}));
    EXPECT_EQ(g.at(6, 3), (cell{c.bl, 0x4E}));
    EXPECT_EQ(g.at(6, 12), (cell{c.br, 0x4E}));
    EXPECT_EQ(g.at(2, 7), (cell{c.h, 0x4E}));
    EXPECT_EQ(g.at(6, 7), (cell{c.h, 0x4E}));
    EXPECT_EQ(g.at(4, 3), (cell{c.v, 0x4E}));
    EXPECT_EQ(g.at(4, 12), (cell{c.v, 0x4E}));
    EXPECT_EQ(g.at(3, 4), (cell{' ', 0x40}));
    EXPECT_EQ(g.at(5, 11), (cell{' ', 0x40}));
    EXPECT_EQ(g.at(1, 3), cell{});  // outside stays the blank screen
    window_puts("x");
    EXPECT_EQ(screen().at(3, 4), (cell{'x', 0x40}));
    window_close(h);
  }
  // Border type 5: no frame, the whole rectangle is text.
  window_open(24, 0, 24, 79, border_none, 0x70, 0x71);
  window_puts("C:\\BBS");
  EXPECT_EQ(screen().text(24, 0, 6), "C:\\BBS");
  EXPECT_EQ(screen().at(24, 0).attr, 0x71);
  EXPECT_EQ(screen().at(24, 79), (cell{' ', 0x71}));
}

TEST_F(KitTest, WindowsRefuseRectanglesOffTheScreen) {
  EXPECT_EQ(window_open(0, 0, 25, 79, border_framed, 7, 7), -1);
  EXPECT_EQ(window_open(3, 10, 2, 20, border_framed, 7, 7), -1);
  EXPECT_EQ(window_open(0, -1, 3, 20, border_framed, 7, 7), -1);
  EXPECT_EQ(window_active(), 0);
}

// A resize while a key is waited for: the screen takes the new size (never
// under 24 x 80), the program's hook moves its windows, and the screen is
// drawn whole before the next key is read.
TEST_F(KitTest, AResizeLaysTheScreenOutAgain) {
  start({key_screen_resized, key_from_char('a'), key_screen_resized, key_from_char('b')});
  be->resize_queue(30, 100);
  be->resize_queue(20, 60);
  int bottom = window_open(24, 0, 24, 79, border_none, 0x70, 0x71);
  window_puts("bottom line");
  std::vector<std::pair<int, int>> seen;
  ui_resize_hook_set([&] {
    seen.push_back({screen_rows(), screen_cols()});
    window_place(bottom, screen_rows() - 1, 0, screen_rows() - 1, 79);
  });
  EXPECT_EQ(event_get(), key_from_char('a'));
  EXPECT_EQ(be->screen_at_key(0).rows(), 30);
  EXPECT_EQ(be->screen_at_key(0).cols(), 100);
  EXPECT_EQ(be->screen_at_key(0).text(29, 0, 11), "bottom line");  // moved, and drawn before the key
  EXPECT_EQ(be->screen_at_key(0).text(24, 0, 11), std::string(11, ' '));
  EXPECT_EQ(event_get(), key_from_char('b'));
  EXPECT_EQ((std::pair<int, int>{screen_rows(), screen_cols()}), (std::pair<int, int>{24, 80}));
  EXPECT_EQ(be->screen_at_key(1).text(23, 0, 11), "bottom line");
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{30, 100}, {24, 80}}));
  EXPECT_EQ(window_open(0, 0, 24, 79, border_none, 7, 7), -1);  // row 24 is off the screen now
}

TEST_F(KitTest, OutputWrapsScrollsAndCentres) {
  window_open(0, 0, 4, 11, border_framed, 0x07, 0x1F);  // 3 rows of 10 columns
  window_puts("line1\nline2\nline3\nline4");
  EXPECT_EQ(screen().text(1, 1, 10), "line2     ");
  EXPECT_EQ(screen().text(2, 1, 10), "line3     ");
  EXPECT_EQ(screen().text(3, 1, 10), "line4     ");

  screen_clear();
  window_puts("abcdefghij\nKL\tM");  // a full line and its "\n" make one line end
  EXPECT_EQ(screen().text(1, 1, 10), "abcdefghij");
  EXPECT_EQ(screen().text(2, 1, 10), "KL      M ");
  window_puts("\rZ");
  EXPECT_EQ(screen().text(2, 1, 3), "ZL ");

  screen_clear();
  window_puts("abcdefghijklm");  // wraps at the right edge
  EXPECT_EQ(screen().text(2, 1, 10), "klm       ");

  screen_clear();
  window_puts_centred("abcd\nxy\n");
  EXPECT_EQ(screen().text(1, 1, 10), "   abcd   ");
  EXPECT_EQ(screen().text(2, 1, 10), "    xy    ");
  window_puts("z");  // the cursor stands on the next line
  EXPECT_EQ(screen().text(3, 1, 1), "z");
}

TEST_F(KitTest, OneLineWindowKeepsItsLastLineInView) {
  window_open(21, 0, 23, 79, border_framed, 0x5E, 0x5F);
  window_puts("Tolvan started\n");
  EXPECT_EQ(screen().text(22, 1, 16), "Tolvan started  ");
  window_puts("Inbound TICs\n");
  EXPECT_EQ(screen().text(22, 1, 16), "Inbound TICs    ");
  window_puts("\nOne\n\nTwo");  // texts that begin with their line end scroll the same way
  EXPECT_EQ(screen().text(22, 1, 16), "Two             ");
}

TEST_F(KitTest, TitleMessageAndShadow) {
  window_open(5, 20, 19, 60, border_framed, 0x1E, 0x1F);
  window_title(" Status ", 0x1E);
  window_message(" Esc ");
  window_shadow();
  const screen_grid& g = screen();
  // 39 columns between the corners; the title of 8 stands at 21 + (39 - 8) / 2.
  EXPECT_EQ(g.text(5, 36, 8), " Status ");
  EXPECT_EQ(g.at(5, 36).attr, 0x1E);
  EXPECT_EQ(g.text(19, 38, 5), " Esc ");
  EXPECT_EQ(g.at(5, 61).attr, 0x07);  // the shadow starts one row down
  for (int r = 6; r <= 20; ++r) {
    EXPECT_EQ(g.at(r, 61).attr, 0x08) << r;
    EXPECT_EQ(g.at(r, 62).attr, 0x08) << r;
  }
  EXPECT_EQ(g.at(20, 22).attr, 0x08);
  EXPECT_EQ(g.at(20, 21).attr, 0x07);
  window_message("");
  EXPECT_EQ(screen().at(19, 40).ch, 0xC4);
  window_title("", 0x1E);
  EXPECT_EQ(screen().at(5, 40).ch, 0xC4);
}

TEST_F(KitTest, ClosingAWindowShowsWhatWasUnder) {
  int a = window_open(0, 0, 24, 79, border_none, 0, 0x07);
  window_puts("desktop text");
  std::string before = screen().text();
  int b = window_open(0, 0, 10, 40, border_framed, 0x1E, 0x1F);
  int c = window_open(5, 5, 8, 30, border_error, 0x4E, 0x40);
  EXPECT_EQ(window_active(), c);
  EXPECT_TRUE(window_close(b));  // a window under another one
  EXPECT_EQ(window_active(), c);
  EXPECT_TRUE(window_close(0));  // the active one
  EXPECT_EQ(window_active(), a);
  EXPECT_EQ(screen().text(), before);
  EXPECT_FALSE(window_close(b));
  window_close_all();
  EXPECT_EQ(window_active(), 0);
  EXPECT_EQ(screen().text(0, 0, 12), std::string(12, ' '));
}

TEST_F(KitTest, CursorPushAndPop) {
  window_open(2, 2, 10, 30, border_framed, 7, 7);
  cursor_show_at(1, 4);
  cursor_push();
  cursor_hide();
  EXPECT_FALSE(be->cursor().visible);
  cursor_pop();
  EXPECT_TRUE(be->cursor().visible);
  EXPECT_EQ(be->cursor().row, 4);
  EXPECT_EQ(be->cursor().col, 7);
}

TEST_F(KitTest, KeyWaitTimesOutOnTheClock) {
  test::FakeClock fake;
  test::ScopedClock scoped(fake);
  std::time_t start = fake.now();
  EXPECT_EQ(key_wait(3000), key_none);
  EXPECT_EQ(fake.now() - start, 3);

  start = fake.now();
  be->keys_add({key_from_char('a')});
  EXPECT_EQ(key_wait(3000), 0x1E61);  // a key ends the wait at once
  EXPECT_EQ(fake.now(), start);

  be->keys_add({key_esc});
  EXPECT_EQ(key_wait(0), key_esc);  // no time-out: a key already typed is still seen
  EXPECT_EQ(key_wait(0), key_none);
  EXPECT_EQ(fake.now(), start);

  EXPECT_EQ(key_wait(-1), key_esc);  // no key can come: no wait for ever
  EXPECT_EQ(event_get(), key_esc);
}

TEST_F(KitTest, YesNoQuestion) {
  struct Case {
    std::vector<int> keys;
    int default_answer;
    bool escape_allowed;
    int want;
    int error;
  } cases[] = {
      {{key_from_char('y')}, 'N', true, 'Y', 0},
      {{key_from_char('N')}, 'Y', true, 'N', 0},
      {{key_enter}, 'N', true, 'N', 0},
      {{key_from_char('x'), key_enter}, 'Y', true, 'Y', 0},  // other keys are ignored
      {{key_esc}, 'Y', true, 0, 1},
      {{key_esc, key_from_char('n')}, 'Y', false, 'N', 0},  // Esc not allowed: ignored
      {{}, 'N', true, 'N', 0},                              // no key can come
      {{key_enter, key_from_char('n')}, 0, true, 'N', 0},   // no default: Enter answers nothing
      {{key_enter}, 0, true, 0, 1},                         // ... nor when no key can follow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keys.size() << " keys, default " << char(c.default_answer));
    start(c.keys);
    escape_allow(c.escape_allowed);
    EXPECT_EQ(key_yes_no(c.default_answer), c.want);
    EXPECT_EQ(ui_error(), c.error);
  }
}

TEST_F(KitTest, FormattedInputFollowsPictureAndMode) {
  struct Case {
    const char* name;
    std::string picture;
    unsigned mode;
    std::string initial;
    std::vector<int> keys;
    int result;
    std::string want;
  } cases[] = {
      {"digits only", "####", 0, "", typed("1a2b3\r"), 0, "123 "},
      {"cut trailing", "####", mode_cut_trailing, "", typed("12\r"), 0, "12"},
      {"right justify", "#####", mode_right_justify, "", typed("42\r"), 0, "   42"},
      {"upper case files", "FFFFFFFF", mode_upper | mode_cut_trailing, "", typed("a/b*c.z\r"), 0, "A/BC.Z"},
      {"wildcards", "WWWWW", mode_cut_trailing, "", typed("*.?x\r"), 0, "*.?x"},
      {"set", "[YN]", 0, "N", typed("qY\r"), 0, "Y"},
      {"sign and point", "9999", 0, "", typed("-1.5\r"), 0, "-1.5"},
      {"literal skipped", "##:##", 0, "", typed("1230\r"), 0, "12:30"},
      {"literal in the buffer", "##:##", 0, "12:30", typed("\r"), 0, "12:30"},  // a result edited again
      {"literal not in the buffer", "##:##", 0, "1230", typed("\r"), 0, "12:30"},
      {"esc keeps buffer", "****", 0, "old", typed("new\x1b"), 1, "old"},
      {"required refuses empty", "###", mode_required | mode_cut_trailing, "", typed("\r7\r"), 0, "7"},
      {"accept key", "***", mode_cut_trailing, "", {key_from_char('a'), key_accept}, 0, "a"},
      {"backspace", "****", mode_cut_trailing, "", {'a', 'b', key_backspace, 'c', key_enter}, 0, "ac"},
      {"delete pulls left", "****", mode_cut_trailing, "abcd", {key_right, key_delete, key_enter}, 0, "acd"},
      {"insert pushes right", "****", mode_cut_trailing, "abc", {key_insert, 'X', key_enter}, 0, "Xabc"},
      {"no key can come", "***", 0, "abc", {}, 1, "abc"},
      // A number typed into a number field replaces the number shown; a
      // key that moves first, or a character the field refuses, does not.
      {"typed number replaces", "######", mode_cut_trailing, "     0", typed("5\r"), 0, "5"},
      {"sign replaces", "9999", mode_cut_trailing, "  12", typed("-3\r"), 0, "-3"},
      {"moved first overtypes", "######", mode_cut_trailing, "     0", {key_end, '5', key_enter}, 0, "     5"},
      {"refused key keeps the number", "######", mode_cut_trailing, "    40", {'x', key_enter}, 0, "    40"},
      {"a text field overtypes", "****", mode_cut_trailing, "abcd", typed("X\r"), 0, "Xbcd"},
      // A field that holds one value (an address) is replaced as a number is.
      {"typed value replaces", "********", mode_cut_trailing | mode_first_key_replaces, "0:0/0.0", typed("2:5/1\r"),
       0, "2:5/1"},
      {"value moved first overtypes", "********", mode_cut_trailing | mode_first_key_replaces, "2:5/10",
       {key_right, key_left, '3', key_enter}, 0, "3:5/10"},
      // Quoted prompts are shown, not edited and not returned; picture
      // characters inside them are no positions of the field.
      {"quoted prompt", "'Conference Number: ' 99999", 0, "", typed("-12\r"), 0, "-12  "},
      {"prompt with picture characters", "'Size (99, F*#): ' ###", 0, "", typed("1F2*3\r"), 0, "123"},
      {"two prompts", "'a' 'b'##", 0, "7", typed("\r"), 0, "7 "},
      {"unclosed quote: all prompt", "'Name ##", 0, "", typed("12\r"), 0, ""},
      {"esc with a prompt keeps buffer", "'N: ' ###", 0, "5", typed("9\x1b"), 1, "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.keys);
    window_open(0, 0, 2, 20, border_framed, 7, 0x1F);
    std::string buffer = c.initial;
    EXPECT_EQ(input_formatted(buffer, c.picture, c.mode), c.result);
    EXPECT_EQ(ui_error(), c.result);
    EXPECT_EQ(buffer, c.want);
  }
}

TEST_F(KitTest, FormattedInputShowsTheFieldAtTheCursor) {
  start({'4', '2'});
  window_open(3, 10, 6, 40, border_framed, 7, 0x1F);
  window_puts("Size: ");
  std::string buffer = "7";
  input_formatted(buffer, "####", 0);
  EXPECT_EQ(screen().text(4, 11, 10), "Size: 42  ");
  EXPECT_EQ(screen().at(4, 17).attr, 0x1F);
}

TEST_F(KitTest, FormattedInputShowsItsPromptBeforeTheField) {
  start({'4', '2'});
  window_open(12, 25, 14, 55, border_message, 0x20, 0x2F);
  std::string buffer = "7";
  input_formatted(buffer, "'Conference Number: ' 99999", 0);
  EXPECT_EQ(be->screen_at_key(0).text(13, 26, 24), "Conference Number: 7    ");
  EXPECT_EQ(be->screen_at_key(1).text(13, 26, 24), "Conference Number: 4    ");
  EXPECT_EQ(screen().at(13, 26).attr, 0x2F);
  EXPECT_EQ(buffer, "7");  // no Enter came: the buffer is kept
}

TEST_F(KitTest, HelpKeyShowsTheCurrentTopic) {
  test::TempDir dir;
  test::write_file(dir / "TV_SM.HLP", "HELP 9 \"Inbound\"\nThe inbound directory holds\nthe received files.\nEND\n");
  start({key_f1, key_esc, key_from_char('x')});
  ASSERT_TRUE(help_open(dir / "TV_SM.HLP", key_f1));
  help_window_set(5, 3, 20, 76);
  help_topic_set(9);
  window_open(0, 0, 2, 20, border_framed, 7, 7);
  int active = window_active();
  EXPECT_EQ(event_get(), key_from_char('x'));  // F1 is taken by the help window
  EXPECT_EQ(window_active(), active);
  const auto& lines = be->lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "The inbound directory holds");
  EXPECT_EQ(screen().at(5, 3).ch, ' ');  // the help window has closed
  help_topic_set(0);
  be->keys_add({key_f1});
  EXPECT_EQ(event_get(), key_f1);  // no topic: F1 is an ordinary key
}

// A topic line wider than the help window goes on in the next row, broken
// at a blank (a word wider than the window at the window's edge); blank
// lines stay.
TEST_F(KitTest, HelpBreaksLinesWiderThanItsWindow) {
  test::TempDir dir;
  const std::string words = "The work directory holds the files of a run while it lasts, and the run "
                            "removes them when it ends.";
  const std::string word(80, 'x');
  test::write_file(dir / "TV_SM.HLP", "HELP 9 \"Work\"\n" + words + "\n\n" + word + "\nEND\n");
  start({key_f1, key_esc, key_from_char('x')});
  ASSERT_TRUE(help_open(dir / "TV_SM.HLP", key_f1));
  help_window_set(5, 3, 20, 76);
  help_topic_set(9);
  EXPECT_EQ(event_get(), key_from_char('x'));
  const screen_grid& g = be->screen_at_key(1);
  auto row = [&](int r) {
    std::string t = g.text(r, 4, 72);
    return t.substr(0, t.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(row(6), "The work directory holds the files of a run while it lasts, and the run");
  EXPECT_EQ(row(7), "removes them when it ends.");
  EXPECT_EQ(row(8), "");
  EXPECT_EQ(row(9), std::string(72, 'x'));
  EXPECT_EQ(row(10), std::string(8, 'x'));
}

TEST_F(KitTest, HelpFallsBackToTheProgramsMessageFile) {
  test::TempDir dir;
  test::write_file(dir / "TV_SM.HLP", "HELP 4 \"Areas\"\nFrom the message file\nEND\n");
  message_file messages;
  ASSERT_TRUE(messages.load(dir / "TV_SM.HLP"));
  start({key_esc, key_esc});
  EXPECT_FALSE(help_show(4));  // no help file and no message file installed
  scoped_message_file use(messages);
  EXPECT_TRUE(help_show(4));
  EXPECT_EQ(be->lines().at(0), "From the message file");
  EXPECT_FALSE(help_open(dir / "NONE.HLP"));  // an unreadable help file: still the fallback
  EXPECT_TRUE(help_show(4));
}

TEST_F(KitTest, EventsSuspendAndResumeNest) {
  ui_events_suspend();
  ui_events_suspend();
  ui_events_resume();
  EXPECT_EQ(be->resumes(), 0);
  ui_events_resume();
  ui_events_resume();  // one resume too many changes nothing
  EXPECT_EQ(be->suspends(), 1);
  EXPECT_EQ(be->resumes(), 1);
}

TEST(KitConvert, TextsAndNumbers) {
  struct IntCase {
    std::string text;
    int want;
  } ints[] = {{"  42", 42}, {"-17x", -17}, {"+5", 5}, {"", 0}, {"abc", 0}, {"99999", 32767}, {"-99999", -32768}};
  for (const auto& c : ints) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text_to_int(c.text), c.want);
  }
  EXPECT_DOUBLE_EQ(text_to_real(" 0.15"), 0.15);
  EXPECT_DOUBLE_EQ(text_to_real("x"), 0.0);
  EXPECT_EQ(int_to_text(-42, 5), "  -42");
  EXPECT_EQ(int_to_text(12345, 3), "12345");  // a number wider than its field is never cut
  EXPECT_EQ(real_to_text(0.15, 6, 2), "  0.15");
  EXPECT_EQ(real_to_text(2.5, 0, 0), "2");
}

TEST(KitKeys, CharactersGetTheirScanCodes) {
  struct Case {
    unsigned char c;
    int want;
  } cases[] = {{'a', 0x1E61}, {'A', 0x1E41}, {'1', 0x0231}, {'!', 0x0221}, {' ', 0x3920}, {'?', 0x353F},
               {13, key_enter}, {10, key_accept}, {27, key_esc}, {127, key_backspace}, {9, key_tab},
               {3, 0x2E03}};  // Ctrl-C
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.c));
    EXPECT_EQ(key_from_char(c.c), c.want);
  }
  EXPECT_EQ(key_alt_of('x'), 0x2D00);
  EXPECT_EQ(key_alt_of('1'), 0x7800);
}

TEST(KitLineMode, WindowTextsBecomePlainLinesAndNoKeyIsWaitedFor) {
  test::FakeClock fake;
  test::ScopedClock scoped(fake);
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ui_backend_use(line_backend_create(out));
  ui_init();
  window_open(0, 0, 24, 79, border_none, 0, 0);
  int log = window_open(21, 0, 23, 79, border_framed, 0x5E, 0x5F);
  window_title("Log", 0x5E);
  window_puts("Tolvan started\n");
  int status = window_open(24, 0, 24, 79, border_none, 0x70, 0x71);
  window_puts_in(status, "\nC:\\TOLVAN\\TOLVAN.CFG       ");
  window_puts_in(log, "Inbound ");
  window_puts_in(log, "TICs\n\n");
  window_puts_centred_in(log, "  centred\n");
  EXPECT_EQ(key_wait(5000), key_none);
  EXPECT_EQ(event_get(), key_esc);
  EXPECT_EQ(key_yes_no('N'), 'N');
  std::string buffer = "keep";
  EXPECT_NE(input_formatted(buffer, "****"), 0);
  EXPECT_EQ(buffer, "keep");
  EXPECT_TRUE(fake.sleeps().empty());
  ui_shutdown();  // the status line's text comes out when its window closes

  std::rewind(out);
  std::string text;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
  std::fclose(out);
  EXPECT_EQ(text, "Tolvan started\nInbound TICs\n  centred\nC:\\TOLVAN\\TOLVAN.CFG\n");
}

// Held, the finished lines stay out of the file until the hold ends, and
// then go out together in their order; unheld, each line goes at once.
TEST(KitLineMode, HeldLinesGoOutTogetherWhenTheHoldEnds) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  auto written = [&] {
    struct stat st;
    EXPECT_EQ(fstat(fileno(out), &st), 0);
    return static_cast<long>(st.st_size);
  };
  ui_backend_use(line_backend_create(out));
  ui_init();
  int status = window_open(5, 20, 19, 60, border_framed, 0x1E, 0x1F);
  window_puts_in(status, "first\n");
  EXPECT_EQ(written(), 6);
  ui_backend_current()->lines_hold(true);
  window_puts_in(status, "Sending\n");
  window_puts_in(status, "Placing\nDone");
  EXPECT_EQ(written(), 6) << "nothing goes out while held";
  ui_backend_current()->lines_hold(false);
  EXPECT_EQ(written(), 6 + 16);
  window_puts_in(status, "\nlast\n");
  EXPECT_EQ(written(), 6 + 16 + 10);
  ui_shutdown();
  std::rewind(out);
  char buf[64] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, out), 32u);
  std::fclose(out);
  EXPECT_EQ(std::string(buf), "first\nSending\nPlacing\nDone\nlast\n");
}

}  // namespace
}  // namespace tv
