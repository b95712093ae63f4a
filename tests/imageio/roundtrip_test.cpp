// Every writable extension, written and read back: exact for the lossless formats, within a stated
// tolerance for JPEG and JPEG 2000; alpha where the format holds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The rows are turned between the files' R, G, B order and the bitmap's B, G, R order by vector
// loops; widths around their block sizes (and the leftover pixels) must come out right. The
// written bytes are checked directly, so that a reader making the same mistake cannot hide it.
TEST(RoundTrip, RowConversionsAreExactAtEveryWidth) {
  ScratchDir dir;
  const int kWidths[] = {1, 2, 3, 4, 5, 15, 16, 17, 21, 22, 31, 32, 33, 63, 64, 65, 127, 130};
  for (const int width : kWidths) {
    for (const RowOrder order : {RowOrder::BottomUp, RowOrder::TopDown}) {
      SCOPED_TRACE(testing::Message()
                   << "width " << width << ", top-down " << (order == RowOrder::TopDown));
      const int height = 3;
      const TIEBitmap original =
          zel::test::RandomPicture(width, height, order, static_cast<std::uint32_t>(width));

      const std::string ppm = dir.File("colour.ppm");
      ImageFile().SaveToFile(ppm, original);
      const std::vector<std::uint8_t> bytes = test::ReadBytes(ppm);
      const std::string header =
          "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
      ASSERT_EQ(bytes.size(), header.size() + 3u * width * height);
      ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);
      std::size_t at = header.size();
      int wrong = 0;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, at += 3) {
          const TRGB24& p = original.Pixel(x, y);
          wrong += bytes[at] != p.R || bytes[at + 1] != p.G || bytes[at + 2] != p.B;
        }
      }
      EXPECT_EQ(wrong, 0);
      TIEBitmap back;
      ImageFile().LoadFromFile(ppm, back);
      EXPECT_EQ(Compare(original, back).max, 0);

      // Grey rows are spread into three equal bytes.
      std::vector<std::uint8_t> grey_file;
      const std::string grey_header =
          "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
      grey_file.assign(grey_header.begin(), grey_header.end());
      for (int i = 0; i < width * height; ++i)
        grey_file.push_back(static_cast<std::uint8_t>(i * 37 + 5));
      test::WriteBytes(dir.File("grey.pgm"), grey_file);
      TIEBitmap grey;
      ImageFile().LoadFromFile(dir.File("grey.pgm"), grey);
      ASSERT_EQ(grey.Width(), width);
      wrong = 0;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const auto v = static_cast<std::uint8_t>((y * width + x) * 37 + 5);
          const TRGB24& p = grey.Pixel(x, y);
          wrong += p.R != v || p.G != v || p.B != v;
        }
      }
      EXPECT_EQ(wrong, 0);

      // R, G, B, A rows, written from the bitmap and its alpha plane.
      const TIEBitmap translucent = test::WithAlpha(original);
      ImageFile().SaveToFile(dir.File("alpha.png"), translucent);
      TIEBitmap alpha_back;
      ImageFile().LoadFromFile(dir.File("alpha.png"), alpha_back);
      ASSERT_TRUE(alpha_back.HasAlpha());
      EXPECT_TRUE(test::SameAlpha(translucent, alpha_back));
      EXPECT_EQ(Compare(translucent, alpha_back).max, 0);
    }
  }
}

}  // namespace
}  // namespace zel::io
