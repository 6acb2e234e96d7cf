#include "scratch_directory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

// A random name, tried until one is free: creating the directory is what claims the name, so
// runs in parallel never share one.
ScratchDirectory::ScratchDirectory() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (;;) {
    const std::filesystem::path candidate = base / ("blobcount-test-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
    if (error) {
      std::abort();  // not a taken name but a temporary directory that takes none
    }
  }
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::writeFile(const std::string& name, const std::string& bytes) const {
  const std::string file = path_ + "/" + name;
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}
