// write_image FAMILY SIDE FILE: writes a generated SIDE x SIDE image in the file format.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "image_families.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: write_image FAMILY SIDE FILE\n");
    return 2;
  }
  for (const auto& family : imageFamilies) {
    if (family.name == argv[1]) {
      const auto side = static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10));
      std::ofstream(argv[3], std::ios::binary) << imageFileText(family.make(side));
      return 0;
    }
  }
  std::fprintf(stderr, "write_image: no family %s\n", argv[1]);
  return 2;
}
