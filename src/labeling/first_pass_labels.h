#pragma once

// Labels as the first pass handles them: minus one, as unsigned, so that background (0) becomes
// the largest value and never wins a minimum.

#include <cstdint>

inline constexpr std::uint32_t absent = ~std::uint32_t{0};

inline std::uint32_t minusOne(std::int32_t cell) { return static_cast<std::uint32_t>(cell) - 1u; }

inline std::int32_t labelOf(std::uint32_t minusOneLabel) {
  return static_cast<std::int32_t>(minusOneLabel + 1u);
}
