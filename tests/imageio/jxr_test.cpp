// HD Photo / JPEG XR files are read with jxrlib. The fixtures are encoded by jxrlib's own encoder
// program (JxrEncApp, Debian package libjxr-tools) from a bitmap the library writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "IoTestSupport.h"
#include "TestPictures.h"

namespace zel::io {
namespace {

using test::ScratchDir;

// Succeeds only when the shell finds JxrEncApp on the path; its output is discarded, so a missing
// encoder simply makes the tests that need it skip.
bool HaveEncoder() {
  return std::system("command -v JxrEncApp >/dev/null 2>&1") == 0;
}

// Encodes `picture` losslessly as JPEG XR at `path`.
void EncodeJxr(const TIEBitmap& picture, const ScratchDir& dir, const std::string& path) {
  // The encoder's input is a bitmap written by the library itself, so the fixture's pixels are
  // exactly those of `picture`.
  const std::string bmp = dir.File("source.bmp");
  ImageFile().SaveToFile(bmp, picture);
  const std::string command = "JxrEncApp -i " + bmp + " -o " + path + " -q 1 >/dev/null 2>&1";
  // ASSERT_EQ leaves only this helper on failure; the calling test goes on and then fails when it
  // tries to read the missing output.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(JpegXr, LosslessFilesComeBackExactly) {
  if (!HaveEncoder()) GTEST_SKIP() << "JxrEncApp (libjxr-tools) is not installed";
  ScratchDir dir;
  const TIEBitmap original = zel::test::PhotoLikePicture(45, 31, RowOrder::BottomUp, 8);
  EncodeJxr(original, dir, dir.File("photo.jxr"));
  const std::vector<std::uint8_t> bytes = test::ReadBytes(dir.File("photo.jxr"));
  // The same bytes under four names, including an upper-case extension and an unrelated one, so
  // each read has to succeed whatever the extension says.
  for (const char* name : {"photo.jxr", "photo.wdp", "photo.HDP", "photo.bin"}) {
    SCOPED_TRACE(name);
    test::WriteBytes(dir.File(name), bytes);
    TIEBitmap back;
    ImageFile().LoadFromFile(dir.File(name), back);
    EXPECT_TRUE(zel::test::SamePixels(original, back))
        << zel::test::FirstDifference(original, back);
  }
  // The in-memory path with an explicit hint must give the same pixels as the file path.
  TIEBitmap from_memory;
  ImageFile().LoadFromMemory(bytes.data(), bytes.size(), "jxr", from_memory);
  EXPECT_TRUE(zel::test::SamePixels(original, from_memory));
}

// A damaged file found by the fuzzer on which the decoder library stops the process (a failed
// assertion in its metadata reader): the read fails with a message and the caller goes on.
TEST(JpegXr, AFileThatStopsTheDecoderIsAnErrorNotACrash) {
  const std::vector<std::uint8_t> bytes = {
      0x49, 0x49, 0xbc, 0x00, 0x02, 0x00, 0x00, 0x00, 0x4f, 0x54, 0x28, 0xff, 0x02, 0x00, 0x02,
      0x00, 0x00, 0x00, 0x01, 0x00, 0x28, 0x00, 0x04, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x4d, 0x4f,
      0x4e, 0x4f, 0x43, 0x48, 0x52, 0x4f, 0x4d, 0x45, 0x31, 0x20, 0x28, 0x00, 0x08, 0x00, 0x02,
      0x00, 0x00, 0x00, 0x32, 0x20, 0x28, 0x00, 0x10, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00,
      0x28, 0x00, 0x11, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x28, 0x00, 0x00, 0x01, 0x02,
      0x00, 0x00, 0x00, 0x10, 0x00, 0x28, 0x00, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x0c, 0x00,
      0x28, 0x00, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00, 0x0b, 0x00, 0x28, 0x00, 0x03, 0x01, 0x02,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x28, 0x00, 0x50, 0x10, 0x06, 0x00, 0x00, 0x00, 0x32, 0x32,
      0x5c, 0x34, 0x30, 0x30, 0x28, 0x00, 0x51, 0x10, 0x08, 0x00, 0x49, 0x49, 0x49, 0x49, 0x2d,
      0x5c, 0x31, 0x01, 0x00, 0x60, 0x40, 0x00, 0x1d, 0x23, 0xd0, 0x00, 0x00, 0x00, 0x2d, 0x31,
      0x30, 0x32, 0x34, 0x20, 0x28, 0x00, 0x53, 0x10, 0x02, 0x00, 0x00, 0x00, 0x31, 0x20, 0xe0,
      0x7f, 0x10, 0x00, 0x3c, 0x00, 0x00, 0x00, 0x00, 0x25, 0x4a, 0x6f, 0x94, 0xb9, 0xde, 0x03,
      0x28, 0x4d, 0x72, 0x97, 0xbc, 0xe1, 0xf4, 0x2b, 0x50, 0x75, 0x9a, 0xbf, 0xe4, 0x09, 0x2e,
      0x53, 0x78, 0x9d, 0xc2, 0xe7, 0x0c, 0x31, 0x56, 0x7b, 0xa0, 0xc5, 0xea, 0x0f, 0x34, 0x59,
      0x7e, 0xa3, 0xc8, 0xed, 0x12, 0x37, 0x5c, 0x81, 0xa6, 0xcb, 0xf0, 0x15, 0x3a, 0x5f, 0x84,
      0xa9, 0xce, 0xf3, 0x18, 0x3d, 0x62, 0x87};
  // The test requires the same failure with the right hint, a wrong one and none at all.
  for (const char* hint : {"jxr", "dcm", ""}) {
    TIEBitmap picture(3, 2);
    try {
      ImageFile().LoadFromMemory(bytes.data(), bytes.size(), hint, picture);
      ADD_FAILURE() << "read as a picture with the hint \"" << hint << "\"";
    } catch (const ImageIOError& e) {
      EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
    }
    // A failed read must leave the target bitmap untouched, still 3 x 2.
    EXPECT_EQ(picture.Width(), 3);
  }
}

TEST(JpegXr, CutOffAndOversizedFilesAreErrors) {
  if (!HaveEncoder()) GTEST_SKIP() << "JxrEncApp (libjxr-tools) is not installed";
  ScratchDir dir;
  const TIEBitmap original = zel::test::PhotoLikePicture(64, 48, RowOrder::BottomUp, 9);
  EncodeJxr(original, dir, dir.File("whole.jxr"));
  std::vector<std::uint8_t> bytes = test::ReadBytes(dir.File("whole.jxr"));
  // Keeps the first half of the file: for example, of 1000 bytes only the first 500 remain.
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2), bytes.end());
  test::WriteBytes(dir.File("cut.jxr"), bytes);
  // The target starts as a copy of the original, so the check below can tell whether the failed
  // read changed it.
  TIEBitmap picture = original;
  const std::string cut =
      test::ErrorOf([&] { ImageFile().LoadFromFile(dir.File("cut.jxr"), picture); });
  // The message has to name the format it was read as.
  EXPECT_NE(cut.find("as HD Photo / JPEG XR"), std::string::npos) << cut;
  EXPECT_TRUE(zel::test::SamePixels(original, picture));

  ImageFile file;
  // A 64 x 48 picture has 3072 pixels, over this limit of 1000, so the whole, valid file must be
  // refused with both numbers in the message.
  file.SetMaxPixels(1000);
  const std::string big = test::ErrorOf([&] { file.LoadFromFile(dir.File("whole.jxr"), picture); });
  EXPECT_NE(big.find("64 x 48 pixels, more than the limit of 1000 pixels"), std::string::npos)
      << big;
}

}  // namespace
}  // namespace zel::io
