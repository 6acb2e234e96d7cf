// write_image FAMILY SIZE FILE: writes a generated image in the file format. SIZE is a side, as
// 4096, or ROWSxCOLUMNS, as 1500x6000.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "image_families.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: write_image FAMILY SIZE FILE\n");
    return 2;
  }
  char* end = nullptr;
  ImageSize size{};
  size.rows = static_cast<std::size_t>(std::strtoul(argv[2], &end, 10));
  size.columns =
      *end == 'x' ? static_cast<std::size_t>(std::strtoul(end + 1, nullptr, 10)) : size.rows;
  const auto write = [&](const auto& families) {
    for (const auto& family : families) {
      if (family.name == argv[1]) {
        std::ofstream(argv[3], std::ios::binary)
            << imageFileText(family.make(size.rows, size.columns));
        return true;
      }
    }
    return false;
  };
  if (write(imageFamilies) || write(otherImageFamilies)) {
    return 0;
  }
  std::fprintf(stderr, "write_image: no family %s\n", argv[1]);
  return 2;
}
