// Reading and writing row by row: a row reader gives exactly the pixels of the whole-picture load
// (from a file and from a pipe), leaves the files it cannot stream to that load with their content
// intact, and refuses what the load refuses with the same words; a save of rows made on demand
// writes the bytes the whole-picture save writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vips/vips8>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ImageIO.h"
#include "IoTestSupport.h"
#include "TestPictures.h"

namespace zel::io {
namespace {

using test::ScratchDir;
using vips::VImage;

TIEBitmap Sample(int width = 37, int height = 29, std::uint32_t seed = 5) {
  return zel::test::PhotoLikePicture(width, height, RowOrder::BottomUp, seed);
}

// The sample as a libvips image, for fixtures libvips writes with its own options.
VImage SampleImage(const ScratchDir& dir, int width = 37, int height = 29) {
  test::EnsureVips();
  const std::string ppm = dir.File("sample-source.ppm");
  test::WriteBytes(ppm, test::Encode(Sample(width, height), "ppm"));
  return VImage::new_from_file(ppm.c_str()).copy_memory();
}

void MakeFixture(const ScratchDir& dir, const std::string& name) {
  const std::string path = dir.File(name);
  auto image = [&] { return SampleImage(dir); };
  auto grey = [&] { return image().colourspace(VIPS_INTERPRETATION_B_W); };
  auto deep = [&] {
    return (image().cast(VIPS_FORMAT_USHORT) * 257)
        .cast(VIPS_FORMAT_USHORT)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
  };
  auto turned = [&] {
    VImage t = image().copy();
    t.set(VIPS_META_ORIENTATION, 6);
    return t;
  };
  if (name == "photo.ppm" || name == "plain.png" || name == "baseline.jpg" ||
      name == "strips.tif" || name == "grey.pgm" || name == "bits.pbm" || name == "picture.gif" ||
      name == "picture.bmp") {
    test::WriteBytes(path, test::Encode(Sample(), name.substr(name.find('.') + 1)));
  } else if (name == "line.png") {
    test::WriteBytes(path, test::Encode(Sample(300, 1), "png"));
  } else if (name == "dot.ppm") {
    test::WriteBytes(path, test::Encode(Sample(1, 1), "ppm"));
  } else if (name == "deep.ppm" || name == "deep.png") {
    deep().write_to_file(path.c_str());
  } else if (name == "grey.png" || name == "grey.jpg") {
    grey().write_to_file(path.c_str());
  } else if (name == "cmyk.jpg") {
    image().colourspace(VIPS_INTERPRETATION_CMYK).write_to_file(path.c_str());
  } else if (name == "profile.png") {
    image().icc_transform("p3").write_to_file(path.c_str());
  } else if (name == "tiles.tif") {
    image().tiffsave(
        path.c_str(),
        VImage::option()->set("tile", true)->set("tile_width", 16)->set("tile_height", 16));
  } else if (name == "interlaced.png" || name == "progressive.jpg") {
    image().write_to_file((path + "[interlace]").c_str());
  } else if (name == "alpha.png") {
    test::WriteBytes(path, test::Encode(test::WithAlpha(Sample()), "png"));
  } else if (name == "turned.jpg" || name == "turned.tif") {
    turned().write_to_file(path.c_str());
  } else if (name == "text.ppm") {
    const std::string text = "P3\n2 2\n255\n255 0 0 0 255 0\n0 0 255 9 9 9\n";
    test::WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
  } else if (name == "named.jpg") {
    test::WriteBytes(path, test::Encode(Sample(), "png"));
  } else {
    throw std::logic_error("no fixture " + name);
  }
}

// Every row of the reader, as a bitmap.
TIEBitmap ReadAllRows(RowReader& reader) {
  TIEBitmap out;
  out.Allocate(reader.Width(), reader.Height(), RowOrder::TopDown);
  // Bands of a few rows, the last one shorter.
  for (int y = 0; y < reader.Height();) {
    const int count = std::min(3, reader.Height() - y);
    reader.ReadRows(count, out.Scanline(y), out.Scanline(1) - out.Scanline(0));
    y += count;
  }
  return out;
}

// A pipe whose writing end a thread fills with `bytes`, then closes.
class Feeder {
 public:
  explicit Feeder(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    read_fd_ = fds[0];
    thread_ = std::thread([this, w = fds[1]] {
      std::size_t done = 0;
      while (done < bytes_.size()) {
        const ssize_t n = ::write(w, bytes_.data() + done, bytes_.size() - done);
        if (n <= 0) break;  // the reader went away
        done += static_cast<std::size_t>(n);
      }
      ::close(w);
    });
  }
  ~Feeder() {
    ::close(read_fd_);
    thread_.join();
  }
  int fd() const { return read_fd_; }

 private:
  std::vector<std::uint8_t> bytes_;
  int read_fd_ = -1;
  std::thread thread_;
};

TEST(RowReader, GivesThePixelsOfTheWholePictureLoad) {
  ScratchDir dir;
  for (const std::string name :
       {"photo.ppm", "dot.ppm", "deep.ppm", "grey.pgm", "bits.pbm", "plain.png", "line.png",
        "grey.png", "deep.png", "profile.png", "baseline.jpg", "grey.jpg", "cmyk.jpg", "strips.tif",
        "tiles.tif"}) {
    SCOPED_TRACE(name);
    MakeFixture(dir, name);
    ImageFile whole;
    TIEBitmap expected;
    whole.LoadFromFile(dir.File(name), expected);

    ImageFile file;
    std::string why_not;
    std::unique_ptr<RowReader> reader = file.OpenRows(dir.File(name), why_not);
    ASSERT_NE(reader, nullptr) << why_not;
    EXPECT_EQ(reader->FormatExtension(), whole.LastFormatExtension());
    EXPECT_EQ(file.LastFormatExtension(), whole.LastFormatExtension());
    const TIEBitmap rows = ReadAllRows(*reader);
    EXPECT_TRUE(zel::test::SamePixels(rows, expected))
        << zel::test::FirstDifference(rows, expected);

    // The same bytes through a pipe.
    Feeder feeder(test::ReadBytes(dir.File(name)));
    InputPipe pipe(feeder.fd(), "the pipe");
    ImageFile piped;
    reader = piped.OpenRows(pipe, why_not);
    ASSERT_NE(reader, nullptr) << why_not;
    const TIEBitmap from_pipe = ReadAllRows(*reader);
    EXPECT_TRUE(zel::test::SamePixels(from_pipe, expected))
        << zel::test::FirstDifference(from_pipe, expected);
  }
}

// Files that cannot be read row by row are left to the whole-picture load, from a pipe too: what
// the row reader took from the pipe is still there.
TEST(RowReader, LeavesOtherFilesToTheWholePictureLoad) {
  ScratchDir dir;
  const struct {
    const char* name;
    const char* reason;
    bool pipe_streams;  // without the name, the content alone may allow it
  } cases[] = {
      {"interlaced.png", "interlaced", false},
      {"progressive.jpg", "progressive", false},
      {"alpha.png", "alpha", false},
      {"turned.jpg", "orientation", false},
      {"turned.tif", "orientation", false},
      {"text.ppm", "read whole", false},
      {"picture.gif", "read whole", false},
      {"picture.bmp", "read whole", false},
      {"named.jpg", "PNG", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFixture(dir, c.name);
    ImageFile file;
    std::string why_not;
    EXPECT_EQ(file.OpenRows(dir.File(c.name), why_not), nullptr);
    EXPECT_NE(why_not.find(c.reason), std::string::npos) << why_not;

    if (c.pipe_streams) continue;
    ImageFile whole;
    TIEBitmap expected;
    whole.LoadFromFile(dir.File(c.name), expected);
    Feeder feeder(test::ReadBytes(dir.File(c.name)));
    InputPipe pipe(feeder.fd());
    ImageFile piped;
    why_not.clear();
    EXPECT_EQ(piped.OpenRows(pipe, why_not), nullptr);
    EXPECT_FALSE(why_not.empty());
    TIEBitmap picture;
    piped.LoadFromPipe(pipe, picture);
    EXPECT_TRUE(zel::test::SamePixels(picture, expected))
        << zel::test::FirstDifference(picture, expected);
    EXPECT_EQ(test::SameAlpha(picture, expected), expected.HasAlpha());
    EXPECT_EQ(piped.LastFormatExtension(), whole.LastFormatExtension());
  }
}

TEST(RowReader, RefusesWhatTheWholePictureLoadRefusesInItsWords) {
  ScratchDir dir;
  for (const char* name : {"plain.png", "baseline.jpg", "photo.ppm", "strips.tif"}) {
    MakeFixture(dir, name);
  }
  const auto cut = [&](const std::string& from, const std::string& to, double part) {
    std::vector<std::uint8_t> bytes = test::ReadBytes(dir.File(from));
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * part));
    test::WriteBytes(dir.File(to), bytes);
  };
  cut("plain.png", "cut.png", 0.6);
  cut("baseline.jpg", "cut.jpg", 0.6);
  cut("photo.ppm", "cut.ppm", 0.6);
  test::WriteBytes(dir.File("empty.png"), {});

  // Over the pixel limit: the same error, before any row, from a file and from a pipe.
  for (const char* name : {"plain.png", "baseline.jpg", "photo.ppm", "strips.tif"}) {
    SCOPED_TRACE(name);
    ImageFile whole;
    whole.SetMaxPixels(100);
    const std::string expected = test::ErrorOf([&] {
      TIEBitmap p;
      whole.LoadFromFile(dir.File(name), p);
    });
    EXPECT_NE(expected.find("more than the limit of 100 pixels"), std::string::npos) << expected;
    ImageFile file;
    file.SetMaxPixels(100);
    std::string why_not;
    EXPECT_EQ(test::ErrorOf([&] { file.OpenRows(dir.File(name), why_not); }), expected);
    Feeder feeder(test::ReadBytes(dir.File(name)));
    InputPipe pipe(feeder.fd(), dir.File(name));
    EXPECT_EQ(test::ErrorOf([&] { file.OpenRows(pipe, why_not); }), expected);
  }

  // A cut-off file fails as the whole load fails: when the rows run out, or (where a check finds
  // it from the header) by leaving the file to the whole load.
  for (const char* name : {"cut.png", "cut.jpg"}) {
    SCOPED_TRACE(name);
    ImageFile whole;
    const std::string expected = test::ErrorOf([&] {
      TIEBitmap p;
      whole.LoadFromFile(dir.File(name), p);
    });
    const std::string prefix = expected.substr(0, expected.find(": ") + 2);
    ImageFile file;
    std::string why_not;
    std::unique_ptr<RowReader> reader = file.OpenRows(dir.File(name), why_not);
    if (reader == nullptr) {
      // The header was enough to tell.
      EXPECT_EQ(why_not, expected);
      continue;
    }
    const std::string error = test::ErrorOf([&] { ReadAllRows(*reader); });
    EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
  }
  for (const char* name : {"cut.ppm", "empty.png", "missing.png"}) {
    SCOPED_TRACE(name);
    ImageFile file;
    std::string why_not;
    EXPECT_EQ(file.OpenRows(dir.File(name), why_not), nullptr);
    EXPECT_FALSE(why_not.empty());
  }
}

// A maker of the sample's rows, for the row saves.
RowMaker RowsOf(const TIEBitmap& picture) {
  return [&picture](int y0, int y1, int x0, int n, std::uint8_t* out, std::ptrdiff_t stride) {
    for (int y = y0; y < y1; ++y, out += stride)
      std::memcpy(out, picture.Scanline(y) + 3 * x0, 3 * static_cast<std::size_t>(n));
  };
}

TEST(RowSave, WritesTheBytesOfTheWholePictureSave) {
  ScratchDir dir;
  const TIEBitmap picture = Sample(301, 203, 9);
  for (const std::string ext : {"ppm", "pxm", "pnm", "pgm", "png", "jpg", "tif"}) {
    SCOPED_TRACE(ext);
    ImageFile whole;
    whole.SaveToFile(dir.File("whole." + ext), picture);
    ImageFile rows;
    ASSERT_TRUE(rows.CanSaveRows("rows." + ext));
    std::vector<int> made;
    rows.SaveRows(dir.File("rows." + ext), picture.Width(), picture.Height(), RowsOf(picture),
                  [&](int n) { made.push_back(n); });
    EXPECT_TRUE(test::ReadBytes(dir.File("rows." + ext)) ==
                test::ReadBytes(dir.File("whole." + ext)));
    EXPECT_EQ(rows.LastFormatExtension(), whole.LastFormatExtension());
    // The progress climbs to the last row.
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(std::is_sorted(made.begin(), made.end()));
    EXPECT_EQ(made.back(), picture.Height());
  }
  for (const std::string ext : {"gif", "pbm", "bmp", "jp2"}) {
    SCOPED_TRACE(ext);
    ImageFile file;
    std::string why_not;
    EXPECT_FALSE(file.CanSaveRows("x." + ext, &why_not));
    EXPECT_FALSE(file.CanSaveRowsAs(ext));
    EXPECT_NE(why_not.find("whole picture"), std::string::npos) << why_not;
    EXPECT_FALSE(test::ErrorOf([&] {
                   file.SaveRows(dir.File("x." + ext), picture.Width(), picture.Height(),
                                 RowsOf(picture));
                 }).empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("x." + ext)));
  }
}

// Standard output may be a pipe, which cannot go back: writers that do are still complete there.
TEST(RowSave, APipeGetsTheBytesOfTheFile) {
  ScratchDir dir;
  const TIEBitmap picture = Sample(64, 40, 3);
  for (const std::string ext : {"ppm", "png", "jpg", "tif", "jp2", "gif"}) {
    SCOPED_TRACE(ext);
    ImageFile file;
    file.SaveToFile(dir.File("file." + ext), picture);
    const std::vector<std::uint8_t> expected = test::ReadBytes(dir.File("file." + ext));
    for (const bool by_rows : {false, true}) {
      if (by_rows && !file.CanSaveRowsAs(ext)) continue;
      int fds[2];
      ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
      std::vector<std::uint8_t> got;
      std::thread drain([&] {
        std::uint8_t buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
          got.insert(got.end(), buffer, buffer + n);
      });
      ImageFile out;
      if (by_rows) {
        out.SaveRowsToDescriptor(fds[1], "the pipe", ext, picture.Width(), picture.Height(),
                                 RowsOf(picture));
      } else {
        out.SaveToDescriptor(fds[1], "the pipe", ext, picture);
      }
      ::close(fds[1]);
      drain.join();
      ::close(fds[0]);
      EXPECT_TRUE(got == expected) << (by_rows ? "rows: " : "whole: ") << got.size() << " bytes, "
                                   << expected.size() << " expected";
    }
  }
}

// Rows that cannot be made fail the save, which leaves the old file and no temporary file.
TEST(RowSave, AFailingMakerLeavesTheOldFile) {
  ScratchDir dir;
  const TIEBitmap picture = Sample(50, 300, 4);
  for (const std::string ext : {"ppm", "png", "tif"}) {
    SCOPED_TRACE(ext);
    const std::string path = dir.File("old." + ext);
    test::WriteBytes(path, {'o', 'l', 'd'});
    const RowMaker failing = [&](int y0, int y1, int x0, int n, std::uint8_t* out,
                                 std::ptrdiff_t stride) {
      if (y1 > 200) throw std::runtime_error("no rows past 200");
      RowsOf(picture)(y0, y1, x0, n, out, stride);
    };
    ImageFile file;
    const std::string error =
        test::ErrorOf([&] { file.SaveRows(path, picture.Width(), picture.Height(), failing); });
    EXPECT_NE(error.find("no rows past 200"), std::string::npos) << error;
    EXPECT_EQ(test::ReadBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  }
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"old.png", "old.ppm", "old.tif"}));
}

}  // namespace
}  // namespace zel::io
