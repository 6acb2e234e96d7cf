// Union-find over labels instead of propagating labels cell by cell, which is not linear: every
// pair of side neighbours with different labels merges their classes, and the smaller label is
// always the root. So a class's root is its smallest label, parent[k] <= k holds throughout, and
// one forward sweep over the table turns every entry into its root before the cells are
// rewritten with one lookup each.
//
// Only the cell above and the cell to the left are read: each pair of side neighbours is met
// once, from its lower or its right cell. After the first pass they differ only where a cell
// saw two labels, so the scan looks for such cells a block at a time, without branches, and
// merges inside the rare blocks that hold one.

#include <algorithm>
#include <array>

#include "labeling.h"

namespace {

using Row = std::vector<std::int32_t>;
using ParentTable = std::vector<std::int32_t>;

// Cells checked at a time for a pair to merge: long enough to vectorise the check, short
// enough that a block rarely holds a pair on images of long runs.
constexpr std::size_t blockSize = 32;

std::int32_t largestLabel(const Image& image) {
  std::int32_t largest = 0;
  for (const auto& row : image) {
    for (const std::int32_t cell : row) {
      largest = std::max(largest, cell);
    }
  }
  return largest;
}

std::int32_t findRoot(const ParentTable& parent, std::int32_t label) {
  while (parent[static_cast<std::size_t>(label)] < label) {
    label = parent[static_cast<std::size_t>(label)];
  }
  return label;
}

// Points every label on the path from `label` to its root straight at `root`.
void setRoot(ParentTable& parent, std::int32_t label, std::int32_t root) {
  while (parent[static_cast<std::size_t>(label)] < label) {
    const std::int32_t next = parent[static_cast<std::size_t>(label)];
    parent[static_cast<std::size_t>(label)] = root;
    label = next;
  }
  parent[static_cast<std::size_t>(label)] = root;
}

void merge(ParentTable& parent, std::int32_t a, std::int32_t b) {
  const std::int32_t root = std::min(findRoot(parent, a), findRoot(parent, b));
  setRoot(parent, a, root);
  setRoot(parent, b, root);
}

// A foreground neighbour whose label differs from the cell's. Bitwise and unsigned, so that
// the loops over it vectorise.
unsigned differs(std::int32_t neighbour, std::int32_t label) {
  return static_cast<unsigned>(neighbour != 0) & static_cast<unsigned>(neighbour != label);
}

unsigned mustMerge(const std::int32_t* cells, const std::int32_t* above, std::size_t j) {
  const std::int32_t label = cells[j];
  return static_cast<unsigned>(label != 0) &
         (differs(above[j], label) | differs(cells[j - 1], label));
}

// Merges the label of cells[j] with its differing up (where `above` is not null) and left
// neighbours.
void mergeCell(ParentTable& parent, const std::int32_t* cells, const std::int32_t* above,
               std::size_t j) {
  const std::int32_t label = cells[j];
  if (label == 0) {
    return;
  }
  if (above != nullptr && differs(above[j], label) != 0) {
    merge(parent, above[j], label);
  }
  if (j > 0 && differs(cells[j - 1], label) != 0) {
    merge(parent, cells[j - 1], label);
  }
}

bool blockHasCellToMerge(const std::int32_t* cells, const std::int32_t* above, std::size_t from,
                         std::size_t to) {
  unsigned found = 0;
  for (std::size_t j = from; j < to; ++j) {
    found |= mustMerge(cells, above, j);
  }
  return found != 0;
}

// Merges the cells of [from, to) that must merge, found without branches first, since on noise
// whether a cell must is unpredictable.
void mergeBlock(ParentTable& parent, const std::int32_t* cells, const std::int32_t* above,
                std::size_t from, std::size_t to) {
  std::array<std::size_t, blockSize> cellsToMerge;  // only the first `count` are ever read
  std::size_t count = 0;
  for (std::size_t j = from; j < to; ++j) {
    cellsToMerge[count] = j;
    count += mustMerge(cells, above, j);
  }
  for (std::size_t k = 0; k < count; ++k) {
    mergeCell(parent, cells, above, cellsToMerge[k]);
  }
}

void mergeNeighbours(const Image& image, ParentTable& parent) {
  const Row* above = nullptr;
  for (const auto& row : image) {
    const std::size_t withAbove = above != nullptr ? std::min(above->size(), row.size()) : 0;
    const std::int32_t* const aboveCells = withAbove != 0 ? above->data() : nullptr;
    // The first cell has no left neighbour and the cells past the row above no up neighbour:
    // those go one by one, the rest by blocks.
    std::size_t j = std::min<std::size_t>(1, withAbove);
    for (std::size_t first = 0; first < j; ++first) {
      mergeCell(parent, row.data(), aboveCells, first);
    }
    for (; j < withAbove; j += blockSize) {
      const std::size_t end = std::min(j + blockSize, withAbove);
      if (blockHasCellToMerge(row.data(), aboveCells, j, end)) {
        mergeBlock(parent, row.data(), aboveCells, j, end);
      }
    }
    for (std::size_t rest = withAbove; rest < row.size(); ++rest) {
      mergeCell(parent, row.data(), nullptr, rest);
    }
    above = &row;
  }
}

// Rewrites every cell with the root of its label; labels below `firstMoved` are their own roots.
void relabel(Image& image, const ParentTable& parent, std::int32_t firstMoved) {
  for (auto& row : image) {
    std::int32_t largest = 0;
    for (const std::int32_t cell : row) {
      largest = std::max(largest, cell);
    }
    if (largest < firstMoved) {
      continue;
    }
    for (std::int32_t& cell : row) {
      cell = parent[static_cast<std::size_t>(cell)];
    }
  }
}

}  // namespace

void secondPass(Image& image) {
  ParentTable parent(static_cast<std::size_t>(largestLabel(image)) + 1);
  for (std::size_t label = 0; label < parent.size(); ++label) {
    parent[label] = static_cast<std::int32_t>(label);
  }
  mergeNeighbours(image, parent);
  auto firstMoved = static_cast<std::int32_t>(parent.size());
  for (std::size_t label = parent.size(); label-- > 1;) {
    if (parent[label] != static_cast<std::int32_t>(label)) {
      firstMoved = static_cast<std::int32_t>(label);
    }
  }
  for (std::size_t label = 1; label < parent.size(); ++label) {
    parent[label] = parent[static_cast<std::size_t>(parent[label])];
  }
  relabel(image, parent, firstMoved);
}
