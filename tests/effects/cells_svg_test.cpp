// The cells as SVG: one polygon per seed, tiling the picture exactly (areas adding up to the
// picture's, every inner edge shared with the same coordinates), each the region of points nearest
// to its seed, whatever the seeds; written in pieces; refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>

#include "CellGeometry.h"
#include "CellsSvg.h"
#include "EffectError.h"
#include "Random.h"
#include "SvgCells.h"
#include "TestPictures.h"
#include "VoronoiModes.h"

namespace zel {
namespace {

using test::CellSetting;
using test::Describe;
using test::NumberedPlan;

std::int32_t SeedOf(const test::SvgPolygon& p) {
  return test::SeedOfColour(p.fill);
}

std::string Write(const CellPlan& plan, const CellModes& modes, SvgSummary* summary = nullptr) {
  std::ostringstream out;
  const SvgSummary s = WriteCellsSvg(plan, modes, out);
  if (summary != nullptr) *summary = s;
  EXPECT_EQ(static_cast<std::int64_t>(out.str().size()), s.bytes);
  return out.str();
}

// The polygon of every seed (null for a seed without one).
std::vector<const test::SvgPolygon*> BySeed(const test::SvgDocument& doc, std::int32_t seeds) {
  std::vector<const test::SvgPolygon*> by(static_cast<std::size_t>(seeds), nullptr);
  for (const auto& p : doc.polygons) {
    const std::int32_t k = SeedOf(p);
    EXPECT_TRUE(k >= 0 && k < seeds) << k;
    if (k < 0 || k >= seeds) continue;
    EXPECT_EQ(by[static_cast<std::size_t>(k)], nullptr) << "two polygons for seed " << k;
    by[static_cast<std::size_t>(k)] = &p;
  }
  return by;
}

// Checks that the polygons tile the w x h rectangle exactly; returns the number of polygons.
void ExpectTiling(const test::SvgDocument& doc, int w, int h, const std::string& where) {
  const std::int64_t W = 1000 * static_cast<std::int64_t>(w),
                     H = 1000 * static_cast<std::int64_t>(h);
  __int128 area = 0;
  // Directed edges; an inner edge must appear once each way.
  std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>, int> edges;
  for (const auto& p : doc.polygons) {
    ASSERT_GE(p.x.size(), 3u) << where;
    const __int128 a = test::TwiceArea(p);
    ASSERT_GT(a, 0) << where << ": a polygon without area or turned the other way";
    area += a;
    for (std::size_t k = 0; k < p.x.size(); ++k) {
      ASSERT_TRUE(p.x[k] >= 0 && p.x[k] <= W && p.y[k] >= 0 && p.y[k] <= H) << where;
      const std::size_t n = k + 1 == p.x.size() ? 0 : k + 1;
      ASSERT_FALSE(p.x[k] == p.x[n] && p.y[k] == p.y[n]) << where << ": a repeated vertex";
      const bool on_edge = (p.x[k] == p.x[n] && (p.x[k] == 0 || p.x[k] == W)) ||
                           (p.y[k] == p.y[n] && (p.y[k] == 0 || p.y[k] == H));
      if (!on_edge) ++edges[{p.x[k], p.y[k], p.x[n], p.y[n]}];
    }
  }
  EXPECT_TRUE(area == static_cast<__int128>(2) * W * H)
      << where << ": the areas add up to " << static_cast<double>(area) / 2e6 << " instead of "
      << static_cast<double>(w) * h;
  for (const auto& [e, n] : edges) {
    const auto [x0, y0, x1, y1] = e;
    EXPECT_EQ(n, 1) << where;
    const auto back = edges.find({x1, y1, x0, y0});
    EXPECT_TRUE(back != edges.end() && back->second == 1)
        << where << ": edge " << x0 << "," << y0 << " - " << x1 << "," << y1 << " has no twin";
  }
}

// True when (x, y) (thousandths) lies inside or on the convex polygon.
bool Inside(const test::SvgPolygon& p, double x, double y) {
  for (std::size_t k = 0; k < p.x.size(); ++k) {
    const std::size_t n = k + 1 == p.x.size() ? 0 : k + 1;
    const double cross = (static_cast<double>(p.x[n]) - p.x[k]) * (y - p.y[k]) -
                         (static_cast<double>(p.y[n]) - p.y[k]) * (x - p.x[k]);
    if (cross < 0) return false;
  }
  return true;
}

// Random points of the picture (and points on its edges) lie in the polygon of their nearest
// seed, unless they are within a thousandth of a pixel of a border.
void ExpectNearestRegions(const test::SvgDocument& doc, const std::vector<SeedPoint>& seeds, int w,
                          int h, std::uint32_t rng_seed, const std::string& where) {
  const auto by = BySeed(doc, static_cast<std::int32_t>(seeds.size()));
  std::mt19937 rng(rng_seed);
  std::uniform_real_distribution<double> ux(0, w), uy(0, h);
  for (int k = 0; k < 4000; ++k) {
    double x = ux(rng), y = uy(rng);
    if (k % 8 == 0) x = 0;
    if (k % 8 == 1) y = h;
    double best = 1e300, second = 1e300;
    std::size_t owner = 0;
    for (std::size_t s = 0; s < seeds.size(); ++s) {
      const double d = std::hypot(x - (seeds[s].X + 0.5), y - (seeds[s].Y + 0.5));
      if (d < best) {
        second = best;
        best = d;
        owner = s;
      } else {
        second = std::min(second, d);
      }
    }
    if (second - best < 2e-3) continue;
    ASSERT_NE(by[owner], nullptr) << where << ": seed " << owner << " has no polygon";
    EXPECT_TRUE(Inside(*by[owner], 1000 * x, 1000 * y))
        << where << ": " << x << ", " << y << " is not in the polygon of its nearest seed";
  }
}

std::vector<SeedPoint> GridOf(const VoronoiSeeds& s) {
  std::vector<SeedPoint> g;
  for (std::int32_t i = 0; i < s.grid_rows; ++i) {
    for (std::int32_t j = 0; j < s.grid_cols; ++j)
      g.push_back(s.points[s.At(i, j)]);
  }
  return g;
}

TEST(CellsSvg, OnePolygonPerSeedTilingThePictureExactly) {
  const CellSetting settings[] = {{120, 90, 10, 50},  {120, 90, 10, 0}, {120, 90, 10, 100},
                                  {97, 64, 8, 100},   {50, 41, 3, 70},  {23, 17, 1, 100},
                                  {300, 200, 50, 80}, {35, 12, 10, 40}, {12, 12, 10, 90},
                                  {211, 157, 13, 65}};
  std::mt19937 rng(3);
  for (const CellSetting& s : settings) {
    const CellPlan plan = NumberedPlan(s, static_cast<std::uint32_t>(rng()));
    SvgSummary summary;
    const test::SvgDocument doc = test::ParseSvgCells(Write(plan, CellModes{}, &summary));
    const std::int32_t seeds = plan.seeds.grid_rows * plan.seeds.grid_cols;
    EXPECT_EQ(doc.width, s.w);
    EXPECT_EQ(doc.height, s.h);
    EXPECT_EQ(static_cast<std::int64_t>(doc.polygons.size()), summary.polygons);
    EXPECT_EQ(summary.polygons + summary.skipped, seeds) << Describe(s);
    // Seeds inside the picture always have a region; only the largest jitters put a seed just
    // outside it, where its region can miss the picture.
    if (s.randomness <= 50) {
      EXPECT_EQ(summary.skipped, 0) << Describe(s);
    }
    BySeed(doc, seeds);
    ExpectTiling(doc, s.w, s.h, Describe(s));
    ExpectNearestRegions(doc, GridOf(plan.seeds), s.w, s.h, rng(), Describe(s));
  }
}

TEST(CellsSvg, ExactForAnySeeds) {
  // Seeds anywhere (inside the picture or a little outside, crowded or sparse, in any order in
  // the table): the neighbourhood of each cell grows until no other seed can reach it.
  std::mt19937 rng(9);
  for (int round = 0; round < 40; ++round) {
    const int w = 20 + static_cast<int>(rng() % 150), h = 20 + static_cast<int>(rng() % 150);
    CellPlan plan;
    plan.width = w;
    plan.height = h;
    VoronoiSeeds& s = plan.seeds;
    s.cell_size = 1 + static_cast<int>(rng() % 30);
    s.grid_rows = 1 + static_cast<int>(rng() % 8);
    s.grid_cols = 1 + static_cast<int>(rng() % 8);
    s.rows = s.grid_rows + 1;
    s.cols = s.grid_cols + 1;
    s.points.assign(static_cast<std::size_t>(s.rows * s.cols), SeedPoint{0, 0});
    s.colors.assign(s.points.size(), TRGB24{0, 0, 0});
    const bool crowded = round % 3 == 0;
    for (std::int32_t i = 0; i < s.grid_rows; ++i) {
      for (std::int32_t j = 0; j < s.grid_cols; ++j) {
        SeedPoint p;
        do {
          p = crowded ? SeedPoint{static_cast<int>(rng() % 12), static_cast<int>(rng() % 12)}
                      : SeedPoint{static_cast<int>(rng() % static_cast<unsigned>(w + 6)) - 3,
                                  static_cast<int>(rng() % static_cast<unsigned>(h + 6)) - 3};
        } while (std::find(s.points.begin(), s.points.begin() + s.At(i, j), p) !=
                 s.points.begin() + s.At(i, j));  // distinct seeds
        s.points[s.At(i, j)] = p;
        const std::uint32_t n = static_cast<std::uint32_t>(i * s.grid_cols + j) + 1;
        s.colors[s.At(i, j)] =
            TRGB24{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), 0};
      }
    }
    const std::string where = "round " + std::to_string(round);
    const test::SvgDocument doc = test::ParseSvgCells(Write(plan, CellModes{}));
    ExpectTiling(doc, w, h, where);
    ExpectNearestRegions(doc, GridOf(s), w, h, rng(), where);
  }
}

TEST(CellsSvg, NeighbourhoodGrowsOnlyWhereItMust) {
  // With the mosaic's own seeds two grid rows and columns around a seed always suffice at the
  // usual jitters; sparse odd seeds make some cells look farther.
  const TIEBitmap picture(400, 300);
  SetRandomSeed(1);
  const VoronoiSeeds mosaic = MakeSeeds(picture, 10, MulDiv(10, 50, 100));
  const GridSeeds grid(mosaic, 400, 300);
  CellBuilder builder(grid);
  for (std::int32_t i = 0; i < grid.rows; ++i) {
    for (std::int32_t j = 0; j < grid.cols; ++j) {
      builder.Cell(i, j);
      ASSERT_EQ(builder.LastRadius(), 2) << i << ", " << j;
    }
  }
  VoronoiSeeds odd = mosaic;
  // Empty the middle of the picture: the cells around the hole reach far.
  for (std::int32_t i = 8; i < 22; ++i) {
    for (std::int32_t j = 10; j < 30; ++j)
      odd.points[odd.At(i, j)] = SeedPoint{200 + j - 20, 150 + i - 15};
  }
  const GridSeeds sparse(odd, 400, 300);
  CellBuilder far(sparse);
  std::int32_t widest = 0;
  for (std::int32_t i = 0; i < sparse.rows; ++i) {
    for (std::int32_t j = 0; j < sparse.cols; ++j) {
      far.Cell(i, j);
      widest = std::max(widest, far.LastRadius());
    }
  }
  EXPECT_GT(widest, 3);
}

TEST(CellsSvg, OutlineStrokesEveryPolygon) {
  const CellPlan plan = NumberedPlan(CellSetting{60, 40, 10, 50}, 4);
  CellModes modes;
  modes.outline_width = 2.5;
  modes.outline_colour = TRGB24{0x56, 0x34, 0x12};
  const test::SvgDocument outlined = test::ParseSvgCells(Write(plan, modes));
  EXPECT_EQ(outlined.group, " stroke=\"#123456\" stroke-width=\"2.5\" stroke-linejoin=\"round\"");
  for (const auto& p : outlined.polygons)
    EXPECT_EQ(p.stroke, "");
  // Without an outline each cell is stroked with its own colour, thinly, against seams.
  const test::SvgDocument plain = test::ParseSvgCells(Write(plan, CellModes{}));
  EXPECT_EQ(plain.group, " stroke-width=\"1\" stroke-linejoin=\"round\"");
  EXPECT_EQ(outlined.polygons.size(), plain.polygons.size());
  for (const auto& p : plain.polygons) {
    char fill[8];
    std::snprintf(fill, sizeof fill, "#%02x%02x%02x", p.fill.R, p.fill.G, p.fill.B);
    EXPECT_EQ(p.stroke, fill);
  }
  modes.outline_width = 60;
  std::ostringstream out;
  EXPECT_THROW(WriteCellsSvg(plan, modes, out), EffectError);
  EXPECT_TRUE(out.str().empty());
}

TEST(CellsSvg, WrittenInPieces) {
  const CellPlan plan = NumberedPlan(CellSetting{1000, 800, 5, 50}, 8);  // about 32000 cells
  std::string joined;
  int pieces = 0;
  std::size_t largest = 0;
  const SvgSummary summary = WriteCellsSvg(plan, CellModes{}, [&](std::string_view piece) {
    ++pieces;
    largest = std::max(largest, piece.size());
    joined.append(piece);
  });
  EXPECT_EQ(joined, Write(plan, CellModes{}));
  EXPECT_EQ(summary.polygons, 200 * 160);
  EXPECT_GT(pieces, 5);
  EXPECT_LT(largest, std::size_t{1} << 20);
}

TEST(CellsSvg, EmptyPicturesAndRefusals) {
  for (const CellSetting& s :
       {CellSetting{0, 0, 10, 50}, CellSetting{1, 1, 10, 50}, CellSetting{30, 1, 10, 50}}) {
    const CellPlan plan = NumberedPlan(s, 1);
    const test::SvgDocument doc = test::ParseSvgCells(Write(plan, CellModes{}));
    EXPECT_EQ(doc.width, s.w);
    EXPECT_TRUE(doc.polygons.empty()) << Describe(s);
  }
  CellPlan huge;
  huge.width = CellBuilder::kMaxSide + 1;
  huge.height = 10;
  std::ostringstream out;
  EXPECT_THROW(WriteCellsSvg(huge, CellModes{}, out), EffectError);
  EXPECT_TRUE(out.str().empty());
}

}  // namespace
}  // namespace zel
