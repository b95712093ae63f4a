// What the parts of the Voronoi effect share inside the library: the seed plan of a picture and the
// nearest-seed pass row by row. Internal to the effects library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "VoronoiStages.h"

namespace zel {

// Number of grid corners c * cell_size strictly below `last` (the last column or row index).
std::int32_t CornerCount(std::int32_t last, std::int32_t cell_size);

// The seed table of a picture of width x height before the seed pass: sized, every entry black at
// (0, 0). The grid corners' colours go into their entries before PlaceSeeds.
VoronoiSeeds EmptySeedTable(int width, int height, std::int32_t CellSize);

// The seed pass and the nudge on a table whose grid entries hold the corner colours, drawing from
// `state`, which ends two draws per grid corner further on.
void PlaceSeeds(VoronoiSeeds& t, int width, int height, std::int32_t Jitter, std::uint32_t& state);

// The colours of the grid corners of picture row gy (colours[j] for column j * cell size) as the
// noise pre-pass (AddNoise with range 10, three draws per pixel, R, G, B, rows from the top) leaves
// them when the generator stood at `start`: only the corners' draws are computed, by jumps.
void NoisyCornerRow(const TRGB24* row, int width, int gy, const VoronoiSeeds& t,
                    std::uint32_t start, TRGB24* colours);

// ApplyVoronoi step by step on the whole picture, for pictures too small for a full block of seeds
// (fewer than two grid rows or columns).
void ApplyVoronoiWhole(TIEBitmap& Bitmap, std::int32_t CellSize, std::int32_t Jitter, bool AddEdges,
                       bool AddEmboss, const VoronoiMethod& method);

// The nearest-seed pass row by row, for tables of at least two grid rows and columns: then the
// block of a pixel is always table rows cy - 1 ... cy + 1 and columns cx - 1 ... cx + 1.
class NearestSeeds {
 public:
  NearestSeeds(const VoronoiSeeds& t, int width, int height, const VoronoiMethod& method);

  // Working data of one thread: for each of the last three table rows met, the coordinates of the
  // seeds in table columns first_col + j (j = 0, 1, 2) for every pixel column. Small cells keep
  // only 16-bit forms: x - X limited to -127 ... 127 and Y - r * cell size limited to
  // -16000 ... 16000 (r the table row).
  // Work made for columns [x_begin, x_end) computes only those.
  struct Work {
    int x_begin = 0, x_end = 0;
    std::int32_t table_row[3] = {-1, -1, -1};
    std::vector<std::int32_t> sx[3][3], sy[3][3];  // [table row mod 3][j][x]
    std::vector<std::int16_t> rx16[3][3], sy16[3][3];
  };
  Work MakeWork() const;  // every column
  Work MakeWork(int x_begin, int x_end) const;

  // Columns [w.x_begin, w.x_end) of row y of the mosaic, 3 bytes a pixel from `out`; `spare` says
  // that one more byte after them may be written over.
  void Row(int y, Work& w, std::uint8_t* out, bool spare) const;

 private:
  void Candidates(std::int32_t cy, Work& w, const std::int32_t** xs, const std::int32_t** ys) const;
  void Candidates16(std::int32_t cy, Work& w, int y, const std::int16_t** rx,
                    const std::int16_t** sy, std::int16_t* yrel) const;
  void NarrowRow(int y, std::int32_t cy, Work& w, std::uint8_t* out, bool spare) const;
  void WidePixels(int y, std::int32_t cy, int x0, int x1, int first, std::uint8_t* out) const;

  const VoronoiSeeds& t_;
  int width_;
  std::vector<std::int32_t> first_col_;
  std::vector<std::uint32_t> colors_;
  bool narrow_ = false;  // 32-bit squared distances are exact
  bool small_ = false;   // 16-bit ones are, where the nearest seed is near
};

// The final rows of the mosaic (after edges, emboss and smoothing) from a seed table of at least
// two grid rows and columns. Each call of Rows runs the chain of steps on the rows and columns it
// is asked for plus a margin, in working rows of its own, so calls may run on several threads.
class MosaicRows {
 public:
  // Final row y reads mosaic rows y - kRowsAbove ... y + kRowsBelow (limited to the picture), and
  // column x mosaic columns x - kColumnsLeft ... x + kColumnsRight.
  static constexpr int kRowsAbove = 2, kRowsBelow = 4;
  static constexpr int kColumnsLeft = 2, kColumnsRight = 4;

  MosaicRows(VoronoiSeeds table, int width, int height, bool edges, bool emboss,
             const VoronoiMethod& method);
  MosaicRows(const MosaicRows&) = delete;
  MosaicRows& operator=(const MosaicRows&) = delete;

  const VoronoiSeeds& Table() const noexcept { return table_; }

  // Rows [y0, y1) and columns [x0, x0 + n), row y0 first, `stride` bytes apart.
  void Rows(int y0, int y1, int x0, int n, std::uint8_t* out, std::ptrdiff_t stride) const;

 private:
  VoronoiSeeds table_;
  int width_, height_;
  bool edges_, emboss_;
  NearestSeeds seeds_;  // refers to table_
};

}  // namespace zel
