// Reading the in-memory screen back as text.
#include "kit/screen.h"

#include <algorithm>

namespace tv {

// Reads screen cells back as characters, one clipped row or the whole screen with a line end after
// each row.
std::string screen_grid::text(int row, int col, int count) const {
  std::string out;
  if (row < 0 || row >= rows_) return out;
  // A negative count reads to the row's end.
  int end = count < 0 ? cols_ : std::min(cols_, col + count);
  for (int c = std::max(col, 0); c < end; ++c) out += static_cast<char>(at(row, c).ch);
  return out;
}

std::string screen_grid::text() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) {
    out += text(r);
    out += '\n';
  }
  return out;
}

}  // namespace tv
