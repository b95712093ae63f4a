#include "Outline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Hot.h"

namespace zel {

namespace {

constexpr double kBig = 1e300;
constexpr int kLanes = 16;  // pixels done together; the candidate arrays are padded to a multiple

std::size_t Padded(int width) {
  return (static_cast<std::size_t>(width) + kLanes - 1) / kLanes * kLanes;
}

// Bounds for the integer squared distance s of the nearest candidate when every other seed lies
// at least `out` away: s < NearBound(out) means no other seed is as near; s <= FullBound(out,
// reach) means none is nearer than sqrt(s) + reach either.
std::int32_t NearBound(double out) {
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(out > 0 ? std::min(std::ceil(out * out), kMax) : 0.0);
}
std::int32_t FullBound(double out, double reach) {
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  const double t = out - reach;
  return static_cast<std::int32_t>(t > 0 ? std::min(std::floor(t * t), kMax) : -1.0);
}

// The alphas of the kLanes pixels from column x0 of row y. Candidate k of column x is
// (sx[k * stride + x], sy[k * stride + x]). min(near[x], row_near) and min(full[x], row_full)
// bound the squared distance of the nearest candidate: below the first no seed outside the
// candidates is as near, and at most the second none is near enough to matter for the line
// either. A pixel within neither bound, or within only
// the first while its line might cover it less than fully, gets `slow` set instead of an alpha.
// `d` is working space of k_count * kLanes integers.
ZEL_HOT void AlphaLanes(const std::int32_t* sx, const std::int32_t* sy, std::size_t stride,
                        int k_count, int x0, int y, const std::int32_t* near,
                        const std::int32_t* full, std::int32_t row_near, std::int32_t row_full,
                        double width, float reach, std::int32_t* __restrict d,
                        std::uint8_t* __restrict alpha, std::uint8_t* __restrict slow) {
  std::int32_t dmin[kLanes], xa[kLanes], ya[kLanes];
  for (int i = 0; i < kLanes; ++i)
    dmin[i] = std::numeric_limits<std::int32_t>::max();
  // The nearest candidate (which of equally near ones does not matter: the distance to the
  // border is 0 from each of them).
  for (int k = 0; k < k_count; ++k) {
    const std::int32_t* px = sx + static_cast<std::size_t>(k) * stride + x0;
    const std::int32_t* py = sy + static_cast<std::size_t>(k) * stride + x0;
    std::int32_t* dk = d + k * kLanes;
    for (int i = 0; i < kLanes; ++i) {
      const std::int32_t dx = x0 + i - px[i];
      const std::int32_t dy = y - py[i];
      const std::int32_t dd = dx * dx + dy * dy;
      dk[i] = dd;
      const bool nearer = dd < dmin[i];
      dmin[i] = nearer ? dd : dmin[i];
      xa[i] = nearer ? px[i] : xa[i];
      ya[i] = nearer ? py[i] : ya[i];
    }
  }
  // A candidate n matters only if |p - n| < |p - a| + 2 (w / 2 + 1/2): its border with a is
  // at least (|p - n| - |p - a|) / 2 away.
  std::int32_t relevant[kLanes];
  for (int i = 0; i < kLanes; ++i) {
    const float t = std::sqrt(static_cast<float>(dmin[i])) + reach;
    relevant[i] = static_cast<std::int32_t>(std::min(t * t, 2e9f)) + 1;
  }
  // The border nearest to the pixel: the smallest num / sqrt(L), compared as num^2 L' < num'^2 L
  // in single precision; only the distance of the one chosen is computed exactly.
  std::int32_t best_num[kLanes], best_l[kLanes];
  float fnum[kLanes], fl[kLanes];
  for (int i = 0; i < kLanes; ++i) {
    best_num[i] = 1;
    best_l[i] = 0;
    fnum[i] = 1;
    fl[i] = 0;
  }
  // Which candidates matter to any of the pixels (one count per candidate, then the candidates).
  int count[64];
  const int counted = std::min(k_count, 64);
  for (int k = 0; k < counted; ++k) {
    const std::int32_t* dk = d + k * kLanes;
    int n = 0;
    for (int i = 0; i < kLanes; ++i)
      n += dk[i] < relevant[i] ? 1 : 0;
    count[k] = n;
  }
  for (int k = 0; k < k_count; ++k) {
    const std::int32_t* dk = d + k * kLanes;
    if (k < counted && count[k] == 0) continue;
    const std::int32_t* px = sx + static_cast<std::size_t>(k) * stride + x0;
    const std::int32_t* py = sy + static_cast<std::size_t>(k) * stride + x0;
    for (int i = 0; i < kLanes; ++i) {
      const std::int32_t num = dk[i] - dmin[i];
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
  const double top = std::min(width, 1.0), line_reach = width / 2 + 0.5;
  std::int32_t a[kLanes];
  for (int i = 0; i < kLanes; ++i) {
    const bool none = best_l[i] == 0;
    const double num =
        static_cast<double>(none ? std::numeric_limits<std::int32_t>::max() : best_num[i]);
    const double l = static_cast<double>(none ? 1 : best_l[i]);
    const double dist = num / (2.0 * std::sqrt(l));
    const double c = std::max(std::min(top, line_reach - dist), 0.0);
    a[i] = static_cast<std::int32_t>(std::min(std::floor(255 * c + 0.5), 255.0));
  }
  for (int i = 0; i < kLanes; ++i) {
    alpha[i] = static_cast<std::uint8_t>(a[i]);
    // Within `near` the distance found is an upper bound of the true one, so a full alpha is
    // right; within `full` it is the true one.
    // Bitwise on 0 / 1 integers, so that the loop stays free of branches.
    const int exact = static_cast<int>(dmin[i] <= std::min(full[x0 + i], row_full)) |
                      (static_cast<int>(dmin[i] < std::min(near[x0 + i], row_near)) &
                       static_cast<int>(a[i] == 255));
    slow[i] = static_cast<std::uint8_t>(exact ^ 1);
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
  col_near_.assign(Padded(g_.width), 0);
  col_full_.assign(Padded(g_.width), -1);
  std::int64_t span_x = 0, span_y = 0;
  for (int x = 0; x < g_.width; ++x) {
    const std::int32_t j0 = WindowStart(col_centre_, x, half_, g_.cols);
    const std::int32_t j1 = j0 + wcols_ - 1;
    col_start_[static_cast<std::size_t>(x)] = j0;
    double out = kBig;
    if (j0 > 0)
      out = std::min(out, x - static_cast<double>(g_.col_max_x[static_cast<std::size_t>(j0 - 1)]));
    if (j1 < g_.cols - 1)
      out = std::min(out, g_.col_min_x[static_cast<std::size_t>(j1 + 1)] - static_cast<double>(x));
    col_near_[static_cast<std::size_t>(x)] = NearBound(out);
    col_full_[static_cast<std::size_t>(x)] = FullBound(out, reach_);
    span_x = std::max<std::int64_t>(
        {span_x,
         std::abs(x - static_cast<std::int64_t>(g_.col_min_x[static_cast<std::size_t>(j0)])),
         std::abs(g_.col_max_x[static_cast<std::size_t>(j1)] - static_cast<std::int64_t>(x))});
  }
  for (int y = 0; y < g_.height; ++y) {
    const std::int32_t i0 = WindowStart(row_centre_, y, half_, g_.rows);
    const std::int32_t i1 = i0 + wrows_ - 1;
    span_y = std::max<std::int64_t>(
        {span_y,
         std::abs(y - static_cast<std::int64_t>(g_.row_min_y[static_cast<std::size_t>(i0)])),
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
  const auto anchor = static_cast<std::int32_t>(
                          std::upper_bound(centres.begin(), centres.end(), v) - centres.begin()) -
                      1;
  const std::int32_t last_start = std::max(0, count - 2 * half);
  return std::clamp(anchor - half + 1, 0, last_start);
}

OutlineCoverage::Work OutlineCoverage::MakeWork() const {
  Work w;
  if (narrow_) {
    const std::size_t n =
        static_cast<std::size_t>(wcols_) * static_cast<std::size_t>(wrows_) * Padded(g_.width);
    w.sx.resize(n);
    w.sy.resize(n);
    w.distances.resize(static_cast<std::size_t>(wcols_ * wrows_ * kLanes));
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
  const std::size_t stride = Padded(width);
  if (work.window_row != i0) {
    work.window_row = i0;
    // Column slot c holds the window's grid column that equals c modulo the window's width, so
    // that a slot keeps its seed across the border between two pixel columns' windows wherever
    // it can (neighbouring pixels then find the same candidates far or near).
    for (int x0 = 0, x1 = 0; x0 < width; x0 = x1) {
      const std::int32_t j0 = col_start_[static_cast<std::size_t>(x0)];
      while (x1 < width && col_start_[static_cast<std::size_t>(x1)] == j0)
        ++x1;
      for (std::int32_t r = 0; r < wrows_; ++r) {
        for (std::int32_t c = 0; c < wcols_; ++c) {
          const std::int32_t j = j0 + ((c - j0 % wcols_) + wcols_) % wcols_;
          const SeedPoint p = g_.At(i0 + r, j);
          const auto k = static_cast<std::size_t>(r * wcols_ + c);
          // The last run also fills the padding.
          const std::size_t end = x1 == width ? stride : static_cast<std::size_t>(x1);
          std::fill(work.sx.data() + k * stride + x0, work.sx.data() + k * stride + end, p.X);
          std::fill(work.sy.data() + k * stride + x0, work.sy.data() + k * stride + end, p.Y);
        }
      }
    }
  }
  // The window must reach farther than the nearest seed plus twice the line's reach.
  const std::int32_t i1 = i0 + wrows_ - 1;
  double row_out = kBig;
  if (i0 > 0)
    row_out =
        std::min(row_out, y - static_cast<double>(g_.row_max_y[static_cast<std::size_t>(i0 - 1)]));
  if (i1 < g_.rows - 1)
    row_out =
        std::min(row_out, g_.row_min_y[static_cast<std::size_t>(i1 + 1)] - static_cast<double>(y));
  const std::int32_t row_near = NearBound(row_out), row_full = FullBound(row_out, reach_);
  std::uint8_t lanes[kLanes], slow[kLanes];
  const auto reach = static_cast<float>(reach_);
  for (int x0 = 0; x0 < width; x0 += kLanes) {
    const int count = std::min(kLanes, width - x0);
    // The last lanes of a short block see the padding (copies of nothing in particular); their
    // results are dropped.
    AlphaLanes(work.sx.data(), work.sy.data(), stride, wrows_ * wcols_, x0, y, col_near_.data(),
               col_full_.data(), row_near, row_full, width_, reach, work.distances.data(), lanes,
               slow);
    std::copy(lanes, lanes + count, alpha + x0);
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
    if (!whole &&
        !(out - reach_ > 0 && static_cast<double>(best) <= (out - reach_) * (out - reach_)))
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
