/*
 * Numbers an image's 4-connected foreground regions by breadth-first search. A row-by-row scan
 * finds each region's first cell, and a queue spreads that region's number through side neighbours
 * before the scan moves on. The region map doubles as the visited record: a foreground cell still
 * at -1 has not been reached.
 */
#include "flood_fill.h"

#include <array>
#include <queue>
#include <utility>

RegionMap floodFillRegions(const Image& image, std::int32_t& regionCount) {
  RegionMap region(image.size());
  for (std::size_t i = 0; i < image.size(); ++i) {
    region[i].assign(image[i].size(), -1);
  }
  const auto isUnvisitedForeground = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
    if (i < 0 || j < 0 || static_cast<std::size_t>(i) >= image.size()) {
      return false;
    }
    const auto r = static_cast<std::size_t>(i);
    const auto c = static_cast<std::size_t>(j);
    return c < image[r].size() && image[r][c] != 0 && region[r][c] < 0;
  };
  constexpr std::array<std::pair<int, int>, 4> steps{{{-1, 0}, {0, 1}, {1, 0}, {0, -1}}};
  regionCount = 0;
  for (std::size_t i = 0; i < image.size(); ++i) {
    for (std::size_t j = 0; j < image[i].size(); ++j) {
      if (!isUnvisitedForeground(static_cast<std::ptrdiff_t>(i), static_cast<std::ptrdiff_t>(j))) {
        continue;
      }
      std::queue<std::pair<std::ptrdiff_t, std::ptrdiff_t>> pending;
      // Numbered when queued, not when taken out, so a cell with several numbered neighbours still
      // enters the queue only once.
      region[i][j] = regionCount;
      pending.emplace(i, j);
      while (!pending.empty()) {
        const auto [r, c] = pending.front();
        pending.pop();
        for (const auto& [dr, dc] : steps) {
          if (isUnvisitedForeground(r + dr, c + dc)) {
            region[static_cast<std::size_t>(r + dr)][static_cast<std::size_t>(c + dc)] =
                regionCount;
            pending.emplace(r + dr, c + dc);
          }
        }
      }
      ++regionCount;
    }
  }
  return region;
}
