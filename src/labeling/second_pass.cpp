// Union-find over labels instead of propagating labels cell by cell, which is not linear: every
// pair of side neighbours with different labels merges their classes, and the smaller label is
// always the root. So a class's root is its smallest label, parent[k] <= k holds throughout, and
// one forward sweep over the table turns every entry into its root before the cells are
// rewritten with one lookup each.
//
// Only the cell above and the cell to the left are read: each pair of side neighbours is met
// once, from its lower or its right cell.

#include <algorithm>

#include "labeling.h"

namespace {

using ParentTable = std::vector<std::int32_t>;

std::int32_t largestLabel(const Image& image) {
  std::int32_t largest = 0;
  for (const auto& row : image) {
    if (!row.empty()) {
      largest = std::max(largest, *std::max_element(row.begin(), row.end()));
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

void mergeNeighbours(const Image& image, ParentTable& parent) {
  const std::vector<std::int32_t>* above = nullptr;
  for (const auto& row : image) {
    const std::size_t withAbove = above != nullptr ? std::min(above->size(), row.size()) : 0;
    for (std::size_t j = 0; j < row.size(); ++j) {
      const std::int32_t label = row[j];
      if (label == 0) {
        continue;
      }
      const std::int32_t up = j < withAbove ? (*above)[j] : 0;
      const std::int32_t left = j > 0 ? row[j - 1] : 0;
      if (up != 0 && up != label) {
        merge(parent, up, label);
      }
      if (left != 0 && left != label) {
        merge(parent, left, label);
      }
    }
    above = &row;
  }
}

}  // namespace

void secondPass(Image& image) {
  ParentTable parent(static_cast<std::size_t>(largestLabel(image)) + 1);
  for (std::size_t label = 0; label < parent.size(); ++label) {
    parent[label] = static_cast<std::int32_t>(label);
  }
  mergeNeighbours(image, parent);
  for (std::size_t label = 1; label < parent.size(); ++label) {
    parent[label] = parent[static_cast<std::size_t>(parent[label])];
  }
  for (auto& row : image) {
    for (std::int32_t& cell : row) {
      cell = parent[static_cast<std::size_t>(cell)];
    }
  }
}
