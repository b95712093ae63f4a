// Outlines: the coverage follows the exact distance to the nearest cell border (found by brute
// force over all seeds here), so it changes only within the line's reach of a border, a thin line
// stays inside a wide one, the picture's edge gets no line, and the mosaic changes only there.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "CellGeometry.h"
#include "Effects.h"
#include "Outline.h"
#include "Random.h"
#include "ReferenceModes.h"
#include "TestPictures.h"
#include "VoronoiModes.h"

namespace zel {
namespace {

struct Setting {
  int w, h, cell, randomness;
};

std::string Describe(const Setting& s, double width) {
  return std::to_string(s.w) + "x" + std::to_string(s.h) + " cell " + std::to_string(s.cell) +
         " randomness " + std::to_string(s.randomness) + " width " + std::to_string(width);
}

struct Layout {
  VoronoiSeeds seeds;
  std::vector<ref::GridPoint> grid;  // the same grid seeds, for the brute-force distances
};

Layout MakeLayout(const Setting& s, std::uint32_t state) {
  Layout l;
  const TIEBitmap picture(s.w, s.h);
  SetRandomSeed(state);
  l.seeds = MakeSeeds(picture, s.cell, MulDiv(s.cell, s.randomness, 100));
  for (std::int32_t i = 0; i < l.seeds.grid_rows; ++i) {
    for (std::int32_t j = 0; j < l.seeds.grid_cols; ++j) {
      const SeedPoint p = l.seeds.points[l.seeds.At(i, j)];
      l.grid.push_back(ref::GridPoint{p.X, p.Y});
    }
  }
  return l;
}

std::vector<std::uint8_t> Coverage(const Layout& l, const Setting& s, double width) {
  const GridSeeds grid(l.seeds, s.w, s.h);
  const OutlineCoverage coverage(grid, width);
  std::vector<std::uint8_t> alpha(static_cast<std::size_t>(s.w) * static_cast<std::size_t>(s.h));
  coverage.Rows(0, s.h, alpha.data());
  return alpha;
}

TEST(Outline, CoverageFollowsTheDistanceToTheNearestBorder) {
  // Cells from 1 to 40 pixels, every jitter, widths from thinner than a pixel to wider than the
  // cells, where the neighbourhood searched for each pixel has to grow.
  const Setting settings[] = {{90, 70, 10, 50},   {90, 70, 10, 0}, {90, 70, 10, 100},
                              {64, 50, 8, 100},   {40, 33, 3, 70}, {30, 20, 1, 100},
                              {150, 120, 40, 90}, {45, 12, 10, 60}};
  std::mt19937 rng(17);
  for (const Setting& s : settings) {
    const Layout l = MakeLayout(s, static_cast<std::uint32_t>(rng()));
    for (const double width : {0.5, 1.0, 2.0, 3.7, 12.0, 50.0}) {
      const std::vector<std::uint8_t> alpha = Coverage(l, s, width);
      for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
          const double d = ref::BorderDistance(l.grid, x, y);
          const std::uint8_t a = alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.w) +
                                       static_cast<std::size_t>(x)];
          ASSERT_EQ(a, OutlineCoverage::Alpha(d, width))
              << Describe(s, width) << " at " << x << ", " << y << " distance " << d;
          // Nothing beyond the line's reach; all of the pixel well inside a line a pixel wide
          // or more.
          if (d >= width / 2 + 0.5) {
            ASSERT_EQ(a, 0) << Describe(s, width);
          }
          if (width >= 1 && d <= width / 2 - 0.5) {
            ASSERT_EQ(a, 255) << Describe(s, width);
          }
        }
      }
    }
  }
}

TEST(Outline, AlphaOfADistance) {
  const struct {
    double d, width;
    int alpha;
  } cases[] = {
      {0, 0.5, 128}, {0.25, 0.5, 128}, {0.5, 0.5, 64},  {0.75, 0.5, 0},  {0, 1, 255},
      {0.5, 1, 128}, {1, 1, 0},        {0, 3, 255},     {1, 3, 255},     {1.5, 3, 128},
      {1.9, 3, 26},  {2, 3, 0},        {24.5, 50, 255}, {25.25, 50, 64}, {30, 50, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OutlineCoverage::Alpha(c.d, c.width), c.alpha) << c.d << " " << c.width;
}

TEST(Outline, ThinLineStaysInsideAWideOne) {
  const Setting s{120, 90, 10, 60};
  const Layout l = MakeLayout(s, 5);
  const std::vector<std::uint8_t> thin = Coverage(l, s, 0.5), wide = Coverage(l, s, 3);
  std::size_t thin_pixels = 0, wide_pixels = 0;
  for (std::size_t k = 0; k < thin.size(); ++k) {
    ASSERT_LE(thin[k], wide[k]) << k;
    ASSERT_LE(thin[k], 128) << k;  // half a pixel wide covers at most half of any pixel
    thin_pixels += thin[k] > 0;
    wide_pixels += wide[k] > 0;
  }
  EXPECT_GT(thin_pixels, 0u);
  EXPECT_LT(2 * thin_pixels, wide_pixels);
}

TEST(Outline, NoLineAlongThePicturesEdge) {
  // Two seeds side by side: one border, running from top to bottom. Pixels along the edges of the
  // picture away from it get nothing; along it the line is as wide at the edge as in the middle.
  const Setting s{15, 8, 10, 0};  // corners at x = 0 and 10, y = 0: one grid row, two columns
  const Layout l = MakeLayout(s, 1);
  ASSERT_EQ(l.grid.size(), 2u);
  const std::vector<std::uint8_t> alpha = Coverage(l, s, 2);
  for (int y = 0; y < s.h; ++y) {
    for (int x = 0; x < s.w; ++x) {
      const std::uint8_t a = alpha[static_cast<std::size_t>(y * s.w + x)];
      EXPECT_EQ(a, alpha[static_cast<std::size_t>(x)]) << x << ", " << y;  // same in every row
      if (x <= 6 || x >= 12) {
        EXPECT_EQ(a, 0) << x << ", " << y;
      }
    }
  }
  // One seed: no border at all.
  const Setting one{9, 9, 10, 50};
  const Layout single = MakeLayout(one, 1);
  ASSERT_EQ(single.grid.size(), 1u);
  for (const std::uint8_t a : Coverage(single, one, 10))
    EXPECT_EQ(a, 0);
}

TEST(Outline, BlendMixesTheLineColourIn) {
  const struct {
    std::uint8_t alpha, value, colour, result;
  } cases[] = {{0, 200, 0, 200},   {255, 200, 0, 0},     {255, 7, 250, 250},
               {128, 200, 0, 100}, {128, 0, 255, 128},   {64, 255, 255, 255},
               {1, 100, 0, 100},   {254, 100, 200, 200}, {100, 10, 20, 14}};
  for (const auto& c : cases) {
    std::uint8_t px[3] = {c.value, c.value, c.value};
    BlendOutline(px, &c.alpha, 1, TRGB24{c.colour, c.colour, c.colour});
    EXPECT_EQ(px[0], c.result) << int(c.alpha) << " " << int(c.value) << " " << int(c.colour);
    EXPECT_EQ(px[1], c.result);
    EXPECT_EQ(px[2], c.result);
  }
  // Channels separately.
  std::uint8_t px[3] = {0, 100, 200};
  const std::uint8_t a = 255;
  BlendOutline(px, &a, 1, TRGB24{1, 2, 3});
  EXPECT_EQ(px[0], 1);
  EXPECT_EQ(px[1], 2);
  EXPECT_EQ(px[2], 3);
}

TEST(Outline, TheMosaicChangesOnlyNearBorders) {
  // With and without the outline, the same mosaic except within the line's reach of a border,
  // plus one pixel for the final smoothing (which reads the pixel to the right and below).
  const Setting s{100, 80, 12, 50};
  const TIEBitmap src = test::PhotoLikePicture(s.w, s.h, RowOrder::BottomUp, 8);
  const Layout l = MakeLayout(s, 6);
  for (const double width : {0.5, 2.0, 6.0}) {
    CellModes modes;
    modes.outline_width = width;
    modes.outline_colour = TRGB24{0, 0, 255};
    TIEBitmap plain = src, outlined = src;
    SetRandomSeed(6);
    ApplyVoronoi(plain, s.cell, s.randomness, false, false);
    SetRandomSeed(6);
    ApplyVoronoiModes(outlined, s.cell, s.randomness, false, false, modes);
    int changed = 0;
    for (int y = 0; y < s.h; ++y) {
      for (int x = 0; x < s.w; ++x) {
        if (plain.Pixel(x, y) == outlined.Pixel(x, y)) continue;
        ++changed;
        double d = 1e300;
        for (int dy = 0; dy <= 1; ++dy) {
          for (int dx = 0; dx <= 1; ++dx)
            d = std::min(d, ref::BorderDistance(l.grid, std::min(x + dx, s.w - 1),
                                                std::min(y + dy, s.h - 1)));
        }
        EXPECT_LT(d, width / 2 + 0.5) << width << " at " << x << ", " << y;
      }
    }
    EXPECT_GT(changed, 0) << width;
  }
}

}  // namespace
}  // namespace zel
