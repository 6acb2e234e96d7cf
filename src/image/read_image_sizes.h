#pragma once

// The sizes the image file reader works in, here so that its tests can aim at them.

#include <cstddef>

// Bytes read from the file at a time: large enough that system calls cost nothing next to
// splitting, small enough to stay in cache.
inline constexpr std::size_t readSize = std::size_t{1} << 16;

// Cells past which a row's buffer is sized from the rest of its line instead of doubled, and
// the row moved into the image instead of copied: 4 MiB, against which counting ahead and one
// more copy cost nothing.
inline constexpr std::size_t longRow = std::size_t{1} << 20;

// The most cells that the fast path takes in one step, from twice as many bytes of "0," and "1,".
inline constexpr int cellsAtOnce = 16;
