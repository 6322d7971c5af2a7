// Line mode, and the line collector it shares with the scripted backend.
#include <cstdio>

#include "kit/backend.h"

namespace tv {

namespace {

// Cuts only at the end, so an indent stays: "  Total 5  \r" becomes "  Total 5". A text of nothing
// but blanks gives no line.
std::optional<std::string> finished_line(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
  if (line.empty()) return std::nullopt;
  return line;
}

// Text passes through the collector, which yields finished lines; put adds them to kept_, and
// release writes that out at once unless a hold is on.
class line_backend final : public ui_backend {
 public:
  explicit line_backend(std::FILE* out) : out_(out) {}
  const char* name() const override { return "line"; }
  bool shows_screen() const override { return false; }
  void text_written(int handle, std::string_view text) override {
    for (const std::string& line : collector_.add(handle, text)) put(line);
  }
  void window_closed(int handle) override {
    if (auto line = collector_.flush(handle)) put(*line);
  }
  std::optional<int> key_read(int) override { return std::nullopt; }
  bool keys_possible() const override { return false; }
  bool time_passes() const override { return false; }
  void lines_hold(bool on) override {
    held_ = on;
    if (!held_) release();
  }
  void shutdown() override {
    // The hold ends first, so lines already kept go out before the unfinished ones, and put then
    // writes those directly.
    held_ = false;
    release();
    for (const std::string& line : collector_.flush_all()) put(line);
  }

 private:
  void put(const std::string& line) {
    kept_ += line;
    kept_ += '\n';
    if (!held_) release();
  }
  void release() {
    if (kept_.empty()) return;
    std::fwrite(kept_.data(), 1, kept_.size(), out_);
    // Makes the lines appear now even when the output is a buffered file or pipe.
    std::fflush(out_);
    kept_.clear();
  }
  std::FILE* out_;
  line_collector collector_;
  bool held_ = false;
  std::string kept_;  // finished lines not yet written
};

}  // namespace

// The text may end inside a line: "ab\ncd" returns "ab" and keeps "cd" for the next call with the
// same handle.
std::vector<std::string> line_collector::add(int handle, std::string_view text) {
  std::vector<std::string> lines;
  std::string& pending = pending_[handle];
  for (char c : text) {
    if (c != '\n') {
      pending += c;
      continue;
    }
    if (auto line = finished_line(std::move(pending))) lines.push_back(std::move(*line));
    // A moved-from string has no defined content, so it is emptied before the next line is
    // gathered.
    pending.clear();
  }
  return lines;
}

std::optional<std::string> line_collector::flush(int handle) {
  auto it = pending_.find(handle);
  if (it == pending_.end()) return std::nullopt;
  std::string pending = std::move(it->second);
  // Forgets the handle, so a later window with the same number starts with no old text.
  pending_.erase(it);
  return finished_line(std::move(pending));
}

std::vector<std::string> line_collector::flush_all() {
  std::vector<std::string> lines;
  for (auto& [handle, pending] : pending_)
    if (auto line = finished_line(std::move(pending))) lines.push_back(std::move(*line));
  pending_.clear();
  return lines;
}

std::unique_ptr<ui_backend> line_backend_create(std::FILE* out) { return std::make_unique<line_backend>(out); }

}  // namespace tv
