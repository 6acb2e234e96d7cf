// operation_times FILE RUNS: the median time in milliseconds of each of blobcount's operations
// on FILE over RUNS runs, as one line of JSON on standard error. printImage writes the map to
// standard output, which the caller sends to /dev/null. The browser bench (page_bench.mjs)
// holds the page's worker against these, the same operations on the same file in one run.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image_text.h"
#include "labeling.h"

namespace {

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Runs `operation` and adds its time to `times`.
template <typename Operation>
void timed(std::vector<double>& times, Operation operation) {
  const auto start = std::chrono::steady_clock::now();
  operation();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  times.push_back(took.count());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: operation_times FILE RUNS\n");
    return 2;
  }
  const std::string file = argv[1];
  const int runs = std::max(1, std::atoi(argv[2]));
  std::vector<double> read, first, second, print, count;
  std::int32_t objects = 0;
  for (int run = 0; run < runs; ++run) {
    Image image;
    timed(read, [&] { readImage(file, image); });
    timed(first, [&] { firstPass(image); });
    timed(second, [&] { secondPass(image); });
    timed(print, [&] { printImage(image); });
    timed(count, [&] { objects = countObjects(image); });
  }
  std::fprintf(stderr,
               "{\"read\": %.3f, \"first pass\": %.3f, \"second pass\": %.3f, \"print\": %.3f, "
               "\"count\": %.3f, \"objects\": %d}\n",
               median(read), median(first), median(second), median(print), median(count),
               static_cast<int>(objects));
  return 0;
}
