// The mosaic with cell colour by mean and outlines. The steps are the building blocks of the
// looks, each a function of rows: the label map and the cell sums (CellColours.h), the outline
// coverage (Outline.h), then the stand-alone filters. With the default looks ApplyVoronoi runs.
#include "VoronoiModes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CellColours.h"
#include "CellGeometry.h"
#include "Effects.h"
#include "LabelMap.h"
#include "Outline.h"
#include "Parallel.h"
#include "Random.h"
#include "VoronoiParams.h"

namespace zel {

namespace {

// Number of grid corners c * cell_size strictly below `last` (the last column or row index).
std::int32_t CornerCount(std::int32_t last, std::int32_t cell_size) {
  if (last <= 0) return 0;
  return static_cast<std::int32_t>((static_cast<std::int64_t>(last) + cell_size - 1) / cell_size);
}

void CheckSettings(const char* who, std::int32_t CellSize, std::int32_t Randomness) {
  if (!kCellSizeParam.Accepts(CellSize)) {
    throw EffectError(
        std::string(who) + ": the cell size must be " + std::to_string(kCellSizeParam.limit_min) +
        " ... " + std::to_string(kCellSizeParam.limit_max) + ", got " + std::to_string(CellSize));
  }
  if (!kRandomnessParam.Accepts(Randomness)) {
    throw EffectError(std::string(who) + ": the randomness must be " +
                      std::to_string(kRandomnessParam.limit_min) + " ... " +
                      std::to_string(kRandomnessParam.limit_max) + ", got " +
                      std::to_string(Randomness));
  }
}

struct Colours {
  std::vector<TRGB24> plan;    // without noise
  std::vector<TRGB24> raster;  // what the pixels are painted with
};

// The colours of the table entries. `seeds` holds the sampled colours, nudged. The labels of
// every row go to `keep` (see MeasureCells) with mean colours.
Colours CellColoursOf(const TIEBitmap& picture, const VoronoiSeeds& seeds, const LabelMap& map,
                      CellColour colour, bool noise, std::uint32_t noise_start,
                      const LabelRowSink& keep) {
  Colours out;
  if (colour == CellColour::Sample) {
    // Sampled colours get the noise before the nudge; a sampled mosaic with noise is made by
    // ApplyVoronoi, so here there is none.
    out.plan = seeds.colors;
    out.raster = seeds.colors;
    return out;
  }
  // Grid seeds that own no pixel keep their sampled colour (read first: `keep` may write over
  // the picture).
  std::vector<TRGB24> base(seeds.colors.size(), TRGB24{0, 0, 0});
  for (std::int32_t i = 0; i < seeds.grid_rows; ++i) {
    for (std::int32_t j = 0; j < seeds.grid_cols; ++j)
      base[seeds.At(i, j)] = picture.Row(i * seeds.cell_size)[j * seeds.cell_size];
  }
  const CellMeans means = MeasureCells(map, picture, keep);
  for (std::size_t e = 0; e < base.size(); ++e) {
    if (means.owned[e]) base[e] = means.mean[e];
  }
  out.plan = base;
  NudgeColours(out.plan, seeds);
  if (!noise) {
    out.raster = out.plan;
    return out;
  }
  out.raster = std::move(base);
  for (std::int32_t i = 0; i < seeds.grid_rows; ++i) {
    for (std::int32_t j = 0; j < seeds.grid_cols; ++j) {
      TRGB24& c = out.raster[seeds.At(i, j)];
      c = AddCornerNoise(c, noise_start, picture.Width(), j * seeds.cell_size, i * seeds.cell_size);
    }
  }
  NudgeColours(out.raster, seeds);
  return out;
}

// Paints every pixel with the colour of its entry and lays the outline over it. With
// `labels_in_place` the first width bytes of every row hold the row's labels already.
void PaintCells(TIEBitmap& bitmap, const LabelMap& map, const std::vector<TRGB24>& colours,
                bool labels_in_place, const OutlineCoverage* outline, TRGB24 outline_colour) {
  const int w = bitmap.Width(), h = bitmap.Height();
  const auto cols = static_cast<std::int32_t>(map.Seeds().cols);
  std::int32_t offset[9];
  for (int k = 0; k < 9; ++k)
    offset[k] = (k / 3) * cols + k % 3;
  RunBands(h, BandCount(static_cast<std::int64_t>(w) * h, h), [&](int y0, int y1) {
    LabelMap::Work work = map.MakeWork();
    OutlineCoverage::Work outline_work =
        outline != nullptr ? outline->MakeWork() : OutlineCoverage::Work{};
    std::vector<std::uint8_t> lab(static_cast<std::size_t>(w));
    std::vector<std::uint8_t> alpha(outline != nullptr ? static_cast<std::size_t>(w) : 0);
    for (int y = y0; y < y1; ++y) {
      if (labels_in_place) {
        std::memcpy(lab.data(), bitmap.Scanline(y), lab.size());
      } else {
        map.Row(y, work, lab.data());
      }
      const TRGB24* base = colours.data() + static_cast<std::size_t>(map.BlockRow(y)) *
                                                static_cast<std::size_t>(cols);
      TRGB24* out = bitmap.Row(y);
      for (int x = 0; x < w; ++x)
        out[x] = base[offset[lab[static_cast<std::size_t>(x)]] + map.BlockCol(x)];
      if (outline != nullptr) {
        outline->Row(y, outline_work, alpha.data());
        BlendOutline(reinterpret_cast<std::uint8_t*>(out), alpha.data(), w, outline_colour);
      }
    }
  });
}

}  // namespace

CellPlan MakeCellPlan(const TIEBitmap& Picture, std::int32_t CellSize, std::int32_t Randomness,
                      bool AddEdges, CellColour Colour) {
  CheckSettings("MakeCellPlan", CellSize, Randomness);
  const std::int32_t jitter = MulDiv(CellSize, Randomness, 100);
  const int w = Picture.Width(), h = Picture.Height();
  if (AddEdges) SkipRandom(3 * static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h));
  CellPlan plan;
  plan.seeds = MakeSeeds(Picture, CellSize, jitter);
  plan.width = w;
  plan.height = h;
  if (Colour == CellColour::Mean) {
    const LabelMap map(plan.seeds, w, h);
    if (map.HasSeeds())
      plan.seeds.colors = CellColoursOf(Picture, plan.seeds, map, Colour, false, 0, nullptr).plan;
  }
  return plan;
}

void ApplyVoronoiModes(TIEBitmap& Bitmap, std::int32_t CellSize, std::int32_t Randomness,
                       bool AddEdges, bool AddEmboss, const CellModes& Modes, CellPlan* Plan) {
  CheckSettings("ApplyVoronoiModes", CellSize, Randomness);
  if (const std::string why = CheckCellModes(Modes, AddEdges); !why.empty()) {
    throw EffectError("ApplyVoronoiModes: " + why);
  }
  const int w = Bitmap.Width(), h = Bitmap.Height();
  const bool seedless = CornerCount(w - 1, CellSize) == 0 || CornerCount(h - 1, CellSize) == 0;
  if (Modes.IsDefault() || seedless) {
    if (Plan != nullptr) {
      const std::uint32_t start = RandomState();
      *Plan = MakeCellPlan(Bitmap, CellSize, Randomness, AddEdges, Modes.colour);
      SetRandomSeed(start);
    }
    ApplyVoronoi(Bitmap, CellSize, Randomness, AddEdges, AddEmboss);
    return;
  }

  const std::int32_t jitter = MulDiv(CellSize, Randomness, 100);
  const std::uint32_t noise_start = RandomState();
  if (AddEdges) SkipRandom(3 * static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h));
  VoronoiSeeds seeds = MakeSeeds(Bitmap, CellSize, jitter);
  const LabelMap map(seeds, w, h);
  // With mean colours the labels made for the sums are kept in the picture's own rows, which
  // are not needed once they have been added up.
  const bool mean = Modes.colour == CellColour::Mean;
  const LabelRowSink keep = [&Bitmap, w](int y, const std::uint8_t* labels) {
    std::memcpy(Bitmap.Scanline(y), labels, static_cast<std::size_t>(w));
  };
  Colours colours = CellColoursOf(Bitmap, seeds, map, Modes.colour, AddEdges, noise_start,
                                  mean ? keep : LabelRowSink{});
  if (Modes.HasOutline()) {
    const GridSeeds grid(seeds, w, h);
    const OutlineCoverage outline(grid, Modes.outline_width);
    PaintCells(Bitmap, map, colours.raster, mean, &outline, Modes.outline_colour);
  } else {
    PaintCells(Bitmap, map, colours.raster, mean, nullptr, TRGB24{0, 0, 0});
  }
  if (Plan != nullptr) {
    seeds.colors = std::move(colours.plan);
    Plan->seeds = std::move(seeds);
    Plan->width = w;
    Plan->height = h;
  }
  if (AddEdges) {
    TIEBitmap mask;
    EdgeOverlay(Bitmap, mask);
  }
  if (AddEmboss) Convolve(Bitmap, EmbossKernel, 0);
  Convolve(Bitmap, SmoothKernel, 0);
}

}  // namespace zel
