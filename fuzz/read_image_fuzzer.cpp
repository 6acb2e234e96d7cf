// Arbitrary bytes as an image file: readImage must give exactly the rows that a plain splitter,
// written here from the format's rules, gives.

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#else
#include <filesystem>
#include <fstream>
#include <random>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "image_text.h"

namespace {

std::vector<std::int32_t> referenceCells(std::string_view line) {
  std::vector<std::int32_t> cells;
  for (;;) {
    const std::size_t comma = line.find(',');
    const std::string_view token = line.substr(0, comma);
    if (token == "0" || token == "1") {
      cells.push_back(token == "1" ? 1 : 0);
    }
    if (comma == std::string_view::npos) {
      return cells;
    }
    line.remove_prefix(comma + 1);
  }
}

// Lines end at LF, one CR before the LF belongs to the line end, 0x1A ends the text, and a last
// line without a line end is a line.
Image referenceRows(std::string_view text) {
  text = text.substr(0, text.find('\x1a'));
  Image rows;
  while (!text.empty()) {
    const std::size_t lineFeed = text.find('\n');
    std::string_view line = text.substr(0, lineFeed);
    if (lineFeed != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    rows.push_back(referenceCells(line));
    text.remove_prefix(lineFeed == std::string_view::npos ? text.size() : lineFeed + 1);
  }
  return rows;
}

// The name of a file that holds `bytes` alone, to read back by name.
#ifdef __linux__
// A file in memory, reopened through /proc: the fuzzer runs three times as fast as with a file
// on an ext4 /tmp (9,090 against 2,900 inputs a second; 7,400 on tmpfs).
const std::string& fileHolding(std::string_view bytes) {
  static const int file = ::memfd_create("image", 0);
  static const std::string name = "/proc/self/fd/" + std::to_string(file);
  if (::ftruncate(file, 0) != 0 ||
      ::pwrite(file, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
  return name;
}
#else
// A file in the temporary directory, under a random name so that parallel runs keep apart.
struct ScratchFile {
  const std::string name = (std::filesystem::temp_directory_path() /
                            ("blobcount-read-image-fuzz-" + std::to_string(std::random_device{}())))
                               .string();
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove(name, ignored);
  }
};

const std::string& fileHolding(std::string_view bytes) {
  static const ScratchFile scratch;
  std::ofstream file(scratch.name, std::ios::binary | std::ios::trunc);
  if (!file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush()) {
    std::abort();
  }
  return scratch.name;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Image image;
  readImage(fileHolding(bytes), image);
  if (image != referenceRows(bytes)) {
    std::fprintf(stderr, "readImage differs from the reference splitter\n");
    std::abort();
  }
  return 0;
}
