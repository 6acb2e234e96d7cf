// Labels repeat over every cell of their object, so the text of each label is made once and
// kept in a table indexed by the label: a cell then costs one copy of eight bytes. The labels the
// passes leave are met in increasing order of first appearance, so the table grows as the scan
// meets them. Values beyond the table (and negative ones) are formatted where they stand.

#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#include "console.h"
#include "image_text.h"

namespace {

// "-2147483648" and its space: the longest text a cell can take.
constexpr std::size_t longestCellText = std::numeric_limits<std::int32_t>::digits10 + 3;

// Labels below this have at most seven digits, so each text with its space fits in eight bytes
// and the table takes at most 18 MiB.
constexpr std::size_t labelsWithStoredText = std::size_t{1} << 21;

using CellText = std::array<char, 8>;

char* writeCell(char* out, std::int32_t cell) {
  out = std::to_chars(out, out + longestCellText, cell).ptr;
  *out++ = ' ';
  return out;
}

std::size_t cellCount(const Image& image) {
  std::size_t cells = 0;
  for (const auto& row : image) {
    cells += row.size();
  }
  return cells;
}

// Extends the table of texts up to `label`; a text of length 0 is not made yet.
void addTextsUpTo(std::vector<CellText>& texts, std::vector<std::uint8_t>& lengths,
                  std::size_t label) {
  texts.resize(label + 1);
  lengths.resize(label + 1);
}

}  // namespace

void printImage(const Image& image) {
  std::vector<CellText> texts;
  std::vector<std::uint8_t> lengths;
  // Only reserved: no page past the largest label is touched.
  const std::size_t tableSize = std::min(cellCount(image) + 1, labelsWithStoredText);
  texts.reserve(tableSize);
  lengths.reserve(tableSize);
  addTextsUpTo(texts, lengths, 0);
  lengths[0] = static_cast<std::uint8_t>(writeCell(texts[0].data(), 0) - texts[0].data());

  std::string line;
  for (const auto& row : image) {
    // Room for the longest text of every cell, and for the last eight-byte copy to overrun.
    line.resize(row.size() * longestCellText + sizeof(CellText) + 1);
    char* out = line.data();
    // Held in locals: the stores through `out` could alias the tables' own fields otherwise.
    std::size_t known = texts.size();
    CellText* text = texts.data();
    std::uint8_t* length = lengths.data();
    for (const std::int32_t cell : row) {
      const auto label = static_cast<std::uint32_t>(cell);
      if (label >= known) {
        if (label >= tableSize) {
          out = writeCell(out, cell);
          continue;
        }
        addTextsUpTo(texts, lengths, label);
        known = texts.size();
        text = texts.data();
        length = lengths.data();
      }
      std::uint8_t textLength = length[label];
      if (textLength == 0) {
        textLength =
            static_cast<std::uint8_t>(writeCell(text[label].data(), cell) - text[label].data());
        length[label] = textLength;
      }
      std::memcpy(out, text[label].data(), sizeof(CellText));
      out += textLength;
    }
    *out++ = '\n';
    writeOutput({line.data(), static_cast<std::size_t>(out - line.data())});
  }
}
