// The Voronoi cell mosaic.
//
// ApplyVoronoi never builds the noisy picture, the mosaic or the edge mask as whole pictures. The
// noise pre-pass reaches the result only through the colours of the grid corners, so only their
// noise is computed (the generator is then advanced past all the other draws at once). The mosaic
// does not depend on any other pixel of the picture, so every following step is a function of a
// few mosaic rows: each band of rows runs the whole chain (nearest seed, edge mask, multiply,
// emboss, smoothing) on a handful of rows kept in small ring buffers and writes its final rows
// once. The stand-alone filters and stages below give the same bytes.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Effects.h"
#include "Hot.h"
#include "Parallel.h"
#include "Random.h"
#include "RowKernels.h"
#include "Streaming.h"
#include "VoronoiStages.h"

namespace zel {

namespace {

std::atomic<bool> g_force_wide{false};
std::atomic<bool> g_force_wide32{false};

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

// The seed pass: two draws per corner (X first), the colour from corner_colour(gx, gy), which is
// called once per corner in the order of the pass (grid rows from the top, corners from the left).
template <typename CornerColour>
void SeedPass(VoronoiSeeds& t, std::int32_t jitter, std::int32_t w1, std::int32_t h1,
              CornerColour&& corner_colour) {
  const std::int32_t cell_size = t.cell_size;
  const std::int64_t half = cell_size >> 1;
  for (std::int32_t i = 0; i < t.grid_rows; ++i) {
    const std::int64_t gy = static_cast<std::int64_t>(i) * cell_size;
    for (std::int32_t j = 0; j < t.grid_cols; ++j) {
      const std::int64_t gx = static_cast<std::int64_t>(j) * cell_size;
      std::int64_t x = gx + half + 1 - Random(jitter);
      std::int64_t y = gy + half + 1 - Random(jitter);
      x = std::min<std::int64_t>(x, w1);
      y = std::min<std::int64_t>(y, h1);
      t.points[t.At(i, j)] = SeedPoint{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
      t.colors[t.At(i, j)] = corner_colour(static_cast<int>(gx), static_cast<int>(gy));
    }
  }
}

void NudgePass(VoronoiSeeds& t) {
  for (std::int32_t r = 0; r < t.grid_rows; ++r) {
    for (std::int32_t c = 0; c < t.grid_cols; ++c) {
      const TRGB24 a = t.colors[t.At(r, c)];
      for (const std::size_t n : {t.At(r, c + 1), t.At(r + 1, c), t.At(r + 1, c + 1)}) {
        if (t.colors[n] == a) t.colors[n] = Bump(a);
      }
    }
  }
}

template <typename CornerColour>
VoronoiSeeds MakeSeedsWith(int width, int height, std::int32_t CellSize, std::int32_t Jitter,
                           CornerColour&& corner_colour) {
  const std::int32_t w1 = width - 1;
  const std::int32_t h1 = height - 1;
  VoronoiSeeds t;
  t.cell_size = CellSize;
  t.grid_cols = CornerCount(w1, CellSize);
  t.grid_rows = CornerCount(h1, CellSize);
  t.rows = h1 / CellSize + 2;
  t.cols = w1 / CellSize + 2;
  const std::size_t entries = static_cast<std::size_t>(t.rows) * static_cast<std::size_t>(t.cols);
  t.colors.assign(entries, TRGB24{0, 0, 0});
  t.points.assign(entries, SeedPoint{0, 0});
  SeedPass(t, Jitter, w1, h1, corner_colour);
  NudgePass(t);
  return t;
}

// The corner pixels as the noise pre-pass (AddNoise with range 10, three draws per pixel, R, G, B,
// rows from the top) would leave them when the generator stood at `start`. Asked in the order of
// the seed pass; follows the generator from corner to corner by jumps.
class NoisyCorners {
 public:
  NoisyCorners(const TIEBitmap& picture, std::int32_t cell_size, std::uint32_t start)
      : picture_(picture),
        start_(start),
        next_corner_(rows::Jump::Steps(3 * static_cast<std::uint64_t>(cell_size))) {}

  TRGB24 operator()(int gx, int gy) {
    if (gx == 0) {
      state_ = rows::Jump::Steps(3 * static_cast<std::uint64_t>(gy) *
                                 static_cast<std::uint64_t>(picture_.Width()))(start_);
    } else {
      state_ = next_corner_(state_);
    }
    const TRGB24 p = picture_.Row(gy)[gx];
    std::uint32_t s = state_;
    auto noisy = [&s](std::uint8_t v) {
      s = NextRandomState(s);
      return ClampChannel(v + (static_cast<std::int32_t>(ScaleRandom(s, 10)) - 5));
    };
    TRGB24 out;
    out.R = noisy(p.R);
    out.G = noisy(p.G);
    out.B = noisy(p.B);
    return out;
  }

 private:
  const TIEBitmap& picture_;
  std::uint32_t start_;
  rows::Jump next_corner_;
  std::uint32_t state_ = 0;
};

// ------------------------------------------------------------------------- nearest-seed rows

// The nearest-seed pass row by row, for tables of at least two grid rows and columns: then the
// block of a pixel is always table rows cy - 1 ... cy + 1 and columns cx - 1 ... cx + 1.
class NearestSeeds {
 public:
  NearestSeeds(const VoronoiSeeds& t, int width, int height) : t_(t), width_(width) {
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
    narrow_ = dx * dx + dy * dy <= (std::int64_t{1} << 30) && !g_force_wide.load();
    small_ = narrow_ && t.cell_size <= 1000 && !g_force_wide32.load();
  }

  // Working data of one thread: for each of the last three table rows met, the coordinates of the
  // seeds in table columns first_col + j (j = 0, 1, 2) for every pixel column. Small cells keep
  // only 16-bit forms: x - X limited to -127 ... 127 and Y - r * cell size limited to
  // -16000 ... 16000 (r the table row).
  struct Work {
    std::int32_t table_row[3] = {-1, -1, -1};
    std::vector<std::int32_t> sx[3][3], sy[3][3];  // [table row mod 3][j][x]
    std::vector<std::int16_t> rx16[3][3], sy16[3][3];
  };

  Work MakeWork() const {
    Work w;
    if (!small_) {
      for (auto& set : w.sx)
        for (auto& v : set)
          v.resize(static_cast<std::size_t>(width_));
      for (auto& set : w.sy)
        for (auto& v : set)
          v.resize(static_cast<std::size_t>(width_));
    } else {
      for (auto& set : w.rx16)
        for (auto& v : set)
          v.resize(static_cast<std::size_t>(width_));
      for (auto& set : w.sy16)
        for (auto& v : set)
          v.resize(static_cast<std::size_t>(width_));
    }
    return w;
  }

  // Row y of the mosaic, 3 * width bytes; `spare` says that one more byte after them may be
  // written over.
  void Row(int y, Work& w, std::uint8_t* out, bool spare) const {
    const std::int32_t cy = std::min<std::int32_t>(y / t_.cell_size + 1, t_.grid_rows - 1);
    if (narrow_) {
      NarrowRow(y, cy, w, out, spare);
    } else {
      WidePixels(y, cy, 0, width_, out);
    }
  }

 private:
  // Fills the tables of the block rows cy - 1 ... cy + 1 that are not there yet; xs and ys get
  // the 32-bit tables of the nine candidates (unused for small cells).
  void Candidates(std::int32_t cy, Work& w, const std::int32_t** xs,
                  const std::int32_t** ys) const {
    for (int i = 0; i < 3; ++i) {
      const std::int32_t r = cy - 1 + i;
      const auto slot = static_cast<std::size_t>(r % 3);
      if (w.table_row[slot] != r) {
        w.table_row[slot] = r;
        const SeedPoint* row = t_.points.data() + t_.At(r, 0);
        // Runs of pixel columns that share their block's columns.
        for (int x0 = 0, x1 = 0; x0 < width_; x0 = x1) {
          const std::int32_t c0 = first_col_[static_cast<std::size_t>(x0)];
          while (x1 < width_ && first_col_[static_cast<std::size_t>(x1)] == c0)
            ++x1;
          for (int j = 0; j < 3; ++j) {
            const SeedPoint p = row[c0 + j];
            if (!small_) {
              std::fill(w.sx[slot][j].begin() + x0, w.sx[slot][j].begin() + x1, p.X);
              std::fill(w.sy[slot][j].begin() + x0, w.sy[slot][j].begin() + x1, p.Y);
              continue;
            }
            const auto y16 = static_cast<std::int16_t>(std::clamp<std::int64_t>(
                p.Y - static_cast<std::int64_t>(r) * t_.cell_size, -16000, 16000));
            std::fill(w.sy16[slot][j].begin() + x0, w.sy16[slot][j].begin() + x1, y16);
            // x - X over the run, limited to -127 ... 127 (small cells keep X within 32 bits).
            std::int16_t* rx = w.rx16[slot][j].data();
            for (int x = x0; x < x1; ++x)
              rx[x] = static_cast<std::int16_t>(std::clamp(x - p.X, -127, 127));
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
  void Candidates16(std::int32_t cy, Work& w, int y, const std::int16_t** rx,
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

  void NarrowRow(int y, std::int32_t cy, Work& w, std::uint8_t* out, bool spare) const {
    constexpr int kChunk = 256;
    const std::int32_t* xs[9];
    const std::int32_t* ys[9];
    Candidates(cy, w, xs, ys);
    const std::int16_t* rx[9];
    const std::int16_t* sy[9];
    std::int16_t yrel[9];
    if (small_) Candidates16(cy, w, y, rx, sy, yrel);
    std::uint32_t colour[kChunk];
    const auto first_row = static_cast<std::int32_t>(t_.At(cy - 1, 0));
    const std::int32_t cols = t_.cols;
    const std::int32_t offset[9] = {
        0, 1, 2, cols, cols + 1, cols + 2, 2 * cols, 2 * cols + 1, 2 * cols + 2};
    for (int x0 = 0; x0 < width_; x0 += kChunk) {
      const int count = std::min(kChunk, width_ - x0);
      std::uint8_t* o = out + 3 * static_cast<std::size_t>(x0);
      if (small_) {
        if (!Winners16(rx, sy, yrel, x0, count, offset, first_col_.data() + x0, first_row,
                       colors_.data(), colour)) {
          // Some pixel of the chunk is far from every seed of its block.
          WidePixels(y, cy, x0, x0 + count, out);
          continue;
        }
      } else {
        Winners(xs, ys, x0, y, count, offset, first_col_.data() + x0, first_row, colors_.data(),
                colour);
      }
      // Four-byte stores, each overwriting the first byte of the next pixel before it is written.
      int end = count;
      if (!spare && x0 + count == width_) --end;
      for (int i = 0; i < end; ++i)
        std::memcpy(o + 3 * i, &colour[i], 4);
      for (int i = end; i < count; ++i)
        std::memcpy(o + 3 * i, &colour[i], 3);
    }
  }

  // For `count` pixels from column x0 of row y: the colour of the nearest seed. The winner is the
  // first candidate whose whole distance equals the smallest one, that is whose squared distance
  // is below (d + 1)^2 with d the integer square root of the smallest squared distance; when even
  // that is at least 9999, the block's centre stays the winner. Candidate k of pixel i is table
  // entry first_row + first_col[i] + offset[k].
  ZEL_HOT static void Winners(const std::int32_t* const* xs, const std::int32_t* const* ys, int x0,
                              int y, int count, const std::int32_t* offset,
                              const std::int32_t* first_col, std::int32_t first_row,
                              const std::uint32_t* colors, std::uint32_t* __restrict colour) {
    constexpr int kChunk = 256;
    std::int32_t off[9];
    for (int k = 0; k < 9; ++k)
      off[k] = offset[k];
    std::int32_t s[9][kChunk];
    std::int32_t smin[kChunk];
    std::int32_t entry[kChunk];
    for (int k = 0; k < 9; ++k) {
      const std::int32_t* px = xs[k] + x0;
      const std::int32_t* py = ys[k] + x0;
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
      entry[i] = first_row + first_col[i] + (v >= 9999 * 9999 ? off[4] : win);
    }
    for (int i = 0; i < count; ++i)
      colour[i] = colors[entry[i]];
  }

  // Winners in 16 bits, for pixels whose nearest seed is less than 127 pixels away: differences
  // limited to -127 ... 127 give squares of at least 127^2 exactly where the true ones are at
  // least that, so the smallest squared distance and every comparison with (d + 1)^2 <= 127^2
  // come out as in full precision. Returns false, having written nothing, when some pixel of the
  // chunk has no seed that near.
  ZEL_HOT static bool Winners16(const std::int16_t* const* rx, const std::int16_t* const* sy,
                                const std::int16_t* yrel, int x0, int count,
                                const std::int32_t* offset, const std::int32_t* first_col,
                                std::int32_t first_row, const std::uint32_t* colors,
                                std::uint32_t* __restrict colour) {
    constexpr int kChunk = 256;
    constexpr std::int16_t kFar = 127 * 127;
    std::int32_t off[9];
    for (int k = 0; k < 9; ++k)
      off[k] = offset[k];
    std::int16_t s[9][kChunk];
    std::int16_t smin[kChunk];
    for (int k = 0; k < 9; ++k) {
      const std::int16_t* px = rx[k] + x0;
      const std::int16_t* py = sy[k] + x0;
      const std::int16_t yr = yrel[k];
      for (int i = 0; i < count; ++i) {
        const std::int16_t dx = px[i];
        const std::int16_t dy = std::clamp(static_cast<std::int16_t>(yr - py[i]),
                                           std::int16_t{-127}, std::int16_t{127});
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
      entry[i] = first_row + first_col[i] + win;
    }
    for (int i = 0; i < count; ++i)
      colour[i] = colors[entry[i]];
    return true;
  }

  // Any coordinates: 64-bit squares, one pixel at a time, for columns x0 ... x1 - 1.
  void WidePixels(int y, std::int32_t cy, int x0, int x1, std::uint8_t* out) const {
    for (int x = x0; x < x1; ++x) {
      const std::size_t b = t_.At(cy - 1, first_col_[static_cast<std::size_t>(x)]);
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
      std::memcpy(out + 3 * static_cast<std::size_t>(x), &t_.colors[winner], 3);
    }
  }

  const VoronoiSeeds& t_;
  int width_;
  std::vector<std::int32_t> first_col_;
  std::vector<std::uint32_t> colors_;
  bool narrow_ = false;
  bool small_ = false;
};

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

// ------------------------------------------------------------------------- the fused chain

// A stage of the chain: rows computed on demand and kept in a small ring, each padded with one
// copy of its edge pixels (or, for the edge flags, one copy of the last flag).
class RingRows {
 public:
  static constexpr int kSlots = 8;
  RingRows(std::size_t row_bytes, std::size_t lead)
      : bytes_(row_bytes), lead_(lead), data_(kSlots * row_bytes), tag_(kSlots, -1) {}
  // The slot of row y and whether it already holds it.
  std::uint8_t* Slot(int y, bool& ready) {
    const auto k = static_cast<std::size_t>(y % kSlots);
    ready = tag_[k] == y;
    tag_[k] = y;
    return data_.data() + k * bytes_ + lead_;
  }

 private:
  std::size_t bytes_, lead_;
  std::vector<std::uint8_t> data_;
  std::vector<int> tag_;
};

class MosaicChain {
 public:
  MosaicChain(const NearestSeeds& seeds, int width, int height, bool edges, bool emboss)
      : seeds_(seeds),
        work_(seeds.MakeWork()),
        w_(width),
        h_(height),
        edges_(edges),
        emboss_(emboss),
        mosaic_(3 * (static_cast<std::size_t>(width) + 2), 3),
        white_(static_cast<std::size_t>(width) + 1, 0),
        overlaid_(3 * (static_cast<std::size_t>(width) + 2), 3),
        embossed_(3 * (static_cast<std::size_t>(width) + 2), 3),
        classes_(3 * static_cast<std::size_t>(width)) {}

  // Writes the final row y (3 * width bytes).
  void FinalRow(int y, std::uint8_t* out) {
    const std::uint8_t* a = Embossed(y);
    const std::uint8_t* b = Embossed(y + 1);
    rows::Smooth(a, b, out, 3 * w_, 0);
  }

 private:
  int Clamp(int y) const { return std::clamp(y, 0, h_ - 1); }

  void Pad(std::uint8_t* row) const {
    const std::size_t n = 3 * static_cast<std::size_t>(w_);
    std::memcpy(row - 3, row, 3);
    std::memcpy(row + n, row + n - 3, 3);
  }

  const std::uint8_t* Mosaic(int y) {
    y = Clamp(y);
    bool ready = false;
    std::uint8_t* row = mosaic_.Slot(y, ready);
    if (!ready) {
      seeds_.Row(y, work_, row, true);
      Pad(row);
    }
    return row;
  }

  const std::uint8_t* White(int y) {
    y = Clamp(y);
    bool ready = false;
    std::uint8_t* row = white_.Slot(y, ready);
    if (!ready) {
      const std::uint8_t* u = Mosaic(y - 1);
      const std::uint8_t* c = Mosaic(y);
      const std::uint8_t* d = Mosaic(y + 1);
      rows::KirschWhite(u, c, d, row, classes_.data(), w_);
      row[w_] = row[w_ - 1];
    }
    return row;
  }

  const std::uint8_t* Overlaid(int y) {
    if (!edges_) return Mosaic(y);
    y = Clamp(y);
    bool ready = false;
    std::uint8_t* row = overlaid_.Slot(y, ready);
    if (!ready) {
      const std::uint8_t* w0 = White(y);
      const std::uint8_t* w1 = White(y + 1);
      const std::uint8_t* m = Mosaic(y);
      rows::MaskMultiply(w0, w1, m, row, w_);
      Pad(row);
    }
    return row;
  }

  const std::uint8_t* Embossed(int y) {
    if (!emboss_) return Overlaid(y);
    y = Clamp(y);
    bool ready = false;
    std::uint8_t* row = embossed_.Slot(y, ready);
    if (!ready) {
      const std::uint8_t* u = Overlaid(y - 1);
      const std::uint8_t* c = Overlaid(y);
      const std::uint8_t* d = Overlaid(y + 1);
      rows::Emboss(u, c, d, row, 3 * w_, 0);
      Pad(row);
    }
    return row;
  }

  const NearestSeeds& seeds_;
  NearestSeeds::Work work_;
  int w_, h_;
  bool edges_, emboss_;
  RingRows mosaic_, white_, overlaid_, embossed_;
  std::vector<std::uint8_t> classes_;
};

}  // namespace

void ForceWideDistances(bool force) noexcept {
  g_force_wide = force;
}

void ForceDistanceWidth(int bits) noexcept {
  g_force_wide = bits == 64;
  g_force_wide32 = bits == 32;
}

void PaintNearestSeeds(TIEBitmap& bitmap, const VoronoiSeeds& t) {
  if (t.grid_rows == 0 || t.grid_cols == 0) return;
  if (t.grid_rows < 2 || t.grid_cols < 2) {
    PaintClipped(bitmap, t);
    return;
  }
  const int w = bitmap.Width(), h = bitmap.Height();
  const NearestSeeds seeds(t, w, h);
  const RowAccess access(bitmap);
  RunBands(h, BandCount(static_cast<std::int64_t>(w) * h, h), [&](int y0, int y1) {
    NearestSeeds::Work work = seeds.MakeWork();
    for (int y = y0; y < y1; ++y)
      seeds.Row(y, work, access.Row(y), false);
  });
}

void EdgeOverlay(TIEBitmap& bitmap, TIEBitmap& mask) {
  mask.Assign(bitmap);
  DetectEdges(mask, 1, 1);
  Threshold(mask, 1, 0x00FFFFFF, 0);
  Convolve(mask, SmoothKernel, 0);
  MultiplyComposite(mask, bitmap);
}

VoronoiSeeds MakeSeeds(const TIEBitmap& source, std::int32_t CellSize, std::int32_t Jitter) {
  return MakeSeedsWith(source.Width(), source.Height(), CellSize, Jitter,
                       [&](int gx, int gy) { return source.Row(gy)[gx]; });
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
  const int w = Bitmap.Width(), h = Bitmap.Height();

  if (CornerCount(w - 1, CellSize) < 2 || CornerCount(h - 1, CellSize) < 2) {
    // Too small for a full block of seeds: every step on whole pictures, as it is defined. A
    // picture without seeds keeps its noise.
    if (AddEdges) AddNoise(Bitmap, 10, false);
    TIEBitmap scratch;
    scratch.Assign(Bitmap);
    const VoronoiSeeds seeds = MakeSeeds(scratch, CellSize, jitter);
    PaintNearestSeeds(Bitmap, seeds);
    if (AddEdges) EdgeOverlay(Bitmap, scratch);
    if (AddEmboss) Convolve(Bitmap, EmbossKernel, 0);
    Convolve(Bitmap, SmoothKernel, 0);
    return;
  }

  // The noise pre-pass: 3 draws per pixel, of which only the corners' reach the result.
  VoronoiSeeds table;
  if (AddEdges) {
    const std::uint32_t start = RandomState();
    SkipRandom(3 * static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h));
    table = MakeSeedsWith(w, h, CellSize, jitter, NoisyCorners(Bitmap, CellSize, start));
  } else {
    table = MakeSeeds(Bitmap, CellSize, jitter);
  }

  const NearestSeeds seeds(table, w, h);
  const RowAccess access(Bitmap);
  RunBands(h, BandCount(static_cast<std::int64_t>(w) * h, h), [&](int y0, int y1) {
    MosaicChain chain(seeds, w, h, AddEdges, AddEmboss);
    for (int y = y0; y < y1; ++y)
      chain.FinalRow(y, access.Row(y));
  });
}

}  // namespace zel
