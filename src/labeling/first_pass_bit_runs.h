#pragma once

// The first pass's third way through a row, for rows of few, long runs (the strokes and the
// background of pictures): the row's foreground as a mask of bits, one word for 64 cells, from
// which the edges of the runs are read off a word at a time and each run labelled whole.

#include <cstddef>
#include <cstdint>
#include <vector>

// Words of a mask of `cells` cells.
constexpr std::size_t maskWords(std::size_t cells) { return (cells + 63) / 64; }

// Writes the mask of `row` into mask[0, maskWords(row.size())): bit k of word w is set where
// cell 64w + k is foreground, and the bits past the row's end are 0. Returns the number of
// places where a cell differs from the one to its left (the row's first cell counts against
// background): twice the number of runs, less one where the row ends in foreground.
std::size_t foregroundMask(const std::vector<std::int32_t>& row, std::uint64_t* mask);

// Labels `row` by the rule of the first pass from its mask and, in [0, withAbove), from the
// labels in `above` and their mask `aboveMask`; the row's own cells are not read. Cells past a
// run's end may be written with 0 before the next run is labelled, so the row must be masked
// before, and labelled only by this.
void labelBitRuns(std::vector<std::int32_t>& row, const std::uint64_t* mask,
                  const std::int32_t* above, const std::uint64_t* aboveMask, std::size_t withAbove,
                  std::uint32_t& nextLabel);
