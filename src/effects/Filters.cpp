// Convolve, DetectEdges, Threshold, AddNoise and the multiply composite.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Effects.h"
#include "Random.h"
#include "RowKernels.h"
#include "Streaming.h"

namespace zel {

namespace {

// For every column x, the columns x + dx (dx = -r ... r) limited to the picture, as byte offsets.
std::vector<std::size_t> ColumnOffsets(int width, int r) {
  // s is the window side; the offsets lie s per column, at x * s + (dx + r).
  const int s = 2 * r + 1;
  std::vector<std::size_t> offsets(static_cast<std::size_t>(width) * static_cast<std::size_t>(s));
  for (int x = 0; x < width; ++x) {
    for (int dx = -r; dx <= r; ++dx) {
      // Offsets are in bytes, three per pixel; for width 4 and r 1, column 0 gets columns 0, 0, 1,
      // i.e. offsets 0, 0, 3.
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
  // An empty picture is left as it is, without making a copy.
  if (w == 0 || h == 0) return;
  TIEBitmap scratch;
  // Windows read from this copy, so pixels already written into the bitmap never feed later
  // windows.
  scratch.Assign(bitmap);
  const int s = 2 * r + 1;
  std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(s));
  for (int y = 0; y < h; ++y) {
    for (int k = 0; k < s; ++k)
      rows[static_cast<std::size_t>(k)] = scratch.Scanline(ClampCoord(y + k - r, h - 1));
    std::uint8_t* out = bitmap.Scanline(y);
    for (int x = 0; x < w; ++x)
      pixel(out + 3 * static_cast<std::ptrdiff_t>(x), rows.data(), x);
  }
}

constexpr std::uint8_t ClampSum(std::int64_t v) {
  return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

namespace {

bool SameKernel(std::span<const std::int32_t> a, const Kernel3& b) {
  // All ten entries must match, the divisor included.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The general kernel with 64-bit sums, for weights so large that 32-bit sums could overflow.
void ConvolveWide(TIEBitmap& Bitmap, std::span<const std::int32_t> Kernel, std::uint8_t Bias,
                  int r) {
  const int s = 2 * r + 1;
  // The divisor is the last entry; Convolve has already refused 0.
  const std::int32_t divisor = Kernel.back();
  const std::vector<std::size_t> cols = ColumnOffsets(Bitmap.Width(), r);
  const std::int32_t* k = Kernel.data();
  ForEachWindow(Bitmap, r, [&](std::uint8_t* out, const std::uint8_t* const* rows, int x) {
    std::int64_t sb = 0, sg = 0, sr = 0;
    const std::size_t* col = cols.data() + static_cast<std::size_t>(x) * s;
    for (int i = 0; i < s; ++i) {
      for (int j = 0; j < s; ++j) {
        const std::uint8_t* p = rows[i] + col[j];
        // Weights are read row-major and only the first s * s are used; for r = 1 that is k[0] ...
        // k[8].
        const std::int64_t weight = k[i * s + j];
        sb += weight * p[0];
        sg += weight * p[1];
        sr += weight * p[2];
      }
    }
    // The division truncates toward zero before Bias is added: a sum of -7 with divisor 4 gives
    // -1, which clamps to 0 with bias 0.
    out[0] = ClampSum(sb / divisor + Bias);
    out[1] = ClampSum(sg / divisor + Bias);
    out[2] = ClampSum(sr / divisor + Bias);
  });
}

// Empty per-band state, for the row passes that need no scratch.
struct NoState {};

}  // namespace

void Convolve(TIEBitmap& Bitmap, std::span<const std::int32_t> Kernel, std::uint8_t Bias) {
  // Ten integers is the minimum: nine weights for a 3 x 3 window and the divisor.
  if (Kernel.size() < 10) {
    throw EffectError("Convolve needs at least nine weights and a divisor, got " +
                      std::to_string(Kernel.size()) + " integers");
  }
  const std::int32_t divisor = Kernel.back();
  if (divisor == 0) throw EffectError("Convolve: the kernel's divisor is 0");
  const std::size_t n = Kernel.size() - 1;
  // n counts the weights: 25 gives a 5 x 5 window, 49 a 7 x 7 window, and any other count a 3 x 3
  // window, so 16 weights use only the first nine.
  const int r = n == 25 ? 2 : (n == 49 ? 3 : 1);
  const int s = 2 * r + 1;
  const std::ptrdiff_t bytes = 3 * static_cast<std::ptrdiff_t>(Bitmap.Width());
  const int bias = Bias;
  auto none = [] { return NoState{}; };
  // An exact smooth or emboss kernel takes its dedicated row routine instead of the general path.
  if (SameKernel(Kernel, SmoothKernel)) {
    StreamWindowRows(Bitmap, 1, none,
                     [&](const std::uint8_t* const* rows, std::uint8_t* out, int, NoState&) {
                       // Only rows y and y + 1 are passed, because the smooth kernel's row y - 1
                       // weights are all zero.
                       rows::Smooth(rows[1], rows[2], out, bytes, bias);
                     });
    return;
  }
  if (SameKernel(Kernel, EmbossKernel)) {
    StreamWindowRows(Bitmap, 1, none,
                     [&](const std::uint8_t* const* rows, std::uint8_t* out, int, NoState&) {
                       rows::Emboss(rows[0], rows[1], rows[2], out, bytes, bias);
                     });
    return;
  }
  // Only the gathered window entries carry weight; the weights past them meet zero entries.
  std::int64_t magnitude = 0;
  for (int i = 0; i < s * s; ++i)
    magnitude += std::abs(static_cast<std::int64_t>(Kernel[static_cast<std::size_t>(i)]));
  // The largest possible sum is the weights' total magnitude times 255. For example, nine weights
  // of 1,000,000 give 2,295,000,000, which exceeds the int32 maximum of 2,147,483,647, so that
  // kernel takes the 64-bit path.
  if (magnitude * 255 > std::numeric_limits<std::int32_t>::max()) {
    ConvolveWide(Bitmap, Kernel, Bias, r);
    return;
  }
  const std::int32_t* weights = Kernel.data();
  // Each band gets its own int32 accumulator, one entry per byte of a row.
  StreamWindowRows(
      Bitmap, r, [&] { return std::vector<std::int32_t>(static_cast<std::size_t>(bytes)); },
      [&](const std::uint8_t* const* rows, std::uint8_t* out, int, std::vector<std::int32_t>& acc) {
        rows::General(rows, r, weights, divisor, bias, acc.data(), out, bytes);
      });
}

std::uint8_t KirschMagnitude(std::int32_t SumOfSquares) noexcept {
  std::uint8_t m = 0;
  // Passes a single value through the row routine, so the scalar result matches what DetectEdges
  // produces.
  rows::KirschMagnitudes(&SumOfSquares, &m, 1);
  return m;
}

void DetectEdges(TIEBitmap& Bitmap, std::int32_t Selector1, std::int32_t Selector2) {
  // Both selectors must be exactly 1; any other pair is refused before any pixel changes.
  if (Selector1 != 1 || Selector2 != 1) {
    throw EffectError("DetectEdges: only the selectors 1 and 1 are defined, got " +
                      std::to_string(Selector1) + " and " + std::to_string(Selector2));
  }
  const std::ptrdiff_t bytes = 3 * static_cast<std::ptrdiff_t>(Bitmap.Width());
  StreamWindowRows(
      Bitmap, 1, [] { return NoState{}; },
      [&](const std::uint8_t* const* rows, std::uint8_t* out, int, NoState&) {
        rows::Kirsch(rows[0], rows[1], rows[2], out, bytes);
      });
}

namespace {

// Standard values of the system colours 0 ... 30, 0x00BBGGRR.
constexpr TColor kSystemColors[] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xD77800, 0xF0F0F0};

TRGB24 ColorToPixel(TColor color) {
  const auto v = static_cast<std::uint32_t>(ColorToRGB(color));
  // Bits 16 to 23 go to TRGB24's first field, bits 8 to 15 to the second and bits 0 to 7 to the
  // third.
  return TRGB24{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                static_cast<std::uint8_t>(v)};
}

}  // namespace

TColor ColorToRGB(TColor Color) noexcept {
  // Non-negative values, the plain colours, are returned unchanged.
  if (Color >= 0) return Color;
  const unsigned index = static_cast<std::uint32_t>(Color) & 0xFFu;
  // Only the low byte of a negative value counts; indices 31 to 255 give 0.
  return index < std::size(kSystemColors) ? kSystemColors[index] : 0;
}

void Threshold(TIEBitmap& Bitmap, std::int32_t Level, TColor LowColor, TColor HighColor) {
  const TRGB24 low = ColorToPixel(LowColor);
  const TRGB24 high = ColorToPixel(HighColor);
  // The sum of a pixel's channels lies in 0 ... 765, so 3 * Level can be limited to 0 ... 766.
  const auto t =
      static_cast<int>(std::clamp<std::int64_t>(3 * static_cast<std::int64_t>(Level), 0, 766));
  const int w = Bitmap.Width(), h = Bitmap.Height();
  if (w == 0 || h == 0) return;
  const RowAccess access(Bitmap);
  // Each row is independent, so bands of rows run in parallel.
  RunBands(h, BandCount(static_cast<std::int64_t>(w) * h, h), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      rows::Threshold(access.Row(y), w, t, low, high);
  });
}

void AddNoise(TIEBitmap& Bitmap, std::int32_t Range, bool Mono) {
  if (Range < 0)
    throw EffectError("AddNoise: the range must not be negative, got " + std::to_string(Range));
  const int w = Bitmap.Width(), h = Bitmap.Height();
  if (w == 0 || h == 0) return;
  const RowAccess access(Bitmap);
  // The random numbers each row consumes: w when Mono, 3w otherwise.
  const std::uint64_t per_row = static_cast<std::uint64_t>(w) * (Mono ? 1 : 3);
  const std::uint32_t start = RandomState();
  // Every band starts from the state its first row would meet after the rows above it.
  RunBands(h, BandCount(static_cast<std::int64_t>(w) * h, h), [&](int y0, int y1) {
    // Jumps per_row * y0 steps ahead from the starting state, so each band draws the same numbers
    // a single pass over the rows would, whatever the band count.
    std::uint32_t state = RandomJump::Steps(per_row * static_cast<std::uint64_t>(y0))(start);
    for (int y = y0; y < y1; ++y)
      state = rows::Noise(access.Row(y), w, state, static_cast<std::uint32_t>(Range), Mono);
  });
  // Leaves the shared generator where a single sequential pass would, per_row * h steps on.
  SetRandomSeed(RandomJump::Steps(per_row * static_cast<std::uint64_t>(h))(start));
}

void MultiplyComposite(const TIEBitmap& Mask, TIEBitmap& Bitmap) {
  // The sizes are compared before any pixel changes.
  if (Mask.Width() != Bitmap.Width() || Mask.Height() != Bitmap.Height()) {
    throw EffectError("MultiplyComposite: the mask is " + std::to_string(Mask.Width()) + " x " +
                      std::to_string(Mask.Height()) + " pixels, the picture " +
                      std::to_string(Bitmap.Width()) + " x " + std::to_string(Bitmap.Height()));
  }
  const int w = Bitmap.Width(), h = Bitmap.Height();
  if (w == 0 || h == 0) return;
  const RowAccess access(Bitmap);
  RunBands(h, BandCount(static_cast<std::int64_t>(w) * h, h), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      rows::Multiply(Mask.Scanline(y), access.Row(y), 3 * static_cast<std::ptrdiff_t>(w));
  });
}

}  // namespace zel
