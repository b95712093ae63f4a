// What the parts of the Voronoi effect share inside the library: the seed plan of a picture and the
// nearest-seed pass row by row. Internal to the effects library.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "VoronoiStages.h"

namespace zel {

// Number of grid corners c * cell_size strictly below `last` (the last column or row index).
std::int32_t CornerCount(std::int32_t last, std::int32_t cell_size);

// The seed table of a picture of width x height before the seed pass: sized, every entry black at
// (0, 0) (without points when `points` is false). The grid corners' colours go into their entries
// before PlaceSeeds or NudgeColours.
VoronoiSeeds EmptySeedTable(int width, int height, std::int32_t CellSize, bool points = true);

// The seed pass and the nudge on a table whose grid entries hold the corner colours, drawing from
// `state`, which ends two draws per grid corner further on.
void PlaceSeeds(VoronoiSeeds& t, int width, int height, std::int32_t Jitter, std::uint32_t& state);

// The nudge alone: neighbouring equal colours made different, in the order of the seed pass. The
// colours of table row r depend on the corner colours of rows 0 ... r alone.
void NudgeColours(VoronoiSeeds& t);

// Table rows [r0, r1) of `t`, whose colours are complete (nudged) and whose points need not be
// there: a slice with the points that the seed pass starting at `start` gives them, each grid
// row's draws reached by a jump. Slices are read through NearestSeeds with first_row = r0.
VoronoiSeeds SeedRows(const VoronoiSeeds& t, int width, int height, std::int32_t Jitter,
                      std::uint32_t start, std::int32_t r0, std::int32_t r1);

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
  // `t` may be a slice of the table: its rows are then the table's rows first_row ... (see
  // SeedRows), and only pixel rows whose blocks lie within them can be asked for.
  NearestSeeds(const VoronoiSeeds& t, int width, int height, const VoronoiMethod& method,
               std::int32_t first_row = 0);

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

  // The entry of table row r, column c.
  std::size_t Entry(std::int32_t r, std::int32_t c) const {
    assert(r >= first_row_ && r - first_row_ < t_.rows && c >= 0 && c < t_.cols);
    return t_.At(r - first_row_, c);
  }

  const VoronoiSeeds& t_;
  std::int32_t first_row_;
  int width_;
  std::vector<std::int32_t> first_col_;
  std::vector<std::uint32_t> colors_;
  bool narrow_ = false;  // 32-bit squared distances are exact
  bool small_ = false;   // 16-bit ones are, where the nearest seed is near
};

// How far the final rows of the mosaic (after edges, emboss and smoothing) reach: final row y
// reads mosaic rows y - kRowsAbove ... y + kRowsBelow (limited to the picture), final column x
// mosaic columns x - kColumnsLeft ... x + kColumnsRight.
struct MosaicReach {
  static constexpr int kRowsAbove = 2, kRowsBelow = 4;
  static constexpr int kColumnsLeft = 2, kColumnsRight = 4;
};

// The table rows [r0, r1) that final rows [y0, y1) (not empty, within the picture) read through the
// blocks of the mosaic rows they read, for a table of at least two grid rows.
void TableRowsRead(const VoronoiSeeds& t, int height, int y0, int y1, std::int32_t& r0,
                   std::int32_t& r1);

// Final rows [y0, y1) and columns [x0, x0 + n) of the mosaic, row y0 first, `stride` bytes apart,
// from a seed table of at least two grid rows and columns, or a slice of it from table row
// first_row that holds TableRowsRead(y0, y1). Runs the chain of steps on those rows and columns
// plus the margin in working rows of its own, so calls may run on several threads.
void MosaicRows(const VoronoiSeeds& t, std::int32_t first_row, int width, int height, bool edges,
                bool emboss, const VoronoiMethod& method, int y0, int y1, int x0, int n,
                std::uint8_t* out, std::ptrdiff_t stride);

}  // namespace zel
