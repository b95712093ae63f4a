// The label map follows the mosaic's own nearest-seed rule: painting the seed tables with colours
// that name their entries must give, pixel for pixel, the entries the labels name.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "LabelMap.h"
#include "Random.h"
#include "TestPictures.h"
#include "VoronoiStages.h"

namespace zel {
namespace {

// Seed tables whose colours are their own entry numbers (B + 256 G + 65536 R).
VoronoiSeeds NamedSeeds(int w, int h, int cell, int randomness, std::uint32_t seed) {
  const TIEBitmap picture(w, h);
  SetRandomSeed(seed);
  VoronoiSeeds s = MakeSeeds(picture, cell, MulDiv(cell, randomness, 100));
  for (std::size_t e = 0; e < s.colors.size(); ++e) {
    s.colors[e] = TRGB24{static_cast<std::uint8_t>(e), static_cast<std::uint8_t>(e >> 8),
                         static_cast<std::uint8_t>(e >> 16)};
  }
  return s;
}

void ExpectLabelsName(int w, int h, int cell, int randomness, std::uint32_t seed) {
  const VoronoiSeeds s = NamedSeeds(w, h, cell, randomness, seed);
  const std::string where = std::to_string(w) + "x" + std::to_string(h) + " cell " +
                            std::to_string(cell) + " randomness " + std::to_string(randomness);
  ASSERT_LT(s.colors.size(), std::size_t{1} << 24) << where;
  TIEBitmap painted(w, h);
  PaintNearestSeeds(painted, s);
  const LabelMap map(s, w, h);
  if (!map.HasSeeds()) return;
  std::vector<std::uint8_t> all(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  map.Rows(0, h, all.data());
  LabelMap::Work work = map.MakeWork();
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w));
  // Rows in a scattered order, as separate bands would ask for them.
  for (int k = 0; k < h; ++k) {
    const int y = static_cast<int>((static_cast<std::int64_t>(k) * 7919) % h);
    map.Row(y, work, row.data());
    for (int x = 0; x < w; ++x) {
      const std::uint8_t label = row[static_cast<std::size_t>(x)];
      ASSERT_LT(label, 9) << where;
      ASSERT_EQ(label, all[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                           static_cast<std::size_t>(x)])
          << where;
      const TRGB24 c = painted.Pixel(x, y);
      const std::size_t named =
          c.B | static_cast<std::size_t>(c.G) << 8 | static_cast<std::size_t>(c.R) << 16;
      ASSERT_EQ(map.Entry(x, y, label), named) << where << " at " << x << ", " << y;
    }
  }
}

TEST(LabelMap, NamesTheEntriesTheMosaicPaints) {
  std::mt19937 rng(8);
  for (int i = 0; i < 150; ++i) {
    const int cell =
        rng() % 3 == 0 ? 8 + static_cast<int>(rng() % 43) : 1 + static_cast<int>(rng() % 16);
    ExpectLabelsName(static_cast<int>(rng() % 90), static_cast<int>(rng() % 90), cell,
                     static_cast<int>(rng() % 101), static_cast<std::uint32_t>(rng()));
  }
}

TEST(LabelMap, SmallTablesAndFarSeeds) {
  // One grid row or column (the block is limited to the table), the smallest pictures with seeds,
  // cells large enough that some pixels lie too far from every seed for 16-bit differences, and
  // coordinates too far apart for 32-bit squares.
  const struct {
    int w, h, cell, randomness;
  } cases[] = {{40, 5, 10, 70},     {5, 40, 10, 30},     {12, 12, 10, 100},    {3, 3, 1, 100},
               {2, 2, 10, 0},       {1, 9, 2, 50},       {30000, 3, 9000, 80}, {40000, 7, 4, 50},
               {700, 650, 300, 60}, {520, 400, 130, 100}};
  for (const auto& c : cases)
    ExpectLabelsName(c.w, c.h, c.cell, c.randomness, 99);
}

}  // namespace
}  // namespace zel
