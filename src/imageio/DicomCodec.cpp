// Uncompressed DICOM: implicit and explicit VR little endian, with or without the file meta header.
// Grey pictures (8 or 16 bits allocated, signed or unsigned) are mapped to 8 bits by the window
// centre and width, else by the value range of the frame; RGB pictures are 8 bits, interleaved or
// planar. Only the first frame is read. Every other transfer syntax is left to ImageMagick.
//
// The parser reads outside data: every length is checked against the bytes left, sequences of
// undefined length are walked item by item (with a depth limit), and the picture's size is checked
// against the pixel limit before any pixel memory is taken.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "DicomCodec.h"

namespace zel::io::detail {
namespace {

constexpr std::uint32_t kUndefined = 0xFFFFFFFFu;
constexpr int kMaxDepth = 32;

constexpr std::uint32_t Tag(std::uint16_t group, std::uint16_t element) {
  return (std::uint32_t{group} << 16) | element;
}
constexpr std::uint32_t kItem = Tag(0xFFFE, 0xE000);
constexpr std::uint32_t kItemEnd = Tag(0xFFFE, 0xE00D);
constexpr std::uint32_t kSequenceEnd = Tag(0xFFFE, 0xE0DD);
constexpr std::uint32_t kPixelData = Tag(0x7FE0, 0x0010);

struct Failure {
  std::string reason;
};

[[noreturn]] void Fail(std::string reason) {
  throw Failure{std::move(reason)};
}

class Cursor {
 public:
  Cursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t pos() const { return pos_; }
  std::size_t left() const { return size_ - pos_; }
  const std::uint8_t* here() const { return data_ + pos_; }

  void Need(std::uint64_t n) const {
    if (n > left()) Fail("the file is cut off or a length in it is damaged");
  }
  void Skip(std::uint64_t n) {
    Need(n);
    pos_ += static_cast<std::size_t>(n);
  }
  std::uint16_t U16() {
    Need(2);
    const std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  std::uint32_t U32() {
    const std::uint32_t lo = U16();
    const std::uint32_t hi = U16();
    return lo | (hi << 16);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// One element's header: its tag, value representation ("" in implicit VR) and value length.
struct Element {
  std::uint32_t tag = 0;
  char vr[3] = {};
  std::uint32_t length = 0;
};

bool LongLengthVr(const char* vr) {
  static const char* const kLong[] = {"OB", "OW", "OF", "OD", "OL", "OV", "SQ",
                                      "UT", "UN", "UC", "UR", "SV", "UV"};
  return std::any_of(std::begin(kLong), std::end(kLong),
                     [vr](const char* v) { return std::strcmp(v, vr) == 0; });
}

bool IsVrText(const std::uint8_t* p) {
  return p[0] >= 'A' && p[0] <= 'Z' && p[1] >= 'A' && p[1] <= 'Z';
}

Element ReadElement(Cursor& c, bool explicit_vr) {
  Element e;
  const std::uint16_t group = c.U16();
  const std::uint16_t element = c.U16();
  e.tag = Tag(group, element);
  // Items and delimiters carry no value representation in either encoding.
  if (group == 0xFFFE || !explicit_vr) {
    e.length = c.U32();
    return e;
  }
  c.Need(2);
  if (!IsVrText(c.here())) Fail("an element's value representation is damaged");
  e.vr[0] = static_cast<char>(c.here()[0]);
  e.vr[1] = static_cast<char>(c.here()[1]);
  c.Skip(2);
  if (LongLengthVr(e.vr)) {
    c.Skip(2);
    e.length = c.U32();
  } else {
    e.length = c.U16();
  }
  return e;
}

void SkipItems(Cursor& c, bool explicit_vr, int depth);

// Skips a data set up to its item delimiter.
void SkipNestedDataSet(Cursor& c, bool explicit_vr, int depth) {
  if (depth > kMaxDepth) Fail("its sequences are nested too deeply");
  for (;;) {
    const Element e = ReadElement(c, explicit_vr);
    if (e.tag == kItemEnd) return;
    if (e.length == kUndefined) {
      // A sequence, or an unknown value in implicit encoding: items up to the sequence delimiter.
      SkipItems(c, explicit_vr && std::strcmp(e.vr, "UN") != 0, depth + 1);
    } else {
      c.Skip(e.length);
    }
  }
}

// Skips the items of a sequence of undefined length, up to its delimiter.
void SkipItems(Cursor& c, bool explicit_vr, int depth) {
  if (depth > kMaxDepth) Fail("its sequences are nested too deeply");
  for (;;) {
    const std::uint16_t group = c.U16();
    const std::uint32_t tag = Tag(group, c.U16());
    const std::uint32_t length = c.U32();
    if (tag == kSequenceEnd) return;
    if (tag != kItem) Fail("a sequence is damaged");
    if (length == kUndefined) {
      SkipNestedDataSet(c, explicit_vr, depth + 1);
    } else {
      c.Skip(length);
    }
  }
}

std::string Text(const std::uint8_t* p, std::size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  while (!s.empty() && (s.back() == '\0' || s.back() == ' '))
    s.pop_back();
  while (!s.empty() && s.front() == ' ')
    s.erase(s.begin());
  return s;
}

// The first value of a decimal string ("40\80" gives 40), or nothing.
std::optional<double> FirstNumber(const std::string& s) {
  const std::string first =
      Text(reinterpret_cast<const std::uint8_t*>(s.data()), std::min(s.find('\\'), s.size()));
  if (first.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(first.c_str(), &end);
  if (end == first.c_str() || errno != 0 || !std::isfinite(v)) return std::nullopt;
  return v;
}

struct PixelModule {
  int samples = 1;
  std::string photometric;
  int planar = 0;
  int rows = -1;
  int columns = -1;
  int bits_allocated = -1;
  int bits_stored = -1;
  int high_bit = -1;
  int representation = 0;
  std::string window_centre;
  std::string window_width;
  std::string slope;
  std::string intercept;
  const std::uint8_t* pixels = nullptr;
  std::uint64_t pixel_bytes = 0;
};

// Reads the top-level data set up to the pixel data.
PixelModule ReadDataSet(Cursor& c, bool explicit_vr) {
  PixelModule m;
  while (c.left() > 0) {
    const Element e = ReadElement(c, explicit_vr);
    if (e.tag == kPixelData) {
      if (e.length == kUndefined)
        Fail("its pixel data is compressed in a file marked uncompressed");
      if (e.length > c.left()) Fail("the pixel data is cut off");
      m.pixels = c.here();
      m.pixel_bytes = e.length;
      return m;
    }
    if (e.length == kUndefined) {
      SkipItems(c, explicit_vr && std::strcmp(e.vr, "UN") != 0, 1);
      continue;
    }
    c.Need(e.length);
    const std::uint8_t* v = c.here();
    const std::uint32_t n = e.length;
    const auto us = [&]() -> int {
      if (n < 2) Fail("an element of the picture's description is damaged");
      return v[0] | (v[1] << 8);
    };
    switch (e.tag) {
      case Tag(0x0028, 0x0002):
        m.samples = us();
        break;
      case Tag(0x0028, 0x0004):
        m.photometric = Text(v, n);
        break;
      case Tag(0x0028, 0x0006):
        m.planar = us();
        break;
      case Tag(0x0028, 0x0010):
        m.rows = us();
        break;
      case Tag(0x0028, 0x0011):
        m.columns = us();
        break;
      case Tag(0x0028, 0x0100):
        m.bits_allocated = us();
        break;
      case Tag(0x0028, 0x0101):
        m.bits_stored = us();
        break;
      case Tag(0x0028, 0x0102):
        m.high_bit = us();
        break;
      case Tag(0x0028, 0x0103):
        m.representation = us();
        break;
      case Tag(0x0028, 0x1050):
        m.window_centre = Text(v, n);
        break;
      case Tag(0x0028, 0x1051):
        m.window_width = Text(v, n);
        break;
      case Tag(0x0028, 0x1052):
        m.intercept = Text(v, n);
        break;
      case Tag(0x0028, 0x1053):
        m.slope = Text(v, n);
        break;
      default:
        break;
    }
    c.Skip(n);
  }
  Fail("it holds no pixel data");
}

// Grey samples: the stored bits of each sample, and their value after the sign and the rescale.
struct GreySamples {
  explicit GreySamples(const PixelModule& m)
      : pixels(m.pixels),
        step(m.bits_allocated / 8),
        stored(m.bits_stored),
        shift(m.high_bit + 1 - m.bits_stored),
        mask((1u << m.bits_stored) - 1u),
        is_signed(m.representation == 1) {
    slope = FirstNumber(m.slope).value_or(1.0);
    intercept = FirstNumber(m.intercept).value_or(0.0);
    if (slope == 0) slope = 1.0;
  }
  std::uint32_t Raw(std::size_t i) const {
    const std::uint8_t* p = pixels + i * static_cast<std::size_t>(step);
    const std::uint32_t raw = step == 1 ? p[0] : static_cast<std::uint32_t>(p[0] | (p[1] << 8));
    return (raw >> shift) & mask;
  }
  double Value(std::uint32_t raw) const {
    std::int32_t v = static_cast<std::int32_t>(raw);
    if (is_signed && (raw & (1u << (stored - 1)))) v -= static_cast<std::int32_t>(1u << stored);
    return v * slope + intercept;
  }

  const std::uint8_t* pixels;
  int step;
  int stored;
  int shift;
  std::uint32_t mask;
  bool is_signed;
  double slope = 1;
  double intercept = 0;
};

void PlaceGrey(const PixelModule& m, RowPlacer& placer) {
  const std::size_t w = static_cast<std::size_t>(m.columns);
  const std::size_t count = w * static_cast<std::size_t>(m.rows);
  const GreySamples samples(m);
  // At most 16 bits are stored: one table entry per stored value gives its grey level.
  std::vector<std::uint8_t> table(std::size_t{samples.mask} + 1);
  const std::optional<double> centre = FirstNumber(m.window_centre);
  const std::optional<double> width = FirstNumber(m.window_width);
  if (centre && width && *width >= 1) {
    // A linear window: values below it black, above it white.
    const double c = *centre - 0.5;
    const double span = *width - 1;
    for (std::uint32_t raw = 0; raw <= samples.mask; ++raw) {
      const double x = samples.Value(raw);
      std::uint8_t g = 0;
      if (x > c + span / 2) {
        g = 255;
      } else if (x > c - span / 2) {
        const double t = span > 0 ? (x - c) / span + 0.5 : 1.0;
        g = static_cast<std::uint8_t>(std::clamp(std::lround(t * 255), 0l, 255l));
      }
      table[raw] = g;
    }
  } else {
    // The value range of the frame is stretched to 0 ... 255; a frame of one value is black.
    double lo = 0, hi = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const double v = samples.Value(samples.Raw(i));
      if (i == 0 || v < lo) lo = v;
      if (i == 0 || v > hi) hi = v;
    }
    for (std::uint32_t raw = 0; raw <= samples.mask; ++raw) {
      const double v = std::clamp(samples.Value(raw), lo, hi);
      table[raw] = hi > lo ? static_cast<std::uint8_t>(std::lround((v - lo) / (hi - lo) * 255)) : 0;
    }
  }
  if (m.photometric == "MONOCHROME1") {
    for (std::uint8_t& g : table)
      g = static_cast<std::uint8_t>(255 - g);
  }
  std::vector<std::uint8_t> row(w);
  for (int y = 0; y < m.rows; ++y) {
    const std::size_t start = static_cast<std::size_t>(y) * w;
    for (std::size_t x = 0; x < w; ++x)
      row[x] = table[samples.Raw(start + x)];
    placer.PutRow(y, row.data(), 1);
  }
}

void PlaceRgb(const PixelModule& m, RowPlacer& placer) {
  const std::size_t w = static_cast<std::size_t>(m.columns);
  const std::size_t plane = w * static_cast<std::size_t>(m.rows);
  std::vector<std::uint8_t> row(w * 3);
  for (int y = 0; y < m.rows; ++y) {
    const std::size_t start = static_cast<std::size_t>(y) * w;
    if (m.planar == 0) {
      std::memcpy(row.data(), m.pixels + start * 3, w * 3);
    } else {
      for (std::size_t x = 0; x < w; ++x) {
        for (std::size_t b = 0; b < 3; ++b)
          row[x * 3 + b] = m.pixels[b * plane + start + x];
      }
    }
    placer.PutRow(y, row.data(), 3);
  }
}

void CheckPixelModule(PixelModule& m) {
  if (m.rows < 0 || m.columns < 0) Fail("it does not give the picture's rows and columns");
  if (m.photometric.empty()) m.photometric = m.samples == 3 ? "RGB" : "MONOCHROME2";
  if (m.bits_stored < 0) m.bits_stored = m.bits_allocated;
  if (m.high_bit < 0) m.high_bit = m.bits_stored - 1;
  const std::string bits = std::to_string(m.bits_allocated) + "-bit";
  if (m.samples == 1) {
    if (m.photometric != "MONOCHROME1" && m.photometric != "MONOCHROME2") {
      Fail("the colour model \"" + m.photometric + "\" is not supported");
    }
    if (m.bits_allocated != 8 && m.bits_allocated != 16) {
      Fail(bits + " grey samples are not supported");
    }
    if (m.bits_stored < 1 || m.bits_stored > m.bits_allocated || m.high_bit >= m.bits_allocated ||
        m.high_bit + 1 < m.bits_stored) {
      Fail("its bits stored and high bit are damaged");
    }
    if (m.representation != 0 && m.representation != 1) Fail("its pixel representation is damaged");
  } else if (m.samples == 3) {
    if (m.photometric != "RGB") Fail("the colour model \"" + m.photometric + "\" is not supported");
    if (m.bits_allocated != 8 || m.bits_stored != 8)
      Fail(bits + " colour samples are not supported");
    if (m.planar != 0 && m.planar != 1) Fail("its planar configuration is damaged");
  } else {
    Fail(std::to_string(m.samples) + " samples per pixel are not supported");
  }
}

enum class Syntax { kOther, kImplicit, kExplicit };

// Reads the meta header (when there is one) and tells how the data set that follows is encoded.
Syntax ReadHeader(Cursor& c) {
  if (c.left() >= 132 && std::memcmp(c.here() + 128, "DICM", 4) == 0) {
    c.Skip(132);
    std::string syntax;
    // The meta header is always explicit VR little endian, group 0002.
    while (c.left() >= 2 && (c.here()[0] | (c.here()[1] << 8)) == 0x0002) {
      const Element e = ReadElement(c, true);
      if (e.length == kUndefined) Fail("its meta header is damaged");
      c.Need(e.length);
      if (e.tag == Tag(0x0002, 0x0010)) syntax = Text(c.here(), e.length);
      c.Skip(e.length);
    }
    if (syntax == "1.2.840.10008.1.2") return Syntax::kImplicit;
    if (syntax == "1.2.840.10008.1.2.1") return Syntax::kExplicit;
    return Syntax::kOther;
  }
  // No meta header: a data set that starts with an element of group 0008 is taken as little
  // endian, explicit when a value representation follows the tag.
  if (c.left() >= 8 && c.here()[0] == 0x08 && c.here()[1] == 0x00) {
    return IsVrText(c.here() + 4) ? Syntax::kExplicit : Syntax::kImplicit;
  }
  return Syntax::kOther;
}

}  // namespace

bool LoadUncompressedDicom(const Source& src, const ReadLimits& limits, TIEBitmap& out) {
  std::vector<std::uint8_t> owned;
  const std::uint8_t* data = src.data;
  std::size_t size = static_cast<std::size_t>(src.size);
  if (!src.InMemory()) {
    owned = ReadWholeFile(src);
    data = owned.data();
    size = owned.size();
  }
  try {
    Cursor c(data, size);
    const Syntax syntax = ReadHeader(c);
    if (syntax == Syntax::kOther) return false;
    PixelModule m = ReadDataSet(c, syntax == Syntax::kExplicit);
    CheckPixelModule(m);
    CheckPixelLimit(src, static_cast<std::uint64_t>(m.columns), static_cast<std::uint64_t>(m.rows),
                    limits);
    const std::uint64_t frame =
        static_cast<std::uint64_t>(m.columns) * static_cast<std::uint64_t>(m.rows) *
        static_cast<std::uint64_t>(m.samples) * static_cast<std::uint64_t>(m.bits_allocated / 8);
    if (m.pixel_bytes < frame) Fail("the pixel data is cut off");
    RowPlacer placer(out, m.columns, m.rows, 1, false);
    if (m.samples == 1) {
      PlaceGrey(m, placer);
    } else {
      PlaceRgb(m, placer);
    }
    placer.Finish();
    return true;
  } catch (const Failure& f) {
    throw ImageIOError("Cannot read \"" + src.name + "\" as DICOM: " + f.reason);
  }
}

}  // namespace zel::io::detail
