// The colour of every cell: the mean of the pixels the label map gives to it, the colour nudge,
// and the noise that the "Add Edges" pre-pass gives each seed.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "LabelMap.h"
#include "TIEBitmap.h"

namespace zel {

// Exact sums of the pixels of one table entry.
struct CellSum {
  std::uint64_t b = 0, g = 0, r = 0, n = 0;
};

// Labels rows y0 ... y1 - 1 of the picture and adds every pixel to the sums of its table entry;
// hands each row's labels to `keep` (when it is set) once the row's pixels have been added, so
// that it may even write them over the picture's row. Calls done(table_row, sums) once for every
// table row that these rows reach, as soon as no later row of the range reaches it, so at most
// three table rows of sums are alive at once. A table row that rows outside the range also reach
// gets only the part of its sums from inside the range. A band needs no margin of rows for this,
// but the mean of a table row is complete only once every row that reaches it has been added:
// the rows from BlockRow(y) = table row - 2 to table row (plus the rows below the last grid
// row), at most 3 cell sizes of rows.
using LabelRowSink = std::function<void(int, const std::uint8_t*)>;
void SumCellRows(const LabelMap& map, const TIEBitmap& picture, int y0, int y1,
                 const LabelRowSink& keep,
                 const std::function<void(std::int32_t, std::vector<CellSum>&)>& done);

// The rounded mean (halves up) of the sums, per channel.
TRGB24 MeanOf(const CellSum& s) noexcept;

// The mean colour of every table entry over the whole picture (threads as the effects use them),
// and whether the entry owns any pixel; the labels of every row go to `keep` when it is set.
struct CellMeans {
  std::vector<TRGB24> mean;
  std::vector<std::uint8_t> owned;
};
CellMeans MeasureCells(const LabelMap& map, const TIEBitmap& picture, const LabelRowSink& keep);

// The colour nudge on a table of the seed tables' shape: for the grid entries from the top left,
// a right, lower and lower-right neighbour equal to the entry in all channels is raised by one
// level per channel (255 stays at 254), in place, as the mosaic nudges its sampled colours.
void NudgeColours(std::vector<TRGB24>& colours, const VoronoiSeeds& shape);

// The offsets that the noise pre-pass of "Add Edges" (three draws per pixel, R, G, B, rows from
// the top, Random(10) - 5) gives the pixel at a grid corner, when the generator stood at `start`
// before the pre-pass. Adds them to `colour`, clamped.
TRGB24 AddCornerNoise(TRGB24 colour, std::uint32_t start, int width, int gx, int gy) noexcept;

}  // namespace zel
