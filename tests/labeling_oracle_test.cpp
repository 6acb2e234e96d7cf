// The passes and the count held against a breadth-first flood fill on seeded random images.

#include <gtest/gtest.h>

#include <random>

#include "flood_fill.h"
#include "generated_images.h"
#include "labeling.h"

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

// Labels 1..N, each first met in increasing order in the scan.
void expectLabelsHandedOutInScanOrder(const Image& firstPassMap) {
  std::int32_t largestSoFar = 0;
  for (const auto& row : firstPassMap) {
    for (const std::int32_t label : row) {
      if (label > largestSoFar) {
        ASSERT_EQ(label, largestSoFar + 1);
        largestSoFar = label;
      }
    }
  }
}

void expectSameRegionsWithSmallestLabels(const Image& firstPassMap, const Image& finalMap) {
  std::int32_t regionCount = 0;
  const RegionMap region = floodFillRegions(firstPassMap, regionCount);
  std::vector<std::int32_t> smallest(static_cast<std::size_t>(regionCount), INT32_MAX);
  for (std::size_t i = 0; i < region.size(); ++i) {
    for (std::size_t j = 0; j < region[i].size(); ++j) {
      if (region[i][j] >= 0) {
        auto& least = smallest[static_cast<std::size_t>(region[i][j])];
        least = std::min(least, firstPassMap[i][j]);
      }
    }
  }
  for (std::size_t i = 0; i < region.size(); ++i) {
    for (std::size_t j = 0; j < region[i].size(); ++j) {
      const std::int32_t expected =
          region[i][j] < 0 ? 0 : smallest[static_cast<std::size_t>(region[i][j])];
      ASSERT_EQ(finalMap[i][j], expected) << "cell " << i << "," << j;
    }
  }
  EXPECT_EQ(countObjects(finalMap), regionCount);
}

TEST(LabelingOracle, MatchesAFloodFillOnRandomImages) {
  std::mt19937 random(20261222);
  for (const bool ragged : {false, true}) {
    for (const double density : {0.3, 0.5, 0.6, 0.9}) {
      for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(testing::Message()
                     << "ragged " << ragged << " density " << density << " trial " << trial);
        Image image = randomImage(random, ragged, density);
        firstPass(image);
        expectLabelsHandedOutInScanOrder(image);
        const Image firstPassMap = image;
        secondPass(image);
        expectSameRegionsWithSmallestLabels(firstPassMap, image);
        if (HasFatalFailure()) {
          return;
        }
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
    Image image = shape;
    firstPass(image);
    const Image firstPassMap = image;
    secondPass(image);
    expectSameRegionsWithSmallestLabels(firstPassMap, image);
  }
}

}  // namespace
