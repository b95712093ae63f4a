// Pixel and row types shared by every effect, plus the small arithmetic helpers the effects rely
// on.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace zel {

// One pixel: blue, green, red, three bytes, no gap, no alpha.
struct TRGB24 {
  std::uint8_t B;
  std::uint8_t G;
  std::uint8_t R;

  friend bool operator==(const TRGB24&, const TRGB24&) = default;
};
static_assert(sizeof(TRGB24) == 3, "TRGB24 must be exactly three bytes");
static_assert(alignof(TRGB24) == 1, "TRGB24 must have no alignment requirement");

// One row of pixels. The declared bound is only nominal: a row holds as many pixels as the
// picture is wide, and nothing tests an index against it.
inline constexpr int kRGBArrayDeclaredBound = 32768;
using TRGBArray = TRGB24[kRGBArrayDeclaredBound];

// The address of the first pixel of a row. Indexed without any bound, so rows wider than
// kRGBArrayDeclaredBound pixels work.
using PRGBArray = TRGB24*;

// A colour as a signed 32-bit value: 0x00BBGGRR for a plain colour, negative for a system colour.
using TColor = std::int32_t;

// Limits a computed channel to a byte: below 0 gives 0, above 255 gives 255.
constexpr std::uint8_t ClampChannel(std::int32_t v) {
  return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Limits a neighbour coordinate to 0 ... last; a coordinate below 0 becomes 0, otherwise one above
// the last becomes the last (so an empty range yields 0, never a negative index from below).
constexpr int ClampCoord(int v, int last) {
  return v < 0 ? 0 : (v > last ? last : v);
}

// a * b / c in 64 bits, to the nearest integer with halves away from zero; -1 when c is 0 or the
// result does not fit in 32 bits.
constexpr std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) return -1;
  const std::int64_t p = static_cast<std::int64_t>(a) * b;
  const std::uint64_t ap =
      p < 0 ? 0 - static_cast<std::uint64_t>(p) : static_cast<std::uint64_t>(p);
  const std::uint64_t ac = c < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(c))
                                 : static_cast<std::uint64_t>(c);
  const std::uint64_t q = (ap + ac / 2) / ac;
  const bool negative = (p < 0) != (c < 0);
  if (!negative && q > 0x7FFFFFFFull) return -1;
  if (negative && q > 0x80000000ull) return -1;
  return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(q))
                  : static_cast<std::int32_t>(q);
}

// The largest integer r with r * r <= s, for s >= 0.
inline std::int64_t ISqrt(std::int64_t s) {
  if (s <= 0) return 0;
  // The root in double precision is within one of the exact one; correct it both ways, in
  // unsigned arithmetic since (r + 1)^2 may pass 2^63.
  const auto u = static_cast<std::uint64_t>(s);
  auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(s)));
  while (r * r > u)
    --r;
  while ((r + 1) * (r + 1) <= u)
    ++r;
  return static_cast<std::int64_t>(r);
}

}  // namespace zel
