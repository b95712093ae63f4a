// DICOM files read through DCMTK: grey and colour pictures written here element by element (both
// little-endian encodings, the mapping of grey levels to 8 bits, damaged files), and the transfer
// syntaxes made by DCMTK's own tools (big endian, deflated, JPEG, JPEG-LS, RLE).
//
// Grey levels follow DICOM's linear VOI function as DCMTK applies it (truncating): 20 in a range
// of 10 ... 110 becomes 25, not the 26 a plain rounded scaling gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "IoTestSupport.h"
#include "TestPictures.h"

namespace zel::io {
namespace {

using test::Put16;
using test::Put32;

using Bytes = std::vector<std::uint8_t>;

// Transfer syntax UIDs put into the meta header; MakeDicom picks one by the Picture's encoding.
constexpr const char* kImplicit = "1.2.840.10008.1.2";
constexpr const char* kExplicit = "1.2.840.10008.1.2.1";

// Writes one data set, in explicit or implicit encoding.
class DataSet {
 public:
  explicit DataSet(bool explicit_vr) : explicit_(explicit_vr) {}

  // DICOM values must have even length. Odd ones are padded with a zero byte for UI values and a
  // space for all others before the length is written.
  void Add(unsigned group, unsigned element, const char* vr, Bytes value, bool force_long = false) {
    if (value.size() % 2) value.push_back(vr[0] == 'U' && vr[1] == 'I' ? 0 : ' ');
    Header(group, element, vr, static_cast<std::uint32_t>(value.size()), force_long);
    bytes.insert(bytes.end(), value.begin(), value.end());
  }
  // Implicit encoding writes the tag and a 32-bit length with no VR. Explicit encoding writes the
  // two VR letters, then, for OB, OW, SQ, UN or when force_long is set, two zero bytes and a
  // 32-bit length; otherwise a 16-bit length.
  void Header(unsigned group, unsigned element, const char* vr, std::uint32_t length,
              bool force_long = false) {
    Put16(bytes, group);
    Put16(bytes, element);
    const std::string v = vr;
    const bool long_form = force_long || v == "OB" || v == "OW" || v == "SQ" || v == "UN";
    if (!explicit_) {
      Put32(bytes, length);
    } else if (long_form) {
      bytes.insert(bytes.end(), {std::uint8_t(v[0]), std::uint8_t(v[1]), 0, 0});
      Put32(bytes, length);
    } else {
      bytes.insert(bytes.end(), {std::uint8_t(v[0]), std::uint8_t(v[1])});
      Put16(bytes, length);
    }
  }
  // Always writes into group 0x0028 with one 16-bit little-endian value.
  void US(unsigned element, unsigned v) {
    Bytes b;
    Put16(b, v);
    Add(0x0028, element, "US", b);
  }
  void Str(unsigned group, unsigned element, const char* vr, const std::string& s) {
    Add(group, element, vr, Bytes(s.begin(), s.end()));
  }
  // A sequence of undefined length with one item of undefined length holding one element.
  void Sequence(unsigned group, unsigned element) {
    // The item start (FFFE,E000) and the item delimiter (FFFE,E00D) bracket the one element, and
    // (FFFE,E0DD) closes the sequence. The 0xFFFFFFFF lengths say the end is found only through
    // these delimiters.
    Header(group, element, "SQ", 0xFFFFFFFFu);
    Put16(bytes, 0xFFFE), Put16(bytes, 0xE000), Put32(bytes, 0xFFFFFFFFu);
    Str(0x0008, 0x0100, "SH", "T-1234");
    Put16(bytes, 0xFFFE), Put16(bytes, 0xE00D), Put32(bytes, 0);
    Put16(bytes, 0xFFFE), Put16(bytes, 0xE0DD), Put32(bytes, 0);
  }

  // Public so callers can append raw bytes, such as the pixel data and its items, after the
  // headers written by Add and Header.
  Bytes bytes;

 private:
  bool explicit_;
};

// The meta header (preamble, "DICM", group 0002 in explicit encoding) for `syntax`.
Bytes MetaHeader(const std::string& syntax) {
  DataSet meta(true);
  meta.Add(0x0002, 0x0001, "OB", {0, 1});
  meta.Str(0x0002, 0x0010, "UI", syntax);
  Bytes out;
  // 128 zero bytes followed by the four letters "DICM", then the explicit group 0002 elements.
  for (int i = 0; i < 132; ++i)
    out.push_back(i < 128 ? 0 : "DICM"[i - 128]);
  out.insert(out.end(), meta.bytes.begin(), meta.bytes.end());
  return out;
}

struct Picture {
  // stored = -1 means the same as bits. The default 3 x 2 picture with 6 pixels matches the six
  // grey values used by most cases.
  int rows = 2, columns = 3, samples = 1, bits = 8, stored = -1, signed_values = 0, planar = 0;
  std::string photometric = "MONOCHROME2";
  std::string centre, width, intercept, slope, frames;
  Bytes pixels;
  bool explicit_vr = true;
  bool meta = true;
  bool sequence = false;
  std::int64_t pixel_length = -1;  // the length written for the pixel data; -1: its true size
};

// Elements are written in ascending tag order, with the optional sequence, planar configuration,
// frame count and window/rescale strings inserted only when set.
Bytes MakeDicom(const Picture& p) {
  DataSet ds(p.explicit_vr);
  ds.Str(0x0008, 0x0060, "CS", "OT");
  if (p.sequence) ds.Sequence(0x0008, 0x1140);
  ds.US(0x0002, static_cast<unsigned>(p.samples));
  ds.Str(0x0028, 0x0004, "CS", p.photometric);
  if (p.samples == 3) ds.US(0x0006, static_cast<unsigned>(p.planar));
  if (!p.frames.empty()) ds.Str(0x0028, 0x0008, "IS", p.frames);
  ds.US(0x0010, static_cast<unsigned>(p.rows));
  ds.US(0x0011, static_cast<unsigned>(p.columns));
  const int stored = p.stored < 0 ? p.bits : p.stored;
  ds.US(0x0100, static_cast<unsigned>(p.bits));
  ds.US(0x0101, static_cast<unsigned>(stored));
  // The high bit is always written as one below the stored bit count.
  ds.US(0x0102, static_cast<unsigned>(stored - 1));
  ds.US(0x0103, static_cast<unsigned>(p.signed_values));
  if (!p.centre.empty()) ds.Str(0x0028, 0x1050, "DS", p.centre);
  if (!p.width.empty()) ds.Str(0x0028, 0x1051, "DS", p.width);
  if (!p.intercept.empty()) ds.Str(0x0028, 0x1052, "DS", p.intercept);
  if (!p.slope.empty()) ds.Str(0x0028, 0x1053, "DS", p.slope);
  Bytes pixels = p.pixels;
  // The pixel data is padded to even length. Its length field is the padded size unless
  // pixel_length overrides it to fake a cut-off element.
  if (pixels.size() % 2) pixels.push_back(0);
  const std::uint32_t length = p.pixel_length < 0 ? static_cast<std::uint32_t>(pixels.size())
                                                  : static_cast<std::uint32_t>(p.pixel_length);
  // 16-bit samples are written as OW and every other size, including 12-bit packed samples, as OB;
  // both use the long header form.
  ds.Header(0x7FE0, 0x0010, p.bits == 16 ? "OW" : "OB", length);
  ds.bytes.insert(ds.bytes.end(), pixels.begin(), pixels.end());
  Bytes out = p.meta ? MetaHeader(p.explicit_vr ? kExplicit : kImplicit) : Bytes{};
  out.insert(out.end(), ds.bytes.begin(), ds.bytes.end());
  return out;
}

// Masking keeps the two's complement low 16 bits, so -1000 is written as 64536 (0xFC18).
Bytes Words(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values)
    Put16(b, static_cast<unsigned>(v) & 0xFFFF);
  return b;
}

// Every load passes "dcm" as the hint. max_pixels lets a test lower the size limit.
TIEBitmap Load(const Bytes& bytes, std::uint64_t max_pixels = kDefaultMaxPixels) {
  ImageFile file;
  file.SetMaxPixels(max_pixels);
  TIEBitmap picture;
  file.LoadFromMemory(bytes.data(), bytes.size(), "dcm", picture);
  return picture;
}

// Grey levels of the picture, row by row (and checks that the picture is grey).
std::vector<int> Greys(const TIEBitmap& picture) {
  std::vector<int> out;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const TRGB24& px = picture.Pixel(x, y);
      // A non-fatal check, so one coloured pixel is reported with its position while the grey
      // levels are still collected.
      EXPECT_TRUE(px.R == px.G && px.G == px.B) << x << "," << y;
      out.push_back(px.R);
    }
  }
  return out;
}

TEST(Dicom, GreyPicturesAreMappedToEightBits) {
  struct Case {
    const char* what;
    Picture picture;
    std::vector<int> expected;
  };
  Picture grey8;
  grey8.pixels = {10, 20, 30, 60, 110, 10};
  Picture implicit8 = grey8;
  implicit8.explicit_vr = false;
  Picture bare = implicit8;
  bare.meta = false;
  Picture bare_explicit = grey8;
  bare_explicit.meta = false;
  Picture with_sequence = implicit8;
  with_sequence.sequence = true;
  Picture with_sequence_explicit = grey8;
  with_sequence_explicit.sequence = true;
  Picture grey16;
  grey16.bits = 16;
  grey16.pixels = Words({0, 1000, 4000, 2000, 3000, 4000});
  Picture twelve_bits = grey16;  // bits above the stored ones are ignored
  twelve_bits.stored = 12;
  twelve_bits.pixels = Words({0xF000, 1000, 4000, 2000, 3000, 0xA000 | 4000});
  Picture signed16 = grey16;
  signed16.signed_values = 1;
  signed16.pixels = Words({-1000, 0, 1000, -1000, -1000, 1000});
  Picture mono1 = grey8;
  mono1.photometric = "MONOCHROME1";
  Picture window = grey16;
  window.centre = "100\\300";
  window.width = "101\\50";
  window.pixels = Words({0, 49, 50, 100, 150, 4000});
  Picture ct = signed16;  // the window applies to values after the rescale
  ct.intercept = "-1024";
  ct.slope = "1";
  ct.centre = "40";
  ct.width = "400";
  ct.pixels = Words({0, 864, 1064, 1264, 2000, 1024});
  Picture odd;
  odd.rows = 3;
  odd.columns = 1;
  odd.pixels = {0, 255, 51};
  Picture frames = grey8;
  frames.frames = "2";
  frames.pixels = {10, 20, 30, 60, 110, 10, 99, 99, 99, 99, 99, 99};
  Picture packed12 = grey8;  // 12 bits allocated: two samples in three bytes
  packed12.bits = 12;
  packed12.pixels = {0x00, 0xF0, 0xFF, 0x00, 0xF0, 0xFF, 0x00, 0xF0, 0xFF};

  // Most 8-bit cases span 10…110 and map by truncation: 30 gives 255*20/100 = 51 and 60 gives
  // 127.5, truncated to 127. In the 16-bit cases 0…4000 give 1000 → 63. The masked top bits of
  // 0xF000 and 0xA000|4000 leave 0 and 4000. Packed 12-bit bytes 00 F0 FF hold samples 0 and 4095.
  // MONOCHROME1 inverts before truncating, so 20 gives 229.5 → 229, not 255 − 25. With the first
  // window (centre 100, width 101), 50 gives 1 and 100 gives 128. After the rescale, 1024 becomes
  // 0, which the 40/400 window maps to 102.
  const Case cases[] = {
      {"8-bit explicit", grey8, {0, 25, 51, 127, 255, 0}},
      {"8-bit implicit", implicit8, {0, 25, 51, 127, 255, 0}},
      {"implicit without meta header", bare, {0, 25, 51, 127, 255, 0}},
      {"explicit without meta header", bare_explicit, {0, 25, 51, 127, 255, 0}},
      {"sequence skipped, implicit", with_sequence, {0, 25, 51, 127, 255, 0}},
      {"sequence skipped, explicit", with_sequence_explicit, {0, 25, 51, 127, 255, 0}},
      {"16-bit", grey16, {0, 63, 255, 127, 191, 255}},
      {"12 bits stored", twelve_bits, {0, 63, 255, 127, 191, 255}},
      {"12 bits allocated", packed12, {0, 255, 0, 255, 0, 255}},
      {"signed 16-bit", signed16, {0, 127, 255, 0, 0, 255}},
      {"MONOCHROME1", mono1, {255, 229, 204, 127, 0, 255}},
      {"window, first value", window, {0, 0, 1, 128, 255, 255}},
      {"window after rescale", ct, {0, 0, 127, 255, 255, 102}},
      {"odd width", odd, {0, 255, 51}},
      {"first of two frames", frames, {0, 25, 51, 127, 255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TIEBitmap picture = Load(MakeDicom(c.picture));
    ASSERT_EQ(picture.Width(), c.picture.columns);
    ASSERT_EQ(picture.Height(), c.picture.rows);
    EXPECT_FALSE(picture.HasAlpha());
    EXPECT_EQ(Greys(picture), c.expected);
  }
}

TEST(Dicom, RgbInterleavedAndPlanar) {
  // 3 x 1 pixels: red, green, a mixed colour.
  Picture interleaved;
  interleaved.rows = 1;
  interleaved.samples = 3;
  interleaved.photometric = "RGB";
  // Interleaved samples are R, G, B per pixel. In the planar copy all three red samples come
  // first, then the greens, then the blues.
  interleaved.pixels = {255, 0, 0, 0, 255, 0, 10, 20, 30};
  Picture planar = interleaved;
  planar.planar = 1;
  planar.pixels = {255, 0, 10, 0, 255, 20, 0, 0, 30};
  Picture implicit_planar = planar;
  implicit_planar.explicit_vr = false;
  Picture deep = interleaved;  // 16 bits a sample: the high byte counts
  deep.bits = 16;
  // Only the high byte of each 16-bit sample is expected, so 0x0A0A, 0x1414 and 0x1E1E must give
  // 10, 20 and 30.
  deep.pixels = Words({65535, 0, 0, 0, 65535, 0, 0x0A0A, 0x1414, 0x1E1E});
  for (const Picture& p : {interleaved, planar, implicit_planar, deep}) {
    SCOPED_TRACE(p.planar);
    const TIEBitmap picture = Load(MakeDicom(p));
    ASSERT_EQ(picture.Width(), 3);
    ASSERT_EQ(picture.Height(), 1);
    const TRGB24& red = picture.Pixel(0, 0);
    const TRGB24& green = picture.Pixel(1, 0);
    const TRGB24& mixed = picture.Pixel(2, 0);
    EXPECT_EQ((std::vector<int>{red.R, red.G, red.B}), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ((std::vector<int>{green.R, green.G, green.B}), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ((std::vector<int>{mixed.R, mixed.G, mixed.B}), (std::vector<int>{10, 20, 30}));
  }
}

TEST(Dicom, ReadFromAFileByItsExtension) {
  test::ScratchDir dir;
  Picture p;
  p.pixels = {0, 255, 0, 255, 0, 255};
  // The upper-case extension and the absence of any hint check that LoadFromFile recognises the
  // file by its name.
  test::WriteBytes(dir.File("scan.DCM"), MakeDicom(p));
  ImageFile file;
  TIEBitmap picture;
  file.LoadFromFile(dir.File("scan.DCM"), picture);
  EXPECT_EQ(Greys(picture), (std::vector<int>{0, 255, 0, 255, 0, 255}));
}

TEST(Dicom, DamagedFilesAreRefused) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  };
  Picture good;
  good.pixels = {1, 2, 3, 4, 5, 6};
  Picture short_pixels = good;
  short_pixels.pixels = {1, 2, 3, 4};
  // The six pixel bytes stay, but the length field claims 600.
  Picture cut_pixels = good;  // the pixel data claims more bytes than the file holds
  cut_pixels.pixel_length = 600;
  Picture no_rows = good;
  no_rows.rows = 0;
  Picture palette = good;  // without its colour table
  palette.photometric = "PALETTE COLOR";
  Picture rgb16 = good;  // 6 bytes where 36 are needed
  rgb16.samples = 3;
  rgb16.photometric = "RGB";
  rgb16.bits = 16;
  Picture stored_too_many = good;
  stored_too_many.stored = 9;
  Picture huge = good;  // 65535 x 65535 pixels claimed, with a few bytes of pixel data
  huge.rows = huge.columns = 65535;
  const Bytes whole = MakeDicom(good);
  Bytes element_past_end = whole;  // the modality's length runs past the end
  // 128 + 4 + meta header: find the (0008,0060) element and give it a huge length.
  for (std::size_t i = 132; i + 8 < element_past_end.size(); ++i) {
    if (element_past_end[i] == 0x08 && element_past_end[i + 1] == 0 &&
        element_past_end[i + 2] == 0x60 && element_past_end[i + 3] == 0) {
      element_past_end[i + 6] = 0xFF;
      element_past_end[i + 7] = 0xFF;
      break;
    }
  }
  Bytes no_pixels = whole;
  // Drops the 6 pixel bytes and the 12-byte long-form header of the pixel data element, so the
  // element is gone entirely.
  no_pixels.resize(whole.size() - 6 - 12);
  // 132 bytes of preamble plus the 14-byte (0002,0001) element leave 4 bytes: the file ends right
  // after the tag of the transfer syntax element.
  Bytes cut_in_header(whole.begin(), whole.begin() + 150);
  // A data set whose first element claims almost 4 GB: refused before the memory is taken.
  Bytes huge_element = {0, 0, 0, 0, 0x00, 0x00, 0x02, 0xE8};
  huge_element.resize(64, 0);

  const Case cases[] = {
      {"pixel data shorter than the frame", MakeDicom(short_pixels), "Too many bytes requested"},
      {"pixel data cut off", MakeDicom(cut_pixels),
       "PixelData (7fe0,0010) larger (600) than remaining bytes (6)"},
      {"element length past the end", element_past_end, "premature end of stream"},
      {"no pixel data", no_pixels, "no pixel data"},
      {"cut in the header", cut_in_header, "premature end of stream"},
      {"element of 4 GB", huge_element, "larger (3892445184) than remaining bytes"},
      {"rows 0", MakeDicom(no_rows), "no pixels"},
      {"palette without its table", MakeDicom(palette), "LookupTableDescriptor"},
      {"16-bit colour cut short", MakeDicom(rgb16), "Too many bytes requested"},
      {"bits stored above allocated", MakeDicom(stored_too_many),
       "invalid combination of values for 'BitsAllocated' (8), 'BitsStored' (9)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The destination is pre-filled with a marked pixel to show that a failed load leaves it as it
    // was.
    TIEBitmap picture(2, 2);
    picture.Pixel(1, 1) = TRGB24{1, 2, 3};
    ImageFile file;
    const std::string message =
        test::ErrorOf([&] { file.LoadFromMemory(c.bytes.data(), c.bytes.size(), "dcm", picture); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    // The caller's picture is untouched.
    EXPECT_EQ(picture.Width(), 2);
    EXPECT_EQ(picture.Pixel(1, 1).G, 2);
  }
  // The size is checked against the limit before the pixel data is looked at.
  const std::string message = test::ErrorOf([&] { Load(MakeDicom(huge), 1u << 20); });
  EXPECT_NE(message.find("65535 x 65535 pixels, more than the limit"), std::string::npos)
      << message;
}

TEST(Dicom, CompressedSyntaxWithPlainPixelDataIsRefusedWithTheLibrarysReason) {
  // Uncompressed pixel data under the JPEG baseline syntax.
  Picture p;
  p.pixels = {1, 2, 3, 4, 5, 6};
  // The JPEG-syntax meta header is followed by the body of an ordinary explicit file, with that
  // file's own meta header cut off by its length. The pixel data therefore has a defined length
  // where this syntax expects one of undefined length.
  Bytes bytes = MetaHeader("1.2.840.10008.1.2.4.50");
  const Bytes body = MakeDicom(p);
  const Bytes meta = MetaHeader(kExplicit);
  bytes.insert(bytes.end(), body.begin() + static_cast<std::ptrdiff_t>(meta.size()), body.end());
  const std::string message = test::ErrorOf([&] { Load(bytes); });
  EXPECT_NE(message.find("Only undefined length permitted"), std::string::npos) << message;
}

// The transfer syntaxes as DCMTK's tools write them, from one colour picture (and one grey JPEG).
TEST(Dicom, TransferSyntaxesMadeByTheToolkitsTools) {
  // Skips the test when any of the five DCMTK tools is missing from the path.
  if (std::system("command -v img2dcm && command -v dcmconv && command -v dcmcjpeg && "
                  "command -v dcmcjpls && command -v dcmcrle >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "DCMTK's tools (Debian package dcmtk) are not installed";
  }
  test::ScratchDir dir;
  const TIEBitmap original = zel::test::PhotoLikePicture(40, 30, RowOrder::BottomUp, 4);
  ImageFile().SaveToFile(dir.File("photo.bmp"), original);
  TIEBitmap grey_source = original;
  // The grey source is a diagonal ramp, 6x + y, up to 6*39 + 29 = 263, which wraps past 255 in the
  // byte cast.
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const std::uint8_t v = static_cast<std::uint8_t>(6 * x + y);
      grey_source.Pixel(x, y) = TRGB24{v, v, v};
    }
  }
  ImageFile().SaveToFile(dir.File("grey.pgm"), grey_source);
  // Each command runs inside the scratch folder with its output discarded. A non-zero exit status
  // fails the test with the command shown.
  const auto run = [&](const std::string& command) {
    const std::string line = "cd " + dir.path() + " && " + command + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0) << command;
  };
  run("img2dcm -i BMP photo.bmp plain.dcm");
  // ImageMagick's convert makes a lossy grey JPEG, which img2dcm wraps without re-encoding.
  run("convert grey.pgm -quality 95 grey.jpg && img2dcm -i JPEG grey.jpg grey.dcm");
  const struct {
    const char* name;
    const char* command;  // makes `name` from plain.dcm
    int tolerance;        // largest difference to the picture, per channel
    double mean;          // largest mean difference
  } cases[] = {
      {"plain.dcm", "true", 0, 0},
      {"big-endian.dcm", "dcmconv +tb plain.dcm big-endian.dcm", 0, 0},
      {"implicit.dcm", "dcmconv +ti plain.dcm implicit.dcm", 0, 0},
      {"deflated.dcm", "dcmconv +td plain.dcm deflated.dcm", 0, 0},
      {"rle.dcm", "dcmcrle plain.dcm rle.dcm", 0, 0},
      {"jpeg-lossless.dcm", "dcmcjpeg +e1 plain.dcm jpeg-lossless.dcm", 0, 0},
      {"jpeg-ls.dcm", "dcmcjpls plain.dcm jpeg-ls.dcm", 0, 0},
      // Baseline JPEG stores YBR with half the colour resolution: close, not exact.
      {"jpeg-baseline.dcm", "dcmcjpeg +eb plain.dcm jpeg-baseline.dcm", 80, 6.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run(c.command);
    TIEBitmap picture;
    ImageFile().LoadFromFile(dir.File(c.name), picture);
    ASSERT_EQ(picture.Width(), 40);
    ASSERT_EQ(picture.Height(), 30);
    // Every file derives from the same 40 x 30 BMP, so each is compared with the original picture.
    // The lossless syntaxes must match it exactly.
    const test::Difference d = test::Compare(original, picture);
    EXPECT_LE(d.max, c.tolerance);
    EXPECT_LE(d.mean, c.mean);
  }
  // A grey JPEG wrapped as it is (MONOCHROME2, JPEG baseline).
  TIEBitmap grey;
  ImageFile().LoadFromFile(dir.File("grey.dcm"), grey);
  ASSERT_EQ(grey.Width(), 40);
  EXPECT_LE(test::Compare(grey_source, grey).mean, 2.0);
}

// JPEG 2000 pixel data: Debian's DCMTK has no decoder for it, and says so.
TEST(Dicom, JpegTwoThousandPixelDataIsRefusedWithTheLibrarysReason) {
  const TIEBitmap source = zel::test::PhotoLikePicture(16, 8, RowOrder::BottomUp, 6);
  const Bytes stream = test::Encode(source, "j2k");
  Bytes out = MetaHeader("1.2.840.10008.1.2.4.90");
  DataSet ds(true);
  // Elements for an RGB, 8-bit picture of 8 rows and 16 columns, matching the 16 x 8 source of the
  // code stream.
  ds.US(0x0002, 3);
  ds.Str(0x0028, 0x0004, "CS", "RGB");
  ds.US(0x0006, 0);
  ds.US(0x0010, 8);
  ds.US(0x0011, 16);
  ds.US(0x0100, 8);
  ds.US(0x0101, 8);
  ds.US(0x0102, 7);
  ds.US(0x0103, 0);
  // Encapsulated pixel data: an element of undefined length, an empty first item for the offset
  // table, and one item holding the code stream padded to even length, closed by the sequence
  // delimiter.
  ds.Header(0x7FE0, 0x0010, "OB", 0xFFFFFFFFu);
  Put16(ds.bytes, 0xFFFE), Put16(ds.bytes, 0xE000), Put32(ds.bytes, 0);  // empty offset table
  Bytes fragment = stream;
  if (fragment.size() % 2) fragment.push_back(0);
  Put16(ds.bytes, 0xFFFE), Put16(ds.bytes, 0xE000);
  Put32(ds.bytes, static_cast<std::uint32_t>(fragment.size()));
  ds.bytes.insert(ds.bytes.end(), fragment.begin(), fragment.end());
  Put16(ds.bytes, 0xFFFE), Put16(ds.bytes, 0xE0DD), Put32(ds.bytes, 0);
  out.insert(out.end(), ds.bytes.begin(), ds.bytes.end());
  // Both parts of the message are checked: the prefix naming the in-memory source and the reason
  // that no decoder exists for the pixel data.
  const std::string message = test::ErrorOf([&] { Load(out); });
  EXPECT_NE(message.find("Cannot read \"picture in memory\" as DICOM: "), std::string::npos)
      << message;
  EXPECT_NE(message.find("no decoder for its pixel data (JPEG 2000"), std::string::npos) << message;
}

}  // namespace
}  // namespace zel::io
