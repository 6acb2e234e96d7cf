#include <gtest/gtest.h>

#include <algorithm>

#include "generated_images.h"
#include "labeling.h"
#include "map_text.h"

namespace {

TEST(SecondPass, GivesEveryRegionItsSmallestLabel) {
  expectEachCase(
      {
          {"no rows", "", ""},
          {"all background", "0 0 / 0 0", "0 0 / 0 0"},
          {"row", "1 1 0 2 0 0 3 3 3", "1 1 0 2 0 0 3 3 3"},
          {"column", "1 / 1 / 0 / 2 / 2", "1 / 1 / 0 / 2 / 2"},
          {"diagonal contact", "1 0 / 0 2", "1 0 / 0 2"},
          {"U", "1 0 2 / 1 0 2 / 1 1 1", "1 0 1 / 1 0 1 / 1 1 1"},
          {"comb", "1 0 2 0 3 / 1 0 2 0 3 / 1 1 1 1 1", "1 0 1 0 1 / 1 0 1 0 1 / 1 1 1 1 1"},
          {"spiral",
           "1 1 1 1 1 1 1 / 0 0 0 0 0 0 1 / 2 2 2 2 2 0 1 / 2 0 0 0 2 0 1 / 2 0 3 3 2 0 1 / "
           "2 0 0 0 0 0 1 / 2 2 2 2 2 2 1",
           "1 1 1 1 1 1 1 / 0 0 0 0 0 0 1 / 1 1 1 1 1 0 1 / 1 0 0 0 1 0 1 / 1 0 1 1 1 0 1 / "
           "1 0 0 0 0 0 1 / 1 1 1 1 1 1 1"},
          {"smallest label wins whichever side it lies on",
           "0 0 0 1 1 1 / 2 0 3 1 1 0 / 2 2 2 0 1 0 / 2 2 2 0 0 4 / 0 2 0 5 5 4",
           "0 0 0 1 1 1 / 1 0 1 1 1 0 / 1 1 1 0 1 0 / 1 1 1 0 0 4 / 0 1 0 4 4 4"},
          {"first pass worked example",
           "1 0 2 0 0 0 3 / 1 0 2 0 4 0 3 / 1 1 1 0 4 4 3 / 0 0 0 5 0 0 0",
           "1 0 1 0 0 0 3 / 1 0 1 0 3 0 3 / 1 1 1 0 3 3 3 / 0 0 0 5 0 0 0"},
          {"labels in any order", "3 1 2", "1 1 1"},
          {"labels with gaps", "9 0 4 / 9 9 9", "4 0 4 / 4 4 4"},
          // Bounded by each row's own length: with row 0's length as the bound, the right arm
          // here would never meet the bottom row.
          {"ragged rows stay one region", "0 / 1 0 2 / 1 1 1", "0 / 1 0 1 / 1 1 1"},
          {"cell past a shorter row above is no neighbour", "1 / 0 2 2", "1 / 0 2 2"},
          {"empty row between", "1 1 /  / 2 2", "1 1 /  / 2 2"},
      },
      secondPass);
}

// The only pair of neighbours that must merge lies at each column in turn, so that it falls at
// every place of the scan's blocks and of the words it reads their flags back in: read back in
// the wrong byte order, a flag names its mirror cell and the merge is missed. Up pairs and left
// pairs take different halves of a block's word, so both are run.
TEST(SecondPass, MergesAtEveryColumnOfABlock) {
  for (std::size_t column = 1; column < 80; ++column) {
    SCOPED_TRACE(column);
    // Up pair: row 0 a run of label 1 up to column - 2, then label 2 at `column`; row 1 all one
    // run, which the first pass gives label 1.
    Image upPair(2, std::vector<std::int32_t>(column + 1, 1));
    upPair[0][column - 1] = 0;
    firstPass(upPair);
    ASSERT_EQ(upPair[1][column], 1);
    secondPass(upPair);
    EXPECT_EQ(upPair[0][column], 1);
    EXPECT_EQ(countObjects(upPair), 1);

    // Left pair: under an empty row, label 1 up to column - 1 and label 2 from `column` on, which
    // only a caller's map holds.
    Image leftPair{std::vector<std::int32_t>(column + 40),
                   std::vector<std::int32_t>(column + 40, 1)};
    std::fill(leftPair[1].begin() + static_cast<std::ptrdiff_t>(column), leftPair[1].end(), 2);
    secondPass(leftPair);
    EXPECT_EQ(leftPair[1][column], 1);
    EXPECT_EQ(countObjects(leftPair), 1);
  }
}

// The same after a busy row, whose successor the scan takes block by block without first
// checking whether a block merges at all. Row 1 merges with row 0 in every block of their left
// halves; the right halves are background but for the up pair's upper cell, so that the only
// merge there lies at `column`.
TEST(SecondPass, MergesAtEveryColumnOfABlockAfterABusyRow) {
  constexpr std::size_t width = 200;
  constexpr std::size_t busyUpTo = 100;
  for (std::size_t column = busyUpTo + 1; column < width; ++column) {
    SCOPED_TRACE(column);
    Image image(3, std::vector<std::int32_t>(width, 0));
    std::fill_n(image[0].begin(), busyUpTo, 1);
    std::fill_n(image[1].begin(), busyUpTo, 2);
    // Up pair: label 9 alone in row 1 above a run of 7.
    image[1][column] = 9;
    std::fill(image[2].begin() + busyUpTo, image[2].end(), 7);
    Image upPair = image;
    secondPass(upPair);
    EXPECT_EQ(upPair[1][column], 7);
    EXPECT_EQ(upPair[1][0], 1);
    EXPECT_EQ(countObjects(upPair), 2);

    // Left pair: under the lone 9 taken away, 7 up to column - 1 and 8 from `column` on.
    Image leftPair = image;
    leftPair[1][column] = 0;
    std::fill(leftPair[2].begin() + static_cast<std::ptrdiff_t>(column), leftPair[2].end(), 8);
    secondPass(leftPair);
    EXPECT_EQ(leftPair[2][column], 7);
    EXPECT_EQ(countObjects(leftPair), 2);
  }
}

// The same in rows that repeat the row above, whose blocks that differ from it the scan flags
// at once, without first checking whether they merge: rows 0 to 3 are alike, so that row 4 is
// taken that way.
TEST(SecondPass, MergesAtEveryColumnOfABlockInRowsThatRepeat) {
  constexpr std::size_t width = 120;
  for (std::size_t column = 1; column < width; ++column) {
    SCOPED_TRACE(column);
    // Up pair: a lone 2 in the last of five rows of 1.
    Image upPair(5, std::vector<std::int32_t>(width, 1));
    upPair[4][column] = 2;
    secondPass(upPair);
    EXPECT_EQ(upPair[4][column], 1);
    EXPECT_EQ(countObjects(upPair), 1);

    // Left pair: under four empty rows, 1 up to column - 1 and 2 from `column` on.
    Image leftPair(5, std::vector<std::int32_t>(width, 0));
    std::fill_n(leftPair[4].begin(), column, 1);
    std::fill(leftPair[4].begin() + static_cast<std::ptrdiff_t>(column), leftPair[4].end(), 2);
    secondPass(leftPair);
    EXPECT_EQ(leftPair[4][column], 1);
    EXPECT_EQ(countObjects(leftPair), 1);
  }
}

TEST(SecondPass, SnakeOfAMillionCellsEndsWithOneLabel) {
  Image image = snakeImage(1001, 1000);
  firstPass(image);
  secondPass(image);
  EXPECT_EQ(countObjects(image), 1);
  EXPECT_EQ(image.back().front(), 1);
}

// Its table grows with the labels in a 32-bit process: a long row of lone cells over a short row
// that joins two of them, and then many empty rows, once made it ask for 16 times the first row's
// labels, past what a 32-bit vector holds (i686, armhf and wasm32 ended in std::length_error).
// Elsewhere the image takes 272 MB and labels as any other.
TEST(SecondPass, AWideRowOfLabelsOverFewRowsLabelsWithATableItsLabelsFit) {
  constexpr std::size_t loneCells = 34'000'000;
  Image image(33);
  image[0].resize(2 * loneCells + 1);
  for (std::size_t j = 0; j < image[0].size(); j += 2) {
    image[0][j] = 1;
  }
  image[1] = {1, 1, 1};
  firstPass(image);
  secondPass(image);
  EXPECT_EQ(image[0][0], 1);
  EXPECT_EQ(image[0][2], 1);
  EXPECT_EQ(image[0][4], 3);
  EXPECT_EQ(image[0].back(), static_cast<std::int32_t>(loneCells + 1));
  EXPECT_EQ(image[1], (std::vector<std::int32_t>{1, 1, 1}));
  EXPECT_EQ(countObjects(image), static_cast<std::int32_t>(loneCells));
}

}  // namespace
