// The host hooks' windows and keys through the kit.
#include "kit/host_hooks.h"

#include "kit/input.h"
#include "kit/window.h"

namespace tv {

// Window and key calls of the host are passed on to the kit's own functions, with handles handed
// through unchanged. A negative result from opening is turned into 0, which the other calls
// ignore.
int kit_hooks::window_open(int top, int left, int bottom, int right, int border_type, uint8_t border_attr,
                           uint8_t text_attr) {
  int handle = tv::window_open(top, left, bottom, right, border_type, border_attr, text_attr);
  return handle > 0 ? handle : 0;
}

void kit_hooks::window_title(int handle, std::string_view text, uint8_t attr) {
  // The kit's title call takes no handle, so the window is made active for it and the former one
  // restored afterwards.
  int active = window_active();
  if (!handle || !window_activate(handle)) return;
  tv::window_title(text, attr);
  if (active) window_activate(active);
}

void kit_hooks::window_puts(int handle, std::string_view text) {
  if (handle) window_puts_in(handle, text);
}

void kit_hooks::window_puts_centred(int handle, std::string_view text) {
  if (handle) window_puts_centred_in(handle, text);
}

int kit_hooks::key_wait() { return tv::key_wait(-1); }

void kit_hooks::window_close(int handle) {
  if (handle) tv::window_close(handle);
}

}  // namespace tv
