// The library's ApplyVoronoi against the plain literal version, byte for byte, with the generator's
// state afterwards, on many random pictures, sizes, cell sizes, randomness values and options.
#include <gtest/gtest.h>

#include <random>

#include "Effects.h"
#include "Parallel.h"
#include "Random.h"
#include "ReferenceEffects.h"
#include "TestPictures.h"
#include "VoronoiStages.h"

namespace zel {
namespace {

struct Case {
  int w, h, cell, randomness;
  bool edges, emboss;
  RowOrder order;
  int kind;  // 0 random, 1 blocky, 2 photo-like, 3 flat
  std::uint32_t picture_seed, generator_seed;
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
  ApplyVoronoi(lib, c.cell, c.randomness, c.edges, c.emboss);
  const std::uint32_t lib_state = RandomState();
  SetRandomSeed(c.generator_seed);
  ref::ApplyVoronoi(ref, c.cell, c.randomness, c.edges, c.emboss);
  const std::string where = std::to_string(c.w) + "x" + std::to_string(c.h) + " cell " +
                            std::to_string(c.cell) + " randomness " + std::to_string(c.randomness) +
                            " edges " + std::to_string(c.edges) + " emboss " +
                            std::to_string(c.emboss) + " kind " + std::to_string(c.kind) +
                            " seed " + std::to_string(c.generator_seed);
  ASSERT_TRUE(test::SamePixels(lib, ref)) << where << ": " << test::FirstDifference(lib, ref);
  ASSERT_EQ(lib_state, RandomState()) << where;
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
  for (const int bits : {64, 32}) {
    ForceDistanceWidth(bits);
    const ForcedBands bands(2);
    for (int i = 0; i < 40; ++i)
      ExpectSameAsReference(RandomCase(rng, 60, 60));
    ForceDistanceWidth(0);
  }
  for (const int cell : {130, 190, 260}) {
    ExpectSameAsReference(Case{2 * cell + 37, 2 * cell + 5, cell, static_cast<int>(rng() % 101),
                               true, true, RowOrder::BottomUp, 2, static_cast<std::uint32_t>(rng()),
                               static_cast<std::uint32_t>(rng())});
  }
}

}  // namespace
}  // namespace zel
