// Pick lists and tag lists: the bar, paging, tagging and the chain.
#include "kit/lists.h"

#include <algorithm>
#include <cctype>

#include "kit/input.h"
#include "kit/kit.h"
#include "kit/kit_state.h"

namespace tv {

namespace {

// Shows entries in a window and lets the user move a bar over them, for picking one or tagging
// several. Both kinds share one loop in list_run: draw the visible rows, take a key, let apply
// change the bar or the tags, until Enter or Esc ends it. The tagging flag alone tells them apart,
// and tag_list reads the chain only after an accepted run.
constexpr unsigned char tag_mark = 0xFB;  // a check mark in the PC character set

bool no_key_can_come() {
  ui_backend* b = ui_backend_current();
  return !ui_running() || !b || !b->keys_possible();
}

// The next entry after `from` (round the list) whose first character that
// is not a blank is `c`, in either case; `from` when there is none.
size_t entry_by_letter(const std::vector<std::string>& entries, size_t from, unsigned char c) {
  int want = std::toupper(c);
  // The search starts behind the bar and comes to the bar's own entry last, so repeating a letter
  // steps through its matches. With Ab, Bc, Ad and the bar on 0, 'a' gives 2, then 0 again.
  for (size_t i = 1; i <= entries.size(); ++i) {
    size_t k = (from + i) % entries.size();
    const std::string& e = entries[k];
    size_t first = e.find_first_not_of(' ');
    if (first != std::string::npos && std::toupper(static_cast<unsigned char>(e[first])) == want) return k;
  }
  return from;
}

// Made for a single run. It keeps references to the entries and the spec, so both must outlive it.
class list_run {
 public:
  list_run(const std::vector<std::string>& entries, const list_window& spec, bool tagging)
      : entries_(entries), spec_(spec), tagging_(tagging), tagged_(entries.size(), false) {}

  // The chosen index, or -1; ui_error is set.
  int run() {
    auto& k = kit_detail::kit();
    if (entries_.empty()) {
      k.error = ui_error_empty;
      return -1;
    }
    int handle = window_open(spec_.top, spec_.left, spec_.bottom, spec_.right, spec_.border_type, spec_.border_attr,
                             spec_.text_attr);
    if (handle < 0) {
      k.error = ui_error_window;
      return -1;
    }
    if (spec_.on_open) spec_.on_open();
    // on_open may have made another window active, and the sizes read next are those of the active
    // window.
    window_activate(handle);
    rows_ = std::max(1, window_rows());
    cols_ = window_cols();
    // A start past the end falls on the last entry; the empty list has been turned away above, so
    // the subtraction cannot wrap.
    bar_ = std::min(spec_.start, entries_.size() - 1);
    cursor_push();
    cursor_hide();
    int chosen = -1;
    bool done = false;
    while (!done) {
      draw();
      int key = no_key_can_come() ? key_esc : event_get();
      done = apply(key, chosen);
    }
    cursor_pop();
    window_close(handle);
    k.error = chosen >= 0 ? ui_error_none : ui_error_escape;
    return chosen;
  }

  std::vector<size_t> chain() const { return chain_; }

 private:
  // True when the list ends; `chosen` is then the bar's entry or -1.
  bool apply(int key, int& chosen) {
    size_t last = entries_.size() - 1, page = static_cast<size_t>(rows_);
    switch (key) {
      case key_esc: return true;
      case key_enter:
        chosen = static_cast<int>(bar_);
        return true;
      case key_up:
        if (bar_ > 0) --bar_;
        return false;
      case key_down:
        if (bar_ < last) ++bar_;
        return false;
      // The indexes are unsigned, so the test comes before the subtraction: with a page of 11, bar
      // 15 goes to 4 and bar 3 to 0.
      case key_page_up: bar_ = bar_ > page ? bar_ - page : 0; return false;
      case key_page_down: bar_ = std::min(last, bar_ + page); return false;
      case key_home: bar_ = 0; return false;
      case key_end: bar_ = last; return false;
      default: break;
    }
    unsigned char c = key_char(key);
    if (tagging_ && (c == ' ' || key == key_insert)) {
      toggle(bar_);
      if (bar_ < last) ++bar_;
    } else if (c > ' ' && c != 0x7F) {
      bar_ = entry_by_letter(entries_, bar_, c);
    }
    return false;
  }

  void toggle(size_t index) {
    tagged_[index] = !tagged_[index];
    // Untagging takes the index out of the chain, so tagging it again puts it at the end: 4, 1, 4,
    // 4 leaves 1, 4.
    if (tagged_[index]) chain_.push_back(index);
    else chain_.erase(std::remove(chain_.begin(), chain_.end(), index), chain_.end());
  }

  void draw() {
    // Scrolls just far enough to keep the bar in view: with 5 rows, first_ 0 and bar 7, first_
    // becomes 3.
    if (bar_ < first_) first_ = bar_;
    if (bar_ >= first_ + static_cast<size_t>(rows_)) first_ = bar_ - static_cast<size_t>(rows_) + 1;
    for (int r = 0; r < rows_; ++r) {
      size_t index = first_ + static_cast<size_t>(r);
      std::string line;
      if (index < entries_.size()) {
        if (tagging_) line = tagged_[index] ? std::string{static_cast<char>(tag_mark), ' '} : std::string("  ");
        line += entries_[index];
      }
      // Padding to the full width stretches the bar across the window and wipes older text; longer
      // lines are cut.
      line.resize(static_cast<size_t>(std::max(0, cols_)), ' ');
      window_put_at(r, 0, line, index == bar_ ? spec_.bar_attr : spec_.text_attr);
    }
  }

  const std::vector<std::string>& entries_;
  const list_window& spec_;
  bool tagging_;
  std::vector<bool> tagged_;
  std::vector<size_t> chain_;
  size_t bar_ = 0, first_ = 0;
  int rows_ = 1, cols_ = 0;
};

}  // namespace

int pick_list(const std::vector<std::string>& entries, const list_window& spec) {
  return list_run(entries, spec, false).run();
}

tag_chain tag_list(const std::vector<std::string>& entries, const list_window& spec) {
  list_run list(entries, spec, true);
  tag_chain chain;
  if (list.run() >= 0) chain.indexes = list.chain();
  return chain;
}

void tag_list_free(tag_chain& chain) {
  chain.indexes.clear();
  chain.indexes.shrink_to_fit();
}

}  // namespace tv
