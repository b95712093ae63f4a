// Plain, literal versions of the effects, written step by step as the effects are defined: row
// tables built from rows 0 and 1, a gathered window per pixel, floating point in extended precision
// where the definition uses it. Slow on purpose; the library must match them byte for byte.
#pragma once

#include <cstdint>
#include <span>

#include "TIEBitmap.h"

namespace zel::ref {

void ApplyVoronoi(TIEBitmap& Bitmap, std::int32_t CellSize, std::int32_t Randomness, bool AddEdges,
                  bool AddEmboss);
void Convolve(TIEBitmap& Bitmap, std::span<const std::int32_t> Kernel, std::uint8_t Bias);
void DetectEdges(TIEBitmap& Bitmap, std::int32_t Selector1, std::int32_t Selector2);
void Threshold(TIEBitmap& Bitmap, std::int32_t Level, TColor LowColor, TColor HighColor);
void AddNoise(TIEBitmap& Bitmap, std::int32_t Range, bool Mono);
void MultiplyComposite(const TIEBitmap& Mask, TIEBitmap& Bitmap);

// trunc(sqrt(s) / 1.8) in extended precision, limited to 255.
std::int32_t EdgeMagnitude(std::int32_t s);

}  // namespace zel::ref
