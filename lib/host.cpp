// The silent default of the host hooks, and the slot for a program's own.
#include "lib/host.h"

#include "lib/environment.h"

namespace tv {

int HostHooks::os_type() { return os_detect(); }

namespace {
HostHooks silent;
HostHooks* current = &silent;
}  // namespace

void host_hooks_set(HostHooks* hooks) { current = hooks ? hooks : &silent; }
HostHooks& host_hooks() { return *current; }

void host_error_window(int top, int left, int bottom, int right, std::string_view text) {
  HostHooks& h = host_hooks();
  int w = h.window_open(top, left, bottom, right, 0x60, 0x40, 0x4F);
  if (!w) return;  // nothing shown: no key to wait for
  h.window_puts_centred(w, text);
  h.key_wait();
  h.window_close(w);
}

}  // namespace tv
