// The Voronoi cell mosaic.
#include <algorithm>
#include <string>
#include <vector>

#include "Effects.h"
#include "Random.h"
#include "VoronoiStages.h"

namespace zel {

namespace {

// Number of grid corners c * cell_size strictly below `last` (the last column or row index).
std::int32_t CornerCount(std::int32_t last, std::int32_t cell_size) {
  if (last <= 0) return 0;
  return static_cast<std::int32_t>((static_cast<std::int64_t>(last) + cell_size - 1) / cell_size);
}

// v + 1 per channel, 255 staying at 254 ... as the nudge defines it.
TRGB24 Bump(TRGB24 c) {
  auto up = [](std::uint8_t v) { return static_cast<std::uint8_t>(v < 255 ? v + 1 : 254); };
  return TRGB24{up(c.B), up(c.G), up(c.R)};
}

void SeedPass(const TIEBitmap& scratch, VoronoiSeeds& t, std::int32_t grid_rows,
              std::int32_t grid_cols, std::int32_t cell_size, std::int32_t jitter, std::int32_t w1,
              std::int32_t h1) {
  const std::int64_t half = cell_size >> 1;
  for (std::int32_t i = 0; i < grid_rows; ++i) {
    const std::int64_t gy = static_cast<std::int64_t>(i) * cell_size;
    const TRGB24* corner_row = scratch.Row(static_cast<int>(gy));
    for (std::int32_t j = 0; j < grid_cols; ++j) {
      const std::int64_t gx = static_cast<std::int64_t>(j) * cell_size;
      std::int64_t x = gx + half + 1 - Random(jitter);
      std::int64_t y = gy + half + 1 - Random(jitter);
      x = std::min<std::int64_t>(x, w1);
      y = std::min<std::int64_t>(y, h1);
      t.points[t.At(i, j)] = SeedPoint{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
      t.colors[t.At(i, j)] = corner_row[gx];
    }
  }
}

void NudgePass(VoronoiSeeds& t, std::int32_t grid_rows, std::int32_t grid_cols) {
  for (std::int32_t r = 0; r < grid_rows; ++r) {
    for (std::int32_t c = 0; c < grid_cols; ++c) {
      const TRGB24 a = t.colors[t.At(r, c)];
      for (const std::size_t n : {t.At(r, c + 1), t.At(r + 1, c), t.At(r + 1, c + 1)}) {
        if (t.colors[n] == a) t.colors[n] = Bump(a);
      }
    }
  }
}

}  // namespace

// Every pixel takes the colour of the nearest seed of the 3 x 3 block of table entries around its
// bounded grid cell; distances are whole pixels (the integer part of the Euclidean distance) and a
// candidate wins only when strictly nearer. A block reaching outside the table (fewer than two grid
// rows or columns) is clipped to it.
void PaintNearestSeeds(TIEBitmap& bitmap, const VoronoiSeeds& t) {
  const std::int32_t grid_rows = t.grid_rows, grid_cols = t.grid_cols, cell_size = t.cell_size;
  if (grid_rows == 0 || grid_cols == 0) return;
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  for (int y = 0; y < h; ++y) {
    const std::int32_t cy = std::min<std::int32_t>(y / cell_size + 1, grid_rows - 1);
    const std::int32_t r0 = std::max<std::int32_t>(cy - 1, 0);
    const std::int32_t r1 = std::min<std::int32_t>(cy + 1, t.rows - 1);
    PRGBArray out = bitmap.Row(y);
    for (int x = 0; x < w; ++x) {
      const std::int32_t cx = std::min<std::int32_t>(x / cell_size + 1, grid_cols - 1);
      const std::int32_t c0 = std::max<std::int32_t>(cx - 1, 0);
      const std::int32_t c1 = std::min<std::int32_t>(cx + 1, t.cols - 1);
      std::size_t winner = t.At(cy, cx);
      // d < best  <=>  d^2 < best^2 for the integer part d of the distance, so compare squares.
      std::int64_t best_sq = 9999LL * 9999LL;
      for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
          const std::size_t k = t.At(r, c);
          const std::int64_t dx = static_cast<std::int64_t>(x) - t.points[k].X;
          const std::int64_t dy = static_cast<std::int64_t>(y) - t.points[k].Y;
          const std::int64_t s = dx * dx + dy * dy;
          if (s < best_sq) {
            const std::int64_t d = ISqrt(s);
            best_sq = d * d;
            winner = k;
          }
        }
      }
      out[x] = t.colors[winner];
    }
  }
}

void EdgeOverlay(TIEBitmap& bitmap, TIEBitmap& mask) {
  mask.Assign(bitmap);
  DetectEdges(mask, 1, 1);
  Threshold(mask, 1, 0x00FFFFFF, 0);
  Convolve(mask, SmoothKernel, 0);
  MultiplyComposite(mask, bitmap);
}

VoronoiSeeds MakeSeeds(const TIEBitmap& source, std::int32_t CellSize, std::int32_t Jitter) {
  const std::int32_t w1 = source.Width() - 1;
  const std::int32_t h1 = source.Height() - 1;
  VoronoiSeeds t;
  t.cell_size = CellSize;
  t.grid_cols = CornerCount(w1, CellSize);
  t.grid_rows = CornerCount(h1, CellSize);
  t.rows = h1 / CellSize + 2;
  t.cols = w1 / CellSize + 2;
  const std::size_t entries = static_cast<std::size_t>(t.rows) * static_cast<std::size_t>(t.cols);
  t.colors.assign(entries, TRGB24{0, 0, 0});
  t.points.assign(entries, SeedPoint{0, 0});
  SeedPass(source, t, t.grid_rows, t.grid_cols, CellSize, Jitter, w1, h1);
  NudgePass(t, t.grid_rows, t.grid_cols);
  return t;
}

void ApplyVoronoi(TIEBitmap& Bitmap, std::int32_t CellSize, std::int32_t Randomness, bool AddEdges,
                  bool AddEmboss) {
  if (CellSize < 1 || CellSize > kMaxCellSize) {
    throw EffectError("ApplyVoronoi: the cell size must be 1 ... " + std::to_string(kMaxCellSize) +
                      ", got " + std::to_string(CellSize));
  }
  if (Randomness < 0 || Randomness > kMaxRandomness) {
    throw EffectError("ApplyVoronoi: the randomness must be 0 ... " +
                      std::to_string(kMaxRandomness) + ", got " + std::to_string(Randomness));
  }
  const std::int32_t jitter = MulDiv(CellSize, Randomness, 100);

  if (AddEdges) AddNoise(Bitmap, 10, false);

  TIEBitmap scratch;
  scratch.Assign(Bitmap);

  const VoronoiSeeds seeds = MakeSeeds(scratch, CellSize, jitter);
  PaintNearestSeeds(Bitmap, seeds);

  if (AddEdges) EdgeOverlay(Bitmap, scratch);
  if (AddEmboss) Convolve(Bitmap, EmbossKernel, 0);
  Convolve(Bitmap, SmoothKernel, 0);
}

}  // namespace zel
