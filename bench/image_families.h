#pragma once

// The image families the benchmarks run over, by name, and the sizes they run at.

#include <array>
#include <string>
#include <string_view>

#include "generated_images.h"

struct ImageFamily {
  std::string_view name;
  Image (*make)(std::size_t rows, std::size_t columns);
};

struct ImageSize {
  std::size_t rows;
  std::size_t columns;
};

// The families the labelling was tuned on, at the square sizes of the figures.
inline constexpr std::array<ImageFamily, 9> imageFamilies{{
    {"noise-0.3",
     [](std::size_t rows, std::size_t columns) { return noiseImage(rows, columns, 0.3, 1); }},
    {"noise-0.5",
     [](std::size_t rows, std::size_t columns) { return noiseImage(rows, columns, 0.5, 1); }},
    {"noise-0.6",
     [](std::size_t rows, std::size_t columns) { return noiseImage(rows, columns, 0.6, 1); }},
    {"noise-0.9",
     [](std::size_t rows, std::size_t columns) { return noiseImage(rows, columns, 0.9, 1); }},
    {"solid", solidImage},
    {"checkerboard",
     [](std::size_t rows, std::size_t columns) { return checkerboardImage(rows, columns); }},
    {"snake", snakeImage},
    {"spiral", spiralImage},
    {"comb", [](std::size_t rows, std::size_t columns) { return combImage(rows, columns); }},
}};
inline constexpr std::array<ImageSize, 2> squareSizes{{{2048, 2048}, {4096, 4096}}};

// Images of the same kinds that the tuning never saw: noise from another seed, squares of 2x2
// cells, comb teeth every third column, and sizes that are not square, wide and tall, so that
// no trick pays only on the families above.
inline constexpr std::array<ImageFamily, 8> otherImageFamilies{{
    {"other-noise-0.3",
     [](std::size_t rows, std::size_t columns) {
       return noiseImage(rows, columns, 0.3, 20260515);
     }},
    {"other-noise-0.5",
     [](std::size_t rows, std::size_t columns) {
       return noiseImage(rows, columns, 0.5, 20260515);
     }},
    {"other-noise-0.9",
     [](std::size_t rows, std::size_t columns) {
       return noiseImage(rows, columns, 0.9, 20260515);
     }},
    {"other-solid", solidImage},
    {"other-checkerboard",
     [](std::size_t rows, std::size_t columns) { return checkerboardImage(rows, columns, 2); }},
    {"other-snake", snakeImage},
    {"other-spiral", spiralImage},
    {"other-comb",
     [](std::size_t rows, std::size_t columns) { return combImage(rows, columns, 3); }},
}};
inline constexpr std::array<ImageSize, 2> otherSizes{{{1500, 6000}, {6000, 1500}}};

// "4096" for a square of 4096 rows of 4096 cells, "1500x6000" for 1500 rows of 6000 cells.
inline std::string sizeName(ImageSize size) {
  return size.rows == size.columns ? std::to_string(size.rows)
                                   : std::to_string(size.rows) + "x" + std::to_string(size.columns);
}
