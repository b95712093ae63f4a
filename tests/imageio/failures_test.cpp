// Failed reads and writes: each gives a message for a person, leaves the caller's picture as it
// was, and never loses or cuts off an existing file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ImageIO.h"
#include "IoTestSupport.h"
#include "TestPictures.h"

namespace zel::io {
namespace {

using test::ErrorOf;
using test::ScratchDir;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TIEBitmap Sample() {
  return zel::test::PhotoLikePicture(24, 16, RowOrder::BottomUp, 5);
}

// Loading `path` fails with a message containing `part`, and `picture` keeps its content.
void ExpectLoadFails(ImageFile& file, const std::string& path, const std::string& part) {
  const TIEBitmap before = Sample();
  TIEBitmap picture = before;
  const std::string message = ErrorOf([&] { file.LoadFromFile(path, picture); });
  EXPECT_TRUE(Contains(message, part)) << message;
  EXPECT_TRUE(zel::test::SamePixels(picture, before)) << "the picture changed on a failed load";
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST(LoadFailure, MissingFileFolderAndEmptyFileNameTheirReason) {
  ScratchDir dir;
  ImageFile file;
  const std::string missing = dir.File("missing.png");
  TIEBitmap picture;
  EXPECT_EQ(ErrorOf([&] { file.LoadFromFile(missing, picture); }),
            "Cannot open file \"" + missing + "\". No such file or directory");
  EXPECT_EQ(ErrorOf([&] { file.LoadFromFile(dir.path(), picture); }),
            "Cannot open file \"" + dir.path() + "\". Is a directory");
  // A missing file whose extension selects no format is an error too, not a silent no-op.
  ExpectLoadFails(file, dir.File("missing.txt"), "No such file or directory");
  // A named pipe would block a reader for ever: refused at once.
  ASSERT_EQ(::mkfifo(dir.File("pipe.png").c_str(), 0600), 0);
  EXPECT_EQ(ErrorOf([&] { file.LoadFromFile(dir.File("pipe.png"), picture); }),
            "Cannot open file \"" + dir.File("pipe.png") + "\". It is not a regular file");
  test::WriteBytes(dir.File("empty.jpg"), {});
  ExpectLoadFails(file, dir.File("empty.jpg"), "the file is empty");
  EXPECT_EQ(file.LastFormatExtension(), "");
}

TEST(LoadFailure, UnknownContentAndRefusedFormatsSayWhy) {
  ScratchDir dir;
  ImageFile file;
  const std::string text = "just some words, not a picture\n";
  test::WriteBytes(dir.File("notes.txt"), {text.begin(), text.end()});
  ExpectLoadFails(file, dir.File("notes.txt"), "not in any image format that can be read here");
  test::WriteBytes(dir.File("notes.jpg"), {text.begin(), text.end()});
  ExpectLoadFails(file, dir.File("notes.jpg"), "as JPEG");
  // The PNG reader gives its reason only as a warning; the message carries it all the same.
  test::WriteBytes(dir.File("notes.png"), {text.begin(), text.end()});
  ExpectLoadFails(file, dir.File("notes.png"), "as PNG: Not a PNG file");

  // Formats that are in the open dialog's list but that Zelmara cannot read.
  for (const char* name : {"shapes.iev", "stack.lyr", "both.all"}) {
    test::WriteBytes(dir.File(name), {1, 2, 3, 4, 5, 6, 7, 8});
    ExpectLoadFails(file, dir.File(name), "\": Zelmara cannot read ");
  }
}

TEST(LoadFailure, TruncatedFilesAreErrorsNotHalfPictures) {
  ScratchDir dir;
  const TIEBitmap picture = zel::test::PhotoLikePicture(120, 90, RowOrder::BottomUp, 9);
  for (const char* extension :
       {"jpg", "png", "gif", "tif", "bmp", "pcx", "tga", "ppm", "pgm", "jp2", "j2k", "dcx"}) {
    SCOPED_TRACE(extension);
    std::vector<std::uint8_t> bytes = test::Encode(picture, extension);
    bytes.resize(bytes.size() * 6 / 10);
    const std::string path = dir.File(std::string("cut.") + extension);
    test::WriteBytes(path, bytes);
    ImageFile file;
    ExpectLoadFails(file, path, "Cannot read \"" + path + "\"");
  }
}

TEST(LoadFailure, PortableMapsThatStopShortOrHaveNoWidthAreErrors) {
  ScratchDir dir;
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"cut.ppm", "P3\n4 4\n255\n1 2 3 4 5 6\n"},
      {"cut.pgm", "P2\n4 4\n255\n1 2 3\n"},
      {"cut.pbm", "P1\n8 8\n0 1 0 1\n"},
      {"zero-wide.ppm", "P3\n0 4\n255\n1 2 3 4 5 6\n"},
      {"zero-wide-binary.ppm", "P6\n0 4\n255\n" + std::string(12, 'x')},
      {"cut-binary.pgm", "P5\n4 4\n255\n" + std::string(9, 'x')},
      {"garbled.ppm", "P3\n\"\"mP2\n403440\xe0\xe8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(dir.File(c.name), {c.text.begin(), c.text.end()});
    ImageFile file;
    ExpectLoadFails(file, dir.File(c.name), "Cannot read");
  }
  // Complete ones in both forms read.
  for (const std::string text : {"P3\n2 1\n255\n1 2 3 4 5 6\n", "P6\n2 1\n255\n\1\2\3\4\5\6"}) {
    test::WriteBytes(dir.File("whole.ppm"), {text.begin(), text.end()});
    TIEBitmap picture;
    ImageFile().LoadFromFile(dir.File("whole.ppm"), picture);
    ASSERT_EQ(picture.Width(), 2);
    EXPECT_EQ(picture.Pixel(1, 0), (TRGB24{6, 5, 4}));
  }
}

TEST(LoadFailure, DamagedFilesAreErrors) {
  ScratchDir dir;
  const TIEBitmap picture = zel::test::PhotoLikePicture(64, 48, RowOrder::BottomUp, 4);
  struct Damage {
    const char* extension;
    std::size_t offset;  // where bytes are overwritten; counted from the end when negative
    bool from_end;
  };
  // A PNG's image data with a wrong checksum; a GIF, TIFF, JPEG 2000 and BMP whose headers were
  // overwritten after the signature.
  const Damage cases[] = {{"png", 200, true}, {"gif", 6, false},  {"tif", 4, false},
                          {"jp2", 40, false}, {"bmp", 10, false}, {"jpg", 2, false}};
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.extension);
    std::vector<std::uint8_t> bytes = test::Encode(picture, d.extension);
    const std::size_t at = d.from_end ? bytes.size() - d.offset : d.offset;
    for (std::size_t i = at; i < at + 12 && i < bytes.size(); ++i)
      bytes[i] = 0xEE;
    const std::string path = dir.File(std::string("damaged.") + d.extension);
    test::WriteBytes(path, bytes);
    ImageFile file;
    ExpectLoadFails(file, path, "Cannot read");
  }
}

// A header that claims 100000 x 100000 pixels (GIF: 65535 x 65535, its largest) over a few
// bytes of data: refused by the size check before any pixel memory is taken.
std::vector<std::uint8_t> Be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k)
      c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

void AppendChunk(std::vector<std::uint8_t>& png, const char* type,
                 const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> chunk(type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  const auto length = Be32(static_cast<std::uint32_t>(data.size()));
  const auto crc = Be32(Crc32(chunk.data(), chunk.size()));
  png.insert(png.end(), length.begin(), length.end());
  png.insert(png.end(), chunk.begin(), chunk.end());
  png.insert(png.end(), crc.begin(), crc.end());
}

std::vector<std::uint8_t> HugePng() {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  for (const auto& v : {Be32(100000), Be32(100000)})
    header.insert(header.end(), v.begin(), v.end());
  header.insert(header.end(), {8, 2, 0, 0, 0});
  AppendChunk(out, "IHDR", header);
  AppendChunk(out, "IDAT", {0x78, 0x9C, 0x63, 0x60, 0x18, 0x05, 0xA3, 0x60});
  AppendChunk(out, "IEND", {});
  return out;
}

std::vector<std::uint8_t> HugeBmp() {
  std::vector<std::uint8_t> b(54 + 64, 0);
  auto le32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  le32(2, static_cast<std::uint32_t>(b.size()));
  le32(10, 54);
  le32(14, 40);
  le32(18, 100000);
  le32(22, 100000);
  b[26] = 1;
  b[28] = 24;
  return b;
}

std::vector<std::uint8_t> HugeGif() {
  const std::string head = "GIF89a";
  std::vector<std::uint8_t> g(head.begin(), head.end());
  g.insert(g.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0, 0});                 // screen, no palette
  g.insert(g.end(), {0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 2});  // image, code size
  g.insert(g.end(), {2, 0x44, 0x01, 0, 0x3B});
  return g;
}

TEST(LoadFailure, HeadersClaimingHugePicturesAreRefusedBeforeDecoding) {
  ScratchDir dir;
  const std::string ppm = "P6\n100000 100000\n255\n" + std::string(64, '\x7F');
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* size;
  } cases[] = {
      {"huge.ppm", {ppm.begin(), ppm.end()}, "100000 x 100000"},
      {"huge.png", HugePng(), "100000 x 100000"},
      {"huge.bmp", HugeBmp(), "100000 x 100000"},
      {"huge.gif", HugeGif(), "65535 x 65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(dir.File(c.name), c.bytes);
    ImageFile file;
    ExpectLoadFails(file, dir.File(c.name),
                    std::string(c.size) + " pixels, more than the limit of 268435456 pixels");
  }
}

TEST(LoadFailure, DecompressionBombIsRefusedByTheLimit) {
  ScratchDir dir;
  // 3000 x 3000 pixels of one colour: 27 MB of pixels from a file of a few kilobytes.
  const TIEBitmap flat = zel::test::FlatPicture(3000, 3000, RowOrder::BottomUp, {9, 9, 9});
  const std::vector<std::uint8_t> bytes = test::Encode(flat, "png");
  ASSERT_LT(bytes.size(), 100000u);
  test::WriteBytes(dir.File("bomb.png"), bytes);
  ImageFile file;
  file.SetMaxPixels(1000000);
  ExpectLoadFails(file, dir.File("bomb.png"),
                  "3000 x 3000 pixels, more than the limit of 1000000 pixels");
  // The same file under a limit that allows it, and with the limit lifted.
  for (const std::uint64_t limit : {std::uint64_t{9000000}, std::uint64_t{0}}) {
    file.SetMaxPixels(limit);
    TIEBitmap picture;
    file.LoadFromFile(dir.File("bomb.png"), picture);
    EXPECT_EQ(picture.Width(), 3000);
  }
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(SaveFailure, EmptyPictureIsNotWritten) {
  ScratchDir dir;
  ImageFile file;
  const std::string message =
      ErrorOf([&] { file.SaveToFile(dir.File("nothing.png"), TIEBitmap()); });
  EXPECT_TRUE(Contains(message, "the picture has no pixels")) << message;
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(SaveFailure, FolderAndMissingFolderAreReported) {
  ScratchDir dir;
  ImageFile file;
  std::filesystem::create_directory(dir.File("sub.png"));
  EXPECT_EQ(ErrorOf([&] { file.SaveToFile(dir.File("sub.png"), Sample()); }),
            "Cannot create file \"" + dir.File("sub.png") + "\". Is a directory");
  const std::string deep = dir.File("no/such/folder/x.png");
  EXPECT_EQ(ErrorOf([&] { file.SaveToFile(deep, Sample()); }),
            "Cannot create file \"" + deep + "\". No such file or directory");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"sub.png"});
}

TEST(SaveFailure, FullDeviceGivesAnErrorAndStaysADevice) {
  struct stat st {};
  if (::stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full here";
  ImageFile file;
  const std::string message = ErrorOf([&] { file.SaveToFile("/dev/full", Sample()); });
  EXPECT_TRUE(Contains(message, "\"/dev/full\"")) << message;
  EXPECT_TRUE(Contains(message, "No space left on device")) << message;
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/full was replaced";
}

// Runs the probe program; returns its exit status and fills `out` with what it printed.
int RunProbe(const std::string& prefix, const std::string& args, const ScratchDir& logs,
             std::string& out) {
  const std::string log = logs.File("probe.log");
  const std::string command = prefix + " " + ZEL_IO_PROBE + " " + args + " >" + log + " 2>&1";
  const int status = std::system(command.c_str());
  const std::vector<std::uint8_t> bytes = test::ReadBytes(log);
  out.assign(bytes.begin(), bytes.end());
  std::filesystem::remove(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SaveFailure, NoRoomLeavesTheOldFileAndNoTemporaryFile) {
  // A writer that writes to the file itself and one whose bytes go through the write-back sink.
  for (const char* extension : {"bmp", "ppm"}) {
    SCOPED_TRACE(extension);
    ScratchDir dir;
    ScratchDir logs;
    const std::string name = std::string("keep.") + extension;
    const std::string target = dir.File(name);
    const std::vector<std::uint8_t> old = test::Encode(Sample(), extension);
    test::WriteBytes(target, old);
    std::string out;
    // 400 x 400 pixels need about 480 kB; writes past 100 kB fail as on a full disk.
    ASSERT_EQ(RunProbe("", "save " + target + " 400 400 100000", logs, out), 1) << out;
    EXPECT_TRUE(Contains(out, "Cannot write file \"" + target + "\"")) << out;
    EXPECT_EQ(test::ReadBytes(target), old);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{name});
    // And the same save with room to spare works.
    ASSERT_EQ(RunProbe("", "save " + target + " 400 400", logs, out), 0) << out;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{name});
    EXPECT_GT(test::ReadBytes(target).size(), 400u * 400u * 3u);
  }
}

// The permission cases need a user whom the permissions bind; the tests run as root in CI.
std::string AsNobody() {
  if (::geteuid() != 0) return "";
  if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true >/dev/null 2>&1") != 0) {
    return "-";
  }
  return "setpriv --reuid=65534 --regid=65534 --clear-groups";
}

TEST(Permissions, UnreadableFileAndReadOnlyFolderAreReportedAndNothingIsLost) {
  const std::string prefix = AsNobody();
  if (prefix == "-") GTEST_SKIP() << "cannot switch to an unprivileged user with setpriv";
  ScratchDir dir;
  ScratchDir logs;
  std::filesystem::permissions(logs.path(), std::filesystem::perms::all);
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all |
                                               std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_exec);
  std::string out;

  // A file nobody may read.
  const std::string secret = dir.File("secret.png");
  test::WriteBytes(secret, test::Encode(Sample(), "png"));
  ::chmod(secret.c_str(), 0);
  EXPECT_EQ(RunProbe(prefix, "load " + secret, logs, out), 1) << out;
  EXPECT_EQ(out, "Cannot open file \"" + secret + "\". Permission denied\n");

  // A folder nobody may write, holding a file anybody may write: the save fails, the file stays.
  const std::string kept = dir.File("kept.png");
  const std::vector<std::uint8_t> old = test::Encode(Sample(), "png");
  test::WriteBytes(kept, old);
  ::chmod(kept.c_str(), 0666);
  EXPECT_EQ(RunProbe(prefix, "save " + kept + " 50 40", logs, out), 1) << out;
  EXPECT_EQ(out, "Cannot create file \"" + kept + "\". Permission denied\n");
  EXPECT_EQ(test::ReadBytes(kept), old);

  // A read-only file in a folder anybody may write is not replaced either.
  const std::string open_dir = dir.File("open");
  std::filesystem::create_directory(open_dir);
  std::filesystem::permissions(open_dir, std::filesystem::perms::all);
  const std::string locked = open_dir + "/locked.png";
  test::WriteBytes(locked, old);
  ::chmod(locked.c_str(), 0444);
  EXPECT_EQ(RunProbe(prefix, "save " + locked + " 50 40", logs, out), 1) << out;
  EXPECT_EQ(out, "Cannot create file \"" + locked + "\". Permission denied\n");
  EXPECT_EQ(test::ReadBytes(locked), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(open_dir),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"kept.png", "open", "secret.png"}));
}

}  // namespace
}  // namespace zel::io
