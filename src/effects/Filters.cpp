// Convolve, DetectEdges, Threshold, AddNoise and the multiply composite.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Effects.h"
#include "Random.h"

namespace zel {

namespace {

// For every column x, the columns x + dx (dx = -r ... r) limited to the picture, as byte offsets.
std::vector<std::size_t> ColumnOffsets(int width, int r) {
  const int s = 2 * r + 1;
  std::vector<std::size_t> offsets(static_cast<std::size_t>(width) * static_cast<std::size_t>(s));
  for (int x = 0; x < width; ++x) {
    for (int dx = -r; dx <= r; ++dx) {
      offsets[static_cast<std::size_t>(x) * s + static_cast<std::size_t>(dx + r)] =
          3 * static_cast<std::size_t>(ClampCoord(x + dx, width - 1));
    }
  }
  return offsets;
}

// Runs `pixel(out, in_rows, x)` for every pixel, where in_rows[k] is the row y + k - r of an
// unchanged copy of the picture (limited to the picture) and out the pixel of the picture itself.
template <typename PixelFn>
void ForEachWindow(TIEBitmap& bitmap, int r, PixelFn&& pixel) {
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  if (w == 0 || h == 0) return;
  TIEBitmap scratch;
  scratch.Assign(bitmap);
  const int s = 2 * r + 1;
  std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(s));
  for (int y = 0; y < h; ++y) {
    for (int k = 0; k < s; ++k)
      rows[static_cast<std::size_t>(k)] = scratch.Scanline(ClampCoord(y + k - r, h - 1));
    std::uint8_t* out = bitmap.Scanline(y);
    for (int x = 0; x < w; ++x)
      pixel(out + 3 * static_cast<std::size_t>(x), rows.data(), x);
  }
}

constexpr std::uint8_t ClampSum(std::int64_t v) {
  return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

void Convolve(TIEBitmap& Bitmap, std::span<const std::int32_t> Kernel, std::uint8_t Bias) {
  if (Kernel.size() < 10) {
    throw EffectError("Convolve needs at least nine weights and a divisor, got " +
                      std::to_string(Kernel.size()) + " integers");
  }
  const std::int32_t divisor = Kernel.back();
  if (divisor == 0) throw EffectError("Convolve: the kernel's divisor is 0");
  const std::size_t n = Kernel.size() - 1;
  const int r = n == 25 ? 2 : (n == 49 ? 3 : 1);
  const int s = 2 * r + 1;
  const std::vector<std::size_t> cols = ColumnOffsets(Bitmap.Width(), r);
  // Only the gathered window entries carry weight; the weights past them meet zero entries.
  const std::int32_t* k = Kernel.data();
  ForEachWindow(Bitmap, r, [&](std::uint8_t* out, const std::uint8_t* const* rows, int x) {
    std::int64_t sb = 0, sg = 0, sr = 0;
    const std::size_t* col = cols.data() + static_cast<std::size_t>(x) * s;
    for (int i = 0; i < s; ++i) {
      for (int j = 0; j < s; ++j) {
        const std::uint8_t* p = rows[i] + col[j];
        const std::int64_t weight = k[i * s + j];
        sb += weight * p[0];
        sg += weight * p[1];
        sr += weight * p[2];
      }
    }
    out[0] = ClampSum(sb / divisor + Bias);
    out[1] = ClampSum(sg / divisor + Bias);
    out[2] = ClampSum(sr / divisor + Bias);
  });
}

std::uint8_t KirschMagnitude(std::int32_t SumOfSquares) noexcept {
  // sqrt(s) / 1.8 = sqrt(25 s) / 9, and the integer part of a root divided by 9 truncates like the
  // quotient itself.
  const std::int64_t m = ISqrt(25 * static_cast<std::int64_t>(SumOfSquares)) / 9;
  return static_cast<std::uint8_t>(m > 255 ? 255 : m);
}

void DetectEdges(TIEBitmap& Bitmap, std::int32_t Selector1, std::int32_t Selector2) {
  if (Selector1 != 1 || Selector2 != 1) {
    throw EffectError("DetectEdges: only the selectors 1 and 1 are defined, got " +
                      std::to_string(Selector1) + " and " + std::to_string(Selector2));
  }
  const std::vector<std::size_t> cols = ColumnOffsets(Bitmap.Width(), 1);
  ForEachWindow(Bitmap, 1, [&](std::uint8_t* out, const std::uint8_t* const* rows, int x) {
    const std::size_t* col = cols.data() + static_cast<std::size_t>(x) * 3;
    for (int c = 0; c < 3; ++c) {
      std::int32_t g1 = 0, g2 = 0;
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          const std::int32_t v = rows[i][col[j] + static_cast<std::size_t>(c)];
          g1 += KirschNorthKernel[static_cast<std::size_t>(i * 3 + j)] * v;
          g2 += KirschWestKernel[static_cast<std::size_t>(i * 3 + j)] * v;
        }
      }
      out[c] = KirschMagnitude(g1 * g1 + g2 * g2);
    }
  });
}

namespace {

// Standard values of the system colours 0 ... 30, 0x00BBGGRR.
constexpr TColor kSystemColors[] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xD77800, 0xF0F0F0};

template <typename PixelFn>
void ForEachPixel(TIEBitmap& bitmap, PixelFn&& pixel) {
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  for (int y = 0; y < h; ++y) {
    PRGBArray row = bitmap.Row(y);
    for (int x = 0; x < w; ++x)
      pixel(row[x]);
  }
}

TRGB24 ColorToPixel(TColor color) {
  const auto v = static_cast<std::uint32_t>(ColorToRGB(color));
  return TRGB24{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                static_cast<std::uint8_t>(v)};
}

}  // namespace

TColor ColorToRGB(TColor Color) noexcept {
  if (Color >= 0) return Color;
  const unsigned index = static_cast<std::uint32_t>(Color) & 0xFFu;
  return index < std::size(kSystemColors) ? kSystemColors[index] : 0;
}

void Threshold(TIEBitmap& Bitmap, std::int32_t Level, TColor LowColor, TColor HighColor) {
  const TRGB24 low = ColorToPixel(LowColor);
  const TRGB24 high = ColorToPixel(HighColor);
  const std::int64_t t = 3 * static_cast<std::int64_t>(Level);
  ForEachPixel(Bitmap, [&](TRGB24& p) {
    const std::int64_t sum = p.R + p.G + p.B;
    p = sum < t ? low : high;
  });
}

void AddNoise(TIEBitmap& Bitmap, std::int32_t Range, bool Mono) {
  if (Range < 0)
    throw EffectError("AddNoise: the range must not be negative, got " + std::to_string(Range));
  const std::int32_t half = Range / 2;
  ForEachPixel(Bitmap, [&](TRGB24& p) {
    if (Mono) {
      const std::int32_t d = Random(Range) - half;
      p.R = ClampChannel(p.R + d);
      p.G = ClampChannel(p.G + d);
      p.B = ClampChannel(p.B + d);
    } else {
      p.R = ClampChannel(p.R + (Random(Range) - half));
      p.G = ClampChannel(p.G + (Random(Range) - half));
      p.B = ClampChannel(p.B + (Random(Range) - half));
    }
  });
}

void MultiplyComposite(const TIEBitmap& Mask, TIEBitmap& Bitmap) {
  if (Mask.Width() != Bitmap.Width() || Mask.Height() != Bitmap.Height()) {
    throw EffectError("MultiplyComposite: the mask is " + std::to_string(Mask.Width()) + " x " +
                      std::to_string(Mask.Height()) + " pixels, the picture " +
                      std::to_string(Bitmap.Width()) + " x " + std::to_string(Bitmap.Height()));
  }
  const int w = Bitmap.Width();
  for (int y = 0; y < Bitmap.Height(); ++y) {
    std::uint8_t* out = Bitmap.Scanline(y);
    const std::uint8_t* m = Mask.Scanline(y);
    for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(w); ++i) {
      out[i] = static_cast<std::uint8_t>((out[i] * m[i]) >> 8);
    }
  }
}

}  // namespace zel
