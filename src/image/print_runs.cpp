// Maps of pictures hold runs of one label between gaps of 0: their text is written run by run,
// each run as copies of its first cell's text laid down 16 bytes a store.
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

namespace {

// Bit k set where cells[k] and cells[k + 1] differ, for k below blockCells: the ends of the
// runs of a block, reading one cell past it.
#ifdef BLOBCOUNT_SSE2
std::uint32_t runEnds(const std::int32_t* cells) {
  // Whether each of four cells from `at` is the same as the next.
  const auto sameAsNext = [cells](std::size_t at) {
    return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + at)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + at + 1)));
  };
  const __m128i same = _mm_packs_epi16(_mm_packs_epi32(sameAsNext(0), sameAsNext(4)),
                                       _mm_packs_epi32(sameAsNext(8), sameAsNext(12)));
  return ~static_cast<std::uint32_t>(_mm_movemask_epi8(same)) & 0xffff;
}
#else
std::uint32_t runEnds(const std::int32_t* cells) {
  std::uint32_t ends = 0;
  for (std::size_t k = 0; k < blockCells; ++k) {
    ends |= std::uint32_t{cells[k] != cells[k + 1]} << k;
  }
  return ends;
}
#endif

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

// Copies of a text of `length` bytes: the first 16 bytes of them as two words, and the bytes of
// whole copies in 16.
struct TextCopies {
  std::uint64_t first;
  std::uint64_t second;
  std::uint32_t length;
  std::size_t step;
};

TextCopies copiesOf(std::uint64_t word, std::uint32_t length) {
  const CopyPlan& plan = copyPlans[length];
  const std::uint64_t first = word * plan.factor;
  return {first, first >> plan.nextRight | first << plan.nextLeft, length, plan.step};
}

// Writes `count` copies and returns their end; the last store may reach 16 bytes past it.
char* putCopies(char* out, const TextCopies& copies, std::size_t count) {
  char* const end = out + count * copies.length;
#ifdef BLOBCOUNT_SSE2
  const __m128i bytes =
      _mm_set_epi64x(static_cast<long long>(copies.second), static_cast<long long>(copies.first));
  do {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    out += copies.step;
  } while (out < end);
#else
  do {
    storeLittleEndianWord(out, copies.first);
    storeLittleEndianWord(out + sizeof copies.first, copies.second);
    out += copies.step;
  } while (out < end);
#endif
  return end;
}

// Bit k set where cells[k] is not `cell`, for k below blockCells.
#ifdef BLOBCOUNT_SSE2
std::uint32_t otherCells(const std::int32_t* cells, std::int32_t cell) {
  const __m128i copies = _mm_set1_epi32(cell);
  const auto same = [cells, copies](std::size_t at) {
    return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + at)), copies);
  };
  const __m128i bytes =
      _mm_packs_epi16(_mm_packs_epi32(same(0), same(4)), _mm_packs_epi32(same(8), same(12)));
  return ~static_cast<std::uint32_t>(_mm_movemask_epi8(bytes)) & 0xffff;
}
#else
std::uint32_t otherCells(const std::int32_t* cells, std::int32_t cell) {
  std::uint32_t others = 0;
  for (std::size_t k = 0; k < blockCells; ++k) {
    others |= std::uint32_t{cells[k] != cell} << k;
  }
  return others;
}
#endif

// A slot of the cache of texts: the label whose text it holds, and the text with its length, in
// one line of the processor's cache.
struct CachedText {
  std::uint32_t label;
  std::uint32_t length;
  std::uint64_t text;
};

// The cache: slot `label & slotMask` holds the text of the label it was last filled with.
struct TextCache {
  CachedText* slots;
  std::size_t slotMask;
};

CachedText& slotOf(const TextCache& cache, std::uint32_t label) {
  return cache.slots[label & cache.slotMask];
}

char* putText(char* out, const CachedText& slot) {
  storeLittleEndianWord(out, slot.text);
  return out + slot.length;
}

// The slot that holds the text of `label` < wordLabelLimit, filled from its digits where it
// held another label.
CachedText& slotWithText(const TextCache& cache, std::uint32_t label) {
  CachedText& slot = slotOf(cache, label);
  if (slot.label != label) {
    slot.label = label;
    slot.text = cellWord(label, slot.length);
  }
  return slot;
}

// One cell.
char* putCachedCell(char* out, std::int32_t cell, const TextCache& cache) {
  const auto label = static_cast<std::uint32_t>(cell);
  if (label >= wordLabelLimit) {  // negative, or a label of eight digits or more
    return putLongCell(out, cell);
  }
  return putText(out, slotWithText(cache, label));
}

// `count` >= 1 cells of one label. Inlined: as a call, on the page at 4096² run by run,
// printing took 1.13 of the instructions (on top of 69b5312).
[[gnu::always_inline]] inline char* putRun(char* out, std::int32_t cell, std::size_t count,
                                           const TextCache& cache) {
  const auto label = static_cast<std::uint32_t>(cell);
  if (label >= wordLabelLimit) {  // negative, or a label of eight digits or more
    for (std::size_t j = 0; j < count; ++j) {
      out = putLongCell(out, cell);
    }
    return out;
  }
  const CachedText& slot = slotWithText(cache, label);
  return putCopies(out, copiesOf(slot.text, slot.length), count);
}

// The run of cells[start], which goes on at `from` at least, to its end before `count`, which
// `end` gets. Each block of the run is written as soon as it is read, so that the writes go on
// while the next cells are on their way from memory: a run found to its end first and written
// after took 1.2 of the time on a solid map at 4096² written run by run (on top of 69b5312).
char* putRunToEnd(char* out, const std::int32_t* cells, std::size_t start, std::size_t from,
                  std::size_t count, const TextCache& cache, std::size_t& end) {
  const std::int32_t cell = cells[start];
  const auto label = static_cast<std::uint32_t>(cell);
  if (label >= wordLabelLimit) {  // negative, or a label of eight digits or more
    for (end = from; end < count && cells[end] == cell;) {
      ++end;
    }
    return putRun(out, cell, end - start, cache);
  }
  const CachedText& slot = slotWithText(cache, label);
  const TextCopies copies = copiesOf(slot.text, slot.length);
  out = putCopies(out, copies, from - start);
  for (; from + blockCells <= count; from += blockCells) {
    const std::uint32_t others = otherCells(cells + from, cell);
    if (others != 0) {
      const auto same = static_cast<std::size_t>(std::countr_zero(others));
      end = from + same;
      return putCopies(out, copies, same);
    }
    out = putCopies(out, copies, blockCells);
  }
  for (end = from; end < count && cells[end] == cell;) {
    ++end;
  }
  return putCopies(out, copies, end - from);
}

// The most run ends a block can hold and still be written faster run by run than cell by cell.
constexpr int mostRunEnds = 4;

// Whether a block whose runs end at the bits of `ends` is written faster run by run than cell
// by cell.
bool hasFewRuns(std::uint32_t ends) {
  for (int end = 0; end < mostRunEnds; ++end) {
    ends &= ends - 1;
  }
  return ends == 0;
}

// `count` cells run by run: a block of few runs run by run, the last of them to its end, and a
// block of many runs as sixteen cells of one digit each at once or cell by cell.
char* putRuns(char* out, const std::int32_t* cells, std::size_t count, const TextCache& cache) {
  std::size_t j = 0;
  while (j + blockCells < count) {
    std::uint32_t ends = runEnds(cells + j);
    if (!hasFewRuns(ends)) {
      if (putOneDigitBlock(out, cells + j)) {
        out += 2 * blockCells;
        j += blockCells;
        continue;
      }
      for (const std::size_t blockEnd = j + blockCells; j < blockEnd; ++j) {
        out = putCachedCell(out, cells[j], cache);
      }
      continue;
    }
    std::size_t runStart = j;
    for (; ends != 0; ends &= ends - 1) {
      const std::size_t end = j + static_cast<std::size_t>(std::countr_zero(ends)) + 1;
      out = putRun(out, cells[runStart], end - runStart, cache);
      runStart = end;
    }
    if (runStart < j + blockCells) {  // the last run goes on past the block
      out = putRunToEnd(out, cells, runStart, j + blockCells, count, cache, runStart);
    }
    j = runStart;
  }
  for (; j < count; ++j) {
    out = putCachedCell(out, cells[j], cache);
  }
  return out;
}

}  // namespace

// Rows taken at 16 places: the map goes run by run where an eighth of their blocks or more are
// blocks of few runs that are not all one-digit cells, and those of many runs are at most an
// eighth of them. At 4096² blobs, coins and text pass; the page, whose letters leave a tenth of
// its blocks of many runs, went 1.17 slower run by run, and the families and photographs, all
// one-digit blocks or many runs, gain nothing (on top of 69b5312).
bool holdsRunsOfLabels(const Image& image) {
  constexpr std::size_t rowsSampled = 16;
  std::size_t blocks = 0;
  std::size_t fewRunBlocks = 0;
  std::size_t manyRunBlocks = 0;
  char text[2 * blockCells];
  for (std::size_t k = 0; k < rowsSampled && k < image.size(); ++k) {
    const auto& row = image[k * image.size() / rowsSampled];
    for (std::size_t j = 0; j + blockCells < row.size(); j += blockCells) {
      ++blocks;
      if (!putOneDigitBlock(text, row.data() + j)) {
        ++(hasFewRuns(runEnds(row.data() + j)) ? fewRunBlocks : manyRunBlocks);
      }
    }
  }
  return blocks != 0 && 8 * fewRunBlocks >= blocks && 8 * manyRunBlocks <= fewRunBlocks;
}

// Each row by putRuns.
void printByRuns(const Image& image, std::size_t slots) {
  std::vector<CachedText> cachedTexts(slots);
  // An empty slot holds a label that maps to another slot, so no cell ever matches it.
  for (std::size_t slot = 0; slot < slots; ++slot) {
    cachedTexts[slot].label = static_cast<std::uint32_t>(slot + 1);
  }
  const TextCache cache{cachedTexts.data(), slots - 1};
  // A whole piece, then the overrun of copies of a text written at its end, and the line end.
  const auto piece = unfilledBuffer(pieceSize + 2 * sizeof(std::uint64_t) + lineEnd.size());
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
      out = putRuns(out, row.data() + from, to - from, cache);
      from = to;
    }
    out = std::copy(lineEnd.begin(), lineEnd.end(), out);
    writeStandardOutput({start, static_cast<std::size_t>(out - start)});
  }
}
