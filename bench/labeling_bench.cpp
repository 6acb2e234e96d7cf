// Every operation over every image family at two sizes, in ns per cell; with OpenCV installed,
// its 4-connected labelling (CCL_WU and CCL_SPAGHETTI, one thread) on the same images in the same
// run. The families the labelling was tuned on run at 2048² and 4096², as noise-0.5/4096; images
// of the same kinds it never saw run at sizes that are not square, as other-noise-0.5/1500x6000.
// With --pictures=DIR, the image files that bench/real_pictures.py wrote there (NAME-SIZE.txt)
// run too, as picture-page/4096: pictures the project did not make, which every trick must
// hold on as well.
//
// Beside them run the floors, the least an operation over the same map could cost: a read sweep
// of the final map (floorRead), `x += 1` over a fresh copy of the input (floorReadWrite) and a
// memcpy of exactly the text printImage writes (floorCopyText). Each operation is held against
// its floor measured in the same run, which the shared machine's noise would otherwise swamp.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "image_families.h"
#include "image_text.h"
#include "labeling.h"

#ifdef BLOBCOUNT_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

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

// A file of this process's own: benches of several checkouts may run at once on one machine.
std::filesystem::path scratchFile(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("blobcount-bench-" + std::to_string(::getpid()) + "-" + name);
}

// What printImage writes for `image`, caught through a file in place of standard output.
std::string printedText(const Image& image) {
  const auto path = scratchFile("text.txt");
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

// An image to run on: its name as the benchmarks show it ("noise-0.5/4096") and how to make it.
struct ImageSource {
  std::string key;
  std::function<Image()> make;
};

const PreparedImage& prepare(const ImageSource& source) {
  if (prepared && prepared->key == source.key) {
    return *prepared;
  }
  prepared.reset();
  auto image = std::make_unique<PreparedImage>();
  image->key = source.key;
  image->input = source.make();
  image->firstPassMap = image->input;
  firstPass(image->firstPassMap);
  image->finalMap = image->firstPassMap;
  secondPass(image->finalMap);
  image->file = scratchFile("image.txt").string();
  std::ofstream(image->file, std::ios::binary) << imageFileText(image->input);
  image->printedText = printedText(image->finalMap);
#ifdef BLOBCOUNT_WITH_OPENCV
  // Pictures and families alike are rectangular.
  const std::size_t rows = image->input.size();
  const std::size_t columns = rows != 0 ? image->input[0].size() : 0;
  image->mat = cv::Mat(static_cast<int>(rows), static_cast<int>(columns), CV_8U);
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t j = 0; j < columns; ++j) {
      image->mat.at<std::uint8_t>(static_cast<int>(i), static_cast<int>(j)) =
          static_cast<std::uint8_t>(image->input[i][j]);
    }
  }
#endif
  prepared = std::move(image);
  return *prepared;
}

void reportPerCell(benchmark::State& state, const Image& image) {
  std::size_t cells = 0;
  for (const auto& row : image) {
    cells += row.size();
  }
  state.counters["per_cell"] = benchmark::Counter(
      static_cast<double>(cells),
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

void registerImage(const ImageSource& source) {
  const auto add = [&](const std::string& name, auto body) {
    benchmark::RegisterBenchmark((name + "/" + source.key).c_str(),
                                 [source, body](benchmark::State& state) {
                                   const PreparedImage& image = prepare(source);
                                   body(state, image);
                                   reportPerCell(state, image.input);
                                 })
        ->Unit(benchmark::kMillisecond);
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

void registerFamily(const ImageFamily& family, ImageSize size) {
  registerImage({std::string(family.name) + "/" + sizeName(size),
                 [&family, size] { return family.make(size.rows, size.columns); }});
}

// Every NAME-SIZE.txt in `folder`, in the order of their names.
void registerPictures(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".txt") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    const std::string stem = file.stem().string();
    const std::size_t dash = stem.rfind('-');
    if (dash == std::string::npos) {
      continue;
    }
    registerImage({"picture-" + stem.substr(0, dash) + "/" + stem.substr(dash + 1), [file] {
                     Image image;
                     readImage(file.string(), image);
                     return image;
                   }});
  }
}

// Takes --pictures=DIR out of the arguments, for the bench's own flags to be read after it.
std::string picturesFolder(int& argc, char** argv) {
  constexpr std::string_view flag = "--pictures=";
  std::string folder;
  int kept = 1;
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    if (argument.substr(0, flag.size()) == flag) {
      folder = argument.substr(flag.size());
    } else {
      argv[kept++] = argv[k];
    }
  }
  argc = kept;
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef BLOBCOUNT_WITH_OPENCV
  cv::setNumThreads(1);
#endif
  const std::string pictures = picturesFolder(argc, argv);
  benchmark::Initialize(&argc, argv);
  for (const auto& family : imageFamilies) {
    for (const ImageSize size : squareSizes) {
      registerFamily(family, size);
    }
  }
  for (const auto& family : otherImageFamilies) {
    for (const ImageSize size : otherSizes) {
      registerFamily(family, size);
    }
  }
  if (!pictures.empty()) {
    registerPictures(pictures);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(scratchFile("image.txt"));
  return 0;
}
