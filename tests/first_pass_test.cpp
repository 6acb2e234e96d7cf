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

// Rows of short runs wide enough for whole blocks of cells, as in spirals and combs: a long run
// under background sits between stretches that repeat the row above.
TEST(FirstPass, LabelsARunUnderBackgroundInARowOfShortRuns) {
  const std::string teeth = repeated("0 1", 8);
  const std::string labelledTeeth = "0 10 0 11 0 12 0 13 0 14 0 15 0 16 0 17";
  const std::string enteredFromTheLeft = "1 " + teeth + " " + repeated("0", 16) + " " + teeth;
  const std::string labelledFromTheLeft = "1 0 2 0 3 0 4 0 5 0 6 0 7 0 8 0 9";
  const std::string alone = "1 " + repeated("0 1", 7) + " 0 0 " + repeated("0", 16) + " " + teeth;
  const std::string labelledAlone = "1 0 2 0 3 0 4 0 5 0 6 0 7 0 8 0 0";
  const std::string labelledTeethAfterAlone = "0 9 0 10 0 11 0 12 0 13 0 14 0 15 0 16";
  expectEachCase(
      {
          {"the run takes the label entering from the left",
           enteredFromTheLeft + " / 1 " + teeth + " " + repeated("1", 16) + " " + teeth,
           labelledFromTheLeft + " " + repeated("0", 16) + " " + labelledTeeth + " / " +
               labelledFromTheLeft + " " + repeated("9", 16) + " " + labelledTeeth},
          {"the run with background to its left takes one new label",
           alone + " / 1 " + repeated("0 1", 7) + " 0 0 " + repeated("1", 16) + " " + teeth,
           labelledAlone + " " + repeated("0", 16) + " " + labelledTeethAfterAlone + " / " +
               labelledAlone + " " + repeated("17", 16) + " " + labelledTeethAfterAlone},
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
