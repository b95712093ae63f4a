#include <gtest/gtest.h>

#include <cstring>

#include "EffectError.h"
#include "TIEBitmap.h"
#include "TestPictures.h"

namespace zel {
namespace {

TEST(Bitmap, NewBitmapIsEmpty) {
  TIEBitmap b;
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_TRUE(b.Empty());
  EXPECT_FALSE(b.HasAlpha());
  EXPECT_EQ(b.Scanline(0), nullptr);  // may be asked for, never read
}

TEST(Bitmap, RowsArePaddedToFourBytes) {
  const struct {
    int width;
    std::size_t row_bytes;
  } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {7, 24}, {100, 300}};
  for (const auto& c : cases) {
    TIEBitmap b(c.width, 3);
    EXPECT_EQ(b.RowBytes(), c.row_bytes) << c.width;
    EXPECT_EQ(b.ByteCount(), 3 * c.row_bytes);
  }
}

TEST(Bitmap, StrideFollowsRowOrderAndRowsLieAtConstantDistance) {
  for (const RowOrder order : {RowOrder::TopDown, RowOrder::BottomUp}) {
    TIEBitmap b(5, 4, order);
    const std::ptrdiff_t stride = b.Scanline(1) - b.Scanline(0);
    EXPECT_EQ(stride, order == RowOrder::TopDown ? 16 : -16);
    EXPECT_EQ(stride, b.Stride());
    for (int y = 0; y < 4; ++y)
      EXPECT_EQ(b.Scanline(y), b.Scanline(0) + y * stride);
    // All rows inside the one block.
    for (int y = 0; y < 4; ++y) {
      EXPECT_GE(b.Scanline(y), b.Bits());
      EXPECT_LE(b.Scanline(y) + b.RowBytes(), b.Bits() + b.ByteCount());
    }
  }
}

TEST(Bitmap, OneRowStillGivesTheStrideFromRowOne) {
  for (const RowOrder order : {RowOrder::TopDown, RowOrder::BottomUp}) {
    TIEBitmap b(5, 1, order);
    EXPECT_EQ(b.Scanline(1) - b.Scanline(0), b.Stride());
  }
}

TEST(Bitmap, AssignIsAFullIndependentCopyWithAlpha) {
  for (const RowOrder order : {RowOrder::TopDown, RowOrder::BottomUp}) {
    TIEBitmap src = test::RandomPicture(7, 5, order, 1);
    src.AddAlpha(200);
    src.AlphaRow(2)[3] = 17;
    TIEBitmap dst;
    dst.Assign(src);
    EXPECT_TRUE(test::SamePixels(src, dst));
    ASSERT_TRUE(dst.HasAlpha());
    EXPECT_EQ(dst.AlphaRow(2)[3], 17);
    EXPECT_EQ(dst.AlphaRow(0)[0], 200);
    // Writing the copy leaves the source unchanged, pixels and alpha alike.
    const TRGB24 before = src.Pixel(3, 2);
    dst.Pixel(3, 2) = TRGB24{static_cast<std::uint8_t>(before.B + 1), 0, 0};
    dst.AlphaRow(2)[3] = 99;
    EXPECT_EQ(src.Pixel(3, 2), before);
    EXPECT_EQ(src.AlphaRow(2)[3], 17);
  }
}

TEST(Bitmap, AssignWithoutAlphaDropsTheTargetsAlpha) {
  TIEBitmap src = test::RandomPicture(3, 3, RowOrder::BottomUp, 2);
  TIEBitmap dst = test::RandomPicture(4, 4, RowOrder::TopDown, 3);
  dst.AddAlpha();
  dst.Assign(src);
  EXPECT_FALSE(dst.HasAlpha());
  EXPECT_TRUE(test::SamePixels(src, dst));
}

TEST(Bitmap, AssignIntoABitmapOfTheSameByteCount) {
  // Preview assigns into a picture of the same size again and again; the copy may reuse the
  // target's memory but must give the same result as into an empty bitmap, whatever the shapes,
  // row orders and alpha planes of the two.
  struct Shape {
    int w, h;
    RowOrder order;
    bool alpha;
  };
  const std::pair<Shape, Shape> cases[] = {
      {{7, 5, RowOrder::TopDown, false}, {7, 5, RowOrder::BottomUp, false}},
      {{7, 5, RowOrder::BottomUp, true}, {7, 5, RowOrder::TopDown, true}},
      {{7, 5, RowOrder::BottomUp, true}, {7, 5, RowOrder::BottomUp, false}},
      {{7, 5, RowOrder::TopDown, false}, {7, 5, RowOrder::TopDown, true}},
      {{4, 6, RowOrder::TopDown, true}, {8, 3, RowOrder::BottomUp, true}},  // 72 bytes each
  };
  std::uint32_t seed = 10;
  for (const auto& [from, to] : cases) {
    TIEBitmap src = test::RandomPicture(from.w, from.h, from.order, ++seed);
    if (from.alpha) {
      src.AddAlpha(150);
      src.AlphaRow(from.h - 1)[from.w - 1] = 3;
    }
    TIEBitmap dst = test::RandomPicture(to.w, to.h, to.order, ++seed);
    if (to.alpha) dst.AddAlpha(9);
    dst.Assign(src);
    EXPECT_EQ(dst.Width(), from.w);
    EXPECT_EQ(dst.Height(), from.h);
    EXPECT_EQ(dst.Order(), from.order);
    EXPECT_EQ(dst.Stride(), src.Stride());
    EXPECT_TRUE(test::SamePixels(src, dst)) << test::FirstDifference(src, dst);
    ASSERT_EQ(dst.HasAlpha(), from.alpha);
    if (from.alpha) {
      EXPECT_EQ(dst.AlphaRow(from.h - 1)[from.w - 1], 3);
      EXPECT_EQ(dst.AlphaRow(0)[0], 150);
    }
    dst.Pixel(0, 0) = TRGB24{static_cast<std::uint8_t>(src.Pixel(0, 0).B ^ 0xFF), 0, 0};
    EXPECT_NE(src.Pixel(0, 0), dst.Pixel(0, 0));
  }
}

TEST(Bitmap, AssignOfEmptyGivesEmpty) {
  TIEBitmap dst = test::RandomPicture(4, 4, RowOrder::TopDown, 3);
  dst.AddAlpha();
  TIEBitmap empty;
  dst.Assign(empty);
  EXPECT_TRUE(dst.Empty());
  EXPECT_EQ(dst.Width(), 0);
  EXPECT_EQ(dst.Height(), 0);
  EXPECT_FALSE(dst.HasAlpha());
}

TEST(Bitmap, ZeroWidthOrHeightIsEmpty) {
  for (const auto& [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
    TIEBitmap b(w, h);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
  }
}

TEST(Bitmap, RefusesImpossibleSizesAndKeepsItsContent) {
  TIEBitmap b = test::RandomPicture(3, 2, RowOrder::TopDown, 4);
  const TIEBitmap before = b;
  EXPECT_THROW(b.Allocate(-1, 5), EffectError);
  EXPECT_THROW(b.Allocate(5, -1), EffectError);
  EXPECT_THROW(b.Allocate(0x7FFFFFFF, 0x7FFFFFFF), EffectError);
  // One side over the largest, the other small: a few gigabytes that would fit in memory, but
  // whose row offsets would not fit in an int.
  EXPECT_THROW(b.Allocate(TIEBitmap::kMaxSide + 1, 1), EffectError);
  EXPECT_THROW(b.Allocate(1, TIEBitmap::kMaxSide + 1), EffectError);
  EXPECT_TRUE(test::SamePixels(b, before));
  static_assert(4LL * TIEBitmap::kMaxSide <= 0x7FFFFFFF);
}

TEST(Bitmap, NewPictureIsBlack) {
  TIEBitmap b(9, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(b.Pixel(x, y), (TRGB24{0, 0, 0}));
  }
}

TEST(Bitmap, RowsWiderThanTheDeclaredBoundLieWhereTheLayoutPutsThem) {
  // Pixels past the declared bound of a row, written through the row and read back from the block
  // at the offset the layout gives: rows of RowBytes each, row 0 first when top-down, last when
  // bottom-up.
  const int width = kRGBArrayDeclaredBound + 1000;
  const int height = 3;
  for (const RowOrder order : {RowOrder::TopDown, RowOrder::BottomUp}) {
    TIEBitmap b(width, height, order);
    ASSERT_EQ(b.RowBytes(), static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
      b.Row(y)[kRGBArrayDeclaredBound] = TRGB24{static_cast<std::uint8_t>(10 + y), 1, 2};
      b.Row(y)[width - 1] = TRGB24{static_cast<std::uint8_t>(20 + y), 3, 4};
    }
    for (int y = 0; y < height; ++y) {
      const std::size_t first =
          static_cast<std::size_t>(order == RowOrder::TopDown ? y : height - 1 - y) * b.RowBytes();
      const std::uint8_t* bound = b.Bits() + first + 3 * std::size_t{kRGBArrayDeclaredBound};
      const std::uint8_t* last = b.Bits() + first + 3 * static_cast<std::size_t>(width - 1);
      EXPECT_EQ(bound[0], 10 + y);
      EXPECT_EQ(bound[2], 2);
      EXPECT_EQ(last[0], 20 + y);
      EXPECT_EQ(last[2], 4);
    }
  }
}

TEST(Bitmap, MoveLeavesTheSourceEmpty) {
  TIEBitmap a = test::RandomPicture(3, 3, RowOrder::TopDown, 5);
  const TIEBitmap copy = a;
  TIEBitmap b(std::move(a));
  EXPECT_TRUE(a.Empty());  // NOLINT(bugprone-use-after-move): the moved-from state is specified
  EXPECT_TRUE(test::SamePixels(b, copy));
}

}  // namespace
}  // namespace zel
