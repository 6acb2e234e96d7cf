// The first pass by runs read off the row's mask of foreground bits.
//
// Inside a run only the first cell can take a new label, and the label only falls to a smaller
// cell above, so the run's cells hold the running minimum of the labels above them (minus one,
// background the largest), started at the label above the first cell or else at the next new
// one. The edges of the runs come from the mask, `mask ^ (mask << 1)`, a word at a time by
// count-trailing-zeros, so that the cells of the gaps are never visited, and the row above is
// read only under the runs. On pictures at 4096² the first pass took 0.50-0.80x the time it
// took by runs and blocks (camera 0.50, blobs and coins 0.59, text 0.73, page 0.80; medians of
// 7 in turns with 69b5312).

#include "first_pass_bit_runs.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "first_pass_labels.h"
#include "kernels.h"

#ifdef BLOBCOUNT_TARGETS
#include <immintrin.h>
#endif

namespace {

using Row = std::vector<std::int32_t>;

// The first cell in [from, to) whose bit in `mask` differs from `bit` (0 or 1), or `to`.
std::size_t nextChange(const std::uint64_t* mask, std::size_t from, std::size_t to,
                       std::uint64_t bit) {
  const std::uint64_t flip = 0 - bit;
  std::size_t w = from / 64;
  std::uint64_t differs = (mask[w] ^ flip) & (~std::uint64_t{0} << (from % 64));
  while (differs == 0 && 64 * w + 64 < to) {
    ++w;
    differs = mask[w] ^ flip;
  }
  if (differs == 0) {
    return to;
  }
  return std::min(to, 64 * w + static_cast<std::size_t>(std::countr_zero(differs)));
}

#ifdef BLOBCOUNT_VECTORS
// Cells that a run of the vector forms labels in one step.
constexpr std::size_t lanes = 8;

// Cells of a run from which it goes by the runs of the row above rather than eight cells a
// step: snakes at 2048² took 0.45x the instructions by the runs above, noise 0.9, whose runs
// are about ten cells, 0.70x by steps, coins 0.91x (callgrind, on 69b5312). At 64 rather than
// 32, nine runs in ten of blobs, coins and maps take the loop of steps in labelRun.
constexpr std::size_t segmentedRun = 64;

using Lanes = std::uint32_t __attribute__((vector_size(lanes * sizeof(std::uint32_t))));
#endif

#ifdef BLOBCOUNT_VECTORS
// Labels the eight cells at `cells` with the running minimum of the labels `above` them (minus
// one, background the largest), started at the label in every lane of `carried`, and stores 0
// from lane `kept` on; leaves the minimum of all eight in every lane of `carried`. The minimum
// takes three steps, each over twice the lanes of the one before, with no branch; the label
// carried to the next eight cells waits only for one minimum with the eight above, not for the
// eight cells' own.
[[gnu::always_inline]] inline void labelEight(std::int32_t* cells, const std::int32_t* above,
                                              std::size_t kept, Lanes& carried) {
  static constexpr Lanes laneIndex = {0, 1, 2, 3, 4, 5, 6, 7};
  const Lanes none = Lanes{} + absent;
  Lanes y;
  std::memcpy(&y, above, sizeof y);
  y -= 1u;
  Lanes shifted = __builtin_shufflevector(none, y, 0, 8, 9, 10, 11, 12, 13, 14);
  y = y < shifted ? y : shifted;
  shifted = __builtin_shufflevector(none, y, 0, 0, 8, 9, 10, 11, 12, 13);
  y = y < shifted ? y : shifted;
  shifted = __builtin_shufflevector(none, y, 0, 0, 0, 0, 8, 9, 10, 11);
  y = y < shifted ? y : shifted;
  const Lanes lowestAbove = __builtin_shufflevector(y, y, 7, 7, 7, 7, 7, 7, 7, 7);
  y = y < carried ? y : carried;
  const Lanes labels =
      (y + 1u) & reinterpret_cast<Lanes>(laneIndex < static_cast<std::uint32_t>(kept));
  std::memcpy(cells, &labels, sizeof labels);
  carried = carried < lowestAbove ? carried : lowestAbove;
}
#endif

// Labels the run row[first, end), handing out `next` if its first cell has background above.
[[gnu::always_inline]] inline void labelRun(std::int32_t* cells, const std::int32_t* above,
                                            const std::uint64_t* aboveMask, std::size_t withAbove,
                                            std::size_t first, std::size_t end,
                                            std::uint32_t& next) {
#ifdef BLOBCOUNT_VECTORS
  // Most runs of pictures: steps of eight cells under the row above, the last of which stores 0
  // past the run's end; the next run, starting after those cells, writes them again. The run
  // starts from the next new label, which loses the minimum to any label above its first cell,
  // so that one loop takes every run of up to segmentedRun cells, where a run of up to eight
  // cells, a run of up to 32 and the step of eight each had a branch of their own: at 4096² map
  // 0.75x the time, text 0.89x, coins 0.96x (medians of 7 in turns with 0c4b5cc); at 2048² map,
  // blobs and coins 0.68-0.74x the mispredicted branches, text 0.78x, for 0.96-1.02x the
  // instructions (callgrind's branch simulation).
  const std::size_t length = end - first;
  if ((length < segmentedRun) & (first + (length + lanes - 1) / lanes * lanes <= withAbove)) {
    Lanes carried = Lanes{} + (next - 1u);
    next += above[first] == 0 ? 1u : 0u;
    std::size_t j = first;
    do {
      labelEight(cells + j, above + j, std::min(end - j, lanes), carried);
      j += lanes;
    } while (j < end);
    return;
  }
#endif
  const bool takesNew = first >= withAbove || above[first] == 0;
  std::uint32_t label = takesNew ? next - 1u : minusOne(above[first]);
  next += takesNew ? 1u : 0u;
  std::size_t j = first;
#ifdef BLOBCOUNT_VECTORS
  if (end - first < segmentedRun) {
    Lanes carried = Lanes{} + label;
    for (; j + lanes <= withAbove && j < end; j += lanes) {
      labelEight(cells + j, above + j, std::min(end - j, lanes), carried);
    }
    if (j >= end) {
      return;
    }
    label = carried[0];
  }
#endif
  // Long runs go by the runs of the row above within them. Where the row above is background
  // the label goes on; under one of its runs, whose labels never rise from left to right, the
  // running minimum is the minimum of the label carried in and the label above.
  const std::size_t underCells = std::min(end, std::max(first, withAbove));
  while (j < underCells) {
    const std::uint64_t foregroundAbove = (aboveMask[j / 64] >> (j % 64)) & 1u;
    const std::size_t until = nextChange(aboveMask, j, underCells, foregroundAbove);
    if (foregroundAbove != 0) {
      for (std::size_t k = j; k < until; ++k) {
        cells[k] = labelOf(std::min(label, minusOne(above[k])));
      }
      label = std::min(label, minusOne(above[until - 1]));
    } else {
      std::fill(cells + j, cells + until, labelOf(label));
    }
    j = until;
  }
  std::fill(cells + j, cells + end, labelOf(label));
}

// Edges of the runs decoded at a time, into a buffer on the stack.
constexpr std::size_t stretchWords = 8;

// Edges in a word from which copying the row above beats labelling its runs one by one: the copy
// costs about what two runs do. At least two, so that the word holds background.
constexpr int copiedEdges = 8;
static_assert(copiedEdges >= 2);

// Run edges as cell positions: at most one a cell of the stretch, one run start carried in from
// the stretch before, and up to seven written past the last by the decode's steps of eight.
struct Edges {
  std::size_t at[stretchWords * 64 + 8];
  std::size_t count;
};

// Appends the positions of the set bits of `edges`, the word at cell `base`: eight at a time,
// with no branch, since most words of a row of long runs hold fewer. Counting trailing zeros of
// a word left empty gives 64, a position that the count leaves out.
[[gnu::always_inline]] inline void decodeWord(std::uint64_t edges, std::size_t base, Edges& out) {
  const auto found = static_cast<std::size_t>(std::popcount(edges));
  std::size_t k = 0;
  do {
    for (std::size_t step = 0; step < 8; ++step) {
      out.at[out.count + k + step] = base + static_cast<std::size_t>(std::countr_zero(edges));
      edges &= edges - 1;
    }
    k += 8;
  } while (k < found);
  out.count += found;
}

// The 64 cells from `cells` (fewer at the row's end, `count`) as bits, cell k in bit k. The
// forms for any x86-64 and SSE4.1 take sixteen cells a step: compares, two packs to bytes and a
// movemask.
[[gnu::always_inline]] inline std::uint64_t maskWord(const std::int32_t* cells, std::size_t count) {
  std::uint64_t bits = 0;
  std::size_t j = 0;
#ifdef BLOBCOUNT_SSE2
  const __m128i zero = _mm_setzero_si128();
  for (; j + 16 <= count; j += 16) {
    const auto* const four = reinterpret_cast<const __m128i*>(cells + j);
    const __m128i low = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(four), zero),
                                        _mm_cmpeq_epi32(_mm_loadu_si128(four + 1), zero));
    const __m128i high = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(four + 2), zero),
                                         _mm_cmpeq_epi32(_mm_loadu_si128(four + 3), zero));
    const auto background = static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high))));
    bits |= (~background & 0xffffu) << j;
  }
#endif
  for (; j < count; ++j) {
    bits |= static_cast<std::uint64_t>(cells[j] != 0) << j;
  }
  return bits;
}

#ifdef BLOBCOUNT_TARGETS
// maskWord with AVX2, 32 cells a step; the packs work within each half of the register, so a
// permutation puts the groups of four bytes back in the order of the cells. Against the SSE2
// form built for AVX2: page at 2048² 0.92x the instructions of the first pass, solids 0.76x
// (callgrind, on 69b5312).
__attribute__((target("avx2"))) inline std::uint64_t maskWordAvx2(const std::int32_t* cells,
                                                                  std::size_t count) {
  if (count < 64) {
    return maskWord(cells, count);
  }
  const __m256i zero = _mm256_setzero_si256();
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  std::uint64_t bits = 0;
  for (std::size_t j = 0; j < 64; j += 32) {
    const auto* const eight = reinterpret_cast<const __m256i*>(cells + j);
    const __m256i low = _mm256_packs_epi32(_mm256_cmpeq_epi32(_mm256_loadu_si256(eight), zero),
                                           _mm256_cmpeq_epi32(_mm256_loadu_si256(eight + 1), zero));
    const __m256i high =
        _mm256_packs_epi32(_mm256_cmpeq_epi32(_mm256_loadu_si256(eight + 2), zero),
                           _mm256_cmpeq_epi32(_mm256_loadu_si256(eight + 3), zero));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packs_epi16(low, high), order);
    const auto background =
        static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(bytes)));
    bits |= (~background & 0xffffffffu) << j;
  }
  return bits;
}
#endif

// Masks `row` into `mask` a word at a time by `wordOf`; returns the number of cells that
// differ from the one to their left.
template <std::uint64_t (*wordOf)(const std::int32_t*, std::size_t)>
[[gnu::always_inline]] inline std::size_t maskCells(const Row& row, std::uint64_t* mask) {
  const std::size_t n = row.size();
  std::size_t edges = 0;
  std::uint64_t before = 0;
  for (std::size_t w = 0; 64 * w < n; ++w) {
    const std::uint64_t bits = wordOf(row.data() + 64 * w, std::min<std::size_t>(n - 64 * w, 64));
    mask[w] = bits;
    edges += static_cast<std::size_t>(std::popcount(bits ^ ((bits << 1) | before)));
    before = bits >> 63;
  }
  return edges;
}

[[gnu::always_inline]] inline std::size_t maskRow(const Row& row, std::uint64_t* mask) {
  return maskCells<maskWord>(row, mask);
}

// Words of the row copied from the row above, each from a cell to the word's end, before the
// run of an index is labelled.
struct Copies {
  std::size_t from[stretchWords];
  std::size_t beforeRun[stretchWords];
  std::size_t count;
};

// A word with foreground exactly where the row above has it, and enough runs to pay for it (the
// teeth of a comb), is a copy of the row above: each run inside lies under foreground
// throughout. Only a run entering from the left (`before` set) is labelled, first, and the copy
// starts at its end; a run leaving on the right is labelled whole after the copy. So the word's
// edges are only those two, and the copy is put between. Against no copy: combs of teeth three
// apart at 1500x6000 0.67x the instructions, spirals there 0.50x, spirals at 2048² 0.90x; the
// test of each word costs page 1.07x (callgrind, on 69b5312).
[[gnu::always_inline]] inline void takeCopy(std::uint64_t bits, std::uint64_t before,
                                            std::size_t base, Edges& edges, Copies& copies) {
  std::size_t from = base;
  if (before != 0) {
    from += static_cast<std::size_t>(std::countr_zero(~bits));
    edges.at[edges.count++] = from;
  }
  copies.from[copies.count] = from;
  copies.beforeRun[copies.count] = edges.count / 2;
  ++copies.count;
  if ((bits >> 63) != 0) {
    edges.at[edges.count++] = base + 64 - static_cast<std::size_t>(std::countl_zero(~bits));
  }
}

// Copies the row above from cell `from` to the end of its word.
[[gnu::always_inline]] inline void copyAbove(std::size_t from, const std::int32_t* above,
                                             std::int32_t* cells) {
  const std::size_t to = (from / 64 + 1) * 64;
  std::copy(above + from, above + to, cells + from);
}

[[gnu::always_inline]] inline void bitRuns(Row& row, const std::uint64_t* mask,
                                           const std::int32_t* above,
                                           const std::uint64_t* aboveMask, std::size_t withAbove,
                                           std::uint32_t& nextLabel) {
  std::int32_t* const cells = row.data();
  const std::size_t words = maskWords(row.size());
  // A local: the stores to the cells may alias a count kept through the reference.
  std::uint32_t next = nextLabel;
  Edges edges;
  edges.count = 0;
  std::uint64_t before = 0;  // the last cell of the word before, in bit 0
  for (std::size_t from = 0; from < words; from += stretchWords) {
    const std::size_t to = std::min(words, from + stretchWords);
    Copies copies;
    copies.count = 0;
    for (std::size_t w = from; w < to; ++w) {
      const std::uint64_t bits = mask[w];
      const std::uint64_t changes = bits ^ ((bits << 1) | before);
      if (changes != 0) {
        if (std::popcount(changes) >= copiedEdges && bits == aboveMask[w] &&
            64 * w + 64 <= withAbove) {
          takeCopy(bits, before, 64 * w, edges, copies);
        } else {
          decodeWord(changes, 64 * w, edges);
        }
      }
      before = bits >> 63;
    }
    const std::size_t pairs = edges.count / 2;
    std::size_t copied = 0;
    for (std::size_t k = 0; k < pairs; ++k) {
      for (; copied < copies.count && copies.beforeRun[copied] == k; ++copied) {
        copyAbove(copies.from[copied], above, cells);
      }
      labelRun(cells, above, aboveMask, withAbove, edges.at[2 * k], edges.at[2 * k + 1], next);
    }
    for (; copied < copies.count; ++copied) {
      copyAbove(copies.from[copied], above, cells);
    }
    // A run still open goes on into the next stretch.
    if (edges.count % 2 != 0) {
      edges.at[0] = edges.at[edges.count - 1];
    }
    edges.count %= 2;
  }
  if (edges.count == 1) {
    labelRun(cells, above, aboveMask, withAbove, edges.at[0], row.size(), next);
  }
  nextLabel = next;
}

}  // namespace

#ifdef BLOBCOUNT_TARGETS
// The AVX2 form of the mask differs in its intrinsics, not only in what the compiler makes of
// one body.
template <>
struct KernelFor<maskRow, InstructionSet::avx2> {
  __attribute__((target("avx2"))) static std::size_t run(const Row& row, std::uint64_t* mask) {
    return maskCells<maskWordAvx2>(row, mask);
  }
};
#endif

std::size_t foregroundMask(const Row& row, std::uint64_t* mask) {
  return runFastest<maskRow, InstructionSet::avx2, InstructionSet::sse41>(row, mask);
}

void labelBitRuns(Row& row, const std::uint64_t* mask, const std::int32_t* above,
                  const std::uint64_t* aboveMask, std::size_t withAbove, std::uint32_t& nextLabel) {
  runFastest<bitRuns, InstructionSet::avx2, InstructionSet::sse41>(row, mask, above, aboveMask,
                                                                   withAbove, nextLabel);
}
