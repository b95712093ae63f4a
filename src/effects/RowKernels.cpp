#include "RowKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Hot.h"
#include "Random.h"

namespace zel::rows {

void CopyPadded(const std::uint8_t* src, std::uint8_t* dst, int width, int radius) noexcept {
  const std::ptrdiff_t n = 3 * static_cast<std::ptrdiff_t>(width);
  std::memcpy(dst, src, static_cast<std::size_t>(n));
  for (std::ptrdiff_t k = 1; k <= radius; ++k) {
    std::memcpy(dst - 3 * k, src, 3);
    std::memcpy(dst + n + 3 * (k - 1), src + n - 3, 3);
  }
}

ZEL_HOT void Smooth(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                    std::ptrdiff_t n, int bias) noexcept {
  if (bias == 0) {
    for (std::ptrdiff_t i = 0; i < n; ++i) {
      const unsigned sum = a[i] + a[i + 3] + b[i] + b[i + 3];
      out[i] = static_cast<std::uint8_t>(sum >> 2);
    }
    return;
  }
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const int v = static_cast<int>((a[i] + a[i + 3] + b[i] + b[i + 3]) >> 2) + bias;
    out[i] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
  }
}

ZEL_HOT void Emboss(const std::uint8_t* u, const std::uint8_t* c, const std::uint8_t* d,
                    std::uint8_t* out, std::ptrdiff_t n, int bias) noexcept {
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    // In 16 bits: the sum lies in -765 ... 1785.
    const std::int16_t sum = static_cast<std::int16_t>(4 * c[i] + c[i + 3] + d[i] + d[i + 3] -
                                                       u[i - 3] - u[i] - c[i - 3]);
    // Division truncating toward zero: negative sums give 0 or less, which clamps to 0 anyway
    // unless the bias lifts them, so round them toward zero exactly.
    const std::int16_t q = static_cast<std::int16_t>((sum + ((sum >> 15) & 3)) >> 2);
    const std::int16_t v = static_cast<std::int16_t>(q + bias);
    out[i] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
}

ZEL_HOT void General(const std::uint8_t* const* rows, int r, const std::int32_t* weights,
                     std::int32_t divisor, int bias, std::int32_t* acc, std::uint8_t* out,
                     std::ptrdiff_t n) noexcept {
  const int s = 2 * r + 1;
  std::fill(acc, acc + n, 0);
  for (int dy = 0; dy < s; ++dy) {
    for (int dx = 0; dx < s; ++dx) {
      const std::int32_t w = weights[dy * s + dx];
      if (w == 0) continue;
      const std::uint8_t* p = rows[dy] + 3 * (dx - r);
      for (std::ptrdiff_t i = 0; i < n; ++i)
        acc[i] += w * p[i];
    }
  }
  // The quotient of two 32-bit integers in double precision never rounds across an integer, so its
  // truncation is the truncating integer division.
  const double dd = divisor;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const double q = std::clamp(static_cast<double>(acc[i]) / dd, -1024.0, 1024.0);
    const int v = static_cast<int>(q) + bias;
    out[i] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
}

namespace {

// The window sums of both Kirsch kernels for channel byte i, in 16 bits (each lies in
// -3825 ... 3825). With A the three upper entries, L the three left ones and T all eight:
// north = 5 A - 3 (T - A) = 8 A - 3 T, west = 8 L - 3 T.
struct Responses {
  std::int16_t g1, g2;
};

inline Responses KirschAt(const std::uint8_t* u, const std::uint8_t* c, const std::uint8_t* d,
                          std::ptrdiff_t i) {
  const auto nw = static_cast<std::int16_t>(u[i - 3]);
  const auto a = static_cast<std::int16_t>(nw + u[i] + u[i + 3]);
  const auto l = static_cast<std::int16_t>(nw + c[i - 3] + d[i - 3]);
  const auto t = static_cast<std::int16_t>(a + l - nw + c[i + 3] + d[i] + d[i + 3]);
  const auto t3 = static_cast<std::int16_t>(3 * t);
  return {static_cast<std::int16_t>(8 * a - t3), static_cast<std::int16_t>(8 * l - t3)};
}

// trunc(sqrt(s) / 1.8), limited to 255. Every s from 210681 (= 459^2) on gives at least 255, and
// below that s is exact in single precision; the product of its correctly rounded root with the
// single-precision 5/9 truncates to the same integer as the exact quotient for every such s
// (FiltersMatchReference.KirschMagnitudeOfEverySum checks them all).
inline std::uint8_t MagnitudeOf(std::int32_t s) {
  const float root = std::sqrt(static_cast<float>(std::min<std::int32_t>(s, 210681)));
  const auto m = static_cast<std::int32_t>(root * (5.0f / 9.0f));
  return static_cast<std::uint8_t>(m > 255 ? 255 : m);
}

}  // namespace

ZEL_HOT void KirschMagnitudes(const std::int32_t* s, std::uint8_t* out, std::ptrdiff_t n) noexcept {
  for (std::ptrdiff_t i = 0; i < n; ++i)
    out[i] = MagnitudeOf(s[i]);
}

ZEL_HOT void Kirsch(const std::uint8_t* u, const std::uint8_t* c, const std::uint8_t* d,
                    std::uint8_t* out, std::ptrdiff_t n) noexcept {
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const Responses g = KirschAt(u, c, d, i);
    out[i] = MagnitudeOf(static_cast<std::int32_t>(g.g1) * g.g1 +
                         static_cast<std::int32_t>(g.g2) * g.g2);
  }
}

ZEL_HOT void KirschWhite(const std::uint8_t* u, const std::uint8_t* c, const std::uint8_t* d,
                         std::uint8_t* white, std::uint8_t* classes, int width) noexcept {
  const std::ptrdiff_t n = 3 * static_cast<std::ptrdiff_t>(width);
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    // The magnitude is 0 for s < 4, 1 for s < 13, 2 for s < 30 and at least 3 above. A response
    // of 6 or more already gives s >= 36, so the responses can be limited to -6 ... 6.
    const Responses g = KirschAt(u, c, d, i);
    const auto g1 = std::clamp<std::int16_t>(g.g1, -6, 6);
    const auto g2 = std::clamp<std::int16_t>(g.g2, -6, 6);
    const auto s = static_cast<std::int16_t>(g1 * g1 + g2 * g2);
    classes[i] = static_cast<std::uint8_t>((s >= 4) + (s >= 13) + (s >= 30));
  }
  for (std::ptrdiff_t x = 0; x < width; ++x) {
    const int sum = classes[3 * x] + classes[3 * x + 1] + classes[3 * x + 2];
    white[x] = sum <= 2 ? 1 : 0;
  }
}

ZEL_HOT void MaskMultiply(const std::uint8_t* w0, const std::uint8_t* w1, const std::uint8_t* in,
                          std::uint8_t* out, int width) noexcept {
  for (std::ptrdiff_t x = 0; x < width; ++x) {
    const unsigned k = static_cast<unsigned>(w0[x] + w0[x + 1] + w1[x] + w1[x + 1]);
    const unsigned m = (255u * k) >> 2;
    out[3 * x] = static_cast<std::uint8_t>((in[3 * x] * m) >> 8);
    out[3 * x + 1] = static_cast<std::uint8_t>((in[3 * x + 1] * m) >> 8);
    out[3 * x + 2] = static_cast<std::uint8_t>((in[3 * x + 2] * m) >> 8);
  }
}

ZEL_HOT void Multiply(const std::uint8_t* mask, std::uint8_t* pic, std::ptrdiff_t n) noexcept {
  for (std::ptrdiff_t i = 0; i < n; ++i)
    pic[i] = static_cast<std::uint8_t>((static_cast<unsigned>(pic[i]) * mask[i]) >> 8);
}

ZEL_HOT void Threshold(std::uint8_t* row, int width, int t, TRGB24 low, TRGB24 high) noexcept {
  for (std::ptrdiff_t x = 0; x < width; ++x) {
    std::uint8_t* p = row + 3 * x;
    const bool below = p[0] + p[1] + p[2] < t;
    p[0] = below ? low.B : high.B;
    p[1] = below ? low.G : high.G;
    p[2] = below ? low.R : high.R;
  }
}

namespace {

constexpr int kLanes = 8;
constexpr int kChunkDraws = 192;  // a multiple of kLanes and of 3

// Offsets of `count` consecutive draws (a multiple of kLanes); lane[l] is the state after the
// draw l of the chunk and moves on by kLanes draws.
inline void Offsets(std::uint32_t* lane, RandomJump lane_jump, std::uint32_t range,
                    std::int32_t half, std::int32_t* off, int count) {
  for (int b = 0; b < count; b += kLanes) {
    for (int l = 0; l < kLanes; ++l) {
      off[b + l] = static_cast<std::int32_t>(ScaleRandom(lane[l], range)) - half;
      lane[l] = lane_jump(lane[l]);
    }
  }
}

inline std::uint8_t AddClamped(std::uint8_t v, std::int32_t d) {
  const std::int32_t s = v + d;
  return static_cast<std::uint8_t>(s < 0 ? 0 : (s > 255 ? 255 : s));
}

}  // namespace

ZEL_HOT std::uint32_t Noise(std::uint8_t* row, int width, std::uint32_t state, std::uint32_t range,
                            bool mono) noexcept {
  const auto half = static_cast<std::int32_t>(range / 2);
  const int per_pixel = mono ? 1 : 3;
  const int chunk_pixels = kChunkDraws / per_pixel;
  const int draws_per_chunk = chunk_pixels * per_pixel;
  const RandomJump lane_jump = RandomJump::Steps(kLanes);
  const RandomJump chunk_jump = RandomJump::Steps(static_cast<std::uint64_t>(draws_per_chunk));
  std::uint32_t lane[kLanes];
  std::uint32_t s = state;
  for (int l = 0; l < kLanes; ++l) {
    s = NextRandomState(s);
    lane[l] = s;
  }
  std::int32_t off[kChunkDraws];
  std::ptrdiff_t x = 0;
  for (; x + chunk_pixels <= width; x += chunk_pixels) {
    Offsets(lane, lane_jump, range, half, off, draws_per_chunk);
    std::uint8_t* p = row + 3 * x;
    if (mono) {
      for (int k = 0; k < chunk_pixels; ++k) {
        p[3 * k] = AddClamped(p[3 * k], off[k]);
        p[3 * k + 1] = AddClamped(p[3 * k + 1], off[k]);
        p[3 * k + 2] = AddClamped(p[3 * k + 2], off[k]);
      }
    } else {
      for (int k = 0; k < chunk_pixels; ++k) {
        p[3 * k + 2] = AddClamped(p[3 * k + 2], off[3 * k]);
        p[3 * k + 1] = AddClamped(p[3 * k + 1], off[3 * k + 1]);
        p[3 * k] = AddClamped(p[3 * k], off[3 * k + 2]);
      }
    }
    state = chunk_jump(state);
  }
  auto draw = [&] { return DrawFrom(state, range) - half; };
  for (; x < width; ++x) {
    std::uint8_t* p = row + 3 * x;
    if (mono) {
      const std::int32_t d = draw();
      p[2] = AddClamped(p[2], d);
      p[1] = AddClamped(p[1], d);
      p[0] = AddClamped(p[0], d);
    } else {
      p[2] = AddClamped(p[2], draw());
      p[1] = AddClamped(p[1], draw());
      p[0] = AddClamped(p[0], draw());
    }
  }
  return state;
}

}  // namespace zel::rows
