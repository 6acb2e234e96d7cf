#include <gtest/gtest.h>

#include "labeling.h"
#include "map_text.h"

namespace {

struct CountCase {
  const char* name;
  std::string map;
  std::int32_t objects;
};

TEST(CountObjects, CountsDistinctNonzeroLabels) {
  const CountCase cases[] = {
      {"no rows", "", 0},
      {"only empty rows", " / ", 0},
      {"all background", "0 0 / 0 0", 0},
      {"one label", "7 7 / 0 7", 1},
      {"labels with gaps, not the largest label",
       "1 0 1 0 0 0 3 / 1 0 1 0 3 0 3 / 1 1 1 0 3 3 3 / 0 0 0 5 0 0 0", 3},
      {"single row", "1 0 2 0 3", 3},
      {"single column", "1 / 0 / 2 / 0 / 3", 3},
      {"ragged rows", "1 0 2 0 3 /  / 4", 4},
      {"first-pass labels are counted as they are",
       "1 0 2 0 0 0 3 / 1 0 2 0 4 0 3 / 1 1 1 0 4 4 3 / 0 0 0 5 0 0 0", 5},
      // Values no pass leaves still count: above the number of cells, and negative.
      {"labels larger than the cell count", "2147483647 5 / 5 2147483647", 2},
      {"negative values", "-1 -2147483648 -1", 2},
      {"mixed", "-4 0 4 / 1000 1 4", 4},
  };
  for (const auto& [name, map, objects] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(countObjects(mapFromText(map)), objects);
  }
}

}  // namespace
