// Two sweeps without a chain between cells: one marks every label seen in a table with a byte per
// label, the other counts the marks. Marking only stores, so a run of one label costs no more
// than a run of different ones. After both passes every label lies in 1..(number of cells), as
// the first pass hands out at most one label per cell; any other value that a caller's map may
// hold goes to a hash set instead.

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
  std::vector<std::uint8_t> seen(largestPlainLabel + 1);
  std::unordered_set<std::int32_t> otherLabels;
  std::uint32_t largestSeen = 0;
  for (const auto& row : image) {
    for (const std::int32_t cell : row) {
      const auto label = static_cast<std::uint32_t>(cell);
      if (label > largestPlainLabel) {
        otherLabels.insert(cell);
        continue;
      }
      seen[label] = 1;
      largestSeen = std::max(largestSeen, label);
    }
  }
  // Background is no label; it is marked along with the rest so the sweep needs no test.
  seen[0] = 0;
  const std::size_t uniqueLabels =
      std::accumulate(seen.begin(), seen.begin() + largestSeen + 1, std::size_t{0});
  return static_cast<std::int32_t>(uniqueLabels + otherLabels.size());
}
