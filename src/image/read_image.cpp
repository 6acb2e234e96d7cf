// The file is read `readSize` bytes at a time and split in one pass over its bytes, with no
// stream or string per line: cells written the usual way ("0," and "1,") take a fast path, and
// everything else goes byte by byte through a small token state that carries over from one read
// to the next, up to a token's third byte, after which only its end is looked for.
//
// A row is built in a buffer that only grows and then copied at its exact size. A very long
// row would need twice its size while copied (and up to three times while the buffer doubles),
// so past `longRow` cells the buffer is grown once to the most cells the rest of the line can
// hold, counted ahead in the file, and then moved into the image instead. The reader's heap then
// peaks at the row, the buffer it had at `longRow` and its reads, which a test holds; for one
// row of 5*10^7 cells that is 1.02x its 4 bytes a cell. A whole run on it peaks at 1.12x,
// resident (measured at b0be2a9, AMD EPYC VM). Input that cannot be read ahead (a pipe) keeps
// doubling.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "byte_order.h"
#include "console.h"
#include "image_text.h"
#include "kernels.h"
#include "platform.h"
#include "read_image_sizes.h"
#include "unfilled_buffer.h"

namespace {

constexpr char endOfText = '\x1a';

// The system copies the file into the block from its cache a page at a time. A block a few
// bytes past a page's start makes each page's stores alias its next loads: with the block 16
// bytes past a page, readImage at 4096x4096 took 1.5x the time in a fresh process, at a6c3ea5
// (AMD EPYC VM). On a page boundary of its own it never does.
constexpr std::size_t pageSize = 4096;

char* pageAligned(char* memory) {
  const auto address = reinterpret_cast<std::uintptr_t>(memory);
  return memory + ((pageSize - address % pageSize) % pageSize);
}

// The room of a row's buffer before its first growth.
constexpr std::size_t firstRoom = 1024;

// An upper bound on the cells that the rest of the line can still give, after a token that a
// comma ended: its tokens that are a lone '0' or '1', ended by a comma, a CR or the line's end.
// Empty and other tokens give no cell and are not counted, so a long row followed by millions
// of commas reserves nothing for them. They are counted in `rest`, the unread part of the
// current block, and then in the file after it; nothing when the file cannot be read ahead.
// The count is 64-bit even where a size_t is not: a line may hold more than 2^32 tokens.
std::optional<std::uint64_t> mostCellsLeftInLine(std::string_view rest, bool textEnded,
                                                 FileHandle inFile) {
  std::uint64_t cells = 0;
  // The two bytes before the one at hand, carried from block to block; `rest` starts a token.
  char beforeLast = 0;
  char last = ',';
  const auto endsCell = [&](bool atLineEnd, char after) {
    return beforeLast == ',' && (last == '0' || last == '1') &&
           (atLineEnd || after == ',' || after == '\r');
  };
  // Counts the cells of `text` up to the line's end; whether the line ends in it.
  const auto countCells = [&](std::string_view text) {
    for (const char byte : text) {
      if (byte == '\n' || byte == endOfText) {
        return true;
      }
      cells += endsCell(false, byte) ? 1u : 0u;
      beforeLast = last;
      last = byte;
    }
    return false;
  };
  bool lineEnded = countCells(rest) || textEnded;
  std::vector<char> ahead(readSize);
  for (std::uint64_t skip = 0; !lineEnded;) {
    const std::optional<std::size_t> got = readFileAhead(inFile, skip, ahead.data(), ahead.size());
    if (!got) {
      return std::nullopt;
    }
    lineEnded = *got == 0 || countCells({ahead.data(), *got});
    skip += *got;
  }
  return cells + (endsCell(true, 0) ? 1u : 0u);
}

// More room in a row's buffer, whose size is the room and whose capacity the memory it holds.
// `lineEnds`: the cell at hand is the line's last, else `rest` and the file after it hold the
// rest of the line.
void growRowBuffer(std::vector<std::int32_t>& buffer, bool lineEnds, std::string_view rest,
                   bool textEnded, FileHandle inFile) {
  const std::size_t room = buffer.size();
  if (room == buffer.capacity() && room >= longRow) {
    const std::optional<std::uint64_t> left =
        lineEnds ? 0 : mostCellsLeftInLine(rest, textEnded, inFile);
    // A count past what a vector can hold, which only a 32-bit size_t meets (a line of "1\r"
    // tokens counts as cells), leaves the buffer to doubling.
    if (left && *left < buffer.max_size() - room) {
      buffer.reserve(room + 1 + static_cast<std::size_t>(*left));  // 1: the cell at hand
    }
  }
  // Within the capacity that was counted, doubling touches no memory that stays unused.
  buffer.resize(room < buffer.capacity() ? std::min(2 * room, buffer.capacity()) : 2 * room);
}

// A cell token with its comma, the way nearly every cell of a file is written.
bool isCellAndComma(const char* at) { return (at[0] == '0' || at[0] == '1') && at[1] == ','; }

// Whether the eight bytes at `at` are four cells written "0," or "1,", and if so writes them to
// `out`: the commas are the odd bytes of the word and the digits, which differ only in their
// lowest bit, the even ones.
bool readFourCells(const char* at, std::int32_t* out) {
  const std::uint64_t word = littleEndianWord(at);
  if ((word & 0xff00ff00ff00ff00u) != 0x2c002c002c002c00u ||
      (word & 0x00fe00fe00fe00feu) != 0x0030003000300030u) {
    return false;
  }
  out[0] = static_cast<std::int32_t>(word & 1);
  out[1] = static_cast<std::int32_t>((word >> 16) & 1);
  out[2] = static_cast<std::int32_t>((word >> 32) & 1);
  out[3] = static_cast<std::int32_t>((word >> 48) & 1);
  return true;
}

static_assert(cellsAtOnce == 16, "readSixteenCells takes two vectors of eight cells");

#ifdef BLOBCOUNT_SSE2
// Sixteen cells from 32 bytes with SSE2, which every x86-64 processor has: in each 16-bit lane
// of the text the digit is the low byte and the comma the high one, so one compare checks eight
// cells and widening the lanes' low bits to 32 bits gives them, four to a store. readImage on
// 4096x4096 images took about 0.7x the time of four cells a word, at 4991bc7 (AMD EPYC VM).
bool readSixteenCells(const char* at, std::int32_t* out) {
  const __m128i digitAndComma = _mm_set1_epi16(0x2c30);
  const __m128i ignoreDigitBit = _mm_set1_epi16(static_cast<short>(0xfffe));
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
  const __m128i matches =
      _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(low, ignoreDigitBit), digitAndComma),
                    _mm_cmpeq_epi8(_mm_and_si128(high, ignoreDigitBit), digitAndComma));
  if (_mm_movemask_epi8(matches) != 0xffff) {
    return false;
  }
  const __m128i digitBit = _mm_set1_epi16(1);
  const __m128i zero = _mm_setzero_si128();
  const __m128i lowCells = _mm_and_si128(low, digitBit);
  const __m128i highCells = _mm_and_si128(high, digitBit);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(lowCells, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(lowCells, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpacklo_epi16(highCells, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm_unpackhi_epi16(highCells, zero));
  return true;
}
#else
// Elsewhere, four words of four cells.
bool readSixteenCells(const char* at, std::int32_t* out) {
  return readFourCells(at, out) && readFourCells(at + 8, out + 4) &&
         readFourCells(at + 16, out + 8) && readFourCells(at + 24, out + 12);
}
#endif

// The first comma or line feed from `at` on, else `end`: where a token ends.
const char* tokenEnd(const char* at, const char* end) {
  const void* const comma = std::memchr(at, ',', static_cast<std::size_t>(end - at));
  const char* const limit = comma != nullptr ? static_cast<const char*>(comma) : end;
  const void* const lineFeed = std::memchr(at, '\n', static_cast<std::size_t>(limit - at));
  return lineFeed != nullptr ? static_cast<const char*>(lineFeed) : limit;
}

// Reads the cells written "0," or "1," from `at` on, the fast way, sixteen or four at a time
// where it can, after the first `rowLength` cells of `buffer` until its room is full; returns
// where it stopped.
const char* readCellsAndCommas(const char* at, const char* end, std::vector<std::int32_t>& buffer,
                               std::size_t& rowLength) {
  const std::size_t pairs =
      std::min(static_cast<std::size_t>(end - at) / 2, buffer.size() - rowLength);
  const char* const last = at + 2 * pairs;
  std::int32_t* out = buffer.data() + rowLength;
  for (; last - at >= 2 * cellsAtOnce && readSixteenCells(at, out); at += 2 * cellsAtOnce) {
    out += cellsAtOnce;
  }
  for (; last - at >= 8 && readFourCells(at, out); at += 8) {
    out += 4;
  }
  for (; at < last && isCellAndComma(at); at += 2) {
    *out++ = *at - '0';
  }
  rowLength = static_cast<std::size_t>(out - buffer.data());
  return at;
}

}  // namespace

void readImage(const std::string& filename, Image& image) {
  std::uint64_t fileSize = 0;
  const FileHandle inFile = openFile(filename, fileSize);
  if (inFile == noFile) {
    writeLine("Failed to open input file.");
    std::exit(EXIT_SUCCESS);
  }

  // Four bytes a cell, and a cell takes at least two bytes of text: "0," or "1,".
  prepareMemoryFor(static_cast<std::size_t>(
      std::min<std::uint64_t>(fileSize, std::numeric_limits<std::size_t>::max() / 2) * 2));
  // Left unfilled: a small file reaches only the first of its pages.
  const auto blockMemory = unfilledBuffer(readSize + pageSize);
  char* const block = pageAligned(blockMemory.get());
  // The row being read: its first `rowLength` cells, in a buffer whose size is the room they may
  // fill before it grows.
  std::vector<std::int32_t> rowBuffer(firstRoom);
  std::size_t rowLength = 0;
  bool textEnded = false;
  const char* at = nullptr;  // the next byte of the block to split
  const char* end = nullptr;
  // What is known of the token being read, which may span blocks: its length and its first and
  // last bytes tell an exact "0" or "1", with or without the CR of a CR LF line end. The length
  // is 64-bit even where a size_t is not, so that no token outgrows it before the file ends.
  std::uint64_t tokenLength = 0;
  char tokenFirst = 0;
  char tokenLast = 0;
  const auto endToken = [&](std::uint64_t length, bool lineEnds) {
    if (length == 1 && (tokenFirst == '0' || tokenFirst == '1')) {
      if (rowLength == rowBuffer.size()) {
        growRowBuffer(rowBuffer, lineEnds, {at, static_cast<std::size_t>(end - at)}, textEnded,
                      inFile);
      }
      rowBuffer[rowLength++] = tokenFirst - '0';
    }
    tokenLength = 0;
  };
  const auto endRow = [&] {
    // Room past `longRow` was sized from the line, so the buffer goes into the image whole;
    // shorter rows are copied at their exact size, and the buffer stays for the next.
    if (rowBuffer.size() > longRow) {
      rowBuffer.resize(rowLength);
      image.push_back(std::move(rowBuffer));
      rowBuffer.assign(firstRoom, 0);
    } else {
      image.emplace_back(rowBuffer.begin(),
                         rowBuffer.begin() + static_cast<std::ptrdiff_t>(rowLength));
    }
    rowLength = 0;
  };
  bool inLine = false;  // bytes seen since the last line feed
  while (!textEnded) {
    std::size_t size = readFile(inFile, block, readSize);
    if (size == 0) {
      break;
    }
    if (const void* stop = std::memchr(block, endOfText, size)) {
      size = static_cast<std::size_t>(static_cast<const char*>(stop) - block);
      textEnded = true;
    }
    at = block;
    end = at + size;
    while (at < end) {
      if (tokenLength == 0) {
        const char* const from = at;
        at = readCellsAndCommas(at, end, rowBuffer, rowLength);
        inLine = inLine || at != from;
        if (at == end) {
          break;
        }
      }
      const char byte = *at++;
      if (byte == ',') {
        endToken(tokenLength, false);
        inLine = true;
      } else if (byte == '\n') {
        endToken(tokenLength > 0 && tokenLast == '\r' ? tokenLength - 1 : tokenLength, true);
        endRow();
        inLine = false;
      } else if (tokenLength >= 2) {
        // A third byte makes the token no cell, whatever its last: only its end is looked for,
        // by memchr. A whole run on one line of 2^32 NUL bytes took 0.1x the time of going on
        // byte by byte (b0be2a9 against its parent, AMD EPYC VM).
        const char* const stop = tokenEnd(at, end);
        tokenLength += 1 + static_cast<std::uint64_t>(stop - at);
        at = stop;
        inLine = true;
      } else {
        tokenFirst = tokenLength == 0 ? byte : tokenFirst;
        tokenLast = byte;
        ++tokenLength;
        inLine = true;
      }
    }
  }
  if (inLine) {
    endToken(tokenLength, true);
    endRow();
  }
  closeFile(inFile);
}
