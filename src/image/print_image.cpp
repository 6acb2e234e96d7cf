// Labels repeat over every cell of their object, and the cells of a row carry labels handed out
// near each other, so the texts of recent labels are kept in a small direct-mapped cache: most
// cells cost one copy of sixteen bytes instead of a conversion to decimal.

#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#include "console.h"
#include "image_text.h"

namespace {

using CellText = std::array<char, 16>;

// "-2147483648" and its space: the longest text a cell can take; it fits a CellText.
constexpr std::size_t longestCellText = std::numeric_limits<std::int32_t>::digits10 + 3;

// A power of two; the low bits of a label pick its slot, so labels handed out one after another
// never collide. 4096 slots take 84 KiB, about what a core's second-level cache holds easily.
constexpr std::size_t cacheSlots = 4096;

}  // namespace

void printImage(const Image& image) {
  std::vector<std::uint32_t> cachedLabel(cacheSlots);
  std::vector<CellText> cachedText(cacheSlots);
  std::vector<std::uint8_t> cachedLength(cacheSlots);
  // An empty slot holds a label that maps to another slot, so no cell ever matches it.
  for (std::size_t slot = 0; slot < cacheSlots; ++slot) {
    cachedLabel[slot] = static_cast<std::uint32_t>(slot + 1);
  }

  std::string line;
  for (const auto& row : image) {
    // Room for the longest text of every cell, and for the last copy of a text to overrun.
    line.resize(row.size() * longestCellText + sizeof(CellText) + 1);
    char* out = line.data();
    for (const std::int32_t cell : row) {
      const auto label = static_cast<std::uint32_t>(cell);
      const std::size_t slot = label & (cacheSlots - 1);
      if (cachedLabel[slot] != label) {
        char* const text = cachedText[slot].data();
        char* const textEnd = std::to_chars(text, text + longestCellText, cell).ptr;
        *textEnd = ' ';
        cachedLength[slot] = static_cast<std::uint8_t>(textEnd + 1 - text);
        cachedLabel[slot] = label;
      }
      const std::size_t length = cachedLength[slot];
      std::memcpy(out, cachedText[slot].data(), sizeof(CellText));
      out += length;
    }
    *out++ = '\n';
    writeOutput({line.data(), static_cast<std::size_t>(out - line.data())});
  }
}
