// The mosaic with the looks of CellModes.h: cell colour by mean, outlines of any width and colour,
// and the plan of the cells (seeds and colours) that the vector output draws.
#pragma once

#include <cstdint>

#include "CellModes.h"
#include "TIEBitmap.h"
#include "VoronoiStages.h"

namespace zel {

// The cells of one mosaic without its raster effects: the seed tables (the same seeds as the
// mosaic's, from the same draws) with every entry's colour, sample or mean, nudged, without the
// noise of "Add Edges". What the vector output of the cells shows.
struct CellPlan {
  VoronoiSeeds seeds;
  int width = 0, height = 0;
};

// ApplyVoronoi with the looks of `Modes`. With the default looks it is ApplyVoronoi itself. Else:
//  - the generator advances exactly as in ApplyVoronoi (past the noise draws when AddEdges is set,
//    then two draws per grid corner), so the seeds are the mosaic's seeds;
//  - with CellColour::Mean every table entry takes the rounded mean of the pixels of the picture
//    as given (before any noise) that the nearest-seed pass gives to it, or, owning none, its
//    sampled colour; with AddEdges each grid seed then gets the noise offsets that the pre-pass
//    gives its corner pixel; then the colour nudge runs on these colours;
//  - every pixel takes the colour of its entry by the mosaic's own nearest-seed rule;
//  - with AddEdges the edge overlay, or with an outline the outline (see Outline.h), then the
//    emboss (AddEmboss) and the final smoothing, as in ApplyVoronoi.
// A picture without seeds (too small for a grid corner) gets ApplyVoronoi. When `Plan` is not
// null it receives the plan of the same cells. Refuses what ApplyVoronoi refuses and what
// CheckCellModes refuses (an outline together with AddEdges, a width out of range) with
// EffectError before anything changes.
void ApplyVoronoiModes(TIEBitmap& Bitmap, std::int32_t CellSize, std::int32_t Randomness,
                       bool AddEdges, bool AddEmboss, const CellModes& Modes,
                       CellPlan* Plan = nullptr);

// The plan of the cells that ApplyVoronoiModes would make of `Picture` with these settings,
// without making the mosaic; advances the generator exactly as ApplyVoronoiModes would.
CellPlan MakeCellPlan(const TIEBitmap& Picture, std::int32_t CellSize, std::int32_t Randomness,
                      bool AddEdges, CellColour Colour);

}  // namespace zel
