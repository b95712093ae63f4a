// Whatever a file holds becomes 24-bit B, G, R plus an alpha plane: one-bit, grey, palette,
// 16-bit, grey with alpha, CMYK and profiled pictures, and pictures with an orientation tag, which
// are turned upright.
#include <gtest/gtest.h>

#include <vips/vips8>

#include <stdexcept>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "IoTestSupport.h"
#include "TestPictures.h"

namespace zel::io {
namespace {

using vips::VImage;

// Takes over a blob returned by a libvips *save_buffer call: the bytes are copied out, then the
// reference is dropped, so callers must not use the blob afterwards.
std::vector<std::uint8_t> Bytes(VipsBlob* blob) {
  std::size_t size = 0;
  const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(blob, &size));
  std::vector<std::uint8_t> out(data, data + size);
  vips_area_unref(VIPS_AREA(blob));
  return out;
}

// A libvips image holding its own copy of the bytes.
VImage FromBytes(const std::vector<std::uint8_t>& bytes, int width, int height, int bands) {
  // The _copy variant lets the returned image outlive the caller's vector. A null result from
  // libvips becomes an exception.
  VipsImage* image = vips_image_new_from_memory_copy(bytes.data(), bytes.size(), width, height,
                                                     bands, VIPS_FORMAT_UCHAR);
  if (image == nullptr) throw std::runtime_error("libvips could not take the bytes");
  return VImage(image);
}

// The picture as a libvips image of R, G, B bytes.
VImage ToVips(const TIEBitmap& picture) {
  // Bytes are interleaved R, G, B, top row first, which is the layout FromBytes declares with 3
  // bands.
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const TRGB24 p = picture.Pixel(x, y);
      rgb.insert(rgb.end(), {p.R, p.G, p.B});
    }
  }
  return FromBytes(rgb, picture.Width(), picture.Height(), 3);
}

// A grey picture of the given size whose value at (x, y) is `fn(x, y)`.
template <typename Fn>
VImage Grey(int width, int height, Fn fn) {
  // Values are stored row by row. The B_W interpretation makes libvips savers write a one-channel
  // grey file instead of treating the band as something else.
  std::vector<std::uint8_t> g;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      g.push_back(fn(x, y));
  }
  return FromBytes(g, width, height, 1)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
}

// The hint is passed through unchanged; the tests use it to supply a file name or leave it empty.
TIEBitmap Load(const std::vector<std::uint8_t>& bytes, const char* hint) {
  TIEBitmap picture;
  ImageFile().LoadFromMemory(bytes.data(), bytes.size(), hint, picture);
  return picture;
}

class Conversions : public ::testing::Test {
 protected:
  // Every test here builds fixtures with libvips, so it is started before each one.
  void SetUp() override { test::EnsureVips(); }
};

// The odd width 19 makes rows that do not fill whole bytes in the one-bit formats. The value ramp
// gives, for example, (18*37 + 6*11) % 256 = 732 % 256 = 220 at (18,6). The bit pattern is a
// checkerboard of 0 and 255. The alpha ramp x*13 stays within a byte, up to 234 at x = 18.
TEST_F(Conversions, OneBitGreyAndGreyWithAlphaBecomeEqualChannels) {
  auto value = [](int x, int y) { return static_cast<std::uint8_t>((x * 37 + y * 11) % 256); };
  auto bit = [](int x, int y) { return static_cast<std::uint8_t>((x ^ y) & 1 ? 255 : 0); };
  const VImage grey = Grey(19, 7, value);
  const VImage bits = Grey(19, 7, bit);
  const VImage alpha = Grey(19, 7, [](int x, int) { return static_cast<std::uint8_t>(x * 13); });
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint8_t (*expected)(int, int);
    bool has_alpha;
  } cases[] = {
      {"1-bit png", Bytes(bits.pngsave_buffer(VImage::option()->set("bitdepth", 1))), bit, false},
      {"1-bit pbm",
       test::Encode(
           [&] {
             // The PBM comes from the library's own encoder, fed a picture whose three channels
             // are equal.
             TIEBitmap b(19, 7);
             for (int y = 0; y < 7; ++y)
               for (int x = 0; x < 19; ++x)
                 b.Pixel(x, y) = {bit(x, y), bit(x, y), bit(x, y)};
             return b;
           }(),
           "pbm"),
       bit, false},
      {"1-bit tiff", Bytes(bits.tiffsave_buffer(VImage::option()->set("bitdepth", 1))), bit, false},
      {"grey png", Bytes(grey.pngsave_buffer()), value, false},
      {"grey jp2", Bytes(grey.jp2ksave_buffer(VImage::option()->set("lossless", true))), value,
       false},
      {"grey + alpha png", Bytes(grey.bandjoin(alpha).pngsave_buffer()), value, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TIEBitmap picture = Load(c.bytes, "");
    ASSERT_EQ(picture.Width(), 19);
    ASSERT_EQ(picture.Height(), 7);
    EXPECT_EQ(picture.HasAlpha(), c.has_alpha);
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 19; ++x) {
        const std::uint8_t v = c.expected(x, y);
        // A grey source must load with all three channels equal to the grey value at that pixel.
        ASSERT_EQ(picture.Pixel(x, y), (TRGB24{v, v, v})) << x << "," << y;
        if (c.has_alpha) {
          // The alpha band of the grey + alpha PNG must come back unchanged as the alpha plane.
          ASSERT_EQ(picture.AlphaRow(y)[x], x * 13);
        }
      }
    }
  }
}

TEST_F(Conversions, PaletteAndSixteenBitPicturesGiveTheirColours) {
  const TIEBitmap few = zel::test::BlockyPicture(23, 17, RowOrder::BottomUp, 5, 6);
  const TIEBitmap many = zel::test::RandomPicture(23, 17, RowOrder::BottomUp, 6);
  // Multiplying by 257 spreads 0…255 exactly over 0…65535 (for example 200 becomes 51400), so the
  // high byte of each 16-bit sample equals the 8-bit original, which is what the exact comparison
  // below relies on.
  const VImage wide = (ToVips(many).cast(VIPS_FORMAT_USHORT) * 257)
                          .cast(VIPS_FORMAT_USHORT)
                          .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
  // Writing each byte twice gives the 16-bit value v*257 whichever byte order a reader assumes, so
  // this PPM holds the same samples as the libvips images.
  std::string ppm16 = "P6\n23 17\n65535\n";
  for (int y = 0; y < 17; ++y) {
    for (int x = 0; x < 23; ++x) {
      const TRGB24 p = many.Pixel(x, y);
      for (const std::uint8_t v : {p.R, p.G, p.B})
        ppm16 += {static_cast<char>(v), static_cast<char>(v)};
    }
  }
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const TIEBitmap* expected;
  } cases[] = {
      {"palette png",
       Bytes(ToVips(few).pngsave_buffer(
           VImage::option()->set("palette", true)->set("Q", 100)->set("dither", 0.0))),
       &few},
      {"palette bmp", test::MagickEncode(few, "BMP3"), &few},
      {"16-bit png", Bytes(wide.pngsave_buffer()), &many},
      {"16-bit tiff", Bytes(wide.tiffsave_buffer()), &many},
      {"16-bit ppm", std::vector<std::uint8_t>(ppm16.begin(), ppm16.end()), &many},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TIEBitmap picture = Load(c.bytes, "");
    EXPECT_TRUE(zel::test::SamePixels(*c.expected, picture))
        << zel::test::FirstDifference(*c.expected, picture);
    // None of these sources carry alpha, so no alpha plane may be added on loading.
    EXPECT_FALSE(picture.HasAlpha());
  }
}

TEST_F(Conversions, CmykAndProfiledPicturesAreTurnedIntoSrgb) {
  // Ink amounts: the left column full black, the rest light tints.
  std::vector<std::uint8_t> inks;
  // Bytes are C, M, Y, K per pixel. Column 0 has K = 255; elsewhere K is 0, and (1,0) gets only C
  // = 30, which is why it must load light.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      inks.insert(inks.end(), {static_cast<std::uint8_t>(x * 30), static_cast<std::uint8_t>(y * 60),
                               static_cast<std::uint8_t>(x * y * 8),
                               static_cast<std::uint8_t>(x == 0 ? 255 : 0)});
    }
  }
  // The CMYK interpretation makes the TIFF and JPEG savers write four-channel CMYK data.
  const VImage cmyk = FromBytes(inks, 8, 4, 4)
                          .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
  for (const auto& [name, bytes] :
       {std::pair<const char*, std::vector<std::uint8_t>>{"cmyk.tif",
                                                          Bytes(cmyk.tiffsave_buffer())},
        {"cmyk.jpg", Bytes(cmyk.jpegsave_buffer(VImage::option()->set("Q", 100)))}}) {
    SCOPED_TRACE(name);
    // libvips' own conversion of the same file through its CMYK profile is the reference.
    const TIEBitmap expected = Load(Bytes(VImage::new_from_buffer(bytes.data(), bytes.size(), "")
                                              .colourspace(VIPS_INTERPRETATION_sRGB)
                                              .pngsave_buffer()),
                                    "");
    // The fixture's name goes in as the hint.
    const TIEBitmap picture = Load(bytes, name);
    EXPECT_TRUE(zel::test::SamePixels(expected, picture))
        << zel::test::FirstDifference(expected, picture);
    EXPECT_LT(picture.Pixel(0, 0).R, 80);   // full black ink is dark
    EXPECT_GT(picture.Pixel(1, 0).G, 180);  // a light tint is light
  }

  const TIEBitmap original = zel::test::PhotoLikePicture(40, 30, RowOrder::BottomUp, 12);
  const VImage rgb = ToVips(original);
  // Values in the Display P3 space, tagged with its profile: read back as sRGB values close to
  // the original, although the stored numbers differ.
  const VImage p3 = rgb.icc_transform("p3", VImage::option()->set("input_profile", "srgb"));
  // The stripped copy keeps the P3 numbers but loses the profile, so read as plain RGB it must
  // differ noticeably from the original (mean above 3). The tagged file must come back close (mean
  // at most 1.5).
  const TIEBitmap stored =
      Load(Bytes(p3.copy().pngsave_buffer(VImage::option()->set("strip", true))), "");
  const TIEBitmap from_p3 = Load(Bytes(p3.pngsave_buffer()), "p3.png");
  EXPECT_GT(test::Compare(original, stored).mean, 3.0);
  EXPECT_LE(test::Compare(original, from_p3).mean, 1.5);
}

// The picture a camera stores under orientation tag `o` when it means `upright`.
TIEBitmap Turned(const TIEBitmap& upright, int o) {
  const int w = upright.Width(), h = upright.Height();
  const bool swap = o >= 5;
  TIEBitmap stored(swap ? h : w, swap ? w : h);
  for (int y = 0; y < stored.Height(); ++y) {
    for (int x = 0; x < stored.Width(); ++x) {
      const int W = stored.Width(), H = stored.Height();
      int dx = x, dy = y;  // where stored (x, y) is shown
      switch (o) {
        case 2:
          dx = W - 1 - x;
          break;
        case 3:
          dx = W - 1 - x, dy = H - 1 - y;
          break;
        case 4:
          dy = H - 1 - y;
          break;
        case 5:
          dx = y, dy = x;
          break;
        case 6:
          dx = H - 1 - y, dy = x;
          break;
        case 7:
          dx = H - 1 - y, dy = W - 1 - x;
          break;
        case 8:
          dx = y, dy = W - 1 - x;
          break;
        default:
          break;
      }
      stored.Pixel(x, y) = upright.Pixel(dx, dy);
    }
  }
  return stored;
}

TEST_F(Conversions, OrientationTagsAreAppliedAsViewersShowThem) {
  // A 7 x 4 picture is not square, so a wrongly swapped width and height shows up as a size
  // mismatch.
  const TIEBitmap upright = zel::test::RandomPicture(7, 4, RowOrder::BottomUp, 31);
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const TIEBitmap stored = Turned(upright, o);
    // copy() gives a fresh image, so the orientation tag is set on it and not on the image ToVips
    // returned.
    VImage tagged = ToVips(stored).copy();
    tagged.set(VIPS_META_ORIENTATION, o);
    const TIEBitmap shown = Load(Bytes(tagged.tiffsave_buffer()), "");
    EXPECT_TRUE(zel::test::SamePixels(upright, shown))
        << zel::test::FirstDifference(upright, shown);
    // libvips' own turning of the tagged picture agrees.
    const TIEBitmap by_vips = Load(Bytes(tagged.autorot().pngsave_buffer()), "");
    EXPECT_TRUE(zel::test::SamePixels(upright, by_vips))
        << zel::test::FirstDifference(upright, by_vips);
  }
  // The same through a JPEG's Exif block, where the picture is 90 degrees off (tag 6).
  const TIEBitmap photo = zel::test::PhotoLikePicture(48, 32, RowOrder::BottomUp, 2);
  VImage tagged = ToVips(Turned(photo, 6)).copy();
  tagged.set(VIPS_META_ORIENTATION, 6);
  const TIEBitmap shown =
      Load(Bytes(tagged.jpegsave_buffer(VImage::option()->set("Q", 98))), "photo.jpg");
  ASSERT_EQ(shown.Width(), 48);
  EXPECT_LE(test::Compare(photo, shown).mean, 3.0);
}

TEST_F(Conversions, MultiPageFilesGiveTheirFirstImage) {
  const TIEBitmap first = zel::test::RandomPicture(12, 9, RowOrder::BottomUp, 1);
  const TIEBitmap second = zel::test::RandomPicture(12, 9, RowOrder::BottomUp, 2);
  // Two pages stacked vertically, with page-height 9, are written by libvips as separate pages of
  // one file. Only the top one must come back.
  VImage pages = ToVips(first).join(ToVips(second), VIPS_DIRECTION_VERTICAL);
  pages.set("page-height", 9);
  for (const char* name : {"pages.tif"}) {
    SCOPED_TRACE(name);
    const TIEBitmap picture = Load(Bytes(pages.tiffsave_buffer()), name);
    EXPECT_TRUE(zel::test::SamePixels(first, picture))
        << zel::test::FirstDifference(first, picture);
  }
  const TIEBitmap few1 = zel::test::BlockyPicture(12, 9, RowOrder::BottomUp, 1, 4);
  const TIEBitmap few2 = zel::test::BlockyPicture(12, 9, RowOrder::BottomUp, 2, 4);
  VImage frames = ToVips(few1).join(ToVips(few2), VIPS_DIRECTION_VERTICAL);
  frames.set("page-height", 9);
  const TIEBitmap animated =
      Load(Bytes(frames.gifsave_buffer(VImage::option()->set("dither", 0.0))), "anim.gif");
  EXPECT_TRUE(zel::test::SamePixels(few1, animated)) << zel::test::FirstDifference(few1, animated);
}

}  // namespace
}  // namespace zel::io
