// The scripted backend of the tests: keys from a script, screen kept.
#include "kit/backend.h"
#include "lib/clock.h"

namespace tv {

// Keeps copies, since key_read later stores this screen for the key it hands out.
void scripted_backend::present(const screen_grid& screen, const cursor_state& cursor) {
  screen_ = screen;
  cursor_ = cursor;
}

void scripted_backend::text_written(int handle, std::string_view text) {
  for (std::string& line : collector_.add(handle, text)) lines_.push_back(std::move(line));
}

void scripted_backend::window_closed(int handle) {
  if (auto line = collector_.flush(handle)) lines_.push_back(std::move(*line));
}

std::optional<int> scripted_backend::key_read(int timeout_ms) {
  if (!keys_.empty()) {
    int key = keys_.front();
    keys_.pop_front();
    // Returns before key_screens_ grows, which keeps resizes out of the key count. With no size
    // queued the old one stays.
    if (key == key_screen_resized) {
      if (!sizes_.empty()) {
        size_ = sizes_.front();
        sizes_.pop_front();
      }
      return key;
    }
    // One screen is stored per key, so the count so far is this key's index. The action runs
    // first, and what it presents is in the stored screen.
    auto action = actions_.find(key_screens_.size());
    if (action != actions_.end()) action->second();
    key_screens_.push_back(screen_);
    return key;
  }
  if (timeout_ms > 0) clock().sleep_ms(static_cast<unsigned>(timeout_ms));
  return std::nullopt;
}

}  // namespace tv
