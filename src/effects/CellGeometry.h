// The exact geometry of the cells: the grid seeds as points of the plane and the Voronoi region of
// each among all of them, clipped to the picture. The outlines measure distances to these regions'
// borders and the vector output draws them.
//
// Coordinates: pixel (x, y) is the unit square [x, x + 1) x [y, y + 1) and the mosaic measures
// distances from its corner (x, y), so in the plane a seed (X, Y) of the tables stands at
// (X + 1/2, Y + 1/2) and the picture is the rectangle [0, width] x [0, height]. Only the R x C grid
// seeds count: the spare entries of the tables are working space of the raster rule, not seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VoronoiStages.h"

namespace zel {

// The grid seeds of a picture, with the range of X of every grid column and of Y of every grid
// row (the seeds of a column lie between its column's range, the columns' ranges are ordered and
// do not overlap; likewise the rows).
struct GridSeeds {
  int width = 0, height = 0;
  std::int32_t rows = 0, cols = 0;  // R and C
  std::int32_t cell_size = 1;
  std::vector<SeedPoint> points;  // rows * cols, row after row
  std::vector<std::int32_t> col_min_x, col_max_x, row_min_y, row_max_y;

  GridSeeds(const VoronoiSeeds& seeds, int width, int height);

  std::int32_t Count() const noexcept { return rows * cols; }
  std::size_t Index(std::int32_t i, std::int32_t j) const noexcept {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(cols) +
           static_cast<std::size_t>(j);
  }
  const SeedPoint& At(std::int32_t i, std::int32_t j) const noexcept { return points[Index(i, j)]; }

  // A lower bound of the distance from (x, y), in table coordinates, to every seed outside grid
  // rows i0 ... i1 and columns j0 ... j1 (a very large number when every seed is inside).
  double DistanceOutside(double x, double y, std::int32_t i0, std::int32_t i1, std::int32_t j0,
                         std::int32_t j1) const noexcept;
};

// The exact region of one seed, clipped to the picture: a convex polygon whose vertices are
// rational points. Vertex k is (x_k / d_k, y_k / d_k) in plane coordinates doubled, so that all
// the lines involved have integer coefficients; `neighbour[k]` is the grid index of the seed whose
// shared border runs from vertex k to vertex k + 1, or -1 where that side is the picture's edge.
struct CellPolygon {
  struct Vertex {
    __int128 x, y, d;  // relative to the seed: the point (ox + x / d, oy + y / d), d > 0
  };
  std::int64_t ox = 0, oy = 0;  // the seed, doubled: 2 X + 1, 2 Y + 1
  std::vector<Vertex> vertices;
  std::vector<std::int32_t> neighbour;
};

// Computes the exact regions of single seeds; keeps its working space between calls. The region
// is the seed's Voronoi region among all grid seeds, found by clipping the picture's rectangle
// with the borders of the seeds of a neighbourhood that grows until no seed outside it can reach
// the region: every point of the region lies within distance rho of the seed, so a seed farther
// than 2 rho from it is farther from every such point than the seed itself.
class CellBuilder {
 public:
  // Pictures up to kMaxSide pixels wide and high, so that the exact arithmetic cannot overflow.
  static constexpr int kMaxSide = 1 << 24;
  explicit CellBuilder(const GridSeeds& seeds);
  // The region of grid seed (i, j); empty when it does not meet the picture (possible for seeds
  // just outside the picture at the largest jitters).
  const CellPolygon& Cell(std::int32_t i, std::int32_t j);
  // The neighbourhood radius (in grid rows and columns) that the last call needed.
  std::int32_t LastRadius() const noexcept { return last_radius_; }

 private:
  bool Clip(std::int32_t i, std::int32_t j, std::int32_t radius);

  const GridSeeds& g_;
  CellPolygon poly_, next_;
  struct Line {
    std::int64_t nx, ny;
    __int128 c;
    std::int32_t neighbour;
  };
  std::vector<Line> lines_, next_lines_;
  struct Candidate {
    std::int64_t bx, by, norm;
    std::int32_t index;
  };
  std::vector<Candidate> candidates_;
  std::int32_t last_radius_ = 0;
};

// One coordinate of a vertex, origin + numerator / d in doubled plane coordinates, in plane
// coordinates rounded to the nearest thousandth of a pixel (halves up), as a count of thousandths.
// Needs a point inside the picture. The same rational point gives the same result however it was
// reached, so borders shared by two regions meet exactly.
std::int64_t Thousandths(std::int64_t origin, __int128 numerator, __int128 d);

}  // namespace zel
