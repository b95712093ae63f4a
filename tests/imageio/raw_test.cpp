// Camera RAW files are developed by LibRaw. The fixture is a tiny DNG (a TIFF holding the sensor's
// colour-filter mosaic), which LibRaw recognises by its content whatever camera extension it has.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "IoTestSupport.h"

namespace zel::io {
namespace {

using test::ScratchDir;

// Little-endian TIFF writer for one image file directory.
class TiffBuilder {
 public:
  enum Type : std::uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kSRational = 10
  };

  void Add(std::uint16_t tag, Type type, std::vector<std::uint32_t> values) {
    entries_.push_back({tag, type, std::move(values), {}});
  }
  void AddText(std::uint16_t tag, const std::string& text) {
    entries_.push_back({tag, kAscii, {}, std::vector<std::uint8_t>(text.begin(), text.end())});
    entries_.back().bytes.push_back(0);
  }

  // The file: header, directory, out-of-line values, then `data` (whose offset is put into the
  // StripOffsets entry).
  std::vector<std::uint8_t> Build(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // Each directory entry takes 12 bytes, plus 2 for the entry count and 4 for the next-directory
    // offset. With SmallDng's 20 entries that is 246 bytes, so the out-of-line values start at
    // offset 8 + 246 = 254.
    const std::size_t dir_size = 2 + entries_.size() * 12 + 4;
    std::vector<std::uint8_t> extra;
    std::vector<std::uint8_t> dir;
    Put16(dir, static_cast<std::uint16_t>(entries_.size()));
    std::size_t strip_entry = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      std::vector<std::uint8_t> value = e.bytes;
      std::uint32_t count = static_cast<std::uint32_t>(value.size());
      if (e.type != kAscii && e.type != kByte) {
        count = static_cast<std::uint32_t>(
            e.type == kRational || e.type == kSRational ? e.values.size() / 2 : e.values.size());
        for (const std::uint32_t v : e.values) {
          if (e.type == kShort) {
            Put16(value, static_cast<std::uint16_t>(v));
          } else {
            Put32(value, v);
          }
        }
      } else if (e.type == kByte) {
        for (const std::uint32_t v : e.values)
          value.push_back(static_cast<std::uint8_t>(v));
        count = static_cast<std::uint32_t>(value.size());
      }
      Put16(dir, e.tag);
      Put16(dir, e.type);
      Put32(dir, count);
      // Remembers where the StripOffsets value field starts, just after its tag, type and count.
      // The data offset is only known once every out-of-line value is placed, so it is patched in
      // after the loop.
      if (e.tag == 273) strip_entry = dir.size();
      // Values of four bytes or fewer sit inside the entry, padded with zeros. Longer ones, such
      // as the 8 bytes of "Zelmara" with its terminator, go to `extra`, and the entry holds their
      // file offset.
      if (value.size() <= 4) {
        while (value.size() < 4)
          value.push_back(0);
        dir.insert(dir.end(), value.begin(), value.end());
      } else {
        Put32(dir, static_cast<std::uint32_t>(8 + dir_size + extra.size()));
        extra.insert(extra.end(), value.begin(), value.end());
        // Pads to an even length so the next out-of-line value, and the sensor data, start on a
        // word boundary.
        if (extra.size() % 2) extra.push_back(0);
      }
    }
    // A next-directory offset of zero ends the chain, so the file has one directory.
    Put32(dir, 0);
    // The sensor data follows the header, the directory and every out-of-line value.
    const auto data_offset = static_cast<std::uint32_t>(8 + dir_size + extra.size());
    for (int i = 0; i < 4; ++i)
      dir[strip_entry + i] = static_cast<std::uint8_t>(data_offset >> (8 * i));
    out.insert(out.end(), dir.begin(), dir.end());
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }

 private:
  struct Entry {
    std::uint16_t tag;
    Type type;
    std::vector<std::uint32_t> values;
    std::vector<std::uint8_t> bytes;
  };
  static void Put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
  }
  static void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<Entry> entries_;
};

// A DNG of width x height sensor values in an R G / G B mosaic, with the given levels (0 ... 4095)
// under the red, green and blue filters.
std::vector<std::uint8_t> SmallDng(int width, int height, int red, int green, int blue) {
  std::vector<std::uint8_t> data;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The mosaic order is red, green on even rows and green, blue on odd rows, which is the
      // CFAPattern 0, 1, 1, 2 given below. Each level is stored as a 16-bit little-endian sample.
      const int v = (y % 2 == 0) ? (x % 2 == 0 ? red : green) : (x % 2 == 0 ? green : blue);
      data.push_back(static_cast<std::uint8_t>(v));
      data.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  TiffBuilder t;
  t.Add(254, TiffBuilder::kLong, {0});
  t.Add(256, TiffBuilder::kLong, {w});
  t.Add(257, TiffBuilder::kLong, {h});
  t.Add(258, TiffBuilder::kShort, {16});
  t.Add(259, TiffBuilder::kShort, {1});
  t.Add(262, TiffBuilder::kShort, {32803});  // colour filter array
  t.AddText(271, "Zelmara");
  t.AddText(272, "Test sensor");
  t.Add(273, TiffBuilder::kLong, {0});
  t.Add(277, TiffBuilder::kShort, {1});
  t.Add(278, TiffBuilder::kLong, {h});
  // Two bytes per sample, so a 64 x 48 sensor gives 6144 bytes in one strip.
  t.Add(279, TiffBuilder::kLong, {w * h * 2});
  t.Add(284, TiffBuilder::kShort, {1});
  // CFARepeatPatternDim (a 2 x 2 repeat) and CFAPattern (0 red, 1 green, 2 blue) describe the
  // mosaic written above.
  t.Add(33421, TiffBuilder::kShort, {2, 2});
  t.Add(33422, TiffBuilder::kByte, {0, 1, 1, 2});
  t.Add(50706, TiffBuilder::kByte, {1, 4, 0, 0});
  t.AddText(50708, "Zelmara Test sensor");
  // WhiteLevel matches the 0 ... 4095 range of the levels.
  t.Add(50717, TiffBuilder::kLong, {4095});
  // ColorMatrix1 is the 3 x 3 identity, as nine signed rationals. AsShotNeutral on the next line
  // is 1, 1, 1, so the developed colour follows the raw levels without a white-balance shift.
  t.Add(50721, TiffBuilder::kSRational, {1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1});
  t.Add(50728, TiffBuilder::kRational, {1, 1, 1, 1, 1, 1});
  return t.Build(data);
}

TEST(CameraRaw, SensorMosaicIsDevelopedIntoAColourPicture) {
  ScratchDir dir;
  // Strong red light: the developed picture is red throughout.
  const std::vector<std::uint8_t> dng = SmallDng(64, 48, 3000, 400, 300);
  // The same bytes under three camera extensions must all be recognised by content, and all are
  // reported as "crw".
  for (const char* name : {"shot.nef", "shot.CR2", "shot.dng.raw"}) {
    SCOPED_TRACE(name);
    test::WriteBytes(dir.File(name), dng);
    ImageFile file;
    TIEBitmap picture;
    file.LoadFromFile(dir.File(name), picture);
    EXPECT_EQ(file.LastFormatExtension(), "crw");
    // The bounds are a little below 64 x 48, which lets the developer trim a few border pixels.
    ASSERT_GE(picture.Width(), 60);
    ASSERT_GE(picture.Height(), 44);
    const TRGB24 centre = picture.Pixel(picture.Width() / 2, picture.Height() / 2);
    // Red at 3000 against green 400 and blue 300 should leave the red channel well ahead after
    // development.
    EXPECT_GT(centre.R, centre.G + 60) << int(centre.R) << " " << int(centre.G);
    EXPECT_GT(centre.R, centre.B + 60) << int(centre.R) << " " << int(centre.B);
  }
}

TEST(CameraRaw, TruncatedAndOversizedRawFilesAreErrors) {
  ScratchDir dir;
  std::vector<std::uint8_t> dng = SmallDng(64, 48, 1000, 1000, 1000);
  // The sensor data is last in the file, so dropping 64 * 48 bytes removes half of its 6144 bytes.
  dng.erase(dng.end() - 64 * 48, dng.end());  // half the sensor data missing
  test::WriteBytes(dir.File("cut.nef"), dng);
  TIEBitmap picture;
  const std::string cut =
      test::ErrorOf([&] { ImageFile().LoadFromFile(dir.File("cut.nef"), picture); });
  EXPECT_NE(cut.find("as a camera RAW file"), std::string::npos) << cut;
  EXPECT_TRUE(picture.Empty());

  test::WriteBytes(dir.File("big.nef"), SmallDng(64, 48, 1000, 1000, 1000));
  ImageFile file;
  // 64 x 48 = 3072 pixels is over this limit of 1000, so the load must fail.
  file.SetMaxPixels(1000);
  const std::string big = test::ErrorOf([&] { file.LoadFromFile(dir.File("big.nef"), picture); });
  EXPECT_NE(big.find("more than the limit of 1000 pixels"), std::string::npos) << big;
}

}  // namespace
}  // namespace zel::io
