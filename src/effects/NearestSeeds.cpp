// The nearest-seed pass: every pixel takes the colour of the nearest of the nine seeds of its
// block, the first in scan order among those at the same whole distance.
//
// The whole distance d = floor(sqrt(s)) of a squared distance s decides, so a candidate wins when
// its squared distance lies below (d + 1)^2 for the smallest d. The squares are computed in the
// narrowest integer width that is exact for the picture (see DistanceWidth).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Hot.h"
#include "Parallel.h"
#include "Streaming.h"
#include "VoronoiInternal.h"

namespace zel {

namespace {

constexpr int kChunk = 256;

// For `count` pixels from column x0 of row y, entries `at` ... of the candidate tables: the colour
// of the nearest seed. The winner is the
// first candidate whose whole distance equals the smallest one, that is whose squared distance
// is below (d + 1)^2 with d the integer square root of the smallest squared distance; when even
// that is at least 9999, the block's centre stays the winner. Candidate k of pixel i is entry
// first_col[i] + offset[k] of `colors`, which starts at the block's first table row.
ZEL_HOT void Winners(const std::int32_t* const* xs, const std::int32_t* const* ys, int x0, int at,
                     int y, int count, const std::int32_t* offset, const std::int32_t* first_col,
                     const std::uint32_t* colors, std::uint32_t* __restrict colour) {
  std::int32_t off[9];
  for (int k = 0; k < 9; ++k)
    off[k] = offset[k];
  std::int32_t s[9][kChunk];
  std::int32_t smin[kChunk];
  std::int32_t entry[kChunk];
  for (int k = 0; k < 9; ++k) {
    const std::int32_t* px = xs[k] + at;
    const std::int32_t* py = ys[k] + at;
    for (int i = 0; i < count; ++i) {
      const std::int32_t dx = x0 + i - px[i];
      const std::int32_t dy = y - py[i];
      s[k][i] = dx * dx + dy * dy;
    }
  }
  for (int i = 0; i < count; ++i) {
    std::int32_t m = s[0][i];
    for (int k = 1; k < 9; ++k)
      m = std::min(m, s[k][i]);
    smin[i] = m;
  }
  for (int i = 0; i < count; ++i) {
    const std::int32_t v = smin[i];
    // Single precision is within one of the root for v <= 2^30; correct it both ways.
    std::int32_t r = static_cast<std::int32_t>(std::sqrt(static_cast<float>(v)));
    r -= r * r > v ? 1 : 0;
    r += (r + 1) * (r + 1) <= v ? 1 : 0;
    const std::int32_t limit = (r + 1) * (r + 1);
    std::int32_t win = off[8];
    for (int k = 7; k >= 0; --k)
      win = s[k][i] < limit ? off[k] : win;
    entry[i] = first_col[i] + (v >= 9999 * 9999 ? off[4] : win);
  }
  for (int i = 0; i < count; ++i)
    colour[i] = colors[entry[i]];
}

// Winners in 16 bits, for pixels whose nearest seed is less than 127 pixels away: differences
// limited to -127 ... 127 give squares of at least 127^2 exactly where the true ones are at
// least that, so the smallest squared distance and every comparison with (d + 1)^2 <= 127^2
// come out as in full precision. Returns false, having written nothing, when some pixel of the
// chunk has no seed that near.
ZEL_HOT bool Winners16(const std::int16_t* const* rx, const std::int16_t* const* sy,
                       const std::int16_t* yrel, int at, int count, const std::int32_t* offset,
                       const std::int32_t* first_col, const std::uint32_t* colors,
                       std::uint32_t* __restrict colour) {
  constexpr std::int16_t kFar = 127 * 127;
  std::int32_t off[9];
  for (int k = 0; k < 9; ++k)
    off[k] = offset[k];
  std::int16_t s[9][kChunk];
  std::int16_t smin[kChunk];
  for (int k = 0; k < 9; ++k) {
    const std::int16_t* px = rx[k] + at;
    const std::int16_t* py = sy[k] + at;
    const std::int16_t yr = yrel[k];
    for (int i = 0; i < count; ++i) {
      const std::int16_t dx = px[i];
      const std::int16_t dy =
          std::clamp(static_cast<std::int16_t>(yr - py[i]), std::int16_t{-127}, std::int16_t{127});
      s[k][i] = static_cast<std::int16_t>(dx * dx + dy * dy);
    }
  }
  std::int16_t worst = 0;
  for (int i = 0; i < count; ++i) {
    std::int16_t m = s[0][i];
    for (int k = 1; k < 9; ++k)
      m = std::min(m, s[k][i]);
    smin[i] = m;
    worst = std::max(worst, m);
  }
  if (worst >= kFar) return false;
  std::int32_t entry[kChunk];
  for (int i = 0; i < count; ++i) {
    // Exact: the correctly rounded root of an integer below 2^24 never reaches the next integer.
    const auto r = static_cast<std::int16_t>(std::sqrt(static_cast<float>(smin[i])));
    const auto limit = static_cast<std::int16_t>((r + 1) * (r + 1));
    std::int32_t win = off[8];
    for (int k = 7; k >= 0; --k)
      win = s[k][i] < limit ? off[k] : win;
    entry[i] = first_col[i] + win;
  }
  for (int i = 0; i < count; ++i)
    colour[i] = colors[entry[i]];
  return true;
}

// The nearest-seed pass for tables with fewer than two grid rows or columns: the block is clipped
// to the table.
void PaintClipped(TIEBitmap& bitmap, const VoronoiSeeds& t) {
  const std::int32_t grid_rows = t.grid_rows, grid_cols = t.grid_cols, cell_size = t.cell_size;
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

}  // namespace

NearestSeeds::NearestSeeds(const VoronoiSeeds& t, int width, int height,
                           const VoronoiMethod& method, std::int32_t first_row)
    : t_(t), first_row_(first_row), width_(width) {
  first_col_.resize(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    first_col_[static_cast<std::size_t>(x)] =
        std::min<std::int32_t>(x / t.cell_size + 1, t.grid_cols - 1) - 1;
  }
  colors_.resize(t.colors.size());
  for (std::size_t i = 0; i < t.colors.size(); ++i) {
    const TRGB24 c = t.colors[i];
    colors_[i] = static_cast<std::uint32_t>(c.B) | static_cast<std::uint32_t>(c.G) << 8 |
                 static_cast<std::uint32_t>(c.R) << 16;
  }
  // Squared distances fit 32 bits (with room for the square of the next integer distance) when
  // every difference of coordinates does.
  std::int64_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (const SeedPoint& p : t.points) {
    min_x = std::min<std::int64_t>(min_x, p.X);
    max_x = std::max<std::int64_t>(max_x, p.X);
    min_y = std::min<std::int64_t>(min_y, p.Y);
    max_y = std::max<std::int64_t>(max_y, p.Y);
  }
  const std::int64_t dx = std::max<std::int64_t>(width - 1 - min_x, max_x);
  const std::int64_t dy = std::max<std::int64_t>(height - 1 - min_y, max_y);
  narrow_ = dx * dx + dy * dy <= (std::int64_t{1} << 30) &&
            method.distance_width != DistanceWidth::Always64;
  // The 16-bit differences are limited per candidate and checked per chunk, so they hold for a
  // picture of any size: a far candidate (a spare entry at (0, 0) seen from the other end of a
  // wide picture) only ever counts as far.
  small_ = t.cell_size <= 1000 && method.distance_width == DistanceWidth::Automatic;
}

NearestSeeds::Work NearestSeeds::MakeWork() const {
  return MakeWork(0, width_);
}

NearestSeeds::Work NearestSeeds::MakeWork(int x_begin, int x_end) const {
  Work w;
  w.x_begin = x_begin;
  w.x_end = x_end;
  auto size = [&](auto& sets) {
    for (auto& set : sets)
      for (auto& v : set)
        v.resize(static_cast<std::size_t>(x_end - x_begin));
  };
  if (small_) {
    size(w.rx16);
    size(w.sy16);
  } else {
    size(w.sx);
    size(w.sy);
  }
  return w;
}

void NearestSeeds::Row(int y, Work& w, std::uint8_t* out, bool spare) const {
  const std::int32_t cy = std::min<std::int32_t>(y / t_.cell_size + 1, t_.grid_rows - 1);
  if (narrow_ || small_) {
    NarrowRow(y, cy, w, out, spare);
  } else {
    WidePixels(y, cy, w.x_begin, w.x_end, w.x_begin, out);
  }
}

// Fills the tables of the block rows cy - 1 ... cy + 1 that are not there yet; xs and ys get the
// 32-bit tables of the nine candidates (unused for small cells).
void NearestSeeds::Candidates(std::int32_t cy, Work& w, const std::int32_t** xs,
                              const std::int32_t** ys) const {
  for (int i = 0; i < 3; ++i) {
    const std::int32_t r = cy - 1 + i;
    const auto slot = static_cast<std::size_t>(r % 3);
    if (w.table_row[slot] != r) {
      w.table_row[slot] = r;
      const SeedPoint* row = t_.points.data() + Entry(r, 0);
      // Runs of pixel columns that share their block's columns; column x is entry x - x_begin.
      for (int x0 = w.x_begin, x1 = w.x_begin; x0 < w.x_end; x0 = x1) {
        const std::int32_t c0 = first_col_[static_cast<std::size_t>(x0)];
        while (x1 < w.x_end && first_col_[static_cast<std::size_t>(x1)] == c0)
          ++x1;
        const std::ptrdiff_t e0 = x0 - w.x_begin, e1 = x1 - w.x_begin;
        for (int j = 0; j < 3; ++j) {
          const SeedPoint p = row[c0 + j];
          if (!small_) {
            std::fill(w.sx[slot][j].begin() + e0, w.sx[slot][j].begin() + e1, p.X);
            std::fill(w.sy[slot][j].begin() + e0, w.sy[slot][j].begin() + e1, p.Y);
            continue;
          }
          const auto y16 = static_cast<std::int16_t>(std::clamp<std::int64_t>(
              p.Y - static_cast<std::int64_t>(r) * t_.cell_size, -16000, 16000));
          std::fill(w.sy16[slot][j].begin() + e0, w.sy16[slot][j].begin() + e1, y16);
          // x - X over the run, limited to -127 ... 127 (small cells keep X within 32 bits).
          std::int16_t* rx = w.rx16[slot][j].data() + e0;
          for (int x = x0; x < x1; ++x)
            rx[x - x0] = static_cast<std::int16_t>(std::clamp(x - p.X, -127, 127));
        }
      }
    }
    for (int j = 0; j < 3; ++j) {
      xs[3 * i + j] = w.sx[slot][j].data();
      ys[3 * i + j] = w.sy[slot][j].data();
    }
  }
}

// The 16-bit tables of the nine candidates and, for each, y - r * cell size.
void NearestSeeds::Candidates16(std::int32_t cy, Work& w, int y, const std::int16_t** rx,
                                const std::int16_t** sy, std::int16_t* yrel) const {
  for (int i = 0; i < 3; ++i) {
    const std::int32_t r = cy - 1 + i;
    const auto slot = static_cast<std::size_t>(r % 3);
    for (int j = 0; j < 3; ++j) {
      rx[3 * i + j] = w.rx16[slot][j].data();
      sy[3 * i + j] = w.sy16[slot][j].data();
      yrel[3 * i + j] = static_cast<std::int16_t>(y - r * t_.cell_size);
    }
  }
}

void NearestSeeds::NarrowRow(int y, std::int32_t cy, Work& w, std::uint8_t* out, bool spare) const {
  const std::int32_t* xs[9];
  const std::int32_t* ys[9];
  Candidates(cy, w, xs, ys);
  const std::int16_t* rx[9];
  const std::int16_t* sy[9];
  std::int16_t yrel[9];
  if (small_) Candidates16(cy, w, y, rx, sy, yrel);
  std::uint32_t colour[kChunk];
  // The block's entries counted from its first table row.
  const std::uint32_t* block_colors = colors_.data() + Entry(cy - 1, 0);
  const std::int32_t cols = t_.cols;
  const std::int32_t offset[9] = {
      0, 1, 2, cols, cols + 1, cols + 2, 2 * cols, 2 * cols + 1, 2 * cols + 2};
  for (int x0 = w.x_begin; x0 < w.x_end; x0 += kChunk) {
    const int count = std::min(kChunk, w.x_end - x0);
    const int at = x0 - w.x_begin;
    std::uint8_t* o = out + 3 * static_cast<std::ptrdiff_t>(at);
    if (small_) {
      if (!Winners16(rx, sy, yrel, at, count, offset, first_col_.data() + x0, block_colors,
                     colour)) {
        // Some pixel of the chunk is far from every seed of its block.
        WidePixels(y, cy, x0, x0 + count, w.x_begin, out);
        continue;
      }
    } else {
      Winners(xs, ys, x0, at, y, count, offset, first_col_.data() + x0, block_colors, colour);
    }
    // Four-byte stores, each overwriting the first byte of the next pixel before it is written.
    int end = count;
    if (!spare && x0 + count == w.x_end) --end;
    for (int i = 0; i < end; ++i)
      std::memcpy(o + 3 * i, &colour[i], 4);
    for (int i = end; i < count; ++i)
      std::memcpy(o + 3 * i, &colour[i], 3);
  }
}

// Any coordinates: 64-bit squares, one pixel at a time, for columns x0 ... x1 - 1 of a row whose
// first byte is column `first`.
void NearestSeeds::WidePixels(int y, std::int32_t cy, int x0, int x1, int first,
                              std::uint8_t* out) const {
  for (int x = x0; x < x1; ++x) {
    const std::size_t b = Entry(cy - 1, first_col_[static_cast<std::size_t>(x)]);
    std::size_t winner = b + static_cast<std::size_t>(t_.cols) + 1;
    std::int64_t best_sq = 9999LL * 9999LL;
    for (int k = 0; k < 9; ++k) {
      const std::size_t e = b +
                            static_cast<std::size_t>(k / 3) * static_cast<std::size_t>(t_.cols) +
                            static_cast<std::size_t>(k % 3);
      const SeedPoint& p = t_.points[e];
      const std::int64_t dx = static_cast<std::int64_t>(x) - p.X;
      const std::int64_t dy = static_cast<std::int64_t>(y) - p.Y;
      const std::int64_t s = dx * dx + dy * dy;
      if (s < best_sq) {
        const std::int64_t d = ISqrt(s);
        best_sq = d * d;
        winner = e;
      }
    }
    std::memcpy(out + 3 * static_cast<std::ptrdiff_t>(x - first), &t_.colors[winner], 3);
  }
}

void PaintNearestSeeds(TIEBitmap& bitmap, const VoronoiSeeds& t, const VoronoiMethod& method) {
  if (t.grid_rows == 0 || t.grid_cols == 0) return;
  if (t.grid_rows < 2 || t.grid_cols < 2) {
    PaintClipped(bitmap, t);
    return;
  }
  const int w = bitmap.Width(), h = bitmap.Height();
  const NearestSeeds seeds(t, w, h, method);
  const RowAccess access(bitmap);
  RunBands(h, BandCount(static_cast<std::int64_t>(w) * h, h), [&](int y0, int y1) {
    NearestSeeds::Work work = seeds.MakeWork();
    for (int y = y0; y < y1; ++y)
      seeds.Row(y, work, access.Row(y), false);
  });
}

}  // namespace zel
