#include <gtest/gtest.h>

#include "generated_images.h"
#include "image_text.h"
#include "labeling.h"
#include "line_ends.h"
#include "print_runs.h"
#include "standard_streams.h"

namespace {

// The printer writes this many cells of one digit each at once.
constexpr std::size_t blockCells = 16;

std::string printed(const Image& image) {
  return callWithStandardStreams([&image] { printImage(image); }).output;
}

struct PrintCase {
  const char* name;
  Image image;
  std::string text;
};

TEST(PrintImage, WritesEachCellInDecimalWithOneSpaceAfterIt) {
  const PrintCase cases[] = {
      {"no rows", {}, ""},
      {"one empty row", {{}}, "\n"},
      {"two rows", {{1, 0}, {0, 2}}, "1 0 \n0 2 \n"},
      {"labels of several digits are not aligned", {{12, 0, 3}, {1, 2, 3}}, "12 0 3 \n1 2 3 \n"},
      {"ragged rows", {{1, 0, 1}, {}, {4}}, "1 0 1 \n\n4 \n"},
      {"extreme values", {{2147483647, -2147483647 - 1}}, "2147483647 -2147483648 \n"},
      // Labels 16384 apart share a slot of the printer's cache of texts.
      {"labels that share a cached text slot",
       {{1, 16385, 1, 16385, 0, 16384, 0, -1, 16383, 32768, 16384}},
       "1 16385 1 16385 0 16384 0 -1 16383 32768 16384 \n"},
      // A label in the hundred of the last new one takes its text from the hundred's.
      {"labels that rise in steps and carries",
       {{8,       9,       10,      11,       0,        19,      20,  25,      24,
         30,      99,      100,     101,      109,      110,     111, 0,       999999,
         1000000, 9999998, 9999999, 10000000, 10000001, 9999999, 3,   10000002}},
       "8 9 10 11 0 19 20 25 24 30 99 100 101 109 110 111 0 999999 1000000 9999998 9999999 "
       "10000000 10000001 9999999 3 10000002 \n"},
      // Sixteen cells of one digit each are written at once; a cell of 10-15 fits the same bytes
      // and must still break the block, as must a negative one.
      {"blocks of one-digit cells",
       {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 8, 7, 6, 5, 4, 3}},
       "0 1 2 3 4 5 6 7 8 9 9 8 7 6 5 4 3 \n"},
      {"a two-digit cell in a block",
       {{1, 1, 1, 1, 1, 1, 1, 10, 15, 0, 0, 0, 0, 0, 0, 0, 9, 16, 1}},
       "1 1 1 1 1 1 1 10 15 0 0 0 0 0 0 0 9 16 1 \n"},
      {"a negative cell in a block", {{0, 0, 0, -1, 0, 0, 0, 0, -10}}, "0 0 0 -1 0 0 0 0 -10 \n"},
      {"rows shorter than a block", {{5}, {1, 0, 1, 0, 1, 0, 1}}, "5 \n1 0 1 0 1 0 1 \n"},
      // Labels below 10^7 are built in one word with their space, longer ones are not.
      {"labels of every length",
       {{1, 12, 123, 1234, 12345, 123456, 1234567, 9999999, 10000000, 12345678, 123456789,
         1234567890, 1000000000, 1000000, 100000, 10000, 1000, 100, 10}},
       "1 12 123 1234 12345 123456 1234567 9999999 10000000 12345678 123456789 1234567890 "
       "1000000000 1000000 100000 10000 1000 100 10 \n"},
  };
  for (const auto& [name, image, text] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(printed(image), withLineEnds(text));
  }
}

// A row whose text is many times the printer's buffer, with labels of every width, so that it
// goes out in many pieces that end at cells of every width.
TEST(PrintImage, WritesALongRowWhole) {
  std::vector<std::int32_t> row;
  std::string line;
  for (std::int32_t cell = 0; cell < 300000; ++cell) {
    const auto label =
        static_cast<std::int32_t>(cell % 7 == 0 ? 0 : std::int64_t{cell} * 7919 % 2147483647);
    row.push_back(label);
    line += std::to_string(label) + " ";
  }
  const Image image{row, {}, row};
  EXPECT_TRUE(printed(image) == withLineEnds(line + "\n\n" + line + "\n"));
}

// Sixteen one-digit cells are written at once; any other cell in any place of the block must
// break it, whatever its bytes: 10-15 fit a digit's byte, and narrowing a cell to a byte must
// not make 256, 65536 or a negative cell look like a digit.
TEST(PrintImage, BreaksABlockOfOneDigitCellsAtAnyOtherCell) {
  for (const std::int32_t breaker : {10, 15, 16, 127, 128, 255, 256, 265, 32767, 32768, 65536,
                                     65545, 2147483647, -1, -128, -129, -65536, -2147483647 - 1}) {
    for (std::size_t place = 0; place < blockCells; ++place) {
      SCOPED_TRACE(testing::Message() << breaker << " at " << place);
      std::vector<std::int32_t> row;
      std::string line;
      for (std::size_t cell = 0; cell < blockCells; ++cell) {
        const std::int32_t label = cell == place ? breaker : static_cast<std::int32_t>(cell % 10);
        row.push_back(label);
        line += std::to_string(label) + " ";
      }
      EXPECT_EQ(printed({row}), withLineEnds(line + "\n"));
    }
  }
}

// A cell of 10-15 fits the byte of a digit and has no bit above its lowest four, so a test for
// one-digit cells that only looks there takes it for one: blocks with one, several or only such
// cells, in the second of two blocks so that the first is written at once.
TEST(PrintImage, TakesNoCellOfTenToFifteenForOneDigit) {
  for (std::size_t place = 0; place < blockCells; ++place) {
    for (const std::size_t count : {std::size_t{1}, std::size_t{3}, blockCells}) {
      SCOPED_TRACE(testing::Message() << count << " from " << place);
      std::vector<std::int32_t> row;
      std::string line;
      for (std::size_t cell = 0; cell < 2 * blockCells; ++cell) {
        const bool large = cell >= blockCells && (cell - place) % blockCells < count;
        const auto label = static_cast<std::int32_t>(large ? 10 + cell % 6 : cell % 10);
        row.push_back(label);
        line += std::to_string(label) + " ";
      }
      EXPECT_EQ(printed({row}), withLineEnds(line + "\n"));
    }
  }
}

// Rows whose labels change at irregular places, as in noise, go sixteen cells at a time through
// a conversion to decimal that splits a label in its thousands and the rest: every label next
// to a multiple of 1000 below 10^7, the largest that takes that way and the cells that do not,
// in runs of one to three cells.
TEST(PrintImage, WritesBusyRowsOfLabelsAroundEveryThousand) {
  std::vector<std::int32_t> labels;
  for (std::int32_t thousand = 0; thousand <= 10000000; thousand += 1000) {
    for (const std::int32_t label : {thousand - 1, thousand, thousand + 1}) {
      labels.push_back(label);
    }
  }
  for (const std::int32_t label : {9999999, 10000000, 2147483647, -1, 0, 7, 12, 123, 1234, 12345}) {
    labels.push_back(label);
  }
  std::vector<std::int32_t> row;
  std::string line;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    for (std::size_t run = 0; run <= k % 3; ++run) {
      row.push_back(labels[k]);
      line += std::to_string(labels[k]) + " ";
    }
  }
  EXPECT_TRUE(printed({row, row}) == withLineEnds(line + "\n" + line + "\n"));
}

// Each power of ten from 10 to 10^7 adds a digit to a busy block's text, and 10^7 is the first
// label whose block leaves the word path. A block per power holds the two labels below it and
// the power itself among background cells, so that nothing else in the block keeps it off the
// word path: a bound one too high there prints 10^7 as ":000000". The row starts at 10^7 so
// that the blocks the printer samples are busy ones.
TEST(PrintImage, WritesBusyBlocksOfLabelsUpToEachPowerOfTen) {
  std::vector<std::int32_t> row;
  for (std::int32_t power = 10000000; power >= 10; power /= 10) {
    // 0,0,0,0,0,1,0,1,1,0,1,0,0,0,0,0 as the first pass labels it from power - 2 on.
    std::int32_t block[blockCells] = {};
    block[5] = power - 2;
    block[7] = block[8] = power - 1;
    block[10] = power;
    row.insert(row.end(), std::begin(block), std::end(block));
  }
  std::string line;
  for (const std::int32_t label : row) {
    line += std::to_string(label) + " ";
  }
  EXPECT_EQ(printed({row}), withLineEnds(line + "\n"));
}

// Labels that rise as a map's new labels do, by steps of 1-12 across every carry up to
// 10^7 and beyond, between background cells and labels met before, which the printer's cache
// holds or has lost.
TEST(PrintImage, WritesRisingLabelsWhole) {
  std::vector<std::int32_t> row;
  std::string line;
  const auto add = [&](std::int32_t label) {
    row.push_back(label);
    line += std::to_string(label) + " ";
  };
  for (std::int32_t label = 9999000, step = 0; label < 10000200; label += step % 12 + 1, ++step) {
    add(label - 9999000);
    add(0);
    add(label);
    add(label - 16384 * (step % 3));
  }
  EXPECT_TRUE(printed({row}) == withLineEnds(line + "\n"));
}

// Rows of one-digit cells written sixteen at a time, long enough to go out in several pieces,
// with blocks broken by a longer label at every offset, so that pieces end inside and between
// runs of blocks.
TEST(PrintImage, WritesLongRowsOfOneDigitCellsWhole) {
  for (const std::int32_t breaker : {10, 123456, -7}) {
    SCOPED_TRACE(breaker);
    std::vector<std::int32_t> row;
    std::string line;
    for (std::int32_t cell = 0; cell < 100003; ++cell) {
      const std::int32_t label = cell % 1001 == 0 ? breaker : cell / 37 % 10;
      row.push_back(label);
      line += std::to_string(label) + " ";
    }
    EXPECT_TRUE(printed({row, row}) == withLineEnds(line + "\n" + line + "\n"));
  }
}

// Whole label maps as the passes leave them, with their runs, their rising new labels spread
// over many hundreds and labels far more than the cache has slots, against each cell's
// to_string.
TEST(PrintImage, WritesLabelMapsOfEveryKindWhole) {
  const struct {
    const char* name;
    Image image;
  } maps[] = {
      {"noise 0.3", noiseImage(700, 900, 0.3, 7)},
      {"noise 0.5", noiseImage(900, 700, 0.5, 8)},
      {"noise 0.6", noiseImage(500, 1300, 0.6, 9)},
      {"noise 0.9", noiseImage(300, 333, 0.9, 10)},
      {"checkerboard", checkerboardImage(601, 999)},
      {"squares", checkerboardImage(99, 1001, 2)},
      {"comb", combImage(333, 777, 3)},
      {"spiral", spiralImage(101, 203)},
  };
  for (const auto& [name, input] : maps) {
    SCOPED_TRACE(name);
    Image map = input;
    firstPass(map);
    secondPass(map);
    std::string text;
    for (const auto& row : map) {
      for (const std::int32_t cell : row) {
        text += std::to_string(cell) + " ";
      }
      text += "\n";
    }
    EXPECT_TRUE(printed(map) == withLineEnds(text));
  }
}

// Maps of pictures go run by run: runs of every length from 1 to 40 cells of labels of every
// text length, long and negative ones among them, between gaps of 0 to 70 cells (none where two
// labels meet, as in a first pass's map), in rows long enough to go out in several pieces, so
// that runs end inside words of cells, at their ends, past them and at the ends of pieces and
// rows, and runs and gaps end both within and past the copies they always get.
TEST(PrintImage, WritesMapsOfRunsOfLabelsWhole) {
  const std::int32_t labels[] = {12,       345,      6789,       12345, 123456, 1234567, 9999999,
                                 10000000, 12345678, 2147483647, -7,    5,      99,      100000};
  Image map;
  std::string text;
  for (std::size_t i = 0; i < 24; ++i) {
    std::vector<std::int32_t> row;
    for (std::size_t run = i; row.size() < 6000 + i; ++run) {
      const std::int32_t label = labels[run % std::size(labels)];
      for (std::size_t k = 0; k < run % 40 + 1; ++k) {
        row.push_back(label);
      }
      row.insert(row.end(), run % 71, 0);
    }
    for (const std::int32_t cell : row) {
      text += std::to_string(cell) + " ";
    }
    text += "\n";
    map.push_back(row);
  }
  ASSERT_TRUE(holdsRunsOfLabels(map));
  EXPECT_TRUE(printed(map) == withLineEnds(text));
}

}  // namespace
