#include <gtest/gtest.h>

#include <initializer_list>
#include <random>

#include "first_pass_steps.h"
#include "generated_images.h"
#include "labeling.h"
#include "labeling_oracle.h"
#include "map_text.h"

namespace {

constexpr std::size_t chunk = firstPassChunkCells;
constexpr std::size_t block = firstPassBlockCells;
constexpr std::size_t sweep = firstPassSweepCells;

// The images one under another, as one image.
Image stacked(std::initializer_list<Image> parts) {
  Image image;
  for (const Image& part : parts) {
    image.insert(image.end(), part.begin(), part.end());
  }
  return image;
}

TEST(FirstPass, LabelsFromTheCellAboveAndTheCellToTheLeft) {
  expectEachCase(
      {
          {"no rows", "", ""},
          {"only empty rows", " /  / ", " /  / "},
          {"all background", "0 0 / 0 0", "0 0 / 0 0"},
          {"single cell", "1", "1"},
          {"row", "1 1 1", "1 1 1"},
          {"column", "1 / 1 / 1", "1 / 1 / 1"},
          {"block", "1 1 / 1 1", "1 1 / 1 1"},
          {"diagonal contact", "1 0 / 0 1", "1 0 / 0 2"},
          {"U keeps two labels", "1 0 1 / 1 0 1 / 1 1 1", "1 0 2 / 1 0 2 / 1 1 1"},
          {"takes the smaller up label", "0 1 / 1 1", "0 1 / 2 1"},
          {"any nonzero cell is foreground", "7 0 -3", "1 0 2"},
          {"worked example", "1 0 1 0 0 0 1 / 1 0 1 0 1 0 1 / 1 1 1 0 1 1 1 / 0 0 0 1 0 0 0",
           "1 0 2 0 0 0 3 / 1 0 2 0 4 0 3 / 1 1 1 0 4 4 3 / 0 0 0 5 0 0 0"},
          {"checkerboard gives every cell its own label", "1 0 1 / 0 1 0 / 1 0 1",
           "1 0 2 / 0 3 0 / 4 0 5"},
          // A position past the end of the row above is no neighbour.
          {"shorter row above", "1 / 0 1 1", "1 / 0 2 2"},
          {"empty row above", "1 1 /  / 1 1", "1 1 /  / 2 2"},
          {"longer row above", "1 0 1 / 1", "1 0 2 / 1"},
      },
      firstPass);
}

// Rows of short runs wide enough for whole blocks of cells, as in spirals and combs: a long run
// under background sits between stretches that repeat the row above.
TEST(FirstPass, LabelsARunUnderBackgroundInARowOfShortRuns) {
  const std::string teeth = repeated("0 1", 8);
  const std::string labelledTeeth = "0 10 0 11 0 12 0 13 0 14 0 15 0 16 0 17";
  const std::string enteredFromTheLeft = "1 " + teeth + " " + repeated("0", 16) + " " + teeth;
  const std::string labelledFromTheLeft = "1 0 2 0 3 0 4 0 5 0 6 0 7 0 8 0 9";
  const std::string alone = "1 " + repeated("0 1", 7) + " 0 0 " + repeated("0", 16) + " " + teeth;
  const std::string labelledAlone = "1 0 2 0 3 0 4 0 5 0 6 0 7 0 8 0 0";
  const std::string labelledTeethAfterAlone = "0 9 0 10 0 11 0 12 0 13 0 14 0 15 0 16";
  expectEachCase(
      {
          {"the run takes the label entering from the left",
           enteredFromTheLeft + " / 1 " + teeth + " " + repeated("1", 16) + " " + teeth,
           labelledFromTheLeft + " " + repeated("0", 16) + " " + labelledTeeth + " / " +
               labelledFromTheLeft + " " + repeated("9", 16) + " " + labelledTeeth},
          {"the run with background to its left takes one new label",
           alone + " / 1 " + repeated("0 1", 7) + " 0 0 " + repeated("1", 16) + " " + teeth,
           labelledAlone + " " + repeated("0", 16) + " " + labelledTeethAfterAlone + " / " +
               labelledAlone + " " + repeated("17", 16) + " " + labelledTeethAfterAlone},
      },
      firstPass);
}

// Rows of short runs are labelled in chunks of cells from where their runs turn short, and their
// new labels counted eight cells at a time: these images put runs, new labels and the ends of rows
// across those edges. Each is held cell by cell against the plain rule.
TEST(FirstPass, FollowsTheRuleAcrossChunksOfCells) {
  std::mt19937 random(7);
  std::bernoulli_distribution half(0.5);
  const auto row = [&](std::size_t length, std::size_t runFrom, std::size_t runTo) {
    std::vector<std::int32_t> cells(length);
    for (std::size_t j = 0; j < length; ++j) {
      cells[j] = (j >= runFrom && j < runTo) || half(random) ? 1 : 0;
    }
    return cells;
  };
  const auto alternating = [](std::size_t length) {
    std::vector<std::int32_t> cells(length);
    for (std::size_t j = 0; j < length; j += 2) {
      cells[j] = 1;
    }
    return cells;
  };
  const std::pair<const char*, Image> cases[] = {
      {"runs over the first chunk edges and halves",
       {row(3 * chunk, chunk - 4, chunk + 6), row(3 * chunk, chunk - 2, 2 * chunk + 2),
        row(3 * chunk, chunk / 2 - 2, chunk / 2 + 4), row(3 * chunk, 0, 0)}},
      {"a run through a whole chunk",
       {row(4 * chunk, 0, 0), row(4 * chunk, chunk - 14, 2 * chunk + 12),
        row(4 * chunk, 1, chunk + 2)}},
      // 300 new labels in one row: more than one byte of the running count holds.
      {"more new labels in a row than a byte counts", {alternating(600), alternating(600)}},
      {"rows ending at and around chunk edges",
       {row(chunk + 1, 0, 0), row(chunk, 0, 0), row(chunk + 2, 0, 0), row(2 * chunk + 1, 0, 0),
        row(1, 0, 1), row(2 * chunk + 2, 0, 0), row(0, 0, 0), row(chunk + 8, 0, 0)}},
      {"other seeds, sizes and densities",
       stacked({noiseImage(40, 1500, 0.6, 11), noiseImage(40, 999, 0.3, 12),
                noiseImage(40, 777, 0.9, 13)})},
  };
  for (const auto& [name, image] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(labelingMismatch(image), "");
  }
}

// Rows of short runs are classified in blocks of cells from where their runs turn short, each
// block before the one to its left is labelled, and blocks of new labels are counted four cells at
// a time. These rows are built block by block from dots with nothing around them, the row above
// again, full runs, noise and background, chosen at random, with foreground of several values,
// and end at and around the edges of blocks, with the kinds changing at several places in a
// block. Each is held cell by cell against the plain rule.
TEST(FirstPass, FollowsTheRuleAcrossBlocksOfCells) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> kindOf(0, 4);
  std::bernoulli_distribution half(0.5);
  const std::int32_t foreground[] = {1, 7, -3};
  std::uniform_int_distribution<std::size_t> valueOf(0, 2);
  const auto image = [&](std::size_t rows, std::size_t length, std::size_t phase) {
    Image built;
    for (std::size_t i = 0; i < rows; ++i) {
      std::vector<std::int32_t> cells(length);
      int kind = 0;
      for (std::size_t j = 0; j < length; ++j) {
        if (j % block == phase) {
          kind = kindOf(random);
        }
        const bool up = i > 0 && built[i - 1][j] != 0;
        const bool on = kind == 0   ? j % 4 == i % 4
                        : kind == 1 ? up
                        : kind == 2 ? true
                                    : kind == 3 && half(random);
        cells[j] = on ? foreground[valueOf(random)] : 0;
      }
      built.push_back(cells);
    }
    return built;
  };
  for (const std::size_t length :
       {block, block + 1, block + 2, 2 * block, 2 * block + 1, 2 * block + 2, 3 * block,
        3 * block + 1, 3 * block + 2, 4 * block + 1, std::size_t{400}, std::size_t{1001}}) {
    for (const std::size_t phase : {std::size_t{0}, std::size_t{1}, std::size_t{7}, block - 12}) {
      SCOPED_TRACE(std::to_string(length) + " cells, kinds from " + std::to_string(phase));
      EXPECT_EQ(labelingMismatch(image(60, length, phase)), "");
    }
  }
}

// A row goes run by run until its runs prove short, then on by blocks: these rows turn short
// early, late, at and past the end of the row above, and go back to long runs after.
TEST(FirstPass, FollowsTheRuleWhereARowTurnsToShortRuns) {
  std::mt19937 random(3);
  std::bernoulli_distribution half(0.5);
  // Runs of `run` cells with gaps of `gap` up to `turns`, noise from there on.
  const auto row = [&](std::size_t length, std::size_t run, std::size_t gap, std::size_t turns) {
    std::vector<std::int32_t> cells(length);
    for (std::size_t j = 0; j < length; ++j) {
      cells[j] = (j < turns ? j % (run + gap) < run : half(random)) ? 1 : 0;
    }
    return cells;
  };
  const std::pair<const char*, Image> cases[] = {
      {"short from the start", {row(300, 1, 1, 300), row(300, 2, 1, 0), row(300, 40, 2, 0)}},
      {"long runs, then short ones",
       {row(300, 40, 3, 90), row(300, 50, 1, 150), row(300, 30, 2, 100), row(300, 5, 5, 200)}},
      {"short runs, then long ones", {row(300, 0, 0, 0), row(300, 1, 2, 20), row(300, 60, 1, 0)}},
      {"turning short past the end of the row above",
       {row(40, 20, 1, 40), row(200, 45, 2, 100), row(60, 80, 1, 60), row(300, 59, 1, 120)}},
      {"turning short at the end of the row above",
       {row(64, 64, 0, 64), row(200, 64, 1, 65), row(200, 10, 1, 200)}},
      // Runs under the row above are tested a sweep of cells at a time for their end and lower
      // labels.
      {"full rows under noise, ending around a sweep's edges",
       [&] {
         Image image;
         for (const std::size_t length : {sweep - 1, sweep, sweep + 1, 2 * sweep, 2 * sweep + 1,
                                          3 * sweep + 1, std::size_t{100}}) {
           for (int i = 0; i < 4; ++i) {
             image.push_back(row(100, 0, 0, 0));
           }
           image.push_back(row(length, length, 1, length));
         }
         return image;
       }()},
      // A lower label from above partway along a run, at and around the edges of a sweep.
      {"a lower label from above at the edges of a sweep",
       [] {
         Image image;
         for (const std::size_t at :
              {sweep - 2, sweep - 1, sweep, sweep + 1, 2 * sweep - 1, 2 * sweep}) {
           std::vector<std::int32_t> earlier(2 * sweep + 16), dots(2 * sweep + 16);
           earlier[at] = 1;
           dots[at] = 1;
           for (std::size_t j = 0; j + 1 < at; j += 2) {
             dots[j] = 1;
           }
           image.push_back(earlier);
           image.push_back(dots);
           image.push_back(std::vector<std::int32_t>(2 * sweep + 16, 1));
           image.push_back(std::vector<std::int32_t>(2 * sweep + 16, 0));
         }
         return image;
       }()},
      {"short runs after a long gap, as in a comb",
       [] {
         Image image;
         for (std::size_t teeth = 1; teeth < 60; teeth += 7) {
           std::vector<std::int32_t> cells(300);
           for (std::size_t j = 300 - 2 * teeth; j < 300; j += 2) {
             cells[j] = 1;
           }
           image.push_back(cells);
         }
         return image;
       }()},
      // Stretches that repeat the row above are copied whole; a run entering one from the left
      // with a lower label keeps it through the stretch.
      {"a lower label entering a long stretch that repeats the row above",
       [] {
         Image image;
         for (std::size_t gap = 37; gap < 72; gap += 6) {
           std::vector<std::int32_t> teeth(300);
           for (std::size_t j = 0; j < gap; j += 2) {
             teeth[j] = 1;
           }
           std::fill(teeth.begin() + static_cast<std::ptrdiff_t>(gap) + 1, teeth.end() - 20, 1);
           std::vector<std::int32_t> joined = teeth;
           joined[gap] = 1;
           image.push_back(teeth);
           image.push_back(joined);
           image.push_back(joined);
           image.push_back(std::vector<std::int32_t>(300));
         }
         return image;
       }()},
      {"other seeds, long runs through noise",
       stacked({noiseImage(30, 700, 0.95, 21), noiseImage(30, 700, 0.05, 22)})},
  };
  for (const auto& [name, image] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(labelingMismatch(image), "");
  }
}

// A run under the row above is filled a sweep of cells at a time where no cell ends it and none
// has a lower label above. A label above just one below the run's own, in the run's second sweep,
// must stop the fill: the run takes it from there on.
TEST(FirstPass, ARunTakesAnUpLabelOneBelowItsOwn) {
  const std::size_t before = sweep + sweep / 4;
  const std::size_t after = sweep - 2;
  const std::string dot = repeated("0", before) + " 1 " + repeated("0", after);
  const std::string full = repeated("1", before + 1 + after);
  const std::string labelled = repeated("2", before) + " " + repeated("1", 1 + after);
  expectEachCase({{"two full rows under one cell", dot + " / " + full + " / " + full,
                   dot + " / " + labelled + " / " + labelled}},
                 firstPass);
}

// Rows of text go from runs to blocks and back: long gaps, then bursts of short runs, between
// bands of background. Each image is held cell by cell against the plain rule.
TEST(FirstPass, FollowsTheRuleOnLinesOfText) {
  for (const auto& [rows, columns] :
       {std::pair<std::size_t, std::size_t>{60, 700}, {200, 333}, {90, 2000}}) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(std::to_string(rows) + " rows of " + std::to_string(columns) + ", seed " +
                   std::to_string(seed));
      EXPECT_EQ(labelingMismatch(textImage(rows, columns, seed)), "");
    }
  }
}

// Rows of few, long runs go by the runs of their mask of foreground bits, 64 cells a word: these
// rows repeat the row above, change it in places, grow teeth two and three cells apart across
// words of their own (which the row above gives whole), carry long runs under the runs above,
// end at and around the edges of words and of the eight cells a short run takes at once, and
// follow rows of noise, which go the other ways. Each image is held cell by cell against the
// plain rule.
TEST(FirstPass, FollowsTheRuleOnRowsOfFewLongRuns) {
  std::mt19937 random(11);
  const auto between = [&](std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
  };
  const std::int32_t foreground[] = {1, 7, -3};
  const auto fill = [&](std::vector<std::int32_t>& cells, std::size_t from, std::size_t to,
                        bool on) {
    for (std::size_t j = from; j < std::min(to, cells.size()); ++j) {
      cells[j] = on ? foreground[between(0, 2)] : 0;
    }
  };
  const auto sparseRow = [&](std::size_t length) {
    std::vector<std::int32_t> cells(length);
    for (std::size_t j = between(0, 20); j < length;) {
      const std::size_t run = between(0, 3) == 0 ? between(9, 90) : between(1, 9);
      fill(cells, j, j + run, true);
      j += run + between(13, 150);
    }
    return cells;
  };
  const auto image = [&](std::size_t rows, std::size_t width, bool ragged) {
    Image built;
    for (std::size_t i = 0; i < rows; ++i) {
      const std::size_t length = ragged ? between(0, width) : width;
      if (i == 0 || between(0, 5) == 0) {
        built.push_back(sparseRow(length));
        continue;
      }
      std::vector<std::int32_t> cells = built[i - 1];
      cells.resize(length);
      switch (between(0, 4)) {
        case 0:
          break;  // the row above again
        case 1:
          for (std::size_t changes = between(1, 3); changes > 0; --changes) {
            const std::size_t from = between(0, length);
            fill(cells, from, from + between(1, 90), between(0, 1) == 0);
          }
          break;
        case 2: {
          const std::size_t pitch = between(2, 3);
          const std::size_t from = between(0, length);
          for (std::size_t j = from; j < std::min(length, from + between(60, 200)); ++j) {
            cells[j] = (j - from) % pitch == 0 ? 1 : 0;
          }
          break;
        }
        case 3:
          cells = noiseImage(1, length, 0.5, static_cast<std::uint32_t>(between(0, 1000)))[0];
          break;
        default:
          cells = sparseRow(length);
          break;
      }
      built.push_back(cells);
    }
    return built;
  };
  for (const std::size_t width :
       {std::size_t{1}, std::size_t{9}, std::size_t{63}, std::size_t{64}, std::size_t{65},
        std::size_t{127}, std::size_t{130}, std::size_t{520}, std::size_t{1000}, std::size_t{1300},
        std::size_t{20000}}) {
    for (const bool ragged : {false, true}) {
      for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE(std::to_string(width) + " cells" + (ragged ? ", ragged" : "") + ", trial " +
                     std::to_string(trial));
        ASSERT_EQ(labelingMismatch(image(40, width, ragged)), "");
      }
    }
  }
}

// A run of one to forty cells under a row of dots with falling labels, and under a run whose
// labels fall halfway along it, with its first cell at and around the edges of a word and its
// last at and around the end of the row and of the row above; the other runs of the row keep it
// sparse.
TEST(FirstPass, LabelsEachRunOfAMaskedRowWhole) {
  for (const std::size_t first :
       {std::size_t{0}, std::size_t{1}, std::size_t{56}, std::size_t{60}, std::size_t{63},
        std::size_t{64}, std::size_t{65}, std::size_t{120}, std::size_t{127}}) {
    for (std::size_t length = 1; length <= 40; ++length) {
      for (const std::size_t past :
           {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{300}}) {
        const std::size_t width = first + length + past;
        // Dots three apart from the right take falling labels from left to right once joined.
        std::vector<std::int32_t> dots(width + 1);
        for (std::size_t j = width + 1; j-- > 0;) {
          dots[j] = (width - j) % 3 == 0 ? 1 : 0;
        }
        std::vector<std::int32_t> run(width, 0);
        std::fill_n(run.begin() + static_cast<std::ptrdiff_t>(first), length, 1);
        SCOPED_TRACE(std::to_string(length) + " cells from " + std::to_string(first) + ", " +
                     std::to_string(past) + " after");
        ASSERT_EQ(labelingMismatch({dots, run}), "");
        ASSERT_EQ(labelingMismatch({dots, dots, run, run}), "");
        ASSERT_EQ(labelingMismatch({run, std::vector<std::int32_t>(width, 1), run}), "");
        // A row of foreground takes a new label, then the lower one of the run above it.
        std::vector<std::int32_t> laterHalf(width, 0);
        std::fill(laterHalf.begin() + static_cast<std::ptrdiff_t>(first + length / 2),
                  laterHalf.end(), 1);
        ASSERT_EQ(labelingMismatch({laterHalf, std::vector<std::int32_t>(width, 1), run}), "");
      }
    }
  }
}

// A word of many runs in a row of few: its edges are read off eight at a time, more than once.
TEST(FirstPass, ReadsEveryRunOfAWordOfManyInARowOfFew) {
  for (const std::size_t teeth :
       {std::size_t{5}, std::size_t{9}, std::size_t{32}, std::size_t{60}}) {
    SCOPED_TRACE(std::to_string(teeth) + " teeth");
    std::vector<std::int32_t> dots(1300), comb(1300), shifted(1300);
    for (std::size_t j = 0; j < dots.size(); j += 13) {
      dots[j] = 1;
    }
    for (std::size_t k = 0; k < teeth; ++k) {
      comb[100 + 2 * k] = 1;
      shifted[101 + 2 * k] = 1;
    }
    ASSERT_EQ(labelingMismatch({dots, comb, shifted, dots}), "");
  }
}

// Words that hold foreground exactly where the row above does are copied from it. A run entering
// such a word from the left with a lower label keeps it to the run's end, and a run leaving it
// on the right and going on past the row above's run takes the labels above, then carries on.
TEST(FirstPass, ARunEnteringOrLeavingACopiedWordIsLabelledWhole) {
  const auto row = [](std::initializer_list<std::pair<std::size_t, std::size_t>> runs,
                      std::size_t teethFrom, std::size_t teethTo, std::size_t pitch) {
    std::vector<std::int32_t> cells(1500);
    for (std::size_t j = teethFrom; j < teethTo; j += pitch) {
      cells[j] = 1;
    }
    for (const auto& [from, to] : runs) {
      std::fill(cells.begin() + static_cast<std::ptrdiff_t>(from),
                cells.begin() + static_cast<std::ptrdiff_t>(to), 1);
    }
    return cells;
  };
  for (const std::size_t pitch : {std::size_t{2}, std::size_t{3}}) {
    for (const std::size_t teethFrom : {std::size_t{128}, std::size_t{129}, std::size_t{130}}) {
      SCOPED_TRACE(std::to_string(pitch) + " apart from " + std::to_string(teethFrom));
      const auto top = row({{10, 11}, {60, 129}, {300, 400}}, teethFrom, 298, pitch);
      const auto joined = row({{10, 129}, {300, 450}}, teethFrom, 298, pitch);
      ASSERT_EQ(labelingMismatch({top, joined, joined, top}), "");
    }
  }
}

TEST(FirstPass, EveryCallStartsAgainFromLabelOne) {
  Image first = mapFromText("1 0 1");
  Image second = mapFromText("0 1");
  firstPass(first);
  firstPass(second);
  EXPECT_EQ(textOfMap(second), "0 1");
}

}  // namespace
