// One raster scan; each foreground cell reads only two cells that already hold their labels:
//
//   . U .      U = the cell above (none where the row above is shorter),
//   L x        L = the cell to the left, x = the cell being labelled.
//
// On noise the four cases of U and L present or absent are unpredictable, so the choice is made
// without branches.

#include <algorithm>

#include "labeling.h"

namespace {

// The smaller of two labels where 0 means absent, and 0 when both are absent: minus one in
// unsigned arithmetic turns 0 into the largest value, which wins a minimum only against itself.
std::uint32_t smallerPresentLabel(std::uint32_t up, std::uint32_t left) {
  return std::min(up - 1u, left - 1u) + 1u;
}

// Labels row[from, to) with the cells of `above` as up neighbours, or none when it is null.
void labelCells(std::vector<std::int32_t>& row, const std::int32_t* above, std::size_t from,
                std::size_t to, std::uint32_t& nextLabel) {
  std::uint32_t left = from == 0 ? 0u : static_cast<std::uint32_t>(row[from - 1]);
  for (std::size_t j = from; j < to; ++j) {
    const std::uint32_t up = above != nullptr ? static_cast<std::uint32_t>(above[j]) : 0u;
    const std::uint32_t neighbour = smallerPresentLabel(up, left);
    const bool foreground = row[j] != 0;
    const std::uint32_t label = foreground ? (neighbour != 0 ? neighbour : nextLabel) : 0u;
    nextLabel += static_cast<std::uint32_t>(foreground && neighbour == 0);
    row[j] = static_cast<std::int32_t>(label);
    left = label;
  }
}

}  // namespace

void firstPass(Image& image) {
  std::uint32_t nextLabel = 1;
  const std::vector<std::int32_t>* above = nullptr;
  for (auto& row : image) {
    const std::size_t withAbove = above != nullptr ? std::min(above->size(), row.size()) : 0;
    labelCells(row, withAbove != 0 ? above->data() : nullptr, 0, withAbove, nextLabel);
    labelCells(row, nullptr, withAbove, row.size(), nextLabel);
    above = &row;
  }
}
