// ApplyVoronoiModes against the plain literal version, byte for byte, with the generator's state
// afterwards, on many random small pictures, sizes, settings and looks, whole and split into bands.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ForcedBands.h"
#include "Random.h"
#include "ReferenceModes.h"
#include "TestPictures.h"
#include "VoronoiModes.h"

namespace zel {
namespace {

struct Case {
  int w, h, cell, randomness;
  bool edges, emboss;
  CellModes modes;
  RowOrder order;
  int kind;  // 0 random, 1 blocky, 2 photo-like
  std::uint32_t picture_seed, generator_seed;
};

TIEBitmap Picture(const Case& c) {
  switch (c.kind) {
    case 0:
      return test::RandomPicture(c.w, c.h, c.order, c.picture_seed);
    case 1:
      return test::BlockyPicture(c.w, c.h, c.order, c.picture_seed);
    default:
      return test::PhotoLikePicture(c.w, c.h, c.order, c.picture_seed);
  }
}

std::string Describe(const Case& c) {
  return std::to_string(c.w) + "x" + std::to_string(c.h) + " cell " + std::to_string(c.cell) +
         " randomness " + std::to_string(c.randomness) + " edges " + std::to_string(c.edges) +
         " emboss " + std::to_string(c.emboss) + " colour " + CellColourName(c.modes.colour) +
         " outline " + (c.modes.HasOutline() ? FormatOutline(c.modes) : "none") + " kind " +
         std::to_string(c.kind) + " seed " + std::to_string(c.generator_seed);
}

void ExpectSameAsReference(const Case& c) {
  const TIEBitmap src = Picture(c);
  TIEBitmap lib = src, ref = src;
  test::FillPadding(lib, 0x5A);
  SetRandomSeed(c.generator_seed);
  ApplyVoronoiModes(lib, c.cell, c.randomness, c.edges, c.emboss, c.modes);
  const std::uint32_t ref_state = ref::ApplyVoronoiModes(ref, c.cell, c.randomness, c.edges,
                                                         c.emboss, c.modes, c.generator_seed);
  ASSERT_TRUE(test::SamePixels(lib, ref)) << Describe(c) << ": " << test::FirstDifference(lib, ref);
  ASSERT_EQ(RandomState(), ref_state) << Describe(c);
  ASSERT_TRUE(test::PaddingIs(lib, 0x5A)) << Describe(c);
}

// Random looks: mean or sample, an outline of a random width and colour or none, never an outline
// with edges.
Case RandomCase(std::mt19937& rng, int max_w, int max_h) {
  Case c;
  c.w = static_cast<int>(rng() % static_cast<unsigned>(max_w + 1));
  c.h = static_cast<int>(rng() % static_cast<unsigned>(max_h + 1));
  c.cell = rng() % 3 == 0 ? 8 + static_cast<int>(rng() % 43) : 1 + static_cast<int>(rng() % 16);
  c.randomness = static_cast<int>(rng() % 101);
  c.emboss = rng() % 2;
  c.modes.colour = rng() % 2 ? CellColour::Mean : CellColour::Sample;
  if (rng() % 3 != 0) {
    c.modes.outline_width = 0.5 + static_cast<double>(rng() % 100) / 10;
    c.modes.outline_colour =
        TRGB24{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
               static_cast<std::uint8_t>(rng())};
    c.edges = false;
  } else {
    c.edges = rng() % 2;
  }
  c.order = rng() % 2 ? RowOrder::TopDown : RowOrder::BottomUp;
  c.kind = static_cast<int>(rng() % 3);
  c.picture_seed = rng();
  c.generator_seed = rng();
  return c;
}

TEST(ModesReferenceMatch, RandomSmallPictures) {
  std::mt19937 rng(20260512);
  for (int i = 0; i < 300; ++i)
    ExpectSameAsReference(RandomCase(rng, 60, 60));
}

TEST(ModesReferenceMatch, EveryLookAtTheDefaultSettings) {
  // Each look on its own and together, at the window's default settings and at the extremes of
  // the jitter, where the raster cells and the exact ones differ most.
  std::mt19937 rng(12);
  for (const int randomness : {0, 50, 100}) {
    for (int look = 0; look < 5; ++look) {
      Case c{97,
             71,
             10,
             randomness,
             false,
             look == 4,
             CellModes{},
             RowOrder::BottomUp,
             2,
             static_cast<std::uint32_t>(rng()),
             static_cast<std::uint32_t>(rng())};
      c.modes.colour = look % 2 ? CellColour::Mean : CellColour::Sample;
      if (look >= 2) c.modes.outline_width = look == 2 ? 0.5 : 3.5;
      c.edges = look == 1;
      ExpectSameAsReference(c);
    }
  }
}

TEST(ModesReferenceMatch, WideLinesAndLargeCells) {
  // Lines wider than the cells, where most pixels need a wide neighbourhood, and cells so large
  // that the 16-bit shortcuts of the mosaic do not apply.
  std::mt19937 rng(5);
  const struct {
    int w, h, cell;
    double width;
  } cases[] = {{60, 50, 3, 50}, {64, 64, 8, 20}, {90, 45, 5, 12.3}, {300, 280, 130, 7}};
  for (const auto& k : cases) {
    Case c{k.w,
           k.h,
           k.cell,
           static_cast<int>(rng() % 101),
           false,
           false,
           CellModes{},
           RowOrder::TopDown,
           0,
           static_cast<std::uint32_t>(rng()),
           static_cast<std::uint32_t>(rng())};
    c.modes.colour = CellColour::Mean;
    c.modes.outline_width = k.width;
    c.modes.outline_colour = TRGB24{10, 200, 30};
    ExpectSameAsReference(c);
  }
}

TEST(ModesReferenceMatch, SplitIntoBands) {
  // Bands of a few rows, more bands than rows, bands ending inside a grid row: the cell sums of
  // table rows that two bands reach must be added up.
  std::mt19937 rng(777);
  for (const int threads : {2, 3, 7}) {
    const test::ForcedBands bands(threads);
    for (int i = 0; i < 30; ++i)
      ExpectSameAsReference(RandomCase(rng, 70, i % 4 == 0 ? 6 : 70));
  }
}

}  // namespace
}  // namespace zel
