// Two sweeps: one marks every label seen in a table with a byte per label, the other counts the
// marks. Marking only stores, so no cell waits for the one before it. After both passes every
// label lies in 1..(number of cells), as the first pass hands out at most one label per cell;
// any other value that a caller's map may hold goes to a hash set instead.

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "labeling.h"

namespace {

std::size_t cellCount(const Image& image) {
  std::size_t cells = 0;
  for (const auto& row : image) {
    cells += row.size();
  }
  return cells;
}

}  // namespace

std::int32_t countObjects(const Image& image) {
  const std::size_t largestPlainLabel = cellCount(image);
  std::vector<std::uint8_t> seen;
  // Only reserved: the table grows as larger labels appear, so its pages reach just as far as
  // the largest label, not as far as the number of cells.
  seen.reserve(largestPlainLabel + 1);
  std::unordered_set<std::int32_t> otherLabels;
  // Held in locals: stores of marks could alias the vector's own fields otherwise.
  std::uint8_t* marks = seen.data();
  std::size_t known = 0;
  for (const auto& row : image) {
    for (const std::int32_t cell : row) {
      const auto label = static_cast<std::uint32_t>(cell);
      if (label < known) {
        marks[label] = 1;
      } else if (label <= largestPlainLabel) {
        // Grown a page ahead, so that new labels seldom take this branch.
        seen.resize(std::min(std::size_t{label} + 4096, largestPlainLabel + 1));
        marks = seen.data();
        known = seen.size();
        marks[label] = 1;
      } else {
        otherLabels.insert(cell);
      }
    }
  }
  // Background is no label; it is marked along with the rest so the sweep needs no test.
  if (!seen.empty()) {
    seen[0] = 0;
  }
  const std::size_t uniqueLabels = std::accumulate(seen.begin(), seen.end(), std::size_t{0});
  return static_cast<std::int32_t>(uniqueLabels + otherLabels.size());
}
