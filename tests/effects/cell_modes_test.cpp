// The looks' declarations and parsers, ApplyVoronoiModes' refusals, its default looks (exactly
// ApplyVoronoi) and the plan of the cells it hands out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CellModes.h"
#include "Effects.h"
#include "Random.h"
#include "TestPictures.h"
#include "VoronoiModes.h"
#include "VoronoiParams.h"

namespace zel {
namespace {

// Accepted widths run from 0.5 to 50 inclusive. A width must be a plain decimal with digits on
// both sides of any point, and leading zeros are allowed. Signs, exponents, spaces, nan and inf
// are refused. An optional colon is followed by an optional '#' and exactly six hex digits in
// either case, read as red, green, blue. For example, "ff8000" becomes {0x00, 0x80, 0xff}.
TEST(CellModesOptions, ParseOutline) {
  const struct {
    const char* text;
    bool ok;
    double width;
    TRGB24 colour;  // B, G, R
  } cases[] = {
      {"2", true, 2, {0, 0, 0}},
      {"0.5", true, 0.5, {0, 0, 0}},
      {"50", true, 50, {0, 0, 0}},
      {"1.25:ff8000", true, 1.25, {0x00, 0x80, 0xff}},
      {"3:#00FF7f", true, 3, {0x7f, 0xff, 0x00}},
      {"007.50:000000", true, 7.5, {0, 0, 0}},
      {"", false, 0, {}},
      {"0.49", false, 0, {}},
      {"50.01", false, 0, {}},
      {"0", false, 0, {}},
      {"-1", false, 0, {}},
      {"+2", false, 0, {}},
      {"1e1", false, 0, {}},
      {".5", false, 0, {}},
      {"5.", false, 0, {}},
      {"1.2.3", false, 0, {}},
      {" 2", false, 0, {}},
      {"nan", false, 0, {}},
      {"inf", false, 0, {}},
      {"2:", false, 0, {}},
      {"2:12345", false, 0, {}},
      {"2:1234567", false, 0, {}},
      {"2:gg0000", false, 0, {}},
      {"2:#", false, 0, {}},
      {"2:ff8000:", false, 0, {}},
      {":ff8000", false, 0, {}},
  };
  // Each case starts from the sentinel width 9 and colour {1, 2, 3}. A refused text must leave
  // both untouched. An accepted text without a colour must still overwrite the colour, with black.
  for (const auto& c : cases) {
    CellModes modes;
    modes.outline_width = 9;  // left alone on failure
    modes.outline_colour = TRGB24{1, 2, 3};
    const std::string error = ParseOutline(c.text, modes);
    if (c.ok) {
      EXPECT_EQ(error, "") << c.text;
      EXPECT_EQ(modes.outline_width, c.width) << c.text;
      EXPECT_EQ(modes.outline_colour, c.colour) << c.text;
    } else {
      EXPECT_NE(error, "") << c.text;
      EXPECT_EQ(modes.outline_width, 9) << c.text;
      EXPECT_EQ(modes.outline_colour, (TRGB24{1, 2, 3})) << c.text;
    }
  }
}

// The widths include the bounds 0.5 and 50 and the fraction 13.7. FormatOutline must write enough
// digits, and keep the colour's byte order, for ParseOutline to give back a CellModes equal to the
// original.
TEST(CellModesOptions, FormatOutlineReadsBack) {
  for (const double width : {0.5, 1.0, 2.25, 13.7, 50.0}) {
    CellModes modes;
    modes.outline_width = width;
    modes.outline_colour = TRGB24{0x12, 0xab, 0xfe};
    CellModes back;
    ASSERT_EQ(ParseOutline(FormatOutline(modes), back), "") << FormatOutline(modes);
    EXPECT_EQ(back, modes) << FormatOutline(modes);
  }
}

// Only the exact lowercase names are accepted. Each bad name is tried after the colour was last
// set to Mean, and the colour must stay Mean.
TEST(CellModesOptions, ParseCellColour) {
  CellColour colour = CellColour::Mean;
  EXPECT_EQ(ParseCellColour("sample", colour), "");
  EXPECT_EQ(colour, CellColour::Sample);
  EXPECT_EQ(ParseCellColour("mean", colour), "");
  EXPECT_EQ(colour, CellColour::Mean);
  for (const char* bad : {"", "Mean", "average", "mean ", "samples"}) {
    EXPECT_NE(ParseCellColour(bad, colour), "") << bad;
    EXPECT_EQ(colour, CellColour::Mean) << bad;
  }
  EXPECT_STREQ(CellColourName(CellColour::Sample), "sample");
  EXPECT_STREQ(CellColourName(CellColour::Mean), "mean");
}

// The outline's declared default width lies strictly between its bounds. A default-constructed
// CellModes still has no outline and counts as default.
TEST(CellModesOptions, DeclarationsAreConsistent) {
  EXPECT_STREQ(kCellColourParam.choices[static_cast<std::size_t>(kCellColourParam.def)], "sample");
  EXPECT_LT(kOutlineParam.min, kOutlineParam.def_width);
  EXPECT_LT(kOutlineParam.def_width, kOutlineParam.max);
  EXPECT_GT(kOutlineParam.step, 0);
  EXPECT_TRUE(CellModes{}.IsDefault());
  EXPECT_FALSE(CellModes{}.HasOutline());
}

// The second argument says whether edges are on. An outline is refused only together with edges,
// while the mean colour is accepted with them. Widths outside 0.5 to 50, NaN and infinity are
// refused even without edges.
TEST(CellModesOptions, CheckCellModes) {
  CellModes outline;
  outline.outline_width = 2;
  CellModes mean;
  mean.colour = CellColour::Mean;
  EXPECT_EQ(CheckCellModes(CellModes{}, true), "");
  EXPECT_EQ(CheckCellModes(mean, true), "");
  EXPECT_EQ(CheckCellModes(outline, false), "");
  EXPECT_NE(CheckCellModes(outline, true), "");  // the outline replaces the edges
  for (const double width : {0.25, 50.5, -2.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
    CellModes bad;
    bad.outline_width = width;
    EXPECT_NE(CheckCellModes(bad, false), "") << width;
  }
}

// Each case fails exactly one check: cell size 0, cell size above its limit, randomness -1 or 101,
// an outline with edges, width 0.3, and NaN width. The generator must still be at 77 after the
// throw, which shows that every check runs before the first random draw.
TEST(ApplyVoronoiModes, RefusesBadArgumentsBeforeChangingAnything) {
  const TIEBitmap original = test::PhotoLikePicture(40, 30, RowOrder::BottomUp, 3);
  CellModes outline;
  outline.outline_width = 2;
  CellModes narrow = outline;
  narrow.outline_width = 0.3;
  CellModes nan = outline;
  nan.outline_width = std::nan("");
  const struct {
    std::int32_t cell, randomness;
    bool edges;
    CellModes modes;
  } cases[] = {{0, 50, false, CellModes{}}, {kCellSizeParam.limit_max + 1, 50, false, CellModes{}},
               {10, -1, false, outline},    {10, 101, false, CellModes{}},
               {10, 50, true, outline},     {10, 50, false, narrow},
               {10, 50, false, nan}};
  for (const auto& c : cases) {
    TIEBitmap b = original;
    SetRandomSeed(77);
    EXPECT_THROW(ApplyVoronoiModes(b, c.cell, c.randomness, c.edges, false, c.modes), EffectError);
    EXPECT_TRUE(test::SamePixels(b, original));
    EXPECT_EQ(RandomState(), 77u);
  }
}

// The cases include a picture smaller than one cell (5 x 5) and an empty 0 x 0 picture. The plan
// must record the picture's size even there.
TEST(ApplyVoronoiModes, DefaultLooksAreApplyVoronoi) {
  const struct {
    int w, h, cell, randomness;
    bool edges, emboss;
  } cases[] = {{64, 48, 10, 50, false, false}, {64, 48, 10, 50, true, true},
               {33, 70, 8, 100, true, false},  {20, 20, 10, 0, false, true},
               {5, 5, 10, 50, true, false},    {0, 0, 10, 50, true, true}};
  for (const auto& c : cases) {
    const TIEBitmap src = test::RandomPicture(c.w, c.h, RowOrder::TopDown, 9);
    TIEBitmap a = src, b = src;
    SetRandomSeed(2024);
    ApplyVoronoi(a, c.cell, c.randomness, c.edges, c.emboss);
    // `after` records how far ApplyVoronoi moved the generator. ApplyVoronoiModes with default
    // looks must make exactly as many draws.
    const std::uint32_t after = RandomState();
    SetRandomSeed(2024);
    CellPlan plan;
    ApplyVoronoiModes(b, c.cell, c.randomness, c.edges, c.emboss, CellModes{}, &plan);
    EXPECT_TRUE(test::SamePixels(a, b)) << c.w << "x" << c.h << ": " << test::FirstDifference(a, b);
    EXPECT_EQ(RandomState(), after);
    EXPECT_EQ(plan.width, c.w);
    EXPECT_EQ(plan.height, c.h);
  }
}

TEST(ApplyVoronoiModes, PlanHasTheMosaicsSeedsAndNoiselessColours) {
  // The plan's seeds come from the mosaic's draws (after the noise draws with edges); its colours
  // are the looks' colours without noise; MakeCellPlan gives the same and draws the same.
  const TIEBitmap src = test::PhotoLikePicture(90, 70, RowOrder::BottomUp, 4);
  for (const bool edges : {false, true}) {
    for (const CellColour colour : {CellColour::Sample, CellColour::Mean}) {
      for (const double width : {0.0, 2.5}) {
        // An outline together with edges would be refused, so that combination is skipped.
        if (edges && width != 0) continue;
        CellModes modes;
        modes.colour = colour;
        modes.outline_width = width;
        TIEBitmap b = src;
        SetRandomSeed(55);
        CellPlan plan;
        ApplyVoronoiModes(b, 10, 60, edges, false, modes, &plan);
        const std::uint32_t after = RandomState();

        SetRandomSeed(55);
        const CellPlan alone = MakeCellPlan(src, 10, 60, edges, colour);
        EXPECT_EQ(RandomState(), after);
        EXPECT_EQ(alone.seeds.points, plan.seeds.points);
        EXPECT_EQ(alone.seeds.colors, plan.seeds.colors);

        SetRandomSeed(55);
        // With edges the noise comes first, at three draws per pixel: 3 * 90 * 70 = 18900 draws
        // are skipped before the seeds.
        if (edges) SkipRandom(3ull * 90 * 70);
        // MulDiv(10, 60, 100) gives 6, the randomness 60 taken against the cell size 10.
        const VoronoiSeeds seeds = MakeSeeds(src, 10, MulDiv(10, 60, 100));
        EXPECT_EQ(plan.seeds.points, seeds.points);
        // The seeds' own colours are compared only for Sample. Mean colours were checked only
        // against MakeCellPlan above.
        if (colour == CellColour::Sample) {
          EXPECT_EQ(plan.seeds.colors, seeds.colors);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zel
