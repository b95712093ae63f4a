// Smooth outlines along the exact cell borders, anti-aliased from distances (no supersampling).
//
// For the centre of pixel (x, y), p, let a be the nearest grid seed (the smallest true distance;
// the first in the grid's row-major order among equally near ones). The distance from p to the
// border of a's region is the smallest distance to the border with any other seed n,
//   d = (|p - n|^2 - |p - a|^2) / (2 |a - n|),  computed as  num / (2 sqrt(L))  in double
// precision from the exact integers num = |p - n|^2 - |p - a|^2 and L = |a - n|^2. A line of width
// w centred on the borders covers the share
//   c = max(0, min(w, 1, w / 2 + 1 / 2 - d))
// of the pixel (a pixel-wide box across a straight line: all of it within w / 2 - 1/2 of a wide
// line, w of it near a line thinner than a pixel, falling off linearly to nothing at w / 2 + 1/2),
// so the alpha min(255, floor(255 c + 1/2)) is 0 farther than w / 2 + 1/2 from every border, never
// grows with the distance, and is the same everywhere along a border, at the picture's edge too.
// The picture's edge itself is no border: no line runs along it.
//
// Every pixel depends only on the seeds, so any range of rows can be computed on its own (no
// margin of rows).
#pragma once

#include <cstdint>
#include <vector>

#include "CellGeometry.h"
#include "Pixels.h"

namespace zel {

class OutlineCoverage {
 public:
  // The grid seeds must live as long as this object.
  OutlineCoverage(const GridSeeds& seeds, double width);

  // The alpha of a line of width `width` at distance `distance` from it.
  static std::uint8_t Alpha(double distance, double width) noexcept;

  struct Work {
    std::int32_t window_row = -1;
    std::vector<std::int32_t> sx, sy;  // [k * width + x]: the candidates of every column
    std::vector<std::int32_t> distances;
  };
  Work MakeWork() const;

  // The alpha of every pixel of row y (width bytes).
  void Row(int y, Work& work, std::uint8_t* alpha) const;
  // Rows y0 ... y1 - 1, one after the other.
  void Rows(int y0, int y1, std::uint8_t* alpha) const;

  // The distance d of pixel (x, y) as defined above, found without any shortcut beyond a
  // neighbourhood proven large enough; +infinity when there is only one seed.
  double Distance(int x, int y) const;

 private:
  // The window of grid columns (or rows) searched for pixel column x (or row y): first index.
  static std::int32_t WindowStart(const std::vector<double>& centres, double v, std::int32_t half,
                                  std::int32_t count);
  double SlowDistance(int x, int y, std::int32_t half) const;

  const GridSeeds& g_;
  double width_;
  double reach_;       // 2 * (w / 2 + 1 / 2) plus a margin: how far the window must reach
  std::int32_t half_;  // the window covers 2 * half columns and rows around the pixel
  std::int32_t wcols_, wrows_;
  bool narrow_ = false;  // the window's coordinates allow 32-bit arithmetic
  std::vector<double> col_centre_, row_centre_;
  std::vector<std::int32_t> col_start_;            // per pixel column
  std::vector<std::int32_t> col_near_, col_full_;  // per pixel column: bounds from it (padded)
};

// Lays the line over a row of the picture: every channel becomes
// (v * (255 - alpha) + colour * alpha + 127) div 255.
void BlendOutline(std::uint8_t* row, const std::uint8_t* alpha, int width, TRGB24 colour) noexcept;

}  // namespace zel
