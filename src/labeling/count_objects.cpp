// Labels are marked in a table with a byte per label, and the marks counted at the end. After
// both passes every label lies in 1..(number of cells), as the first pass hands out at most one
// label per cell; any other value that a caller's map may hold goes to a hash set instead. The
// table grows as larger labels appear rather than being sized by the cells up front, which took
// a byte a cell of address space: more than a 32-bit process has for a large image.
//
// A cell that equals its left or its up neighbour holds a label seen already. Blocks made only
// of such cells are found with a vectorised compare and not marked, so the inside of a region
// costs a compare instead of a store. That matters beyond the store itself: on this machine
// (AMD EPYC VM) a loop that stores to an address read from the map runs at two speeds, the
// slower 1.8-4x the time of the faster, switching from one run to the next whatever the table's
// placement against the rows (every offset within a page was tried), while compares run at one
// (at a7d4712). Against a read of the same map: solid, snake, spiral and comb 1.4-2.6x ->
// 0.95-1.2x, at 2048² and 4096² (at e4fec09).
//
// Where blocks keep holding new labels (noise, the checkerboard) the checks are thinned out: a
// block that has to be marked is marked with the ones after it unchecked, a stretch that doubles
// up to `mostUncheckedBlocks`, in order, so that the row is still read front to back.

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "labeling.h"

namespace {

// Cells checked at a time: the fewest that GCC 12 still vectorises (at 16 it unrolls instead).
constexpr std::size_t blockCells = 32;

// Blocks marked unchecked after a block that had to be marked, at most: noise checks about one
// block in 64.
constexpr std::size_t mostUncheckedBlocks = 63;

std::size_t cellCount(const Image& image) {
  std::size_t cells = 0;
  for (const auto& row : image) {
    cells += row.size();
  }
  return cells;
}

// Whether every cell of [cells, cells + blockCells) equals its left or its up neighbour;
// `cells - 1` is a cell. Masks of all ones or zeros, bitwise, so that the loop vectorises.
bool onlyRepeats(const std::int32_t* cells, const std::int32_t* above) {
  const std::int32_t* const left = cells - 1;
  std::int32_t repeats = -1;
  for (std::size_t k = 0; k < blockCells; ++k) {
    repeats &= -static_cast<std::int32_t>(cells[k] == left[k]) |
               -static_cast<std::int32_t>(cells[k] == above[k]);
  }
  return repeats == -1;
}

// Every label seen: the byte table for labels up to the number of cells, a set for the rest.
struct SeenLabels {
  std::size_t largestPlainLabel;
  std::vector<std::uint8_t> marks;
  std::unordered_set<std::int32_t> others;
};

void markLabels(const std::int32_t* from, const std::int32_t* to, SeenLabels& seen) {
  // In locals: stores of byte marks could alias the table's own fields otherwise.
  std::uint8_t* marks = seen.marks.data();
  std::size_t known = seen.marks.size();
  for (const std::int32_t* cell = from; cell != to; ++cell) {
    const auto label = static_cast<std::uint32_t>(*cell);
    if (label < known) {
      marks[label] = 1;
    } else if (label <= seen.largestPlainLabel) {
      // Grown a page ahead, so that new labels seldom take this branch, and its capacity 16
      // times ahead, so that it is seldom copied and few of its pages are faulted in twice:
      // growing by doubling took the checkerboard at 4096² 1.55x the time (on top of 9751321).
      const std::size_t largest = seen.largestPlainLabel;
      if (label >= seen.marks.capacity()) {
        // Written so as not to wrap a 32-bit size.
        seen.marks.reserve(label <= largest / 16 ? 16 * std::size_t{label} + 4096 : largest + 1);
      }
      seen.marks.resize(std::min(std::size_t{label} + 4096, largest + 1));
      marks = seen.marks.data();
      known = seen.marks.size();
      marks[label] = 1;
    } else {
      seen.others.insert(*cell);
    }
  }
}

}  // namespace

std::int32_t countObjects(const Image& image) {
  SeenLabels seen{cellCount(image), {}, {}};
  // With a 64-bit address space the table is reserved for every label up to the number of cells
  // at once, so it is never copied and only what the labels reach is touched: a checkerboard at
  // 4096² peaks at 1.14x the image's memory (measured at 02eb801), where the table grown step by
  // step took 1.27x with its old copies (at 1c2cb95, on huge pages). A 32-bit process has no
  // room for that reserve on a large image, so there the table grows as larger labels appear.
  if constexpr (sizeof(std::size_t) >= sizeof(std::uint64_t)) {
    seen.marks.reserve(seen.largestPlainLabel + 1);
  }
  const std::vector<std::int32_t>* above = nullptr;
  for (const auto& row : image) {
    const std::int32_t* const cells = row.data();
    // The first cell has no left neighbour, and cells past the row above no up neighbour.
    const std::size_t withAbove = above != nullptr ? std::min(above->size(), row.size()) : 0;
    std::size_t j = std::min<std::size_t>(1, row.size());
    markLabels(cells, cells + j, seen);
    std::size_t stretch = 0;
    while (j + blockCells <= withAbove) {
      if (onlyRepeats(cells + j, above->data() + j)) {
        stretch = 0;
        j += blockCells;
      } else {
        const std::size_t to = std::min(j + (stretch + 1) * blockCells, withAbove);
        markLabels(cells + j, cells + to, seen);
        j = to;
        stretch = std::min(2 * stretch + 1, mostUncheckedBlocks);
      }
    }
    markLabels(cells + j, cells + row.size(), seen);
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
