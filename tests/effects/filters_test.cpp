/*
 * Tests the image filters: convolution with a kernel, edge detection, thresholding, noise, the
 * multiply composite and the edge overlay. Small worked pictures pin exact values first. Random
 * pictures, kernels, settings and thread counts then check each filter against the literal
 * reference versions in the ref namespace. Every noise or reference comparison reseeds the shared
 * generator with SetRandomSeed before each run, and compares RandomState afterwards, so the number
 * of draws is checked as well as the pixels. FillPadding and PaddingIs confirm that no filter
 * writes into the bytes past a row's last pixel.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Effects.h"
#include "Parallel.h"
#include "Random.h"
#include "ReferenceEffects.h"
#include "RowKernels.h"
#include "TestPictures.h"
#include "VoronoiStages.h"

namespace zel {
namespace {

// The same value goes into all three channels, cast to a byte, so a value of 256 or more would
// wrap.
TRGB24 Grey(int v) {
  return TRGB24{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v),
                static_cast<std::uint8_t>(v)};
}

// A 3 x 3 grey picture from nine values in row-major order (row 0 first).
TIEBitmap Grey3x3(const std::vector<int>& v, RowOrder order = RowOrder::BottomUp) {
  // Entry i lands at x = i % 3, y = i / 3, so entries 0 to 2 form row 0 and entry 4 is the centre
  // (1, 1).
  TIEBitmap b(3, 3, order);
  for (int i = 0; i < 9; ++i)
    b.Pixel(i % 3, i / 3) = Grey(v[static_cast<std::size_t>(i)]);
  return b;
}

// ---------------------------------------------------------------- Convolve

TEST(Convolve, FlatAndSinglePixelPicturesAreUnchanged) {
  // Flat pictures, and pictures one pixel wide or high, keep their pixels under both fixed kernels
  // with bias 0. In these pictures the repeated borders make every window flat.
  for (const auto& kernel : {SmoothKernel, EmbossKernel}) {
    for (const auto& [w, h] :
         {std::pair{6, 4}, std::pair{1, 1}, std::pair{1, 5}, std::pair{5, 1}}) {
      TIEBitmap b = test::FlatPicture(w, h, RowOrder::BottomUp, TRGB24{17, 200, 3});
      const TIEBitmap before = b;
      Convolve(b, kernel, 0);
      EXPECT_TRUE(test::SamePixels(b, before))
          << w << "x" << h << ": " << test::FirstDifference(b, before);
    }
  }
  TIEBitmap one = test::RandomPicture(1, 1, RowOrder::TopDown, 9);
  const TIEBitmap before = one;
  Convolve(one, EmbossKernel, 0);
  EXPECT_TRUE(test::SamePixels(one, before));
}

// The expected value at (x, y) averages the pixel, its right neighbour, the one at y + 1 and the
// diagonal, using integer division. x1 and y1 clamp at the last column and row, so those taps
// repeat the edge pixels.
TEST(Convolve, SmoothIsTheMeanOfTheBlockBelowRightWithRepeatedBorders) {
  TIEBitmap b = test::RandomPicture(5, 4, RowOrder::BottomUp, 3);
  const TIEBitmap src = b;
  Convolve(b, SmoothKernel, 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      const int x1 = std::min(x + 1, 4), y1 = std::min(y + 1, 3);
      const int r =
          (src.Pixel(x, y).R + src.Pixel(x1, y).R + src.Pixel(x, y1).R + src.Pixel(x1, y1).R) / 4;
      EXPECT_EQ(b.Pixel(x, y).R, r) << x << "," << y;
    }
  }
  // Last column, not last row: (2 P(x, y) + 2 P(x, y + 1)) div 4; the last pixel keeps its value.
  EXPECT_EQ(b.Pixel(4, 0).G, (2 * src.Pixel(4, 0).G + 2 * src.Pixel(4, 1).G) / 4);
  // At the bottom-right corner all four taps are the pixel itself, and 4 P / 4 = P.
  EXPECT_EQ(b.Pixel(4, 3), src.Pixel(4, 3));
}

TEST(Convolve, EmbossTruncatesTowardZeroBeforeTheBias) {
  // 200 above and to the left, 50 below and to the right, 100 in the centre: the sum is -50.
  const std::vector<int> window = {200, 200, 7, 200, 100, 50, 9, 50, 50};
  const struct {
    std::uint8_t bias;
    int centre;
  } cases[] = {{0, 0}, {128, 116}, {255, 243}};
  for (const auto& c : cases) {
    TIEBitmap b = Grey3x3(window);
    Convolve(b, EmbossKernel, c.bias);
    EXPECT_EQ(b.Pixel(1, 1), Grey(c.centre)) << "bias " << int(c.bias);
  }
  // With bias 255 every non-negative quotient gives 255.
  TIEBitmap flat = test::FlatPicture(3, 3, RowOrder::TopDown, Grey(40));
  Convolve(flat, SmoothKernel, 255);
  // The smooth of a flat 40 is 40. Adding bias 255 gives 295, which is clamped to 255.
  EXPECT_EQ(flat.Pixel(1, 1), Grey(255));
}

TEST(Convolve, WeightsTooLargeForThirtyTwoBitSums) {
  // Sums of up to 255 * 2 * 10^7 leave 32 bits; they are formed in 64 bits and still exact.
  const TIEBitmap src = Grey3x3({0, 0, 0, 0, 200, 1, 0, 3, 0});
  struct Case {
    std::int32_t centre, right, divisor;
    int expected;  // the centre pixel afterwards
  };
  const Case cases[] = {
      {10'000'000, 0, 10'000'000, 200},            // 2 * 10^9: the pixel itself
      {10'000'000, -10'000'000, 100'000'000, 19},  // (200 - 1) * 10^7 / 10^8
      {-10'000'000, 10'000'000, -10'000'000, 199},
  };
  for (const Case& c : cases) {
    TIEBitmap b = src;
    // Nine weights in row-major window order come first and the divisor comes last. Index 4 weighs
    // the centre (200) and index 5 its right neighbour (1). For the second case: (200 - 1) * 10^7
    // / 10^8 = 19.9, which truncates to 19.
    const std::vector<std::int32_t> kernel = {0, 0, 0, 0, c.centre, c.right, 0, 0, 0, c.divisor};
    Convolve(b, kernel, 0);
    EXPECT_EQ(b.Pixel(1, 1), Grey(c.expected)) << c.centre << " " << c.right << " " << c.divisor;
  }
}

TEST(Convolve, LargerWindowsRepeatTheBorder) {
  // A single weight at window entry 0 (offset -r, -r) with divisor 1 shifts the picture down-right;
  // one at the last entry shifts it up-left.
  for (const int r : {2, 3}) {
    // The count is 25 weights for r = 2 and 49 for r = 3. Adding the divisor makes 26 or 50
    // entries.
    const int n = (2 * r + 1) * (2 * r + 1);
    for (const bool first : {true, false}) {
      std::vector<std::int32_t> kernel(static_cast<std::size_t>(n) + 1, 0);
      kernel[first ? 0 : static_cast<std::size_t>(n) - 1] = 1;
      kernel.back() = 1;
      TIEBitmap b = test::RandomPicture(9, 8, RowOrder::BottomUp, 5);
      const TIEBitmap src = b;
      Convolve(b, kernel, 0);
      const int d = first ? -r : r;
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 9; ++x) {
          // Each output pixel must equal the source pixel offset by d in both directions. The
          // source coordinates are clamped to the picture by ClampCoord with the last index, so
          // the border rows and columns repeat.
          ASSERT_EQ(b.Pixel(x, y), src.Pixel(ClampCoord(x + d, 8), ClampCoord(y + d, 7)))
              << "r=" << r << " first=" << first << " at " << x << "," << y;
        }
      }
    }
  }
}

// Twelve weights are accepted, and the window stays 3 x 3. The three weights past the ninth must
// not change any pixel, so the result has to match SmoothKernel exactly.
TEST(Convolve, WeightsPastTheThreeByThreeWindowOfAnOddCountMeetZero) {
  std::vector<std::int32_t> longer(SmoothKernel.begin(), SmoothKernel.end() - 1);
  longer.insert(longer.end(), {100, -100, 1000});  // 12 weights: a 3 x 3 window
  longer.push_back(4);
  TIEBitmap a = test::RandomPicture(7, 6, RowOrder::TopDown, 8);
  TIEBitmap b = a;
  Convolve(a, longer, 0);
  Convolve(b, SmoothKernel, 0);
  EXPECT_TRUE(test::SamePixels(a, b)) << test::FirstDifference(a, b);
}

// Three kernels are refused. One has a zero divisor. One has only eight weights before its
// divisor. One is empty. After all three throws, the picture is compared with its copy, so each
// refusal happens before any pixel is written.
TEST(Convolve, RefusesBadKernelsBeforeChangingAnything) {
  TIEBitmap b = test::RandomPicture(4, 4, RowOrder::TopDown, 1);
  const TIEBitmap before = b;
  const std::vector<std::int32_t> zero_divisor = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  const std::vector<std::int32_t> eight_weights = {0, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::vector<std::int32_t> nothing;
  EXPECT_THROW(Convolve(b, zero_divisor, 0), EffectError);
  EXPECT_THROW(Convolve(b, eight_weights, 0), EffectError);
  EXPECT_THROW(Convolve(b, nothing, 0), EffectError);
  EXPECT_TRUE(test::SamePixels(b, before));
}

// ---------------------------------------------------------------- DetectEdges

TEST(DetectEdges, FlatPicturesBecomeBlack) {
  // The expected black picture is built top-down while b is bottom-up. SamePixels is relied on to
  // compare by coordinates, not by storage order.
  for (const auto& [w, h] : {std::pair{5, 3}, std::pair{1, 1}}) {
    TIEBitmap b = test::FlatPicture(w, h, RowOrder::BottomUp, TRGB24{9, 99, 250});
    DetectEdges(b, 1, 1);
    EXPECT_TRUE(test::SamePixels(b, test::FlatPicture(w, h, RowOrder::TopDown, Grey(0))));
  }
}

TEST(DetectEdges, WorkedWindows) {
  const struct {
    const char* name;
    std::vector<int> window;
    int centre;
  } cases[] = {
      {"10 on the row above", {10, 10, 10, 0, 0, 0, 0, 0, 0}, 83},
      {"255 on the row above, clamped", {255, 255, 255, 0, 0, 0, 0, 0, 0}, 255},
      {"an exact root", {5, 10, 0, 1, 0, 0, 0, 0, 0}, 40},
      {"10 in the left column", {10, 0, 0, 10, 0, 0, 10, 0, 0}, 83},
      {"a lone pixel responds 0 at itself", {0, 0, 0, 0, 200, 0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    // Embed the window in a 5 x 5 picture so that the centre's neighbours are exactly the window.
    TIEBitmap b(5, 5, RowOrder::BottomUp);
    // The window rows go to y = 1, 2 and 3 around the centre (2, 2). The first three entries
    // therefore sit on the row with the smaller y, which the case names call the row above.
    for (int i = 0; i < 9; ++i)
      b.Pixel(1 + i % 3, 1 + i / 3) = Grey(c.window[static_cast<std::size_t>(i)]);
    DetectEdges(b, 1, 1);
    EXPECT_EQ(b.Pixel(2, 2), Grey(c.centre)) << c.name;
  }
}

TEST(DetectEdges, EachChannelGetsItsOwnMagnitudeAndBordersRepeat) {
  // A horizontal edge between rows 0 and 1 responds in both rows; only red changes.
  TIEBitmap b(4, 3, RowOrder::TopDown);
  for (int x = 0; x < 4; ++x)
    b.Pixel(x, 0) = TRGB24{0, 0, 10};
  DetectEdges(b, 1, 1);
  for (int x = 0; x < 4; ++x) {
    EXPECT_GT(b.Pixel(x, 0).R, 0) << x;
    EXPECT_GT(b.Pixel(x, 1).R, 0) << x;
    // Row 2's window covers rows 1 and 2, plus row 2 again as the clamped border. All of these are
    // zero, so row 2 stays 0.
    EXPECT_EQ(b.Pixel(x, 2).R, 0) << x;
    EXPECT_EQ(b.Pixel(x, 0).G, 0);
    EXPECT_EQ(b.Pixel(x, 0).B, 0);
  }
}

// Only the selector pair (1, 1) is accepted. Zero, 2 and negative selectors throw, and the picture
// is compared once after all four attempts.
TEST(DetectEdges, RefusesUndefinedSelectors) {
  TIEBitmap b = test::RandomPicture(4, 4, RowOrder::TopDown, 2);
  const TIEBitmap before = b;
  for (const auto& [s1, s2] :
       {std::pair{0, 1}, std::pair{1, 0}, std::pair{2, 2}, std::pair{-1, 1}}) {
    EXPECT_THROW(DetectEdges(b, s1, s2), EffectError);
  }
  EXPECT_TRUE(test::SamePixels(b, before));
}

// ---------------------------------------------------------------- Threshold

TEST(Threshold, ComparesTheChannelSumWithThreeTimesTheLevel) {
  // Low is white and high is black. A pixel takes low when its channel sum is below 3 * level. For
  // example, {0, 1, 1} sums to 2 < 3 and takes low, while {1, 1, 1} sums to 3 and takes high.
  // Level 256 makes 765 < 768, so even white takes low. For level 0x40000000, 3 * level passes 32
  // bits, yet the expectation is still low, so the product must not wrap.
  const TColor low = 0x00FFFFFF, high = 0;
  const struct {
    std::int32_t level;
    TRGB24 pixel;
    bool takes_low;
  } cases[] = {
      {1, TRGB24{0, 1, 1}, true},     {1, TRGB24{1, 1, 1}, false},
      {0, TRGB24{0, 0, 0}, false},    {256, TRGB24{255, 255, 255}, true},
      {86, TRGB24{85, 86, 86}, true}, {86, TRGB24{86, 86, 86}, false},
      {-5, TRGB24{0, 0, 0}, false},   {0x40000000, TRGB24{255, 255, 255}, true},
  };
  for (const auto& c : cases) {
    TIEBitmap b = test::FlatPicture(2, 2, RowOrder::BottomUp, c.pixel);
    Threshold(b, c.level, low, high);
    EXPECT_EQ(b.Pixel(1, 1), c.takes_low ? Grey(255) : Grey(0)) << "level " << c.level;
  }
}

TEST(Threshold, ColoursAreSplitIntoRedGreenBlueBytes) {
  TIEBitmap b = test::FlatPicture(2, 1, RowOrder::BottomUp, Grey(100));
  // In a TColor the low byte is red and the next is green. 0x000080FF therefore gives red 255 and
  // green 128, written {0, 128, 255} in TRGB24's blue-first order. Grey 100 sums to 300, which is
  // not below 3, so the pixel takes this high colour.
  Threshold(b, 1, 0, 0x000080FF);
  EXPECT_EQ(b.Pixel(0, 0), (TRGB24{0, 128, 255}));
  // A system colour (the button face, index 15) resolves to its plain value.
  Threshold(b, 1000, static_cast<TColor>(0xFF00000F), 0);
  EXPECT_EQ(b.Pixel(1, 0), Grey(0xF0));
  // A plain colour, with a zero high byte, passes through ColorToRGB unchanged.
  EXPECT_EQ(ColorToRGB(0x00123456), 0x00123456);
}

// ---------------------------------------------------------------- AddNoise

TEST(AddNoise, DrawsOnePerPixelOrThreeAndFollowsTheScanOrder) {
  // Mono draws one number per pixel and colour mode three, so the 7 x 3 picture advances the
  // generator by 21 or 63 draws. This holds even for ranges 0 and 1, which leave every pixel as it
  // was.
  for (const bool mono : {true, false}) {
    for (const std::int32_t range : {0, 1}) {
      TIEBitmap b = test::RandomPicture(7, 3, RowOrder::BottomUp, 4);
      const TIEBitmap before = b;
      SetRandomSeed(77);
      AddNoise(b, range, mono);
      const std::uint32_t after = RandomState();
      SetRandomSeed(77);
      SkipRandom(mono ? 21 : 63);
      EXPECT_EQ(after, RandomState()) << "mono " << mono << " range " << range;
      EXPECT_TRUE(test::SamePixels(b, before));
    }
  }
  // Colour mode: the first draw goes to red, the second to green, the third to blue.
  TIEBitmap b = test::FlatPicture(2, 2, RowOrder::BottomUp, Grey(100));
  SetRandomSeed(5);
  const int dr = Random(10) - 5, dg = Random(10) - 5, db = Random(10) - 5;
  SetRandomSeed(5);
  AddNoise(b, 10, false);
  // The draws were red, green, blue, but TRGB24 lists blue first, so db comes first in the
  // expected pixel.
  EXPECT_EQ(b.Pixel(0, 0),
            (TRGB24{static_cast<std::uint8_t>(100 + db), static_cast<std::uint8_t>(100 + dg),
                    static_cast<std::uint8_t>(100 + dr)}));
}

// The offsets implied by the table are Random(range) - range / 2. Range 10 gives -5 to 4 and range
// 5 gives -2 to 2. Near 0 and 255 the offsets are clamped, so from 0 only 0 to 4 remain. A 64 x 64
// picture has 12288 channels, enough draws for every offset to appear.
TEST(AddNoise, OffsetsCoverTheirRangeAndAreClamped) {
  const struct {
    std::int32_t range;
    int start, lo, hi;
  } cases[] = {{10, 100, 95, 104}, {10, 0, 0, 4}, {10, 255, 250, 255}, {5, 100, 98, 102}};
  for (const auto& c : cases) {
    TIEBitmap b = test::FlatPicture(64, 64, RowOrder::TopDown, Grey(c.start));
    SetRandomSeed(11);
    AddNoise(b, c.range, false);
    int lo = 255, hi = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        for (const int v : {b.Pixel(x, y).R, b.Pixel(x, y).G, b.Pixel(x, y).B})
          lo = std::min(lo, v), hi = std::max(hi, v);
      }
    }
    EXPECT_EQ(lo, c.lo) << "range " << c.range << " from " << c.start;
    EXPECT_EQ(hi, c.hi) << "range " << c.range << " from " << c.start;
  }
}

TEST(AddNoise, MonoKeepsGreyGreyAndSameStateGivesSameResult) {
  TIEBitmap a = test::FlatPicture(16, 16, RowOrder::TopDown, Grey(128));
  TIEBitmap b = a;
  SetRandomSeed(3);
  AddNoise(a, 10, true);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const TRGB24 p = a.Pixel(x, y);
      // Mono adds one offset to all three channels, so grey stays grey.
      ASSERT_TRUE(p.R == p.G && p.G == p.B);
    }
  }
  SetRandomSeed(3);
  AddNoise(b, 10, true);
  EXPECT_TRUE(test::SamePixels(a, b));
}

TEST(AddNoise, RefusesANegativeRange) {
  TIEBitmap b = test::RandomPicture(3, 3, RowOrder::TopDown, 1);
  const TIEBitmap before = b;
  SetRandomSeed(1);
  EXPECT_THROW(AddNoise(b, -1, false), EffectError);
  // The generator is still at seed 1, so the negative range is refused before any draw.
  EXPECT_EQ(RandomState(), 1u);
  EXPECT_TRUE(test::SamePixels(b, before));
}

// ---------------------------------------------------------------- multiply composite and overlay

TEST(MultiplyComposite, ProductShiftedByEight) {
  // Each channel is multiplied by the mask and shifted right by 8. With mask 255 this gives 200 *
  // 255 >> 8 = 199, 100 * 255 >> 8 = 99 and 50 * 255 >> 8 = 49. The picture's alpha channel, set
  // to 7, must come through untouched.
  const struct {
    int mask;
    TRGB24 expected;  // from R 200, G 100, B 50
  } cases[] = {{255, {49, 99, 199}},
               {191, {37, 74, 149}},
               {127, {24, 49, 99}},
               {63, {12, 24, 49}},
               {0, {0, 0, 0}}};
  for (const auto& c : cases) {
    TIEBitmap picture = test::FlatPicture(3, 2, RowOrder::BottomUp, TRGB24{50, 100, 200});
    picture.AddAlpha(7);
    const TIEBitmap mask = test::FlatPicture(3, 2, RowOrder::TopDown, Grey(c.mask));
    MultiplyComposite(mask, picture);
    EXPECT_EQ(picture.Pixel(2, 1), c.expected) << "mask " << c.mask;
    EXPECT_EQ(picture.AlphaRow(1)[2], 7);
  }
  TIEBitmap extremes(2, 1, RowOrder::TopDown);
  extremes.Pixel(0, 0) = Grey(255);
  extremes.Pixel(1, 0) = Grey(1);
  MultiplyComposite(test::FlatPicture(2, 1, RowOrder::TopDown, Grey(255)), extremes);
  // The shift means even a full mask loses a level: 255 * 255 >> 8 = 254. Likewise 1 * 255 >> 8 =
  // 0.
  EXPECT_EQ(extremes.Pixel(0, 0), Grey(254));
  EXPECT_EQ(extremes.Pixel(1, 0), Grey(0));
}

TEST(MultiplyComposite, RefusesAMaskOfAnotherSize) {
  TIEBitmap picture = test::FlatPicture(3, 2, RowOrder::BottomUp, Grey(9));
  // A mask of another size throws, and the picture's pixel keeps its 9.
  EXPECT_THROW(MultiplyComposite(test::FlatPicture(2, 2, RowOrder::BottomUp, Grey(9)), picture),
               EffectError);
  EXPECT_EQ(picture.Pixel(0, 0), Grey(9));
}

TEST(EdgeOverlay, OutlinesABorderOfOneLevel) {
  TIEBitmap picture(12, 3, RowOrder::BottomUp);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 12; ++x)
      picture.Pixel(x, y) = Grey(x < 6 ? 10 : 11);
  }
  TIEBitmap mask;
  EdgeOverlay(picture, mask);
  // The expectations fit columns 5 and 6 both being marked as edge (0) and all others 255. The
  // mask is then averaged over the block to the right as in the smooth test, and the picture
  // multiplied by it with the shift by 8. For example, x = 4 gets (255 + 0 + 255 + 0) / 4 = 127
  // and 10 * 127 >> 8 = 4. At x = 6, 11 * 127 >> 8 = 5.
  const int expected_mask[12] = {255, 255, 255, 255, 127, 0, 127, 255, 255, 255, 255, 255};
  const int expected[12] = {9, 9, 9, 9, 4, 0, 5, 10, 10, 10, 10, 10};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 12; ++x) {
      EXPECT_EQ(mask.Pixel(x, y), Grey(expected_mask[x])) << x << "," << y;
      EXPECT_EQ(picture.Pixel(x, y), Grey(expected[x])) << x << "," << y;
    }
  }
  // A flat picture only loses one level.
  TIEBitmap flat = test::FlatPicture(5, 5, RowOrder::TopDown, TRGB24{0, 1, 200});
  EdgeOverlay(flat, mask);
  // With a full mask, 1 * 255 >> 8 = 0 and 200 * 255 >> 8 = 199. Zero stays 0.
  EXPECT_EQ(flat.Pixel(2, 2), (TRGB24{0, 0, 199}));
}

// ---------------------------------------------------------------- against the literal versions

TEST(FiltersMatchReference, RandomPicturesKernelsAndSettings) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 120; ++round) {
    // Sizes run from 0 to 11, so empty pictures and single rows or columns are included.
    const int w = static_cast<int>(rng() % 12), h = static_cast<int>(rng() % 12);
    const RowOrder order = rng() % 2 ? RowOrder::TopDown : RowOrder::BottomUp;
    const TIEBitmap src = rng() % 2 ? test::RandomPicture(w, h, order, rng())
                                    : test::BlockyPicture(w, h, order, rng());
    // A random kernel of 9, 25, 49 or an odd number of weights, small enough for 32-bit sums.
    const std::size_t counts[] = {9, 25, 49, 12};
    const std::size_t n = counts[rng() % 4];
    std::vector<std::int32_t> kernel(n + 1);
    for (auto& k : kernel)
      k = static_cast<std::int32_t>(rng() % 41) - 20;
    // A zero divisor would be refused, so it is replaced by 3.
    if (kernel.back() == 0) kernel.back() = 3;
    const auto bias = static_cast<std::uint8_t>(rng() % 256);
    const std::uint32_t seed = rng();
    const std::int32_t level = static_cast<std::int32_t>(rng() % 300) - 10;
    const std::int32_t range = static_cast<std::int32_t>(rng() % 40);
    const bool mono = rng() % 2;
    const int which = round % 4;

    TIEBitmap lib = src, ref = src;
    // The padding bytes after each row of the library's copy are set to 0xA5 and checked at the
    // end of the round. The reference copy is left unfilled because only pixels are compared.
    test::FillPadding(lib, 0xA5);
    SetRandomSeed(seed);
    switch (which) {
      case 0:
        Convolve(lib, kernel, bias);
        break;
      case 1:
        DetectEdges(lib, 1, 1);
        break;
      case 2:
        Threshold(lib, level, 0x00336699, static_cast<TColor>(0xFF000005));
        break;
      case 3:
        AddNoise(lib, range, mono);
        break;
    }
    const std::uint32_t lib_state = RandomState();
    // The reference draws from its own generator, seeded alike. Comparing its final state with
    // RandomState checks that both made the same number of draws.
    ref::Generator generator(seed);
    switch (which) {
      case 0:
        ref::Convolve(ref, kernel, bias);
        break;
      case 1:
        ref::DetectEdges(ref, 1, 1);
        break;
      case 2:
        ref::Threshold(ref, level, 0x00336699, static_cast<TColor>(0xFF000005));
        break;
      case 3:
        ref::AddNoise(ref, range, mono, generator);
        break;
    }
    ASSERT_TRUE(test::SamePixels(lib, ref))
        << "round " << round << " filter " << which << ": " << test::FirstDifference(lib, ref);
    ASSERT_EQ(lib_state, generator.State()) << "round " << round;
    ASSERT_TRUE(test::PaddingIs(lib, 0xA5)) << "round " << round;
  }
}

TEST(FiltersMatchReference, SplitIntoBandsWithEveryKernel) {
  // Every filter on pictures split into bands of a few rows (more bands than rows included), with
  // the two fixed kernels, which take their own paths, and general kernels of every size.
  std::mt19937 rng(98765);
  // The global threading options are saved so that the other tests run with what they had.
  const ThreadingOptions saved = GetThreadingOptions();
  for (const int threads : {2, 3, 5}) {
    SetThreadingOptions(ThreadingOptions{threads, 0});
    for (int round = 0; round < 60; ++round) {
      const int w = 1 + static_cast<int>(rng() % 41), h = 1 + static_cast<int>(rng() % 23);
      const RowOrder order = rng() % 2 ? RowOrder::TopDown : RowOrder::BottomUp;
      const TIEBitmap src = test::RandomPicture(w, h, order, rng());
      const TIEBitmap mask = test::BlockyPicture(w, h, order, rng(), 5);
      std::vector<std::int32_t> kernel;
      const int which = round % 8;
      if (which == 0) kernel.assign(SmoothKernel.begin(), SmoothKernel.end());
      if (which == 1) kernel.assign(EmbossKernel.begin(), EmbossKernel.end());
      if (which == 2) {
        const std::size_t counts[] = {9, 25, 49, 12};
        kernel.resize(counts[rng() % 4] + 1);
        for (auto& k : kernel)
          k = static_cast<std::int32_t>(rng() % 41) - 20;
        // A zero divisor becomes -3 here, so negative divisors are covered too.
        if (kernel.back() == 0) kernel.back() = -3;
      }
      // Half the rounds use bias 0, and the rest use a random bias.
      const auto bias = static_cast<std::uint8_t>(rng() % 2 ? 0 : rng() % 256);
      const std::uint32_t seed = rng();
      const std::int32_t range = static_cast<std::int32_t>(rng() % 30);
      const std::int32_t level = static_cast<std::int32_t>(rng() % 260);
      // Both generators are reseeded on every call. Each run then starts from the same state, and
      // the lambda returns the state of whichever generator the run used.
      auto run = [&](TIEBitmap& b, bool literal) {
        SetRandomSeed(seed);
        ref::Generator generator(seed);
        switch (which) {
          case 0:
          case 1:
          case 2:
            literal ? ref::Convolve(b, kernel, bias) : Convolve(b, kernel, bias);
            break;
          case 3:
            literal ? ref::DetectEdges(b, 1, 1) : DetectEdges(b, 1, 1);
            break;
          case 4:
            literal ? ref::Threshold(b, level, 0x00FFFFFF, 0x00102030)
                    : Threshold(b, level, 0x00FFFFFF, 0x00102030);
            break;
          case 5:
          case 6:
            literal ? ref::AddNoise(b, range, which == 6, generator)
                    : AddNoise(b, range, which == 6);
            break;
          default:
            literal ? ref::MultiplyComposite(mask, b) : MultiplyComposite(mask, b);
        }
        return literal ? generator.State() : RandomState();
      };
      TIEBitmap lib = src, literal = src;
      test::FillPadding(lib, 0x5A);
      const std::uint32_t lib_state = run(lib, false);
      const std::uint32_t literal_state = run(literal, true);
      const std::string where = "threads " + std::to_string(threads) + " round " +
                                std::to_string(round) + " " + std::to_string(w) + "x" +
                                std::to_string(h);
      ASSERT_TRUE(test::SamePixels(lib, literal))
          << where << ": " << test::FirstDifference(lib, literal);
      ASSERT_EQ(lib_state, literal_state) << where;
      ASSERT_TRUE(test::PaddingIs(lib, 0x5A)) << where;
    }
  }
  SetThreadingOptions(saved);
}

TEST(FiltersMatchReference, KirschMagnitudeOfEverySum) {
  // Every sum of squares up to where the magnitude reaches 255 and beyond, then samples up to the
  // largest possible sum, against the exact computation.
  int wrong = 0;
  for (std::int32_t s = 0; s <= 250000; ++s)
    wrong += KirschMagnitude(s) != ref::EdgeMagnitude(s) ? 1 : 0;
  // 2 * 3825 * 3825 = 29,261,250 is the largest sum checked. Past 250000, only every 7919th value
  // is sampled, plus that last value below.
  for (std::int32_t s = 250000; s <= 2 * 3825 * 3825; s += 7919)
    wrong += KirschMagnitude(s) != ref::EdgeMagnitude(s) ? 1 : 0;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(KirschMagnitude(2 * 3825 * 3825), 255);
  EXPECT_EQ(KirschMagnitude(81 * 50 * 50), 250);  // exactly 5 * 50
}

TEST(FiltersMatchReference, EdgeMaskRowsMatchThresholdedEdges) {
  // The fused edge mask of the overlay (magnitudes compared with 3 without computing them) against
  // DetectEdges followed by Threshold, on low-contrast pictures where the small magnitudes 0, 1, 2
  // and 3 all occur.
  std::mt19937 rng(555);
  for (int round = 0; round < 50; ++round) {
    const int w = 1 + static_cast<int>(rng() % 30), h = 1 + static_cast<int>(rng() % 8);
    TIEBitmap src(w, h, RowOrder::TopDown);
    // Channel values lie in base to base + spread - 1, and spread runs from 1 to 4. Neighbouring
    // values therefore differ by at most 3.
    const int base = static_cast<int>(rng() % 250), spread = 1 + static_cast<int>(rng() % 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        auto v = [&] { return static_cast<std::uint8_t>(base + static_cast<int>(rng() % spread)); };
        src.Pixel(x, y) = TRGB24{v(), v(), v()};
      }
    }
    TIEBitmap literal = src;
    ref::DetectEdges(literal, 1, 1);
    ref::Threshold(literal, 1, 0x00FFFFFF, 0);
    // Each padded row leaves one pixel (3 bytes) of room on each side, and the row data starts at
    // offset 3.
    std::vector<std::vector<std::uint8_t>> padded(static_cast<std::size_t>(h),
                                                  std::vector<std::uint8_t>(3 * (w + 2)));
    for (int y = 0; y < h; ++y)
      rows::CopyPadded(src.Scanline(y), padded[static_cast<std::size_t>(y)].data() + 3, w, 1);
    std::vector<std::uint8_t> white(static_cast<std::size_t>(w)), classes(3 * w);
    for (int y = 0; y < h; ++y) {
      // Row indices are clamped, so the first and last rows serve as their own missing neighbours.
      // This matches the repeated borders of DetectEdges.
      auto row = [&](int yy) {
        return padded[static_cast<std::size_t>(std::clamp(yy, 0, h - 1))].data() + 3;
      };
      rows::KirschWhite(row(y - 1), row(y), row(y + 1), white.data(), classes.data(), w);
      for (int x = 0; x < w; ++x) {
        // After thresholding, the literal picture is 255 where the edge sum is below 3 and 0
        // elsewhere. A nonzero white flag must match 255 exactly.
        ASSERT_EQ(white[static_cast<std::size_t>(x)] ? 255 : 0, literal.Pixel(x, y).R)
            << "round " << round << " pixel " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace zel
