// The passes and the count held against a breadth-first flood fill on seeded random images.

#include "labeling_oracle.h"

#include <gtest/gtest.h>

#include <limits>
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

enum class Labels { fewValues, anyValues, startsInOrder };

// A label map that no first pass leaves, with foreground cells in runs so that regions span many
// blocks of cells. fewValues: labels drawn from 1 to `values`, so that one label lies in several
// regions. anyValues: the same with negative and the largest values mixed in. startsInOrder:
// each foreground cell copies its up or left neighbour's label at random, or takes the next
// new label, so that it passes for a first pass's map but labels regions otherwise.
Image randomMap(std::mt19937& random, Labels labels, int values, bool ragged) {
  std::uniform_int_distribution<std::size_t> size(0, 150);
  std::bernoulli_distribution runGoesOn(0.8);
  std::bernoulli_distribution foreground(0.6);
  std::uniform_int_distribution<std::int32_t> value(1, values);
  std::uniform_int_distribution<int> source(0, 2);
  constexpr std::int32_t oddValues[] = {-1, std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max()};
  std::uniform_int_distribution<std::size_t> odd(0, std::size(oddValues) * 4);
  Image map(size(random) % 40);
  const std::size_t width = size(random);
  std::int32_t next = 1;
  for (std::size_t i = 0; i < map.size(); ++i) {
    auto& row = map[i];
    row.resize(ragged ? size(random) : width);
    bool inRun = false;
    for (std::size_t j = 0; j < row.size(); ++j) {
      inRun = inRun && runGoesOn(random) ? true : foreground(random);
      if (!inRun) {
        continue;
      }
      const std::int32_t up = i > 0 && j < map[i - 1].size() ? map[i - 1][j] : 0;
      const std::int32_t left = j > 0 ? row[j - 1] : 0;
      switch (labels) {
        case Labels::fewValues:
          row[j] = value(random);
          break;
        case Labels::anyValues: {
          const std::size_t pick = odd(random);
          row[j] = pick < std::size(oddValues) ? oddValues[pick] : value(random);
          break;
        }
        case Labels::startsInOrder: {
          const int from = source(random);
          row[j] = from == 0 && up != 0 ? up : from == 1 && left != 0 ? left : next++;
          break;
        }
      }
    }
  }
  return map;
}

TEST(LabelingOracle, SecondPassGivesEachRegionOfAnyMapItsSmallestLabel) {
  std::mt19937 random(20261225);
  for (const Labels labels : {Labels::fewValues, Labels::anyValues, Labels::startsInOrder}) {
    for (const int values : {1, 2, 3, 6}) {
      for (const bool ragged : {false, true}) {
        for (int trial = 0; trial < 100; ++trial) {
          SCOPED_TRACE(testing::Message() << "labels " << static_cast<int>(labels) << " values "
                                          << values << " ragged " << ragged << " trial " << trial);
          ASSERT_EQ(secondPassMismatch(randomMap(random, labels, values, ragged)), "");
        }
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
