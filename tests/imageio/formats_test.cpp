// The formats table, the dialogs' lists built from it, and the choice of the reader: by the
// extension first, by the content when that fails or selects nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "ImageIO.h"
#include "IoTestSupport.h"
#include "TestPictures.h"

namespace zel::io {
namespace {

using test::ScratchDir;

// Takes off exactly two characters, so it holds only for patterns of the form "*.ext". "*.*" would
// give "*", which is why callers skip that pattern.
std::string Ext(const std::string& pattern) {
  return pattern.substr(2);
}  // "*.jpg" -> "jpg"

// The counts and positions are fixed. A new filter entry moves every later index and changes the
// expected totals.
TEST(FormatsTable, DialogListsHaveTheirEntriesInOrder) {
  const auto& open = OpenDialogFilters();
  // ASSERT, not EXPECT: the checks below read up to index 27, which would run past the end of a
  // shorter list.
  ASSERT_EQ(open.size(), 28u);
  EXPECT_EQ(open[0].text, "Vanlige Bildefiler");
  EXPECT_EQ(open[1].text, "Alle Filer (*.*)");
  EXPECT_EQ(open[1].patterns, std::vector<std::string>{"*.*"});
  EXPECT_EQ(open[19].text,
            "Camera RAW (*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;"
            "*.sr2)");
  EXPECT_EQ(open[27].text, "Windows Media Video (*.wmv)");
  const auto& save = SaveDialogFilters();
  // Same guard for the save list, whose last index read is 14.
  ASSERT_EQ(save.size(), 15u);
  EXPECT_EQ(save[0].text, "JPEG Bitmap (JPG)");
  EXPECT_EQ(save[6].text, "OS/2 Bitmap (BMP)");
  EXPECT_EQ(save[14].patterns, std::vector<std::string>{"*.dcx"});

  // The first entry gathers exactly the patterns of the specific entries 3 ... 28.
  std::set<std::string> gathered;
  // Starts at 2 to leave out the gathering entry itself and "All files", whose "*.*" must not be
  // among the gathered patterns. Comparing sets ignores order and duplicates.
  for (std::size_t i = 2; i < open.size(); ++i) {
    gathered.insert(open[i].patterns.begin(), open[i].patterns.end());
  }
  EXPECT_EQ(std::set<std::string>(open[0].patterns.begin(), open[0].patterns.end()), gathered);
}

TEST(FormatsTable, EveryDialogPatternSelectsAFormat) {
  for (const FilterEntry& entry : OpenDialogFilters()) {
    for (const std::string& pattern : entry.patterns) {
      // "*.*" matches every file and selects no format.
      if (pattern == "*.*") continue;
      EXPECT_NE(FormatForExtension(Ext(pattern)), nullptr) << pattern;
    }
  }
  const std::vector<std::string> writable = WritableExtensions();
  for (const FilterEntry& entry : SaveDialogFilters()) {
    const FileFormat* f = FormatForExtension(Ext(entry.patterns.at(0)));
    ASSERT_NE(f, nullptr) << entry.text;
    EXPECT_TRUE(f->CanWrite()) << entry.text;
    // Each save entry must also appear in WritableExtensions, so the two lists cannot drift apart.
    EXPECT_NE(std::find(writable.begin(), writable.end(), Ext(entry.patterns[0])), writable.end());
  }
  // No extension belongs to two formats.
  std::set<std::string> seen;
  // insert(...).second is false the second time an extension is seen, and the message then names
  // the shared extension.
  for (const FileFormat& f : Formats()) {
    for (const std::string& e : f.extensions)
      EXPECT_TRUE(seen.insert(e).second) << e;
  }
}

// The cases cover capitals, a leading dot and aliases that map to another id, such as "g3n" to
// "fax" and "RLE" to "bmp".
TEST(FormatsTable, ExtensionsAreFoundWithoutRegardToCase) {
  const struct {
    const char* text;
    const char* id;
  } cases[] = {{"jpg", "jpeg"}, {"JPG", "jpeg"}, {".Jpeg", "jpeg"}, {"TIF", "tiff"},
               {"g3n", "fax"},  {"RLE", "bmp"},  {"vst", "targa"},  {"PBM", "pnm"},
               {"j2c", "j2k"},  {"NEF", "raw"},  {"psb", "psd"},    {"wmv", "wmv"}};
  for (const auto& c : cases) {
    const FileFormat* f = FormatForExtension(c.text);
    ASSERT_NE(f, nullptr) << c.text;
    EXPECT_EQ(f->id, c.id) << c.text;
  }
  // "jpgx" shows that lookup matches the whole extension, not a prefix. The empty string and a
  // lone dot select nothing.
  for (const char* none : {"", ".", "txt", "jpgx", "foo"}) {
    EXPECT_EQ(FormatForExtension(none), nullptr) << none;
  }
  // ExtensionOf lowercases, and it looks only past the last dot of the final path component. So
  // the dot in the folder "/a.b" is ignored, and a name that only begins with a dot has no
  // extension.
  EXPECT_EQ(ExtensionOf("/a.b/photo.JPG"), "jpg");
  EXPECT_EQ(ExtensionOf("/a.b/photo"), "");
  EXPECT_EQ(ExtensionOf(".hidden"), "");
}

TEST(FormatsTable, UnreadableFormatsSayWhyAndAreNotOfferedAsReadable) {
  const std::vector<std::string> readable = ReadableExtensions();
  // These three formats are in the table, so they resolve, but CanRead is false. They must be left
  // out of ReadableExtensions while still carrying the note shown to the user.
  for (const char* ext : {"iev", "lyr", "all"}) {
    const FileFormat* f = FormatForExtension(ext);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->CanRead()) << ext;
    EXPECT_EQ(f->note, "Zelmara cannot read files of this kind") << ext;
    EXPECT_EQ(std::find(readable.begin(), readable.end(), ext), readable.end()) << ext;
  }
}

// ---------------------------------------------------------------------------------------------
// Choice of the reader

TEST(FormatChoice, ContentDecidesWhenTheExtensionIsWrongOrMissing) {
  ScratchDir dir;
  const TIEBitmap original = zel::test::RandomPicture(13, 11, RowOrder::BottomUp, 2);
  const std::vector<std::uint8_t> png = test::Encode(original, "png");
  const std::vector<std::uint8_t> bmp = test::Encode(original, "bmp");
  const struct {
    const char* name;
    const std::vector<std::uint8_t>* bytes;
    const char* format;  // what LastFormatExtension then says
  } cases[] = {
      {"photo.jpg", &png, "png"},   // a PNG named .jpg opens as a PNG
      {"photo.PNG", &png, "png"},   // extension in capitals
      {"photo.txt", &png, "png"},   // an extension that selects no format
      {"photo", &png, "png"},       // no extension at all
      {"photo.tga", &bmp, "bmp"},   // a format without signature would take anything
      {"photo.wbmp", &bmp, "bmp"},  //   so a recognised content goes first
      {"photo.nef", &png, "png"},   // camera RAW reader fails, content decides
      {"photo.emf", &png, "png"},   // an unreadable format's extension, readable content
      {"photo.pcx", &bmp, "bmp"},   // ImageMagick reader fails, content decides
  };
  // Each case uses a new ImageFile, so LastFormatExtension reports only that case's load.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(dir.File(c.name), *c.bytes);
    ImageFile file;
    TIEBitmap back;
    file.LoadFromFile(dir.File(c.name), back);
    // FirstDifference is built only to explain a failure. Here it names the first pixel that
    // differs.
    EXPECT_TRUE(zel::test::SamePixels(original, back))
        << zel::test::FirstDifference(original, back);
    EXPECT_EQ(file.LastFormatExtension(), c.format);
  }
}

TEST(FormatChoice, ExtensionAliasesReachTheRightCoder) {
  // .pix, .vda are Targa here and .rle a Windows bitmap, whatever else the names may mean.
  ScratchDir dir;
  const TIEBitmap original = zel::test::RandomPicture(9, 7, RowOrder::TopDown, 8);
  const std::vector<std::uint8_t> tga = test::Encode(original, "tga");
  const std::vector<std::uint8_t> bmp = test::Encode(original, "bmp");
  // Three Targa aliases and two bitmap aliases. Each must round-trip exactly, which shows that the
  // extension reached the matching coder.
  for (const auto& [name, bytes] :
       {std::pair<const char*, const std::vector<std::uint8_t>*>{"a.pix", &tga},
        {"a.vda", &tga},
        {"a.icb", &tga},
        {"a.rle", &bmp},
        {"a.dib", &bmp}}) {
    SCOPED_TRACE(name);
    test::WriteBytes(dir.File(name), *bytes);
    TIEBitmap back;
    ImageFile().LoadFromFile(dir.File(name), back);
    EXPECT_TRUE(zel::test::SamePixels(original, back));
  }
}

TEST(FormatChoice, MemoryLoadsTakeTheHintLikeAnExtension) {
  const TIEBitmap original = zel::test::RandomPicture(10, 6, RowOrder::BottomUp, 3);
  const std::vector<std::uint8_t> tga = test::Encode(original, "tga");
  const std::vector<std::uint8_t> png = test::Encode(original, "png");
  // The hint may be a bare extension, one with a dot, or a whole file name; all three must pick
  // the Targa reader.
  for (const char* hint : {"tga", ".tga", "x.TGA"}) {
    TIEBitmap back;
    ImageFile().LoadFromMemory(tga.data(), tga.size(), hint, back);
    EXPECT_TRUE(zel::test::SamePixels(original, back)) << hint;
  }
  // A PNG loads under any hint, even an empty or wrong one, because the content is recognised when
  // the hint fails or selects nothing.
  for (const char* hint : {"", "png", "jpg", "whatever"}) {
    TIEBitmap back;
    ImageFile().LoadFromMemory(png.data(), png.size(), hint, back);
    EXPECT_TRUE(zel::test::SamePixels(original, back)) << hint;
  }
  TIEBitmap kept = original;
  // A null buffer of size zero must give a non-empty error message and leave the caller's picture
  // untouched.
  EXPECT_NE(test::ErrorOf([&] { ImageFile().LoadFromMemory(nullptr, 0, "png", kept); }), "");
  EXPECT_TRUE(zel::test::SamePixels(original, kept));
}

TEST(MagickFormats, IconsCursorsAndPhotoshopAreRead) {
  ScratchDir dir;
  const TIEBitmap original = zel::test::RandomPicture(16, 12, RowOrder::BottomUp, 21);
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const TIEBitmap* expected;
  } cases[] = {
      {"icon.ico", test::MagickEncode(original, "ICO"), &original},
      {"cursor.cur", test::MagickEncode(original, "CUR"), &original},
      {"layers.psd", test::MagickEncode(original, "PSD"), &original},
      {"large.psb", test::MagickEncode(original, "PSB"), &original},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(dir.File(c.name), c.bytes);
    TIEBitmap back;
    ImageFile().LoadFromFile(dir.File(c.name), back);
    // A difference of one level per channel is allowed against the original, since these encoders
    // may not keep it exactly.
    EXPECT_LE(test::Compare(*c.expected, back).max, 1);
    // Recognised by content too, where the format has a signature.
    test::WriteBytes(dir.File("unnamed"), c.bytes);
    TIEBitmap again;
    ImageFile().LoadFromFile(dir.File("unnamed"), again);
    EXPECT_TRUE(zel::test::SamePixels(back, again));
  }
}

// A placeable Windows metafile one inch square that fills its frame with a red rectangle.
std::vector<std::uint8_t> RedSquareWmf() {
  std::vector<std::uint8_t> records;
  auto put16 = [](std::vector<std::uint8_t>& b, int v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put32 = [&](std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, static_cast<int>(v & 0xFFFF));
    put16(b, static_cast<int>(v >> 16));
  };
  // A record's size is counted in 16-bit words: two for the size itself, one for the function,
  // then one for each parameter.
  auto record = [&](int function, std::vector<int> words) {
    put32(records, static_cast<std::uint32_t>(3 + words.size()));
    put16(records, function);
    for (const int w : words)
      put16(records, w);
  };
  record(0x020B, {0, 0});            // window origin
  record(0x020C, {100, 100});        // window extent
  // The colour words together form 0x000000FF, which is red in the low byte.
  record(0x02FC, {0, 0xFF, 0, 0});   // solid red brush (style, colour low and high word, hatch)
  record(0x012D, {0});               // select it
  // The parameters are stored in reverse order (bottom, right, top, left), so this spans 0..100 on
  // both axes.
  record(0x041B, {100, 100, 0, 0});  // rectangle
  record(0x0000, {});                // end of file
  std::vector<std::uint8_t> out;
  put32(out, 0x9AC6CDD7u);  // placeable header: key, handle, bounds, units per inch, reserved
  // Handle, then bounds left, top, right, bottom of 0, 0, 100, 100, then 96 units per inch.
  for (const int w : {0, 0, 0, 100, 100, 96})
    put16(out, w);
  put32(out, 0);
  // The placeable checksum XORs the first ten 16-bit words: the key's two, the six just written
  // and the two reserved ones. That is exactly the 20 bytes read here.
  int checksum = 0;
  for (std::size_t i = 0; i < 20; i += 2)
    checksum ^= out[i] | (out[i + 1] << 8);
  put16(out, checksum);
  put16(out, 1);  // standard header: in memory, 9 words, version 3
  put16(out, 9);
  put16(out, 0x0300);
  // The file size is in 16-bit words. records.size() is always even, because every value goes in
  // as 16-bit halves.
  put32(out, static_cast<std::uint32_t>(9 + records.size() / 2));
  put16(out, 1);
  // The largest record in words: three of header plus four parameters, as in the brush and the
  // rectangle.
  put32(out, 7);
  put16(out, 0);
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

TEST(MagickFormats, MetafileIsDrawn) {
  ScratchDir dir;
  test::WriteBytes(dir.File("square.wmf"), RedSquareWmf());
  TIEBitmap picture;
  ImageFile().LoadFromFile(dir.File("square.wmf"), picture);
  ASSERT_GE(picture.Width(), 20);
  ASSERT_GE(picture.Height(), 20);
  // TRGB24 holds blue, green, red in that order (the PPM test expects {6, 5, 4} for the bytes 4 5
  // 6), so {0, 0, 255} is red.
  EXPECT_EQ(picture.Pixel(picture.Width() / 2, picture.Height() / 2), (TRGB24{0, 0, 255}));
  EXPECT_FALSE(picture.HasAlpha());
}

// A DICOM file (explicit little endian meta header, JPEG baseline pixel data) around `jpeg`.
std::vector<std::uint8_t> DicomAroundJpeg(std::vector<std::uint8_t> jpeg, int width, int height) {
  // A 128-byte zero preamble comes before the "DICM" magic.
  std::vector<std::uint8_t> out(128, 0);
  auto put16 = [](std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put32 = [&](std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
  };
  // One element with a short length (explicit VR); text values are padded to an even length.
  auto element = [&](std::vector<std::uint8_t>& b, unsigned group, unsigned elem, const char* vr,
                     std::vector<std::uint8_t> value) {
    // An odd-length value gets one pad byte: NUL for a UID, a space for any other kind.
    if (value.size() % 2) value.push_back(vr[0] == 'U' && vr[1] == 'I' ? 0 : ' ');
    put16(b, group);
    put16(b, elem);
    b.insert(b.end(), vr, vr + 2);
    // OB takes two reserved bytes and a 32-bit length. Every other kind here, UL included, has a
    // 16-bit length.
    if (std::string(vr) == "OB") {
      put16(b, 0);
      put32(b, static_cast<std::uint32_t>(value.size()));
    } else {
      put16(b, static_cast<unsigned>(value.size()));
    }
    b.insert(b.end(), value.begin(), value.end());
  };
  auto text = [](const std::string& t) { return std::vector<std::uint8_t>(t.begin(), t.end()); };
  auto us = [](unsigned v) {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(v),
                                     static_cast<std::uint8_t>(v >> 8)};
  };
  const std::string sop_class = "1.2.840.10008.5.1.4.1.1.7";  // secondary capture
  std::vector<std::uint8_t> meta;
  element(meta, 0x0002, 0x0001, "OB", {0, 1});
  element(meta, 0x0002, 0x0002, "UI", text(sop_class));
  element(meta, 0x0002, 0x0003, "UI", text("1.2.3.4"));
  element(meta, 0x0002, 0x0010, "UI", text("1.2.840.10008.1.2.4.50"));  // JPEG baseline
  out.insert(out.end(), {'D', 'I', 'C', 'M'});
  std::vector<std::uint8_t> length;
  // The group length comes before the meta elements but counts their bytes, so they are built
  // first and measured.
  put32(length, static_cast<std::uint32_t>(meta.size()));
  element(out, 0x0002, 0x0000, "UL", length);
  out.insert(out.end(), meta.begin(), meta.end());
  element(out, 0x0008, 0x0016, "UI", text(sop_class));
  element(out, 0x0008, 0x0018, "UI", text("1.2.3.4"));
  // Three samples a pixel, planar configuration 0, 8 bits allocated and stored, high bit 7,
  // unsigned samples.
  element(out, 0x0028, 0x0002, "US", us(3));
  element(out, 0x0028, 0x0004, "CS", text("YBR_FULL_422"));
  element(out, 0x0028, 0x0006, "US", us(0));
  element(out, 0x0028, 0x0010, "US", us(static_cast<unsigned>(height)));
  element(out, 0x0028, 0x0011, "US", us(static_cast<unsigned>(width)));
  element(out, 0x0028, 0x0100, "US", us(8));
  element(out, 0x0028, 0x0101, "US", us(8));
  element(out, 0x0028, 0x0102, "US", us(7));
  element(out, 0x0028, 0x0103, "US", us(0));
  // Encapsulated pixel data: an empty offset table, one fragment, the end of the sequence.
  if (jpeg.size() % 2) jpeg.push_back(0);
  put16(out, 0x7FE0);
  put16(out, 0x0010);
  out.insert(out.end(), {'O', 'B', 0, 0});
  // 0xFFFFFFFF is the undefined length that encapsulated pixel data uses; the sequence delimiter
  // at the end closes it.
  put32(out, 0xFFFFFFFFu);
  // The first item header, of size 0, is the empty offset table. The second header's value is the
  // JPEG bytes appended right after the loop.
  for (const std::uint32_t size : {0u, static_cast<std::uint32_t>(jpeg.size())}) {
    put16(out, 0xFFFE);
    put16(out, 0xE000);
    put32(out, size);
  }
  out.insert(out.end(), jpeg.begin(), jpeg.end());
  put16(out, 0xFFFE);
  put16(out, 0xE0DD);
  put32(out, 0);
  return out;
}

TEST(MagickFormats, DicomWithJpegPixelDataIsRead) {
  ScratchDir dir;
  TIEBitmap source(24, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x)
      source.Pixel(x, y) = TRGB24{40, static_cast<std::uint8_t>(10 * y), 200};
  }
  const std::vector<std::uint8_t> jpeg = test::Encode(source, "jpg");
  test::WriteBytes(dir.File("scan.jpg"), jpeg);
  for (const char* name : {"scan.dcm", "scan.DICOM", "scan.v2"}) {
    test::WriteBytes(dir.File(name), DicomAroundJpeg(jpeg, 24, 16));
    TIEBitmap picture, direct;
    ImageFile().LoadFromFile(dir.File(name), picture);
    ImageFile().LoadFromFile(dir.File("scan.jpg"), direct);
    ASSERT_EQ(picture.Width(), 24) << name;
    ASSERT_EQ(picture.Height(), 16) << name;
    // The same JPEG stream, decoded by another decoder: within a few levels of the JPEG file.
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 24; ++x) {
        const TRGB24 a = picture.Pixel(x, y), b = direct.Pixel(x, y);
        ASSERT_LE(std::abs(a.R - b.R) + std::abs(a.G - b.G) + std::abs(a.B - b.B), 12)
            << name << " " << x << "," << y;
      }
    }
  }
}

TEST(MagickFormats, WirelessBitmapAndFaxGiveBlackAndWhite) {
  ScratchDir dir;
  TIEBitmap bw(32, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Squares of 4 x 4 pixels alternate. For example x = 5, y = 1 gives (1 + 0) % 2 = 1, which
      // is white. Only 0 and 255 occur, so a one-bit format must keep them exactly.
      const std::uint8_t v = (x / 4 + y / 4) % 2 ? 255 : 0;
      bw.Pixel(x, y) = {v, v, v};
    }
  }
  test::WriteBytes(dir.File("phone.wbmp"), test::MagickEncode(bw, "WBMP"));
  TIEBitmap back;
  ImageFile().LoadFromFile(dir.File("phone.wbmp"), back);
  EXPECT_TRUE(zel::test::SamePixels(bw, back)) << zel::test::FirstDifference(bw, back);

  // A Group 3 page is read at the fax width; the drawing sits in its top left corner.
  test::WriteBytes(dir.File("page.fax"), test::MagickEncode(bw, "FAX"));
  TIEBitmap page;
  ImageFile().LoadFromFile(dir.File("page.fax"), page);
  // A fax page may be wider and taller than the drawing, so only the top left 32 x 16 region is
  // compared.
  ASSERT_GE(page.Width(), 32);
  ASSERT_GE(page.Height(), 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x)
      ASSERT_EQ(page.Pixel(x, y), bw.Pixel(x, y)) << x << "," << y;
  }
}

}  // namespace
}  // namespace zel::io
