// Pictures for tests and benchmarks, made in memory from a seed.
#pragma once

#include <cstdint>
#include <string>

#include "TIEBitmap.h"

namespace zel::test {

// Independent random bytes in every channel.
TIEBitmap RandomPicture(int width, int height, RowOrder order, std::uint32_t seed);
// Few colours in blocks, so that equal neighbouring seed colours (the nudge) and ties occur often.
TIEBitmap BlockyPicture(int width, int height, RowOrder order, std::uint32_t seed, int colours = 3);
// Smooth gradients, hard edges and some noise, like a photo.
TIEBitmap PhotoLikePicture(int width, int height, RowOrder order, std::uint32_t seed);
// A picture of one colour.
TIEBitmap FlatPicture(int width, int height, RowOrder order, TRGB24 colour);

// The same picture stored with the other row order.
TIEBitmap WithRowOrder(const TIEBitmap& source, RowOrder order);

// Fills the padding bytes after the last pixel of every row with `value`.
void FillPadding(TIEBitmap& bmp, std::uint8_t value);
// True when every padding byte of every row equals `value`.
bool PaddingIs(const TIEBitmap& bmp, std::uint8_t value);

// True when both have the same size and the same pixels row by row (padding not compared).
bool SamePixels(const TIEBitmap& a, const TIEBitmap& b);
// A description of the first difference, for test messages ("" when none).
std::string FirstDifference(const TIEBitmap& a, const TIEBitmap& b);

}  // namespace zel::test
