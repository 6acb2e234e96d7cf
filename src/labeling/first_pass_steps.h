#pragma once

// How many cells the first pass takes at a time in each of its ways through a row. The tests
// place runs, labels and the ends of rows at these edges.

#include <cstddef>

// Cells whose labels the branch-free scan prepares at once.
inline constexpr std::size_t firstPassChunkCells = 64;

// Cells classified at once in a row of short runs.
inline constexpr std::size_t firstPassBlockCells = 32;

// Cells a sweep tests at once: along a run for its end and for a lower label above, along a gap
// for the next foreground cell.
inline constexpr std::size_t firstPassSweepCells = 32;
