// Union-find over labels instead of propagating labels cell by cell, which is not linear: every
// pair of side neighbours with different labels merges their classes, and the smaller label is
// always the root. So a class's root is its smallest label, parent[k] <= k holds throughout, and
// one forward sweep over the table turns every entry into its root before the cells are
// rewritten with one lookup each.
//
// The scan reads only the cell above and the cell to the left: each pair of side neighbours is
// met once, from its lower or its right cell. After the first pass they differ only where a cell
// saw two labels, so the scan flags such pairs a block at a time, without branches, and
// merges only in the blocks that hold one.
//
// The table reaches only as far as the largest label that merged: a label past its end is its
// own root, so labels that never merge take no entries.
//
// Merging labels is merging regions only where no label lies in two regions, which holds for the
// maps the first pass leaves, so the scan checks that it has such a map as it reads the up and
// left neighbours. Call a foreground cell a start when neither its up nor its left neighbour
// holds its label. The check: the starts hold 1, 2, 3, ... in scan order, one label each (within
// a block of cells, in any order). Why it suffices: a cell that is no start has an up or left
// neighbour of its label, which comes earlier in the scan, so following such neighbours leads
// through cells of one label to a start of that label. As each label has one start, its cells
// are joined to it and lie in one region, and every label is at most the number of starts so far
// (which bounds the table). Why the first pass passes it: a cell takes a new label, the next of
// 1, 2, 3, ..., exactly where its up and left neighbours are background (a start), and otherwise
// the label of one of them (no start). Any other map goes to a flood fill instead.
//
// Until the first pair of side neighbours that differ, nothing needs checking: where no two side
// neighbours differ, each region holds one label, and the map is its own result. So the starts of
// the rows before are checked only when that pair is met, and a map without one (a checkerboard)
// is never checked.

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include "byte_order.h"
#include "kernels.h"
#include "labeling.h"

namespace {

// The row scan is also built for AVX2 and picked at load time where the processor has it: eight
// cells a vector step, and a maximum in one instruction, where the portable build's 16-byte
// steps need four. It takes 3.1 instructions a cell instead of 8.9 on solid images, and the
// pass 0.55 of the time there, 0.7 on snakes, 0.85 on noise (4096 by 4096, at 233af6a). Only
// where the toolchain and the C library make such clones (see kernels.h); elsewhere the portable
// build runs alone.

using ParentTable = std::vector<std::int32_t>;

// The label that the next start must hold. Wider than a label, so that it never wraps.
using NextStart = std::int64_t;

// Cells checked at a time for a pair that must merge: long enough to vectorise the check, short
// enough that a block rarely holds one on images of long runs. The flags of a block's up and
// left pairs fill one 64-bit word.
constexpr std::size_t blockSize = 32;
static_assert(2 * blockSize <= 64, "the flags of a block's pairs fit one word");

// Entries the table grows by past the label that needs one: a page of them.
constexpr std::size_t labelsAhead = 1024;

// Makes every label up to `label` an entry of the table, each its own root.
void addLabelsUpTo(ParentTable& parent, std::size_t label) {
  const std::size_t known = parent.size();
  if (known <= label) {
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
// (at 61dc067) and 0.89-0.96 on noise 0.3 to 0.9 (at ca423e6). (It first seemed to cost snakes
// and spirals 20 %; that was where the rewrite loop's code happened to fall, which the rewrite
// below no longer depends on.)
//
// `firstMoved` is the smallest label that is no longer its own root: labels below it keep their
// values, so rows holding only such labels need no rewriting.
//
// Inline, into the scan's loop over a block's flags: the calls cost noise 0.5 and 0.6 a tenth of
// the pass (14.8 against 13.4 instructions a cell, and 0.9 of the time at 4096 by 4096, at
// 38f065a).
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

// Whether cells[j] is a start; `above` is null where the cell has no up neighbour.
bool isStart(const std::int32_t* cells, const std::int32_t* above, std::size_t j) {
  const std::int32_t label = cells[j];
  return label != 0 && (above == nullptr || above[j] != label) && (j == 0 || cells[j - 1] != label);
}

// Whether cells[j] must merge with its up (where `above` is not null) or its left neighbour.
bool mustMerge(const std::int32_t* cells, const std::int32_t* above, std::size_t j) {
  const std::int32_t label = cells[j];
  return label != 0 && ((above != nullptr && differs(above[j], label) != 0) ||
                        (j > 0 && differs(cells[j - 1], label) != 0));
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

// Checks cells[j] where it is a start, then merges it as mergeCell does; false, and nothing
// merged, where it is a start that does not hold `next`.
bool checkAndMergeCell(ParentTable& parent, const std::int32_t* cells, const std::int32_t* above,
                       std::size_t j, std::int32_t& firstMoved, NextStart& next) {
  if (isStart(cells, above, j)) {
    if (cells[j] != next) {
      return false;
    }
    ++next;
  }
  mergeCell(parent, cells, above, j, firstMoved);
  return true;
}

// The flags of a block, one byte a cell: 1 where the cell and its neighbour in `neighbours`
// (the row above, or the row itself one cell back) are both foreground and differ. Made of
// equalities only, each one vector step.
std::array<std::uint8_t, blockSize> mustMergeWith(const std::int32_t* block,
                                                  const std::int32_t* neighbours) {
  std::array<std::uint8_t, blockSize> flags{};
  for (std::size_t k = 0; k < blockSize; ++k) {
    const std::int32_t label = block[k];
    const std::int32_t neighbour = neighbours[k];
    const bool agrees = (label == 0) | (neighbour == 0) | (neighbour == label);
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
// cell and a loop for each eight, the pass takes 0.8 of the time on noise 0.5 and 0.6 (at
// 38f065a), where that loop's end and the choice of neighbour were the most mispredicted
// branches.
std::uint64_t mergesOfBlock(const std::array<std::uint8_t, blockSize>& upFlags,
                            const std::array<std::uint8_t, blockSize>& leftFlags) {
  std::uint64_t merges = 0;
  for (std::size_t word = 0; word < blockSize; word += 8) {
    merges |= bitsOfFlags(upFlags.data() + word) << word;
    merges |= bitsOfFlags(leftFlags.data() + word) << (blockSize + word);
  }
  return merges;
}

// Zero exactly where a cell and its neighbour need no merge: where either is background (their
// unsigned minimum) or they are equal (their exclusive or). In the AVX2 clone the minimum is one
// vector instruction, where the equalities and their negations took two; SSE2 has no unsigned
// 32-bit minimum and takes several. Spelt out, as std::min did not vectorise here.
std::uint32_t mergeNeed(std::uint32_t label, std::uint32_t neighbour) {
  const std::uint32_t smaller = label < neighbour ? label : neighbour;
  const std::uint32_t different = label ^ neighbour;
  return smaller < different ? smaller : different;
}

// What a block holds that the scan must look at: cells that must merge with their up or left
// neighbour, starts. A foreground cell is no start where a neighbour holds its label: the
// unsigned minimum of the label and both exclusive ors is zero then. The block does not start a
// row.
struct BlockNeeds {
  std::uint32_t merges = 0;
  std::uint32_t starts = 0;
};

std::uint32_t startNeed(std::uint32_t label, std::uint32_t up, std::uint32_t left) {
  const std::uint32_t upDiffers = up ^ label;
  const std::uint32_t leftDiffers = left ^ label;
  const std::uint32_t noneHolds = upDiffers < leftDiffers ? upDiffers : leftDiffers;
  return label < noneHolds ? label : noneHolds;
}

// Zero exactly where a cell needs neither a merge nor a check: background, or a neighbour holds
// its label (no start) and neither neighbour is foreground of another label (no merge).
std::uint32_t attentionNeed(std::uint32_t label, std::uint32_t up, std::uint32_t left) {
  const std::uint32_t upDiffers = up ^ label;
  const std::uint32_t leftDiffers = left ^ label;
  const std::uint32_t noneHolds = upDiffers < leftDiffers ? upDiffers : leftDiffers;
  const std::uint32_t upOther = up < upDiffers ? up : upDiffers;
  const std::uint32_t leftOther = left < leftDiffers ? left : leftDiffers;
  const std::uint32_t any = noneHolds | upOther | leftOther;
  return label < any ? label : any;
}

bool needsAttention(const std::int32_t* block, const std::int32_t* blockAbove) {
  const std::int32_t* const blockLeft = block - 1;
  std::uint32_t need = 0;
  for (std::size_t k = 0; k < blockSize; ++k) {
    need |= attentionNeed(static_cast<std::uint32_t>(block[k]),
                          static_cast<std::uint32_t>(blockAbove[k]),
                          static_cast<std::uint32_t>(blockLeft[k]));
  }
  return need != 0;
}

BlockNeeds needsOfBlock(const std::int32_t* block, const std::int32_t* blockAbove) {
  const std::int32_t* const blockLeft = block - 1;
  BlockNeeds needs;
  for (std::size_t k = 0; k < blockSize; ++k) {
    const auto label = static_cast<std::uint32_t>(block[k]);
    const auto up = static_cast<std::uint32_t>(blockAbove[k]);
    const auto left = static_cast<std::uint32_t>(blockLeft[k]);
    needs.merges |= mergeNeed(label, up) | mergeNeed(label, left);
    needs.starts |= startNeed(label, up, left);
  }
  return needs;
}

// Whether the starts of the block hold next, next + 1, ..., one each, in any order; if so,
// `next` moves past them. Each start's label less `next` must be one of the block's cells, and
// their bits, or-ed, exactly the lowest bits as many as there are starts: then no two starts
// share a label and none is missed. A bit a cell and no running count, so that the loop
// vectorises. The first `scanned` cells are left out. The block does not start a row.
inline bool startsInOrder(const std::int32_t* block, const std::int32_t* blockAbove,
                          std::size_t scanned, NextStart& next) {
  static_assert(blockSize <= 32, "a label due in the block is a bit of one word");
  // Past this, the labels due would not all be labels, nor told apart as 32-bit offsets.
  if (next > NextStart{std::numeric_limits<std::int32_t>::max()} - NextStart{blockSize}) {
    return false;
  }
  const std::int32_t* const blockLeft = block - 1;
  // 32-bit, as the cell's place is compared in every vector lane.
  const auto alreadyScanned = static_cast<std::uint32_t>(scanned);
  // A mask of all ones or zeros, built from equalities only, each one vector step.
  const auto noStart = [&](std::uint32_t k) {
    const std::int32_t label = block[k];
    return 0U - static_cast<std::uint32_t>((k < alreadyScanned) | (label == 0) |
                                           (blockAbove[k] == label) | (blockLeft[k] == label));
  };
  // Pictures hold starts in few of their blocks, and a block without one leaves after this
  // sweep: camera at 2048² takes 0.84 of the pass's instructions against checking every block
  // (callgrind, on top of bb9e5ef).
  std::uint32_t anyStart = 0;
  for (std::uint32_t k = 0; k < blockSize; ++k) {
    anyStart |= ~noStart(k);
  }
  if (anyStart == 0) {
    return true;
  }
  const auto first = static_cast<std::uint32_t>(next);
  std::uint32_t starts = 0;
  std::uint32_t due = 0;
  std::uint32_t farthest = 0;
  for (std::uint32_t k = 0; k < blockSize; ++k) {
    const std::uint32_t start = ~noStart(k);
    const std::uint32_t offset = static_cast<std::uint32_t>(block[k]) - first;
    starts += start & 1U;
    farthest = std::max(farthest, offset & start);
    due |= start & (1U << (offset % blockSize));
  }
  next += starts;
  return farthest < blockSize &&
         due == static_cast<std::uint32_t>((std::uint64_t{1} << starts) - 1);
}

// Merges each cell of the block that `merges` names with its neighbour, found by counting
// trailing zeros instead of by a branch per cell and direction. The block does not start a row.
void mergeBlock(ParentTable& parent, const std::int32_t* block, const std::int32_t* blockAbove,
                std::uint64_t merges, std::int32_t& firstMoved) {
  const std::array<const std::int32_t*, 2> neighbours{blockAbove, block - 1};
  for (; merges != 0; merges &= merges - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(merges));
    const std::size_t k = at % blockSize;
    merge(parent, neighbours[at / blockSize][k], block[k], firstMoved);
  }
}

// What the scan of a row leaves: its largest label, whether it is busy (more than one block in
// `busyShare` holding a merge, as in noise), and whether its starts held the labels due.
struct RowScan {
  std::int32_t largest = 0;
  bool busy = false;
  bool startsInOrder = true;
};
constexpr std::size_t busyShare = 8;

// Merges the row's labels with those of its neighbours above and to the left, and checks that
// its starts hold `next` and on; it stops at the first start that does not, with startsInOrder
// false.
//
// Two ways, by how busy the row before was. In a quiet row most blocks need neither a merge nor
// a check, which `needsAttention` tells without packing their flags, and the largest label is
// found in one vector sweep before rather than by folding a maximum every block: the pass takes
// 0.73 of the time on solid images, 0.82-0.88 on snakes, spirals and combs, 0.9 on
// checkerboards (4096 by 4096, AMD EPYC VM, 32 MiB L3, at 1202fa7). In a busy
// row nearly every block merges, so that test only adds to the flags, and the sweep waits for
// the row on its own where the merges would have overlapped that wait: with both on every row,
// noise 0.9 took 1.16 of the time (at 1202fa7).
BLOBCOUNT_CLONES("avx2")
RowScan mergeRow(ParentTable& parent, const std::vector<std::int32_t>& row,
                 const std::vector<std::int32_t>* above, bool busy, std::int32_t& firstMoved,
                 NextStart& next) {
  const std::size_t withAbove = above != nullptr ? std::min(above->size(), row.size()) : 0;
  const std::int32_t* const cells = row.data();
  const std::int32_t* const aboveCells = withAbove != 0 ? above->data() : nullptr;
  std::int32_t largest = 0;
  if (!busy) {
    for (const std::int32_t cell : row) {
      largest = std::max(largest, cell);
    }
  }
  // The first cell has no left neighbour and the cells past the row above no up neighbour:
  // those go one by one, as do the cells after the last whole block.
  bool inOrder = true;
  std::size_t j = std::min<std::size_t>(1, withAbove);
  for (std::size_t first = 0; first < j; ++first) {
    largest = std::max(largest, cells[first]);
    inOrder = checkAndMergeCell(parent, cells, aboveCells, first, firstMoved, next);
  }
  // The cells after the last whole block go as a block that ends where the row above does, its
  // cells already scanned masked: one by one they took snakes at 2048² 1.2x the instructions of
  // the scan (callgrind, at 40dceb4).
  std::size_t blocks = 0;
  std::size_t mergingBlocks = 0;
  for (; withAbove > blockSize && j < withAbove && inOrder; j += blockSize, ++blocks) {
    const std::size_t from = std::min(j, withAbove - blockSize);
    const std::size_t scanned = j - from;
    const std::int32_t* const block = cells + from;
    const std::int32_t* const blockAbove = aboveCells + from;
    if (busy) {
      for (std::size_t k = 0; k < blockSize; ++k) {
        largest = std::max(largest, block[k]);
      }
    } else if (!needsAttention(block, blockAbove)) {
      continue;
    }
    // Only once its starts are in order are the block's labels bounded by the starts so far.
    inOrder = startsInOrder(block, blockAbove, scanned, next);
    if (!inOrder) {
      break;
    }
    const std::uint64_t unscanned = ((std::uint64_t{1} << blockSize) - 1) >> scanned << scanned;
    const std::uint64_t merges =
        mergesOfBlock(mustMergeWith(block, blockAbove), mustMergeWith(block, block - 1)) &
        (unscanned | unscanned << blockSize);
    if (merges != 0) {
      ++mergingBlocks;
      mergeBlock(parent, block, blockAbove, merges, firstMoved);
    }
  }
  for (; j < withAbove && inOrder; ++j) {
    largest = std::max(largest, cells[j]);
    inOrder = checkAndMergeCell(parent, cells, aboveCells, j, firstMoved, next);
  }
  for (std::size_t rest = withAbove; rest < row.size() && inOrder; ++rest) {
    largest = std::max(largest, cells[rest]);
    inOrder = checkAndMergeCell(parent, cells, nullptr, rest, firstMoved, next);
  }
  return {largest, mergingBlocks * busyShare > blocks, inOrder};
}

// Where a row's starts lie, [from, to) in its cells, as noted before any merge; empty where it
// holds none.
struct StartSpan {
  std::size_t from = 0;
  std::size_t to = 0;
};

// The scan before the first pair that must merge: notes where the row's starts lie and its
// largest label, or stops at that pair (nothing). Such rows are quiet.
BLOBCOUNT_CLONES("avx2")
std::optional<StartSpan> noteRow(const std::vector<std::int32_t>& row,
                                 const std::vector<std::int32_t>* above, std::int32_t& largest) {
  const std::size_t withAbove = above != nullptr ? std::min(above->size(), row.size()) : 0;
  const std::int32_t* const cells = row.data();
  const std::int32_t* const aboveCells = withAbove != 0 ? above->data() : nullptr;
  // In a local: the row's cells could alias `largest` otherwise.
  std::int32_t rowLargest = 0;
  for (const std::int32_t cell : row) {
    rowLargest = std::max(rowLargest, cell);
  }
  largest = rowLargest;
  StartSpan span{row.size(), 0};
  const auto note = [&span](std::size_t from, std::size_t to) {
    span.from = std::min(span.from, from);
    span.to = std::max(span.to, to);
  };
  const auto noteCell = [&](std::size_t j, const std::int32_t* up) {
    if (isStart(cells, up, j)) {
      note(j, j + 1);
    }
    return !mustMerge(cells, up, j);
  };
  std::size_t j = std::min<std::size_t>(1, withAbove);
  if (j == 1 && !noteCell(0, aboveCells)) {
    return std::nullopt;
  }
  for (; j + blockSize <= withAbove; j += blockSize) {
    const BlockNeeds needs = needsOfBlock(cells + j, aboveCells + j);
    if (needs.merges != 0) {
      return std::nullopt;
    }
    if (needs.starts != 0) {
      note(j, j + blockSize);
    }
  }
  for (; j < withAbove; ++j) {
    if (!noteCell(j, aboveCells)) {
      return std::nullopt;
    }
  }
  for (std::size_t rest = withAbove; rest < row.size(); ++rest) {
    if (!noteCell(rest, nullptr)) {
      return std::nullopt;
    }
  }
  return span.from < span.to ? span : StartSpan{};
}

// Whether the starts among row[from, to) hold `next` and on, one cell at a time.
bool spanStartsInOrder(const std::vector<std::int32_t>& row, const std::vector<std::int32_t>* above,
                       StartSpan span, NextStart& next) {
  const std::int32_t* const cells = row.data();
  for (std::size_t j = span.from; j < span.to; ++j) {
    const bool withUp = above != nullptr && j < above->size();
    if (isStart(cells, withUp ? above->data() : nullptr, j)) {
      if (cells[j] != next) {
        return false;
      }
      ++next;
    }
  }
  return true;
}

// Gives every cell of the row its root, with one lookup a cell, but for blocks that hold one
// label throughout (or only background): those take one lookup, and no store where the label
// is its own root. Snakes take 0.68-0.83 of the time for it, spirals 0.82-0.94, combs
// 0.94-0.97, noise within 4 % either way (2048 and 4096 square, AMD EPYC VM, 32 MiB L3, at
// 99a2973).
BLOBCOUNT_CLONES("avx2")
void rewriteRow(std::vector<std::int32_t>& row, const std::int32_t* roots) {
  std::int32_t* const cells = row.data();
  std::size_t j = 0;
  for (; j + blockSize <= row.size(); j += blockSize) {
    std::int32_t* const block = cells + j;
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
    // code crossed a 64-byte line against those where it did not (at 99a2973); eight cells a
    // turn take that chance away.
#pragma GCC unroll 8
    for (std::size_t k = 0; k < blockSize; ++k) {
      block[k] = roots[static_cast<std::size_t>(block[k])];
    }
  }
  for (; j < row.size(); ++j) {
    cells[j] = roots[static_cast<std::size_t>(cells[j])];
  }
}

// The table grows with the labels that merge, not with the cells: only merges and the rewrite
// after them grow it, so a map whose labels never merge (solid, a checkerboard) leaves it as it
// starts, where a table sized by the cells up front (half a label a cell) took 2 bytes a cell of
// address space, more than a 32-bit process has for a large image. Once the labels so far come
// near its capacity, the capacity is set for the labels that the rows still to come would bring
// at the rate so far, but at most 16 times the labels so far: where labels come at an even rate
// (noise) it is allocated a few times rather than doubled, copied and its new pages faulted in
// at every step, which took noise 0.5 at 4096² 1.4x the time (on top of c999797). Freed, it
// stays in the heap for the next call.
void reserveForLabelsToCome(ParentTable& parent, NextStart next, std::size_t rowsDone,
                            std::size_t rows) {
  const auto labelsSoFar = static_cast<std::size_t>(next);
  if (parent.size() > 1 && parent.capacity() < labelsSoFar + labelsAhead) {
    const std::size_t toCome = labelsSoFar / rowsDone * rows;
    // 16 times the labels so far, unless that is more, written so as not to wrap a 32-bit size.
    parent.reserve((labelsSoFar <= toCome / 16 ? 16 * labelsSoFar : toCome) + labelsAhead);
  }
}

// Any map, its starts in order or not: each region is found from its first cell in the scan by
// a flood fill, whose waiting cells lie on a stack in heap memory, and given the smallest label
// it holds. Each cell is pushed once and its four neighbours looked at once.
void giveRegionsTheirSmallestLabels(Image& image) {
  std::vector<std::vector<bool>> reached(image.size());
  for (std::size_t i = 0; i < image.size(); ++i) {
    reached[i].resize(image[i].size());
  }
  using Cell = std::pair<std::size_t, std::size_t>;
  std::vector<Cell> waiting;
  std::vector<Cell> region;
  // Pushes (i, j) where it is a foreground cell not yet reached; i and j may have wrapped below
  // zero, which the bounds then turn away.
  const auto reach = [&](std::size_t i, std::size_t j) {
    if (i < image.size() && j < image[i].size() && image[i][j] != 0 && !reached[i][j]) {
      reached[i][j] = true;
      waiting.emplace_back(i, j);
    }
  };
  for (std::size_t i = 0; i < image.size(); ++i) {
    for (std::size_t j = 0; j < image[i].size(); ++j) {
      reach(i, j);
      if (waiting.empty()) {
        continue;
      }
      std::int32_t smallest = image[i][j];
      region.clear();
      while (!waiting.empty()) {
        const auto [r, c] = waiting.back();
        waiting.pop_back();
        region.emplace_back(r, c);
        smallest = std::min(smallest, image[r][c]);
        reach(r - 1, c);
        reach(r, c + 1);
        reach(r + 1, c);
        reach(r, c - 1);
      }
      for (const auto& [r, c] : region) {
        image[r][c] = smallest;
      }
    }
  }
}

}  // namespace

void secondPass(Image& image) {
  ParentTable parent{0};
  std::vector<std::int32_t> rowLargest(image.size());
  std::int32_t firstMoved = std::numeric_limits<std::int32_t>::max();
  const auto aboveOf = [&image](std::size_t i) { return i > 0 ? &image[i - 1] : nullptr; };
  // Until the first pair that must merge, the starts are only noted: a map in which no two side
  // neighbours differ is its own result, whatever its starts (a checkerboard).
  std::vector<std::pair<std::size_t, StartSpan>> notedStarts;
  std::size_t firstMerging = 0;
  for (; firstMerging < image.size(); ++firstMerging) {
    const std::size_t i = firstMerging;
    const std::optional<StartSpan> span = noteRow(image[i], aboveOf(i), rowLargest[i]);
    if (!span) {
      break;
    }
    if (span->from < span->to) {
      notedStarts.emplace_back(i, *span);
    }
  }
  NextStart next = 1;
  if (firstMerging < image.size()) {
    for (const auto& [row, span] : notedStarts) {
      if (!spanStartsInOrder(image[row], aboveOf(row), span, next)) {
        giveRegionsTheirSmallestLabels(image);
        return;
      }
    }
  }
  bool busy = false;
  for (std::size_t i = firstMerging; i < image.size(); ++i) {
    const RowScan scan = mergeRow(parent, image[i], aboveOf(i), busy, firstMoved, next);
    if (!scan.startsInOrder) {
      giveRegionsTheirSmallestLabels(image);
      return;
    }
    reserveForLabelsToCome(parent, next, i + 1, image.size());
    rowLargest[i] = scan.largest;
    busy = scan.busy;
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
  // as their own roots, as far as such a row reaches.
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (rowLargest[i] < firstMoved) {
      continue;
    }
    addLabelsUpTo(parent, static_cast<std::size_t>(rowLargest[i]));
    rewriteRow(image[i], parent.data());
  }
}
