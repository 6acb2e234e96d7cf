#pragma once

// Bytes read and written as words in one fixed order, whatever the machine's: every word trick
// of the reader, the passes and the printer places the byte at offset k from `at` in bits 8k to
// 8k + 7 of the word. On a little-endian machine that is a plain load or store; on a big-endian
// one the bytes are turned round, which no hot path there needs to be fast for.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "bytes are read back into words in one of the two usual orders");

// `word` with its bytes in the opposite order where the machine is big-endian.
constexpr std::uint64_t littleEndianOrder(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t turned = 0;
    for (std::size_t k = 0; k < sizeof word; ++k, word >>= 8) {
      turned = (turned << 8) | (word & 0xff);
    }
    return turned;
  } else {
    return word;
  }
}

// The eight bytes at `at` as one word whose lowest byte is the first.
inline std::uint64_t littleEndianWord(const void* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return littleEndianOrder(word);
}

// Stores `word` at `at`, its lowest byte first.
inline void storeLittleEndianWord(void* at, std::uint64_t word) {
  word = littleEndianOrder(word);
  std::memcpy(at, &word, sizeof word);
}
