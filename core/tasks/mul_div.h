// a × b / c with a 64-bit intermediate, rounded to the nearest integer.
// A zero divisor gives 0; a result beyond 32 bits is held at the maximum.
#pragma once

#include <cstdint>
#include <limits>

namespace arvenza {

inline uint32_t MulDiv(uint32_t a, uint32_t b, uint32_t c) {
    if (c == 0) return 0;
    const uint64_t result = (uint64_t{a} * b + c / 2) / c;
    return result > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                          : static_cast<uint32_t>(result);
}

}  // namespace arvenza
