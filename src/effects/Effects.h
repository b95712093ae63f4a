// The effect procedures. Each takes the bitmap first, changes it in place and returns nothing.
// Arguments an effect cannot work with are refused with EffectError before any pixel changes.
#pragma once

#include <cstdint>
#include <span>

#include "EffectError.h"
#include "Kernels.h"
#include "Pixels.h"
#include "TIEBitmap.h"

namespace zel {

// Turns the picture into a Voronoi cell mosaic: jittered seeds on a grid of `CellSize` pixels, each
// coloured from its grid corner, neighbouring equal colours nudged apart, every pixel painted with
// the nearest of nine seeds; then optionally outlined (AddEdges) and embossed (AddEmboss), and
// always softened. Draws 2 numbers per grid corner from the shared generator, after 3 per pixel for
// the noise pre-pass when AddEdges is set. Refuses CellSize and Randomness outside the limits
// that VoronoiParams.h declares (limit_min ... limit_max).
void ApplyVoronoi(TIEBitmap& Bitmap, std::int32_t CellSize, std::int32_t Randomness, bool AddEdges,
                  bool AddEmboss);

// Filters every channel with a square kernel: nine, 25 or 49 weights (3 x 3, 5 x 5, 7 x 7) and then
// the divisor; the weighted sum is divided by the divisor (truncating toward zero), raised by Bias
// and clamped to a byte. Other weight counts above nine use a 3 x 3 window, the extra weights
// meeting zero entries. Refuses fewer than nine weights and a zero divisor.
void Convolve(TIEBitmap& Bitmap, std::span<const std::int32_t> Kernel, std::uint8_t Bias);

// Replaces every channel by its edge strength: the magnitude of the Kirsch north and west
// responses, divided by 1.8, truncated and clamped. Only selector value 1 is defined for either
// kernel; other values are refused.
void DetectEdges(TIEBitmap& Bitmap, std::int32_t Selector1, std::int32_t Selector2);

// The edge strength of one channel from the sum of squares of its two responses:
// trunc(sqrt(s) / 1.8) limited to 255, for 0 <= s <= 2 * 3825^2.
std::uint8_t KirschMagnitude(std::int32_t SumOfSquares) noexcept;

// Pixels whose R + G + B is below 3 * Level take LowColor, all others HighColor.
void Threshold(TIEBitmap& Bitmap, std::int32_t Level, TColor LowColor, TColor HighColor);

// Adds Random(Range) - Range div 2 to the channels: one offset per pixel when Mono, else one per
// channel in the order R, G, B. Refuses a negative Range.
void AddNoise(TIEBitmap& Bitmap, std::int32_t Range, bool Mono);

// picture = (picture * mask) shr 8, per channel, pixel by pixel. The two must have the same size;
// alpha planes are neither read nor written.
void MultiplyComposite(const TIEBitmap& Mask, TIEBitmap& Bitmap);

// The plain value of a colour: a plain colour is returned as it is, a negative value names a
// system colour by its low byte and yields that colour's standard value.
TColor ColorToRGB(TColor Color) noexcept;

}  // namespace zel
