// Maps of pictures hold runs of one label between gaps of 0: their text is written run by run,
// each run as copies of its first cell's text laid down 16 bytes a store (32 with AVX2).
//
// The runs of 64 cells are found at once, as the bits where a cell differs from the next, and
// each is written as soon as its end bit comes up, with no test of the cells in between. Every
// run gets a fixed number of stores whatever its length, and loops only past them, so that the
// short runs of pictures take no branch on their length: against the blocks of 16 cells that
// each chose between runs and cells, at 4096² the page took 0.85 of the time (where it had
// gone cell by cell), text 0.83, coins 0.93, blobs 0.90 and the map 0.73 (AMD EPYC VM, on top
// of 0c4b5cc).
//
// A file and a loop over the rows of its own, with the piece loop of printImage written again:
// any code of this way beside printImage's loop, even a call never taken, made GCC spill that
// loop's cache pointers, and the checkerboard took 1.15x the instructions (on top of 69b5312).

#include "print_runs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "cell_words.h"
#include "image_text.h"
#include "platform.h"
#include "unfilled_buffer.h"

#ifdef BLOBCOUNT_TARGETS
#include <immintrin.h>
#endif

namespace {

// Bit k set where cells[k] and cells[k + 1] differ, for k below wordCells: the ends of the
// runs of a word of cells, reading one cell past it.
constexpr std::size_t wordCells = 64;

#ifdef BLOBCOUNT_SSE2
std::uint64_t runEndBits(const std::int32_t* cells) {
  // Whether each of four cells from `at` is the same as the next.
  const auto sameAsNext = [cells](std::size_t at) {
    return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + at)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + at + 1)));
  };
  std::uint64_t same = 0;
  for (std::size_t at = 0; at < wordCells; at += 16) {
    const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(sameAsNext(at), sameAsNext(at + 4)),
                                          _mm_packs_epi32(sameAsNext(at + 8), sameAsNext(at + 12)));
    same |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(bytes))} << at;
  }
  return ~same;
}
#else
std::uint64_t runEndBits(const std::int32_t* cells) {
  std::uint64_t ends = 0;
  for (std::size_t k = 0; k < wordCells; ++k) {
    ends |= std::uint64_t{cells[k] != cells[k + 1]} << k;
  }
  return ends;
}
#endif

// The ends of the runs of the last `count` <= wordCells cells of a stretch, the last cell's
// among them.
std::uint64_t lastRunEndBits(const std::int32_t* cells, std::size_t count) {
  std::uint64_t ends = std::uint64_t{1} << (count - 1);
  for (std::size_t k = 0; k + 1 < count; ++k) {
    ends |= std::uint64_t{cells[k] != cells[k + 1]} << k;
  }
  return ends;
}

// How a text of each length from 2 to 8 bytes is written over and over, 16 bytes a store: the
// factor that fills a word with copies of it from the word's start (a 1 at the first byte of
// each copy, with no carry as a text fills only its own bytes); the shifts that make the next
// word of copies from that one, as the copies go on at byte 8 as they do at byte 8 % length,
// and that word holds them again from byte 8 - 8 % length; and the bytes of whole copies in 16.
struct CopyPlan {
  std::uint64_t factor;
  int nextRight;
  int nextLeft;
  std::size_t step;
};
constexpr std::size_t longestWordText = sizeof(std::uint64_t);
constexpr auto copyPlans = [] {
  std::array<CopyPlan, longestWordText + 1> plans{};
  for (std::size_t length = 2; length <= longestWordText; ++length) {
    auto& plan = plans[length];
    for (std::size_t at = 0; at < sizeof plan.factor; at += length) {
      plan.factor |= atByte(1, static_cast<int>(at));
    }
    plan.nextRight = static_cast<int>(8 * (8 % length));
    plan.nextLeft = static_cast<int>(8 * (7 / length * length - 8 % length));
    plan.step = 16 / length * length;
  }
  return plans;
}();

// A slot of the cache of texts: the label whose text it holds, the text's length, the bytes of
// whole copies in 16 and the first 16 bytes of copies of it as two words, in half a line of the
// processor's cache, so that a run takes its copies with no work on the text.
struct CachedCopies {
  std::uint64_t first;
  std::uint64_t second;
  std::uint32_t label;
  std::uint32_t length;
  std::uint64_t step;
};

// The cache: slot `label & slotMask` holds the copies of the label it was last filled with.
struct CopiesCache {
  CachedCopies* slots;
  std::size_t slotMask;
};

// Fills `slot` with the copies of `label` < wordLabelLimit. Kept out of the run loop, where
// it is met once for each object, so that its registers do not crowd the loop's.
[[gnu::noinline]] void fillSlot(CachedCopies& slot, std::uint32_t label) {
  const std::uint64_t text = cellWord(label, slot.length);
  const CopyPlan& plan = copyPlans[slot.length];
  slot.label = label;
  slot.first = text * plan.factor;
  slot.second = slot.first >> plan.nextRight | slot.first << plan.nextLeft;
  slot.step = plan.step;
}

// The slot that holds the copies of `label` < wordLabelLimit, filled from its digits where it
// held another label.
const CachedCopies& slotWithCopies(const CopiesCache& cache, std::uint32_t label) {
  CachedCopies& slot = cache.slots[label & cache.slotMask];
  if (slot.label != label) {
    fillSlot(slot, label);
  }
  return slot;
}

// `count` cells of a label whose text does not fit a word, which labelling leaves only on
// maps of more than 10^7 labels.
[[gnu::noinline]] char* putLongRun(char* out, std::int32_t cell, std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) {
    out = putLongCell(out, cell);
  }
  return out;
}

// The 16 bytes of copies at `out`.
void storeCopies(char* out, const CachedCopies& copies) {
#ifdef BLOBCOUNT_SSE2
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(&copies.first)));
#else
  storeLittleEndianWord(out, copies.first);
  storeLittleEndianWord(out + sizeof copies.first, copies.second);
#endif
}

// The stores of copies a run of a label always gets, whatever its length, with no branch on it:
// the next run writes over those past its end. Two cover four labels of up to seven digits.
constexpr std::size_t fixedStores = 2;

// The same for a gap of background cells, whose text needs no slot: four cover 32 cells.
constexpr std::size_t fixedGapStores = 4;

// Sixteen bytes of the text of background cells.
void storeGapText(char* out) {
#ifdef BLOBCOUNT_SSE2
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_set1_epi16('0' | ' ' << 8));
#else
  const std::uint64_t text = wordOf("0 0 0 0 ");
  storeLittleEndianWord(out, text);
  storeLittleEndianWord(out + sizeof text, text);
#endif
}

// The most bytes a run writes past its end.
constexpr std::size_t runOverrun = std::max(fixedStores, fixedGapStores) * 16;

// `count` >= 1 cells of one label. Inlined: as a call, on the page at 4096² run by run,
// printing took 1.13 of the instructions (on top of 69b5312).
[[gnu::always_inline]] inline char* putRun(char* out, std::int32_t cell, std::size_t count,
                                           const CopiesCache& cache) {
  if (cell == 0) {
    char* const end = out + 2 * count;
    for (std::size_t k = 0; k < fixedGapStores; ++k) {
      storeGapText(out + 16 * k);
    }
    for (char* at = out + 16 * fixedGapStores; at < end; at += 16) {
      storeGapText(at);
    }
    return end;
  }
  const auto label = static_cast<std::uint32_t>(cell);
  if (label >= wordLabelLimit) {  // negative, or a label of eight digits or more
    return putLongRun(out, cell, count);
  }
  const CachedCopies& copies = slotWithCopies(cache, label);
  char* const end = out + count * copies.length;
  for (std::size_t k = 0; k < fixedStores; ++k) {
    storeCopies(out + k * copies.step, copies);
  }
  for (char* at = out + fixedStores * copies.step; at < end; at += copies.step) {
    storeCopies(at, copies);
  }
  return end;
}

// `count` >= 1 cells run by run, each run found from the bit of its end in a word of cells and
// written as soon as it is found.
template <std::uint64_t (*endBitsOf)(const std::int32_t*),
          char* (*putRunOf)(char*, std::int32_t, std::size_t, const CopiesCache&)>
[[gnu::always_inline]] inline char* putRunsBy(char* out, const std::int32_t* cells,
                                              std::size_t count, const CopiesCache& cache) {
  std::size_t runStart = 0;
  std::size_t from = 0;
  const auto putRunsEnding = [&](std::uint64_t ends) {
    for (; ends != 0; ends &= ends - 1) {
      const std::size_t end = from + static_cast<std::size_t>(std::countr_zero(ends)) + 1;
      out = putRunOf(out, cells[runStart], end - runStart, cache);
      runStart = end;
    }
  };
  for (; from + wordCells < count; from += wordCells) {
    putRunsEnding(endBitsOf(cells + from));
  }
  putRunsEnding(lastRunEndBits(cells + from, count - from));
  return out;
}

char* putRuns(char* out, const std::int32_t* cells, std::size_t count, const CopiesCache& cache) {
  return putRunsBy<runEndBits, putRun>(out, cells, count, cache);
}

#ifdef BLOBCOUNT_TARGETS
// --- The AVX2 form: eight cells a compare, 32 bytes a store ---------------------------------
//
// Against the form above, at 4096² coins took 0.80 of the time, blobs 0.86, the map 0.83, the
// page 0.94 and text 0.96: long runs of labels of four or six digits fill 32 or 30 bytes of a
// store where they filled 12 of 16 (AMD EPYC VM, each in turns with 0c4b5cc, on top of 423bb24).

// runEndBits with AVX2; the packs work within each half of the register, so a permutation puts
// the groups of four bytes back in the order of the cells.
__attribute__((target("avx2"))) inline std::uint64_t runEndBitsAvx2(const std::int32_t* cells) {
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  std::uint64_t same = 0;
  for (std::size_t at = 0; at < wordCells; at += 32) {
    // Whether each of eight cells from at + 8k is the same as the next.
    __m256i sameAsNext[4];
    for (std::size_t k = 0; k < 4; ++k) {
      const auto* const eight = reinterpret_cast<const __m256i*>(cells + at + 8 * k);
      const auto* const next = reinterpret_cast<const __m256i*>(cells + at + 8 * k + 1);
      sameAsNext[k] = _mm256_cmpeq_epi32(_mm256_loadu_si256(eight), _mm256_loadu_si256(next));
    }
    const __m256i low = _mm256_packs_epi32(sameAsNext[0], sameAsNext[1]);
    const __m256i high = _mm256_packs_epi32(sameAsNext[2], sameAsNext[3]);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packs_epi16(low, high), order);
    same |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes))} << at;
  }
  return ~same;
}

// How copies of a text of each length go on past their first 16 bytes: the bytes of those 16
// that the next 16 repeat, and the bytes of whole copies in 32. Copies repeat every `step`
// bytes of the 16-byte plan, so byte 16 + i is byte 16 + i less one or two steps.
struct WideCopyPlan {
  std::array<std::uint8_t, 16> secondHalf;
  std::size_t step;
};
constexpr auto wideCopyPlans = [] {
  std::array<WideCopyPlan, longestWordText + 1> plans{};
  for (std::size_t length = 2; length <= longestWordText; ++length) {
    for (std::size_t i = 0; i < 16; ++i) {
      std::size_t at = 16 + i;
      while (at >= 16) {
        at -= copyPlans[length].step;
      }
      plans[length].secondHalf[i] = static_cast<std::uint8_t>(at);
    }
    plans[length].step = 32 / length * length;
  }
  return plans;
}();

// putRun with AVX2: one store of 32 bytes of copies covers four labels of up to seven digits,
// two cover a gap of 32 cells.
__attribute__((target("avx2"))) inline char* putRunAvx2(char* out, std::int32_t cell,
                                                        std::size_t count,
                                                        const CopiesCache& cache) {
  if (cell == 0) {
    const __m256i gap = _mm256_set1_epi16('0' | ' ' << 8);
    char* const end = out + 2 * count;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), gap);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), gap);
    for (char* at = out + 64; at < end; at += 32) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), gap);
    }
    return end;
  }
  const auto label = static_cast<std::uint32_t>(cell);
  if (label >= wordLabelLimit) {  // negative, or a label of eight digits or more
    return putLongRun(out, cell, count);
  }
  const CachedCopies& copies = slotWithCopies(cache, label);
  const WideCopyPlan& plan = wideCopyPlans[copies.length];
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&copies.first));
  const __m128i second = _mm_shuffle_epi8(
      first, _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.secondHalf.data())));
  const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
  char* const end = out + count * copies.length;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
  for (char* at = out + plan.step; at < end; at += plan.step) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), bytes);
  }
  return end;
}
#endif

}  // namespace

#ifdef BLOBCOUNT_TARGETS
// The AVX2 form differs in its intrinsics, not only in what the compiler makes of one body. Its
// helpers are flattened into it: GCC kept putRunAvx2 a call of its own, and the page took 1.08x
// the time of the flattened form (on top of 423bb24).
template <>
struct KernelFor<putRuns, InstructionSet::avx2> {
  __attribute__((target("avx2"), flatten)) static char* run(char* out, const std::int32_t* cells,
                                                            std::size_t count,
                                                            const CopiesCache& cache) {
    return putRunsBy<runEndBitsAvx2, putRunAvx2>(out, cells, count, cache);
  }
};
#endif

// Rows taken at 16 places: the map goes run by run where an eighth of their blocks or more are
// not all one-digit cells and they hold at most a run in eight cells. Page, text, coins, blobs
// and the map pass. The rendered page, a run in 5.5 cells, took 0.99 of the time run by run
// with AVX2 and 1.08 without (on top of 423bb24), so it keeps the other loop, as noise,
// checkerboards, the other families and the photographs do.
bool holdsRunsOfLabels(const Image& image) {
  constexpr std::size_t rowsSampled = 16;
  const auto sampled = [&image](std::size_t k) -> const auto& {
    return image[k * image.size() / rowsSampled];
  };
  const std::size_t rows = std::min(rowsSampled, image.size());
  std::size_t blocks = 0;
  std::size_t longLabelBlocks = 0;
  char text[2 * blockCells];
  for (std::size_t k = 0; k < rows; ++k) {
    const auto& row = sampled(k);
    for (std::size_t j = 0; j + blockCells <= row.size(); j += blockCells) {
      ++blocks;
      longLabelBlocks += static_cast<std::size_t>(!putOneDigitBlock(text, row.data() + j));
    }
  }
  if (blocks == 0 || 8 * longLabelBlocks < blocks) {
    return false;
  }
  std::size_t cells = 0;
  std::size_t runs = 0;
  for (std::size_t k = 0; k < rows; ++k) {
    const auto& row = sampled(k);
    cells += row.size();
    for (std::size_t j = 1; j < row.size(); ++j) {
      runs += static_cast<std::size_t>(row[j] != row[j - 1]);
    }
  }
  return 8 * runs <= cells;
}

// Each row by putRuns.
void printByRuns(const Image& image, std::size_t slots) {
  std::vector<CachedCopies> cachedCopies(slots);
  // An empty slot holds a label that maps to another slot, so no cell ever matches it.
  for (std::size_t slot = 0; slot < slots; ++slot) {
    cachedCopies[slot].label = static_cast<std::uint32_t>(slot + 1);
  }
  const CopiesCache cache{cachedCopies.data(), slots - 1};
  // A whole piece, then the overrun of the copies of a run written at its end, and the line end.
  const auto piece = unfilledBuffer(pieceSize + runOverrun + lineEnd.size());
  char* const start = piece.get();
  char* const full = start + pieceSize;
  for (const auto& row : image) {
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
      out = runFastest<putRuns, InstructionSet::avx2>(out, row.data() + from, to - from, cache);
      from = to;
    }
    out = std::copy(lineEnd.begin(), lineEnd.end(), out);
    writeStandardOutput({start, static_cast<std::size_t>(out - start)});
  }
}
