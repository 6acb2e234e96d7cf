// One sweep with a bitmap of the labels seen. After both passes every label lies in
// 1..(number of cells), since the first pass hands out at most one label per cell; any other
// value a caller's map may hold goes to a hash set instead.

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
  std::vector<std::uint64_t> seen(largestPlainLabel / 64 + 1);
  std::unordered_set<std::int32_t> otherLabels;
  std::size_t uniqueLabels = 0;
  for (const auto& row : image) {
    for (const std::int32_t cell : row) {
      const auto label = static_cast<std::uint32_t>(cell);
      if (label > largestPlainLabel) {
        otherLabels.insert(cell);
        continue;
      }
      std::uint64_t& word = seen[label / 64];
      const std::uint64_t bit = std::uint64_t{1} << (label % 64);
      uniqueLabels += (word & bit) == 0;
      word |= bit;
    }
  }
  const bool backgroundSeen = (seen[0] & 1u) != 0;
  return static_cast<std::int32_t>(uniqueLabels - backgroundSeen + otherLabels.size());
}
