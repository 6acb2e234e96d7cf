// The passes and the count held against a breadth-first flood fill on seeded random images.

#include "labeling_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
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

// A map that no first pass leaves but that the second pass takes, each label in one region:
// every region of a random image gets a few labels of its own, drawn from all up to four times
// the cells in random order, and each cell one of its region's labels at random. So labels come
// in any order, a region holds several in any pattern, and the smallest is anywhere in it.
Image randomLabelMap(std::mt19937& random, const Image& image) {
  std::int32_t regionCount = 0;
  const RegionMap region = floodFillRegions(image, regionCount);
  std::size_t cells = 0;
  for (const auto& row : image) {
    cells += row.size();
  }
  std::vector<std::int32_t> pool(4 * cells + 4);
  std::iota(pool.begin(), pool.end(), 1);
  std::shuffle(pool.begin(), pool.end(), random);
  std::uniform_int_distribution<std::size_t> labelsOfARegion(1, 4);
  std::vector<std::vector<std::int32_t>> labels(static_cast<std::size_t>(regionCount));
  auto next = pool.begin();
  for (auto& own : labels) {
    own.assign(next, next + static_cast<std::ptrdiff_t>(labelsOfARegion(random)));
    next += static_cast<std::ptrdiff_t>(own.size());
  }
  Image map = image;
  for (std::size_t i = 0; i < map.size(); ++i) {
    for (std::size_t j = 0; j < map[i].size(); ++j) {
      if (region[i][j] >= 0) {
        const auto& own = labels[static_cast<std::size_t>(region[i][j])];
        map[i][j] = own[std::uniform_int_distribution<std::size_t>(0, own.size() - 1)(random)];
      }
    }
  }
  return map;
}

TEST(LabelingOracle, SecondPassMatchesAFloodFillOnMapsOfLabelsInAnyOrder) {
  std::mt19937 random(20261225);
  for (const Rows rows : {Rows::rectangular, Rows::ragged, Rows::nearRepeats}) {
    for (const double density : {0.3, 0.6, 0.9}) {
      for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(testing::Message() << "rows " << static_cast<int>(rows) << " density "
                                        << density << " trial " << trial);
        ASSERT_EQ(secondPassMismatch(randomLabelMap(random, randomImage(random, rows, density))),
                  "");
      }
    }
  }
}

// Each row and each cell of `map` repeated 1 to `most` times, at random: rows that hold what the
// row above holds over many blocks of cells, as in pictures scaled up. Repeating rows and cells
// neither joins nor splits regions, so a label map stays one whose labels each lie in one region.
Image stretched(std::mt19937& random, const Image& map, std::size_t most) {
  std::uniform_int_distribution<std::size_t> times(1, most);
  std::vector<std::size_t> columnTimes;
  Image wide;
  for (const auto& row : map) {
    columnTimes.resize(std::max(columnTimes.size(), row.size()));
    std::vector<std::int32_t> cells;
    for (std::size_t j = 0; j < row.size(); ++j) {
      if (columnTimes[j] == 0) {
        columnTimes[j] = times(random);
      }
      cells.insert(cells.end(), columnTimes[j], row[j]);
    }
    wide.insert(wide.end(), times(random), cells);
  }
  return wide;
}

// The second pass skips a pair of labels that it met one cell back or one row up; on maps
// stretched from random ones, most pairs are such repeats, of labels in any order.
TEST(LabelingOracle, SecondPassMatchesAFloodFillOnStretchedMaps) {
  std::mt19937 random(20270102);
  for (const Rows rows : {Rows::rectangular, Rows::ragged}) {
    for (const double density : {0.3, 0.6, 0.9}) {
      for (int trial = 0; trial < 100; ++trial) {
        SCOPED_TRACE(testing::Message() << "rows " << static_cast<int>(rows) << " density "
                                        << density << " trial " << trial);
        const Image image = randomImage(random, rows, density);
        ASSERT_EQ(labelingMismatch(stretched(random, image, 12)), "");
        ASSERT_EQ(secondPassMismatch(stretched(random, randomLabelMap(random, image), 12)), "");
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
