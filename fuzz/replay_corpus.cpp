// Runs a fuzz target once on every file named, or on every file in a directory named, so that
// the seed corpora are replayed as plain tests by any compiler. With `--random COUNT SEED` it
// runs the target instead on COUNT inputs made from SEED out of the pieces of an image file
// (cells and commas, runs of them, near-digits, CR, LF and 0x1A), some of them longer than
// several of the reader's reads of the file, so that a plain test meets what a fuzzer would
// find in its first minutes; the same seed makes the same inputs everywhere.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "read_image_sizes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void runOn(std::string_view bytes) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

int replayFiles(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int arg = 1; arg < argc; ++arg) {
    if (std::filesystem::is_directory(argv[arg])) {
      for (const auto& entry : std::filesystem::directory_iterator(argv[arg])) {
        inputs.push_back(entry.path());
      }
    } else {
      inputs.emplace_back(argv[arg]);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  for (const auto& input : inputs) {
    std::ifstream file(input, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    runOn({bytes.data(), bytes.size()});
  }
  std::printf("replayed %zu inputs\n", inputs.size());
  return inputs.empty() ? 1 : 0;
}

// Inputs of image text: mostly well-formed runs of cells, broken here and there.
class TextMaker {
 public:
  explicit TextMaker(std::uint64_t seed) : random_(seed) {}

  std::string next() {
    // One input in sixteen is longer than one of the reader's reads of the file, up to four.
    const std::size_t size = below(16) == 0 ? readSize + below(3 * readSize) : below(600);
    std::string text;
    while (text.size() < size) {
      addPiece(text, size);
    }
    return text;
  }

 private:
  // The engine's numbers are the same with every standard library; its distributions' are not.
  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(random_() % bound); }

  char digit() { return static_cast<char>('0' + below(2)); }

  // A byte that a fast test of the digits could take for one: a digit off by one bit, a
  // digit's neighbours, a high byte.
  char nearDigit() {
    static constexpr std::string_view bytes = "23/:89pq\xb0\xb1\x10\x11 ";
    return bytes[below(bytes.size())];
  }

  void addPiece(std::string& text, std::size_t size) {
    static constexpr std::string_view ends[] = {"\n", "\r\n", "\r", "\r\r\n", ","};
    static constexpr std::string_view tokens[] = {"", "0", "1", "01", "10", "00", "1 ", " 0"};
    const std::size_t kind = below(100);
    if (kind < 45) {
      // A run of "0," and "1,", long enough for any fast step, broken by one near-digit or
      // one missing comma now and then.
      const std::size_t pairs =
          size > readSize && below(4) == 0 ? below(readSize / 3) : below(5 * cellsAtOnce);
      const std::size_t broken = below(3) == 0 ? below(pairs + 1) : pairs;
      for (std::size_t k = 0; k < pairs; ++k) {
        text += k == broken ? nearDigit() : digit();
        if (k != broken || below(2) == 0) {
          text += ',';
        }
      }
    } else if (kind < 75) {
      text += ends[below(std::size(ends))];
    } else if (kind < 93) {
      text += tokens[below(std::size(tokens))];
    } else if (kind < 99) {
      text += static_cast<char>(below(256));
    } else {
      text += '\x1a';
    }
  }

  std::mt19937_64 random_;
};

int runRandomInputs(const char* count, const char* seed) {
  const unsigned long long inputs = std::strtoull(count, nullptr, 10);
  TextMaker maker(std::strtoull(seed, nullptr, 10));
  for (unsigned long long k = 0; k < inputs; ++k) {
    runOn(maker.next());
  }
  std::printf("ran %llu random inputs from seed %s\n", inputs, seed);
  return inputs == 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--random") {
    return runRandomInputs(argv[2], argv[3]);
  }
  return replayFiles(argc, argv);
}
