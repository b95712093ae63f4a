// The cells as vector shapes: an SVG 1.1 document of the picture's size with one closed polygon
// per grid seed, the seed's exact Voronoi region among all grid seeds clipped to the picture,
// filled with the cell's colour and, with an outline, stroked with its width and colour (round
// joins, so that the stroke covers what the raster outline covers); without an outline stroked
// with its own colour a pixel wide, so that no seam shows where two cells meet. Coordinates are
// rounded to thousandths of a pixel from the exact rational vertices, so a border shared by two
// cells has the same coordinates in both. Written as it is made, a few thousand cells at a time, so
// the document never has to be held whole.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string_view>

#include "CellModes.h"
#include "VoronoiModes.h"

namespace zel {

struct SvgSummary {
  std::int64_t polygons = 0;  // cells written
  std::int64_t skipped = 0;   // grid seeds whose region does not meet the picture
  std::int64_t bytes = 0;
};

// Writes the SVG of the plan's cells, with the outline of `modes` (none when it has none), to
// `sink` in pieces of at most a few hundred kilobytes. Refuses pictures wider or higher than
// CellBuilder::kMaxSide with EffectError before writing anything. Exceptions thrown by `sink` end
// the writing and reach the caller.
SvgSummary WriteCellsSvg(const CellPlan& plan, const CellModes& modes,
                         const std::function<void(std::string_view)>& sink);

// The same to a stream (which reports its own failures through its state).
SvgSummary WriteCellsSvg(const CellPlan& plan, const CellModes& modes, std::ostream& out);

}  // namespace zel
