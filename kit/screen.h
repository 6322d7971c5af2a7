// The in-memory screen: a grid of cells (PC character byte, attribute)
// that the backends show and the tests read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tv {

constexpr int screen_rows_standard = 25;
constexpr int screen_cols_standard = 80;

struct cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const cell& o) const { return ch == o.ch && attr == o.attr; }
};

// Where the hardware cursor stands and whether it shows.
struct cursor_state {
  int row = 0;
  int col = 0;
  bool visible = false;
};

class screen_grid {
 public:
  screen_grid(int rows = screen_rows_standard, int cols = screen_cols_standard)
      : rows_(rows), cols_(cols), cells_(static_cast<size_t>(rows * cols)) {}
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  bool inside(int row, int col) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }
  // The cell at (row, col); outside the grid a scratch cell.
  cell& at(int row, int col) { return inside(row, col) ? cells_[static_cast<size_t>(row * cols_ + col)] : scratch_; }
  const cell& at(int row, int col) const {
    return inside(row, col) ? cells_[static_cast<size_t>(row * cols_ + col)] : scratch_;
  }
  void fill(cell c) { cells_.assign(cells_.size(), c); }
  // The characters of `row` from `col` on, `count` of them (to the end when
  // negative), as PC bytes.
  std::string text(int row, int col = 0, int count = -1) const;
  // Every row as PC bytes, each followed by "\n".
  std::string text() const;

 private:
  int rows_, cols_;
  std::vector<cell> cells_;
  cell scratch_;
};

}  // namespace tv
