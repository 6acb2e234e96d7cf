#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "image_text.h"
#include "pipe_feed.h"
#ifndef _WIN32
#include "posix_files.h"
#endif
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

// `length` cells written "1," and "0," by turns, the last without its comma.
std::string cellsLine(std::size_t length) {
  std::string line;
  for (std::size_t k = 0; k < length; ++k) {
    line += k % 2 == 0 ? "1," : "0,";
  }
  line.pop_back();
  return line;
}

std::vector<std::int32_t> cellsRow(std::size_t length) {
  std::vector<std::int32_t> row(length);
  for (std::size_t k = 0; k < length; k += 2) {
    row[k] = 1;
  }
  return row;
}

// Rows up to `longRow` cells are copied at their size, and longer ones are sized from their line
// and then moved: on either side of that point and with either line end, a row holds no more
// than its cells, and the short row after it starts afresh.
TEST(ReadImage, RowsAroundTheLongRowPointHoldNoSpareCapacity) {
  const std::size_t lengths[] = {longRow / 2, longRow / 2 + 1, longRow - 1,    longRow,
                                 longRow + 1, longRow + 2,     2 * longRow + 1};
  for (const std::size_t length : lengths) {
    for (const std::string lineEnd : {"\n", "\r\n"}) {
      SCOPED_TRACE(std::to_string(length) + " cells, " + (lineEnd == "\n" ? "LF" : "CR LF"));
      const Image image = readBytes(cellsLine(length) + lineEnd + "1" + lineEnd);
      ASSERT_EQ(image, (Image{cellsRow(length), {1}}));
      EXPECT_EQ(image[0].capacity(), length);
      EXPECT_EQ(image[1].capacity(), 1u);
    }
  }
}

// A pipe cannot be read ahead, so there a long row's buffer keeps doubling, and the rows still
// come out whole.
TEST(ReadImage, LongRowsAreReadWholeFromAPipe) {
  const std::size_t length = longRow + longRow / 2;
  const std::string bytes = cellsLine(length) + "\r\n1\n" + cellsLine(length);
  EXPECT_EQ(readThroughPipe(bytes), (Image{cellsRow(length), {1}, cellsRow(length)}));
}

// A long row is sized from the tokens of its own line that can still become cells: neither
// the empty and bad tokens after its last cell nor the line after it add to its capacity.
TEST(ReadImage, LongRowsReserveNothingForOtherTokensOrTheNextLine) {
  const std::size_t length = longRow + 2;  // counted ahead from its cell one past `longRow`
  const std::string cells = cellsLine(length);
  const std::vector<std::int32_t> row = cellsRow(length);
  std::string badTokens;
  for (std::size_t k = 0; k < longRow / 2; ++k) {
    badTokens += ",,2,10, 1,x,01,";
  }
  const std::size_t nextLength = 2 * longRow;
  const FileCase cases[] = {
      {"commas after the last cell", cells + std::string(4 * longRow, ',') + "\n", {row}},
      {"bad tokens after the last cell", cells + badTokens + "\n", {row}},
      {"a longer line after the last cell",
       cells + "\n" + cellsLine(nextLength),
       {row, cellsRow(nextLength)}},
      {"a longer line after CR LF",
       cells + "\r\n" + cellsLine(nextLength),
       {row, cellsRow(nextLength)}},
  };
  for (const auto& [name, bytes, rows] : cases) {
    SCOPED_TRACE(name);
    const Image image = readBytes(bytes);
    ASSERT_EQ(image, rows);
    EXPECT_EQ(image[0].capacity(), length);
  }
}

// A token's length outgrows 32 bits: a count that wrapped there would take the 1 after 2^32 NUL
// bytes for a token of its own. The NUL bytes are a hole in a file in memory, which takes
// neither memory nor disk and reads fast.
TEST(ReadImageDeathTest, TokenLengthDoesNotWrapAt32Bits) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows file takes disk for its zeros unless the system makes it sparse";
#else
  constexpr int oneEmptyRow = 3;
  constexpr int otherRows = 4;
#ifdef BLOBCOUNT_TESTS_UNDER_EMULATOR
  if constexpr (sizeof(std::size_t) >= sizeof(std::uint64_t)) {
    GTEST_SKIP() << "a 64-bit size_t cannot wrap here, and qemu-user takes about 150 times as "
                    "long as x86-64 to read these 4 GiB (s390x); 32-bit builds run it";
  }
#endif
  const std::string name = "/proc/self/fd/" + std::to_string(anonymousFile("long-token"));
  const std::uint64_t nulBytes = std::uint64_t{1} << 32;
  std::filesystem::resize_file(name, nulBytes);
  std::ofstream(name, std::ios::binary | std::ios::app) << "1\n";
  ASSERT_EQ(std::filesystem::file_size(name), nulBytes + 2);
  // Read in a child whose status tells the rows, so that a build that cannot open a file this
  // long, where the reader ends the process with status 0, fails instead of passing.
  EXPECT_EXIT(
      {
        Image image;
        readImage(name, image);
        std::exit(image == Image{{}} ? oneEmptyRow : otherRows);
      },
      ::testing::ExitedWithCode(oneEmptyRow), "");
  std::filesystem::resize_file(name, 0);  // its descriptor stays open while the tests run
#endif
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
