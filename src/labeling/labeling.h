#pragma once

// Labelling of the 4-connected foreground regions of an image, in place.
//
// Cells that share a side are connected; cells that touch only at a corner are not. A position
// beyond the end of its own row is no cell, so rows of different lengths are labelled as they
// come. Labels are never renumbered, so a finished map can have gaps (1, 3 and 4 for three
// objects).

#include <cstdint>

#include "image.h"

// Gives every foreground (nonzero) cell a provisional label in one raster scan: a new label
// when neither the cell above nor the cell to the left is foreground, else the smaller of their
// labels. Labels are handed out as 1, 2, 3, ... in scan order. One region can leave with several
// labels (the two arms of a U); nothing records which labels met.
void firstPass(Image& image);

// Gives every 4-connected region of a label map the smallest label it holds, on any map; one
// label may lie in several regions. Background stays 0. Fastest on the maps firstPass leaves,
// whose labels it merges as labels; any other map is flood-filled region by region.
void secondPass(Image& image);

// The number of distinct nonzero values in the map: after both passes, the number of objects.
std::int32_t countObjects(const Image& image);
