#pragma once

// Byte buffers left unfilled where the C++ library can: filling one touches all its pages, which
// a small image pays for at start-up. Where it cannot (libc++ 14), they are zeroed.

#include <cstddef>
#include <memory>

inline std::unique_ptr<char[]> unfilledBuffer(std::size_t bytes) {
#if defined(__cpp_lib_smart_ptr_for_overwrite)
  return std::make_unique_for_overwrite<char[]>(bytes);
#else
  return std::make_unique<char[]>(bytes);
#endif
}
