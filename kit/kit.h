// The screen kit: start and shutdown, the backend in use, the error word
// of the last interactive call, the event hold around child programs, and
// help by topic. Windows are in kit/window.h, keys and input in
// kit/input.h, number conversions in kit/convert.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "kit/backend.h"
#include "kit/input.h"
#include "kit/keys.h"
#include "kit/window.h"
#include "lib/messages.h"

namespace tv {

// What a program needs of the kit's start: any backend, or one that shows
// the screen (no line mode).
enum class ui_need { any, screen };

// Starts the kit (once; later calls do nothing): with the backend handed
// to ui_backend_use when there is one, else the terminal when standard
// input and output are a usable terminal, else line mode. The screen takes
// the backend's size (at least 24 x 80; the terminal's own, 25 x 80 for
// the scripted and line backends). The kit shuts itself down at exit.
// 1 started; 0, with nothing started, when `need` is ui_need::screen and
// only line mode is left.
int ui_init(ui_need need = ui_need::any);
// Hands the kit the backend to start with (tests: a scripted backend);
// replaces the backend of a running kit.
void ui_backend_use(std::unique_ptr<ui_backend> backend);
// Closes every window, puts the terminal back and forgets the backend.
void ui_shutdown();
bool ui_running();
// The backend in use, or null before ui_init.
ui_backend* ui_backend_current();

// 0 after an interactive call ended normally; non-zero after Esc.
int ui_error();

// Run when the screen changed its size while a key was waited for, after
// screen_rows and screen_cols give the new size and before the whole screen
// is drawn again: the program moves the windows that follow the screen's
// edges (window_place). None: the windows stay where they are.
void ui_resize_hook_set(std::function<void()> hook);

// Holds the kit's events while a child program owns the terminal, and
// takes the terminal back. Calls nest.
void ui_events_suspend();
void ui_events_resume();

// Help windows take their topics from the file at `path` and open on
// `help_key`, showing the topic set by help_topic_set. False when the
// file cannot be read (help then falls back to the message file).
bool help_open(std::string_view path, int help_key = key_f1);
// Where help windows open (screen rows and columns).
void help_window_set(int top, int left, int bottom, int right);
// The topic the help key shows now (0: none).
void help_topic_set(uint16_t topic);
uint16_t help_topic_current();
// Shows topic `topic` in a help window until Esc or Enter (PgUp and PgDn
// page through a long topic). False when the topic does not exist.
bool help_show(uint16_t topic);

}  // namespace tv
