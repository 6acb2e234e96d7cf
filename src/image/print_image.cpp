// Labels repeat over every cell of their object, and the cells of a row carry labels handed out
// near each other, so the texts of recent labels are kept in a small direct-mapped cache: most
// cells cost one copy of sixteen bytes instead of a conversion to decimal.
//
// A row's text goes out in pieces of at most `pieceSize` bytes, so that a row of any width
// needs only a small buffer: a row of 5*10^7 cells would otherwise take 700 MB of text. Every
// piece is one write; the last one ends with the platform's line end, so each line is flushed
// as it ends.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#include "image_text.h"
#include "platform.h"

namespace {

using CellText = std::array<char, 16>;

// "-2147483648" and its space: the longest text a cell can take; it fits a CellText.
constexpr std::size_t longestCellText = std::numeric_limits<std::int32_t>::digits10 + 3;

// A power of two; the low bits of a label pick its slot, so labels handed out one after another
// never collide. 4096 slots take 84 KiB, about what a core's second-level cache holds easily.
constexpr std::size_t cacheSlots = 4096;

// Large enough that the cost of a write is spread over thousands of cells, small enough to
// stay in the first-level caches next to the image.
constexpr std::size_t pieceSize = 1 << 15;

}  // namespace

void printImage(const Image& image) {
  std::vector<std::uint32_t> cachedLabel(cacheSlots);
  std::vector<CellText> cachedText(cacheSlots);
  std::vector<std::uint8_t> cachedLength(cacheSlots);
  // An empty slot holds a label that maps to another slot, so no cell ever matches it.
  for (std::size_t slot = 0; slot < cacheSlots; ++slot) {
    cachedLabel[slot] = static_cast<std::uint32_t>(slot + 1);
  }

  // Room for a whole piece, then one more cell's text and the overrun of its copy, and the line
  // end.
  std::string piece(pieceSize + sizeof(CellText) + lineEnd.size(), '\0');
  char* const start = piece.data();
  char* const full = start + pieceSize;
  // Held in locals: the text is stored through char pointers, which may alias anything, so
  // the vectors' own fields would be loaded again after every cell otherwise.
  std::uint32_t* const labels = cachedLabel.data();
  CellText* const texts = cachedText.data();
  std::uint8_t* const lengths = cachedLength.data();
  for (const auto& row : image) {
    const std::int32_t* const cells = row.data();
    char* out = start;
    for (std::size_t from = 0; from < row.size();) {
      // As many cells as surely fit the room left, so the loop over them needs no check.
      const std::size_t room = static_cast<std::size_t>(full - out) / longestCellText;
      if (room == 0) {
        writeStandardOutput({start, static_cast<std::size_t>(out - start)});
        out = start;
        continue;
      }
      const std::size_t to = std::min(row.size(), from + room);
      for (std::size_t j = from; j < to; ++j) {
        const std::int32_t cell = cells[j];
        const auto label = static_cast<std::uint32_t>(cell);
        const std::size_t slot = label & (cacheSlots - 1);
        if (labels[slot] != label) {
          // Met for the first time: converted into the line only. Reading back a text just
          // written digit by digit stalls, so a label's text is kept only once the label comes
          // again. Measured: checkerboard, where no label comes again, 5.9 -> 4.3 ns a cell;
          // long runs 5-15 % faster; noise 0.3-0.5, where most labels come two or three
          // times, 10-20 % slower.
          labels[slot] = label;
          lengths[slot] = 0;
          out = std::to_chars(out, out + longestCellText, cell).ptr;
          *out++ = ' ';
          continue;
        }
        if (lengths[slot] == 0) {
          char* const text = texts[slot].data();
          char* const textEnd = std::to_chars(text, text + longestCellText, cell).ptr;
          *textEnd = ' ';
          lengths[slot] = static_cast<std::uint8_t>(textEnd + 1 - text);
        }
        std::memcpy(out, texts[slot].data(), sizeof(CellText));
        out += lengths[slot];
      }
      from = to;
    }
    out = std::copy(lineEnd.begin(), lineEnd.end(), out);
    writeStandardOutput({start, static_cast<std::size_t>(out - start)});
  }
}
