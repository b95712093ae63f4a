// Saving: the extension decides the format (case-insensitive); an extension that selects none gives
// the format last read or written, else JPEG. The target is replaced whole, a symbolic link
// survives, and permissions stay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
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

// The id of the format the file's content carries.
std::string ContentOf(const std::string& path) {
  const std::vector<std::uint8_t> bytes = test::ReadBytes(path);
  const FileFormat* f = FormatForContent(bytes.data(), bytes.size());
  return f != nullptr ? f->id : "?";
}

std::string Head(const std::string& path, std::size_t n) {
  const std::vector<std::uint8_t> bytes = test::ReadBytes(path);
  return std::string(bytes.begin(),
                     bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
}

TIEBitmap Sample(std::uint32_t seed = 1) {
  return zel::test::PhotoLikePicture(30, 20, RowOrder::BottomUp, seed);
}

TEST(SaveFormat, EachSaveDialogEntryWritesItsFormat) {
  ScratchDir dir;
  const struct {
    const char* name;
    const char* content;  // the format found in the written bytes
    const char* head;     // and the start of the file, where that tells the variant
  } cases[] = {
      {"a.jpg", "jpeg", ""},  {"a.gif", "gif", "GIF8"}, {"a.tif", "tiff", ""},
      {"a.pcx", "pcx", ""},   {"a.png", "png", ""},     {"a.bmp", "bmp", "BM"},
      {"A.BMP", "bmp", "BM"}, {"a.pxm", "pnm", "P6"},   {"a.ppm", "pnm", "P6"},
      {"a.pgm", "pnm", "P5"}, {"a.pbm", "pnm", "P4"},   {"a.jp2", "jp2", ""},
      {"a.j2k", "j2k", ""},   {"a.dcx", "dcx", ""},     {"a.Jpeg", "jpeg", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageFile().SaveToFile(dir.File(c.name), Sample());
    EXPECT_EQ(ContentOf(dir.File(c.name)), c.content);
    EXPECT_EQ(Head(dir.File(c.name), std::string(c.head).size()), c.head);
  }
  // Targa files carry no signature at their start: read one back instead.
  ImageFile().SaveToFile(dir.File("a.tga"), Sample());
  TIEBitmap back;
  ImageFile().LoadFromFile(dir.File("a.tga"), back);
  EXPECT_TRUE(zel::test::SamePixels(Sample(), back));
}

TEST(SaveFormat, ExtensionWithoutFormatTakesTheLastFormatElseJpeg) {
  ScratchDir dir;
  ImageFile file;
  file.SaveToFile(dir.File("first.foo"), Sample());
  EXPECT_EQ(ContentOf(dir.File("first.foo")), "jpeg");
  EXPECT_EQ(file.LastFormatExtension(), "jpg");

  ImageFile().SaveToFile(dir.File("read.png"), Sample());
  TIEBitmap picture;
  file.LoadFromFile(dir.File("read.png"), picture);
  file.SaveToFile(dir.File("second"), picture);  // no extension at all
  EXPECT_EQ(ContentOf(dir.File("second")), "png");

  file.SaveToFile(dir.File("third.bmp"), picture);
  file.SaveToFile(dir.File("fourth.txt"), picture);
  EXPECT_EQ(ContentOf(dir.File("fourth.txt")), "bmp");

  file.SaveToFile(dir.File("grey.pgm"), picture);
  file.SaveToFile(dir.File("fifth.xyz"), picture);
  EXPECT_EQ(Head(dir.File("fifth.xyz"), 2), "P5");

  // A format that is read but not written (an icon) leaves JPEG as the choice.
  test::WriteBytes(dir.File("icon.ico"), test::MagickEncode(Sample(), "ICO"));
  file.LoadFromFile(dir.File("icon.ico"), picture);
  EXPECT_EQ(file.LastFormatExtension(), "ico");
  file.SaveToFile(dir.File("sixth.ico"), picture);
  EXPECT_EQ(ContentOf(dir.File("sixth.ico")), "jpeg");
}

TEST(SaveFormat, QualitySettingReachesTheLossyWriters) {
  const TIEBitmap original = Sample();
  for (const char* extension : {"jpg", "jp2"}) {
    SCOPED_TRACE(extension);
    double mean[2];
    std::size_t size[2];
    for (int i = 0; i < 2; ++i) {
      ScratchDir dir;
      ImageFile file;
      file.SetQuality(i == 0 ? 20 : 95);
      const std::string path = dir.File(std::string("q.") + extension);
      file.SaveToFile(path, original);
      size[i] = test::ReadBytes(path).size();
      TIEBitmap back;
      file.LoadFromFile(path, back);
      mean[i] = test::Compare(original, back).mean;
    }
    EXPECT_GT(mean[0], mean[1]);
    EXPECT_LT(size[0], size[1]);
  }
}

TEST(SaveTarget, ReplacesWholeKeepsPermissionsAndLeavesNoTemporaryFile) {
  ScratchDir dir;
  const std::string path = dir.File("picture.png");
  // A large old file, so that a writer that did not truncate would leave its tail behind.
  ImageFile().SaveToFile(path, zel::test::RandomPicture(200, 200, RowOrder::BottomUp, 3));
  ::chmod(path.c_str(), 0640);
  ImageFile file;
  file.SaveToFile(path, Sample());
  TIEBitmap back;
  file.LoadFromFile(path, back);
  EXPECT_TRUE(zel::test::SamePixels(Sample(), back));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"picture.png"});

  // A new file gets the usual permissions, not the private ones of a temporary file.
  const mode_t mask = ::umask(022);
  file.SaveToFile(dir.File("new.png"), Sample());
  ::umask(mask);
  ASSERT_EQ(::stat(dir.File("new.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(SaveTarget, SymbolicLinkSurvivesAndItsFileIsReplaced) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.File("real"));
  const std::string real = dir.File("real/picture.png");
  ImageFile().SaveToFile(real, Sample(1));
  std::filesystem::create_symlink("real/picture.png", dir.File("link.png"));  // relative link
  ImageFile().SaveToFile(dir.File("link.png"), Sample(2));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.png")));
  TIEBitmap back;
  ImageFile().LoadFromFile(real, back);
  EXPECT_TRUE(zel::test::SamePixels(Sample(2), back));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"link.png", "real"}));

  // A link to a file that does not exist yet creates that file.
  std::filesystem::create_symlink(dir.File("real/later.png"), dir.File("dangling.png"));
  ImageFile().SaveToFile(dir.File("dangling.png"), Sample(3));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("dangling.png")));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("real/later.png")));
}

TEST(SaveTarget, ChangedFileIsReadAnewNotFromACache) {
  ScratchDir dir;
  const std::string path = dir.File("changing.png");
  ImageFile file;
  TIEBitmap picture;
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    ImageFile().SaveToFile(path, Sample(seed));
    file.LoadFromFile(path, picture);
    EXPECT_TRUE(zel::test::SamePixels(Sample(seed), picture)) << seed;
  }
}

// Files that are not pictures go the same way: the bytes a producer hands over replace the file
// whole once it returns; a producer that fails halfway leaves the old file and no temporary file.
TEST(SaveTarget, OtherFilesAreReplacedOnlyWhenComplete) {
  ScratchDir dir;
  const std::string path = dir.File("cells.svg");
  const auto produce = [](std::size_t pieces, bool fail) {
    return [pieces, fail](const ByteSink& sink) {
      for (std::size_t i = 0; i < pieces; ++i)
        sink(std::string(1000, static_cast<char>('a' + i % 26)));
      if (fail) throw std::runtime_error("the producer failed");
    };
  };
  WriteFileAtomically(path, produce(300, false));
  const std::vector<std::uint8_t> first = test::ReadBytes(path);
  ASSERT_EQ(first.size(), 300000u);
  EXPECT_EQ(first[299999], 'a' + 299 % 26);

  EXPECT_THROW(WriteFileAtomically(path, produce(5, true)), std::runtime_error);
  EXPECT_EQ(test::ReadBytes(path), first);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"cells.svg"});

  // A shorter file replaces a longer one whole; an unwritable place is an ImageIOError.
  WriteFileAtomically(path, produce(1, false));
  EXPECT_EQ(test::ReadBytes(path), std::vector<std::uint8_t>(1000, 'a'));
  EXPECT_THROW(WriteFileAtomically(dir.File("no-such-dir/cells.svg"), produce(1, false)),
               ImageIOError);
  EXPECT_THROW(WriteFileAtomically("", produce(1, false)), ImageIOError);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"cells.svg"});
}

// Saving into a named pipe: with a program reading it the picture goes through the pipe; with none,
// the save fails at once instead of waiting for a reader that never comes.
TEST(SaveTarget, NamedPipeIsWrittenWhenReadAndRefusedAtOnceWhenNot) {
  ScratchDir dir;
  const std::string pipe = dir.File("pipe.png");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const TIEBitmap picture = Sample(5);

  auto save = std::async(std::launch::async, [&] {
    return test::ErrorOf([&] { ImageFile().SaveToFile(pipe, picture); });
  });
  if (save.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // A blocked save: give it its reader so that the test can end, then fail.
    const int fd = ::open(pipe.c_str(), O_RDONLY);
    save.wait();
    ::close(fd);
    FAIL() << "the save waited for a reader";
  }
  const std::string message = save.get();
  EXPECT_NE(message.find("Cannot create file \"" + pipe + "\". It is a pipe that no program"),
            std::string::npos)
      << message;

  // With a reader: the bytes that come through the pipe are the PNG file.
  std::vector<std::uint8_t> received;
  std::thread reader([&] {
    const int fd = ::open(pipe.c_str(), O_RDONLY);
    std::uint8_t buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
      received.insert(received.end(), buffer, buffer + n);
    ::close(fd);
  });
  // The reader may not have opened its end yet: try again until it has.
  bool written = false;
  for (int attempt = 0; attempt < 500 && !written; ++attempt) {
    try {
      ImageFile().SaveToFile(pipe, picture);
      written = true;
    } catch (const ImageIOError&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!written) ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));  // lets the reader end
  reader.join();
  ASSERT_TRUE(written);
  TIEBitmap back;
  ImageFile().LoadFromMemory(received.data(), received.size(), "png", back);
  EXPECT_TRUE(zel::test::SamePixels(picture, back));
}

}  // namespace
}  // namespace zel::io
