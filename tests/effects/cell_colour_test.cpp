// Cell colour by mean: on a picture flat inside every cell it gives the sampled mosaic; the mean
// of a cell is the brute-force mean of the pixels the raster gives it, however the rows are split.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "CellColours.h"
#include "ForcedBands.h"
#include "Random.h"
#include "ReferenceModes.h"
#include "TestPictures.h"
#include "VoronoiModes.h"

namespace zel {
namespace {

struct Settings {
  int w, h, cell, randomness;
};

std::string Describe(const Settings& s) {
  return std::to_string(s.w) + "x" + std::to_string(s.h) + " cell " + std::to_string(s.cell) +
         " randomness " + std::to_string(s.randomness);
}

// The classes of seeds that must share a colour for the sampled mosaic to paint every cell with
// its own colour: a seed samples its grid corner, which may lie in another seed's raster cell (at
// low jitter always so in the last grid column and row, whose blocks reach back one column or
// row). Returns a class per grid seed.
std::vector<std::int32_t> CornerClasses(const std::vector<std::int32_t>& owner, int w, int cell,
                                        std::int32_t rows, std::int32_t cols) {
  std::vector<std::int32_t> parent(static_cast<std::size_t>(rows * cols));
  for (std::size_t k = 0; k < parent.size(); ++k)
    parent[k] = static_cast<std::int32_t>(k);
  auto root = [&](std::int32_t k) {
    while (parent[static_cast<std::size_t>(k)] != k)
      k = parent[static_cast<std::size_t>(k)];
    return k;
  };
  for (std::int32_t i = 0; i < rows; ++i) {
    for (std::int32_t j = 0; j < cols; ++j) {
      const std::int32_t o =
          owner[static_cast<std::size_t>(i * cell) * static_cast<std::size_t>(w) +
                static_cast<std::size_t>(j * cell)];
      if (o >= 0) parent[static_cast<std::size_t>(root(i * cols + j))] = root(o);
    }
  }
  for (std::size_t k = 0; k < parent.size(); ++k)
    parent[k] = root(static_cast<std::int32_t>(k));
  return parent;
}

TEST(CellColour, FlatCellsGiveTheSampledMosaic) {
  // Every raster cell is flat, in a colour shared by the seeds whose corners lie in each other's
  // cells (and by chance by many others, so that the nudge has work): mean and sample then give
  // the same mosaic byte for byte, with every option, "Add Edges" included (each seed's colour
  // gets the same noise in both).
  const Settings cases[] = {{120, 90, 10, 0},  {120, 90, 10, 50}, {97, 64, 8, 40},
                            {200, 77, 13, 25}, {60, 61, 20, 100}, {90, 90, 9, 75}};
  std::mt19937 rng(31);
  const TRGB24 palette[5] = {{10, 10, 10}, {200, 30, 90}, {255, 255, 255}, {0, 0, 0}, {3, 4, 5}};
  for (const Settings& s : cases) {
    const std::uint32_t state = static_cast<std::uint32_t>(rng());
    for (int options = 0; options < 4; ++options) {
      const bool edges = (options & 1) != 0, emboss = (options & 2) != 0;
      std::int32_t rows = 0, cols = 0;
      const std::vector<ref::GridPoint> seeds = ref::GridSeeds(
          s.w, s.h, s.cell, s.randomness, state,
          edges ? 3ull * static_cast<std::uint64_t>(s.w) * static_cast<std::uint64_t>(s.h) : 0,
          &rows, &cols);
      const std::vector<std::int32_t> owner =
          ref::RasterOwners(s.w, s.h, s.cell, seeds, rows, cols);
      const std::vector<std::int32_t> cls = CornerClasses(owner, s.w, s.cell, rows, cols);
      TIEBitmap picture(s.w, s.h);
      for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
          const std::int32_t o = owner[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.w) +
                                       static_cast<std::size_t>(x)];
          ASSERT_GE(o, 0) << Describe(s);  // no spare entry owns a pixel here
          const std::int32_t c = cls[static_cast<std::size_t>(o)];
          picture.Pixel(x, y) = palette[(c * 7 + c / cols) % 5];
        }
      }
      CellModes mean;
      mean.colour = CellColour::Mean;
      TIEBitmap a = picture, b = picture;
      SetRandomSeed(state);
      ApplyVoronoiModes(a, s.cell, s.randomness, edges, emboss, CellModes{});
      const std::uint32_t after = RandomState();
      SetRandomSeed(state);
      ApplyVoronoiModes(b, s.cell, s.randomness, edges, emboss, mean);
      EXPECT_EQ(RandomState(), after);
      EXPECT_TRUE(test::SamePixels(a, b)) << Describe(s) << " edges " << edges << " emboss "
                                          << emboss << ": " << test::FirstDifference(a, b);
    }
  }
}

TEST(CellColour, MeansAreTheBruteForceMeansOfTheRasterCells) {
  const Settings cases[] = {
      {150, 110, 10, 50}, {83, 120, 7, 100}, {64, 64, 30, 80}, {25, 14, 10, 30}, {300, 40, 3, 60}};
  std::mt19937 rng(4);
  for (const Settings& s : cases) {
    const TIEBitmap picture = test::RandomPicture(s.w, s.h, RowOrder::BottomUp, rng());
    const std::uint32_t state = static_cast<std::uint32_t>(rng());
    SetRandomSeed(state);
    const VoronoiSeeds seeds = MakeSeeds(picture, s.cell, MulDiv(s.cell, s.randomness, 100));
    std::int32_t rows = 0, cols = 0;
    const std::vector<ref::GridPoint> grid =
        ref::GridSeeds(s.w, s.h, s.cell, s.randomness, state, 0, &rows, &cols);
    const std::vector<std::int32_t> owner = ref::RasterOwners(s.w, s.h, s.cell, grid, rows, cols);
    const LabelMap map(seeds, s.w, s.h);
    for (const int threads : {1, 2, 5}) {
      const test::ForcedBands bands(threads);
      const CellMeans means = MeasureCells(map, picture, nullptr);
      // A few cells by brute force: every grid seed of two grid rows.
      for (const std::int32_t i : {0, rows / 2}) {
        for (std::int32_t j = 0; j < cols; ++j) {
          std::uint64_t sum[3] = {0, 0, 0}, n = 0;
          for (int y = 0; y < s.h; ++y) {
            for (int x = 0; x < s.w; ++x) {
              if (owner[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.w) +
                        static_cast<std::size_t>(x)] != i * cols + j)
                continue;
              const TRGB24 p = picture.Pixel(x, y);
              sum[0] += p.B;
              sum[1] += p.G;
              sum[2] += p.R;
              ++n;
            }
          }
          const std::size_t e = seeds.At(i, j);
          ASSERT_EQ(means.owned[e] != 0, n > 0) << Describe(s) << " cell " << i << ", " << j;
          if (n == 0) continue;
          // Rounded to nearest, halves up.
          const TRGB24 expected{static_cast<std::uint8_t>((2 * sum[0] + n) / (2 * n)),
                                static_cast<std::uint8_t>((2 * sum[1] + n) / (2 * n)),
                                static_cast<std::uint8_t>((2 * sum[2] + n) / (2 * n))};
          EXPECT_EQ(means.mean[e], expected)
              << Describe(s) << " threads " << threads << " cell " << i << ", " << j;
        }
      }
    }
  }
}

TEST(CellColour, HalvesRoundUp) {
  // Two pixels of 10 and 11 in a channel average to 10.5, which rounds to 11.
  const CellSum s{21, 1, 509, 2};
  EXPECT_EQ(MeanOf(s), (TRGB24{11, 1, 255}));
  EXPECT_EQ(MeanOf(CellSum{7, 0, 255, 3}), (TRGB24{2, 0, 85}));
}

}  // namespace
}  // namespace zel
