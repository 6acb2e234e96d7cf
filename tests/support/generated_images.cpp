/*
 * Builds binary test images, from random noise to shapes whose regions are long, winding or late
 * to join, and writes an image out as text. Apart from the solid image, each starts as an all-zero
 * grid in which the builder sets foreground cells to 1. The random ones seed a local generator, so
 * no state carries over between calls.
 */
#include "generated_images.h"

#include <algorithm>
#include <array>
#include <random>

Image noiseImage(std::size_t rows, std::size_t columns, double density, std::uint32_t seed) {
  std::mt19937 random(seed);
  // Compare raw 32-bit draws with a threshold: fast enough for images of many millions of cells.
  const auto threshold = static_cast<std::uint32_t>(density * 4294967295.0);
  Image image(rows, std::vector<std::int32_t>(columns));
  for (auto& row : image) {
    for (auto& cell : row) {
      cell = random() < threshold ? 1 : 0;
    }
  }
  return image;
}

Image solidImage(std::size_t rows, std::size_t columns) {
  return Image(rows, std::vector<std::int32_t>(columns, 1));
}

Image checkerboardImage(std::size_t rows, std::size_t columns, std::size_t square) {
  Image image(rows, std::vector<std::int32_t>(columns));
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t j = 0; j < columns; ++j) {
      // With squares of 2, cell 1,2 gives 0 + 1, which is odd, so background. `square` must not be
      // 0, as it divides.
      image[i][j] = (i / square + j / square) % 2 == 0 ? 1 : 0;
    }
  }
  return image;
}

Image snakeImage(std::size_t rows, std::size_t columns) {
  Image image(rows, std::vector<std::int32_t>(columns));
  for (std::size_t i = 0; i < rows && columns > 0; i += 2) {
    image[i].assign(columns, 1);
    if (i + 1 < rows) {
      // With 5 columns, row 1 links at column 4 and row 3 at column 0. The loop's test for columns
      // keeps `columns - 1` from wrapping.
      image[i + 1][(i / 2) % 2 == 0 ? columns - 1 : 0] = 1;
    }
  }
  return image;
}

Image spiralImage(std::size_t rows, std::size_t columns) {
  Image image(rows, std::vector<std::int32_t>(columns));
  if (rows == 0 || columns == 0) {
    return image;
  }
  constexpr std::array<std::array<std::ptrdiff_t, 2>, 4> headings{
      {{0, 1}, {1, 0}, {0, -1}, {-1, 0}}};
  const auto inside = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
    return i >= 0 && j >= 0 && static_cast<std::size_t>(i) < rows &&
           static_cast<std::size_t>(j) < columns;
  };
  const auto marked = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
    return image[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] != 0;
  };
  std::ptrdiff_t i = 0;
  std::ptrdiff_t j = 0;
  std::size_t heading = 0;
  // Positions outside the image count as free, so the path can run along the border.
  const auto free = [&](std::ptrdiff_t r, std::ptrdiff_t c) {
    return !inside(r, c) || !marked(r, c);
  };
  // A step goes onto an unmarked cell whose other side neighbours are all unmarked, so the path
  // never touches an earlier turn by a side.
  const auto canStep = [&](std::size_t towards) {
    const auto [di, dj] = headings[towards];
    const std::ptrdiff_t r = i + di;
    const std::ptrdiff_t c = j + dj;
    // Checks the target, the cell beyond it and the cells on both its sides. The fourth neighbour
    // is the current cell, which is marked already.
    return inside(r, c) && !marked(r, c) && free(r + di, c + dj) && free(r + dj, c + di) &&
           free(r - dj, c - di);
  };
  image[0][0] = 1;
  for (;;) {
    if (!canStep(heading)) {
      heading = (heading + 1) % 4;
      // One right turn is tried; if that is blocked too, the spiral is complete. In a 3 x 3 image
      // it stops at the bottom left after 7 cells, because stepping up would touch the start.
      if (!canStep(heading)) {
        return image;
      }
    }
    i += headings[heading][0];
    j += headings[heading][1];
    image[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 1;
  }
}

Image combImage(std::size_t rows, std::size_t columns, std::size_t pitch) {
  Image image(rows, std::vector<std::int32_t>(columns));
  if (rows == 0 || columns == 0) {
    return image;
  }
  std::size_t firstRow = 0;
  for (std::size_t column = columns; column-- > 0;) {
    // With 5 columns and a pitch of 2, teeth stand in columns 4, 2 and 0 and start at rows 0, 1
    // and 2. `pitch` must not be 0.
    if ((columns - 1 - column) % pitch == 0) {
      // Once there are more teeth than rows, the later ones shrink to a single cell in the bottom
      // row.
      for (std::size_t i = std::min(firstRow, rows - 1); i < rows; ++i) {
        image[i][column] = 1;
      }
      ++firstRow;
    }
  }
  image[rows - 1].assign(columns, 1);
  return image;
}

Image textImage(std::size_t rows, std::size_t columns, std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto between = [&](std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
  };
  std::bernoulli_distribution mostly(0.85);
  std::bernoulli_distribution stroke(0.4);
  Image image(rows, std::vector<std::int32_t>(columns));
  for (std::size_t top = between(0, 6); top < rows; top += between(12, 30)) {
    const std::size_t bottom = std::min(rows, top + between(6, 14));
    for (std::size_t left = between(0, 90); left < columns; left += between(40, 150)) {
      const std::size_t right = std::min(columns, left + between(6, 80));
      for (std::size_t j = left; j < right; ++j) {
        // A column of the word either holds a stroke, broken here and there, or a bar's cell.
        const bool upright = stroke(random);
        // Drawn for upright columns too, though only bars use it. `bottom` is above `top` in
        // value, so the range is never empty.
        const std::size_t bar = between(top, bottom - 1);
        for (std::size_t i = top; i < bottom; ++i) {
          image[i][j] = (upright ? mostly(random) : i == bar) ? 1 : 0;
        }
      }
    }
  }
  return image;
}

std::string imageFileText(const Image& image) {
  std::string text;
  for (const auto& row : image) {
    for (std::size_t j = 0; j < row.size(); ++j) {
      text += j == 0 ? "" : ",";
      // Any nonzero cell is written as 1, so a label map loses its labels here.
      text += row[j] != 0 ? '1' : '0';
    }
    text += '\n';
  }
  return text;
}
