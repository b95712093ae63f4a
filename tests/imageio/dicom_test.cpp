// Uncompressed DICOM files: grey and colour pictures in both little-endian encodings, the mapping
// of grey levels to 8 bits, and damaged files. The fixtures are written here, element by element.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "IoTestSupport.h"

namespace zel::io {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kImplicit = "1.2.840.10008.1.2";
constexpr const char* kExplicit = "1.2.840.10008.1.2.1";

void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Writes one data set, in explicit or implicit encoding.
class DataSet {
 public:
  explicit DataSet(bool explicit_vr) : explicit_(explicit_vr) {}

  void Add(unsigned group, unsigned element, const char* vr, Bytes value, bool force_long = false) {
    if (value.size() % 2) value.push_back(vr[0] == 'U' && vr[1] == 'I' ? 0 : ' ');
    Header(group, element, vr, static_cast<std::uint32_t>(value.size()), force_long);
    bytes.insert(bytes.end(), value.begin(), value.end());
  }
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
    Header(group, element, "SQ", 0xFFFFFFFFu);
    Put16(bytes, 0xFFFE), Put16(bytes, 0xE000), Put32(bytes, 0xFFFFFFFFu);
    Str(0x0008, 0x0100, "SH", "T-1234");
    Put16(bytes, 0xFFFE), Put16(bytes, 0xE00D), Put32(bytes, 0);
    Put16(bytes, 0xFFFE), Put16(bytes, 0xE0DD), Put32(bytes, 0);
  }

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
  for (int i = 0; i < 132; ++i)
    out.push_back(i < 128 ? 0 : "DICM"[i - 128]);
  out.insert(out.end(), meta.bytes.begin(), meta.bytes.end());
  return out;
}

struct Picture {
  int rows = 2, columns = 3, samples = 1, bits = 8, stored = -1, signed_values = 0, planar = 0;
  std::string photometric = "MONOCHROME2";
  std::string centre, width, intercept, frames;
  Bytes pixels;
  bool explicit_vr = true;
  bool meta = true;
  bool sequence = false;
  std::int64_t pixel_length = -1;  // the length written for the pixel data; -1: its true size
};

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
  ds.US(0x0102, static_cast<unsigned>(stored - 1));
  ds.US(0x0103, static_cast<unsigned>(p.signed_values));
  if (!p.centre.empty()) ds.Str(0x0028, 0x1050, "DS", p.centre);
  if (!p.width.empty()) ds.Str(0x0028, 0x1051, "DS", p.width);
  if (!p.intercept.empty()) ds.Str(0x0028, 0x1052, "DS", p.intercept);
  Bytes pixels = p.pixels;
  if (pixels.size() % 2) pixels.push_back(0);
  const std::uint32_t length = p.pixel_length < 0 ? static_cast<std::uint32_t>(pixels.size())
                                                  : static_cast<std::uint32_t>(p.pixel_length);
  ds.Header(0x7FE0, 0x0010, p.bits == 16 ? "OW" : "OB", length);
  ds.bytes.insert(ds.bytes.end(), pixels.begin(), pixels.end());
  Bytes out = p.meta ? MetaHeader(p.explicit_vr ? kExplicit : kImplicit) : Bytes{};
  out.insert(out.end(), ds.bytes.begin(), ds.bytes.end());
  return out;
}

Bytes Words(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values)
    Put16(b, static_cast<unsigned>(v) & 0xFFFF);
  return b;
}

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

  const Case cases[] = {
      {"8-bit explicit", grey8, {0, 26, 51, 128, 255, 0}},
      {"8-bit implicit", implicit8, {0, 26, 51, 128, 255, 0}},
      {"implicit without meta header", bare, {0, 26, 51, 128, 255, 0}},
      {"explicit without meta header", bare_explicit, {0, 26, 51, 128, 255, 0}},
      {"sequence skipped, implicit", with_sequence, {0, 26, 51, 128, 255, 0}},
      {"sequence skipped, explicit", with_sequence_explicit, {0, 26, 51, 128, 255, 0}},
      {"16-bit", grey16, {0, 64, 255, 128, 191, 255}},
      {"12 bits stored", twelve_bits, {0, 64, 255, 128, 191, 255}},
      {"signed 16-bit", signed16, {0, 128, 255, 0, 0, 255}},
      {"MONOCHROME1", mono1, {255, 229, 204, 127, 0, 255}},
      {"window, first value", window, {0, 0, 1, 129, 255, 255}},
      {"window after rescale", ct, {0, 0, 128, 255, 255, 102}},
      {"odd width", odd, {0, 255, 51}},
      {"first of two frames", frames, {0, 26, 51, 128, 255, 0}},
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
  interleaved.pixels = {255, 0, 0, 0, 255, 0, 10, 20, 30};
  Picture planar = interleaved;
  planar.planar = 1;
  planar.pixels = {255, 0, 10, 0, 255, 20, 0, 0, 30};
  Picture implicit_planar = planar;
  implicit_planar.explicit_vr = false;
  for (const Picture& p : {interleaved, planar, implicit_planar}) {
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
  Picture cut_pixels = good;  // the pixel data claims more bytes than the file holds
  cut_pixels.pixel_length = 600;
  Picture no_rows = good;
  no_rows.rows = 0;
  Picture twelve = good;
  twelve.bits = 12;
  Picture palette = good;
  palette.photometric = "PALETTE COLOR";
  Picture rgb16 = good;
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
  no_pixels.resize(whole.size() - 6 - 12);
  Bytes cut_in_header(whole.begin(), whole.begin() + 150);

  const Case cases[] = {
      {"pixel data shorter than the frame", MakeDicom(short_pixels), "pixel data is cut off"},
      {"pixel data cut off", MakeDicom(cut_pixels), "pixel data is cut off"},
      {"element length past the end", element_past_end, "cut off"},
      {"no pixel data", no_pixels, "no pixel data"},
      {"cut in the header", cut_in_header, "cut off"},
      {"rows 0", MakeDicom(no_rows), "no pixels"},
      {"12 bits allocated", MakeDicom(twelve), "12-bit grey samples are not supported"},
      {"palette", MakeDicom(palette), "\"PALETTE COLOR\" is not supported"},
      {"16-bit colour", MakeDicom(rgb16), "16-bit colour samples are not supported"},
      {"bits stored above allocated", MakeDicom(stored_too_many), "bits stored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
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

TEST(Dicom, OtherTransferSyntaxesGoToImageMagick) {
  // Uncompressed pixel data under the JPEG baseline syntax: our reader would read it, so its
  // refusal shows that the file went to ImageMagick's reader, which finds no JPEG in it.
  Picture p;
  p.pixels = {1, 2, 3, 4, 5, 6};
  Bytes bytes = MetaHeader("1.2.840.10008.1.2.4.50");
  const Bytes body = MakeDicom(p);
  const Bytes meta = MetaHeader(kExplicit);
  bytes.insert(bytes.end(), body.begin() + static_cast<std::ptrdiff_t>(meta.size()), body.end());
  const std::string message = test::ErrorOf([&] { Load(bytes); });
  EXPECT_NE(message.find("damaged or not of this format"), std::string::npos) << message;
}

}  // namespace
}  // namespace zel::io
