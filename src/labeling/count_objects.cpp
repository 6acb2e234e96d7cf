// Two sweeps: one marks every label seen in a table with a byte per label, the other counts the
// marks. Marking only stores, so no cell waits for the one before it. After both passes every
// label lies in 1..(number of cells), as the first pass hands out at most one label per cell;
// any other value that a caller's map may hold goes to a hash set instead.
//
// A cell that equals its left or up neighbour holds a label seen already, so blocks made only of
// such cells (and background) are checked, vectorised, and not marked: the inside of a region
// costs a compare instead of a store. At 2048², ns a cell: solid 0.77 -> 0.45, snake 0.84 ->
// 0.47, comb 0.78 -> 0.48; noise pays 0.05-0.14 and the checkerboard 0.15 for the checks.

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

// Cells checked at a time: enough to vectorise, few enough that one new label marks few cells.
constexpr std::size_t blockSize = 16;

// Blocks marked unchecked after a block that had to be marked, at most. The stretch doubles
// after each such block (1, 3, 7, 15), so noise, where nearly every block holds a new label,
// checks about one block in sixteen.
constexpr std::size_t mostUncheckedBlocks = 15;

// Whether every cell of [from, from + blockSize), from >= 1, is background or equals its left
// or up neighbour. Bitwise, so that the loop vectorises.
bool holdsOnlySeenLabels(const std::int32_t* cells, const std::int32_t* above, std::size_t from) {
  // Masks of all ones or zeros, which the compiler keeps in vector registers.
  std::int32_t unseen = 0;
  for (std::size_t j = from; j < from + blockSize; ++j) {
    unseen |= -static_cast<std::int32_t>(cells[j] != 0) &
              -static_cast<std::int32_t>(cells[j] != above[j]) &
              -static_cast<std::int32_t>(cells[j] != cells[j - 1]);
  }
  return unseen == 0;
}

// Every label seen: the byte table for labels up to the number of cells, a set for the rest.
struct SeenLabels {
  std::size_t largestPlainLabel;
  std::vector<std::uint8_t> marks;
  std::unordered_set<std::int32_t> others;
};

void markLabels(const std::int32_t* cells, std::size_t from, std::size_t to, SeenLabels& seen) {
  // In locals: stores of byte marks could alias the table's own fields otherwise.
  std::uint8_t* marks = seen.marks.data();
  std::size_t known = seen.marks.size();
  for (std::size_t j = from; j < to; ++j) {
    const auto label = static_cast<std::uint32_t>(cells[j]);
    if (label < known) {
      marks[label] = 1;
    } else if (label <= seen.largestPlainLabel) {
      // Grown a page ahead, so that new labels seldom take this branch.
      seen.marks.resize(std::min(std::size_t{label} + 4096, seen.largestPlainLabel + 1));
      marks = seen.marks.data();
      known = seen.marks.size();
      marks[label] = 1;
    } else {
      seen.others.insert(cells[j]);
    }
  }
}

}  // namespace

std::int32_t countObjects(const Image& image) {
  SeenLabels seen{cellCount(image), {}, {}};
  // Only reserved: the table grows as larger labels appear, so its pages reach just as far as
  // the largest label, not as far as the number of cells.
  seen.marks.reserve(seen.largestPlainLabel + 1);
  const std::vector<std::int32_t>* above = nullptr;
  for (const auto& row : image) {
    const std::int32_t* const cells = row.data();
    const std::size_t withAbove = above != nullptr ? std::min(above->size(), row.size()) : 0;
    // The first cell has no left neighbour, and cells past the row above no up neighbour.
    // Blocks to mark in a row are gathered into one stretch.
    std::size_t unmarkedFrom = 0;
    std::size_t uncheckedAfterMarked = 0;
    std::size_t j = std::min<std::size_t>(1, row.size());
    for (; j + blockSize <= withAbove; j += blockSize) {
      if (holdsOnlySeenLabels(cells, above->data(), j)) {
        markLabels(cells, unmarkedFrom, j, seen);
        unmarkedFrom = j + blockSize;
        uncheckedAfterMarked = 0;
      } else {
        uncheckedAfterMarked = std::min(2 * uncheckedAfterMarked + 1, mostUncheckedBlocks);
        j += uncheckedAfterMarked * blockSize;
      }
    }
    markLabels(cells, unmarkedFrom, row.size(), seen);
    above = &row;
  }
  // Background is no label; it is marked along with the rest so the sweep needs no test.
  if (!seen.marks.empty()) {
    seen.marks[0] = 0;
  }
  const std::size_t uniqueLabels =
      std::accumulate(seen.marks.begin(), seen.marks.end(), std::size_t{0});
  return static_cast<std::int32_t>(uniqueLabels + seen.others.size());
}
