// Runs a fuzz target once on every file named, or on every file in a directory named, so that
// the seed corpora are replayed as plain tests by any compiler.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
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
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("replayed %zu inputs\n", inputs.size());
  return inputs.empty() ? 1 : 0;
}
