// Union-find over labels instead of propagating labels cell by cell, which is not linear: every
// pair of side neighbours with different labels merges their classes, and the smaller label is
// always the root. So a class's root is its smallest label, parent[k] <= k holds throughout, and
// one forward sweep over the table turns every entry into its root before the cells are
// rewritten with one lookup each.
//
// Only the cell above and the cell to the left are read: each pair of side neighbours is met
// once, from its lower or its right cell. After the first pass they differ only where a cell
// saw two labels, so the scan flags such pairs a block at a time, without branches, and
// merges only in the blocks that hold one.
//
// The table reaches only as far as the largest label that merged: a label past its end is its
// own root, so labels that never merge take no entries.
//
// Merging labels is merging regions where no label lies in two regions, as in every map the
// first pass leaves; a map that gives one label to two regions has them joined.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <new>
#include <numeric>

#include "byte_order.h"
#include "kernels.h"
#include "labeling.h"
#include "platform.h"

#ifdef BLOBCOUNT_TARGETS
#include <immintrin.h>
#endif

namespace {

// The row scan and the rewrite are also built for AVX2 and picked at the first call where the
// processor has it: eight cells a vector step, and a maximum in one instruction, where the
// portable build's 16-byte steps need four. It takes 3.1 instructions a cell instead of 8.9 on
// solid images, and the pass 0.55 of the time there, 0.7 on snakes, 0.85 on noise (4096 by
// 4096, at 233af6a). Only where kernels.h builds such forms; elsewhere one form runs alone.

using ParentTable = std::vector<std::int32_t>;

// Cells checked at a time for a pair that must merge: long enough to vectorise the check, short
// enough that a block rarely holds one on images of long runs. The flags of a block's up and
// left pairs fill one 64-bit word.
constexpr std::size_t blockSize = 32;
static_assert(2 * blockSize <= 64, "the flags of a block's pairs fit one word");

// The most labels the first pass can give the image. It hands out a label only where the cell
// to the left is background, so at most every other cell of a row takes one: a checkerboard
// reaches the bound.
std::size_t mostFirstPassLabels(const Image& image) {
  std::size_t labels = 0;
  for (const auto& row : image) {
    labels += (row.size() + 1) / 2;
  }
  return labels;
}

// With a 64-bit address space the table is reserved for the most labels the first pass can
// give at once, so it is never copied and only what merged labels reach is touched: noise 0.3
// at 4096² peaks at 1.19x the image's memory (measured at bc69fe4, with the table on huge pages;
// 1.16x before they were asked for it, at 02eb801), where the table grown step by step took
// 1.33x with its old copies (at 1c2cb95, on huge pages). A 32-bit process has no
// room for that reserve on a large image, so there the table grows with the labels that merge.
//
// The merges touch the table in no order, a page fault at each new 4 KiB page, so it is asked
// for on huge pages: noise 0.3, 0.5 and 0.6 at 4096² have half the faults of a whole run and
// take 0.95-0.97 of its CPU time (medians of 50 whole runs, on top of d39a0f1).
void reserveForEveryFirstPassLabel(ParentTable& parent, std::size_t mostLabels) {
  if constexpr (sizeof(std::size_t) >= sizeof(std::uint64_t)) {
    parent.reserve(mostLabels + 1);
    prepareTable(parent.data(), parent.capacity() * sizeof(std::int32_t));
  }
}

// Entries the table grows by past the label that needs one: a page of them.
constexpr std::size_t labelsAhead = 1024;

// Room in the table for at least `needed` entries, and for `generous` where the heap has that
// much beside the table's present entries. Only a 32-bit process, whose image can fill most of
// its address space, grows the table at all; there a generous step that failed would end the
// run where the exact need still fits.
void makeRoom(ParentTable& parent, std::size_t needed, std::size_t generous) {
  if (needed <= parent.capacity()) {
    return;
  }
  std::size_t entries = std::clamp(generous, needed, std::max(needed, parent.max_size()));
  if (entries > needed) {
    void* const probe = ::operator new(entries * sizeof(std::int32_t), std::nothrow);
    ::operator delete(probe);
    entries = probe != nullptr ? entries : needed;
  }
  parent.reserve(entries);
}

// Makes every label up to `label` an entry of the table, each its own root; past its capacity
// the table doubles, as a vector would.
void addLabelsUpTo(ParentTable& parent, std::size_t label) {
  const std::size_t known = parent.size();
  if (known <= label) {
    makeRoom(parent, label + 1, 2 * (label + 1));
    parent.resize(label + 1);
    std::iota(parent.begin() + static_cast<std::ptrdiff_t>(known), parent.end(),
              static_cast<std::int32_t>(known));
  }
}

// Rem's union with splicing: the two paths are climbed together, always from the side whose
// parent is larger, and each entry passed is pointed at the other side's smaller parent. That
// keeps parent[k] <= k, ends at the first common entry or by linking one root under the other,
// and flattens both paths on the way without a second walk. Against finding both roots first
// and then pointing both paths at the smaller one, the pass takes 0.87 of the time on noise 0.6
// and 0.89-0.96 on noise 0.3 to 0.9. (It first seemed to cost snakes and spirals 20 %; that was
// where the rewrite loop's code happened to fall, which the rewrite below no longer depends on.)
//
// `firstMoved` is the smallest label that is no longer its own root: labels below it keep their
// values, so rows holding only such labels need no rewriting.
//
// Inline, into the scan's loop over a block's flags: the calls cost noise 0.5 and 0.6 a tenth of
// the pass (14.8 against 13.4 instructions a cell, and 0.9 of the time at 4096 by 4096).
inline void merge(ParentTable& parent, std::int32_t a, std::int32_t b, std::int32_t& firstMoved) {
  const auto larger = static_cast<std::size_t>(std::max(a, b));
  if (larger >= parent.size()) {
    // A page of labels ahead, within the table's capacity: new labels arrive in rising order,
    // so most merges skip this (noise 0.5 and 0.6: a further 10 % off the pass, at 61dc067).
    addLabelsUpTo(parent, std::max(larger, std::min(larger + labelsAhead, parent.capacity() - 1)));
  }
  std::int32_t* const parentOf = parent.data();
  for (;;) {
    const std::int32_t parentOfA = parentOf[a];
    const std::int32_t parentOfB = parentOf[b];
    if (parentOfA == parentOfB) {
      return;
    }
    if (parentOfA < parentOfB) {
      std::swap(a, b);
    }
    // Now parentOf[a] > parentOf[b].
    const std::int32_t next = parentOf[a];
    parentOf[a] = parentOf[b];
    if (next == a) {
      firstMoved = std::min(firstMoved, a);  // `a` was a root and now hangs under b's side
      return;
    }
    a = next;
  }
}

// A foreground neighbour whose label differs from the cell's. Bitwise and unsigned, so that
// the loops over it vectorise.
unsigned differs(std::int32_t neighbour, std::int32_t label) {
  return static_cast<unsigned>(neighbour != 0) & static_cast<unsigned>(neighbour != label);
}

// Merges the label of cells[j] with its differing up (where `above` is not null) and left
// neighbours.
void mergeCell(ParentTable& parent, const std::int32_t* cells, const std::int32_t* above,
               std::size_t j, std::int32_t& firstMoved) {
  const std::int32_t label = cells[j];
  if (label == 0) {
    return;
  }
  if (above != nullptr && differs(above[j], label) != 0) {
    merge(parent, above[j], label, firstMoved);
  }
  if (j > 0 && differs(cells[j - 1], label) != 0) {
    merge(parent, cells[j - 1], label, firstMoved);
  }
}

// The flags of a block, one byte a cell: 1 where the cell and its neighbour in `neighbours`
// (the row above, or the row itself one cell back) are both foreground and differ. Made of
// equalities only, each one vector step.
//
// With `skipRepeats`, not where they are the same pair as `repeats` and `repeatNeighbours` hold,
// the pair one cell back for an up pair and one row up for a left pair: that pair was met
// earlier in the scan, and merged or skipped in turn for one met before it. Where one label
// runs on beside another for many rows or cells, as along the edges of shapes in pictures, that
// leaves one merge of the pair instead of one a row or a cell: blobs at 4096² make 95 thousand
// merges instead of 1.7 million.
template <bool skipRepeats>
std::array<std::uint8_t, blockSize> mustMergeWith(const std::int32_t* block,
                                                  const std::int32_t* neighbours,
                                                  const std::int32_t* repeats,
                                                  const std::int32_t* repeatNeighbours) {
  std::array<std::uint8_t, blockSize> flags{};
  for (std::size_t k = 0; k < blockSize; ++k) {
    const std::int32_t label = block[k];
    const std::int32_t neighbour = neighbours[k];
    bool agrees = (label == 0) | (neighbour == 0) | (neighbour == label);
    if constexpr (skipRepeats) {
      agrees |= (repeats[k] == label) & (repeatNeighbours[k] == neighbour);
    }
    flags[k] = static_cast<std::uint8_t>(!agrees);
  }
  return flags;
}

// The flags of eight cells as the low eight bits of a word, cell k at bit k: each byte's 1 is
// carried to its place by one multiplication, as the bytes' sum never carries.
std::uint64_t bitsOfFlags(const std::uint8_t* flags) {
  return (littleEndianWord(flags) * 0x0102040810204080U) >> 56;
}

// The block's flags as one word: cells that merge with their up neighbour in the low half, with
// their left neighbour in the high half. Flagged by pair rather than by cell, the merges need no
// branch on which neighbour differs, and one loop over the word ends the block: against a flag a
// cell and a loop for each eight, the pass takes 0.8 of the time on noise 0.5 and 0.6, where
// that loop's end and the choice of neighbour were the most mispredicted branches. The block
// does not start a row.
template <bool skipRepeats>
[[gnu::always_inline]] inline std::uint64_t mergesOfBlock(const std::int32_t* block,
                                                          const std::int32_t* blockAbove) {
  const auto upFlags = mustMergeWith<skipRepeats>(block, blockAbove, block - 1, blockAbove - 1);
  const auto leftFlags = mustMergeWith<skipRepeats>(block, block - 1, blockAbove, blockAbove - 1);
  std::uint64_t merges = 0;
  for (std::size_t word = 0; word < blockSize; word += 8) {
    merges |= bitsOfFlags(upFlags.data() + word) << word;
    merges |= bitsOfFlags(leftFlags.data() + word) << (blockSize + word);
  }
  return merges;
}

// Zero exactly where a cell and its neighbour need no merge: where either is background (their
// unsigned minimum) or they are equal (their exclusive or). With AVX2 each is one vector
// instruction, where the equalities and their negations took two; SSE2 has no unsigned 32-bit
// minimum and takes several. Spelt out, as std::min did not vectorise here.
std::uint32_t mergeNeed(std::uint32_t label, std::uint32_t neighbour) {
  const std::uint32_t smaller = label < neighbour ? label : neighbour;
  const std::uint32_t different = label ^ neighbour;
  return smaller < different ? smaller : different;
}

// Whether any cell of the block must merge with its up or left neighbour, repeats or not. The
// block does not start a row.
[[gnu::always_inline]] inline bool anyMustMerge(const std::int32_t* block,
                                                const std::int32_t* blockAbove) {
  const std::int32_t* const blockLeft = block - 1;
  std::uint32_t need = 0;
  for (std::size_t k = 0; k < blockSize; ++k) {
    const auto label = static_cast<std::uint32_t>(block[k]);
    need |= mergeNeed(label, static_cast<std::uint32_t>(blockAbove[k])) |
            mergeNeed(label, static_cast<std::uint32_t>(blockLeft[k]));
  }
  return need != 0;
}

#ifdef BLOBCOUNT_TARGETS
// mergesOfBlock<true> with AVX2: a pair is flagged where the minimum of its `mergeNeed` and of
// what tells its repeat apart (the exclusive ors of the two cells one step back) is not zero,
// eight pairs a step, and a movemask packs each step's flags into the word. The compiler made
// byte flags and multiplications of the portable form, at twice the instructions of
// `anyMustMerge`; this costs about what the check does, so the repeating way drops the check:
// at 4096² the pass takes 0.83 of the time on the map, 0.89-0.94 on page, text, coins and
// blobs, 0.95-0.98 on the other pictures (against 0c4b5cc, medians of 5 in turns).
__attribute__((target("avx2"))) inline std::uint64_t mergesOfBlockAvx2(
    const std::int32_t* block, const std::int32_t* blockAbove) {
  const __m256i zero = _mm256_setzero_si256();
  std::uint64_t agreeing = 0;
  for (std::size_t step = 0; step < blockSize; step += 8) {
    const __m256i cell = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + step));
    const __m256i up = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blockAbove + step));
    const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + step - 1));
    const __m256i upLeft =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blockAbove + step - 1));
    const __m256i cellUp = _mm256_xor_si256(cell, up);
    const __m256i cellLeft = _mm256_xor_si256(cell, left);
    const __m256i upNeed =
        _mm256_min_epu32(_mm256_min_epu32(_mm256_min_epu32(cell, up), cellUp),
                         _mm256_or_si256(cellLeft, _mm256_xor_si256(upLeft, up)));
    const __m256i leftNeed =
        _mm256_min_epu32(_mm256_min_epu32(_mm256_min_epu32(cell, left), cellLeft),
                         _mm256_or_si256(cellUp, _mm256_xor_si256(upLeft, left)));
    const auto upAgrees = static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(upNeed, zero))));
    const auto leftAgrees = static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(leftNeed, zero))));
    agreeing |= std::uint64_t{upAgrees} << step;
    agreeing |= std::uint64_t{leftAgrees} << (blockSize + step);
  }
  return ~agreeing;
}
#endif

// Whether the block and the cell before it hold what the row above holds there: then each of
// its pairs repeats one met earlier, and none merges. The block does not start a row.
[[gnu::always_inline]] inline bool sameAsAbove(const std::int32_t* block,
                                               const std::int32_t* blockAbove) {
  auto same = static_cast<unsigned>(block[-1] == blockAbove[-1]);
  for (std::size_t k = 0; k < blockSize; ++k) {
    same &= static_cast<unsigned>(block[k] == blockAbove[k]);
  }
  return same != 0;
}

// Asks for the cells this many bytes past a block while the block is worked on, for reading
// in the scan and for writing in the rewrite. Rows are met in order, but the work between one
// block's loads and the next leaves the processor's own prefetcher behind: with it, at 4096² the
// pass takes 0.94 of the time on page and blobs, 0.88-0.99 on text, 0.86-0.93 on camera,
// 0.94-0.96 on noise 0.5, 0.92-0.94 on combs, but 0.96-1.07 on snakes and checkerboards (two
// runs of medians of 5 interleaved, against 63e63cb). 4 KiB ahead reaches past the end of a row
// into the next one, as rows are mostly allocated one after another.
constexpr std::uintptr_t bytesAhead = 4096;

// A hint only, where GCC and clang give a way to ask: it never faults, so the address may lie
// past the end of the row, which is why it is formed as an integer and not as a pointer.
template <bool forWriting>
[[gnu::always_inline]] inline void askForCellsAhead(const std::int32_t* block) {
#if defined(__GNUC__)
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(block) +
                                                   bytesAhead),
                     forWriting ? 1 : 0);
#else
  static_cast<void>(block);
#endif
}

// Merges each cell of the block that `merges` names with its neighbour, found by counting
// trailing zeros instead of by a branch per cell and direction. The block does not start a row.
[[gnu::always_inline]] inline void mergeBlock(ParentTable& parent, const std::int32_t* block,
                                              const std::int32_t* blockAbove, std::uint64_t merges,
                                              std::int32_t& firstMoved) {
  const std::array<const std::int32_t*, 2> neighbours{blockAbove, block - 1};
  for (; merges != 0; merges &= merges - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(merges));
    const std::size_t k = at % blockSize;
    merge(parent, neighbours[at / blockSize][k], block[k], firstMoved);
  }
}

// Four ways to scan a row's blocks, each chosen by what the row before held, as rows mostly
// hold what the one before them did.
//
// - quiet: most blocks need no merge, which `anyMustMerge` tells in under half the instructions
//   of packing their flags, and the largest label is found in one vector sweep before rather
//   than by folding a maximum every block: the pass takes 0.73 of the time on solid images,
//   0.82-0.88 on snakes, spirals and combs, 0.9 on checkerboards (4096 by 4096, AMD EPYC VM,
//   32 MiB L3).
// - busy: more than one block in `busyShare` merges, as in noise. The check only adds to the
//   flags, and the sweep waits for the row on its own where the merges would have overlapped
//   that wait: with both on every row, noise 0.9 took 1.16 of the time. With AVX2 its flags
//   skip repeats as the other ways' do, at no more cost, and its merges fall: noise takes
//   0.76-0.87 of the time, coins 0.87, page 0.95 (4096², against 08042f8).
// - repeating: more than one block in `repeatingShare` is the same as above, as in pictures,
//   whose shapes run on down the rows. Such blocks are skipped after one comparison, before
//   the row is read for anything else, so the scan reads the row while it works instead of in a
//   sweep of its own; their largest label is the row above's. The other blocks are flagged at
//   once, where the flags cost about what `anyMustMerge` does (with AVX2): on pictures a block
//   that differs from above merges about a third of the time, and the check mispredicted on
//   about half of them.
// - repeatingQuiet: the repeating way where fewer than one block in `checkedShare` of those that
//   differ from above merges, as along a spiral's rings: there `anyMustMerge` comes first
//   (spirals 0.93x the instructions and 0.96x the time of flagging them at once).
enum class RowWay { quiet, busy, repeating, repeatingQuiet };
constexpr std::size_t busyShare = 8;
constexpr std::size_t repeatingShare = 4;
constexpr std::size_t checkedShare = 8;

// Outside the repeating way, one block in this many is compared with the row above, to tell
// when to take it.
constexpr std::size_t sameSampling = 8;

// What the scan of a row's blocks counts, for the largest label and the next row's way, and
// where the blocks end.
struct BlockScan {
  std::size_t blocks = 0;
  std::size_t merging = 0;
  std::size_t sameSkipped = 0;
  std::size_t end = 0;
};

// Merges the blocks of the row from `from` on up to the end of the row above, as `way` does,
// and folds their largest label into `largest` where the way does not sweep for it.
template <RowWay way,
          std::uint64_t (*mergesSkippingRepeats)(const std::int32_t*, const std::int32_t*)>
[[gnu::always_inline]] inline BlockScan mergeBlocks(ParentTable& parent, const std::int32_t* cells,
                                                    const std::int32_t* aboveCells,
                                                    std::size_t from, std::size_t withAbove,
                                                    std::int32_t& largest,
                                                    std::int32_t& firstMoved) {
  std::size_t merging = 0;
  std::size_t sameSkipped = 0;
  std::int32_t largestOfBlocks = largest;
  std::size_t j = from;
  for (; j + blockSize <= withAbove; j += blockSize) {
    const std::int32_t* const block = cells + j;
    const std::int32_t* const blockAbove = aboveCells + j;
    askForCellsAhead<false>(block);
    if constexpr (way == RowWay::repeating || way == RowWay::repeatingQuiet) {
      if (sameAsAbove(block, blockAbove)) {
        ++sameSkipped;
        continue;
      }
    }
    if constexpr (way != RowWay::quiet) {
      for (std::size_t k = 0; k < blockSize; ++k) {
        largestOfBlocks = std::max(largestOfBlocks, block[k]);
      }
    }
    // The portable flags cost twice what the check does: with them the check always comes
    // first, and busy rows, which take no check, skip no repeats, which would cost those flags
    // more again.
    constexpr bool portableFlags = mergesSkippingRepeats == &mergesOfBlock<true>;
    if constexpr (way == RowWay::quiet || way == RowWay::repeatingQuiet ||
                  (way == RowWay::repeating && portableFlags)) {
      if (!anyMustMerge(block, blockAbove)) {
        continue;
      }
    }
    // The quiet way keeps the portable flags after its check, which rarely lets a block
    // through: with the AVX2 flags there GCC made the check slower (checkerboards took 1.05x
    // the time with 0.95x the instructions, at 08042f8).
    const std::uint64_t merges = way == RowWay::busy && portableFlags
                                     ? mergesOfBlock<false>(block, blockAbove)
                                 : way == RowWay::quiet ? mergesOfBlock<true>(block, blockAbove)
                                                        : mergesSkippingRepeats(block, blockAbove);
    if (merges != 0) {
      ++merging;
      mergeBlock(parent, block, blockAbove, merges, firstMoved);
    }
  }
  largest = largestOfBlocks;
  return {(j - from) / blockSize, merging, sameSkipped, j};
}

// Blocks the same as above among one in `sameSampling` of `blocks` blocks from `from` on.
std::size_t sampledSameBlocks(const std::int32_t* cells, const std::int32_t* aboveCells,
                              std::size_t from, std::size_t blocks) {
  std::size_t same = 0;
  for (std::size_t block = 0; block < blocks; block += sameSampling) {
    const std::size_t at = from + block * blockSize;
    same += static_cast<std::size_t>(sameAsAbove(cells + at, aboveCells + at));
  }
  return same;
}

// What the scan of a row leaves: an upper bound of its labels, and the way for the next row.
struct RowScan {
  std::int32_t largest = 0;
  RowWay way = RowWay::quiet;
};

// Merges the row's labels with those of its neighbours above and to the left, its blocks as
// `way` says. `aboveLargest` bounds the labels of the row above.
template <std::uint64_t (*mergesSkippingRepeats)(const std::int32_t*, const std::int32_t*)>
[[gnu::always_inline]] inline RowScan mergeRowWith(ParentTable& parent,
                                                   const std::vector<std::int32_t>& row,
                                                   const std::vector<std::int32_t>* above,
                                                   std::int32_t aboveLargest, RowWay way,
                                                   std::int32_t& firstMoved) {
  const std::size_t withAbove = above != nullptr ? std::min(above->size(), row.size()) : 0;
  const std::int32_t* const cells = row.data();
  const std::int32_t* const aboveCells = withAbove != 0 ? above->data() : nullptr;
  std::int32_t largest = 0;
  if (way == RowWay::quiet) {
    for (const std::int32_t cell : row) {
      largest = std::max(largest, cell);
    }
  }
  // The first cell has no left neighbour and the cells past the row above no up neighbour:
  // those go one by one, as do the cells after the last whole block.
  std::size_t j = std::min<std::size_t>(1, withAbove);
  for (std::size_t first = 0; first < j; ++first) {
    largest = std::max(largest, cells[first]);
    mergeCell(parent, cells, aboveCells, first, firstMoved);
  }
  const std::size_t blocksFrom = j;
  BlockScan scan;
  switch (way) {
    case RowWay::quiet:
      scan = mergeBlocks<RowWay::quiet, mergesSkippingRepeats>(parent, cells, aboveCells, j,
                                                               withAbove, largest, firstMoved);
      break;
    case RowWay::busy:
      scan = mergeBlocks<RowWay::busy, mergesSkippingRepeats>(parent, cells, aboveCells, j,
                                                              withAbove, largest, firstMoved);
      break;
    case RowWay::repeating:
      scan = mergeBlocks<RowWay::repeating, mergesSkippingRepeats>(parent, cells, aboveCells, j,
                                                                   withAbove, largest, firstMoved);
      break;
    case RowWay::repeatingQuiet:
      scan = mergeBlocks<RowWay::repeatingQuiet, mergesSkippingRepeats>(
          parent, cells, aboveCells, j, withAbove, largest, firstMoved);
      break;
  }
  j = scan.end;
  for (; j < withAbove; ++j) {
    largest = std::max(largest, cells[j]);
    mergeCell(parent, cells, aboveCells, j, firstMoved);
  }
  for (std::size_t rest = withAbove; rest < row.size(); ++rest) {
    largest = std::max(largest, cells[rest]);
    mergeCell(parent, cells, nullptr, rest, firstMoved);
  }
  if (scan.sameSkipped != 0) {
    largest = std::max(largest, aboveLargest);
  }

  const std::size_t same =
      way == RowWay::repeating || way == RowWay::repeatingQuiet
          ? scan.sameSkipped
          : std::min(scan.blocks,
                     sampledSameBlocks(cells, aboveCells, blocksFrom, scan.blocks) * sameSampling);
  if (same * repeatingShare > scan.blocks) {
    const bool fewMerge = scan.merging * checkedShare < scan.blocks - same;
    return {largest, fewMerge ? RowWay::repeatingQuiet : RowWay::repeating};
  }
  return {largest, scan.merging * busyShare > scan.blocks ? RowWay::busy : RowWay::quiet};
}

// The scan with the portable flags.
[[gnu::always_inline]] inline RowScan mergeRow(ParentTable& parent,
                                               const std::vector<std::int32_t>& row,
                                               const std::vector<std::int32_t>* above,
                                               std::int32_t aboveLargest, RowWay way,
                                               std::int32_t& firstMoved) {
  return mergeRowWith<mergesOfBlock<true>>(parent, row, above, aboveLargest, way, firstMoved);
}

// Gives every cell of the row its root, with one lookup a cell, but for blocks that hold one
// label throughout (or only background): those take one lookup, and no store where the label
// is its own root. Snakes take 0.68-0.83 of the time for it, spirals 0.82-0.94, combs
// 0.94-0.97, noise within 4 % either way (2048 and 4096 square, AMD EPYC VM, 32 MiB L3).
[[gnu::always_inline]] inline void rewriteRow(std::vector<std::int32_t>& row,
                                              const std::int32_t* roots) {
  std::int32_t* const cells = row.data();
  std::size_t j = 0;
  for (; j + blockSize <= row.size(); j += blockSize) {
    std::int32_t* const block = cells + j;
    askForCellsAhead<true>(block);
    const std::int32_t label = block[0];
    unsigned same = 1;
    for (std::size_t k = 0; k < blockSize; ++k) {
      same &= static_cast<unsigned>(block[k] == label);
    }
    if (same != 0) {
      const std::int32_t root = roots[static_cast<std::size_t>(label)];
      if (root != label) {
        std::fill_n(block, blockSize, root);
      }
      continue;
    }
    // Unrolled: at four instructions a cell the loop took 1.3x the time in builds where its
    // code crossed a 64-byte line than where it did not (at ca423e6); eight cells a turn take
    // that chance away.
#pragma GCC unroll 8
    for (std::size_t k = 0; k < blockSize; ++k) {
      block[k] = roots[static_cast<std::size_t>(block[k])];
    }
  }
  for (; j < row.size(); ++j) {
    cells[j] = roots[static_cast<std::size_t>(cells[j])];
  }
}

// In a 32-bit process the table grows with the labels that merge, not with the cells: a map
// whose labels never merge (solid, a checkerboard) keeps a table of one entry, where one sized by
// the cells up front took 2 bytes a cell of address space, more than it has for a large image. Once
// the labels so far come near its capacity, the capacity is set for the labels that the rows
// still to come would bring at the rate so far, but at most 16 times the labels so far: where
// labels come at an even rate (noise) it is allocated a few times rather than doubled, copied
// and its new pages faulted in at every step, which took noise 0.5 at 4096² 1.4x the time (at
// 8975600). Never past `mostLabels`, what the first pass can give the whole image: a row of 34
// million labels over a few short rows and many empty ones asked for 16 times its labels, more
// than a 32-bit vector holds.
void reserveForLabelsToCome(ParentTable& parent, std::size_t labelsSoFar, std::size_t rowsDone,
                            std::size_t rows, std::size_t mostLabels) {
  if (parent.size() > 1 && parent.capacity() < labelsSoFar + labelsAhead) {
    // In 64 bits, which the product of a long first row and many rows may need.
    const std::uint64_t toCome = std::uint64_t{labelsSoFar} / rowsDone * rows;
    const std::uint64_t step =
        std::min({std::uint64_t{16} * labelsSoFar, toCome, std::uint64_t{mostLabels} + 1});
    makeRoom(parent, labelsSoFar + labelsAhead, static_cast<std::size_t>(step) + labelsAhead);
  }
}

}  // namespace

#ifdef BLOBCOUNT_TARGETS
// The AVX2 form of the scan differs in the intrinsics of its flags, not only in what the
// compiler makes of one body.
template <>
struct KernelFor<mergeRow, InstructionSet::avx2> {
  __attribute__((target("avx2"))) static RowScan run(ParentTable& parent,
                                                     const std::vector<std::int32_t>& row,
                                                     const std::vector<std::int32_t>* above,
                                                     std::int32_t aboveLargest, RowWay way,
                                                     std::int32_t& firstMoved) {
    return mergeRowWith<mergesOfBlockAvx2>(parent, row, above, aboveLargest, way, firstMoved);
  }
};
#endif

void secondPass(Image& image) {
  ParentTable parent{0};
  const std::size_t mostLabels = mostFirstPassLabels(image);
  reserveForEveryFirstPassLabel(parent, mostLabels);
  std::vector<std::int32_t> rowLargest(image.size());
  std::int32_t firstMoved = std::numeric_limits<std::int32_t>::max();
  std::int32_t largestSoFar = 0;
  const std::vector<std::int32_t>* above = nullptr;
  RowWay way = RowWay::quiet;
  for (std::size_t i = 0; i < image.size(); ++i) {
    const RowScan scan = runFastest<mergeRow, InstructionSet::avx2>(
        parent, image[i], above, i > 0 ? rowLargest[i - 1] : 0, way, firstMoved);
    largestSoFar = std::max(largestSoFar, scan.largest);
    reserveForLabelsToCome(parent, static_cast<std::size_t>(largestSoFar), i + 1, image.size(),
                           mostLabels);
    rowLargest[i] = scan.largest;
    way = scan.way;
    above = &image[i];
  }
  const std::size_t known = parent.size();
  if (static_cast<std::size_t>(firstMoved) >= known) {
    return;  // no label moved: all of a solid image or a checkerboard
  }

  // A root is always smaller than the labels under it, so one forward sweep flattens the table.
  for (auto label = static_cast<std::size_t>(firstMoved); label < known; ++label) {
    parent[label] = parent[static_cast<std::size_t>(parent[label])];
  }
  // Rows that may hold a moved label are rewritten; labels past the merged ones join the table
  // as their own roots, as far as such a row reaches: at most the largest label, room for which
  // is made at once rather than by doubling.
  makeRoom(parent, static_cast<std::size_t>(largestSoFar) + 1,
           static_cast<std::size_t>(largestSoFar) + 1);
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (rowLargest[i] < firstMoved) {
      continue;
    }
    addLabelsUpTo(parent, static_cast<std::size_t>(rowLargest[i]));
    runFastest<rewriteRow, InstructionSet::avx2>(image[i], parent.data());
  }
}
