// Enhanced metafiles: written here record by record, drawn at their frame's size; damaged ones are
// errors with a message, and the converter's own output never reaches the terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "IoTestSupport.h"

namespace zel::io {
namespace {

using test::Put16;
using test::Put32;

using Bytes = std::vector<std::uint8_t>;

// One record: type, size, then 32-bit values.
void Record(Bytes& b, std::uint32_t type, std::initializer_list<std::uint32_t> values) {
  Put32(b, type);
  Put32(b, static_cast<std::uint32_t>(8 + 4 * values.size()));
  for (const std::uint32_t v : values)
    Put32(b, v);
}

// A metafile whose frame is `frame_w` x `frame_h` hundredths of a millimetre on a reference device
// of 10 pixels a millimetre, that paints a red rectangle over the left half and a blue one over
// the bottom right quarter, in logical units of one device pixel.
Bytes Metafile(std::int32_t frame_w, std::int32_t frame_h, std::uint32_t pixels_a_mm = 10) {
  const std::int32_t w = frame_w / 10, h = frame_h / 10;  // in logical units
  Bytes records;
  Record(records, 39, {1, 0, 0x000000FF, 0});  // brush 1: solid red (0x00BBGGRR)
  Record(records, 39, {2, 0, 0x00FF0000, 0});  // brush 2: solid blue
  Record(records, 37, {0x80000008});           // the stock NULL_PEN
  Record(records, 37, {1});                    // select brush 1
  Record(records, 43, {0, 0, std::uint32_t(w / 2), std::uint32_t(h)});  // rectangle
  Record(records, 37, {2});
  Record(records, 43,
         {std::uint32_t(w / 2), std::uint32_t(h / 2), std::uint32_t(w), std::uint32_t(h)});
  Record(records, 14, {0, 16, 20});  // end of file
  Bytes out;
  Put32(out, 1);   // EMR_HEADER
  Put32(out, 88);  // its size
  for (const std::int32_t v : {0, 0, w - 1, h - 1, 0, 0, frame_w, frame_h})
    Put32(out, static_cast<std::uint32_t>(v));  // bounds (device pixels), frame (0.01 mm)
  out.insert(out.end(), {' ', 'E', 'M', 'F'});
  Put32(out, 0x10000);                                          // version
  Put32(out, static_cast<std::uint32_t>(88 + records.size()));  // bytes
  Put32(out, 9);                                                // records
  Put32(out, 3);                                                // handles (16 bits) + reserved
  for (const std::uint32_t v : {0u, 0u, 0u, 100 * pixels_a_mm, 100 * pixels_a_mm, 100u, 100u})
    Put32(out, v);  // description, palette, the device's size in pixels and in millimetres
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

TEST(EnhancedMetafile, IsDrawnAtItsFrameSize) {
  test::ScratchDir dir;
  test::WriteBytes(dir.File("drawing.emf"), Metafile(1200, 800));  // 12 x 8 mm: 120 x 80 pixels
  test::WriteBytes(dir.File("drawing.bin"), Metafile(1200, 800));  // and by content
  for (const char* name : {"drawing.emf", "drawing.bin"}) {
    SCOPED_TRACE(name);
    ImageFile file;
    TIEBitmap picture;
    file.LoadFromFile(dir.File(name), picture);
    ASSERT_EQ(picture.Width(), 120);
    ASSERT_EQ(picture.Height(), 80);
    EXPECT_EQ(file.LastFormatExtension(), "emf");
    const TRGB24 red = picture.Pixel(20, 40), blue = picture.Pixel(100, 70);
    EXPECT_EQ((std::vector<int>{red.R, red.G, red.B}), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ((std::vector<int>{blue.R, blue.G, blue.B}), (std::vector<int>{0, 0, 255}));
    // Nothing is painted in the top right quarter: it is clear.
    ASSERT_TRUE(picture.HasAlpha());
    EXPECT_EQ(picture.AlphaRow(40)[20], 255);
    EXPECT_EQ(picture.AlphaRow(10)[100], 0);
  }
  const Bytes bytes = Metafile(500, 300);
  TIEBitmap from_memory;
  ImageFile().LoadFromMemory(bytes.data(), bytes.size(), "emf", from_memory);
  EXPECT_EQ(from_memory.Width(), 50);
  EXPECT_EQ(from_memory.Height(), 30);
}

TEST(EnhancedMetafile, DamagedAndOversizedMetafilesAreErrorsAndPrintNothing) {
  const Bytes good = Metafile(1200, 800);
  Bytes header_only(good.begin(), good.begin() + 88);
  Bytes cut(good.begin(), good.begin() + 100);
  Bytes bad_sizes = good;  // record sizes that run past the end
  for (std::size_t i = 92; i < 96; ++i)
    bad_sizes[i] = 0xFF;
  Bytes garbage = good;
  for (std::size_t i = 88; i < garbage.size(); ++i)
    garbage[i] = static_cast<std::uint8_t>(i * 37);
  const Bytes huge = Metafile(2000000000, 2000000000);
  // 300 m wide at 1000 pixels a millimetre and one pixel high: within a lifted pixel limit, but
  // wider than a bitmap may be.
  const Bytes too_wide = Metafile(30000000, 100, 1000);
  const struct {
    const char* what;
    const Bytes* bytes;
  } cases[] = {{"header only", &header_only},
               {"cut in a record", &cut},
               {"record size past the end", &bad_sizes},
               {"garbage records", &garbage},
               {"huge frame", &huge}};
  // The library's own output would go to the standard streams: catch them in a file.
  std::fflush(stdout);
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  ASSERT_NE(capture, nullptr);
  const int saved_out = ::dup(1), saved_err = ::dup(2);
  ::dup2(::fileno(capture), 1);
  ::dup2(::fileno(capture), 2);
  std::vector<std::string> messages;
  for (const auto& c : cases) {
    TIEBitmap picture(2, 2);
    try {
      ImageFile().LoadFromMemory(c.bytes->data(), c.bytes->size(), "emf", picture);
      messages.push_back(std::string(c.what) + ": read");
    } catch (const ImageIOError& e) {
      messages.push_back(std::string(c.what) + ": " + e.what());
    }
  }
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(saved_out, 1);
  ::dup2(saved_err, 2);
  ::close(saved_out);
  ::close(saved_err);
  EXPECT_EQ(std::ftell(capture), 0) << "something was printed";
  std::fclose(capture);
  for (const std::string& m : messages) {
    SCOPED_TRACE(m);
    EXPECT_NE(m.find(": Cannot read \"picture in memory\""), std::string::npos);
  }
  EXPECT_NE(messages[1].find("as Enhanced Windows metafile: "), std::string::npos);
  EXPECT_NE(messages.back().find("200000000 x 200000000 pixels, more than the limit"),
            std::string::npos);

  ImageFile unlimited;
  unlimited.SetMaxPixels(0);
  TIEBitmap picture;
  const std::string wide = test::ErrorOf(
      [&] { unlimited.LoadFromMemory(too_wide.data(), too_wide.size(), "emf", picture); });
  EXPECT_NE(wide.find("the picture is 300000000 x 1000 pixels, more than the largest width or "
                      "height of 268435456 pixels"),
            std::string::npos)
      << wide;
}

}  // namespace
}  // namespace zel::io
