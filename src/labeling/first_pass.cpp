// One raster scan; each foreground cell reads only two cells that already hold their labels:
//
//   . U .      U = the cell above (none where the row above is shorter),
//   L x        L = the cell to the left, x = the cell being labelled.
//
// A cell takes min(U or else the next new label, L), an absent L counting as infinity: L, when
// present, is a label already handed out and so below the next new one. Labels are handled
// minus one, as unsigned, so that an absent neighbour (0) becomes the largest value and never
// wins a minimum.
//
// Rows are labelled in one of three ways, whichever is cheaper. A row of few, long runs (the
// strokes and background of pictures) goes by the runs of its mask of foreground bits, which
// also tells how many runs it has (see first_pass_bit_runs.h). Any other row starts run by run:
// inside a run only its first cell can take a new label, and the label only ever falls to a
// smaller U, so most of a run is a plain fill. Once its runs prove short, the row goes on by
// blocks of cells, until a block of background sends it back to runs (the long gaps of a line of
// text), and three kinds of block that structured images are made of skip the per-cell work:
//
// - Foreground exactly where the row above is: every run lies under a run above, whose labels
//   never rise from left to right, so each cell takes its U and the block, with the stretch
//   that goes on like it, is a copy of the row above. Only a run that enters from the left takes
//   min(L, U) until its first gap. (Combs 0.48x the time, spirals 0.71x, at 1c5de86.)
// - No foreground cell with a foreground U or L: every foreground cell takes a new label.
//   (Checkerboards and scattered dots 0.73x, at 1c5de86.)
// - Foreground throughout, with nothing foreground above: the run entering from the left goes
//   on, or one new label starts. (A spiral's arms crossing rows of short runs 0.80x, combs and
//   snakes 0.9x, at a88334f.)
//
// Other blocks (noise) go through a scan without branches, since which neighbours are present is
// unpredictable there; looking for the kinds costs them about 1.6 % (see mostUnseenBlocks).

#include <algorithm>
#include <array>
#include <cstring>

#include "byte_order.h"
#include "first_pass_bit_runs.h"
#include "first_pass_labels.h"
#include "first_pass_steps.h"
#include "kernels.h"
#include "labeling.h"

namespace {

using Row = std::vector<std::int32_t>;

// Cells of a run and the gap before it from which labelling run by run beats the branch-free
// scan: each run costs about two mispredicted branches, worth some 16 cells of the scan at
// 970a200. With the scan eight cells at a time (efe7eeb), 24 and 32 were no faster on page,
// text, comb or spiral.
constexpr std::size_t longRun = 16;

// Short runs, each with the gap before it under longRun cells, that a row may take one after
// another before it goes on by blocks.
constexpr std::size_t shortRunsAllowed = 2;

// Cells that labelCells prepares at a time, in buffers that stay in the first-level cache. The
// running count of new labels is kept in one byte a cell, so it must stay below 256.
constexpr std::size_t chunkCells = firstPassChunkCells;
static_assert(chunkCells % 8 == 0 && chunkCells < 256);

struct Chunk {
  std::uint8_t newLabels[chunkCells];  // 1 where a cell takes a new label, then running sums
  std::uint32_t upOrNew[chunkCells];   // absent for a background cell
};

// Turns marks[0, n) of 0 and 1 into their running sums, in place; the bytes up to the next
// multiple of 8 must be 0. Returns the sum of all. Eight bytes at a time: multiplying by
// 0x0101...01 adds each byte into every byte above it, so the word's lowest byte must be the
// first: 1.1 instructions a cell instead of 3 for the plain sum (at 0b8731e).
std::uint32_t runningCount(std::uint8_t* marks, std::size_t n) {
  constexpr std::uint64_t everyByte = 0x0101010101010101u;
  std::uint64_t carried = 0;
  for (std::size_t j = 0; j < n; j += 8) {
    const std::uint64_t eight = littleEndianWord(marks + j) * everyByte + carried;
    storeLittleEndianWord(marks + j, eight);
    carried = (eight >> 56) * everyByte;
  }
  return static_cast<std::uint32_t>(carried & 0xffu);
}

// The label a cell takes from its prepared upOrNew and the label to its left.
std::uint32_t chained(std::uint32_t upOrNew, std::uint32_t left) {
  return upOrNew == absent ? absent : std::min(upOrNew, left);
}

// The chain of left labels over a prepared chunk, c[from, n), one cell after another; returns
// the last label.
std::uint32_t chainCells(const Chunk& chunk, std::size_t from, std::size_t n, std::int32_t* c,
                         std::uint32_t left) {
  for (std::size_t j = from; j < n; ++j) {
    left = chained(chunk.upOrNew[j], left);
    c[j] = labelOf(left);
  }
  return left;
}

#ifndef BLOBCOUNT_VECTORS
// chainCells over a whole chunk. The chain costs 3 cycles a cell, too long for the out-of-order
// core to hide behind the preparation, so the chunk runs as two halves side by side, the second
// starting with no left label. The run that crosses into the second half then takes the first
// half's last label where it is smaller. Noise 0.3 and 0.5 took 0.87-0.90x the time, for 0.4
// instructions a cell more (at 5d15b99).
std::uint32_t chainHalves(const Chunk& chunk, std::int32_t* c, std::uint32_t left) {
  constexpr std::size_t half = chunkCells / 2;
  std::uint32_t secondLeft = absent;
  // Unrolled twice, the loop costs half an instruction a cell less.
#pragma GCC unroll 2
  for (std::size_t j = 0; j < half; ++j) {
    left = chained(chunk.upOrNew[j], left);
    c[j] = labelOf(left);
    secondLeft = chained(chunk.upOrNew[half + j], secondLeft);
    c[half + j] = labelOf(secondLeft);
  }
  std::size_t j = half;
  for (; j < chunkCells && chunk.upOrNew[j] != absent; ++j) {
    c[j] = labelOf(std::min(minusOne(c[j]), left));
  }
  return j == chunkCells ? std::min(secondLeft, left) : secondLeft;
}
#endif

// Labels row[from, to) branch-free, from >= 1 (the first run of a row is labelled by labelRuns);
// `above` holds its up neighbours, or is null for none.
//
// A cell takes min(upOrNew, left), and only its left label depends on the cell before, so the
// rest is worked out first for a chunk of cells, in loops that vectorise: which cells take a new
// label, which label that is, and upOrNew. What is left is a minimum carried along each run.
[[gnu::always_inline]] inline void scanCells(Row& row, const std::int32_t* above, std::size_t from,
                                             std::size_t to, std::uint32_t& nextLabel) {
  static constexpr std::int32_t nothingAbove[chunkCells] = {};
  std::int32_t* const cells = row.data();
  std::uint32_t left = minusOne(cells[from - 1]);
  Chunk chunk;
  for (; from < to; from += chunkCells) {
    const std::size_t n = std::min(chunkCells, to - from);
    std::int32_t* const c = cells + from;
    const std::int32_t* const up = above != nullptr ? above + from : nothingAbove;
    const std::int32_t* const before = c - 1;  // c[j - 1] would wrap the unsigned index at j = 0
    for (std::size_t j = 0; j < n; ++j) {
      chunk.newLabels[j] = static_cast<std::uint8_t>((c[j] != 0) & (up[j] == 0) & (before[j] == 0));
    }
    std::fill(chunk.newLabels + n, chunk.newLabels + chunkCells, std::uint8_t{0});
    const std::uint32_t handedOut = runningCount(chunk.newLabels, n);
    // A cell with no foreground U takes the latest label handed out, counting its own if it takes
    // a new one. If it does not, it has a foreground L, whose label is no larger.
    const std::uint32_t latestBefore = nextLabel - 2u;
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint32_t background = c[j] == 0 ? absent : 0u;
      const std::uint32_t latest = latestBefore + chunk.newLabels[j];
      chunk.upOrNew[j] = (up[j] != 0 ? minusOne(up[j]) : latest) | background;
    }
    nextLabel += handedOut;
    std::size_t j = 0;
#ifdef BLOBCOUNT_VECTORS
    // Eight cells at a time, as the complements of their minus-one labels: larger is a smaller
    // label and background is 0, so that a shift brings in no label. The maximum over each run
    // within the eight takes three steps, each over twice the cells of the one before, and only
    // the carry from the cells to the left is serial: one and, one maximum and one broadcast.
    // Against the two halves of chainCells (with the row going back to runs at background):
    // noise 0.5 at 2048² 0.80x the time, noise 0.3 at 4096² 0.91x, page at 2048² 0.80x, text at
    // 4096² 0.88x (efe7eeb against 9751321).
    using Lanes = std::uint32_t __attribute__((vector_size(32)));
    constexpr std::size_t lanes = sizeof(Lanes) / sizeof(std::uint32_t);
    static_assert(chunkCells % lanes == 0);
    const Lanes none{};
    Lanes carried = none + ~left;
    for (; j + lanes <= n; j += lanes) {
      Lanes y;
      std::memcpy(&y, chunk.upOrNew + j, sizeof y);
      y = ~y;
      // Lanes where a background cell lies within one, two, four and all the lanes to the left.
      Lanes gaps = reinterpret_cast<Lanes>(y == none);
      gaps |= __builtin_shufflevector(none, gaps, 0, 8, 9, 10, 11, 12, 13, 14);
      Lanes shifted = __builtin_shufflevector(none, y, 0, 8, 9, 10, 11, 12, 13, 14) & ~gaps;
      y = y > shifted ? y : shifted;
      gaps |= __builtin_shufflevector(none, gaps, 0, 8, 9, 10, 11, 12, 13, 14);
      shifted = __builtin_shufflevector(none, y, 0, 0, 8, 9, 10, 11, 12, 13) & ~gaps;
      y = y > shifted ? y : shifted;
      gaps |= __builtin_shufflevector(none, gaps, 0, 0, 8, 9, 10, 11, 12, 13);
      shifted = __builtin_shufflevector(none, y, 0, 0, 0, 0, 8, 9, 10, 11) & ~gaps;
      y = y > shifted ? y : shifted;
      gaps |= __builtin_shufflevector(none, gaps, 0, 0, 0, 0, 8, 9, 10, 11);
      shifted = carried & ~gaps;
      y = y > shifted ? y : shifted;
      carried = __builtin_shufflevector(y, y, 7, 7, 7, 7, 7, 7, 7, 7);
      const Lanes labels = -y;
      std::memcpy(c + j, &labels, sizeof labels);
    }
    left = ~carried[0];
#else
    if (n == chunkCells) {
      left = chainHalves(chunk, c, left);
      continue;
    }
#endif
    left = chainCells(chunk, j, n, c, left);
  }
}

// Most calls, between blocks of the other kinds, have no cells: they return here, not through
// the choice of form.
void labelCells(Row& row, const std::int32_t* above, std::size_t from, std::size_t to,
                std::uint32_t& nextLabel) {
  if (from < to) {
    runFastest<scanCells, InstructionSet::avx2, InstructionSet::sse41>(row, above, from, to,
                                                                       nextLabel);
  }
}

// Cells classified at a time: long enough that the tests vectorise and the cost of a block (its
// classification and branches) spreads over many cells, short enough that one odd cell (a
// comb's new tooth) sends few cells down the slow path. At 2048², 32 cells against 16 took
// combs 0.75-0.85x the time, spirals 0.91x and checkerboards 1.02x; 64 cells lost on every
// family (at eb42480).
constexpr std::size_t blockCells = firstPassBlockCells;

enum class Block { background, copiesAbove, onlyNewLabels, runUnderBackground, mixed };

// Which of the five ways labels the cells [from, from + blockCells), from >= 1; the cells to
// their left are labelled already. Bitwise, so that the loop vectorises.
Block classify(const std::int32_t* cells, const std::int32_t* above, std::size_t from) {
  // Masks of all ones or zeros, which the compiler keeps in vector registers.
  std::int32_t differsFromAbove = 0;
  std::int32_t touches = 0;
  std::int32_t backgroundOrUp = 0;
  std::int32_t anyForeground = 0;
  for (std::size_t j = from; j < from + blockCells; ++j) {
    const std::int32_t foreground = -static_cast<std::int32_t>(cells[j] != 0);
    const std::int32_t up = -static_cast<std::int32_t>(above[j] != 0);
    const std::int32_t left = -static_cast<std::int32_t>(cells[j - 1] != 0);
    differsFromAbove |= foreground ^ up;
    touches |= foreground & (up | left);
    backgroundOrUp |= ~foreground | up;
    anyForeground |= foreground;
  }
  if (anyForeground == 0) {
    return Block::background;
  }
  if (differsFromAbove == 0) {
    return Block::copiesAbove;
  }
  if (touches == 0) {
    return Block::onlyNewLabels;
  }
  return backgroundOrUp == 0 ? Block::runUnderBackground : Block::mixed;
}

// The first index k in [from, to) that meets `found(k)`, or `to`. 32 indices are tested at a time
// without branches, so that a long stretch costs a vectorised sweep. (GCC unrolls a test of 16
// in full and leaves it scalar: solids took 12.7 instructions a cell instead of 8.6, at
// beda0f4.)
template <typename Predicate>
std::size_t findIndex(std::size_t from, std::size_t to, Predicate found) {
  constexpr std::size_t stride = firstPassSweepCells;
  for (; from + stride <= to; from += stride) {
    unsigned any = 0;
    for (std::size_t k = 0; k < stride; ++k) {
      any |= static_cast<unsigned>(found(from + k));
    }
    if (any != 0) {
      break;
    }
  }
  while (from < to && !found(from)) {
    ++from;
  }
  return from;
}

// Copies above[from, to) into the row, then fixes the run that enters from the left, for as long
// as its label is below the one above.
void copyAbove(std::int32_t* cells, const std::int32_t* above, std::size_t from, std::size_t to) {
  const std::int32_t enteringLabel = cells[from - 1];
  std::copy(above + from, above + to, cells + from);
  if (enteringLabel != 0) {
    for (std::size_t j = from; j < to && cells[j] > enteringLabel; ++j) {
      cells[j] = enteringLabel;
    }
  }
}

// The labels are a running count of the foreground cells. The chain `next += foreground` costs a
// cycle a cell; with SSE2 the block's own count is a prefix sum four cells a vector, which does
// not wait for the labels handed out before it, and the chain from block to block is one add.
// (Checkerboards at 2048² 0.76x the time, at 56fb810; GCC leaves a count in bytes scalar.)
void handOutNewLabels(std::int32_t* cells, std::size_t from, std::uint32_t& nextLabel) {
#ifdef BLOBCOUNT_SSE2
  static_assert(blockCells % 4 == 0);
  constexpr std::size_t vectors = blockCells / 4;
  const __m128i zero = _mm_setzero_si128();
  __m128i background[vectors];
  __m128i count[vectors];
  __m128i countBefore = zero;
  for (std::size_t v = 0; v < vectors; ++v) {
    const auto* const four = reinterpret_cast<const __m128i*>(cells + from + 4 * v);
    background[v] = _mm_cmpeq_epi32(_mm_loadu_si128(four), zero);
    __m128i c = _mm_andnot_si128(background[v], _mm_set1_epi32(1));
    c = _mm_add_epi32(c, _mm_slli_si128(c, 4));
    c = _mm_add_epi32(c, _mm_slli_si128(c, 8));
    count[v] = _mm_add_epi32(c, countBefore);
    countBefore = _mm_shuffle_epi32(count[v], 0xff);
  }
  const __m128i latest = _mm_set1_epi32(static_cast<std::int32_t>(nextLabel - 1u));
  for (std::size_t v = 0; v < vectors; ++v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + from + 4 * v),
                     _mm_andnot_si128(background[v], _mm_add_epi32(latest, count[v])));
  }
  nextLabel += static_cast<std::uint32_t>(_mm_cvtsi128_si32(countBefore));
#else
  // A local: the stores to the cells may alias a count kept through the reference, which would
  // then be stored and loaded again at every cell.
  std::uint32_t next = nextLabel;
  for (std::size_t j = from; j < from + blockCells; ++j) {
    const auto foreground = static_cast<std::uint32_t>(cells[j] != 0);
    cells[j] = static_cast<std::int32_t>(next & (0u - foreground));
    next += foreground;
  }
  nextLabel = next;
#endif
}

// Every cell takes the label of the run entering from the left, or one new label.
void continueRun(std::int32_t* cells, std::size_t from, std::uint32_t& nextLabel) {
  std::int32_t label = cells[from - 1];
  if (label == 0) {
    label = static_cast<std::int32_t>(nextLabel++);
  }
  std::fill_n(cells + from, blockCells, label);
}

// Blocks taken as mixed unseen after a mixed block, at most. Classifying cost about a quarter
// of the branch-free scan (at 10b4dcb), so on noise, where nearly every block is mixed, the
// unseen stretch doubles after each mixed block (1, 3, 7, 15): noise pays for one block in
// sixteen.
constexpr std::size_t mostUnseenBlocks = 15;

// Labels the cells under the row above, row[from, withAbove), block by block, from >= 1; the
// cells before `from` are labelled already. Mixed blocks in a row are gathered into one stretch of
// the branch-free scan. Stops at a block of background, whose start it returns, or at withAbove.
//
// Each block is classified before the block to its left is labelled: classify reads the cell
// before the block in the same vector as the block's first cells, and a load that overlaps the
// stores just made to that cell only in part waits until they reach the cache (no store
// forwarding). Looking one block ahead took checkerboards at 2048² 0.81x the time, spirals 0.82x
// and combs 0.89x (at 56fb810).
std::size_t labelBlocks(Row& row, const std::int32_t* above, std::size_t from,
                        std::size_t withAbove, std::uint32_t& nextLabel) {
  std::int32_t* const cells = row.data();
  std::size_t mixedFrom = from;
  std::size_t unseenAfterMixed = 0;
  // The last cells may not fill a block.
  std::size_t j = from;
  Block block = j + blockCells <= withAbove ? classify(cells, above, j) : Block::mixed;
  while (j + blockCells <= withAbove) {
    if (block == Block::mixed) {
      unseenAfterMixed = std::min(2 * unseenAfterMixed + 1, mostUnseenBlocks);
      j += (unseenAfterMixed + 1) * blockCells;
      if (j + blockCells <= withAbove) {
        block = classify(cells, above, j);
      }
      continue;
    }
    if (block == Block::background) {
      labelCells(row, above, mixedFrom, j, nextLabel);
      return j;
    }
    unseenAfterMixed = 0;
    const Block current = block;
    // A block that copies the row above goes on for as long as the row does: one sweep that
    // compares and one copy, where each block took a classification and its branches: spirals
    // at 4096² 0.91x the time (at b291865).
    const std::size_t end = current == Block::copiesAbove
                                ? findIndex(j + blockCells, withAbove,
                                            [cells, above](std::size_t k) {
                                              return (cells[k] != 0) != (above[k] != 0);
                                            })
                                : j + blockCells;
    if (end + blockCells <= withAbove) {
      block = classify(cells, above, end);
    }
    labelCells(row, above, mixedFrom, j, nextLabel);
    switch (current) {
      case Block::copiesAbove:
        copyAbove(cells, above, j, end);
        break;
      case Block::onlyNewLabels:
        handOutNewLabels(cells, j, nextLabel);
        break;
      case Block::runUnderBackground:
        continueRun(cells, j, nextLabel);
        break;
      case Block::background:
      case Block::mixed:
        break;  // taken above
    }
    j = end;
    mixedFrom = j;
  }
  labelCells(row, above, mixedFrom, withAbove, nextLabel);
  return withAbove;
}

// Labels the run that starts at row[first] and returns its end. Under the row above, 32 cells at
// a time are tested at once (all foreground, no U below the label) and filled, so a run costs
// one sweep over its cells and the cells above, where finding its end, then a lower label above,
// then filling took three: at 4096² solids 0.71x the time, snakes 0.67x (at 87f1928).
std::size_t labelRun(Row& row, const std::int32_t* above, std::size_t first, std::size_t withAbove,
                     std::uint32_t& nextLabel) {
  constexpr std::size_t stride = firstPassSweepCells;
  std::int32_t* const cells = row.data();
  std::uint32_t label = first < withAbove ? minusOne(above[first]) : absent;
  if (label == absent) {
    label = nextLabel - 1u;
    ++nextLabel;
  }
  std::size_t j = first;
  while (j < withAbove) {
    if (j + stride <= withAbove) {
      unsigned stops = 0;
      for (std::size_t k = 0; k < stride; ++k) {
        stops |= static_cast<unsigned>(cells[j + k] == 0) |
                 static_cast<unsigned>(minusOne(above[j + k]) < label);
      }
      if (stops == 0) {
        std::fill_n(cells + j, stride, labelOf(label));
        j += stride;
        continue;
      }
    }
    // The run ends or a lower label comes from above within these cells.
    for (const std::size_t until = std::min(j + stride, withAbove); j < until; ++j) {
      if (cells[j] == 0) {
        return j;
      }
      label = std::min(label, minusOne(above[j]));
      cells[j] = labelOf(label);
    }
  }
  const std::size_t end =
      findIndex(j, row.size(), [cells](std::size_t k) { return cells[k] == 0; });
  std::fill(cells + j, cells + end, labelOf(label));
  return end;
}

// Labels row[from, end) run by run and returns `end`: the whole row, or the end of the run after
// which the runs have turned short (row[end] is background then); row[from] is background or
// the row's first cell. Short is counted from run to run, not over the row so far, so that a long
// gap (the background left of a comb's teeth) does not keep a row of short runs going run by run:
// combs at 4096² 0.86x the time, combs of 1500 rows of 6000 0.53x (at 643a8b6).
//
// Deciding on the way as the row goes, rather than counting its runs first, saves a pass over
// the row: at 4096² solids 0.80x the time, snakes 0.62x, checkerboards 0.75x, noise 0.91x (at
// 5152e13).
std::size_t labelRuns(Row& row, const std::int32_t* above, std::size_t from, std::size_t withAbove,
                      std::uint32_t& nextLabel) {
  const std::int32_t* const cells = row.data();
  std::size_t j = from;
  std::size_t shortRuns = 0;
  for (;;) {
    const std::size_t gapFrom = j;
    const std::size_t first =
        findIndex(j, row.size(), [cells](std::size_t k) { return cells[k] != 0; });
    if (first == row.size()) {
      return first;
    }
    j = labelRun(row, above, first, withAbove, nextLabel);
    shortRuns = j - gapFrom < longRun ? shortRuns + 1 : 0;
    if (shortRuns > shortRunsAllowed) {
      return j;
    }
  }
}

// Labels a row by runs and by blocks, choosing as it goes.
void labelByRunsAndBlocks(Row& row, const std::int32_t* above, std::size_t withAbove,
                          std::uint32_t& nextLabel) {
  std::size_t j = 0;
  while (j < row.size()) {
    j = labelRuns(row, above, j, withAbove, nextLabel);
    if (j < withAbove) {
      j = labelBlocks(row, above, j, withAbove, nextLabel);
    }
    if (j >= withAbove) {
      labelCells(row, nullptr, j, row.size(), nextLabel);
      break;
    }
  }
}

// A row goes by bit runs where its runs and gaps average at least twice this many cells: at 5,
// rows of noise 0.9 (runs of about ten) took 1.14x the instructions, page 0.95x (callgrind at
// 2048², on 69b5312).
constexpr std::size_t cellsPerEdge = 6;

// Rows labelled by runs and blocks without a mask after a row of short runs, at most: the
// unmasked stretch doubles after each such row (1, 3, 7, 15), as the rows of noise and
// checkerboards follow one another. Masking every row took noise 0.5 1.06x the instructions,
// checkerboards 1.04x, combs 1.15x (callgrind at 2048², on 69b5312).
constexpr std::size_t mostUnmaskedRows = 15;

// Rows of at most this many cells, under a row of at most as many, may go by bit runs: the masks
// of both then fit 4 KiB on the stack, so the pass allocates nothing. Longer rows go by runs and
// blocks.
constexpr std::size_t mostMaskedCells = std::size_t{1} << 14;

}  // namespace

void firstPass(Image& image) {
  // The masks of the row and of the row above.
  std::array<std::uint64_t, 2 * maskWords(mostMaskedCells)> masks;
  std::uint64_t* mask = masks.data();
  std::uint64_t* aboveMask = mask + maskWords(mostMaskedCells);
  bool aboveMasked = false;
  std::size_t unmaskedAfterShortRuns = 0;
  std::size_t unmaskedLeft = 0;
  std::uint32_t nextLabel = 1;
  const Row* above = nullptr;
  for (auto& row : image) {
    const std::size_t withAbove = above != nullptr ? std::min(above->size(), row.size()) : 0;
    const std::int32_t* const aboveCells = withAbove != 0 ? above->data() : nullptr;
    const bool fits =
        row.size() <= mostMaskedCells && (above == nullptr || above->size() <= mostMaskedCells);
    const bool masked = fits && unmaskedLeft == 0;
    if (masked && foregroundMask(row, mask) * cellsPerEdge <= row.size()) {
      if (withAbove != 0 && !aboveMasked) {
        foregroundMask(*above, aboveMask);
      }
      labelBitRuns(row, mask, aboveCells, aboveMask, withAbove, nextLabel);
      unmaskedAfterShortRuns = 0;
    } else {
      labelByRunsAndBlocks(row, aboveCells, withAbove, nextLabel);
      if (masked) {
        unmaskedAfterShortRuns = std::min(2 * unmaskedAfterShortRuns + 1, mostUnmaskedRows);
        unmaskedLeft = unmaskedAfterShortRuns;
      } else if (unmaskedLeft > 0) {
        --unmaskedLeft;
      }
    }
    std::swap(mask, aboveMask);
    aboveMasked = masked;
    above = &row;
  }
}
