#include "Outline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Hot.h"

namespace zel {

namespace {

constexpr double kBig = 1e300;
constexpr int kChunk = 256;

// The alphas of `count` pixels from column x0 of row y. Candidate k of column x is
// (sx[k * stride + x], sy[k * stride + x]), the candidates of a column in the grid's row-major
// order. near[x] and full[x] bound the squared distance of the nearest candidate: below near[x] no
// seed outside the candidates is as near, and at most full[x] none is near enough to matter for
// the line either. A pixel within neither bound, or within only the first while its line might
// cover it less than fully, gets `slow` set instead of an alpha.
ZEL_HOT void AlphaChunk(const std::int32_t* sx, const std::int32_t* sy, std::size_t stride,
                        int k_count, int x0, int y, int count, const std::int32_t* near,
                        const std::int32_t* full, double width, std::uint8_t* __restrict alpha,
                        std::uint8_t* __restrict slow) {
  std::int32_t dmin[kChunk], xa[kChunk], ya[kChunk];
  for (int i = 0; i < count; ++i)
    dmin[i] = std::numeric_limits<std::int32_t>::max();
  // The nearest candidate, the first of equally near ones.
  for (int k = 0; k < k_count; ++k) {
    const std::int32_t* px = sx + static_cast<std::size_t>(k) * stride + x0;
    const std::int32_t* py = sy + static_cast<std::size_t>(k) * stride + x0;
    for (int i = 0; i < count; ++i) {
      const std::int32_t dx = x0 + i - px[i];
      const std::int32_t dy = y - py[i];
      const std::int32_t d = dx * dx + dy * dy;
      const bool nearer = d < dmin[i];
      dmin[i] = nearer ? d : dmin[i];
      xa[i] = nearer ? px[i] : xa[i];
      ya[i] = nearer ? py[i] : ya[i];
    }
  }
  // The border nearest to the pixel: the smallest num / sqrt(L), compared as num^2 L' < num'^2 L
  // in single precision; only the distance of the one chosen is computed exactly.
  std::int32_t best_num[kChunk], best_l[kChunk];
  float fnum[kChunk], fl[kChunk];
  for (int i = 0; i < count; ++i) {
    best_num[i] = 1;
    best_l[i] = 0;
    fnum[i] = 1;
    fl[i] = 0;
  }
  for (int k = 0; k < k_count; ++k) {
    const std::int32_t* px = sx + static_cast<std::size_t>(k) * stride + x0;
    const std::int32_t* py = sy + static_cast<std::size_t>(k) * stride + x0;
    for (int i = 0; i < count; ++i) {
      const std::int32_t dx = x0 + i - px[i];
      const std::int32_t dy = y - py[i];
      const std::int32_t num = dx * dx + dy * dy - dmin[i];
      const std::int32_t ex = px[i] - xa[i];
      const std::int32_t ey = py[i] - ya[i];
      const std::int32_t l = ex * ex + ey * ey;
      const float n = static_cast<float>(num);
      const float lf = static_cast<float>(l);
      const float lhs = n * n * fl[i];
      const float rhs = fnum[i] * fnum[i] * lf;
      const bool better = (l > 0) & (lhs < rhs);
      fnum[i] = better ? n : fnum[i];
      fl[i] = better ? lf : fl[i];
      best_num[i] = better ? num : best_num[i];
      best_l[i] = better ? l : best_l[i];
    }
  }
  // Alpha as OutlineCoverage::Alpha computes it, in a form that vectorises.
  const double top = std::min(width, 1.0), reach = width / 2 + 0.5;
  std::int32_t a[kChunk];
  for (int i = 0; i < count; ++i) {
    const bool none = best_l[i] == 0;
    const double num = static_cast<double>(none ? std::numeric_limits<std::int32_t>::max() : best_num[i]);
    const double l = static_cast<double>(none ? 1 : best_l[i]);
    const double d = num / (2.0 * std::sqrt(l));
    const double c = std::max(std::min(top, reach - d), 0.0);
    a[i] = static_cast<std::int32_t>(std::min(std::floor(255 * c + 0.5), 255.0));
  }
  for (int i = 0; i < count; ++i) {
    alpha[i] = static_cast<std::uint8_t>(a[i]);
    // Within `near` the distance found is an upper bound of the true one, so a full alpha is
    // right; within `full` it is the true one.
    const bool exact =
        (dmin[i] <= full[x0 + i]) | ((dmin[i] < near[x0 + i]) & (a[i] == 255));
    slow[i] = static_cast<std::uint8_t>(!exact);
  }
}

}  // namespace

OutlineCoverage::OutlineCoverage(const GridSeeds& seeds, double width) : g_(seeds), width_(width) {
  const double line_reach = width / 2 + 0.5;
  reach_ = 2 * line_reach + 0.01;
  const double cell = static_cast<double>(std::max(seeds.cell_size, 1));
  half_ = std::clamp<std::int32_t>(static_cast<std::int32_t>(std::ceil(1.6 + reach_ / cell)), 2, 4);
  wcols_ = std::min(2 * half_, g_.cols);
  wrows_ = std::min(2 * half_, g_.rows);
  if (g_.Count() == 0) return;
  col_centre_.resize(static_cast<std::size_t>(g_.cols));
  for (std::size_t j = 0; j < col_centre_.size(); ++j)
    col_centre_[j] = (static_cast<double>(g_.col_min_x[j]) + g_.col_max_x[j]) / 2;
  row_centre_.resize(static_cast<std::size_t>(g_.rows));
  for (std::size_t i = 0; i < row_centre_.size(); ++i)
    row_centre_[i] = (static_cast<double>(g_.row_min_y[i]) + g_.row_max_y[i]) / 2;

  const auto w = static_cast<std::size_t>(g_.width);
  col_start_.resize(w);
  col_outside_.resize(w);
  std::int64_t span_x = 0, span_y = 0;
  for (int x = 0; x < g_.width; ++x) {
    const std::int32_t j0 = WindowStart(col_centre_, x, half_, g_.cols);
    const std::int32_t j1 = j0 + wcols_ - 1;
    col_start_[static_cast<std::size_t>(x)] = j0;
    double out = kBig;
    if (j0 > 0) out = std::min(out, x - static_cast<double>(g_.col_max_x[static_cast<std::size_t>(j0 - 1)]));
    if (j1 < g_.cols - 1)
      out = std::min(out, g_.col_min_x[static_cast<std::size_t>(j1 + 1)] - static_cast<double>(x));
    col_outside_[static_cast<std::size_t>(x)] = out;
    span_x = std::max<std::int64_t>(
        {span_x, std::abs(x - static_cast<std::int64_t>(g_.col_min_x[static_cast<std::size_t>(j0)])),
         std::abs(g_.col_max_x[static_cast<std::size_t>(j1)] - static_cast<std::int64_t>(x))});
  }
  for (int y = 0; y < g_.height; ++y) {
    const std::int32_t i0 = WindowStart(row_centre_, y, half_, g_.rows);
    const std::int32_t i1 = i0 + wrows_ - 1;
    span_y = std::max<std::int64_t>(
        {span_y, std::abs(y - static_cast<std::int64_t>(g_.row_min_y[static_cast<std::size_t>(i0)])),
         std::abs(g_.row_max_y[static_cast<std::size_t>(i1)] - static_cast<std::int64_t>(y))});
  }
  // Squared distances and squared distances between two candidates (at most twice the span)
  // must fit 32 bits.
  narrow_ = span_x < (1 << 16) && span_y < (1 << 16) &&
            span_x * span_x + span_y * span_y < (std::int64_t{1} << 29);
}

std::uint8_t OutlineCoverage::Alpha(double distance, double width) noexcept {
  const double c = std::max(std::min(std::min(width, 1.0), (width / 2 + 0.5) - distance), 0.0);
  return static_cast<std::uint8_t>(std::min(std::floor(255 * c + 0.5), 255.0));
}

std::int32_t OutlineCoverage::WindowStart(const std::vector<double>& centres, double v,
                                          std::int32_t half, std::int32_t count) {
  // The last line of seeds whose centre is at or before v, then `half` lines on either side.
  const auto anchor =
      static_cast<std::int32_t>(std::upper_bound(centres.begin(), centres.end(), v) - centres.begin()) - 1;
  const std::int32_t last_start = std::max(0, count - 2 * half);
  return std::clamp(anchor - half + 1, 0, last_start);
}

OutlineCoverage::Work OutlineCoverage::MakeWork() const {
  Work w;
  if (narrow_) {
    const std::size_t n = static_cast<std::size_t>(wcols_) * static_cast<std::size_t>(wrows_) *
                          static_cast<std::size_t>(g_.width);
    w.sx.resize(n);
    w.sy.resize(n);
    w.limit.resize(2 * static_cast<std::size_t>(g_.width));
  }
  return w;
}

void OutlineCoverage::Row(int y, Work& work, std::uint8_t* alpha) const {
  const int width = g_.width;
  if (g_.Count() == 0) {
    std::fill(alpha, alpha + width, std::uint8_t{0});
    return;
  }
  if (!narrow_) {
    for (int x = 0; x < width; ++x)
      alpha[x] = Alpha(Distance(x, y), width_);
    return;
  }
  const std::int32_t i0 = WindowStart(row_centre_, y, half_, g_.rows);
  const auto stride = static_cast<std::size_t>(width);
  if (work.window_row != i0) {
    work.window_row = i0;
    for (int x0 = 0, x1 = 0; x0 < width; x0 = x1) {
      const std::int32_t j0 = col_start_[static_cast<std::size_t>(x0)];
      while (x1 < width && col_start_[static_cast<std::size_t>(x1)] == j0)
        ++x1;
      for (std::int32_t r = 0; r < wrows_; ++r) {
        for (std::int32_t c = 0; c < wcols_; ++c) {
          const SeedPoint p = g_.At(i0 + r, j0 + c);
          const auto k = static_cast<std::size_t>(r * wcols_ + c);
          std::fill(work.sx.data() + k * stride + x0, work.sx.data() + k * stride + x1, p.X);
          std::fill(work.sy.data() + k * stride + x0, work.sy.data() + k * stride + x1, p.Y);
        }
      }
    }
  }
  // The window must reach farther than the nearest seed plus twice the line's reach.
  const std::int32_t i1 = i0 + wrows_ - 1;
  double row_out = kBig;
  if (i0 > 0) row_out = std::min(row_out, y - static_cast<double>(g_.row_max_y[static_cast<std::size_t>(i0 - 1)]));
  if (i1 < g_.rows - 1)
    row_out = std::min(row_out, g_.row_min_y[static_cast<std::size_t>(i1 + 1)] - static_cast<double>(y));
  // As integers: dmin < near[x] and dmin <= full[x] for the integer squared distance dmin.
  std::int32_t* near = work.limit.data();
  std::int32_t* full = near + width;
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  for (int x = 0; x < width; ++x) {
    const double out = std::min(row_out, col_outside_[static_cast<std::size_t>(x)]);
    const double t = out - reach_;
    near[x] = static_cast<std::int32_t>(out > 0 ? std::min(std::ceil(out * out), kMax) : 0.0);
    full[x] = static_cast<std::int32_t>(t > 0 ? std::min(std::floor(t * t), kMax) : -1.0);
  }
  std::uint8_t slow[kChunk];
  for (int x0 = 0; x0 < width; x0 += kChunk) {
    const int count = std::min(kChunk, width - x0);
    AlphaChunk(work.sx.data(), work.sy.data(), stride, wrows_ * wcols_, x0, y, count, near, full,
               width_, alpha + x0, slow);
    for (int i = 0; i < count; ++i) {
      if (slow[i]) alpha[x0 + i] = Alpha(SlowDistance(x0 + i, y, half_ + 1), width_);
    }
  }
}

void OutlineCoverage::Rows(int y0, int y1, std::uint8_t* alpha) const {
  Work work = MakeWork();
  for (int y = y0; y < y1; ++y)
    Row(y, work, alpha + static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(g_.width));
}

double OutlineCoverage::Distance(int x, int y) const {
  return SlowDistance(x, y, half_);
}

double OutlineCoverage::SlowDistance(int x, int y, std::int32_t half) const {
  if (g_.Count() < 2) return kBig;
  for (;; ++half) {
    const std::int32_t wc = std::min(2 * half, g_.cols), wr = std::min(2 * half, g_.rows);
    const std::int32_t j0 = WindowStart(col_centre_, x, half, g_.cols), j1 = j0 + wc - 1;
    const std::int32_t i0 = WindowStart(row_centre_, y, half, g_.rows), i1 = i0 + wr - 1;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    SeedPoint a{0, 0};
    for (std::int32_t i = i0; i <= i1; ++i) {
      for (std::int32_t j = j0; j <= j1; ++j) {
        const SeedPoint p = g_.At(i, j);
        const std::int64_t dx = x - static_cast<std::int64_t>(p.X);
        const std::int64_t dy = y - static_cast<std::int64_t>(p.Y);
        const std::int64_t d = dx * dx + dy * dy;
        if (d < best) {
          best = d;
          a = p;
        }
      }
    }
    const double out = g_.DistanceOutside(x, y, i0, i1, j0, j1);
    const bool whole = i0 == 0 && j0 == 0 && i1 == g_.rows - 1 && j1 == g_.cols - 1;
    if (!whole && !(out - reach_ > 0 && static_cast<double>(best) <= (out - reach_) * (out - reach_)))
      continue;
    double dist = kBig;
    for (std::int32_t i = i0; i <= i1; ++i) {
      for (std::int32_t j = j0; j <= j1; ++j) {
        const SeedPoint p = g_.At(i, j);
        const std::int64_t ex = static_cast<std::int64_t>(p.X) - a.X;
        const std::int64_t ey = static_cast<std::int64_t>(p.Y) - a.Y;
        const std::int64_t l = ex * ex + ey * ey;
        if (l == 0) continue;
        const std::int64_t dx = x - static_cast<std::int64_t>(p.X);
        const std::int64_t dy = y - static_cast<std::int64_t>(p.Y);
        const std::int64_t num = dx * dx + dy * dy - best;
        dist = std::min(dist, static_cast<double>(num) / (2.0 * std::sqrt(static_cast<double>(l))));
      }
    }
    return dist;
  }
}

ZEL_HOT void BlendOutline(std::uint8_t* row, const std::uint8_t* alpha, int width,
                          TRGB24 colour) noexcept {
  const std::uint32_t cb = colour.B, cg = colour.G, cr = colour.R;
  for (int x = 0; x < width; ++x) {
    const std::uint32_t a = alpha[x];
    if (a == 0) continue;
    std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
    p[0] = static_cast<std::uint8_t>((p[0] * (255 - a) + cb * a + 127) / 255);
    p[1] = static_cast<std::uint8_t>((p[1] * (255 - a) + cg * a + 127) / 255);
    p[2] = static_cast<std::uint8_t>((p[2] * (255 - a) + cr * a + 127) / 255);
  }
}

}  // namespace zel
