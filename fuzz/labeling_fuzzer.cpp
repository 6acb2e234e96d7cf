// Arbitrary bytes as a small image, rectangular or ragged: both passes and the count must agree
// with a breadth-first flood fill. The same cells with labels of their own, which repeat across
// regions, go to the second pass and the count alone.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "labeling_oracle.h"

namespace {

// Byte 0 gives the width and byte 1 whether rows are ragged and whether each row's bits say
// where it differs from the row above (so that few set bits give rows that repeat, as in combs
// and spirals); a ragged row starts with a byte that gives its length. The bits of the bytes
// that follow are the cells.
Image imageOf(const std::uint8_t* data, std::size_t size) {
  Image image;
  if (size < 2) {
    return image;
  }
  const std::size_t width = data[0] % 129;
  const bool ragged = (data[1] & 1) != 0;
  const bool differences = (data[1] & 2) != 0;
  std::size_t at = 2;
  while (at < size) {
    const std::size_t length = ragged ? data[at++] % 129 : width;
    std::vector<std::int32_t> row(length);
    for (std::size_t k = 0; k < length; ++k) {
      const std::size_t byte = at + k / 8;
      row[k] = byte < size ? (data[byte] >> (k % 8)) & 1 : 0;
      if (differences && !image.empty() && k < image.back().size()) {
        row[k] ^= image.back()[k] != 0 ? 1 : 0;
      }
    }
    image.push_back(row);
    at += ragged ? (length + 7) / 8 : std::max<std::size_t>(1, (length + 7) / 8);
  }
  return image;
}

// The foreground cells labelled 1, 2 or 3 by their place, so that one label lies in several
// regions and one region holds several labels.
Image withOwnLabels(Image image) {
  for (std::size_t i = 0; i < image.size(); ++i) {
    for (std::size_t j = 0; j < image[i].size(); ++j) {
      image[i][j] *= static_cast<std::int32_t>(1 + (i + 2 * j) % 3);
    }
  }
  return image;
}

void expectNoMismatch(const std::string& mismatch) {
  if (!mismatch.empty()) {
    std::fprintf(stderr, "%s\n", mismatch.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Image image = imageOf(data, size);
  expectNoMismatch(labelingMismatch(image));
  expectNoMismatch(secondPassMismatch(withOwnLabels(image)));
  return 0;
}
