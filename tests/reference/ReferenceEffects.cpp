/*
 * Reference versions of image effects, used to check the library's output: pixels are 24-bit B, G,
 * R triples, read through a row table built on a scratch copy and written through a RowWalk over
 * the target, so that neighbourhood effects read only unmodified pixels. Convolve, DetectEdges,
 * Threshold, AddNoise and MultiplyComposite are building blocks that ApplyVoronoi chains: optional
 * noise, seed tables from MakeSeeds, a nearest-seed fill, an optional edge overlay, emboss and a
 * last smoothing. Every random number comes from one Generator passed by reference, so the order
 * of the calls fixes the result.
 */
#include "ReferenceEffects.h"

#include <bit>
#include <cstring>

// Only TIEBitmap comes from the library; everything else below is written again from the
// definitions, on purpose (see ReferenceEffects.h).

namespace zel::ref {

namespace {

// For example -7 gives 0 and 300 gives 255.
std::int32_t Clamp255(std::int64_t v) {
  return v < 0 ? 0 : (v > 255 ? 255 : static_cast<std::int32_t>(v));
}

// A pixel is three bytes at 3 x from the start of its row: B, G, R.
Colour Get(const std::uint8_t* row, std::int32_t x) {
  const std::uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(x);
  return Colour{p[0], p[1], p[2]};
}
void Put(std::uint8_t* row, std::int32_t x, Colour c) {
  std::uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(x);
  p[0] = c.B;
  p[1] = c.G;
  p[2] = c.R;
}
// Takes R, G, B in that order, clamps each to 0 ... 255 and stores them as B, G, R.
Colour Make(std::int64_t r, std::int64_t g, std::int64_t b) {
  return Colour{static_cast<std::uint8_t>(Clamp255(b)), static_cast<std::uint8_t>(Clamp255(g)),
                static_cast<std::uint8_t>(Clamp255(r))};
}

// The row table: Height + 1 entries, zero-filled; entry y = entry 0 + y * stride.
std::vector<const std::uint8_t*> RowTable(const TIEBitmap& bmp) {
  std::vector<const std::uint8_t*> table(static_cast<std::size_t>(bmp.Height()) + 1, nullptr);
  if (bmp.Height() == 0) return table;
  const std::uint8_t* row0 = bmp.Scanline(0);
  // The spacing of rows 0 and 1 can be negative when row 1 lies before row 0 in memory; every
  // later row is taken to follow at that same spacing.
  const std::ptrdiff_t stride = bmp.Scanline(1) - row0;
  table[0] = row0;
  for (int y = 1; y < bmp.Height(); ++y)
    table[static_cast<std::size_t>(y)] = table[static_cast<std::size_t>(y - 1)] + stride;
  return table;
}

// The row walk: row 0 and the stride from rows 0 and 1.
struct RowWalk {
  std::uint8_t* row;
  std::ptrdiff_t stride;
  explicit RowWalk(TIEBitmap& bmp)
      : row(bmp.Scanline(0)), stride(bmp.Height() > 0 ? bmp.Scanline(1) - bmp.Scanline(0) : 0) {}
  void Next() { row += stride; }
};

// Repeats the edge: with last = 9, -1 gives 0 and 10 gives 9.
int ClampIndex(int v, int last) {
  if (v < 0) return 0;
  if (v > last) return last;
  return v;
}

// The standard values of the system colours 0 ... 30, 0x00BBGGRR.
constexpr std::int32_t kSystemColours[31] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xD77800, 0xF0F0F0};

}  // namespace

// A linear congruential step modulo 2^32 by unsigned wraparound; the result is the top 32 bits of
// state * n, so it lies in 0 ... n - 1 for n > 0 and is 0 for n = 0. For example, a state of 2^31
// with n = 10 gives 5.
std::int32_t Generator::Random(std::int32_t n) {
  state_ = state_ * 134775813u + 1u;
  return static_cast<std::int32_t>((std::uint64_t{state_} * static_cast<std::uint32_t>(n)) >> 32);
}

// a * b / c in 64 bits, rounded half away from zero; -1 for c = 0 or a result outside 32 bits. For
// example 7 * 3 / 2: product 21, quotient 10, remainder 1, twice 2 >= 2, so 11; with -7 the signs
// differ and the result is -11.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) return -1;
  const std::int64_t product = std::int64_t{a} * b;
  std::int64_t quotient = product / c;  // truncated toward zero
  const std::int64_t remainder = product % c;
  // The remainder is at least half the divisor: round away from zero.
  const std::int64_t twice = 2 * (remainder < 0 ? -remainder : remainder);
  if (twice >= (c < 0 ? -std::int64_t{c} : std::int64_t{c}))
    quotient += (product < 0) != (c < 0) ? -1 : 1;
  if (quotient < INT32_MIN || quotient > INT32_MAX) return -1;
  return static_cast<std::int32_t>(quotient);
}

// Non-negative colours, 0x00BBGGRR, pass unchanged; a negative one uses its low byte as a system
// colour index, and indices of 31 and above give 0. For example 0x8000000F takes entry 15.
std::int32_t ColorToRGB(std::int32_t color) {
  if (color >= 0) return color;
  const std::uint32_t index = static_cast<std::uint32_t>(color) & 0xFFu;
  return index < 31 ? kSystemColours[index] : 0;
}

std::uint64_t IntegerSqrt(std::uint64_t s) {
  // Digit by digit in base 2: each step decides one bit of the root, from the highest down.
  if (s == 0) return 0;
  std::uint64_t root = 0;
  // The highest power of four not above s.
  std::uint64_t bit = std::uint64_t{1} << ((std::bit_width(s) - 1) & ~1);
  while (bit != 0) {
    // Tracing s = 10: bit 4 gives s = 6 and root = 4; bit 1 gives 6 >= 5, so s = 1 and root = 3;
    // the result is 3, the floor of sqrt(10).
    if (s >= root + bit) {
      s -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return root;
}

std::int32_t EdgeMagnitude(std::int32_t s) {
  // sqrt(s) / 1.8 = sqrt(25 s) / 9, and the integer part of a real divided by 9 is the integer
  // part of its integer part divided by 9.
  const auto root = IntegerSqrt(25 * static_cast<std::uint64_t>(s));
  // For example s = 324: 25 * 324 = 8100, root 90, 90 / 9 = 10, as 18 / 1.8 = 10.
  return Clamp255(static_cast<std::int64_t>(root / 9));
}

// Nine weights of the 3 x 3 window, row by row, then the divisor. Smooth averages a pixel with its
// right, lower and lower-right neighbours: 10, 20, 30 and 41 sum to 101, and 101 / 4 gives 25.
const Kernel SmoothKernel = {0, 0, 0, 0, 1, 1, 0, 1, 1, 4};
const Kernel EmbossKernel = {-1, -1, 0, -1, 4, 1, 0, 1, 1, 4};
// Each Kirsch kernel's weights sum to 0, so a flat area gives 0 for it.
const Kernel KirschNorthKernel = {5, 5, 5, -3, 0, -3, -3, -3, -3, 1};
const Kernel KirschWestKernel = {5, -3, -3, 5, 0, -3, 5, -3, -3, 1};

// The kernel's length picks the radius: 10 entries give 3 x 3, 26 give 5 x 5 and 50 give 7 x 7.
// The window is read from a scratch copy, so pixels already written do not feed later windows.
void Convolve(TIEBitmap& Bitmap, std::span<const std::int32_t> Kernel, std::uint8_t Bias) {
  TIEBitmap scratch;
  scratch.Assign(Bitmap);
  const int n = static_cast<int>(Kernel.size()) - 1;
  int r = 1;
  if (n == 25) r = 2;
  if (n == 49) r = 3;
  const int s = 2 * r + 1;
  std::vector<Colour> window(static_cast<std::size_t>(n), Colour{0, 0, 0});
  const std::vector<const std::uint8_t*> rows = RowTable(scratch);
  RowWalk walk(Bitmap);
  const int W = Bitmap.Width(), H = Bitmap.Height();
  const std::int32_t divisor = Kernel[static_cast<std::size_t>(n)];
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
          const int yy = ClampIndex(y + dy, H - 1);
          const int xx = ClampIndex(x + dx, W - 1);
          // Row-major, the same order as the kernel's weights.
          window[static_cast<std::size_t>((dy + r) * s + (dx + r))] =
              Get(rows[static_cast<std::size_t>(yy)], xx);
        }
      }
      std::int32_t sr = 0, sg = 0, sb = 0;
      for (int i = 0; i < n; ++i) {
        const std::int32_t k = Kernel[static_cast<std::size_t>(i)];
        const Colour c = window[static_cast<std::size_t>(i)];
        sr += k * c.R;
        sg += k * c.G;
        sb += k * c.B;
      }
      // Each sum is divided with truncation toward zero before Bias is added, then clamped.
      Put(walk.row, x, Make(sr / divisor + Bias, sg / divisor + Bias, sb / divisor + Bias));
    }
    walk.Next();
  }
}

void DetectEdges(TIEBitmap& Bitmap, std::int32_t Selector1, std::int32_t Selector2) {
  std::int32_t k1[9] = {}, k2[9] = {};
  // Only a selector of 1 loads its Kirsch kernel; any other leaves that kernel all zero, so its
  // gradient adds nothing.
  if (Selector1 == 1) std::memcpy(k1, KirschNorthKernel.data(), sizeof k1);
  if (Selector2 == 1) std::memcpy(k2, KirschWestKernel.data(), sizeof k2);
  TIEBitmap scratch;
  scratch.Assign(Bitmap);
  std::vector<Colour> window(9, Colour{0, 0, 0});
  const std::vector<const std::uint8_t*> rows = RowTable(scratch);
  RowWalk walk(Bitmap);
  const int W = Bitmap.Width(), H = Bitmap.Height();
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          window[static_cast<std::size_t>((dy + 1) * 3 + (dx + 1))] = Get(
              rows[static_cast<std::size_t>(ClampIndex(y + dy, H - 1))], ClampIndex(x + dx, W - 1));
        }
      }
      std::int32_t g1r = 0, g1g = 0, g1b = 0, g2r = 0, g2g = 0, g2b = 0;
      for (int i = 0; i < 9; ++i) {
        const Colour w = window[static_cast<std::size_t>(i)];
        g1r += k1[i] * w.R;
        g1g += k1[i] * w.G;
        g1b += k1[i] * w.B;
        g2r += k2[i] * w.R;
        g2g += k2[i] * w.G;
        g2b += k2[i] * w.B;
      }
      // Each channel is sqrt(g1 * g1 + g2 * g2) / 1.8, clamped; a flat area gives 0, black.
      Put(walk.row, x,
          Make(EdgeMagnitude(g1r * g1r + g2r * g2r), EdgeMagnitude(g1g * g1g + g2g * g2g),
               EdgeMagnitude(g1b * g1b + g2b * g2b)));
    }
    walk.Next();
  }
}

void Threshold(TIEBitmap& Bitmap, std::int32_t Level, std::int32_t LowColor,
               std::int32_t HighColor) {
  const auto low = static_cast<std::uint32_t>(ColorToRGB(LowColor));
  const auto high = static_cast<std::uint32_t>(ColorToRGB(HighColor));
  // Comparing the channel sum with 3 * Level compares the mean with Level without a division; at
  // Level 1 only sums of 0, 1 and 2 take LowColor.
  const std::int64_t t = 3 * std::int64_t{Level};
  RowWalk walk(Bitmap);
  for (int y = 0; y < Bitmap.Height(); ++y) {
    for (int x = 0; x < Bitmap.Width(); ++x) {
      const Colour p = Get(walk.row, x);
      const std::int32_t sum = p.R + p.G + p.B;
      const std::uint32_t c = sum < t ? low : high;
      // The colour's low byte is red, so it is split into R, G, B before Make.
      Put(walk.row, x, Make(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
    walk.Next();
  }
}

void AddNoise(TIEBitmap& Bitmap, std::int32_t Range, bool Mono, Generator& generator) {
  // Offsets run from -half to Range - 1 - half: for Range 10, -5 ... 4.
  const std::int32_t half = Range / 2;
  RowWalk walk(Bitmap);
  for (int y = 0; y < Bitmap.Height(); ++y) {
    for (int x = 0; x < Bitmap.Width(); ++x) {
      const Colour p = Get(walk.row, x);
      // Mono draws once per pixel for all three channels; otherwise three draws per pixel, in R,
      // G, B order, which fixes the generator's sequence.
      if (Mono) {
        const std::int32_t d = generator.Random(Range) - half;
        Put(walk.row, x, Make(p.R + d, p.G + d, p.B + d));
      } else {
        const std::int32_t r = p.R + (generator.Random(Range) - half);
        const std::int32_t g = p.G + (generator.Random(Range) - half);
        const std::int32_t b = p.B + (generator.Random(Range) - half);
        Put(walk.row, x, Make(r, g, b));
      }
    }
    walk.Next();
  }
}

void MultiplyComposite(const TIEBitmap& Mask, TIEBitmap& Bitmap) {
  for (int y = 0; y < Bitmap.Height(); ++y) {
    std::uint8_t* row = Bitmap.Scanline(y);
    const std::uint8_t* mask = Mask.Scanline(y);
    for (int x = 0; x < Bitmap.Width(); ++x) {
      const Colour p = Get(row, x);
      const Colour m = Get(mask, x);
      // The shift divides by 256, so a white mask does not keep a channel exactly: 200 * 255 >> 8
      // gives 199.
      Put(row, x, Make((p.R * m.R) >> 8, (p.G * m.G) >> 8, (p.B * m.B) >> 8));
    }
  }
}

// Corners lie every CellSize pixels from 0 while below the last index: H1 = 19 with CellSize 8
// gives 0, 8 and 16, so R = 3.
SeedTables MakeSeeds(const TIEBitmap& scratch, std::int32_t CellSize, std::int32_t J,
                     Generator& generator) {
  const std::vector<const std::uint8_t*> rows = RowTable(scratch);
  const std::int32_t W1 = scratch.Width() - 1;
  const std::int32_t H1 = scratch.Height() - 1;
  const std::int32_t Half = CellSize >> 1;
  SeedTables t;
  t.cell_size = CellSize;
  // Tables, zero-filled.
  const std::int32_t tableRows = H1 / CellSize + 2;
  const std::int32_t tableCols = W1 / CellSize + 2;
  t.points.assign(static_cast<std::size_t>(tableRows),
                  std::vector<Point>(static_cast<std::size_t>(tableCols), Point{0, 0}));
  t.colours.assign(static_cast<std::size_t>(tableRows),
                   std::vector<Colour>(static_cast<std::size_t>(tableCols), Colour{0, 0, 0}));
  // Seed pass. The corners are counted as they are made (64 bits: gx + CellSize may pass 2^31).
  for (std::int64_t gy = 0; gy < H1; gy += CellSize)
    ++t.R;
  for (std::int64_t gx = 0; gx < W1; gx += CellSize)
    ++t.C;
  for (std::int32_t i = 0; i < t.R; ++i) {
    const std::int32_t gy = i * CellSize;
    for (std::int32_t j = 0; j < t.C; ++j) {
      const std::int32_t gx = j * CellSize;
      // Two draws per seed, X before Y. With CellSize 8 and J = 4, Half is 4 and X runs from gx +
      // 2 to gx + 5; only the upper end is clipped, to the last pixel.
      std::int32_t X = gx + Half + 1 - generator.Random(J);
      std::int32_t Y = gy + Half + 1 - generator.Random(J);
      if (X > W1) X = W1;
      if (Y > H1) Y = H1;
      t.points[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = Point{X, Y};
      // The seed's colour is the scratch pixel at its cell's corner, not at the seed point.
      t.colours[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
          Get(rows[static_cast<std::size_t>(gy)], gx);
    }
  }
  // Colour nudge pass.
  auto bump = [](Colour a) {
    auto up = [](std::uint8_t v) -> std::uint8_t {
      // 255 becomes 254, so every channel of the result differs from the original.
      return v < 255 ? static_cast<std::uint8_t>(v + 1) : 254;
    };
    return Colour{up(a.B), up(a.G), up(a.R)};
  };
  auto at = [&t](std::int32_t r, std::int32_t c) -> Colour& {
    return t.colours[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  };
  // In row-major order, each colour equal to its right, lower or lower-right neighbour makes that
  // neighbour bumped; a bumped colour can be compared again when its own turn comes.
  for (std::int32_t r = 0; r < t.R; ++r) {
    for (std::int32_t c = 0; c < t.C; ++c) {
      const Colour A = at(r, c);
      const Colour right = at(r, c + 1), below = at(r + 1, c), belowRight = at(r + 1, c + 1);
      if (right == A) at(r, c + 1) = bump(A);
      if (below == A) at(r + 1, c) = bump(A);
      if (belowRight == A) at(r + 1, c + 1) = bump(A);
    }
  }
  return t;
}

void NearestSeedPass(TIEBitmap& Bitmap, const SeedTables& seeds) {
  if (seeds.R == 0 || seeds.C == 0) return;
  const auto tableRows = static_cast<std::int32_t>(seeds.points.size());
  const auto tableCols = static_cast<std::int32_t>(seeds.points[0].size());
  const std::int32_t W1 = Bitmap.Width() - 1;
  const std::int32_t H1 = Bitmap.Height() - 1;
  RowWalk walk(Bitmap);
  for (std::int32_t y = 0; y <= H1; ++y) {
    for (std::int32_t x = 0; x <= W1; ++x) {
      // x and y are never negative, so integer division rounds them down.
      std::int32_t cx = x / seeds.cell_size + 1;
      std::int32_t cy = y / seeds.cell_size + 1;
      if (cx > seeds.C - 1) cx = seeds.C - 1;
      if (cy > seeds.R - 1) cy = seeds.R - 1;
      std::int32_t winR = cy, winC = cx;
      // The first seed found at the smallest distance wins, rows scanned top down; a seed 9999 or
      // more away is never chosen, and then cell (cy, cx) is used.
      std::uint64_t best = 9999;
      for (std::int32_t r = cy - 1; r <= cy + 1; ++r) {
        if (r < 0 || r >= tableRows) continue;
        for (std::int32_t c = cx - 1; c <= cx + 1; ++c) {
          if (c < 0 || c >= tableCols) continue;
          const Point sp = seeds.points[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
          // Each difference lies within +-(2^31 + 2^20), so both squares fit in 63 bits and their
          // sum in 64: the sum and the integer part of its root are exact.
          const std::int64_t dx = std::int64_t{x} - sp.X;
          const std::int64_t dy = std::int64_t{y} - sp.Y;
          const std::uint64_t d = IntegerSqrt(static_cast<std::uint64_t>(dx * dx) +
                                              static_cast<std::uint64_t>(dy * dy));
          if (d < best) {
            best = d;
            winR = r;
            winC = c;
          }
        }
      }
      Put(walk.row, x,
          seeds.colours[static_cast<std::size_t>(winR)][static_cast<std::size_t>(winC)]);
    }
    walk.Next();
  }
}

void ApplyVoronoi(TIEBitmap& Bitmap, std::int32_t CellSize, std::int32_t Randomness, bool AddEdges,
                  bool AddEmboss, Generator& generator) {
  // 1. The jitter.
  const std::int32_t J = ref::MulDiv(CellSize, Randomness, 100);
  // 2. Noise pre-pass.
  if (AddEdges) ref::AddNoise(Bitmap, 10, false, generator);
  // 3 ... 6. Scratch copy, tables, seed pass and colour nudge pass.
  TIEBitmap scratch;
  scratch.Assign(Bitmap);
  const SeedTables seeds = MakeSeeds(scratch, CellSize, J, generator);
  // 7. Nearest-seed pass (skipped when there is no seed; blocks clipped to the table).
  NearestSeedPass(Bitmap, seeds);
  // 8. Edge overlay.
  if (AddEdges) {
    // Edges are found on the filled picture; Threshold at 1 makes edge-free pixels white and all
    // others black, the result is smoothed, and multiplying it darkens the cell borders.
    scratch.Assign(Bitmap);
    ref::DetectEdges(scratch, 1, 1);
    ref::Threshold(scratch, 1, 0x00FFFFFF, 0);
    ref::Convolve(scratch, SmoothKernel, 0);
    ref::MultiplyComposite(scratch, Bitmap);
  }
  // 9, 10. Emboss and the final smoothing.
  if (AddEmboss) ref::Convolve(Bitmap, EmbossKernel, 0);
  // The last smoothing runs whatever the flags.
  ref::Convolve(Bitmap, SmoothKernel, 0);
}

}  // namespace zel::ref
