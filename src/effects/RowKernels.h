// Row-at-a-time kernels of the filters, shared by the stand-alone effects and the fused pipeline of
// ApplyVoronoi. Internal to the effects library (tests may use them).
//
// A row is its 3 * width channel bytes, B, G, R per pixel. Byte counts and offsets are
// std::ptrdiff_t, so that rows of any width the bitmap allows are addressed without overflow. A
// "padded" row has copies of its first pixel just before it and of its last pixel just after it (as
// many as the filter's radius), so a filter reads x - 1 and x + 1 without testing the border: the
// copies are the neighbours that the clamping of coordinates yields. Each kernel writes exactly n
// bytes of its output row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Pixels.h"

namespace zel::rows {

// Copies the 3 * width bytes of `src` to `dst` and fills `radius` pixels of padding on each side.
void CopyPadded(const std::uint8_t* src, std::uint8_t* dst, int width, int radius) noexcept;

// SmoothKernel: out = min(255, (a[i] + a[i+3] + b[i] + b[i+3]) div 4 + bias); a is row y, b row
// y + 1 (both padded).
void Smooth(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::ptrdiff_t n,
            int bias) noexcept;

// EmbossKernel on the padded rows y - 1 (u), y (c) and y + 1 (d).
void Emboss(const std::uint8_t* u, const std::uint8_t* c, const std::uint8_t* d, std::uint8_t* out,
            std::ptrdiff_t n, int bias) noexcept;

// Any kernel with a (2r + 1)^2 window: rows[k] is the padded row y + k - r (padding r pixels),
// weights in row-major order, `acc` working space of n integers. Needs
// sum |weight| * 255 <= INT32_MAX so that the sums cannot overflow.
void General(const std::uint8_t* const* rows, int r, const std::int32_t* weights,
             std::int32_t divisor, int bias, std::int32_t* acc, std::uint8_t* out,
             std::ptrdiff_t n) noexcept;

// The Kirsch edge magnitude of every channel (DetectEdges) from the padded rows y - 1, y, y + 1.
void Kirsch(const std::uint8_t* u, const std::uint8_t* c, const std::uint8_t* d, std::uint8_t* out,
            std::ptrdiff_t n) noexcept;

// trunc(sqrt(s) / 1.8) limited to 255 for each of n sums of squares 0 ... 2 * 3825^2.
void KirschMagnitudes(const std::int32_t* s, std::uint8_t* out, std::ptrdiff_t n) noexcept;

// The edge mask before smoothing, as Threshold(level 1, white, black) leaves it after DetectEdges:
// white[x] = 1 where the three edge magnitudes of pixel x add up to at most 2, else 0.
// `classes` is working space of 3 * width bytes.
void KirschWhite(const std::uint8_t* u, const std::uint8_t* c, const std::uint8_t* d,
                 std::uint8_t* white, std::uint8_t* classes, int width) noexcept;

// The smoothed mask multiplied into a row: w0 and w1 are the white flags of rows y and y + 1 with
// width + 1 entries (the last repeating entry width - 1); mask = 255 * (number of white among the
// 2 x 2 block) div 4; out = (in * mask) shr 8 per channel. `in` and `out` may be the same row.
void MaskMultiply(const std::uint8_t* w0, const std::uint8_t* w1, const std::uint8_t* in,
                  std::uint8_t* out, int width) noexcept;

// pic = (pic * mask) shr 8, byte by byte.
void Multiply(const std::uint8_t* mask, std::uint8_t* pic, std::ptrdiff_t n) noexcept;

// Pixels with B + G + R < t take `low`, the others `high`; t is clamped to 0 ... 766 by the caller.
void Threshold(std::uint8_t* row, int width, int t, TRGB24 low, TRGB24 high) noexcept;

// One row of AddNoise: `state` is the generator's state before the row's first draw; returns the
// state after its last. Draws 3 numbers per pixel (R, G, B) or one when mono, as Random would.
std::uint32_t Noise(std::uint8_t* row, int width, std::uint32_t state, std::uint32_t range,
                    bool mono) noexcept;

}  // namespace zel::rows
