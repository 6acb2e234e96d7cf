#include <gtest/gtest.h>

#include "image_text.h"
#include "line_ends.h"
#include "standard_streams.h"

namespace {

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
      // Labels 4096 apart share a slot of the printer's cache of texts.
      {"labels that share a cached text slot",
       {{1, 4097, 1, 4097, 0, 4096, 0, -1, 4095}},
       "1 4097 1 4097 0 4096 0 -1 4095 \n"},
  };
  for (const auto& [name, image, text] : cases) {
    SCOPED_TRACE(name);
    const Image before = image;
    EXPECT_EQ(printed(image), withLineEnds(text));
    EXPECT_EQ(image, before);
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

}  // namespace
