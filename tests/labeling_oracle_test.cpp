// The passes and the count held against a breadth-first flood fill on seeded random images.

#include "labeling_oracle.h"

#include <gtest/gtest.h>

#include <random>

#include "generated_images.h"

namespace {

enum class Rows { rectangular, ragged, nearRepeats };

// Rows near repeats of the row above, wide enough for many blocks of cells: the shape of combs,
// spirals and checkerboards, where a row's pattern mostly continues or mirrors the one above.
Image randomImage(std::mt19937& random, Rows rows, double density) {
  std::uniform_int_distribution<std::size_t> size(0, rows == Rows::nearRepeats ? 150 : 24);
  std::bernoulli_distribution foreground(density);
  std::bernoulli_distribution flip(0.03);
  std::bernoulli_distribution mirror(0.3);
  Image image(size(random));
  const std::size_t width = size(random);
  for (std::size_t i = 0; i < image.size(); ++i) {
    auto& row = image[i];
    row.resize(rows == Rows::ragged ? size(random) : width);
    const bool mirrored = mirror(random);
    for (std::size_t j = 0; j < row.size(); ++j) {
      if (rows == Rows::nearRepeats && i > 0) {
        const bool above = image[i - 1][j] != 0;
        row[j] = (above != mirrored) != flip(random) ? 1 : 0;
      } else {
        row[j] = foreground(random) ? 1 : 0;
      }
    }
  }
  return image;
}

TEST(LabelingOracle, MatchesAFloodFillOnRandomImages) {
  std::mt19937 random(20261222);
  for (const Rows rows : {Rows::rectangular, Rows::ragged, Rows::nearRepeats}) {
    for (const double density : {0.3, 0.5, 0.6, 0.9}) {
      for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(testing::Message() << "rows " << static_cast<int>(rows) << " density "
                                        << density << " trial " << trial);
        ASSERT_EQ(labelingMismatch(randomImage(random, rows, density)), "");
      }
    }
  }
}

TEST(LabelingOracle, MatchesAFloodFillOnTheBenchmarkShapes) {
  const std::pair<const char*, Image> shapes[] = {
      {"solid", solidImage(9, 11)},
      {"checkerboard", checkerboardImage(9, 11)},
      {"snake", snakeImage(15, 12)},
      {"spiral", spiralImage(17, 23)},
      {"comb", combImage(12, 21)},
      {"noise", noiseImage(40, 50, 0.6, 7)},
      {"checkerboard of 2x2 squares", checkerboardImage(9, 11, 2)},
      {"comb with teeth every third column", combImage(12, 21, 3)},
  };
  for (const auto& [name, shape] : shapes) {
    SCOPED_TRACE(name);
    EXPECT_EQ(labelingMismatch(shape), "");
  }
}

}  // namespace
