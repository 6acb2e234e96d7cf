#pragma once

// The printer's way for maps of runs of one label between gaps of 0, as pictures leave them.

#include <cstddef>

#include "image.h"

// Whether the map's rows, taken at a few places, hold many blocks of cells that are not all of
// one digit each but hold few runs.
bool holdsRunsOfLabels(const Image& image);

// Writes the map as printImage does, run by run, with a cache of `slots` texts, a power of two.
void printByRuns(const Image& image, std::size_t slots);
