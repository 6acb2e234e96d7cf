#include <gtest/gtest.h>

#include "image_text.h"
#include "pipe_feed.h"
#include "read_image_sizes.h"
#include "scratch_directory.h"

namespace {

Image readBytes(const std::string& bytes, Image image = {}) {
  const ScratchDirectory directory;
  readImage(directory.writeFile("image.txt", bytes), image);
  return image;
}

// Reads the bytes from a pipe, which the reader cannot seek in.
Image readThroughPipe(const std::string& bytes) {
  Image image;
  withPipeNamed(bytes, [&image](const std::string& name) { readImage(name, image); });
  return image;
}

struct LineCase {
  const char* name;
  std::string line;  // the bytes of one line, before its line feed
  std::vector<std::int32_t> row;
};

// One step of the fast path with a 2 and a 3 among its tokens, which differ from a 0 and a 1
// only in the bit above the digit's lowest, then two cells more.
LineCase twoAndThreeInAFastStep() {
  LineCase step{"a 2 and a 3 in a step of the fast path", "", {}};
  for (int k = 0; k < cellsAtOnce + 2; ++k) {
    step.line += k == 0 ? "" : ",";
    if (k == cellsAtOnce / 4 || k == cellsAtOnce / 2) {
      step.line += k == cellsAtOnce / 4 ? '2' : '3';
    } else {
      step.line += static_cast<char>('0' + k % 2);
      step.row.push_back(k % 2);
    }
  }
  return step;
}

TEST(ReadImage, EachLineGivesTheRowOfItsExactTokens) {
  const LineCase cases[] = {
      {"cells", "1,0,1", {1, 0, 1}},
      {"a single 0", "0", {0}},
      {"a single 1", "1", {1}},
      {"empty line", "", {}},
      {"comma at the end", "1,0,1,", {1, 0, 1}},
      {"comma at the start", ",1,0", {1, 0}},
      {"two commas in a row", "1,,0", {1, 0}},
      {"space after a comma", "1, 0", {1}},
      {"space before a comma", "1 ,0", {0}},
      {"trailing space", "1,0 ", {1}},
      {"other digit", "1,2,1", {1, 1}},
      {"leading zero", "01,1", {1}},
      {"semicolons", "1;0", {}},
      {"spaces, no commas", "1 0 1", {}},
      {"two digits", "10", {}},
      {"a single comma", ",", {}},
      {"CR LF line end", "1,0\r", {1, 0}},
      {"CR CR LF keeps one CR", "1,0\r\r", {1}},
      {"lone CR token", "1,\r", {1}},
      {"CR inside a line", "1\r,0", {0}},
      {"NUL byte", std::string("1,\0,0", 5), {1, 0}},
      {"long run of cells", "1,0,0,1,1,1,0,0,1,0,1", {1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1}},
      {"bad token among many cells", "1,0,1,1,0,2,1,0,1,1,0,0", {1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0}},
      {"byte a high bit away from a digit past sixteen cells",
       "1,0,0,1,1,1,0,0,1,0,1,1,0,1,0,0,1,1,\xb1,0,1,0,0,1,1,0,1,0,1,1,0,0,1,0,1,1,0",
       {1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1,
        0, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0}},
      {"sixteen cells and the line's last",
       "0,1,1,0,0,0,1,1,0,1,0,0,1,1,1,0,1\r",
       {0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 1}},
      twoAndThreeInAFastStep(),
  };
  for (const auto& [name, line, row] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readBytes(line + "\n"), Image{row});
  }
}

struct FileCase {
  const char* name;
  std::string bytes;
  Image rows;
};

TEST(ReadImage, WholeFilesFollowTheTextRules) {
  const FileCase cases[] = {
      {"no bytes", "", {}},
      {"a single line feed", "\n", {{}}},
      {"last line without line end", "1,0\n0,1", {{1, 0}, {0, 1}}},
      {"last line with line end", "1,0\n0,1\n", {{1, 0}, {0, 1}}},
      {"two line ends at the end", "1,0\n0,1\n\n", {{1, 0}, {0, 1}, {}}},
      {"empty lines between", "1\n\n\n0\n", {{1}, {}, {}, {0}}},
      {"CR LF throughout", "1,0\r\n0,1\r\n", {{1, 0}, {0, 1}}},
      {"CR as the last byte stays in the line", "1,0\r", {{1}}},
      {"0x1A ends the text",
       "1,0\n0,\x1a"
       "1\n1,1\n",
       {{1, 0}, {0}}},
      {"0x1A as the first byte",
       "\x1a"
       "1,0\n",
       {}},
      {"0x1A right after a line end", "1\n\x1a\n", {{1}}},
      {"byte-order mark joins the first token",
       "\xef\xbb\xbf"
       "1,0\n",
       {{0}}},
      {"ragged rows", "1,0,1\n\n1\n", {{1, 0, 1}, {}, {1}}},
  };
  for (const auto& [name, bytes, rows] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readBytes(bytes), rows);
  }
}

TEST(ReadImage, LinesLongerThanAReadBlockAreSplitCorrectly) {
  std::string line;
  std::vector<std::int32_t> row;
  for (int k = 0; k < 200000; ++k) {
    line += k % 3 == 0 ? "1," : k % 3 == 1 ? "0," : "x,";
    if (k % 3 != 2) {
      row.push_back(k % 3 == 0 ? 1 : 0);
    }
  }
  EXPECT_EQ(readBytes(line + "\r\n" + line), (Image{row, row}));
}

TEST(ReadImage, AppendsAfterRowsAlreadyThere) {
  EXPECT_EQ(readBytes("0,1\n", Image{{7}, {}}), (Image{{7}, {}, {0, 1}}));
}

TEST(ReadImage, RowsHoldNoSpareCapacity) {
  const Image image = readBytes("1,0,1,0,1\n1\n");
  EXPECT_EQ(image[0].capacity(), 5u);
  EXPECT_EQ(image[1].capacity(), 1u);
}

// Rows past a million cells are sized from their line instead of by doubling, and are moved
// into the image, not copied: a long row holds no more cells than its line has tokens.
TEST(ReadImage, LongRowsAreReadWholeWithoutSpareCapacity) {
  std::string line;
  std::vector<std::int32_t> row;
  for (std::size_t k = 0; k < 1500000; ++k) {
    const std::int32_t cell = k % 5 == 0 || k % 7 == 0 ? 1 : 0;
    line += cell == 1 ? "1," : "0,";
    row.push_back(cell);
  }
  line.pop_back();
  const std::string bytes = line + "\r\n1\n" + line;
  const Image image = readBytes(bytes);
  ASSERT_EQ(image, (Image{row, {1}, row}));
  EXPECT_EQ(image[0].capacity(), row.size());
  EXPECT_EQ(image[2].capacity(), row.size());
  // A pipe cannot be read ahead, so there the buffer keeps doubling.
  EXPECT_EQ(readThroughPipe(bytes), (Image{row, {1}, row}));
}

// A long row is sized from the tokens of its own line that can still become cells: neither
// the empty and bad tokens after its last cell nor the line after it add to its capacity.
TEST(ReadImage, LongRowsReserveNothingForOtherTokensOrTheNextLine) {
  const std::size_t cellCount = (std::size_t{1} << 20) + 1;  // one past the last doubling
  std::string cells;
  for (std::size_t k = 1; k < cellCount; ++k) {
    cells += "1,";
  }
  cells += '1';
  const std::vector<std::int32_t> row(cellCount, 1);
  std::string badTokens;
  for (int k = 0; k < 400000; ++k) {
    badTokens += ",,2,10, 1,x,01,";
  }
  std::string nextLine;
  for (int k = 0; k < 2000000; ++k) {
    nextLine += "0,";
  }
  const std::vector<std::int32_t> nextRow(2000000, 0);
  const FileCase cases[] = {
      {"commas after the last cell", cells + std::string(4000000, ',') + "\n", {row}},
      {"bad tokens after the last cell", cells + badTokens + "\n", {row}},
      {"a longer line after the last cell", cells + "\n" + nextLine, {row, nextRow}},
      {"a longer line after CR LF", cells + "\r\n" + nextLine, {row, nextRow}},
  };
  for (const auto& [name, bytes, rows] : cases) {
    SCOPED_TRACE(name);
    const Image image = readBytes(bytes);
    ASSERT_EQ(image, rows);
    EXPECT_EQ(image[0].capacity(), cellCount);
  }
}

TEST(ReadImageDeathTest, NameThatOpensNoFileEndsTheProcessWithStatusZero) {
  const ScratchDirectory directory;
  const std::string names[] = {"", directory.path() + "/missing.txt", directory.path(),
                               directory.writeFile("real.txt", "1\n") + std::string(1, '\0') + "x"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    Image image;
    EXPECT_EXIT(readImage(name, image), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
