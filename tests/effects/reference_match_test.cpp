// The library's ApplyVoronoi against the plain literal version, byte for byte, with the generator's
// state afterwards, on many random pictures, sizes, cell sizes, randomness values and options, and
// by every method of computing it.
#include <gtest/gtest.h>

#include <random>

#include "Effects.h"
#include "Parallel.h"
#include "Random.h"
#include "ReferenceEffects.h"
#include "TestPictures.h"
#include "VoronoiParams.h"
#include "VoronoiStages.h"

namespace zel {
namespace {

struct Case {
  int w, h, cell, randomness;
  bool edges, emboss;
  RowOrder order;
  int kind;  // 0 random, 1 blocky, 2 photo-like, 3 flat
  std::uint32_t picture_seed, generator_seed;
  VoronoiMethod method = {};
};

TIEBitmap Picture(const Case& c) {
  switch (c.kind) {
    case 0:
      return test::RandomPicture(c.w, c.h, c.order, c.picture_seed);
    case 1:
      return test::BlockyPicture(c.w, c.h, c.order, c.picture_seed);
    case 2:
      return test::PhotoLikePicture(c.w, c.h, c.order, c.picture_seed);
    default:
      return test::FlatPicture(c.w, c.h, c.order, TRGB24{200, 5, 255});
  }
}

void ExpectSameAsReference(const Case& c) {
  const TIEBitmap src = Picture(c);
  TIEBitmap lib = src, ref = src;
  test::FillPadding(lib, 0xC3);
  SetRandomSeed(c.generator_seed);
  ApplyVoronoi(lib, c.cell, c.randomness, c.edges, c.emboss, c.method);
  ref::Generator generator(c.generator_seed);
  ref::ApplyVoronoi(ref, c.cell, c.randomness, c.edges, c.emboss, generator);
  const std::string where = std::to_string(c.w) + "x" + std::to_string(c.h) + " cell " +
                            std::to_string(c.cell) + " randomness " + std::to_string(c.randomness) +
                            " edges " + std::to_string(c.edges) + " emboss " +
                            std::to_string(c.emboss) + " kind " + std::to_string(c.kind) +
                            " seed " + std::to_string(c.generator_seed) + " distances " +
                            std::to_string(static_cast<int>(c.method.distance_width));
  ASSERT_TRUE(test::SamePixels(lib, ref)) << where << ": " << test::FirstDifference(lib, ref);
  ASSERT_EQ(RandomState(), generator.State()) << where;
  ASSERT_TRUE(test::PaddingIs(lib, 0xC3)) << where;
}

Case RandomCase(std::mt19937& rng, int max_w, int max_h) {
  Case c;
  c.w = static_cast<int>(rng() % static_cast<unsigned>(max_w + 1));
  c.h = static_cast<int>(rng() % static_cast<unsigned>(max_h + 1));
  c.cell = rng() % 3 == 0 ? 8 + static_cast<int>(rng() % 43) : 1 + static_cast<int>(rng() % 16);
  c.randomness = static_cast<int>(rng() % 101);
  c.edges = rng() % 2;
  c.emboss = rng() % 2;
  c.order = rng() % 2 ? RowOrder::TopDown : RowOrder::BottomUp;
  c.kind = static_cast<int>(rng() % 4);
  c.picture_seed = rng();
  c.generator_seed = rng();
  return c;
}

TEST(ReferenceMatch, RandomSmallPictures) {
  std::mt19937 rng(20261212);
  for (int i = 0; i < 400; ++i)
    ExpectSameAsReference(RandomCase(rng, 69, 69));
}

TEST(ReferenceMatch, AroundTheGridThresholds) {
  // Sizes at and next to multiples of the cell size, and at cell size + 1 / + 2 where the grid
  // gets its second row or column.
  std::mt19937 rng(7);
  for (const int cell : {1, 2, 8, 10, 13}) {
    for (const int base : {cell, cell + 1, cell + 2, 2 * cell, 2 * cell + 1, 3 * cell + 2}) {
      for (const int dw : {-1, 0, 1}) {
        const int w = std::max(0, base + dw);
        const int h = std::max(0, base - dw + static_cast<int>(rng() % 3));
        for (int o = 0; o < 4; ++o) {
          ExpectSameAsReference(
              Case{w, h, cell, static_cast<int>(rng() % 101), (o & 1) != 0, (o & 2) != 0,
                   rng() % 2 ? RowOrder::TopDown : RowOrder::BottomUp, static_cast<int>(rng() % 4),
                   static_cast<std::uint32_t>(rng()), static_cast<std::uint32_t>(rng())});
        }
      }
    }
  }
}

TEST(ReferenceMatch, LargerPhotoLikePictures) {
  const Case cases[] = {
      {301, 207, 10, 50, true, true, RowOrder::BottomUp, 2, 1, 2},
      {256, 255, 8, 100, true, false, RowOrder::TopDown, 1, 3, 4},
      {199, 301, 50, 0, false, true, RowOrder::BottomUp, 2, 5, 6},
      {333, 100, 13, 77, false, false, RowOrder::TopDown, 0, 7, 8},
  };
  for (const auto& c : cases)
    ExpectSameAsReference(c);
}

// Splits every effect into `threads` bands whatever the picture's size, for the life of the guard.
class ForcedBands {
 public:
  explicit ForcedBands(int threads) : saved_(GetThreadingOptions()) {
    SetThreadingOptions(ThreadingOptions{threads, 0});
  }
  ~ForcedBands() { SetThreadingOptions(saved_); }

 private:
  ThreadingOptions saved_;
};

TEST(ReferenceMatch, OneRowOneColumnAndOddWidths) {
  // Pictures one or a few pixels thin in either direction, widths that leave row padding, and
  // cell sizes giving 0, 1, 2 or 3 grid rows and columns.
  std::mt19937 rng(31);
  for (const int thin : {1, 2, 3, 5, 6, 7, 9}) {
    for (const int other : {1, 2, 11, 12, 13, 27, 40}) {
      for (int o = 0; o < 4; ++o) {
        Case c = RandomCase(rng, 1, 1);
        c.w = rng() % 2 ? thin : other;
        c.h = c.w == thin ? other : thin;
        c.cell = 1 + static_cast<int>(rng() % 12);
        c.edges = (o & 1) != 0;
        c.emboss = (o & 2) != 0;
        ExpectSameAsReference(c);
      }
    }
  }
}

TEST(ReferenceMatch, SplitIntoBands) {
  // Bands of a few rows each, more bands than rows, and bands ending inside a grid row.
  std::mt19937 rng(4242);
  for (const int threads : {2, 3, 7}) {
    const ForcedBands bands(threads);
    for (int i = 0; i < 40; ++i)
      ExpectSameAsReference(RandomCase(rng, 80, i % 4 == 0 ? 6 : 80));
    ExpectSameAsReference(Case{203, 157, 10, 50, true, true, RowOrder::BottomUp, 2,
                               static_cast<std::uint32_t>(rng()),
                               static_cast<std::uint32_t>(rng())});
  }
}

TEST(ReferenceMatch, EveryDistanceWidth) {
  // The 64-bit and 32-bit ways, which large pictures and large cells take, forced on small
  // pictures; then the normal choice with cells large enough that some pixels' nearest seed is
  // too far for 16 bits.
  std::mt19937 rng(77);
  for (const DistanceWidth width : {DistanceWidth::Always64, DistanceWidth::AtLeast32}) {
    const ForcedBands bands(2);
    for (int i = 0; i < 40; ++i) {
      Case c = RandomCase(rng, 60, 60);
      c.method.distance_width = width;
      ExpectSameAsReference(c);
    }
  }
  for (const int cell : {130, 190, 260}) {
    ExpectSameAsReference(Case{2 * cell + 37, 2 * cell + 5, cell, static_cast<int>(rng() % 101),
                               true, true, RowOrder::BottomUp, 2, static_cast<std::uint32_t>(rng()),
                               static_cast<std::uint32_t>(rng())});
  }
}

TEST(ReferenceMatch, LargestCellSizes) {
  // Cells up to the largest the library accepts. A full block of seeds would need a picture of
  // more than a cell squared, so these pictures are one or two cells long and a few pixels thin:
  // the blocks are clipped to the tables, and most pixels lie thousands of pixels from every seed,
  // where single precision no longer holds the squared distances exactly.
  constexpr int kLargest = kCellSizeParam.limit_max;
  std::mt19937 rng(2020);
  const struct {
    int cell, length, thin;
    bool edges, emboss;
  } shapes[] = {
      {8193, 2 * 8193 + 3, 3, true, true},      {8193, 8195, 1, false, true},
      {131072, 131074, 2, true, false},         {kLargest - 1, kLargest + 1, 1, false, true},
      {kLargest, kLargest + 2, 1, true, false}, {kLargest, 2 * kLargest + 3, 1, false, false},
  };
  for (const auto& s : shapes) {
    for (const bool wide : {true, false}) {
      Case c{wide ? s.length : s.thin,
             wide ? s.thin : s.length,
             s.cell,
             static_cast<int>(rng() % 101),
             s.edges,
             s.emboss,
             rng() % 2 ? RowOrder::TopDown : RowOrder::BottomUp,
             2,
             static_cast<std::uint32_t>(rng()),
             static_cast<std::uint32_t>(rng())};
      ExpectSameAsReference(c);
    }
  }
}

TEST(ReferenceMatch, LongPicturesWithSmallCells) {
  // Wider or taller than 32768 pixels: some pixel and some seed (a spare table entry at (0, 0),
  // seen from the far end) are too far apart for 32-bit squares, while every pixel's own seeds
  // are near.
  std::mt19937 rng(4096);
  const struct {
    int w, h, cell;
    bool edges, emboss;
  } shapes[] = {
      {40000, 19, 8, true, true}, {21, 33000, 9, false, true}, {33001, 30, 13, true, false}};
  for (const auto& s : shapes) {
    ExpectSameAsReference(Case{s.w, s.h, s.cell, static_cast<int>(rng() % 101), s.edges, s.emboss,
                               RowOrder::TopDown, 2, static_cast<std::uint32_t>(rng()),
                               static_cast<std::uint32_t>(rng())});
  }
}

// The seed tables of a 24 x 24 picture with cell size 8, every seed far away except four: two
// that meet the pixel (0, 0), in the block of table rows and columns 0 ... 2, and two that meet the
// pixel (23, 23), in the block of rows and columns 1 ... 3.
// - [0][0] lies at sqrt(5001^2 - 1), just below 5001, and [0][1] at exactly 5000: both are 5000
//   pixels away and the first, [0][0], wins. A root taken in single precision rounds 5000.9999 up
//   to 5001 and would let [0][1] win.
// - [3][1] lies exactly 4097 pixels to the left of (23, 23) and [3][2] exactly 4096 to its right:
//   [3][2] is nearer. A square taken in single precision rounds 4097^2 = 16785409 to 16785408,
//   whose root is below 4097, and would make the two equally near and keep [3][1].
constexpr int kNear0 = 0, kNear23 = 23;
VoronoiSeeds FarSeeds() {
  VoronoiSeeds t;
  t.cell_size = 8;
  t.grid_rows = t.grid_cols = 3;
  t.rows = t.cols = 4;
  for (int i = 0; i < t.rows * t.cols; ++i) {
    t.points.push_back(SeedPoint{-9000 + 97 * i, 9000 - 131 * i});
    t.colors.push_back(TRGB24{static_cast<std::uint8_t>(10 * i), static_cast<std::uint8_t>(i),
                              static_cast<std::uint8_t>(200 - i)});
  }
  t.points[t.At(0, 0)] = SeedPoint{kNear0 - 5000, kNear0 - 100};
  t.points[t.At(0, 1)] = SeedPoint{kNear0 + 5000, kNear0};
  t.points[t.At(3, 1)] = SeedPoint{kNear23 - 4097, kNear23};
  t.points[t.At(3, 2)] = SeedPoint{kNear23 + 4096, kNear23};
  return t;
}

ref::SeedTables ToReference(const VoronoiSeeds& t) {
  ref::SeedTables out;
  out.cell_size = t.cell_size;
  out.R = t.grid_rows;
  out.C = t.grid_cols;
  out.points.resize(static_cast<std::size_t>(t.rows));
  out.colours.resize(static_cast<std::size_t>(t.rows));
  for (int r = 0; r < t.rows; ++r) {
    for (int c = 0; c < t.cols; ++c) {
      const SeedPoint p = t.points[t.At(r, c)];
      const TRGB24 k = t.colors[t.At(r, c)];
      out.points[static_cast<std::size_t>(r)].push_back(ref::Point{p.X, p.Y});
      out.colours[static_cast<std::size_t>(r)].push_back(ref::Colour{k.B, k.G, k.R});
    }
  }
  return out;
}

TEST(ReferenceMatch, NearestSeedWhereSinglePrecisionRounds) {
  const VoronoiSeeds seeds = FarSeeds();
  const TRGB24 at0 = seeds.colors[seeds.At(0, 0)], at23 = seeds.colors[seeds.At(3, 2)];
  TIEBitmap literal(24, 24, RowOrder::BottomUp);
  ref::NearestSeedPass(literal, ToReference(seeds));
  EXPECT_EQ(literal.Pixel(kNear0, kNear0), at0);
  EXPECT_EQ(literal.Pixel(kNear23, kNear23), at23);
  for (const DistanceWidth width :
       {DistanceWidth::Automatic, DistanceWidth::AtLeast32, DistanceWidth::Always64}) {
    TIEBitmap lib(24, 24, RowOrder::TopDown);
    PaintNearestSeeds(lib, seeds, VoronoiMethod{width});
    EXPECT_EQ(lib.Pixel(kNear0, kNear0), at0) << static_cast<int>(width);
    EXPECT_EQ(lib.Pixel(kNear23, kNear23), at23) << static_cast<int>(width);
    EXPECT_TRUE(test::SamePixels(lib, literal))
        << static_cast<int>(width) << ": " << test::FirstDifference(lib, literal);
  }
}

TEST(ReferenceMatch, SeedTablesAtEveryCellSize) {
  // The seed and nudge passes alone, on pictures whose grids have 0 ... many corners, up to the
  // largest cell size.
  std::mt19937 rng(5150);
  for (const int cell : {1, 2, 7, 50, 1000, 65537, kCellSizeParam.limit_max}) {
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{cell + 1, 3},
                               std::pair{3, cell + 2}, std::pair{cell + 2, 2 * cell + 3}}) {
      if (static_cast<std::int64_t>(w) * h > 3'000'000) continue;
      const TIEBitmap picture = test::BlockyPicture(w, h, RowOrder::BottomUp, rng(), 2);
      const std::int32_t jitter =
          static_cast<std::int32_t>(rng() % static_cast<unsigned>(cell + 1));
      const std::uint32_t start = rng();
      SetRandomSeed(start);
      const VoronoiSeeds lib = MakeSeeds(picture, cell, jitter);
      ref::Generator generator(start);
      const ref::SeedTables literal = ref::MakeSeeds(picture, cell, jitter, generator);
      const std::string where =
          std::to_string(w) + "x" + std::to_string(h) + " cell " + std::to_string(cell);
      ASSERT_EQ(RandomState(), generator.State()) << where;
      ASSERT_EQ(lib.grid_rows, literal.R) << where;
      ASSERT_EQ(lib.grid_cols, literal.C) << where;
      const ref::SeedTables mine = ToReference(lib);
      ASSERT_EQ(mine.points.size(), literal.points.size()) << where;
      for (std::size_t r = 0; r < literal.points.size(); ++r) {
        ASSERT_EQ(mine.points[r].size(), literal.points[r].size()) << where;
        for (std::size_t c = 0; c < literal.points[r].size(); ++c) {
          ASSERT_EQ(mine.points[r][c].X, literal.points[r][c].X) << where << " " << r << "," << c;
          ASSERT_EQ(mine.points[r][c].Y, literal.points[r][c].Y) << where << " " << r << "," << c;
          ASSERT_EQ(mine.colours[r][c], literal.colours[r][c]) << where << " " << r << "," << c;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zel
