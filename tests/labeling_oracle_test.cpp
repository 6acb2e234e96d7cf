// The passes and the count held against a breadth-first flood fill on seeded random images.

#include "labeling_oracle.h"

#include <gtest/gtest.h>

#include <random>

#include "generated_images.h"

namespace {

Image randomImage(std::mt19937& random, bool ragged, double density) {
  std::uniform_int_distribution<std::size_t> size(0, 24);
  std::bernoulli_distribution foreground(density);
  Image image(size(random));
  const std::size_t width = size(random);
  for (auto& row : image) {
    row.resize(ragged ? size(random) : width);
    for (auto& cell : row) {
      cell = foreground(random) ? 1 : 0;
    }
  }
  return image;
}

TEST(LabelingOracle, MatchesAFloodFillOnRandomImages) {
  std::mt19937 random(20261222);
  for (const bool ragged : {false, true}) {
    for (const double density : {0.3, 0.5, 0.6, 0.9}) {
      for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(testing::Message()
                     << "ragged " << ragged << " density " << density << " trial " << trial);
        ASSERT_EQ(labelingMismatch(randomImage(random, ragged, density)), "");
      }
    }
  }
}

TEST(LabelingOracle, MatchesAFloodFillOnTheBenchmarkShapes) {
  const std::pair<const char*, Image> shapes[] = {
      {"solid", solidImage(9, 11)},  {"checkerboard", checkerboardImage(9, 11)},
      {"snake", snakeImage(15, 12)}, {"spiral", spiralImage(17, 23)},
      {"comb", combImage(12, 21)},   {"noise", noiseImage(40, 50, 0.6, 7)},
  };
  for (const auto& [name, shape] : shapes) {
    SCOPED_TRACE(name);
    EXPECT_EQ(labelingMismatch(shape), "");
  }
}

}  // namespace
