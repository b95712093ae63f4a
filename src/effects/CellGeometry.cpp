#include "CellGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel {

namespace {

using i128 = __int128;

constexpr double kBig = 1e300;

i128 FloorDiv(i128 a, i128 b) {
  i128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

GridSeeds::GridSeeds(const VoronoiSeeds& seeds, int width_, int height_)
    : width(width_),
      height(height_),
      rows(seeds.grid_rows),
      cols(seeds.grid_cols),
      cell_size(seeds.cell_size) {
  points.reserve(static_cast<std::size_t>(Count()));
  for (std::int32_t i = 0; i < rows; ++i) {
    for (std::int32_t j = 0; j < cols; ++j)
      points.push_back(seeds.points[seeds.At(i, j)]);
  }
  // Ranges of each column and row, then made monotonic (prefix maxima and suffix minima), so
  // that "every seed left of column j" is bounded by col_max_x[j - 1] whatever the seeds are.
  col_min_x.assign(static_cast<std::size_t>(cols), std::numeric_limits<std::int32_t>::max());
  col_max_x.assign(static_cast<std::size_t>(cols), std::numeric_limits<std::int32_t>::min());
  row_min_y.assign(static_cast<std::size_t>(rows), std::numeric_limits<std::int32_t>::max());
  row_max_y.assign(static_cast<std::size_t>(rows), std::numeric_limits<std::int32_t>::min());
  for (std::int32_t i = 0; i < rows; ++i) {
    for (std::int32_t j = 0; j < cols; ++j) {
      const SeedPoint& p = At(i, j);
      auto& cmin = col_min_x[static_cast<std::size_t>(j)];
      auto& cmax = col_max_x[static_cast<std::size_t>(j)];
      auto& rmin = row_min_y[static_cast<std::size_t>(i)];
      auto& rmax = row_max_y[static_cast<std::size_t>(i)];
      cmin = std::min(cmin, p.X);
      cmax = std::max(cmax, p.X);
      rmin = std::min(rmin, p.Y);
      rmax = std::max(rmax, p.Y);
    }
  }
  for (std::size_t j = 1; j < col_max_x.size(); ++j)
    col_max_x[j] = std::max(col_max_x[j], col_max_x[j - 1]);
  for (std::size_t j = col_min_x.size(); j-- > 1;)
    col_min_x[j - 1] = std::min(col_min_x[j - 1], col_min_x[j]);
  for (std::size_t i = 1; i < row_max_y.size(); ++i)
    row_max_y[i] = std::max(row_max_y[i], row_max_y[i - 1]);
  for (std::size_t i = row_min_y.size(); i-- > 1;)
    row_min_y[i - 1] = std::min(row_min_y[i - 1], row_min_y[i]);
}

double GridSeeds::DistanceOutside(double x, double y, std::int32_t i0, std::int32_t i1,
                                  std::int32_t j0, std::int32_t j1) const noexcept {
  double d = kBig;
  if (j0 > 0) d = std::min(d, x - col_max_x[static_cast<std::size_t>(j0 - 1)]);
  if (j1 < cols - 1) d = std::min(d, col_min_x[static_cast<std::size_t>(j1 + 1)] - x);
  if (i0 > 0) d = std::min(d, y - row_max_y[static_cast<std::size_t>(i0 - 1)]);
  if (i1 < rows - 1) d = std::min(d, row_min_y[static_cast<std::size_t>(i1 + 1)] - y);
  return d;
}

CellBuilder::CellBuilder(const GridSeeds& seeds) : g_(seeds) {}

const CellPolygon& CellBuilder::Cell(std::int32_t i, std::int32_t j) {
  for (std::int32_t radius = 2;; ++radius) {
    last_radius_ = radius;
    if (Clip(i, j, radius)) break;
  }
  return poly_;
}

// Clips the picture's rectangle by the borders with the seeds within `radius` grid rows and
// columns of seed (i, j). Returns true when the result is the exact region.
bool CellBuilder::Clip(std::int32_t i, std::int32_t j, std::int32_t radius) {
  const SeedPoint a = g_.At(i, j);
  const std::int64_t ox = 2 * static_cast<std::int64_t>(a.X) + 1;
  const std::int64_t oy = 2 * static_cast<std::int64_t>(a.Y) + 1;
  const std::int64_t w2 = 2 * static_cast<std::int64_t>(g_.width);
  const std::int64_t h2 = 2 * static_cast<std::int64_t>(g_.height);
  poly_.ox = ox;
  poly_.oy = oy;
  // The rectangle, relative to the seed: edges top, right, bottom, left, each leaving its vertex.
  poly_.vertices = {{-ox, -oy, 1}, {w2 - ox, -oy, 1}, {w2 - ox, h2 - oy, 1}, {-ox, h2 - oy, 1}};
  lines_ = {{0, -1, oy, -1}, {1, 0, w2 - ox, -1}, {0, 1, h2 - oy, -1}, {-1, 0, ox, -1}};

  const std::int32_t i0 = std::max(0, i - radius), i1 = std::min(g_.rows - 1, i + radius);
  const std::int32_t j0 = std::max(0, j - radius), j1 = std::min(g_.cols - 1, j + radius);
  candidates_.clear();
  for (std::int32_t r = i0; r <= i1; ++r) {
    for (std::int32_t c = j0; c <= j1; ++c) {
      if (r == i && c == j) continue;
      const SeedPoint b = g_.At(r, c);
      const std::int64_t bx = 2 * (static_cast<std::int64_t>(b.X) - a.X);
      const std::int64_t by = 2 * (static_cast<std::int64_t>(b.Y) - a.Y);
      candidates_.push_back({bx, by, bx * bx + by * by, static_cast<std::int32_t>(g_.Index(r, c))});
    }
  }
  std::sort(candidates_.begin(), candidates_.end(), [](const Candidate& p, const Candidate& q) {
    return p.norm != q.norm ? p.norm < q.norm : p.index < q.index;
  });

  // The largest squared distance of a vertex from the seed (doubled coordinates), a little
  // enlarged so that rounding cannot make it too small.
  auto reach = [&] {
    double r2 = 0;
    for (const auto& v : poly_.vertices) {
      const double x = static_cast<double>(v.x) / static_cast<double>(v.d);
      const double y = static_cast<double>(v.y) / static_cast<double>(v.d);
      r2 = std::max(r2, x * x + y * y);
    }
    return r2 * (1 + 1e-9) + 1e-6;
  };

  double r2 = reach();
  std::vector<i128> side;
  for (const Candidate& cand : candidates_) {
    if (poly_.vertices.empty()) break;
    // The border lies at |b| / 2 from the seed: beyond every vertex it cannot cut, nor can any
    // later (farther) candidate.
    if (static_cast<double>(cand.norm) / 4 > r2) break;
    // Points p (relative, doubled) on the seed's side: b . p <= |b|^2 / 2.
    const Line h{cand.bx, cand.by, static_cast<i128>(cand.norm / 2), cand.index};
    const std::size_t n = poly_.vertices.size();
    side.resize(n);
    bool any_out = false, any_in = false;
    for (std::size_t k = 0; k < n; ++k) {
      const auto& v = poly_.vertices[k];
      side[k] = h.nx * v.x + h.ny * v.y - h.c * v.d;
      any_out = any_out || side[k] > 0;
      any_in = any_in || side[k] < 0;
    }
    if (!any_out) continue;
    if (!any_in) {
      // Nothing of positive area is left.
      poly_.vertices.clear();
      lines_.clear();
      break;
    }
    auto cross = [&](const Line& l) {
      i128 det = static_cast<i128>(l.nx) * h.ny - static_cast<i128>(l.ny) * h.nx;
      i128 x = l.c * h.ny - h.c * l.ny;
      i128 y = static_cast<i128>(l.nx) * h.c - static_cast<i128>(h.nx) * l.c;
      if (det < 0) {
        det = -det;
        x = -x;
        y = -y;
      }
      return CellPolygon::Vertex{x, y, det};
    };
    next_.vertices.clear();
    next_lines_.clear();
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t k1 = k + 1 == n ? 0 : k + 1;
      const i128 sc = side[k], sn = side[k1];
      if (sc <= 0) {
        next_.vertices.push_back(poly_.vertices[k]);
        next_lines_.push_back(sc == 0 && sn > 0 ? h : lines_[k]);
        if (sc < 0 && sn > 0) {
          next_.vertices.push_back(cross(lines_[k]));
          next_lines_.push_back(h);
        }
      } else if (sn < 0) {
        next_.vertices.push_back(cross(lines_[k]));
        next_lines_.push_back(lines_[k]);
      }
    }
    std::swap(poly_.vertices, next_.vertices);
    std::swap(lines_, next_lines_);
    r2 = reach();
  }
  poly_.neighbour.resize(lines_.size());
  for (std::size_t k = 0; k < lines_.size(); ++k)
    poly_.neighbour[k] = lines_[k].neighbour;
  if (poly_.vertices.empty()) return true;  // more seeds can only take more away
  // Exact when every seed outside the neighbourhood is at least 2 rho away (rho = sqrt(r2) / 2
  // in plane units, so 2 rho = sqrt(r2)).
  const double outside = g_.DistanceOutside(a.X, a.Y, i0, i1, j0, j1);
  return outside >= kBig || (outside > 0 && outside * outside >= r2);
}

std::int64_t Thousandths(std::int64_t origin, i128 numerator, i128 d) {
  // (origin + numerator / d) / 2 in thousandths: floor((2000 (origin d + numerator) + 2 d) / 4d).
  const i128 value = static_cast<i128>(origin) * d + numerator;
  return static_cast<std::int64_t>(FloorDiv(2000 * value + 2 * d, 4 * d));
}

}  // namespace zel
