// Where the rows of a file land: Targa files in each of their four origins (plain and run-length
// encoded, with runs that go on past the end of a row), bitmaps stored top row first, the Targa
// writer's header and row order, and the picture an icon or cursor file opens with. The files are
// built byte by byte here, so that the expected pixels do not come from any decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "IoTestSupport.h"

namespace zel::io {
namespace {

using test::Put16;
using test::Put32;

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
  std::uint8_t r, g, b;
};

// The picture every Targa and bitmap case holds, top row first, as it should appear: 3 x 2, no
// two pixels alike, so that any flip or shift shows.
const Rgb kPicture[2][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                            {{255, 255, 0}, {0, 255, 255}, {128, 64, 32}}};

void PutBgr(Bytes& b, const Rgb& p) {
  b.insert(b.end(), {p.b, p.g, p.r});
}

// The stored pixels of kPicture for a Targa origin: bit 5 set stores the top row first, bit 4 set
// stores each row right to left.
std::vector<Rgb> StoredOrder(std::uint8_t descriptor) {
  std::vector<Rgb> out;
  for (int i = 0; i < 2; ++i) {
    const int y = (descriptor & 0x20) != 0 ? i : 1 - i;
    for (int j = 0; j < 3; ++j)
      out.push_back(kPicture[y][(descriptor & 0x10) != 0 ? 2 - j : j]);
  }
  return out;
}

Bytes TargaHeader(std::uint8_t type, std::uint8_t descriptor) {
  Bytes b = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(b, 3);
  Put16(b, 2);
  b.push_back(24);
  b.push_back(descriptor);
  return b;
}

Bytes PlainTarga(std::uint8_t descriptor) {
  Bytes b = TargaHeader(2, descriptor);
  for (const Rgb& p : StoredOrder(descriptor))
    PutBgr(b, p);
  return b;
}

// Run-length encoded, with packets that go on past the end of the first row: a raw packet of
// four pixels, then the last two as runs of one (a run packet of a single pixel).
Bytes RleTarga(std::uint8_t descriptor) {
  const std::vector<Rgb> px = StoredOrder(descriptor);
  Bytes b = TargaHeader(10, descriptor);
  b.push_back(0x03);
  for (int i = 0; i < 4; ++i)
    PutBgr(b, px[i]);
  for (int i = 4; i < 6; ++i) {
    b.push_back(0x80);
    PutBgr(b, px[i]);
  }
  return b;
}

// A 3 x 2 picture of one colour at the start of the file with a run that crosses the row end:
// a run of four, then a raw packet of two.
Bytes RleRunAcrossRows() {
  Bytes b = TargaHeader(10, 0x20);
  b.push_back(0x83);
  PutBgr(b, kPicture[0][0]);
  b.push_back(0x01);
  PutBgr(b, kPicture[1][1]);
  PutBgr(b, kPicture[1][2]);
  return b;
}

// A 24-bit bitmap with a negative height: its rows are stored top row first.
Bytes TopDownBitmap() {
  Bytes b = {'B', 'M'};
  const std::uint32_t row_bytes = 12;  // 9 bytes of pixels padded to 4
  Put32(b, 54 + 2 * row_bytes);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, 3);
  Put32(b, static_cast<std::uint32_t>(-2));
  Put16(b, 1);
  Put16(b, 24);
  for (int i = 0; i < 6; ++i)
    Put32(b, i == 1 ? 2 * row_bytes : 0);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x)
      PutBgr(b, kPicture[y][x]);
    b.insert(b.end(), {0, 0, 0});
  }
  return b;
}

void ExpectPicture(const TIEBitmap& got, const std::string& what) {
  ASSERT_EQ(got.Width(), 3) << what;
  ASSERT_EQ(got.Height(), 2) << what;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const TRGB24& p = got.Pixel(x, y);
      const Rgb& e = kPicture[y][x];
      EXPECT_TRUE(p.R == e.r && p.G == e.g && p.B == e.b)
          << what << ": pixel " << x << "," << y << " is " << int(p.R) << "," << int(p.G) << ","
          << int(p.B);
    }
  }
}

TEST(Orientation, TargaInEveryOriginAndBitmapsStoredTopDown) {
  const struct {
    const char* what;
    Bytes file;
    const char* extension;
  } cases[] = {
      {"Targa, bottom-left origin", PlainTarga(0x00), "tga"},
      {"Targa, bottom-right origin", PlainTarga(0x10), "tga"},
      {"Targa, top-left origin", PlainTarga(0x20), "tga"},
      {"Targa, top-right origin", PlainTarga(0x30), "tga"},
      {"RLE Targa, bottom-left origin", RleTarga(0x00), "tga"},
      {"RLE Targa, bottom-right origin", RleTarga(0x10), "tga"},
      {"RLE Targa, top-left origin", RleTarga(0x20), "tga"},
      {"RLE Targa, top-right origin", RleTarga(0x30), "tga"},
      {"bitmap with a negative height", TopDownBitmap(), "bmp"},
  };
  for (const auto& c : cases) {
    TIEBitmap picture;
    ImageFile().LoadFromMemory(c.file.data(), c.file.size(), c.extension, picture);
    ExpectPicture(picture, c.what);
  }
}

TEST(Orientation, TargaRunAcrossTheEndOfARow) {
  const Bytes file = RleRunAcrossRows();
  TIEBitmap picture;
  ImageFile().LoadFromMemory(file.data(), file.size(), "tga", picture);
  ASSERT_EQ(picture.Width(), 3);
  ASSERT_EQ(picture.Height(), 2);
  const Rgb expected[2][3] = {{kPicture[0][0], kPicture[0][0], kPicture[0][0]},
                              {kPicture[0][0], kPicture[1][1], kPicture[1][2]}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const TRGB24& p = picture.Pixel(x, y);
      EXPECT_TRUE(p.R == expected[y][x].r && p.G == expected[y][x].g && p.B == expected[y][x].b)
          << "pixel " << x << "," << y;
    }
  }
}

TEST(Orientation, SavedTargaStoresTheBottomRowFirstUnderABottomLeftOrigin) {
  TIEBitmap picture(3, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x)
      picture.Pixel(x, y) = {kPicture[y][x].b, kPicture[y][x].g, kPicture[y][x].r};
  }
  for (const bool alpha : {false, true}) {
    test::ScratchDir dir;
    TIEBitmap saved = alpha ? test::WithAlpha(picture) : picture;
    ImageFile().SaveToFile(dir.File("a.tga"), saved);
    const Bytes file = test::ReadBytes(dir.File("a.tga"));
    ASSERT_GE(file.size(), 18u);
    const int bytes_per_pixel = alpha ? 4 : 3;
    EXPECT_EQ(file[16], 8 * bytes_per_pixel);
    // Bits 4 and 5: the origin, bottom left; bits 0 ... 3: the alpha bits.
    EXPECT_EQ(file[17], alpha ? 0x08 : 0x00);
    const std::size_t pixels = 18 + file[0];
    ASSERT_GE(file.size(), pixels + 6 * bytes_per_pixel) << "compressed, or cut short";
    for (int x = 0; x < 3; ++x) {
      const std::uint8_t* p = &file[pixels + x * bytes_per_pixel];
      const Rgb& e = kPicture[1][x];
      EXPECT_TRUE(p[0] == e.b && p[1] == e.g && p[2] == e.r) << "stored pixel " << x;
    }
    TIEBitmap back;
    ImageFile().LoadFromFile(dir.File("a.tga"), back);
    ExpectPicture(back, alpha ? "read back, with alpha" : "read back");
  }
}

// An icon or cursor directory entry and its data: a 32- or 24-bit bitmap of one colour, with its
// mask.
struct IconPicture {
  int size;
  int bits;
  Rgb colour;
};

Bytes IconFile(std::uint16_t type, const std::vector<IconPicture>& pictures) {
  Bytes dir = {0, 0};
  Put16(dir, type);
  Put16(dir, static_cast<unsigned>(pictures.size()));
  Bytes data;
  const std::size_t data_start = 6 + 16 * pictures.size();
  for (const IconPicture& p : pictures) {
    Bytes bmp;
    Put32(bmp, 40);
    Put32(bmp, static_cast<std::uint32_t>(p.size));
    Put32(bmp, static_cast<std::uint32_t>(2 * p.size));  // colours and mask
    Put16(bmp, 1);
    Put16(bmp, static_cast<unsigned>(p.bits));
    for (int i = 0; i < 6; ++i)
      Put32(bmp, 0);
    const int row = (p.size * p.bits / 8 + 3) / 4 * 4;
    for (int y = 0; y < p.size; ++y) {
      for (int x = 0; x < p.size; ++x) {
        PutBgr(bmp, p.colour);
        if (p.bits == 32) bmp.push_back(255);
      }
      bmp.resize(bmp.size() + static_cast<std::size_t>(row - p.size * p.bits / 8));
    }
    const int mask_row = (p.size + 31) / 32 * 4;
    bmp.resize(bmp.size() + static_cast<std::size_t>(mask_row * p.size));
    dir.push_back(static_cast<std::uint8_t>(p.size));
    dir.push_back(static_cast<std::uint8_t>(p.size));
    dir.insert(dir.end(), {0, 0});
    // A cursor's entry holds its hot spot where an icon's has planes and bit count.
    Put16(dir, type == 2 ? 0 : 1);
    Put16(dir, type == 2 ? 0 : static_cast<unsigned>(p.bits));
    Put32(dir, static_cast<std::uint32_t>(bmp.size()));
    Put32(dir, static_cast<std::uint32_t>(data_start + data.size()));
    data.insert(data.end(), bmp.begin(), bmp.end());
  }
  dir.insert(dir.end(), data.begin(), data.end());
  return dir;
}

TEST(Orientation, IconsAndCursorsOpenTheirLargestPictureWithTheMostColours) {
  const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
  const struct {
    const char* what;
    std::vector<IconPicture> pictures;
    int size;
    Rgb colour;
  } cases[] = {
      {"largest last", {{2, 32, red}, {4, 24, green}, {4, 32, blue}, {1, 32, white}}, 4, blue},
      {"largest first", {{4, 32, blue}, {4, 24, green}, {2, 32, red}}, 4, blue},
      {"fewer colours but larger", {{2, 32, red}, {5, 24, green}}, 5, green},
      {"alike: the first", {{3, 24, red}, {3, 24, green}}, 3, red},
  };
  for (const auto& c : cases) {
    for (const std::uint16_t type : {1, 2}) {
      const Bytes file = IconFile(type, c.pictures);
      TIEBitmap picture;
      ImageFile().LoadFromMemory(file.data(), file.size(), type == 1 ? "ico" : "cur", picture);
      const std::string what = std::string(c.what) + (type == 1 ? ", icon" : ", cursor");
      ASSERT_EQ(picture.Width(), c.size) << what;
      ASSERT_EQ(picture.Height(), c.size) << what;
      const TRGB24& p = picture.Pixel(c.size - 1, c.size - 1);
      EXPECT_TRUE(p.R == c.colour.r && p.G == c.colour.g && p.B == c.colour.b) << what;
    }
  }
}

}  // namespace
}  // namespace zel::io
