#pragma once

// Binary images (cells 0 and 1) of the shapes that stress a labelling in different ways.

#include <cstdint>
#include <string>

#include "image.h"

// Each cell foreground with probability `density`, the same image for the same seed.
Image noiseImage(std::size_t rows, std::size_t columns, double density, std::uint32_t seed);

Image solidImage(std::size_t rows, std::size_t columns);

// Squares of `square` x `square` cells, foreground and background in turn, the top left one
// foreground. With squares of one cell, the most labels 4-connectivity allows: no two foreground
// cells share a side.
Image checkerboardImage(std::size_t rows, std::size_t columns, std::size_t square = 1);

// Full even rows joined alternately at their right and left ends: one region whose chain of cells
// is as long as the image. The first pass gives it a new label every four rows (each full row
// that starts under background), which only the second pass merges.
Image snakeImage(std::size_t rows, std::size_t columns);

// A path one cell wide that winds inwards, clockwise, keeping one cell of background from its
// earlier turns: one region whose inner turns the first pass labels anew.
Image spiralImage(std::size_t rows, std::size_t columns);

// Teeth every `pitch` columns from the right (every other column by default), each starting one
// row lower than the one to its right, joined by a full bottom row: the first pass gives every
// tooth its own label and only the bottom row joins them, the worst case for propagating labels
// cell by cell.
Image combImage(std::size_t rows, std::size_t columns, std::size_t pitch = 2);

// Lines of text: bands of rows in which words, bursts of short strokes a few cells apart, stand
// between long gaps, with background between the bands. The same image for the same seed.
Image textImage(std::size_t rows, std::size_t columns, std::uint32_t seed);

// The image in the file format: cells joined by commas, each row ended by a line feed.
std::string imageFileText(const Image& image);
