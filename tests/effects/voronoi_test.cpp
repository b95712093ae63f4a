/*
 * Tests the Voronoi mosaic effect stage by stage and then as a whole. MakeSeeds is checked for the
 * size of its grid and table, the range of the jitter, how many random draws it uses, and how it
 * takes corner colours and nudges equal ones apart. PaintNearestSeeds is checked for which seeds a
 * pixel may choose and how it breaks ties. ApplyVoronoi is compared with the reference
 * implementation across sizes, options, row orders and seeds. Tests that draw random numbers first
 * fix the shared generator with SetRandomSeed, so pixels and generator state can be compared.
 */
#include <gtest/gtest.h>

#include <set>

#include "Effects.h"
#include "Random.h"
#include "ReferenceEffects.h"
#include "TestPictures.h"
#include "VoronoiParams.h"
#include "VoronoiStages.h"

namespace zel {
namespace {

// Makes a colour with three equal channels, cut to a byte, so callers pass 0 ... 255.
TRGB24 Grey(int v) {
  return TRGB24{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v),
                static_cast<std::uint8_t>(v)};
}

// The cases fix how many corners fit and how big the table is around them. A width of 100 with
// cell 10 has corners at 0 ... 90, giving 10 grid columns and 11 table columns. The table still
// has two columns when there is no corner at all.
TEST(VoronoiSeeds, GridAndTableShapes) {
  const struct {
    int w, h, cell;
    int grid_cols, grid_rows, table_cols, table_rows;
  } cases[] = {
      {100, 60, 10, 10, 6, 11, 7},  // corners at x = 0 ... 90, y = 0 ... 50
      {101, 61, 10, 10, 6, 12, 8},  // no corner on the last column or row; a second spare
      {20, 20, 10, 2, 2, 3, 3},    {11, 11, 10, 1, 1, 3, 3}, {2, 2, 10, 1, 1, 2, 2},
      {1, 1, 10, 0, 0, 2, 2},      {0, 0, 10, 0, 0, 2, 2},   {52, 52, 50, 2, 2, 3, 3},
  };
  for (const auto& c : cases) {
    const TIEBitmap b(c.w, c.h);
    // Randomness 0 gives no jitter, so only the picture size and the cell decide the counts.
    const VoronoiSeeds s = MakeSeeds(b, c.cell, 0);
    EXPECT_EQ(s.grid_cols, c.grid_cols) << c.w << "x" << c.h;
    EXPECT_EQ(s.grid_rows, c.grid_rows) << c.w << "x" << c.h;
    EXPECT_EQ(s.cols, c.table_cols) << c.w << "x" << c.h;
    EXPECT_EQ(s.rows, c.table_rows) << c.w << "x" << c.h;
  }
}

// With cell 10 and no jitter, each seed is its corner plus 6, clamped to the last pixel. Column 9
// (gx = 90) gives 96, which becomes 94, and row 4 gives 46, which is exactly the last row.
TEST(VoronoiSeeds, NoJitterPutsEverySeedBelowRightOfTheCellCentreAndStillDraws) {
  const TIEBitmap b(95, 47);
  SetRandomSeed(1);
  const VoronoiSeeds s = MakeSeeds(b, 10, 0);
  // Even without jitter, MakeSeeds takes two draws per grid corner. Replaying that many draws from
  // the same seed must reach the same generator state.
  const std::uint32_t after = RandomState();
  SetRandomSeed(1);
  SkipRandom(2ull * static_cast<unsigned>(s.grid_rows * s.grid_cols));
  EXPECT_EQ(after, RandomState());
  for (int i = 0; i < s.grid_rows; ++i) {
    for (int j = 0; j < s.grid_cols; ++j) {
      EXPECT_EQ(s.points[s.At(i, j)],
                (SeedPoint{std::min(j * 10 + 6, 94), std::min(i * 10 + 6, 46)}));
    }
  }
  // Spare entries stay at (0, 0).
  EXPECT_EQ(s.points[s.At(0, s.grid_cols)], (SeedPoint{0, 0}));
  EXPECT_EQ(s.points[s.At(s.grid_rows, 0)], (SeedPoint{0, 0}));
}

TEST(VoronoiSeeds, JitterRangeAndUpperBound) {
  // Cell 8, randomness 100: J = 8, Half = 4, so X lies in gx - 2 ... gx + 5 and may be negative.
  const TIEBitmap big(400, 400);
  SetRandomSeed(42);
  // MulDiv(8, 100, 100) = 8 is the jitter span for cell 8 at randomness 100.
  const VoronoiSeeds s = MakeSeeds(big, 8, MulDiv(8, 100, 100));
  int lo = 100, hi = -100;
  for (int i = 0; i < s.grid_rows; ++i) {
    for (int j = 0; j < s.grid_cols - 1; ++j) {
      const int off = s.points[s.At(i, j)].X - j * 8;
      lo = std::min(lo, off);
      hi = std::max(hi, off);
    }
  }
  // With 50 × 50 draws, both ends of the range show up, and nothing falls outside it.
  EXPECT_EQ(lo, -2);
  EXPECT_EQ(hi, 5);
  // Width 95, cell 10, randomness 50: the last corner is gx = 90, its X drawn in 92 ... 96 and
  // pulled back to 94.
  const TIEBitmap narrow(95, 300);
  SetRandomSeed(9);
  // MulDiv(10, 50, 100) = 5 is the jitter span.
  const VoronoiSeeds n = MakeSeeds(narrow, 10, MulDiv(10, 50, 100));
  std::set<int> last_x;
  for (int i = 0; i < n.grid_rows; ++i)
    last_x.insert(n.points[n.At(i, n.grid_cols - 1)].X);
  // 92 and 93 appear as drawn, and every larger draw collapses onto 94.
  EXPECT_EQ(last_x, (std::set<int>{92, 93, 94}));
}

// Colours are sampled at the grid corner (j*cell, i*cell), not at the jittered seed position.
TEST(VoronoiSeeds, ColoursComeFromTheCornerPixel) {
  const TIEBitmap b = test::RandomPicture(57, 33, RowOrder::BottomUp, 3);
  const VoronoiSeeds s = MakeSeeds(b, 8, 4);
  // Random pixels: no two neighbours are equal, so the nudge changes nothing.
  for (int i = 0; i < s.grid_rows; ++i) {
    for (int j = 0; j < s.grid_cols; ++j)
      EXPECT_EQ(s.colors[s.At(i, j)], b.Pixel(j * 8, i * 8));
  }
}

// On a flat picture each corner equals its left neighbour, so every channel is nudged by 1. The
// nudge is +1, or −1 where the channel is 255, which is why (10, 0, 255) becomes (11, 1, 254).
TEST(VoronoiSeeds, NudgeOnFlatPictures) {
  const struct {
    TRGB24 colour;
    TRGB24 right_neighbour;
  } cases[] = {
      {Grey(10), Grey(11)}, {Grey(255), Grey(254)}, {TRGB24{10, 0, 255}, TRGB24{11, 1, 254}}};
  for (const auto& c : cases) {
    const TIEBitmap b = test::FlatPicture(41, 31, RowOrder::TopDown, c.colour);
    const VoronoiSeeds s = MakeSeeds(b, 10, 5);
    EXPECT_EQ(s.colors[s.At(0, 1)], c.right_neighbour);
  }
  // Channels 1 ... 253: colour [i][j] = colour + (i mod 2) + (j mod 2); spare entries stay black.
  const TIEBitmap b = test::FlatPicture(41, 31, RowOrder::TopDown, Grey(10));
  const VoronoiSeeds s = MakeSeeds(b, 10, 5);
  for (int i = 0; i < s.grid_rows; ++i) {
    for (int j = 0; j < s.grid_cols; ++j)
      EXPECT_EQ(s.colors[s.At(i, j)], Grey(10 + i % 2 + j % 2)) << i << "," << j;
  }
  // Spare entries keep the black they start with, and the nudge never reaches them.
  EXPECT_EQ(s.colors[s.At(0, s.grid_cols)], Grey(0));
  EXPECT_EQ(s.colors[s.At(s.grid_rows, s.grid_cols)], Grey(0));
}

// In case one, b equals a and becomes 11, and then c is compared with 11 and stays 10. In case
// two, b differs from a, and c equals b (11) and becomes 12.
TEST(VoronoiSeeds, NudgeComparesWithAlreadyNudgedValues) {
  // Three corners side by side in grid row 0, all other neighbours different.
  const struct {
    int a, b, c;
    int ea, eb, ec;
  } cases[] = {{10, 10, 10, 10, 11, 10}, {10, 11, 11, 10, 11, 12}};
  for (const auto& k : cases) {
    TIEBitmap b(31, 12, RowOrder::BottomUp);
    b.Pixel(0, 0) = Grey(k.a);
    b.Pixel(10, 0) = Grey(k.b);
    b.Pixel(20, 0) = Grey(k.c);
    b.Pixel(0, 10) = Grey(100);
    b.Pixel(10, 10) = Grey(150);
    b.Pixel(20, 10) = Grey(200);
    const VoronoiSeeds s = MakeSeeds(b, 10, 0);
    EXPECT_EQ(s.colors[s.At(0, 0)], Grey(k.ea));
    EXPECT_EQ(s.colors[s.At(0, 1)], Grey(k.eb));
    EXPECT_EQ(s.colors[s.At(0, 2)], Grey(k.ec));
  }
}

// A 20 × 20 picture with cell 10 has a 2 × 2 grid in a 3 × 3 table, and its spare entries sit at
// (0, 0) in black.
TEST(NearestSeed, TwentyByTwentyWithTheSpareEntryInTheCorner) {
  TIEBitmap b(20, 20, RowOrder::BottomUp);
  b.Pixel(0, 0) = Grey(50);
  b.Pixel(10, 0) = Grey(60);
  b.Pixel(0, 10) = Grey(70);
  b.Pixel(10, 10) = Grey(80);
  const VoronoiSeeds s = MakeSeeds(b, 10, 0);
  EXPECT_EQ(s.points[s.At(0, 0)], (SeedPoint{6, 6}));
  EXPECT_EQ(s.points[s.At(1, 1)], (SeedPoint{16, 16}));
  PaintNearestSeeds(b, s);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      if (x + y <= 5) {
        EXPECT_EQ(b.Pixel(x, y), Grey(0)) << x << "," << y;  // spare [0][2] at (0, 0)
      }
    }
  }
  EXPECT_EQ(b.Pixel(3, 3), Grey(50));  // distance 4 to (6, 6) and to (0, 0): the earlier entry wins
  EXPECT_EQ(b.Pixel(6, 6), Grey(50));
  EXPECT_EQ(b.Pixel(16, 6), Grey(60));
  EXPECT_EQ(b.Pixel(19, 19), Grey(80));

  // With a black corner colour at [0][1], the spare [0][2] is nudged to (1, 1, 1).
  TIEBitmap d(20, 20, RowOrder::TopDown);
  d.Pixel(0, 0) = Grey(50);
  const VoronoiSeeds t = MakeSeeds(d, 10, 0);
  PaintNearestSeeds(d, t);
  // Pixel (0, 0) takes the colour of the spare rather than the corner colour 50, so the spare is
  // the seed chosen there.
  EXPECT_EQ(d.Pixel(0, 0), Grey(1));
}

TEST(NearestSeed, BlockNeverReachesTheGridColumnToTheLeft) {
  // Cell 10, no jitter: seeds of grid column 0 sit at x = 6; pixels of columns 10 ... 19 are nearer
  // to them than to column 1's seeds (x = 16) at x = 10, yet consider only grid columns 1 ... 3.
  TIEBitmap b(50, 50, RowOrder::BottomUp);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 50; ++x)
      b.Pixel(x, y) = Grey(x < 10 ? 200 : 30 + (x / 10) * 10 + (y / 10));
  }
  const VoronoiSeeds s = MakeSeeds(b, 10, 0);
  PaintNearestSeeds(b, s);
  std::set<std::uint32_t> column0;
  for (int i = 0; i < s.rows; ++i) {
    const TRGB24 c = s.colors[s.At(i, 0)];
    // Packs the three channels into one integer so that colours can be looked up in a set.
    column0.insert(c.R << 16 | c.G << 8 | c.B);
  }
  for (int y = 0; y < 50; ++y) {
    for (int x = 10; x < 20; ++x) {
      const TRGB24 p = b.Pixel(x, y);
      EXPECT_EQ(column0.count(p.R << 16 | p.G << 8 | p.B), 0u) << x << "," << y;
    }
  }
  EXPECT_EQ(b.Pixel(9, 12), s.colors[s.At(1, 0)]);  // column 0's seed at (6, 16) is 5 away
}

// A picture one pixel thick has no grid corner, so painting has no seed to use and must leave
// every pixel as it was.
TEST(NearestSeed, NoSeedLeavesThePictureAsItIs) {
  for (const auto& [w, h] : {std::pair{1, 30}, std::pair{30, 1}, std::pair{1, 1}}) {
    TIEBitmap b = test::RandomPicture(w, h, RowOrder::TopDown, 6);
    const TIEBitmap before = b;
    const VoronoiSeeds s = MakeSeeds(b, 8, 4);
    EXPECT_TRUE(s.grid_rows == 0 || s.grid_cols == 0);
    PaintNearestSeeds(b, s);
    EXPECT_TRUE(test::SamePixels(b, before));
  }
}

struct Options {
  bool edges, emboss;
};
// All four combinations of edges and emboss.
constexpr Options kAllOptions[] = {{false, false}, {true, false}, {false, true}, {true, true}};

TEST(ApplyVoronoi, EveryShapeAndOptionMatchesTheLiteralVersionAndKeepsThePadding) {
  // Pictures without pixels, thinner than a cell, and just one or two cells wide.
  const std::pair<int, int> sizes[] = {{0, 0}, {0, 7},   {7, 0},   {1, 1},  {1, 9},  {9, 1}, {2, 2},
                                       {9, 9}, {10, 10}, {11, 11}, {12, 3}, {3, 12}, {60, 5}};
  for (const auto& [w, h] : sizes) {
    for (const auto& o : kAllOptions) {
      for (const int cell : {1, 8, 10, 50}) {
        // Both copies start the same. Only the library copy gets padding bytes of 0x5A, which must
        // survive the effect.
        TIEBitmap b = test::RandomPicture(w, h, RowOrder::BottomUp, 7);
        TIEBitmap literal = b;
        test::FillPadding(b, 0x5A);
        // Both generators start from seed 1, so the library and the reference draw the same
        // sequence.
        SetRandomSeed(1);
        ApplyVoronoi(b, cell, 50, o.edges, o.emboss);
        ref::Generator generator(1);
        ref::ApplyVoronoi(literal, cell, 50, o.edges, o.emboss, generator);
        EXPECT_TRUE(test::SamePixels(b, literal))
            << w << "x" << h << " cell " << cell << ": " << test::FirstDifference(b, literal);
        EXPECT_TRUE(test::PaddingIs(b, 0x5A)) << w << "x" << h;
      }
    }
  }
}

// The same picture in both row orders, run with the same seed, must give the same pixels. The
// alpha value 33 must also survive, checked at the last pixel (76, 44).
TEST(ApplyVoronoi, RowOrderDoesNotMatterAndPaddingIsNeverTouched) {
  for (const auto& o : kAllOptions) {
    TIEBitmap down = test::PhotoLikePicture(77, 45, RowOrder::TopDown, 5);
    down.AddAlpha(33);
    TIEBitmap up = test::WithRowOrder(down, RowOrder::BottomUp);
    test::FillPadding(down, 0xEE);
    test::FillPadding(up, 0x11);
    SetRandomSeed(99);
    ApplyVoronoi(down, 10, 50, o.edges, o.emboss);
    SetRandomSeed(99);
    ApplyVoronoi(up, 10, 50, o.edges, o.emboss);
    EXPECT_TRUE(test::SamePixels(down, up)) << test::FirstDifference(down, up);
    EXPECT_TRUE(test::PaddingIs(down, 0xEE));
    EXPECT_TRUE(test::PaddingIs(up, 0x11));
    ASSERT_TRUE(down.HasAlpha());
    EXPECT_EQ(down.AlphaRow(44)[76], 33);
  }
}

TEST(ApplyVoronoi, SameSeedSameMosaicOtherSeedOtherMosaic) {
  const TIEBitmap src = test::PhotoLikePicture(120, 90, RowOrder::BottomUp, 8);
  TIEBitmap a = src, b = src, c = src;
  SetRandomSeed(1000);
  ApplyVoronoi(a, 10, 50, true, false);
  const std::uint32_t state_a = RandomState();
  SetRandomSeed(1000);
  ApplyVoronoi(b, 10, 50, true, false);
  SetRandomSeed(1001);
  ApplyVoronoi(c, 10, 50, true, false);
  EXPECT_TRUE(test::SamePixels(a, b));
  EXPECT_FALSE(test::SamePixels(a, c));
  EXPECT_FALSE(test::SamePixels(a, src));
  // The generator advanced by 3 draws per pixel for the noise and 2 per grid corner.
  SetRandomSeed(1000);
  // 120 × 90 with cell 10 gives a 12 × 9 grid: corners at x = 0 ... 110 and y = 0 ... 80.
  SkipRandom(3ull * 120 * 90 + 2ull * 12 * 9);
  EXPECT_EQ(state_a, RandomState());
}

// A cell of 0 or less, randomness outside 0 ... 100, and a cell above the limit must each throw
// EffectError. The generator still reads 4 afterwards, so a refusal makes no draw.
TEST(ApplyVoronoi, RefusesSettingsItCannotWorkWith) {
  TIEBitmap b = test::RandomPicture(20, 20, RowOrder::TopDown, 1);
  const TIEBitmap before = b;
  SetRandomSeed(4);
  const std::pair<int, int> bad[] = {
      {0, 50}, {-3, 50}, {10, -1}, {10, 101}, {kCellSizeParam.limit_max + 1, 0}};
  for (const auto& [cell, rnd] : bad)
    EXPECT_THROW(ApplyVoronoi(b, cell, rnd, true, true), EffectError);
  EXPECT_TRUE(test::SamePixels(b, before));
  EXPECT_EQ(RandomState(), 4u);
}

// The width goes past kRGBArrayDeclaredBound. The result must keep that width and still match the
// reference pixel for pixel.
TEST(ApplyVoronoi, PicturesWiderThanTheDeclaredRowBoundWork) {
  const int width = kRGBArrayDeclaredBound + 500;
  TIEBitmap lib = test::PhotoLikePicture(width, 12, RowOrder::BottomUp, 2);
  TIEBitmap ref = lib;
  SetRandomSeed(3);
  ApplyVoronoi(lib, 8, 50, true, true);
  ref::Generator generator(3);
  ref::ApplyVoronoi(ref, 8, 50, true, true, generator);
  EXPECT_EQ(lib.Width(), width);
  EXPECT_TRUE(test::SamePixels(lib, ref)) << test::FirstDifference(lib, ref);
}

}  // namespace
}  // namespace zel
