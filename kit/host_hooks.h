// The host hooks' windows and keys on the kit's screen, for the programs
// whose hooks derive from it.
#pragma once

#include "lib/host.h"

namespace tv {

// Opens, writes and closes kit windows for the data store, and waits for
// its keys with key_wait(-1) (at once in line mode). A handle of 0 names
// no window: the calls with it do nothing.
class kit_hooks : public HostHooks {
 public:
  int window_open(int top, int left, int bottom, int right, int border_type, uint8_t border_attr,
                  uint8_t text_attr) override;
  void window_title(int handle, std::string_view text, uint8_t attr) override;
  void window_puts(int handle, std::string_view text) override;
  void window_puts_centred(int handle, std::string_view text) override;
  int key_wait() override;
  void window_close(int handle) override;
};

}  // namespace tv
