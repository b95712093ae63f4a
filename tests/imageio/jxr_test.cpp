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

bool HaveEncoder() {
  return std::system("command -v JxrEncApp >/dev/null 2>&1") == 0;
}

// Encodes `picture` losslessly as JPEG XR at `path`.
void EncodeJxr(const TIEBitmap& picture, const ScratchDir& dir, const std::string& path) {
  const std::string bmp = dir.File("source.bmp");
  ImageFile().SaveToFile(bmp, picture);
  const std::string command = "JxrEncApp -i " + bmp + " -o " + path + " -q 1 >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(JpegXr, LosslessFilesComeBackExactly) {
  if (!HaveEncoder()) GTEST_SKIP() << "JxrEncApp (libjxr-tools) is not installed";
  ScratchDir dir;
  const TIEBitmap original = zel::test::PhotoLikePicture(45, 31, RowOrder::BottomUp, 8);
  EncodeJxr(original, dir, dir.File("photo.jxr"));
  const std::vector<std::uint8_t> bytes = test::ReadBytes(dir.File("photo.jxr"));
  for (const char* name : {"photo.jxr", "photo.wdp", "photo.HDP", "photo.bin"}) {
    SCOPED_TRACE(name);
    test::WriteBytes(dir.File(name), bytes);
    TIEBitmap back;
    ImageFile().LoadFromFile(dir.File(name), back);
    EXPECT_TRUE(zel::test::SamePixels(original, back))
        << zel::test::FirstDifference(original, back);
  }
  TIEBitmap from_memory;
  ImageFile().LoadFromMemory(bytes.data(), bytes.size(), "jxr", from_memory);
  EXPECT_TRUE(zel::test::SamePixels(original, from_memory));
}

TEST(JpegXr, CutOffAndOversizedFilesAreErrors) {
  if (!HaveEncoder()) GTEST_SKIP() << "JxrEncApp (libjxr-tools) is not installed";
  ScratchDir dir;
  const TIEBitmap original = zel::test::PhotoLikePicture(64, 48, RowOrder::BottomUp, 9);
  EncodeJxr(original, dir, dir.File("whole.jxr"));
  std::vector<std::uint8_t> bytes = test::ReadBytes(dir.File("whole.jxr"));
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2), bytes.end());
  test::WriteBytes(dir.File("cut.jxr"), bytes);
  TIEBitmap picture = original;
  const std::string cut =
      test::ErrorOf([&] { ImageFile().LoadFromFile(dir.File("cut.jxr"), picture); });
  EXPECT_NE(cut.find("as HD Photo / JPEG XR"), std::string::npos) << cut;
  EXPECT_TRUE(zel::test::SamePixels(original, picture));

  ImageFile file;
  file.SetMaxPixels(1000);
  const std::string big = test::ErrorOf([&] { file.LoadFromFile(dir.File("whole.jxr"), picture); });
  EXPECT_NE(big.find("64 x 48 pixels, more than the limit of 1000 pixels"), std::string::npos)
      << big;
}

}  // namespace
}  // namespace zel::io
