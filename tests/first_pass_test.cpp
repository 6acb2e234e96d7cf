#include <gtest/gtest.h>

#include "labeling.h"
#include "map_text.h"

namespace {

TEST(FirstPass, LabelsFromTheCellAboveAndTheCellToTheLeft) {
  expectEachCase(
      {
          {"no rows", "", ""},
          {"only empty rows", " /  / ", " /  / "},
          {"all background", "0 0 / 0 0", "0 0 / 0 0"},
          {"single cell", "1", "1"},
          {"row", "1 1 1", "1 1 1"},
          {"column", "1 / 1 / 1", "1 / 1 / 1"},
          {"block", "1 1 / 1 1", "1 1 / 1 1"},
          {"diagonal contact", "1 0 / 0 1", "1 0 / 0 2"},
          {"U keeps two labels", "1 0 1 / 1 0 1 / 1 1 1", "1 0 2 / 1 0 2 / 1 1 1"},
          {"takes the smaller up label", "0 1 / 1 1", "0 1 / 2 1"},
          {"any nonzero cell is foreground", "7 0 -3", "1 0 2"},
          {"worked example", "1 0 1 0 0 0 1 / 1 0 1 0 1 0 1 / 1 1 1 0 1 1 1 / 0 0 0 1 0 0 0",
           "1 0 2 0 0 0 3 / 1 0 2 0 4 0 3 / 1 1 1 0 4 4 3 / 0 0 0 5 0 0 0"},
          {"checkerboard gives every cell its own label", "1 0 1 / 0 1 0 / 1 0 1",
           "1 0 2 / 0 3 0 / 4 0 5"},
          // A position past the end of the row above is no neighbour.
          {"shorter row above", "1 / 0 1 1", "1 / 0 2 2"},
          {"empty row above", "1 1 /  / 1 1", "1 1 /  / 2 2"},
          {"longer row above", "1 0 1 / 1", "1 0 2 / 1"},
      },
      firstPass);
}

TEST(FirstPass, EveryCallStartsAgainFromLabelOne) {
  Image first = mapFromText("1 0 1");
  Image second = mapFromText("0 1");
  firstPass(first);
  firstPass(second);
  EXPECT_EQ(textOfMap(second), "0 1");
}

}  // namespace
