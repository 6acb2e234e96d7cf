// Labels are marked in a table with a byte per label, and the marks counted at the end. After
// both passes every label lies in 1..(number of cells), as the first pass hands out at most one
// label per cell; any other value that a caller's map may hold goes to a hash set instead. The
// table grows as larger labels appear rather than being sized by the cells up front, which took
// a byte a cell of address space: more than a 32-bit process has for a large image.
//
// Only starts need marking: foreground cells that equal neither their left nor their up
// neighbour.
//
//   . U .      U = the cell above, L = the cell to the left,
//   L x        x = the cell being checked; nothing else is read.
//
// The first cell of the scan that holds a label is a start, as its L and U come before it in
// the scan and so hold other values; every other cell repeats a label that is marked already.
// Blocks are checked with vectorised compares, and a block that is not all repeats gives its
// starts as a mask. Rows take one of two ways:
//
// - In a quiet row, as in pictures, where a block holds a start or two at region edges, only the
//   starts are marked, the first and the last bit of the block's mask, so the inside of a
//   region costs a compare and no store. That matters beyond the store itself: on this machine
//   (AMD EPYC VM) a loop that stores to an address read from the map runs at two speeds, the
//   slower 1.8-4x the time of the faster, switching from one run to the next whatever the
//   table's placement against the rows (every offset within a page was tried, at a7d4712),
//   while compares run at one.
// - In a busy row, as in noise and the checkerboard, where blocks hold several starts each,
//   finding them costs more than it saves: a loop over four or five starts a block, ending at a
//   different count every time, took noise 1.9x the time of marking every cell (on top of
//   69b5312). There a block that holds starts is marked whole, with the ones after it marked
//   unchecked, a stretch that doubles up to `mostUncheckedBlocks`, in order, so that the row is
//   still read front to back.
//
// A row is busy when more than half of the blocks checked in the row before held more than
// `fewStarts` starts. Against marking every cell of a block that held any cell breaking a
// repeat (69b5312), medians of 5 rounds in turns at 4096² (at 2d73aed): pictures of pages,
// text, coins and blobs take 0.55-0.67x the time and 0.33-0.40x the instructions, at 2048²
// 0.35-0.62x the time; camera and horse 0.82-0.85x, solid, snake, spiral and comb 0.64-0.88x
// the time and 0.5x the instructions; noise 0.3-0.6 0.69-0.81x, the checkerboard 0.61-0.66x;
// noise 0.9 1.02x the time at 0.34x the instructions.

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <unordered_set>

#include "kernels.h"
#include "labeling.h"

#ifdef BLOBCOUNT_TARGETS
#include <immintrin.h>
#endif

namespace {

// Cells checked at a time, one bit each in a block's mask of starts. 64 cells took pictures
// 1.16-1.25x the time of 32 (on top of 69b5312).
constexpr std::size_t blockCells = 32;

// Starts a block of a quiet row holds, at most, to have them marked one by one; more make the
// block busy. Where blocks of pictures hold starts, 84-97 % hold one or two (page: 12 % of all
// blocks one, 4.5 % two, 3 % more). Allowing four took noise 0.5 and 0.6 1.8x the time.
constexpr int fewStarts = 2;

// Blocks marked unchecked after a busy block, at most: noise checks about one block in 64.
constexpr std::size_t mostUncheckedBlocks = 63;

std::size_t cellCount(const Image& image) {
  std::size_t cells = 0;
  for (const auto& row : image) {
    cells += row.size();
  }
  return cells;
}

// Every label seen: the byte table for labels up to the number of cells, a set for the rest.
struct SeenLabels {
  std::size_t largestPlainLabel;
  std::vector<std::uint8_t> marks;
  std::unordered_set<std::int32_t> others;
};

// A label past the table's end: the table grows to take it, or the label joins the set.
[[gnu::noinline]] void markLabelPastTable(std::int32_t cell, SeenLabels& seen) {
  const auto label = static_cast<std::uint32_t>(cell);
  const std::size_t largest = seen.largestPlainLabel;
  if (label > largest) {
    seen.others.insert(cell);
    return;
  }
  // Grown a page ahead, so that new labels seldom come here, and its capacity 16 times ahead,
  // so that it is seldom copied and few of its pages are faulted in twice: growing by doubling
  // took the checkerboard at 4096² 1.55x the time (on top of 9751321).
  if (label >= seen.marks.capacity()) {
    // Written so as not to wrap a 32-bit size.
    seen.marks.reserve(label <= largest / 16 ? 16 * std::size_t{label} + 4096 : largest + 1);
  }
  seen.marks.resize(std::min(std::size_t{label} + 4096, largest + 1));
  seen.marks[label] = 1;
}

// The table as a row marks it: its data and size in the row's locals, as stores of byte marks
// could alias the table's own fields otherwise (noise 1.2x the time through the vector's).
struct Table {
  std::uint8_t* marks;
  std::size_t known;
};

Table tableOf(SeenLabels& seen) { return {seen.marks.data(), seen.marks.size()}; }

void markLabel(std::int32_t cell, Table& table, SeenLabels& seen) {
  const auto label = static_cast<std::uint32_t>(cell);
  if (label < table.known) {
    table.marks[label] = 1;
  } else {
    markLabelPastTable(cell, seen);
    table = tableOf(seen);
  }
}

// Marks every cell of [from, to), background too; its mark is cleared at the end.
void markEveryCell(const std::int32_t* from, const std::int32_t* to, Table& table,
                   SeenLabels& seen) {
  // Unrolled: noise and checkerboards take 0.6-0.76x the time of the loop rolled and 0.71-0.75x
  // the instructions (on top of 69b5312).
#pragma GCC unroll 8
  for (const std::int32_t* cell = from; cell != to; ++cell) {
    markLabel(*cell, table, seen);
  }
}

#ifndef BLOBCOUNT_SSE2
// Bit k of each: 1 << k, so that the mask's loop vectorises without a shift by a variable,
// which SSE2 lacks.
constexpr std::array<std::uint32_t, blockCells> bitOf = [] {
  std::array<std::uint32_t, blockCells> bits{};
  for (std::size_t k = 0; k < blockCells; ++k) {
    bits[k] = std::uint32_t{1} << k;
  }
  return bits;
}();

// The starts of [cells, cells + blockCells), cell k at bit k; `cells - 1` is a cell and `above`
// holds the up neighbours. Made of equalities, all ones or zeros, so that the loop vectorises.
[[gnu::always_inline]] inline std::uint32_t startsOfBlock(const std::int32_t* cells,
                                                          const std::int32_t* above) {
  const std::int32_t* const left = cells - 1;
  std::uint32_t repeats = 0;
  for (std::size_t k = 0; k < blockCells; ++k) {
    const auto repeat = static_cast<std::uint32_t>(cells[k] == 0) |
                        static_cast<std::uint32_t>(cells[k] == left[k]) |
                        static_cast<std::uint32_t>(cells[k] == above[k]);
    repeats |= (0u - repeat) & bitOf[k];
  }
  return ~repeats;
}

// Whether every cell of [cells, cells + blockCells) equals its left or its up neighbour, as
// most blocks do: a test in fewer steps than the mask of starts, which then follows only where
// it fails (background that breaks a repeat fails it too). Compiled for SSE2, solid images
// took 0.73x the instructions, page 0.92x (on top of 69b5312); the SSE2 and AVX2 forms now
// check a block their own way, below.
[[gnu::always_inline]] inline bool onlyRepeats(const std::int32_t* cells,
                                               const std::int32_t* above) {
  const std::int32_t* const left = cells - 1;
  std::int32_t repeats = -1;
  for (std::size_t k = 0; k < blockCells; ++k) {
    repeats &= -static_cast<std::int32_t>(cells[k] == left[k]) |
               -static_cast<std::int32_t>(cells[k] == above[k]);
  }
  return repeats == -1;
}

// The starts of [cells, cells + blockCells), none where every cell repeats its left or up
// neighbour: the form that every compiler vectorises.
[[gnu::always_inline]] inline std::uint32_t startsOfBlockByLoop(const std::int32_t* cells,
                                                                const std::int32_t* above) {
  return onlyRepeats(cells, above) ? 0 : startsOfBlock(cells, above);
}

#else
// The same with SSE2, four cells a vector. Built from the loops above, GCC kept the cheap
// check's sixteen compares live into the mask of starts, which SSE2's sixteen registers cannot
// hold, and stored eleven of them to the stack in every block. Here the check itself is a
// mask, of cells that repeat a neighbour, so that the mask of starts needs only it and a
// compare of the cells with 0: against 69b5312's count, noise 0.9 at 4096² went from 1.31x
// the time to 0.99x, the rendered page from 1.23x to 1.08x (on top of 0c4b5cc).

// Four cells that equal their left or their up neighbour, as lanes of all ones.
[[gnu::always_inline]] inline __m128i repeatsOfFour(const std::int32_t* cells,
                                                    const std::int32_t* above) {
  const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
  const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells - 1));
  const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above));
  return _mm_or_si128(_mm_cmpeq_epi32(four, left), _mm_cmpeq_epi32(four, up));
}

// Four cells that hold background, as lanes of all ones.
[[gnu::always_inline]] inline __m128i backgroundOfFour(const std::int32_t* cells) {
  return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells)),
                         _mm_setzero_si128());
}

// Sixteen lanes of all ones or zeros, in order, as sixteen bits: packs keep all ones and zeros.
[[gnu::always_inline]] inline std::uint32_t bitsOfLanes(__m128i first, __m128i second,
                                                        __m128i third, __m128i fourth) {
  const __m128i low = _mm_packs_epi32(first, second);
  const __m128i high = _mm_packs_epi32(third, fourth);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}

// The bits of 32 cells from `cells`, by `lanesOf` four cells at a time.
template <typename LanesOf>
[[gnu::always_inline]] inline std::uint32_t bitsOfBlock(const LanesOf& lanesOf) {
  static_assert(blockCells == 32);
  const std::uint32_t low = bitsOfLanes(lanesOf(0), lanesOf(4), lanesOf(8), lanesOf(12));
  const std::uint32_t high = bitsOfLanes(lanesOf(16), lanesOf(20), lanesOf(24), lanesOf(28));
  return low | high << 16;
}

[[gnu::always_inline]] inline std::uint32_t startsOfBlockSse2(const std::int32_t* cells,
                                                              const std::int32_t* above) {
  const std::uint32_t repeats =
      bitsOfBlock([=](std::size_t k) { return repeatsOfFour(cells + k, above + k); });
  if (repeats == ~std::uint32_t{0}) {
    return 0;
  }
  return ~(repeats | bitsOfBlock([=](std::size_t k) { return backgroundOfFour(cells + k); }));
}
#endif

#ifdef BLOBCOUNT_TARGETS
// Eight cells as lanes that are zero where a cell equals its left or its up neighbour or holds
// background: the least of the cell and its differences from them, unsigned.
__attribute__((target("avx2"))) inline __m256i startsOfEight(const std::int32_t* cells,
                                                             const std::int32_t* above) {
  const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells));
  const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells - 1));
  const __m256i up = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above));
  return _mm256_min_epu32(
      eight, _mm256_min_epu32(_mm256_xor_si256(eight, left), _mm256_xor_si256(eight, up)));
}

// Eight lanes, in order, as eight bits: set where the lane is not zero.
__attribute__((target("avx2"))) inline std::uint32_t bitsOfEight(__m256i lanes) {
  const __m256i zero = _mm256_cmpeq_epi32(lanes, _mm256_setzero_si256());
  return ~static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(zero))) & 0xffu;
}

// The starts of a block with AVX2. Background counts as a repeat in the test itself, so that
// a region's edge against background no longer fails it: on the map 29 % of blocks failed the
// loops' test, at random, where 17 % hold a start. The lanes are tested for all zeros in one
// instruction, where GCC reduced the loops' lanes in seven, and the mask comes from movemask.
// Against the loops (on top of f8fa35d): the map at 2048² takes 0.80x the instructions and
// 0.58x the mispredictions under callgrind, the rendered page 0.92x, solid and camera 0.90x.
__attribute__((target("avx2"))) inline std::uint32_t startsOfBlockAvx2(const std::int32_t* cells,
                                                                       const std::int32_t* above) {
  static_assert(blockCells == 32);
  const __m256i first = startsOfEight(cells, above);
  const __m256i second = startsOfEight(cells + 8, above + 8);
  const __m256i third = startsOfEight(cells + 16, above + 16);
  const __m256i fourth = startsOfEight(cells + 24, above + 24);
  const __m256i any =
      _mm256_or_si256(_mm256_or_si256(first, second), _mm256_or_si256(third, fourth));
  if (_mm256_testz_si256(any, any) != 0) {
    return 0;
  }
  return bitsOfEight(first) | bitsOfEight(second) << 8 | bitsOfEight(third) << 16 |
         bitsOfEight(fourth) << 24;
}
#endif

// The starts after the first `first` of them. Bits cleared one by one, as without a
// population count instruction std::popcount is a library call.
std::uint32_t startsPast(std::uint32_t starts, int first) {
  for (int k = 0; k < first; ++k) {
    starts &= starts - 1;
  }
  return starts;
}

// Marks the starts of a block that holds one or two: its first and its last, the same start
// where there is one, so that no branch asks how many. A loop that ended at one start or at
// two mispredicted where blocks of each come mixed, as in a rendered page of text: there it
// took 1.21x the time and 1.23x the mispredictions under callgrind, in the SSE2 form, and the
// AVX2 form 1.16x the time (on top of 0c4b5cc).
[[gnu::always_inline]] inline void markFirstAndLastStart(const std::int32_t* cells,
                                                         std::uint32_t starts, Table& table,
                                                         SeenLabels& seen) {
  static_assert(fewStarts == 2);
  markLabel(cells[std::countr_zero(starts)], table, seen);
  markLabel(cells[blockCells - 1 - static_cast<std::size_t>(std::countl_zero(starts))], table,
            seen);
}

// Marks the starts of cells[from, to) one by one; the up neighbours are above[0, withAbove),
// and cells past them have none.
void markStartsOneByOne(const std::int32_t* cells, const std::int32_t* above, std::size_t withAbove,
                        std::size_t from, std::size_t to, Table& table, SeenLabels& seen) {
  for (std::size_t j = from; j < to; ++j) {
    const std::int32_t cell = cells[j];
    const bool repeatsLeft = j > 0 && cell == cells[j - 1];
    const bool repeatsUp = j < withAbove && cell == above[j];
    if (cell != 0 && !repeatsLeft && !repeatsUp) {
      markLabel(cell, table, seen);
    }
  }
}

// Marks the starts of a row, the way `busy` says, and tells whether the next row is busy. The
// last block may overlap the one before it, as a label marked twice stays marked, so that only
// the first cell and the cells past the row above go one by one. `startsOf` gives a block's
// starts.
template <auto startsOf>
[[gnu::always_inline]] inline bool markStartsOfRow(const std::vector<std::int32_t>& row,
                                                   const std::vector<std::int32_t>* above,
                                                   bool busy, SeenLabels& seen) {
  const std::int32_t* const cells = row.data();
  const std::size_t withAbove = above != nullptr ? std::min(above->size(), row.size()) : 0;
  const std::int32_t* const aboveCells = withAbove != 0 ? above->data() : nullptr;
  Table table = tableOf(seen);
  const int mostStartsOneByOne = busy ? 0 : fewStarts;
  std::size_t checked = 0;
  std::size_t busyBlocks = 0;
  std::size_t j = std::min<std::size_t>(1, row.size());
  markStartsOneByOne(cells, aboveCells, withAbove, 0, j, table, seen);
  if (withAbove > blockCells) {
    std::size_t stretch = 0;
    while (j < withAbove) {
      const std::size_t block = std::min(j, withAbove - blockCells);
      ++checked;
      std::uint32_t starts = startsOf(cells + block, aboveCells + block);
      if (startsPast(starts, mostStartsOneByOne) == 0) {
        if (starts != 0) {
          markFirstAndLastStart(cells + block, starts, table, seen);
        }
        stretch = 0;
        j = block + blockCells;
      } else {
        ++busyBlocks;
        const std::size_t to = std::min(block + (stretch + 1) * blockCells, withAbove);
        markEveryCell(cells + block, cells + to, table, seen);
        stretch = std::min(2 * stretch + 1, mostUncheckedBlocks);
        j = to;
      }
    }
  }
  markStartsOneByOne(cells, aboveCells, withAbove, j, row.size(), table, seen);
  return 2 * busyBlocks > checked;
}

// Every row, each the way the row before says.
template <auto startsOf>
[[gnu::always_inline]] inline void markStartsOfRows(const Image& image, SeenLabels& seen) {
  const std::vector<std::int32_t>* above = nullptr;
  bool busy = false;
  for (const auto& row : image) {
    busy = markStartsOfRow<startsOf>(row, above, busy, seen);
    above = &row;
  }
}

// The kernel, in its form for any processor: with SSE2's own masks where it has them.
[[gnu::always_inline]] inline void markStartsOfImage(const Image& image, SeenLabels& seen) {
#ifdef BLOBCOUNT_SSE2
  markStartsOfRows<startsOfBlockSse2>(image, seen);
#else
  markStartsOfRows<startsOfBlockByLoop>(image, seen);
#endif
}

}  // namespace

#ifdef BLOBCOUNT_TARGETS
// The AVX2 form takes its own test and masks, above.
template <>
struct KernelFor<markStartsOfImage, InstructionSet::avx2> {
  __attribute__((target("avx2"))) static void run(const Image& image, SeenLabels& seen) {
    markStartsOfRows<startsOfBlockAvx2>(image, seen);
  }
};
#endif

std::int32_t countObjects(const Image& image) {
  SeenLabels seen{cellCount(image), {}, {}};
  // With a 64-bit address space the table is reserved for every label up to the number of cells
  // at once, so it is never copied and only what the labels reach is touched: a checkerboard at
  // 4096² peaks at 1.14x the image's memory (measured at 02eb801), where the table grown step by
  // step took 1.27x with its old copies (at 1c2cb95, on huge pages). A 32-bit process has no
  // room for that reserve on a large image, so there the table grows as larger labels appear.
  if constexpr (sizeof(std::size_t) >= sizeof(std::uint64_t)) {
    seen.marks.reserve(seen.largestPlainLabel + 1);
  }
  // The scan is also built for AVX2 and picked at the first call where the processor has it:
  // eight cells a vector step where SSE2 takes four. Solid and page at 4096² take 0.85-0.87x the
  // time of the SSE2 form, solid at 2048² 0.64x (medians of 5 rounds in turns, the SSE2 form
  // chosen by hiding AVX2 through glibc's tunable, at d36bca5). The SSE2 form itself,
  // which Windows and processors without AVX2 run, builds its masks with SSE2's packs: against
  // 69b5312's count, medians of 7 rounds in turns at 4096² (on top of 0c4b5cc), pictures take
  // 0.62-0.95x the time (the rendered page 0.89x, the map 0.80x), noise and the checkerboard
  // 0.68-0.92x, solid, snake, spiral and comb 0.93-0.99x.
  runFastest<markStartsOfImage, InstructionSet::avx2>(image, seen);
  // Background is no label; busy rows mark it along with the rest so as to need no test.
  if (!seen.marks.empty()) {
    seen.marks[0] = 0;
  }
  const std::size_t uniqueLabels =
      std::accumulate(seen.marks.begin(), seen.marks.end(), std::size_t{0});
  return static_cast<std::int32_t>(uniqueLabels + seen.others.size());
}
