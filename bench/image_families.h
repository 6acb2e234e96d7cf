#pragma once

// The square image families the benchmarks run over, by name.

#include <array>
#include <string_view>

#include "generated_images.h"

struct ImageFamily {
  std::string_view name;
  Image (*make)(std::size_t side);
};

inline constexpr std::array<ImageFamily, 9> imageFamilies{{
    {"noise-0.3", [](std::size_t side) { return noiseImage(side, side, 0.3, 1); }},
    {"noise-0.5", [](std::size_t side) { return noiseImage(side, side, 0.5, 1); }},
    {"noise-0.6", [](std::size_t side) { return noiseImage(side, side, 0.6, 1); }},
    {"noise-0.9", [](std::size_t side) { return noiseImage(side, side, 0.9, 1); }},
    {"solid", [](std::size_t side) { return solidImage(side, side); }},
    {"checkerboard", [](std::size_t side) { return checkerboardImage(side, side); }},
    {"snake", [](std::size_t side) { return snakeImage(side, side); }},
    {"spiral", [](std::size_t side) { return spiralImage(side, side); }},
    {"comb", [](std::size_t side) { return combImage(side, side); }},
}};
