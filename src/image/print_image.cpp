#include <charconv>
#include <limits>
#include <string>

#include "console.h"
#include "image_text.h"

namespace {

// "-2147483648" and its space: the longest text a cell can take.
constexpr std::size_t longestCellText = std::numeric_limits<std::int32_t>::digits10 + 3;

}  // namespace

void printImage(const Image& image) {
  std::string line;
  for (const auto& row : image) {
    line.resize(row.size() * longestCellText + 1);
    char* const end = line.data() + line.size();
    char* out = line.data();
    for (const std::int32_t cell : row) {
      out = std::to_chars(out, end, cell).ptr;
      *out++ = ' ';
    }
    *out++ = '\n';
    writeOutput({line.data(), static_cast<std::size_t>(out - line.data())});
  }
}
