#pragma once

// The words of the printed map's text that both ways of printing it build: sixteen cells of one
// digit at once, and the text of one label with its space as one word. A text word holds its
// first byte in its lowest bits and goes into memory through storeLittleEndianWord, whatever
// the machine's byte order.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "byte_order.h"
#include "kernels.h"

// "-2147483648" and its space: the longest text a cell can take.
constexpr std::size_t longestCellText = std::numeric_limits<std::int32_t>::digits10 + 3;

// Large enough that the cost of a write is spread over thousands of cells, small enough that
// the buffer stays in a core's second-level cache (1 MiB on the AMD EPYC VM) beside the rows.
constexpr std::size_t pieceSize = 1 << 15;

// `value` moved to the byte `index` places from the start of the text.
constexpr std::uint64_t atByte(std::uint64_t value, int index) { return value << 8 * index; }

// The word of the eight bytes of `text`.
inline std::uint64_t wordOf(const char (&text)[9]) { return littleEndianWord(text); }

// --- Sixteen cells of one digit ------------------------------------------------------------

constexpr std::size_t blockCells = 16;

#ifdef BLOBCOUNT_SSE2
// With SSE2, which every x86-64 processor has: the cells narrowed to bytes with signed
// saturation, so a negative cell stays negative and a large one stays large, then one compare
// for all sixteen and the digits interleaved with spaces. Against eight cells in two words, on
// solid, snake, spiral and comb maps at 4096²: 0.55 of the time, from 3.7 to 2.1 times the copy
// of the text (AMD EPYC VM, at 1f1eaef).
inline bool putOneDigitBlock(char* out, const std::int32_t* cells) {
  const auto* const from = reinterpret_cast<const __m128i*>(cells);
  const __m128i bytes =
      _mm_packs_epi16(_mm_packs_epi32(_mm_loadu_si128(from), _mm_loadu_si128(from + 1)),
                      _mm_packs_epi32(_mm_loadu_si128(from + 2), _mm_loadu_si128(from + 3)));
  // Unsigned, a negative byte is above 9 too.
  const __m128i nine = _mm_set1_epi8(9);
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, nine), nine)) != 0xffff) {
    return false;
  }
  const __m128i digits = _mm_add_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i spaces = _mm_set1_epi8(' ');
  auto* const to = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(to, _mm_unpacklo_epi8(digits, spaces));
  _mm_storeu_si128(to + 1, _mm_unpackhi_epi8(digits, spaces));
  return true;
}
#else
// Elsewhere, four words of four cells: "0 0 0 0 " plus each digit in its place.
inline bool putOneDigitBlock(char* out, const std::int32_t* cells) {
  std::uint32_t any = 0;
  for (std::size_t k = 0; k < blockCells; ++k) {
    any |= static_cast<std::uint32_t>(cells[k]);
  }
  if (any >= 16) {
    return false;  // a negative cell or one of two digits or more
  }
  // Each cell is below 16 now, so it fits its byte; one of 10-15 carries into bit 4 of its
  // byte when 6 is added.
  const std::uint64_t zeroSpaces = wordOf("0 0 0 0 ");
  constexpr std::uint64_t digitBytes = atByte(1, 0) | atByte(1, 2) | atByte(1, 4) | atByte(1, 6);
  std::uint64_t tooLarge = 0;
  for (std::size_t word = 0; word < blockCells / 4; ++word) {
    std::uint64_t digits = 0;
    for (int k = 0; k < 4; ++k) {
      digits |=
          atByte(static_cast<std::uint32_t>(cells[4 * word + static_cast<std::size_t>(k)]), 2 * k);
    }
    tooLarge |= (digits + 6 * digitBytes) & (16 * digitBytes);
    storeLittleEndianWord(out + 8 * word, zeroSpaces + digits);
  }
  return tooLarge == 0;
}
#endif

// --- Any other cell ------------------------------------------------------------------------

// Labels below this take the fast path: their text and space fit one 8-byte word.
constexpr std::uint32_t wordLabelLimit = 10'000'000;

// The eight decimal digits of `value` < 10^8 as the numbers 0-9, one a byte, the most
// significant first. Each step splits every lane of the word in two at once: into
// 4 + 4 digits, then 2 + 2 in each half, then 1 + 1; the quotients come from multiplications
// by 5243 / 2^19 (exact for n / 100 below 43699) and 103 / 2^10 (n / 10 below 179).
constexpr std::uint64_t decimalDigits(std::uint32_t value) {
  const std::uint64_t fours = value / 10000 | std::uint64_t{value % 10000} << 32;
  const std::uint64_t hundreds = (fours * 5243 >> 19) & 0x0000007F0000007F;
  const std::uint64_t twos = hundreds | (fours - hundreds * 100) << 16;
  const std::uint64_t tens = (twos * 103 >> 10) & 0x000F000F000F000F;
  return tens | (twos - tens * 10) << 8;
}

// The text of `value` < wordLabelLimit and its space; `length` gets its size.
inline std::uint64_t cellWord(std::uint32_t value, std::uint32_t& length) {
  const std::uint64_t digits = decimalDigits(value);
  // Leading zero bytes, at most seven: 0 still shows one digit.
  const std::uint64_t lastDigit = atByte(1, 7);
  const int zeros = std::countr_zero(digits | lastDigit) / 8;
  const std::uint64_t text = digits + wordOf("00000000");
  // The first digit of a value below 10^7 is always a leading zero, so dropping the zeros
  // leaves at least one byte free at the end, for the space.
  length = static_cast<std::uint32_t>(9 - zeros);
  return text >> (8 * zeros) | atByte(' ', 8 - zeros);
}

// A cell whose text does not fit a word, by to_chars, and its space.
inline char* putLongCell(char* out, std::int32_t cell) {
  out = std::to_chars(out, out + longestCellText, cell).ptr;
  *out = ' ';
  return out + 1;
}
