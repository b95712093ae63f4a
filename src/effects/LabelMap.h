// Which seed owns each pixel, by the mosaic's own nearest-seed rule: the nine table entries of the
// pixel's block, whole-pixel (truncated) distances, the first of equally near entries in scan
// order, the block's centre when none is nearer than 9999. The mean colour, the outlines and the
// vector cells all start from this map; painting the seed colours through it gives the mosaic.
//
// A label is one byte per pixel: the winner's place in the pixel's block, (row offset) * 3 +
// (column offset), 0 ... 8. Entry() turns it into the index of the seed table entry. Labels are
// computed for any range of rows on its own (no margin: each pixel depends only on the seeds), so
// a band of rows can be labelled by itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "VoronoiStages.h"

namespace zel {

class LabelMap {
 public:
  // For a picture of width x height pixels and the seed tables made for it. The tables must live
  // as long as the map.
  LabelMap(const VoronoiSeeds& seeds, int width, int height);

  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  const VoronoiSeeds& Seeds() const noexcept { return t_; }
  // False when the picture has no seed: the nearest-seed pass then leaves every pixel as it is,
  // and there are no labels.
  bool HasSeeds() const noexcept { return t_.grid_rows > 0 && t_.grid_cols > 0; }

  // First table row and column of the block of pixel row y and pixel column x.
  std::int32_t BlockRow(int y) const noexcept;
  std::int32_t BlockCol(int x) const noexcept { return first_col_[static_cast<std::size_t>(x)]; }
  // The seed table entry of label `label` at pixel (x, y).
  std::size_t Entry(int x, int y, std::uint8_t label) const noexcept {
    return t_.At(BlockRow(y) + label / 3, BlockCol(x) + label % 3);
  }

  // Working space of one thread.
  struct Work {
    std::int32_t block_row = -1;
    std::vector<std::int32_t> sx, sy;      // [k * width + x]: the nine candidates of every column
    std::vector<std::int16_t> rx16, sy16;  // the same as small differences (see LabelMap.cpp)
    std::vector<std::int32_t> row_x;       // the block rows' seeds
    std::vector<std::int16_t> row_y;
  };
  Work MakeWork() const;

  // The labels of row y (Width() bytes). Needs HasSeeds().
  void Row(int y, Work& work, std::uint8_t* out) const;
  // The labels of rows y0 ... y1 - 1, one row after the other (Width() bytes each).
  void Rows(int y0, int y1, std::uint8_t* out) const;

 private:
  void ClippedRow(int y, std::uint8_t* out) const;
  void WidePixels(int y, int x0, int x1, std::uint8_t* out) const;
  std::uint8_t Label64(int x, int y, std::int32_t r0, std::int32_t r1, std::int32_t c0,
                       std::int32_t c1, std::uint8_t centre) const;

  const VoronoiSeeds& t_;
  int width_, height_;
  bool full_blocks_ = false;  // at least two grid rows and columns: every block has nine entries
  bool narrow_ = false;       // squared distances fit 32 bits
  bool small_ = false;        // and the cells are small enough for 16-bit differences nearby
  std::vector<std::int32_t> first_col_;
};

}  // namespace zel
