#pragma once

// Bytes read as words in a fixed order, whatever the machine's: the reader's and the passes'
// word tricks place byte k at bits 8k to 8k + 7.

#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "bytes are read back into words in one of the two usual orders");

// The eight bytes at `at` as one word whose lowest byte is the first: one load where the machine
// is little-endian, and the bytes turned round where it is not.
inline std::uint64_t littleEndianWord(const void* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t turned = 0;
    for (std::size_t k = 0; k < sizeof word; ++k, word >>= 8) {
      turned = (turned << 8) | (word & 0xff);
    }
    word = turned;
  }
  return word;
}
