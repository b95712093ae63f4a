// The stages of ApplyVoronoi, exposed so that each can be examined on its own.
#pragma once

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

// The seed pass (two draws per grid corner, X first) and the colour nudge pass, on `source`.
VoronoiSeeds MakeSeeds(const TIEBitmap& source, std::int32_t CellSize, std::int32_t Jitter);

// The nearest-seed pass: every pixel of `bitmap` takes the colour of the nearest seed of its block.
// Leaves the picture as it is when there is no seed.
void PaintNearestSeeds(TIEBitmap& bitmap, const VoronoiSeeds& seeds);

// Testing aid: the nearest-seed pass uses 32-bit squared distances wherever no difference of
// coordinates can overflow them, else 64-bit ones; with `force` set it always takes the 64-bit way.
void ForceWideDistances(bool force) noexcept;
// Likewise for every width: small cells normally use 16 bits where the nearest seed is near, 32
// bits elsewhere. ForceDistanceWidth(32) keeps them at 32 bits, 64 forces 64 bits, 0 restores
// the normal choice.
void ForceDistanceWidth(int bits) noexcept;

// The overlay proper: mask = smoothed threshold of the edges of `bitmap`, multiplied into `bitmap`.
// `mask` is refilled from `bitmap` and used as working space.
void EdgeOverlay(TIEBitmap& bitmap, TIEBitmap& mask);

}  // namespace zel
