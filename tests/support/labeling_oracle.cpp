/*
 * Checks the labelling passes against slow, plain references and reports the first difference as
 * text. An image goes through firstPass, secondPass and countObjects in that order, and each
 * result is checked before the next step builds on it. A ready label map skips the first pass. The
 * flood fill supplies the regions, from which the smallest label expected in each is worked out.
 */
#include "labeling_oracle.h"

#include <algorithm>
#include <array>
#include <limits>
#include <queue>
#include <set>
#include <utility>

#include "labeling.h"

// Spreads each region from its first cell with a queue, so a long region does not deepen the call
// stack. `regionCount` is overwritten, and doubles as the next number to give out; it stays 0
// without foreground.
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
    // The column is held against this row's own length, since a neighbouring row may be shorter.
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
      // Must be set before the neighbours are looked at, or the first of them would queue this
      // cell again.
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

namespace {

// The first pass's rule with nothing added: a new label where neither the cell above nor the
// cell to the left is foreground, else the smaller of their labels.
Image plainFirstPass(const Image& image) {
  // Labelled in place: cells above and to the left already hold labels, while those still to come
  // hold image values, of which only zero or nonzero matters.
  Image map = image;
  std::int32_t nextLabel = 1;
  for (std::size_t i = 0; i < map.size(); ++i) {
    for (std::size_t j = 0; j < map[i].size(); ++j) {
      if (map[i][j] == 0) {
        continue;
      }
      const std::int32_t up = i > 0 && j < map[i - 1].size() ? map[i - 1][j] : 0;
      const std::int32_t left = j > 0 ? map[i][j - 1] : 0;
      if (up == 0 && left == 0) {
        map[i][j] = nextLabel++;
      } else {
        // With 3 above and 1 to the left the cell gets 1; the 3 above stays as it is, for the
        // second pass to merge.
        map[i][j] = up == 0 ? left : left == 0 ? up : std::min(up, left);
      }
    }
  }
  return map;
}

std::string firstPassMismatch(const Image& image, const Image& firstPassMap) {
  const Image expected = plainFirstPass(image);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    for (std::size_t j = 0; j < expected[i].size(); ++j) {
      // Indexed by the image's shape, so this relies on the first pass keeping every row and its
      // length.
      if (firstPassMap[i][j] != expected[i][j]) {
        return "first pass gives cell " + std::to_string(i) + "," + std::to_string(j) + " " +
               std::to_string(firstPassMap[i][j]) + " instead of " + std::to_string(expected[i][j]);
      }
    }
  }
  return "";
}

// Where `map`, after the second pass, differs from `labels` with each region given the smallest
// value it held there; "" where it does not.
std::string smallestLabelMismatch(const Image& labels, const Image& map) {
  std::int32_t regionCount = 0;
  // Any nonzero label counts as foreground here, so touching cells with different labels fall into
  // one region.
  const RegionMap region = floodFillRegions(labels, regionCount);
  // Each region has at least one cell, so its starting maximum is replaced by a real label in the
  // loop below.
  std::vector<std::int32_t> smallest(static_cast<std::size_t>(regionCount),
                                     std::numeric_limits<std::int32_t>::max());
  for (std::size_t i = 0; i < region.size(); ++i) {
    for (std::size_t j = 0; j < region[i].size(); ++j) {
      if (region[i][j] >= 0) {
        auto& least = smallest[static_cast<std::size_t>(region[i][j])];
        least = std::min(least, labels[i][j]);
      }
    }
  }
  // Shapes are compared before cells, so that the indexing of `map` below stays within its rows.
  if (map.size() != region.size()) {
    return "second pass changes the number of rows";
  }
  for (std::size_t i = 0; i < region.size(); ++i) {
    if (map[i].size() != region[i].size()) {
      return "second pass changes the length of row " + std::to_string(i);
    }
    for (std::size_t j = 0; j < region[i].size(); ++j) {
      const std::int32_t expected =
          region[i][j] < 0 ? 0 : smallest[static_cast<std::size_t>(region[i][j])];
      if (map[i][j] != expected) {
        return "cell " + std::to_string(i) + "," + std::to_string(j) + " holds " +
               std::to_string(map[i][j]) + " instead of " + std::to_string(expected);
      }
    }
  }
  return "";
}

}  // namespace

std::string labelingMismatch(const Image& image) {
  Image map = image;
  firstPass(map);
  if (std::string mismatch = firstPassMismatch(image, map); !mismatch.empty()) {
    return mismatch;
  }
  // secondPass works in place, so the labels it started from are kept to find each region's
  // smallest.
  const Image firstPassMap = map;
  secondPass(map);
  if (std::string mismatch = smallestLabelMismatch(firstPassMap, map); !mismatch.empty()) {
    return mismatch;
  }
  std::int32_t regionCount = 0;
  // Counted from the untouched image, so a mistake in the passes cannot alter the expected number.
  floodFillRegions(image, regionCount);
  if (const std::int32_t objects = countObjects(map); objects != regionCount) {
    return "count gives " + std::to_string(objects) + " instead of " + std::to_string(regionCount);
  }
  return "";
}

std::string secondPassMismatch(const Image& labels) {
  Image map = labels;
  secondPass(map);
  if (std::string mismatch = smallestLabelMismatch(labels, map); !mismatch.empty()) {
    return mismatch;
  }
  // Distinct values are counted, not regions, because separate regions of a given map may share a
  // label: "1 0 1" has two regions but an expected count of 1.
  std::set<std::int32_t> values;
  for (const auto& row : map) {
    for (const std::int32_t cell : row) {
      if (cell != 0) {
        values.insert(cell);
      }
    }
  }
  if (const auto objects = static_cast<std::size_t>(countObjects(map)); objects != values.size()) {
    return "count gives " + std::to_string(objects) + " instead of " +
           std::to_string(values.size());
  }
  return "";
}
