// The SVG of the cells as another program draws it: librsvg renders it at the picture's size.
// Without anti-aliasing each pixel takes the cell under its centre, which must be the region of
// the nearest seed; the mosaic's raster cells (the label map) differ from that only along
// borders, by as much as the mosaic's own distance rule makes them differ. As written, with
// anti-aliasing and strokes, the inside of every cell keeps its colour and the strokes lie on
// the borders.
#include <cairo.h>
#include <gtest/gtest.h>
#include <librsvg/rsvg.h>

#include <random>
#include <sstream>
#include <string>

#include "CellsSvg.h"
#include "Random.h"
#include "ReferenceModes.h"
#include "SvgCells.h"
#include "VoronoiModes.h"

namespace zel {
namespace {

using test::CellSetting;
using test::Describe;

// The picture drawn by librsvg at w x h, as 0xAARRGGBB per pixel (premultiplied), row after row.
std::vector<std::uint32_t> Render(const std::string& svg, int w, int h) {
  std::vector<std::uint32_t> out;
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  EXPECT_NE(handle, nullptr) << (error != nullptr ? error->message : "");
  if (handle == nullptr) {
    g_clear_error(&error);
    return out;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, static_cast<double>(w), static_cast<double>(h)};
  EXPECT_TRUE(rsvg_handle_render_document(handle, cr, &viewport, &error))
      << (error != nullptr ? error->message : "");
  g_clear_error(&error);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    out.insert(out.end(), row, row + w);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  return out;
}

struct Numbered {
  CellPlan plan;
  std::vector<ref::GridPoint> grid;
  std::int32_t rows = 0, cols = 0;
};

Numbered MakeNumbered(const CellSetting& s, std::uint32_t state) {
  Numbered n;
  n.plan = test::NumberedPlan(s, state);
  n.rows = n.plan.seeds.grid_rows;
  n.cols = n.plan.seeds.grid_cols;
  for (std::int32_t i = 0; i < n.rows; ++i) {
    for (std::int32_t j = 0; j < n.cols; ++j) {
      const SeedPoint p = n.plan.seeds.points[n.plan.seeds.At(i, j)];
      n.grid.push_back(ref::GridPoint{p.X, p.Y});
    }
  }
  return n;
}

std::string Svg(const CellPlan& plan, const CellModes& modes) {
  std::ostringstream out;
  WriteCellsSvg(plan, modes, out);
  return out.str();
}

// The seed of every pixel as librsvg draws the cells' shapes alone (without the thin strokes
// against seams) and without anti-aliasing.
std::vector<std::int32_t> RenderedSeeds(const Numbered& n, const CellSetting& s) {
  std::string svg = Svg(n.plan, CellModes{});
  for (std::size_t at = svg.find(" stroke=\"#"); at != std::string::npos;
       at = svg.find(" stroke=\"#", at))
    svg.erase(at, 17);  // ' stroke="#rrggbb"'
  const std::size_t g = svg.find("<g ");
  svg.insert(g + 3, "shape-rendering=\"crispEdges\" ");
  std::vector<std::int32_t> seeds;
  for (const std::uint32_t px : Render(svg, s.w, s.h)) {
    EXPECT_EQ(px >> 24, 255u) << Describe(s) << ": a pixel not covered";
    seeds.push_back(static_cast<std::int32_t>(px & 0xFFFFFF) - 1);
  }
  return seeds;
}

TEST(CellsSvgRendered, EveryPixelTakesTheRegionOfItsNearestSeed) {
  const CellSetting settings[] = {{160, 120, 10, 50}, {160, 120, 10, 0}, {160, 120, 10, 100},
                                  {90, 70, 8, 100},   {60, 45, 3, 60},   {200, 150, 40, 80}};
  std::mt19937 rng(21);
  for (const CellSetting& s : settings) {
    const Numbered n = MakeNumbered(s, static_cast<std::uint32_t>(rng()));
    const std::vector<std::int32_t> drawn = RenderedSeeds(n, s);
    ASSERT_EQ(drawn.size(), static_cast<std::size_t>(s.w) * static_cast<std::size_t>(s.h));
    for (int y = 0; y < s.h; ++y) {
      for (int x = 0; x < s.w; ++x) {
        const std::int32_t seed = drawn[static_cast<std::size_t>(y * s.w + x)];
        if (seed == ref::NearestSeed(n.grid, x, y)) continue;
        // Only a pixel centre on a border (to the thousandth of a pixel the vertices are
        // written with) may go to the neighbour.
        EXPECT_LE(ref::BorderDistance(n.grid, x, y), 0.002)
            << Describe(s) << " at " << x << ", " << y;
      }
    }
  }
}

TEST(CellsSvgRendered, RasterCellsDifferOnlyAlongBorders) {
  // The raster follows the mosaic's rule: nine block entries that never include the grid column
  // to the left or the row above, and whole-pixel distances with the first of equal ones winning.
  // Without jitter that shifts every border by one pixel at most; at the window's default
  // settings by less than three; larger jitters and cells move pixels farther (see
  // docs/modes.md).
  const struct {
    CellSetting s;
    double bound;
  } cases[] = {{{200, 150, 10, 0}, 1.0},  {{200, 150, 8, 0}, 1.0},   {{180, 130, 23, 0}, 1.0},
               {{200, 150, 10, 50}, 3.0}, {{200, 150, 10, 25}, 3.0}, {{200, 150, 8, 50}, 3.0}};
  std::mt19937 rng(22);
  for (const auto& c : cases) {
    const CellSetting& s = c.s;
    const Numbered n = MakeNumbered(s, static_cast<std::uint32_t>(rng()));
    const std::vector<std::int32_t> drawn = RenderedSeeds(n, s);
    const std::vector<std::int32_t> raster =
        ref::RasterOwners(s.w, s.h, s.cell, n.grid, n.rows, n.cols);
    int differ = 0, within_one = 0;
    for (int y = 0; y < s.h; ++y) {
      for (int x = 0; x < s.w; ++x) {
        const auto k = static_cast<std::size_t>(y * s.w + x);
        if (drawn[k] == raster[k]) continue;
        ++differ;
        const double d = ref::BorderDistance(n.grid, x, y);
        within_one += d <= 1.0 ? 1 : 0;
        EXPECT_LE(d, c.bound) << Describe(s) << " at " << x << ", " << y;
      }
    }
    EXPECT_GT(differ, 0) << Describe(s);
    EXPECT_GE(within_one, differ * 9 / 10) << Describe(s);
  }
}

TEST(CellsSvgRendered, AsWrittenCellsKeepTheirColoursAndStrokesLieOnBorders) {
  const CellSetting s{160, 120, 12, 60};
  std::mt19937 rng(23);
  const Numbered n = MakeNumbered(s, static_cast<std::uint32_t>(rng()));
  CellModes modes;
  modes.outline_width = 4;
  modes.outline_colour = TRGB24{0, 0, 0};
  for (const bool outline : {false, true}) {
    const std::vector<std::uint32_t> drawn =
        Render(Svg(n.plan, outline ? modes : CellModes{}), s.w, s.h);
    ASSERT_EQ(drawn.size(), static_cast<std::size_t>(s.w) * static_cast<std::size_t>(s.h));
    for (int y = 0; y < s.h; ++y) {
      for (int x = 0; x < s.w; ++x) {
        const std::uint32_t px = drawn[static_cast<std::size_t>(y * s.w + x)];
        const double d = ref::BorderDistance(n.grid, x, y);
        // The stroke (the outline, or the cell's own colour against seams) also runs along the
        // picture's edge, where the raster draws none.
        const double edge =
            std::min(std::min(x + 0.5, s.w - x - 0.5), std::min(y + 0.5, s.h - y - 0.5));
        const double reach = outline ? 3.0 : 1.5;
        if (d > reach && edge > reach) {
          const std::int32_t k = ref::NearestSeed(n.grid, x, y) + 1;
          EXPECT_EQ(px, 0xFF000000u | static_cast<std::uint32_t>(k))
              << (outline ? "outlined " : "") << x << ", " << y;
        }
        if (outline && d < 1.0) {
          EXPECT_EQ(px, 0xFF000000u) << "stroke at " << x << ", " << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zel
