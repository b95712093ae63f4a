#include "ReferenceEffects.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Effects.h"
#include "Kernels.h"
#include "Random.h"

namespace zel::ref {

namespace {

using Extended = long double;

std::int32_t Clamp255(std::int32_t v) {
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// The row table: Height + 1 entries, zero-filled; entry y = entry 0 + y * stride.
std::vector<PRGBArray> RowTable(TIEBitmap& bmp) {
  std::vector<PRGBArray> table(static_cast<std::size_t>(bmp.Height()) + 1, nullptr);
  if (bmp.Height() == 0) return table;
  auto* row0 = bmp.Scanline(0);
  const std::ptrdiff_t stride = bmp.Scanline(1) - row0;
  table[0] = reinterpret_cast<PRGBArray>(row0);
  for (int y = 1; y < bmp.Height(); ++y) {
    table[static_cast<std::size_t>(y)] = reinterpret_cast<PRGBArray>(
        reinterpret_cast<std::uint8_t*>(table[static_cast<std::size_t>(y - 1)]) + stride);
  }
  return table;
}

// The row walk: row 0 and the stride from rows 0 and 1.
struct RowWalk {
  std::uint8_t* row;
  std::ptrdiff_t stride;
  explicit RowWalk(TIEBitmap& bmp)
      : row(bmp.Scanline(0)), stride(bmp.Height() > 0 ? bmp.Scanline(1) - bmp.Scanline(0) : 0) {}
  TRGB24* Pixels() const { return reinterpret_cast<TRGB24*>(row); }
  void Next() { row += stride; }
};

int ClampIndex(int v, int last) {
  if (v < 0) return 0;
  if (v > last) return last;
  return v;
}

}  // namespace

void Convolve(TIEBitmap& Bitmap, std::span<const std::int32_t> Kernel, std::uint8_t Bias) {
  TIEBitmap scratch;
  scratch.Assign(Bitmap);
  const int n = static_cast<int>(Kernel.size()) - 1;
  int r = 1;
  if (n == 25) r = 2;
  if (n == 49) r = 3;
  const int s = 2 * r + 1;
  std::vector<TRGB24> window(static_cast<std::size_t>(n), TRGB24{0, 0, 0});
  std::vector<PRGBArray> rows = RowTable(scratch);
  RowWalk walk(Bitmap);
  const int W = Bitmap.Width(), H = Bitmap.Height();
  const std::int32_t divisor = Kernel[static_cast<std::size_t>(n)];
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
          const int yy = ClampIndex(y + dy, H - 1);
          const int xx = ClampIndex(x + dx, W - 1);
          window[static_cast<std::size_t>((dy + r) * s + (dx + r))] =
              rows[static_cast<std::size_t>(yy)][xx];
        }
      }
      std::int32_t sr = 0, sg = 0, sb = 0;
      for (int i = 0; i < n; ++i) {
        sr += Kernel[static_cast<std::size_t>(i)] * window[static_cast<std::size_t>(i)].R;
        sg += Kernel[static_cast<std::size_t>(i)] * window[static_cast<std::size_t>(i)].G;
        sb += Kernel[static_cast<std::size_t>(i)] * window[static_cast<std::size_t>(i)].B;
      }
      TRGB24& p = walk.Pixels()[x];
      p.R = static_cast<std::uint8_t>(Clamp255(sr / divisor + Bias));
      p.G = static_cast<std::uint8_t>(Clamp255(sg / divisor + Bias));
      p.B = static_cast<std::uint8_t>(Clamp255(sb / divisor + Bias));
    }
    walk.Next();
  }
}

std::int32_t EdgeMagnitude(std::int32_t s) {
  const Extended root = std::sqrt(static_cast<Extended>(s));
  const Extended q = root / static_cast<Extended>(1.8L);
  const auto m = static_cast<std::int64_t>(q);  // truncation toward zero
  return Clamp255(static_cast<std::int32_t>(m));
}

void DetectEdges(TIEBitmap& Bitmap, std::int32_t Selector1, std::int32_t Selector2) {
  std::int32_t k1[9] = {}, k2[9] = {};
  if (Selector1 == 1) std::memcpy(k1, KirschNorthKernel.data(), sizeof k1);
  if (Selector2 == 1) std::memcpy(k2, KirschWestKernel.data(), sizeof k2);
  TIEBitmap scratch;
  scratch.Assign(Bitmap);
  std::vector<TRGB24> window(9, TRGB24{0, 0, 0});
  std::vector<PRGBArray> rows = RowTable(scratch);
  RowWalk walk(Bitmap);
  const int W = Bitmap.Width(), H = Bitmap.Height();
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          window[static_cast<std::size_t>((dy + 1) * 3 + (dx + 1))] =
              rows[static_cast<std::size_t>(ClampIndex(y + dy, H - 1))][ClampIndex(x + dx, W - 1)];
        }
      }
      std::int32_t g1r = 0, g1g = 0, g1b = 0, g2r = 0, g2g = 0, g2b = 0;
      for (int i = 0; i < 9; ++i) {
        const TRGB24 w = window[static_cast<std::size_t>(i)];
        g1r += k1[i] * w.R;
        g1g += k1[i] * w.G;
        g1b += k1[i] * w.B;
        g2r += k2[i] * w.R;
        g2g += k2[i] * w.G;
        g2b += k2[i] * w.B;
      }
      TRGB24& p = walk.Pixels()[x];
      p.R = static_cast<std::uint8_t>(EdgeMagnitude(g1r * g1r + g2r * g2r));
      p.G = static_cast<std::uint8_t>(EdgeMagnitude(g1g * g1g + g2g * g2g));
      p.B = static_cast<std::uint8_t>(EdgeMagnitude(g1b * g1b + g2b * g2b));
    }
    walk.Next();
  }
}

void Threshold(TIEBitmap& Bitmap, std::int32_t Level, TColor LowColor, TColor HighColor) {
  const auto low = static_cast<std::uint32_t>(zel::ColorToRGB(LowColor));
  const auto high = static_cast<std::uint32_t>(zel::ColorToRGB(HighColor));
  const std::int32_t t = 3 * Level;
  RowWalk walk(Bitmap);
  for (int y = 0; y < Bitmap.Height(); ++y) {
    for (int x = 0; x < Bitmap.Width(); ++x) {
      TRGB24& p = walk.Pixels()[x];
      const std::int32_t sum = p.R + p.G + p.B;
      const std::uint32_t c = sum < t ? low : high;
      p.R = static_cast<std::uint8_t>(c & 0xFF);
      p.G = static_cast<std::uint8_t>((c >> 8) & 0xFF);
      p.B = static_cast<std::uint8_t>((c >> 16) & 0xFF);
    }
    walk.Next();
  }
}

void AddNoise(TIEBitmap& Bitmap, std::int32_t Range, bool Mono) {
  const std::int32_t half = Range / 2;
  RowWalk walk(Bitmap);
  for (int y = 0; y < Bitmap.Height(); ++y) {
    for (int x = 0; x < Bitmap.Width(); ++x) {
      TRGB24& p = walk.Pixels()[x];
      if (Mono) {
        const std::int32_t d = zel::Random(Range) - half;
        p.R = static_cast<std::uint8_t>(Clamp255(p.R + d));
        p.G = static_cast<std::uint8_t>(Clamp255(p.G + d));
        p.B = static_cast<std::uint8_t>(Clamp255(p.B + d));
      } else {
        const std::int32_t r = p.R + (zel::Random(Range) - half);
        const std::int32_t g = p.G + (zel::Random(Range) - half);
        const std::int32_t b = p.B + (zel::Random(Range) - half);
        p.R = static_cast<std::uint8_t>(Clamp255(r));
        p.G = static_cast<std::uint8_t>(Clamp255(g));
        p.B = static_cast<std::uint8_t>(Clamp255(b));
      }
    }
    walk.Next();
  }
}

void MultiplyComposite(const TIEBitmap& Mask, TIEBitmap& Bitmap) {
  for (int y = 0; y < Bitmap.Height(); ++y) {
    for (int x = 0; x < Bitmap.Width(); ++x) {
      TRGB24& p = Bitmap.Pixel(x, y);
      const TRGB24 m = Mask.Pixel(x, y);
      p.B = static_cast<std::uint8_t>((p.B * m.B) >> 8);
      p.G = static_cast<std::uint8_t>((p.G * m.G) >> 8);
      p.R = static_cast<std::uint8_t>((p.R * m.R) >> 8);
    }
  }
}

void ApplyVoronoi(TIEBitmap& Bitmap, std::int32_t CellSize, std::int32_t Randomness, bool AddEdges,
                  bool AddEmboss) {
  struct TPoint {
    std::int32_t X, Y;
  };
  // 1. Sizes and jitter.
  const std::int32_t W1 = Bitmap.Width() - 1;
  const std::int32_t H1 = Bitmap.Height() - 1;
  const std::int32_t J = zel::MulDiv(CellSize, Randomness, 100);
  const std::int32_t Half = CellSize >> 1;
  // 2. Noise pre-pass.
  if (AddEdges) ref::AddNoise(Bitmap, 10, false);
  // 3. Scratch copy and its row table.
  TIEBitmap scratch;
  scratch.Assign(Bitmap);
  std::vector<PRGBArray> rows = RowTable(scratch);
  // 4. Tables, zero-filled.
  const std::int32_t tableRows = H1 / CellSize + 2;
  const std::int32_t tableCols = W1 / CellSize + 2;
  std::vector<std::vector<TRGB24>> colors(
      static_cast<std::size_t>(tableRows),
      std::vector<TRGB24>(static_cast<std::size_t>(tableCols), TRGB24{0, 0, 0}));
  std::vector<std::vector<TPoint>> points(
      static_cast<std::size_t>(tableRows),
      std::vector<TPoint>(static_cast<std::size_t>(tableCols), TPoint{0, 0}));
  // 5. Seed pass.
  std::int32_t R = 0, C = 0;
  for (std::int32_t gy = 0; gy < H1; gy += CellSize)
    ++R;
  for (std::int32_t gx = 0; gx < W1; gx += CellSize)
    ++C;
  for (std::int32_t i = 0; i < R; ++i) {
    const std::int32_t gy = i * CellSize;
    for (std::int32_t j = 0; j < C; ++j) {
      const std::int32_t gx = j * CellSize;
      std::int32_t X = gx + Half + 1 - zel::Random(J);
      std::int32_t Y = gy + Half + 1 - zel::Random(J);
      if (X > W1) X = W1;
      if (Y > H1) Y = H1;
      points[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = TPoint{X, Y};
      colors[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
          rows[static_cast<std::size_t>(gy)][gx];
    }
  }
  // 6. Colour nudge pass.
  auto bump = [](TRGB24 a) {
    auto up = [](std::uint8_t v) -> std::uint8_t {
      return v < 255 ? static_cast<std::uint8_t>(v + 1) : 254;
    };
    return TRGB24{up(a.B), up(a.G), up(a.R)};
  };
  for (std::int32_t r = 0; r < R; ++r) {
    for (std::int32_t c = 0; c < C; ++c) {
      auto at = [&](std::int32_t rr, std::int32_t cc) -> TRGB24& {
        return colors[static_cast<std::size_t>(rr)][static_cast<std::size_t>(cc)];
      };
      const TRGB24 A = at(r, c);
      const TRGB24 right = at(r, c + 1), below = at(r + 1, c), belowRight = at(r + 1, c + 1);
      if (right == A) at(r, c + 1) = bump(A);
      if (below == A) at(r + 1, c) = bump(A);
      if (belowRight == A) at(r + 1, c + 1) = bump(A);
    }
  }
  // 7. Nearest-seed pass (skipped when there is no seed; blocks clipped to the table).
  if (R > 0 && C > 0) {
    RowWalk walk(Bitmap);
    for (std::int32_t y = 0; y <= H1; ++y) {
      for (std::int32_t x = 0; x <= W1; ++x) {
        std::int32_t cx =
            static_cast<std::int32_t>(std::floor(static_cast<Extended>(x) / CellSize)) + 1;
        std::int32_t cy =
            static_cast<std::int32_t>(std::floor(static_cast<Extended>(y) / CellSize)) + 1;
        if (cx > C - 1) cx = C - 1;
        if (cy > R - 1) cy = R - 1;
        std::int32_t winR = cy, winC = cx;
        std::int32_t best = 9999;
        for (std::int32_t r = cy - 1; r <= cy + 1; ++r) {
          if (r < 0 || r >= tableRows) continue;
          for (std::int32_t c = cx - 1; c <= cx + 1; ++c) {
            if (c < 0 || c >= tableCols) continue;
            const TPoint sp = points[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            const Extended dx2 = std::pow(static_cast<float>(x - sp.X), 2.0f);
            const Extended dy2 = std::pow(static_cast<float>(y - sp.Y), 2.0f);
            const auto d =
                static_cast<std::int32_t>(static_cast<std::int64_t>(std::sqrt(dx2 + dy2)));
            if (d < best) {
              best = d;
              winR = r;
              winC = c;
            }
          }
        }
        walk.Pixels()[x] = colors[static_cast<std::size_t>(winR)][static_cast<std::size_t>(winC)];
      }
      walk.Next();
    }
  }
  // 8. Edge overlay.
  if (AddEdges) {
    scratch.Assign(Bitmap);
    ref::DetectEdges(scratch, 1, 1);
    ref::Threshold(scratch, 1, 0x00FFFFFF, 0);
    ref::Convolve(scratch, SmoothKernel, 0);
    ref::MultiplyComposite(scratch, Bitmap);
  }
  // 9, 10. Emboss and the final smoothing.
  if (AddEmboss) ref::Convolve(Bitmap, EmbossKernel, 0);
  ref::Convolve(Bitmap, SmoothKernel, 0);
}

}  // namespace zel::ref
