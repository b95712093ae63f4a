// Plain, literal versions of the mosaic's looks (cell colour by mean, outlines) and of the exact
// cell geometry, written step by step from their definitions with a generator, a MulDiv and
// filters of their own: nothing of the effects library but the bitmap and the option struct.
// Slow on purpose; the library must match them byte for byte.
#pragma once

#include <cstdint>
#include <vector>

#include "CellModes.h"
#include "TIEBitmap.h"

namespace zel::ref {

// A grid seed as a point of the table's coordinates.
struct GridPoint {
  std::int64_t x, y;
};

// The mosaic with the looks of `modes`, starting with the shared generator in state `state`;
// returns the generator's state afterwards.
std::uint32_t ApplyVoronoiModes(TIEBitmap& bitmap, std::int32_t cell_size, std::int32_t randomness,
                                bool add_edges, bool add_emboss, const CellModes& modes,
                                std::uint32_t state);

// The grid seeds (R x C, row after row) that the mosaic of a width x height picture draws from
// state `state` after skipping `skip` draws.
std::vector<GridPoint> GridSeeds(int width, int height, std::int32_t cell_size,
                                 std::int32_t randomness, std::uint32_t state, std::uint64_t skip,
                                 std::int32_t* rows, std::int32_t* cols);

// For every pixel, row after row, the grid index (i * C + j) of the seed whose colour the
// mosaic's nearest-seed pass paints it with, or -1 for a spare table entry.
std::vector<std::int32_t> RasterOwners(int width, int height, std::int32_t cell_size,
                                       const std::vector<GridPoint>& seeds, std::int32_t rows,
                                       std::int32_t cols);

// The index of the grid seed nearest to the centre of pixel (x, y), the first of equally near
// ones; -1 when there is none.
std::int32_t NearestSeed(const std::vector<GridPoint>& seeds, std::int64_t x, std::int64_t y);

// The distance from the centre of pixel (x, y) to the nearest border between two seeds' regions
// (the border of its nearest seed's region, over all seeds); a very large number when there is
// only one seed.
double BorderDistance(const std::vector<GridPoint>& seeds, std::int64_t x, std::int64_t y);

}  // namespace zel::ref
