/*
 * Builds the bad-input battery in memory. Valid files come from the image-file layer through a
 * temporary folder, except the Photoshop file, which is assembled by hand. They are then cut
 * short, given a flipped checksum byte, or have their header's size fields patched to claim other
 * dimensions. The byte helpers write through bounds-checked at(), so a patch past the end throws
 * std::out_of_range. All valid files show the same cached picture from Photo. DamagedFiles and
 * OversizedFiles pair each file with the outcome, and the message fragment, that reading it must
 * give.
 */
#include "BadFiles.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ImageIO.h"
#include "TestPictures.h"

namespace zel::test {

namespace {

namespace fs = std::filesystem;

// Keeps only the low 16 bits of v, so ClaimingSize clamps sizes to 0xFFFF before calling it for
// 16-bit fields.
void Put16Le(Bytes& b, std::size_t at, std::uint32_t v) {
  b.at(at) = static_cast<std::uint8_t>(v);
  b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
void Put16Be(Bytes& b, std::size_t at, std::uint32_t v) {
  b.at(at) = static_cast<std::uint8_t>(v >> 8);
  b.at(at + 1) = static_cast<std::uint8_t>(v);
}
void Put32Le(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
// Most significant byte first, the order PNG, PSD and JPEG use for their fields.
void Put32Be(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b.at(at + i) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void Append32Be(Bytes& b, std::uint32_t v) {
  b.resize(b.size() + 4);
  Put32Be(b, b.size() - 4, v);
}
std::uint16_t Get16Be(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>((b.at(at) << 8) | b.at(at + 1));
}

// A PNG chunk: length, type, data, and the checksum over type and data.
void AppendChunk(Bytes& png, const char* type, const Bytes& data) {
  Append32Be(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  // zlib's crc32 over the type and data only; the length field is outside the checksum, as PNG
  // requires.
  const auto crc = crc32(0, png.data() + start, static_cast<uInt>(png.size() - start));
  Append32Be(png, static_cast<std::uint32_t>(crc));
}

// Recomputes the checksum of the chunk that starts at `at` (its length field).
void FixChunkCrc(Bytes& png, std::size_t at) {
  // The first byte is widened to 32 bits before the shift by 24, because a promoted int would
  // overflow for bytes of 0x80 and up.
  const std::uint32_t length = (std::uint32_t{png.at(at)} << 24) | (png.at(at + 1) << 16) |
                               (png.at(at + 2) << 8) | png.at(at + 3);
  const auto crc = crc32(0, png.data() + at + 4, static_cast<uInt>(length + 4));
  // The checksum follows 4 length bytes, 4 type bytes and the data: IHDR at 8 with length 13 gets
  // its checksum at 29.
  Put32Be(png, at + 8 + length, static_cast<std::uint32_t>(crc));
}

// Built once on first use, so repeated calls return identical pixels.
const zel::TIEBitmap& Photo() {
  static const zel::TIEBitmap photo =
      PhotoLikePicture(kValidWidth, kValidHeight, zel::RowOrder::BottomUp, 11);
  return photo;
}

// A Photoshop file of the photo: RGB, 8 bits, no layers, raw planes.
Bytes PsdFile() {
  const zel::TIEBitmap& photo = Photo();
  // Signature, version 1, six reserved zero bytes, then 3 channels as a 16-bit count.
  Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3};
  Append32Be(b, static_cast<std::uint32_t>(photo.Height()));
  Append32Be(b, static_cast<std::uint32_t>(photo.Width()));
  b.insert(b.end(), {0, 8, 0, 3});  // depth 8, RGB
  Append32Be(b, 0);                 // colour mode data
  Append32Be(b, 0);                 // image resources
  Append32Be(b, 0);                 // layers and masks
  b.insert(b.end(), {0, 0});        // raw image data
  // Planar layout: every red byte first, then all green, then all blue.
  for (int channel = 0; channel < 3; ++channel) {
    for (int y = 0; y < photo.Height(); ++y) {
      for (int x = 0; x < photo.Width(); ++x) {
        const zel::TRGB24& p = photo.Pixel(x, y);
        b.push_back(channel == 0 ? p.R : channel == 1 ? p.G : p.B);
      }
    }
  }
  return b;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Gives an empty vector when the file cannot be opened.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

bool WriteFile(const std::string& path, const Bytes& bytes) {
  // The stream's state after writing covers both a failed open and a failed write.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

Bytes ValidFile(const std::string& extension) {
  if (extension == "psd") return PsdFile();
  // mkdtemp replaces the XXXXXX in place, which works because std::string::data() is writable.
  std::string dir = (fs::temp_directory_path() / "zelmara-badfiles-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  const std::string path = dir + "/valid." + extension;
  zel::io::ImageFile file;
  file.SaveToFile(path, Photo());
  Bytes bytes = ReadFile(path);
  std::error_code ec;
  // Cleanup errors are swallowed through ec, so a leftover folder does not lose the bytes already
  // read.
  fs::remove_all(dir, ec);
  return bytes;
}

Bytes Truncated(const Bytes& file, double keep) {
  // With keep 0.6, a 1000-byte file keeps 600 bytes; the min guards against keep above 1.
  const auto n = static_cast<std::size_t>(static_cast<double>(file.size()) * keep);
  return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(n, file.size())));
}

Bytes PngWithBadCrc() {
  Bytes png = ValidFile("png");
  png.at(29) ^= 0x5A;  // the IHDR checksum: 8 signature + 4 length + 4 type + 13 data bytes
  return png;
}

Bytes ClaimingSize(const std::string& extension, std::uint32_t width, std::uint32_t height) {
  Bytes b = ValidFile(extension);
  const auto w16 = std::min<std::uint32_t>(width, 0xFFFF);
  const auto h16 = std::min<std::uint32_t>(height, 0xFFFF);
  if (extension == "png") {
    // IHDR width and height sit after 8 signature, 4 length and 4 type bytes. The checksum is
    // refreshed so that the reader meets the size, not a checksum error.
    Put32Be(b, 16, width);
    Put32Be(b, 20, height);
    FixChunkCrc(b, 8);
  } else if (extension == "bmp") {
    Put32Le(b, 18, width);
    Put32Le(b, 22, height);
  } else if (extension == "tga") {
    Put16Le(b, 12, w16);
    Put16Le(b, 14, h16);
  } else if (extension == "pcx") {
    // PCX stores an inclusive window (xmin, ymin, xmax, ymax), so 65535 pixels become xmax 65534.
    Put16Le(b, 4, 0);
    Put16Le(b, 6, 0);
    Put16Le(b, 8, w16 - 1);
    Put16Le(b, 10, h16 - 1);
  } else if (extension == "psd") {
    // Height comes before width, matching the layout PsdFile writes.
    Put32Be(b, 14, height);
    Put32Be(b, 18, width);
  } else if (extension == "gif") {
    // The logical screen, then every image descriptor.
    Put16Le(b, 6, w16);
    Put16Le(b, 8, h16);
    std::size_t at = 13;
    // Packed-byte bit 7 marks a global colour table of 3 << (n + 1) bytes; n = 7 gives 768.
    if (b.at(10) & 0x80) at += 3u << ((b.at(10) & 7) + 1);
    // Walks the blocks up to the trailer (0x3B), patching each image descriptor it passes.
    while (at < b.size() && b[at] != 0x3B) {
      if (b[at] == 0x21) {  // extension: label, then sub-blocks
        // Skips the introducer and label, then length-prefixed sub-blocks up to their zero
        // terminator.
        at += 2;
        while (at < b.size() && b[at] != 0)
          at += b[at] + 1u;
        ++at;
      } else if (b[at] == 0x2C) {  // image descriptor
        Put16Le(b, at + 1, 0);
        Put16Le(b, at + 3, 0);
        Put16Le(b, at + 5, w16);
        Put16Le(b, at + 7, h16);
        const std::uint8_t flags = b.at(at + 9);
        at += 10;
        // A local colour table follows the descriptor's 10 bytes when its flag bit is set.
        if (flags & 0x80) at += 3u << ((flags & 7) + 1);
        ++at;  // the LZW code size
        while (at < b.size() && b[at] != 0)
          at += b[at] + 1u;
        ++at;
      } else {
        // An unrecognised byte ends the walk; later descriptors stay unpatched.
        break;
      }
    }
  } else if (extension == "jpg") {
    // The frame header (SOF0 ... SOF2): precision, then height and width.
    std::size_t at = 2;
    // The at + 9 bound keeps the writes at at + 5 ... at + 8 inside the file. A byte other than
    // 0xFF ends the search without patching.
    while (at + 9 < b.size() && b[at] == 0xFF) {
      const std::uint8_t marker = b[at + 1];
      if (marker >= 0xC0 && marker <= 0xC2) {
        // A frame segment is FF, marker, a 2-byte length, a precision byte, then height and width.
        Put16Be(b, at + 5, h16);
        Put16Be(b, at + 7, w16);
        break;
      }
      // A segment's length counts its own two bytes but not the marker's two, hence the added 2.
      at += 2 + Get16Be(b, at + 2);
    }
  } else {
    throw std::invalid_argument("no size field known for ." + extension);
  }
  return b;
}

Bytes PpmClaimingSize(std::uint32_t width, std::uint32_t height) {
  const std::string header =
      "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes b(header.begin(), header.end());
  // 300 mid-grey bytes, far fewer than the header claims.
  b.resize(b.size() + 300, 0x80);
  return b;
}

Bytes PngBomb(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr(13, 0);
  Put32Be(ihdr, 0, width);
  Put32Be(ihdr, 4, height);
  // The other IHDR bytes stay 0: grey, deflate, standard filtering, no interlace.
  ihdr[8] = 8;  // bit depth; colour type 0 (grey)
  AppendChunk(png, "IHDR", ihdr);

  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  // One scanline: filter type 0 followed by width zero pixels.
  const Bytes row(static_cast<std::size_t>(width) + 1, 0);  // filter byte, then the pixels
  Bytes out(1 << 16);
  Bytes idat;
  // Runs height + 1 times; the extra pass supplies no input and uses Z_FINISH to flush the
  // stream's end.
  for (std::uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    z.next_in = const_cast<Bytef*>(row.data());
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    // Drains the output again whenever deflate filled the whole buffer, since more may be pending.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.insert(idat.end(), out.data(), out.data() + (out.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  // All compressed data goes into one IDAT chunk.
  AppendChunk(png, "IDAT", idat);
  AppendChunk(png, "IEND", {});
  return png;
}

std::vector<BadFile> DamagedFiles() {
  using O = Outcome;
  std::vector<BadFile> files;
  const std::string text = "This is a plain text file, not a picture.\n";
  files.push_back({"empty.png", {}, O::kRefused, "empty"});
  files.push_back({"text.png", Bytes(text.begin(), text.end()), O::kRefused, ""});
  // PNG bytes under a .jpg name must still read, so the format has to come from the content.
  files.push_back({"png-named.jpg", ValidFile("png"), O::kReads, ""});

  // Each format intact (so that its cut-off copy shows the reader's handling, not a missing one)
  // and cut off inside its pixel data.
  for (const std::string ext : {"png", "jpg", "gif", "tif", "bmp", "tga", "pcx", "psd", "ppm"}) {
    const Bytes valid = ValidFile(ext);
    files.push_back({"intact." + ext, valid, O::kReads, ""});
    files.push_back({"truncated." + ext, Truncated(valid, 0.6), O::kRefused, ""});
  }
  files.push_back({"bad-crc.png", PngWithBadCrc(), O::kRefused, ""});
  return files;
}

std::vector<BadFile> OversizedFiles() {
  using O = Outcome;
  std::vector<BadFile> files;

  // Headers that claim far more pixels than the file holds: 100000 x 100000 where the header's
  // fields allow it, 65535 x 65535 (their largest value) where they are 16 bits wide.
  for (const std::string ext : {"png", "bmp", "gif", "tga", "pcx"}) {
    // The size is 100000 x 100000; the 16-bit formats (gif, tga, pcx) get 65535 x 65535 through
    // the clamping.
    files.push_back({"huge." + ext, ClaimingSize(ext, 100000, 100000), O::kRefused, "limit"});
  }
  // The JPEG reader stops at 65500 pixels a side, Photoshop files at 30000 (version 1): beyond,
  // their own refusal; at the largest they allow, the pixel limit.
  files.push_back({"huge.jpg", ClaimingSize("jpg", 100000, 100000), O::kRefused, "dimension"});
  files.push_back({"largest.jpg", ClaimingSize("jpg", 65500, 65500), O::kRefused, "limit"});
  files.push_back({"huge.psd", ClaimingSize("psd", 100000, 100000), O::kRefused, "header"});
  files.push_back({"largest.psd", ClaimingSize("psd", 30000, 30000), O::kRefused, "limit"});
  files.push_back({"huge.ppm", PpmClaimingSize(100000, 100000), O::kRefused, "limit"});
  // For zero and overlong sizes any error message is accepted.
  files.push_back({"zero-by-zero.png", ClaimingSize("png", 0, 0), O::kRefused, ""});
  files.push_back({"widest.png", ClaimingSize("png", 0x7FFFFFFF, 1), O::kRefused, ""});
  files.push_back({"bomb.png", PngBomb(20000, 20000), O::kRefused, "limit"});
  return files;
}

}  // namespace zel::test
