// Writes tiny valid files of every format that can be written (its usual extension), from a few
// small pictures (with and without transparency, one and several rows), into the folder given. The
// seed script adds the formats that are only read and wraps each file into the fuzz target's input
// form.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "TestPictures.h"

namespace {

// Small uncompressed DICOM files (the layer reads them but does not write them), element by
// element: little endian, explicit or implicit value representations.
class DicomWriter {
 public:
  explicit DicomWriter(bool explicit_vr) : explicit_(explicit_vr) {}
  // Appends one element: the tag as two 16-bit little-endian words, then the VR and length in the
  // form the encoding asks for, then the value. A nonzero `length` is written in place of the
  // value's own size.
  void Element(unsigned group, unsigned element, const char* vr, std::vector<std::uint8_t> value,
               std::uint32_t length = 0) {
    // Values are kept to an even length by appending a space, so the 5-byte "1.2.3" becomes 6
    // bytes and its length field says 6.
    if (value.size() % 2) value.push_back(' ');
    if (length == 0) length = static_cast<std::uint32_t>(value.size());
    Put16(group), Put16(element);
    const std::string v = vr;
    // Implicit encoding, and the item and delimiter tags of group 0xFFFE in either encoding, carry
    // no VR, only a 32-bit length.
    if (!explicit_ || group == 0xFFFE) {
      Put32(length);
    } else if (v == "OB" || v == "OW" || v == "SQ" || v == "UN") {
      bytes.insert(bytes.end(), {std::uint8_t(v[0]), std::uint8_t(v[1]), 0, 0});
      Put32(length);
    } else {
      bytes.insert(bytes.end(), {std::uint8_t(v[0]), std::uint8_t(v[1])});
      Put16(length);
    }
    bytes.insert(bytes.end(), value.begin(), value.end());
  }
  // An unsigned 16-bit value in group 0x0028, stored low byte first.
  void US(unsigned element, unsigned v) {
    Element(0x0028, element, "US", {std::uint8_t(v), std::uint8_t(v >> 8)});
  }
  void Text(unsigned group, unsigned element, const char* vr, const std::string& s) {
    Element(group, element, vr, std::vector<std::uint8_t>(s.begin(), s.end()));
  }
  void Put16(unsigned v) { bytes.insert(bytes.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
  // Little endian: the low half goes first.
  void Put32(std::uint32_t v) { Put16(v & 0xFFFF), Put16(v >> 16); }

  // The encoded bytes so far; public so that callers can append raw tags and markers.
  std::vector<std::uint8_t> bytes;

 private:
  bool explicit_;
};

// Builds a 3-row, 5-column picture as a DICOM dataset, with a file meta header in front when
// `meta` is set. `planar_or_signed` means planar configuration for three samples and signed pixels
// for one sample. The other arguments choose the encoding, the bits per sample, the frame count
// and whether a nested sequence comes first.
std::vector<std::uint8_t> DicomFile(bool meta, bool explicit_vr, int samples, int bits,
                                    bool planar_or_signed, int frames, bool sequence,
                                    const char* photometric) {
  const int rows = 3, columns = 5;
  DicomWriter ds(explicit_vr);
  ds.Text(0x0008, 0x0060, "CS", "OT");
  if (sequence) {
    // A sequence of undefined length holding one item of undefined length.
    ds.Put16(0x0008), ds.Put16(0x1140);
    // Explicit encoding adds SQ and two reserved bytes before the undefined length 0xFFFFFFFF;
    // implicit encoding writes only the length.
    if (explicit_vr) ds.bytes.insert(ds.bytes.end(), {'S', 'Q', 0, 0});
    ds.Put32(0xFFFFFFFFu);
    // An item start of undefined length, one UI element, then the item and sequence delimiters,
    // both with zero length.
    ds.Put16(0xFFFE), ds.Put16(0xE000), ds.Put32(0xFFFFFFFFu);
    ds.Text(0x0008, 0x1150, "UI", "1.2.3");
    ds.Put16(0xFFFE), ds.Put16(0xE00D), ds.Put32(0);
    ds.Put16(0xFFFE), ds.Put16(0xE0DD), ds.Put32(0);
  }
  ds.US(0x0002, static_cast<unsigned>(samples));
  ds.Text(0x0028, 0x0004, "CS", photometric);
  if (samples == 3) ds.US(0x0006, planar_or_signed ? 1 : 0);
  if (frames > 1) ds.Text(0x0028, 0x0008, "IS", std::to_string(frames));
  ds.US(0x0010, rows);
  ds.US(0x0011, columns);
  ds.US(0x0100, static_cast<unsigned>(bits));
  // Bits stored and high bit are 12 and 11 for 16-bit samples, and 8 and 7 for 8-bit ones.
  ds.US(0x0101, static_cast<unsigned>(bits == 16 ? 12 : 8));
  ds.US(0x0102, static_cast<unsigned>(bits == 16 ? 11 : 7));
  // Pixel representation 1 (signed) is set only for one-sample pictures with the flag;
  // three-sample pictures use the flag for planar configuration above.
  ds.US(0x0103, samples == 1 && planar_or_signed ? 1 : 0);
  if (bits == 16) {
    // Two window centre and width pairs, each pair separated by a backslash, plus rescale
    // intercept and slope; these are written only for 16-bit pictures.
    ds.Text(0x0028, 0x1050, "DS", "40\\400");
    ds.Text(0x0028, 0x1051, "DS", "400\\1500");
    ds.Text(0x0028, 0x1052, "DS", "-1024");
    ds.Text(0x0028, 0x1053, "DS", "1");
  }
  // Size example: ct16 has 3 × 5 × 1 sample × 2 bytes × 1 frame = 30 bytes; rgb-planar has 45,
  // which Element pads to 46.
  std::vector<std::uint8_t> pixels(
      static_cast<std::size_t>(rows * columns * samples * (bits / 8) * frames));
  // Pixel bytes are i * 37 modulo 256: for example, i = 7 gives 259, which is stored as 3.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>(i * 37);
  ds.Element(0x7FE0, 0x0010, bits == 16 ? "OW" : "OB", pixels);
  // Without meta, the file is the bare dataset: no preamble, no DICM marker and no header.
  if (!meta) return ds.bytes;
  // The meta header is always explicit, whatever encoding the dataset uses; its transfer syntax
  // element names the dataset's encoding.
  DicomWriter header(true);
  header.Element(0x0002, 0x0001, "OB", {0, 1});
  header.Text(0x0002, 0x0010, "UI",
              explicit_vr ? std::string("1.2.840.10008.1.2.1") : std::string("1.2.840.10008.1.2"));
  // 128 zero bytes of preamble, then the four-byte DICM marker, the header and the dataset.
  std::vector<std::uint8_t> out(128, 0);
  for (char c : std::string("DICM"))
    out.push_back(static_cast<std::uint8_t>(c));
  out.insert(out.end(), header.bytes.begin(), header.bytes.end());
  out.insert(out.end(), ds.bytes.begin(), ds.bytes.end());
  return out;
}

// True when the stream is still good after opening and writing; a file that could not be created
// leaves the stream failed.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 for wrong usage, 1 when any seed failed and 0 otherwise.
  if (argc != 2) {
    std::fprintf(stderr, "usage: zel-make-seeds FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  zel::TIEBitmap photo = zel::test::PhotoLikePicture(7, 5, zel::RowOrder::BottomUp, 1);
  zel::TIEBitmap alpha = zel::test::BlockyPicture(4, 3, zel::RowOrder::TopDown, 2);
  // The alpha picture gets an alpha plane in which one pixel, at row 1 and column 2, has alpha 40.
  alpha.AddAlpha(255);
  alpha.AlphaRow(1)[2] = 40;
  const zel::TIEBitmap line = zel::test::RandomPicture(9, 1, zel::RowOrder::BottomUp, 3);
  const struct {
    const char* name;
    const zel::TIEBitmap* picture;
  } pictures[] = {{"photo", &photo}, {"alpha", &alpha}, {"line", &line}};

  int failures = 0;
  zel::io::ImageFile file;
  std::vector<std::string> extensions;
  // One extension for each writable format, except pnm, which is written as ppm, pgm and pbm.
  for (const auto& format : zel::io::Formats()) {
    if (!format.CanWrite()) continue;
    if (format.id == "pnm") {
      extensions.insert(extensions.end(), {"ppm", "pgm", "pbm"});
    } else {
      extensions.push_back(format.extensions.front());
    }
  }
  // Each extension is paired with each of the three pictures, giving names such as photo.png; a
  // save that throws ImageIOError is reported and counted, and the loop goes on.
  for (const auto& ext : extensions) {
    for (const auto& p : pictures) {
      const std::string path = dir + "/" + p.name + "." + ext;
      try {
        file.SaveToFile(path, *p.picture);
      } catch (const zel::io::ImageIOError& e) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
        ++failures;
      }
    }
  }
  // Five DICOM files that mix a meta header or none, explicit or implicit encoding, 8 or 16 bits,
  // one or three samples, planar or interleaved samples, a nested sequence and two frames.
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } dicoms[] = {
      {"grey8", DicomFile(true, true, 1, 8, false, 1, false, "MONOCHROME2")},
      {"ct16", DicomFile(true, false, 1, 16, true, 1, true, "MONOCHROME2")},
      {"rgb-planar", DicomFile(true, true, 3, 8, true, 1, true, "RGB")},
      {"rgb-bare", DicomFile(false, true, 3, 8, false, 1, false, "RGB")},
      {"frames-mono1", DicomFile(false, false, 1, 16, false, 2, false, "MONOCHROME1")},
  };
  for (const auto& d : dicoms) {
    const std::string path = dir + "/" + d.name + ".dcm";
    if (!WriteFile(path, d.bytes)) {
      std::fprintf(stderr, "%s: cannot write\n", path.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
