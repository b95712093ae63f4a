// The stages of ApplyVoronoi, exposed so that each can be examined on its own, and the choices of
// method that change how the mosaic is computed but never what it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "TIEBitmap.h"

namespace zel {

struct SeedPoint {
  std::int32_t X;
  std::int32_t Y;
  friend bool operator==(const SeedPoint&, const SeedPoint&) = default;
};

// The seed point and seed colour tables. The grid corners (j * cell size, i * cell size) fill the
// first grid_rows rows and grid_cols columns; the table has (H1 div cell size + 2) rows and
// (W1 div cell size + 2) columns, the rest being spare entries that stay at (0, 0) and start black.
struct VoronoiSeeds {
  std::int32_t cell_size = 1;
  std::int32_t grid_rows = 0;  // R
  std::int32_t grid_cols = 0;  // C
  std::int32_t rows = 0;       // table rows
  std::int32_t cols = 0;       // table columns
  std::vector<SeedPoint> points;
  std::vector<TRGB24> colors;

  std::size_t At(std::int32_t r, std::int32_t c) const {
    return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
           static_cast<std::size_t>(c);
  }
};

// How the nearest-seed pass computes squared distances. Automatic takes the narrowest width that
// is exact for the picture and its seeds: 16 bits for small cells wherever the nearest seed is
// near, 32 bits elsewhere, 64 bits when a difference of coordinates could overflow 32-bit squares.
// The others force one way everywhere; every way gives the same mosaic.
enum class DistanceWidth {
  Automatic,
  AtLeast32,  // never 16 bits
  Always64,   // 64 bits for every pixel
};

// How ApplyVoronoi and its stages compute the mosaic. The program always uses the defaults; tests
// fill in the others to check every way against the plain definition on small pictures.
struct VoronoiMethod {
  DistanceWidth distance_width = DistanceWidth::Automatic;
  // The widest run of columns the chain of steps works on at once: wider rows are made in tiles
  // of this many columns (plus the steps' margin), so that a tile's working rows stay in the
  // processor's cache however wide the picture is.
  int tile_columns = 2048;
};

// ApplyVoronoi (Effects.h) computed by the given method.
void ApplyVoronoi(TIEBitmap& Bitmap, std::int32_t CellSize, std::int32_t Randomness, bool AddEdges,
                  bool AddEmboss, const VoronoiMethod& method);

// The seed pass (two draws per grid corner, X first) and the colour nudge pass, on `source`.
VoronoiSeeds MakeSeeds(const TIEBitmap& source, std::int32_t CellSize, std::int32_t Jitter);

// The nearest-seed pass: every pixel of `bitmap` takes the colour of the nearest seed of its block.
// Leaves the picture as it is when there is no seed.
void PaintNearestSeeds(TIEBitmap& bitmap, const VoronoiSeeds& seeds,
                       const VoronoiMethod& method = {});

// The overlay proper: mask = smoothed threshold of the edges of `bitmap`, multiplied into `bitmap`.
// `mask` is refilled from `bitmap` and used as working space.
void EdgeOverlay(TIEBitmap& bitmap, TIEBitmap& mask);

}  // namespace zel
