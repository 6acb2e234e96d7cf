// Maps of pictures, runs of one label between gaps of 0, are written run by run (see
// printByRuns); in every other map three paths write a cell's text, none of them a conversion
// of one cell at a time for most:
//
// - Sixteen cells of one digit each (the background and the labels 1-9 that fill most maps)
//   are put together at once (see putOneDigitBlock). On the solid map at 2048² the one write
//   each row needs takes about half of the printer's time (at c27e245).
// - In rows whose labels change at random, as in noise, sixteen cells get their texts at once
//   with SSE2 and without a branch on any cell (see blockTextWords), where the cache below
//   would mispredict on most cells: noise 0.3 at 4096² takes 0.59 of the time, noise 0.5 0.83
//   (at 0e920dd).
// - Every other cell takes its text from a small direct-mapped cache, as labels repeat over
//   every cell of their object and the cells of a row carry labels handed out near each other.
//   A text is kept as one word of at most eight bytes, digits and space, built without a loop
//   or a table (see decimalDigits) and copied out in one store. Against to_chars into a 16-byte
//   slot: noise 0.3 at 4096² took 0.81 of the time, the checkerboard 0.88 (at 215ca2d). A label
//   not in the cache mostly takes its text from that of its hundred (see `hundred` below).
//
// A row's text goes out in pieces of at most `pieceSize` bytes, so that a row of any width
// needs only a small buffer. A map of one row of 5*10^7 cells would otherwise take up to
// 264 MB of text: at most every other cell carries a label of its own, 1 to 2.5*10^7, so
// 2.5*10^7 background cells take 2 bytes each (50 MB), 1.5*10^7 labels of eight digits 9 with
// their space (135 MB), 9*10^6 of seven digits 8 (72 MB), and the shorter ones 7 MB in all;
// `longestCellText` for every cell would say 600 MB. Every piece is one write; the last one
// ends with the platform's line end, so each line is flushed as it ends.
//
// A text word holds its first byte in its lowest bits and goes into memory through
// storeLittleEndianWord, whatever the machine's byte order.

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "byte_order.h"
#include "cell_words.h"
#include "image_text.h"
#include "kernels.h"
#include "platform.h"
#include "print_runs.h"
#include "unfilled_buffer.h"

namespace {
// A power of two; the low bits of a label pick its slot, so labels handed out one after another
// never collide. 16384 slots take 256 KiB, which a core's second-level cache holds easily; on
// noise 0.5 at 4096² they lose fewer labels of the row above than 4096 did, 0.90 of the time
// (AMD EPYC VM, 1 MiB L2, at 764ac9f), and 65536 gain nothing more.
constexpr std::size_t cacheSlots = 16384;
// At least two, so that an empty slot's label, its index plus one, maps to another slot.
constexpr std::size_t fewestSlots = 64;

#ifdef BLOBCOUNT_SSE2
// --- Sixteen cells of many labels ----------------------------------------------------------

// The cells at the start of a row that tell whether it is busy, and how many rows go by that.
constexpr std::size_t rowSample = 4 * blockCells;
constexpr std::size_t rowsAsked = 8;

// Whether the labels from `cells` on are those the cache mispredicts on, so that their blocks
// are best written by the word path: at least an eighth of the `count` cells begin a run of a
// label of two digits or more other than the last such label (the page's letters come back to
// their label across a stroke, noise brings new ones), and at least an eighth change or stay
// where the cell four to the left did not (checkerboards of cells and of 2x2 squares change at
// a fixed period, which the predictor follows).
bool isBusy(const std::int32_t* cells, std::size_t count) {
  std::uint32_t newLabels = 0;
  std::uint32_t irregular = 0;
  std::int32_t lastLong = -1;
  for (std::size_t j = 5; j < count; ++j) {
    const bool change = cells[j] != cells[j - 1];
    const bool isNew = change && cells[j] >= 10 && cells[j] != lastLong;
    newLabels += static_cast<std::uint32_t>(isNew);
    irregular += static_cast<std::uint32_t>(change != (cells[j - 4] != cells[j - 5]));
    lastLong = cells[j] >= 10 ? cells[j] : lastLong;
  }
  return 8 * newLabels >= count && 8 * irregular >= count;
}

// The words of a block of cells below wordLabelLimit, each its seven digits with leading zeros
// and a space, and their lengths, a byte each; returns the sum of the lengths, or 0 when a cell
// is outside. Four cells a vector, with the steps of decimalDigits in 16-bit lanes: the digits
// are those of ten times the value, whose last, always 0, becomes the space.
std::size_t blockTextWords(const std::int32_t* cells, std::uint64_t* words,
                           std::uint64_t* lengths) {
  const auto* const from = reinterpret_cast<const __m128i*>(cells);
  __m128i values[blockCells / 4];
  __m128i outside = _mm_setzero_si128();
  for (std::size_t k = 0; k < blockCells / 4; ++k) {
    values[k] = _mm_loadu_si128(from + k);
    const __m128i tooLarge =
        _mm_cmpgt_epi32(values[k], _mm_set1_epi32(static_cast<int>(wordLabelLimit - 1)));
    outside = _mm_or_si128(outside, _mm_or_si128(values[k], tooLarge));
  }
  // The sign of each lane: set for a negative cell and for one too large.
  if (_mm_movemask_ps(_mm_castsi128_ps(outside)) != 0) {
    return 0;
  }
  __m128i thousands[blockCells / 4];
  for (std::size_t k = 0; k < blockCells / 4; ++k) {
    // value / 1000 in single precision: the value converts exactly, and its product with
    // 0.001f, a little above a thousandth, rounds to within the same integer. Checked for every
    // value below 10^7 (at 0e920dd).
    thousands[k] = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(values[k]), _mm_set1_ps(0.001f)));
    // Ten times value % 1000; the products of 16-bit lanes by 1000 and 10 add nothing from the
    // lanes' zero high halves.
    const __m128i rest =
        _mm_sub_epi32(values[k], _mm_madd_epi16(thousands[k], _mm_set1_epi32(1000)));
    const __m128i lastFour = _mm_madd_epi16(rest, _mm_set1_epi32(10));
    // The two four-digit halves of ten times the value, then each split in two-digit ones and
    // those in digits, the first of each pair in the lower byte.
    const __m128i fours = _mm_or_si128(thousands[k], _mm_slli_epi32(lastFour, 16));
    const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(fours, _mm_set1_epi16(5243)), 3);
    const __m128i belowHundred =
        _mm_sub_epi16(fours, _mm_mullo_epi16(hundreds, _mm_set1_epi16(100)));
    const __m128i twos[2] = {_mm_unpacklo_epi16(hundreds, belowHundred),
                             _mm_unpackhi_epi16(hundreds, belowHundred)};
    for (std::size_t half = 0; half < 2; ++half) {
      // n * 6554 / 2^16, about n / 10: the tens above the point, and below it a fraction that,
      // times ten, gives the ones.
      const __m128i tens = _mm_mulhi_epu16(twos[half], _mm_set1_epi16(6554));
      const __m128i ones =
          _mm_mulhi_epu16(_mm_mullo_epi16(twos[half], _mm_set1_epi16(6554)), _mm_set1_epi16(10));
      const __m128i digits = _mm_or_si128(tens, _mm_slli_epi16(ones, 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(words + 4 * k + 2 * half),
                       _mm_add_epi8(digits, _mm_set1_epi64x(0x2030303030303030)));
    }
  }
  // A length is 2 and one more for each power of ten from 10 to 10^6 the value reaches: the
  // values narrowed to 16 bits with saturation hold the first three, their thousands the rest.
  __m128i counts[2];
  for (std::size_t half = 0; half < 2; ++half) {
    const __m128i low = _mm_packs_epi32(values[2 * half], values[2 * half + 1]);
    const __m128i high = _mm_packs_epi32(thousands[2 * half], thousands[2 * half + 1]);
    __m128i count = _mm_set1_epi16(2);
    for (const int power : {9, 99, 999}) {
      const __m128i below = _mm_set1_epi16(static_cast<short>(power));
      count = _mm_sub_epi16(count, _mm_cmpgt_epi16(low, below));
      count = _mm_sub_epi16(count, _mm_cmpgt_epi16(high, below));
    }
    counts[half] = count;
  }
  const __m128i all = _mm_packs_epi16(counts[0], counts[1]);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lengths), all);
  const __m128i sums = _mm_sad_epu8(all, _mm_setzero_si128());
  return static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_add_epi32(sums, _mm_srli_si128(sums, 8))));
}

// Writes the words of a block back to front, each stored so that it ends where its text ends:
// its leading zeros fall on the text of the cells before it, written after it. The first cell's
// fall before the block, onto bytes that are put back.
char* putWordBlock(char* out, const std::uint64_t* words, const std::uint64_t* lengths,
                   std::size_t total) {
  const std::uint64_t before = littleEndianWord(out - sizeof(std::uint64_t));
  char* end = out + total;
  for (std::size_t k = blockCells; k-- > 0;) {
    storeLittleEndianWord(end - sizeof(std::uint64_t), words[k]);
    end -= lengths[k / 8] >> 8 * (k % 8) & 0xff;
  }
  storeLittleEndianWord(out - sizeof(std::uint64_t), before);
  return out + total;
}

// Any one cell, without the cache.
char* putConvertedCell(char* out, std::int32_t cell) {
  const auto label = static_cast<std::uint32_t>(cell);
  if (label >= wordLabelLimit) {  // negative, or a label of eight digits or more
    return putLongCell(out, cell);
  }
  std::uint32_t length = 0;
  storeLittleEndianWord(out, cellWord(label, length));
  return out + length;
}

// Writes `count` cells of a busy row, a block at a time where they make one. A loop of its own,
// apart from that of the other rows: with the word path in the same loop as the cache, a solid
// map at 2048², all one-digit blocks, took 1.1 of the time (at 0e920dd).
char* putBusyCells(char* out, const std::int32_t* cells, std::size_t count) {
  std::uint64_t words[blockCells];
  // The lengths of the cells, a byte each, the first lowest.
  std::uint64_t lengths[blockCells / 8];
  for (std::size_t j = 0; j < count;) {
    if (j + blockCells <= count) {
      if (putOneDigitBlock(out, cells + j)) {
        out += 2 * blockCells;
        j += blockCells;
        continue;
      }
      const std::size_t total = blockTextWords(cells + j, words, lengths);
      if (total != 0) {
        out = putWordBlock(out, words, lengths, total);
        j += blockCells;
        continue;
      }
    }
    for (const std::size_t end = std::min(count, j + blockCells); j < end; ++j) {
      out = putConvertedCell(out, cells[j]);
    }
  }
  return out;
}
#endif

}  // namespace

void printImage(const Image& image) {
  // A slot for every sixteenth cell of the map at most, so that a small map does not fill a
  // large cache: the slots need to hold the labels of the rows around the cell, not all of the
  // map's. On a 64x64 map a whole run takes 0.95 of the time of one slot a cell (at 6eec107).
  std::size_t mapCells = 0;
  for (const auto& row : image) {
    mapCells += row.size();
  }
  const std::size_t slots = std::clamp(std::bit_ceil(mapCells / 16), fewestSlots, cacheSlots);
  if (holdsRunsOfLabels(image)) {
    printByRuns(image, slots);
    return;
  }
  const std::size_t slotMask = slots - 1;
  std::vector<std::uint32_t> cachedLabel(slots);
  std::vector<std::uint64_t> cachedText(slots);
  std::vector<std::uint32_t> cachedLength(slots);
  // An empty slot holds a label that maps to another slot, so no cell ever matches it.
  for (std::size_t slot = 0; slot < slots; ++slot) {
    cachedLabel[slot] = static_cast<std::uint32_t>(slot + 1);
  }
  // Held in locals: the text is stored through char pointers, which may alias anything, so
  // the vectors' own fields would be loaded again after every cell otherwise.
  std::uint32_t* const labels = cachedLabel.data();
  std::uint64_t* const texts = cachedText.data();
  std::uint32_t* const lengths = cachedLength.data();
  // The text of the labels of one hundred, the last two digits left as "00": the labels that
  // are new come in rising order, and most of those that are not in the cache yet are in the
  // hundred of the last new one, where only the last two digits change. It starts at 100-199, a
  // hundred of labels of one length as all are from there on. A checkerboard's labels, each met
  // once, at 4096²: 0.46 of the time of a conversion of each (AMD EPYC VM, at 61ab88b).
  std::uint32_t hundred = 100;
  std::uint32_t hundredLength = 0;
  std::uint64_t hundredText = cellWord(hundred, hundredLength);
  const auto lastTwoShift = [](std::uint32_t length) { return static_cast<int>(8 * (length - 3)); };
  int hundredShift = lastTwoShift(hundredLength);
  const auto putCell = [&](char* out, std::int32_t cell) {
    const auto label = static_cast<std::uint32_t>(cell);
    const std::size_t slot = label & slotMask;
    if (labels[slot] != label) {
      std::uint32_t lastTwo = label - hundred;
      if (lastTwo >= 100) {
        if (label >= wordLabelLimit) {  // negative, or a label of eight digits or more
          return putLongCell(out, cell);
        }
        if (label < hundred) {  // below 100, or of an earlier hundred and lost from the cache
          labels[slot] = label;
          texts[slot] = cellWord(label, lengths[slot]);
          storeLittleEndianWord(out, texts[slot]);
          return out + lengths[slot];
        }
        lastTwo = label % 100;
        hundred = label - lastTwo;
        std::uint32_t length = 0;
        hundredText = cellWord(hundred, length);
        hundredLength = length;
        hundredShift = lastTwoShift(length);
      }
      const std::uint32_t tens = lastTwo * 103 >> 10;
      labels[slot] = label;
      const std::uint64_t lastTwoDigits = tens | (lastTwo - 10 * tens) << 8;
      texts[slot] = hundredText + (lastTwoDigits << hundredShift);
      lengths[slot] = hundredLength;
    }
    storeLittleEndianWord(out, texts[slot]);
    return out + lengths[slot];
  };

  // Room before the piece for a word, where a block's first cell puts its leading zeros, and as
  // much again so that the piece keeps the buffer's alignment for the stores of one-digit
  // blocks; a whole piece, then the overrun of a word written at its end, and the line end.
  // Left unfilled, so a small map touches only the pages its text reaches.
  constexpr std::size_t before = 2 * sizeof(std::uint64_t);
  const auto piece = unfilledBuffer(before + pieceSize + sizeof(std::uint64_t) + lineEnd.size());
  char* const start = piece.get() + before;
  char* const full = start + pieceSize;
#ifdef BLOBCOUNT_SSE2
  bool busy = false;
  std::size_t rowsToAsk = 0;
#endif
  for (const auto& row : image) {
    const std::int32_t* const cells = row.data();
#ifdef BLOBCOUNT_SSE2
    // Asked every few rows only, as rows next to each other are alike: asked of every row, the
    // sample took 1.06 of the time on a solid map at 2048² (at 0e920dd).
    if (rowsToAsk-- == 0) {
      busy = isBusy(cells, std::min(row.size(), rowSample));
      rowsToAsk = rowsAsked - 1;
    }
#endif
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
#ifdef BLOBCOUNT_SSE2
      if (busy) {
        out = putBusyCells(out, cells + from, to - from);
        from = to;
        continue;
      }
#endif
      // One loop for the cells one by one, after a block that is not all one-digit cells and at
      // the end: the printer's code inlined once rather than twice keeps the block's vectors in
      // registers.
      for (std::size_t j = from; j < to;) {
        if (j + blockCells <= to && putOneDigitBlock(out, cells + j)) {
          out += 2 * blockCells;
          j += blockCells;
          continue;
        }
        for (const std::size_t end = std::min(to, j + blockCells); j < end; ++j) {
          out = putCell(out, cells[j]);
        }
      }
      from = to;
    }
    out = std::copy(lineEnd.begin(), lineEnd.end(), out);
    writeStandardOutput({start, static_cast<std::size_t>(out - start)});
  }
}
