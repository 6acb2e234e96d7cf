/*
 * Converts label maps to and from one-line text and runs a pass over tables of drawn cases.
 * Results are compared as text, so `after` must be spaced exactly as textOfMap writes it.
 */
#include "map_text.h"

#include <gtest/gtest.h>

#include <sstream>

Image mapFromText(const std::string& text) {
  Image image;
  if (text.empty()) {
    return image;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    // Without a further slash the length is larger than what remains, and substr stops at the end
    // of the text. A blank piece yields an empty row.
    std::istringstream cells(text.substr(start, slash - start));
    std::vector<std::int32_t> row;
    for (std::int32_t cell = 0; cells >> cell;) {
      row.push_back(cell);
    }
    image.push_back(row);
    if (slash == std::string::npos) {
      return image;
    }
    start = slash + 1;
  }
}

std::string textOfMap(const Image& image) {
  std::string text;
  for (std::size_t i = 0; i < image.size(); ++i) {
    text += i == 0 ? "" : " / ";
    for (std::size_t j = 0; j < image[i].size(); ++j) {
      text += j == 0 ? "" : " ";
      text += std::to_string(image[i][j]);
    }
  }
  return text;
}

std::string repeated(const char* cells, std::size_t copies) {
  std::string text;
  for (std::size_t k = 0; k < copies; ++k) {
    text.append(k == 0 ? "" : " ").append(cells);
  }
  return text;
}

void expectEachCase(const std::vector<MapCase>& cases, void (*pass)(Image&)) {
  for (const auto& [name, before, after] : cases) {
    SCOPED_TRACE(name);
    Image image = mapFromText(before);
    pass(image);
    EXPECT_EQ(textOfMap(image), after);
  }
}
