// The fixed kernels: weights of a square window in row-major order (row y - 1 first, within a row
// column x - 1 first), followed by the divisor.
#pragma once

#include <array>
#include <cstdint>

namespace zel {

using Kernel3 = std::array<std::int32_t, 10>;

// Mean of the 2 x 2 block whose first corner is the pixel.
inline constexpr Kernel3 SmoothKernel = {0, 0, 0,  //
                                         0, 1, 1,  //
                                         0, 1, 1,  //
                                         4};

// Relief: light from the upper left. The weights add up to the divisor, so flat areas keep their
// value.
inline constexpr Kernel3 EmbossKernel = {-1, -1, 0,  //
                                         -1, 4,  1,  //
                                         0,  1,  1,  //
                                         4};

// Kirsch compass kernels (the divisor is not used).
inline constexpr Kernel3 KirschNorthKernel = {5,  5,  5,   //
                                              -3, 0,  -3,  //
                                              -3, -3, -3,  //
                                              1};
inline constexpr Kernel3 KirschWestKernel = {5, -3, -3,  //
                                             5, 0,  -3,  //
                                             5, -3, -3,  //
                                             1};

}  // namespace zel
