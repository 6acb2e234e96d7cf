// The page's WebAssembly module: the programs' own operations, one exported call each, so that
// the worker can say which one runs and time it. The worker writes the file into emscripten's
// file system in memory and points standard output at a file there, so readImage reads the
// text exactly as the programs do and printImage's bytes are the programs' bytes.
//
// The image lives between calls, as a program's does between its steps; readInput starts
// afresh and releaseImage gives its memory back before the next file.

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>

#include "image_text.h"
#include "labeling.h"

namespace {

Image image;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void releaseImage() { Image().swap(image); }

EMSCRIPTEN_KEEPALIVE void readInput() {
  releaseImage();
  readImage("/input", image);
}

EMSCRIPTEN_KEEPALIVE void runFirstPass() { firstPass(image); }

EMSCRIPTEN_KEEPALIVE void runSecondPass() { secondPass(image); }

EMSCRIPTEN_KEEPALIVE void runPrintImage() { printImage(image); }

EMSCRIPTEN_KEEPALIVE std::int32_t runCountObjects() { return countObjects(image); }

EMSCRIPTEN_KEEPALIVE std::uint32_t rowCount() { return static_cast<std::uint32_t>(image.size()); }

EMSCRIPTEN_KEEPALIVE std::uint32_t widestRow() {
  std::size_t widest = 0;
  for (const auto& row : image) {
    widest = std::max(widest, row.size());
  }
  return static_cast<std::uint32_t>(widest);
}

// Copies the map into `cells`, rowCount() rows of `width` cells each, for the page to draw; a
// place past the end of a shorter row holds -1, which no label is.
EMSCRIPTEN_KEEPALIVE void copyMap(std::int32_t* cells, std::uint32_t width) {
  for (const auto& row : image) {
    std::copy(row.begin(), row.end(), cells);
    std::fill(cells + row.size(), cells + width, -1);
    cells += width;
  }
}
}
