// Every writable extension, written and read back: exact for the lossless formats, within a stated
// tolerance for JPEG and JPEG 2000; alpha where the format holds it.
#include <gtest/gtest.h>

#include "ImageIO.h"
#include "IoTestSupport.h"
#include "TestPictures.h"

namespace zel::io {
namespace {

using test::Compare;
using test::ScratchDir;

struct RoundTrip {
  const char* extension;
  int max_diff;      // largest difference of a channel allowed after the round trip
  double mean_diff;  // mean difference allowed
  bool keeps_alpha;
};

// JPEG at the writer's default quality (75, colour subsampled) changes this noisy photo-like
// picture by about 4.5 levels on average and up to about 100 at its sharpest colour edges;
// JPEG 2000 at its default rate by less. The lossless formats must give the picture back exactly.
const RoundTrip kColourCases[] = {
    {"png", 0, 0, true},      {"tif", 0, 0, true},       {"tiff", 0, 0, true},
    {"bmp", 0, 0, true},      {"tga", 0, 0, true},       {"pcx", 0, 0, false},
    {"dcx", 0, 0, false},     {"ppm", 0, 0, false},      {"pxm", 0, 0, false},
    {"jpg", 128, 6.0, false}, {"jpeg", 128, 6.0, false}, {"jp2", 40, 2.0, true},
    {"j2k", 40, 2.0, true},
};

TEST(RoundTrip, ColourPicturesComeBackWithinTheFormatsTolerance) {
  ScratchDir dir;
  const TIEBitmap original = zel::test::PhotoLikePicture(61, 37, RowOrder::BottomUp, 7);
  for (const RoundTrip& c : kColourCases) {
    SCOPED_TRACE(c.extension);
    const std::string path = dir.File(std::string("picture.") + c.extension);
    ImageFile writer;
    writer.SaveToFile(path, original);
    TIEBitmap back;
    ImageFile reader;
    reader.LoadFromFile(path, back);
    const test::Difference d = Compare(original, back);
    EXPECT_LE(d.max, c.max_diff);
    EXPECT_LE(d.mean, c.mean_diff);
    EXPECT_FALSE(back.HasAlpha());
  }
}

TEST(RoundTrip, FewColoursSurviveGifExactly) {
  ScratchDir dir;
  const TIEBitmap original = zel::test::BlockyPicture(40, 30, RowOrder::TopDown, 3, 12);
  const std::string path = dir.File("few.gif");
  ImageFile().SaveToFile(path, original);
  TIEBitmap back;
  ImageFile().LoadFromFile(path, back);
  EXPECT_EQ(Compare(original, back).max, 0);
}

TEST(RoundTrip, GreyAndBitmapMaps) {
  ScratchDir dir;
  TIEBitmap grey(17, 9);
  TIEBitmap black_white(17, 9);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 17; ++x) {
      const auto v = static_cast<std::uint8_t>(x * 15 + y);
      grey.Pixel(x, y) = {v, v, v};
      const std::uint8_t bw = (x + y) % 3 == 0 ? 255 : 0;
      black_white.Pixel(x, y) = {bw, bw, bw};
    }
  }
  for (const auto& [name, picture] :
       {std::pair<const char*, const TIEBitmap*>{"grey.pgm", &grey}, {"bw.pbm", &black_white}}) {
    SCOPED_TRACE(name);
    ImageFile().SaveToFile(dir.File(name), *picture);
    TIEBitmap back;
    ImageFile().LoadFromFile(dir.File(name), back);
    EXPECT_EQ(Compare(*picture, back).max, 0);
  }
}

TEST(RoundTrip, AlphaIsWrittenWhereTheFormatHoldsIt) {
  ScratchDir dir;
  const TIEBitmap original =
      test::WithAlpha(zel::test::PhotoLikePicture(33, 21, RowOrder::BottomUp, 11));
  for (const RoundTrip& c : kColourCases) {
    if (!c.keeps_alpha) continue;
    SCOPED_TRACE(c.extension);
    const std::string path = dir.File(std::string("alpha.") + c.extension);
    ImageFile().SaveToFile(path, original);
    TIEBitmap back;
    ImageFile().LoadFromFile(path, back);
    ASSERT_TRUE(back.HasAlpha());
    if (c.max_diff == 0) {
      EXPECT_TRUE(test::SameAlpha(original, back));
      EXPECT_EQ(Compare(original, back).max, 0);
    }
  }
}

}  // namespace
}  // namespace zel::io
