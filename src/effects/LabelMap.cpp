#include "LabelMap.h"

#include <algorithm>
#include <cmath>

#include "Hot.h"
#include "Pixels.h"

namespace zel {

namespace {

constexpr std::int64_t kFar = 9999;

// The labels of `count` pixels from column x0 of row y in 32 bits. The winner is the first
// candidate whose whole distance equals the smallest one, that is whose squared distance is below
// (d + 1)^2 with d the integer root of the smallest squared distance; when even that is at least
// 9999, the block's centre (label 4) stays the winner. sx[k * stride + x] and sy[...] are the
// coordinates of candidate k of column x.
ZEL_HOT void Labels32(const std::int32_t* sx, const std::int32_t* sy, std::size_t stride, int x0,
                      int y, int count, std::uint8_t* __restrict out) {
  constexpr int kChunk = 256;
  std::int32_t s[9][kChunk];
  for (int k = 0; k < 9; ++k) {
    const std::int32_t* px = sx + k * stride + x0;
    const std::int32_t* py = sy + k * stride + x0;
    for (int i = 0; i < count; ++i) {
      const std::int32_t dx = x0 + i - px[i];
      const std::int32_t dy = y - py[i];
      s[k][i] = dx * dx + dy * dy;
    }
  }
  for (int i = 0; i < count; ++i) {
    std::int32_t v = s[0][i];
    for (int k = 1; k < 9; ++k)
      v = std::min(v, s[k][i]);
    // Single precision is within one of the root for v <= 2^30; correct it both ways.
    std::int32_t r = static_cast<std::int32_t>(std::sqrt(static_cast<float>(v)));
    r -= r * r > v ? 1 : 0;
    r += (r + 1) * (r + 1) <= v ? 1 : 0;
    const std::int32_t limit = (r + 1) * (r + 1);
    std::uint8_t win = 8;
    for (int k = 7; k >= 0; --k)
      win = s[k][i] < limit ? static_cast<std::uint8_t>(k) : win;
    out[i] = v >= kFar * kFar ? std::uint8_t{4} : win;
  }
}

// Labels in 16 bits, for pixels whose nearest seed is less than 127 pixels away: differences
// limited to -127 ... 127 give squares of at least 127^2 exactly where the true ones are at least
// that, so the smallest squared distance and every comparison with (d + 1)^2 <= 127^2 come out as
// in full precision. rx[k * stride + x] is x - X of candidate k limited so, sy[k * stride + x]
// its Y - r * cell size (r its table row) limited to -16000 ... 16000, yrel[k] = y - r * cell
// size. Returns false, having written nothing, when some pixel has no seed that near.
ZEL_HOT bool Labels16(const std::int16_t* rx, const std::int16_t* sy, std::size_t stride,
                      const std::int16_t* yrel, int x0, int count, std::uint8_t* __restrict out) {
  constexpr int kChunk = 256;
  constexpr std::int16_t kNear = 127 * 127;
  std::int16_t s[9][kChunk];
  for (int k = 0; k < 9; ++k) {
    const std::int16_t* px = rx + k * stride + x0;
    const std::int16_t* py = sy + k * stride + x0;
    const std::int16_t yr = yrel[k];
    for (int i = 0; i < count; ++i) {
      const std::int16_t dx = px[i];
      const std::int16_t dy =
          std::clamp(static_cast<std::int16_t>(yr - py[i]), std::int16_t{-127}, std::int16_t{127});
      s[k][i] = static_cast<std::int16_t>(dx * dx + dy * dy);
    }
  }
  std::int16_t smin[kChunk];
  std::int16_t worst = 0;
  for (int i = 0; i < count; ++i) {
    std::int16_t m = s[0][i];
    for (int k = 1; k < 9; ++k)
      m = std::min(m, s[k][i]);
    smin[i] = m;
    worst = std::max(worst, m);
  }
  if (worst >= kNear) return false;
  for (int i = 0; i < count; ++i) {
    // Exact: the correctly rounded root of an integer below 2^24 never reaches the next integer.
    const auto r = static_cast<std::int16_t>(std::sqrt(static_cast<float>(smin[i])));
    const auto limit = static_cast<std::int16_t>((r + 1) * (r + 1));
    std::uint8_t win = 8;
    for (int k = 7; k >= 0; --k)
      win = s[k][i] < limit ? static_cast<std::uint8_t>(k) : win;
    out[i] = win;
  }
  return true;
}

// For every column x, the candidate in seed column first_col[x] of a table row whose X and
// limited Y are xs[...] and ys[...]: rx[x] = x - X limited to -127 ... 127, sy[x] = Y.
ZEL_HOT void Candidates16(const std::int32_t* xs, const std::int16_t* ys,
                          const std::int32_t* first_col, int width, std::int16_t* __restrict rx,
                          std::int16_t* __restrict sy) {
  for (int x = 0; x < width; ++x) {
    rx[x] = static_cast<std::int16_t>(std::clamp(x - xs[first_col[x]], -127, 127));
    sy[x] = ys[first_col[x]];
  }
}

}  // namespace

LabelMap::LabelMap(const VoronoiSeeds& seeds, int width, int height)
    : t_(seeds), width_(width), height_(height) {
  full_blocks_ = t_.grid_rows >= 2 && t_.grid_cols >= 2;
  first_col_.resize(static_cast<std::size_t>(std::max(width, 0)));
  if (!HasSeeds()) return;
  for (int x = 0; x < width; ++x) {
    const std::int32_t cx = std::min<std::int32_t>(x / t_.cell_size + 1, t_.grid_cols - 1);
    first_col_[static_cast<std::size_t>(x)] = std::max<std::int32_t>(cx - 1, 0);
  }
  // Squared distances fit 32 bits (with room for the square of the next integer distance) when
  // every difference of coordinates does.
  std::int64_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (const SeedPoint& p : t_.points) {
    min_x = std::min<std::int64_t>(min_x, p.X);
    max_x = std::max<std::int64_t>(max_x, p.X);
    min_y = std::min<std::int64_t>(min_y, p.Y);
    max_y = std::max<std::int64_t>(max_y, p.Y);
  }
  const std::int64_t dx = std::max<std::int64_t>(width - 1 - min_x, max_x);
  const std::int64_t dy = std::max<std::int64_t>(height - 1 - min_y, max_y);
  narrow_ = dx * dx + dy * dy <= (std::int64_t{1} << 30);
  // 16-bit differences are limited per candidate and checked per chunk: right for any size.
  small_ = t_.cell_size <= 1000;
}

std::int32_t LabelMap::BlockRow(int y) const noexcept {
  const std::int32_t cy = std::min<std::int32_t>(y / t_.cell_size + 1, t_.grid_rows - 1);
  return std::max<std::int32_t>(cy - 1, 0);
}

LabelMap::Work LabelMap::MakeWork() const {
  Work w;
  if (full_blocks_ && narrow_ && !small_) {
    w.sx.resize(9 * static_cast<std::size_t>(width_));
    w.sy.resize(9 * static_cast<std::size_t>(width_));
  }
  if (full_blocks_ && small_) {
    w.rx16.resize(9 * static_cast<std::size_t>(width_));
    w.sy16.resize(9 * static_cast<std::size_t>(width_));
  }
  return w;
}

void LabelMap::Row(int y, Work& work, std::uint8_t* out) const {
  if (!full_blocks_) {
    ClippedRow(y, out);
    return;
  }
  if (!narrow_ && !small_) {
    WidePixels(y, 0, width_, out);
    return;
  }
  const std::int32_t br = BlockRow(y);
  const auto stride = static_cast<std::size_t>(width_);
  if (work.block_row != br) {
    work.block_row = br;
    if (!small_) {
      // Runs of pixel columns that share their block's columns.
      for (int x0 = 0, x1 = 0; x0 < width_; x0 = x1) {
        const std::int32_t c0 = first_col_[static_cast<std::size_t>(x0)];
        while (x1 < width_ && first_col_[static_cast<std::size_t>(x1)] == c0)
          ++x1;
        for (int k = 0; k < 9; ++k) {
          const SeedPoint p = t_.points[t_.At(br + k / 3, c0 + k % 3)];
          std::fill(work.sx.data() + k * stride + x0, work.sx.data() + k * stride + x1, p.X);
          std::fill(work.sy.data() + k * stride + x0, work.sy.data() + k * stride + x1, p.Y);
        }
      }
    } else {
      // The three table rows' seeds as plain arrays, then every column's candidates at once.
      const auto cols = static_cast<std::size_t>(t_.cols);
      work.row_x.resize(3 * cols);
      work.row_y.resize(3 * cols);
      for (int i = 0; i < 3; ++i) {
        const std::int32_t r = br + i;
        for (std::size_t c = 0; c < cols; ++c) {
          const SeedPoint p = t_.points[t_.At(r, static_cast<std::int32_t>(c))];
          work.row_x[i * cols + c] = p.X;
          work.row_y[i * cols + c] = static_cast<std::int16_t>(std::clamp<std::int64_t>(
              p.Y - static_cast<std::int64_t>(r) * t_.cell_size, -16000, 16000));
        }
      }
      for (int k = 0; k < 9; ++k) {
        Candidates16(work.row_x.data() + (k / 3) * cols + k % 3,
                     work.row_y.data() + (k / 3) * cols + k % 3, first_col_.data(), width_,
                     work.rx16.data() + k * stride, work.sy16.data() + k * stride);
      }
    }
  }
  std::int16_t yrel[9];
  for (int k = 0; k < 9; ++k)
    yrel[k] = static_cast<std::int16_t>(y - (br + k / 3) * t_.cell_size);
  constexpr int kChunk = 256;
  for (int x0 = 0; x0 < width_; x0 += kChunk) {
    const int count = std::min(kChunk, width_ - x0);
    if (!small_) {
      Labels32(work.sx.data(), work.sy.data(), stride, x0, y, count, out + x0);
    } else if (!Labels16(work.rx16.data(), work.sy16.data(), stride, yrel, x0, count, out + x0)) {
      // Some pixel of the chunk is far from every seed of its block.
      WidePixels(y, x0, x0 + count, out);
    }
  }
}

void LabelMap::Rows(int y0, int y1, std::uint8_t* out) const {
  Work work = MakeWork();
  for (int y = y0; y < y1; ++y)
    Row(y, work, out + static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(width_));
}

// The label of pixel (x, y) among table rows r0 ... r1 and columns c0 ... c1 in 64 bits; the
// label `centre` when none is nearer than 9999.
std::uint8_t LabelMap::Label64(int x, int y, std::int32_t r0, std::int32_t r1, std::int32_t c0,
                               std::int32_t c1, std::uint8_t centre) const {
  std::uint8_t win = centre;
  std::int64_t best_sq = kFar * kFar;
  for (std::int32_t r = r0; r <= r1; ++r) {
    for (std::int32_t c = c0; c <= c1; ++c) {
      const SeedPoint& p = t_.points[t_.At(r, c)];
      const std::int64_t dx = static_cast<std::int64_t>(x) - p.X;
      const std::int64_t dy = static_cast<std::int64_t>(y) - p.Y;
      const std::int64_t s = dx * dx + dy * dy;
      if (s < best_sq) {
        const std::int64_t d = ISqrt(s);
        best_sq = d * d;
        win = static_cast<std::uint8_t>((r - r0) * 3 + (c - c0));
      }
    }
  }
  return win;
}

// Full blocks, any coordinates: one pixel at a time, for columns x0 ... x1 - 1.
void LabelMap::WidePixels(int y, int x0, int x1, std::uint8_t* out) const {
  const std::int32_t br = BlockRow(y);
  for (int x = x0; x < x1; ++x) {
    const std::int32_t bc = first_col_[static_cast<std::size_t>(x)];
    out[x] = Label64(x, y, br, br + 2, bc, bc + 2, 4);
  }
}

// Fewer than two grid rows or columns: the block is limited to the table.
void LabelMap::ClippedRow(int y, std::uint8_t* out) const {
  const std::int32_t cy = std::min<std::int32_t>(y / t_.cell_size + 1, t_.grid_rows - 1);
  const std::int32_t r0 = BlockRow(y);
  const std::int32_t r1 = std::min<std::int32_t>(cy + 1, t_.rows - 1);
  for (int x = 0; x < width_; ++x) {
    const std::int32_t cx = std::min<std::int32_t>(x / t_.cell_size + 1, t_.grid_cols - 1);
    const std::int32_t c0 = first_col_[static_cast<std::size_t>(x)];
    const std::int32_t c1 = std::min<std::int32_t>(cx + 1, t_.cols - 1);
    out[x] = Label64(x, y, r0, r1, c0, c1, static_cast<std::uint8_t>((cy - r0) * 3 + (cx - c0)));
  }
}

}  // namespace zel
