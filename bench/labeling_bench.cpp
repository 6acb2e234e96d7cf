// Every operation over every image family at two sizes, in ns per cell; with OpenCV installed,
// its 4-connected labelling (CCL_WU and CCL_SPAGHETTI, one thread) on the same images in the same
// run.
//
// Beside them run the floors, the least an operation over the same map could cost: a read sweep
// of the final map (floorRead), `x += 1` over a fresh copy of the input (floorReadWrite) and a
// memcpy of exactly the text printImage writes (floorCopyText). Each operation is held against
// its floor measured in the same run, which the shared machine's noise would otherwise swamp.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "image_families.h"
#include "image_text.h"
#include "labeling.h"

#ifdef BLOBCOUNT_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr std::size_t sides[] = {2048, 4096};

// One family at one size, in every form an operation starts from. Only one is held at a time:
// the benchmarks of one image run one after another.
struct PreparedImage {
  std::string key;
  Image input;
  Image firstPassMap;
  Image finalMap;
  std::string file;
  std::string printedText;
#ifdef BLOBCOUNT_WITH_OPENCV
  cv::Mat mat;
#endif
};

std::unique_ptr<PreparedImage> prepared;

// What printImage writes for `image`, caught through a file in place of standard output.
std::string printedText(const Image& image) {
  const auto path = std::filesystem::temp_directory_path() / "blobcount-bench-text.txt";
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int saved = ::dup(STDOUT_FILENO);
  std::fflush(stdout);
  ::dup2(file, STDOUT_FILENO);
  printImage(image);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(file);
  std::string text(std::filesystem::file_size(path), '\0');
  std::ifstream(path, std::ios::binary)
      .read(text.data(), static_cast<std::streamsize>(text.size()));
  std::filesystem::remove(path);
  return text;
}

const PreparedImage& prepare(const ImageFamily& family, std::size_t side) {
  const std::string key = std::string(family.name) + "/" + std::to_string(side);
  if (prepared && prepared->key == key) {
    return *prepared;
  }
  prepared.reset();
  auto image = std::make_unique<PreparedImage>();
  image->key = key;
  image->input = family.make(side);
  image->firstPassMap = image->input;
  firstPass(image->firstPassMap);
  image->finalMap = image->firstPassMap;
  secondPass(image->finalMap);
  image->file = (std::filesystem::temp_directory_path() / "blobcount-bench-image.txt").string();
  std::ofstream(image->file, std::ios::binary) << imageFileText(image->input);
  image->printedText = printedText(image->finalMap);
#ifdef BLOBCOUNT_WITH_OPENCV
  image->mat = cv::Mat(static_cast<int>(side), static_cast<int>(side), CV_8U);
  for (std::size_t i = 0; i < side; ++i) {
    for (std::size_t j = 0; j < side; ++j) {
      image->mat.at<std::uint8_t>(static_cast<int>(i), static_cast<int>(j)) =
          static_cast<std::uint8_t>(image->input[i][j]);
    }
  }
#endif
  prepared = std::move(image);
  return *prepared;
}

void reportPerCell(benchmark::State& state, std::size_t side) {
  state.counters["per_cell"] = benchmark::Counter(
      static_cast<double>(side * side),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Times `operation` on a fresh copy of `start` each iteration; the copy is not timed.
template <typename Operation>
void onFreshCopies(benchmark::State& state, const Image& start, Operation operation) {
  Image image;
  for (auto _ : state) {
    state.PauseTiming();
    image = start;
    state.ResumeTiming();
    operation(image);
    benchmark::DoNotOptimize(image.data());
  }
}

// The floors' loops must be the fastest the compiler makes at the bench's own flags (-O3, no
// -march), or the ratios against them mean nothing. Checked with GCC 12: -fopt-info-vec-optimized
// reports "loop vectorized using 16 byte vectors" for the inner loops of both functions below,
// and objdump -d shows them as movdqu/paddd (the sum) and movdqu/paddd/movups (the increment),
// four cells an instruction. The text copy is glibc's memcpy, which picks its vector form for the
// processor at run time.

// Wraps around rather than overflows: the labels of a map add up to more than any int holds.
std::uint32_t sumOfCells(const Image& image) {
  std::uint32_t sum = 0;
  for (const auto& row : image) {
    for (const std::int32_t cell : row) {
      sum += static_cast<std::uint32_t>(cell);
    }
  }
  return sum;
}

// Cells of the input are 0 and 1, so this never overflows.
void addOneToEveryCell(Image& image) {
  for (auto& row : image) {
    for (auto& cell : row) {
      cell += 1;
    }
  }
}

void registerImage(const ImageFamily& family, std::size_t side) {
  std::string suffix = "/";
  suffix.append(family.name).append("/").append(std::to_string(side));
  const auto add = [&](const std::string& name, auto body) {
    benchmark::RegisterBenchmark((name + suffix).c_str(), [&family, side,
                                                           body](benchmark::State& state) {
      body(state, prepare(family, side));
      reportPerCell(state, side);
    })->Unit(benchmark::kMillisecond);
  };
  add("readImage", [](benchmark::State& state, const PreparedImage& image) {
    for (auto _ : state) {
      Image read;
      readImage(image.file, read);
      benchmark::DoNotOptimize(read.data());
    }
  });
  add("firstPass", [](benchmark::State& state, const PreparedImage& image) {
    onFreshCopies(state, image.input, firstPass);
  });
  add("secondPass", [](benchmark::State& state, const PreparedImage& image) {
    onFreshCopies(state, image.firstPassMap, secondPass);
  });
  add("countObjects", [](benchmark::State& state, const PreparedImage& image) {
    for (auto _ : state) {
      benchmark::DoNotOptimize(countObjects(image.finalMap));
    }
  });
  add("printImage", [](benchmark::State& state, const PreparedImage& image) {
    const int nowhere = ::open("/dev/null", O_WRONLY);
    const int saved = ::dup(STDOUT_FILENO);
    std::fflush(stdout);
    for (auto _ : state) {
      ::dup2(nowhere, STDOUT_FILENO);
      printImage(image.finalMap);
      ::dup2(saved, STDOUT_FILENO);
    }
    ::close(saved);
    ::close(nowhere);
  });
  add("labeling", [](benchmark::State& state, const PreparedImage& image) {
    onFreshCopies(state, image.input, [](Image& cells) {
      firstPass(cells);
      secondPass(cells);
      benchmark::DoNotOptimize(countObjects(cells));
    });
  });
  add("floorRead", [](benchmark::State& state, const PreparedImage& image) {
    for (auto _ : state) {
      benchmark::DoNotOptimize(sumOfCells(image.finalMap));
    }
  });
  add("floorReadWrite", [](benchmark::State& state, const PreparedImage& image) {
    onFreshCopies(state, image.input, addOneToEveryCell);
  });
  add("floorCopyText", [](benchmark::State& state, const PreparedImage& image) {
    // Filled once before timing, so its pages are in place as the printer's buffer is.
    std::string copy(image.printedText.size(), '\0');
    for (auto _ : state) {
      std::memcpy(copy.data(), image.printedText.data(), copy.size());
      benchmark::DoNotOptimize(copy.data());
      benchmark::ClobberMemory();
    }
  });
#ifdef BLOBCOUNT_WITH_OPENCV
  // With 4-connectivity CCL_WU runs SAUF and CCL_SPAGHETTI runs Spaghetti4C; the faster of the
  // two depends on the image.
  for (const auto& [name, algorithm] :
       {std::pair{"opencvWu", cv::CCL_WU}, std::pair{"opencvSpaghetti", cv::CCL_SPAGHETTI}}) {
    add(name, [algorithm](benchmark::State& state, const PreparedImage& image) {
      cv::Mat labels;
      const int found = cv::connectedComponents(image.mat, labels, 4, CV_32S, algorithm) - 1;
      if (found != countObjects(image.finalMap)) {
        state.SkipWithError("OpenCV finds a different number of objects");
        return;
      }
      for (auto _ : state) {
        benchmark::DoNotOptimize(cv::connectedComponents(image.mat, labels, 4, CV_32S, algorithm));
      }
    });
  }
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef BLOBCOUNT_WITH_OPENCV
  cv::setNumThreads(1);
#endif
  benchmark::Initialize(&argc, argv);
  for (const auto& family : imageFamilies) {
    for (const std::size_t side : sides) {
      registerImage(family, side);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(std::filesystem::temp_directory_path() / "blobcount-bench-image.txt");
  return 0;
}
