// What the parts of the Voronoi effect share inside the library: the seed plan of a picture and the
// nearest-seed pass row by row. Internal to the effects library.
#pragma once

#include <cstdint>
#include <vector>

#include "VoronoiStages.h"

namespace zel {

// Number of grid corners c * cell_size strictly below `last` (the last column or row index).
std::int32_t CornerCount(std::int32_t last, std::int32_t cell_size);

// The seed tables as MakeSeeds would make them from the picture that the noise pre-pass (AddNoise
// with range 10, three draws per pixel) leaves when the generator stands at `start`. Only the
// corners' noise is computed; the caller advances the generator past the pre-pass.
VoronoiSeeds MakeNoisySeeds(const TIEBitmap& picture, std::int32_t CellSize, std::int32_t Jitter,
                            std::uint32_t start);

// The nearest-seed pass row by row, for tables of at least two grid rows and columns: then the
// block of a pixel is always table rows cy - 1 ... cy + 1 and columns cx - 1 ... cx + 1.
class NearestSeeds {
 public:
  NearestSeeds(const VoronoiSeeds& t, int width, int height, const VoronoiMethod& method);

  // Working data of one thread: for each of the last three table rows met, the coordinates of the
  // seeds in table columns first_col + j (j = 0, 1, 2) for every pixel column. Small cells keep
  // only 16-bit forms: x - X limited to -127 ... 127 and Y - r * cell size limited to
  // -16000 ... 16000 (r the table row).
  struct Work {
    std::int32_t table_row[3] = {-1, -1, -1};
    std::vector<std::int32_t> sx[3][3], sy[3][3];  // [table row mod 3][j][x]
    std::vector<std::int16_t> rx16[3][3], sy16[3][3];
  };
  Work MakeWork() const;

  // Row y of the mosaic, 3 * width bytes; `spare` says that one more byte after them may be
  // written over.
  void Row(int y, Work& w, std::uint8_t* out, bool spare) const;

 private:
  void Candidates(std::int32_t cy, Work& w, const std::int32_t** xs, const std::int32_t** ys) const;
  void Candidates16(std::int32_t cy, Work& w, int y, const std::int16_t** rx,
                    const std::int16_t** sy, std::int16_t* yrel) const;
  void NarrowRow(int y, std::int32_t cy, Work& w, std::uint8_t* out, bool spare) const;
  void WidePixels(int y, std::int32_t cy, int x0, int x1, std::uint8_t* out) const;

  const VoronoiSeeds& t_;
  int width_;
  std::vector<std::int32_t> first_col_;
  std::vector<std::uint32_t> colors_;
  bool narrow_ = false;  // 32-bit squared distances are exact
  bool small_ = false;   // 16-bit ones are, where the nearest seed is near
};

}  // namespace zel
