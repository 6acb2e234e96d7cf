#pragma once

// An independent reference for the labelling: a breadth-first flood fill that numbers the
// 4-connected foreground regions 0, 1, 2, ... in the order their first cell is met. Rows may
// differ in length; a position beyond the end of its row is no cell.

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

// For every cell, the region it belongs to, or -1 for background.
using RegionMap = std::vector<std::vector<std::int32_t>>;

RegionMap floodFillRegions(const Image& image, std::int32_t& regionCount);

// Runs firstPass, secondPass and countObjects on a copy of `image` and holds them against plain
// references: the first pass's map is the one its rule gives cell by cell, every region ends
// with the smallest first-pass label of its cells (by the flood fill), and the count is the
// number of regions. Returns the first difference found, or "" when there is none.
std::string labelingMismatch(const Image& image);

// Runs secondPass and countObjects on a copy of a label map and holds them against the flood
// fill: every region ends with the smallest value it held, and the count is the number of
// distinct nonzero values left. Returns the first difference found, or "" when there is none.
std::string secondPassMismatch(const Image& map);
