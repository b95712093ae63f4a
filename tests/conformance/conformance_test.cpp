// Every file as other programs see it. Reading: fixtures made at test time by other programs
// (ImageMagick's convert, Pillow, FFmpeg, DCMTK's img2dcm, jxrlib's JxrEncApp) must decode to the
// pixels an independent decoder gives. Writing: every format we write is read back by ImageMagick
// and by Pillow. Neither side ever trusts our own reader or writer.
//
//   conformance_test --dump FILE OUT.pam   writes what our reader makes of FILE, for a look by eye
//
// With ZEL_CONFORMANCE_KEEP set, the fixtures, the references and our decodings of the cases
// that fail (*.ours.pam) stay in the folder the test prints.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ImageIO.h"

namespace zel::io {
namespace {

namespace fs = std::filesystem;

// RGBA, four bytes a pixel, top row first.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

Pixels FromBitmap(const TIEBitmap& b) {
  Pixels p{b.Width(), b.Height(), {}};
  p.rgba.reserve(static_cast<std::size_t>(p.width) * p.height * 4);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const TRGB24& c = b.Pixel(x, y);
      const std::uint8_t a = b.HasAlpha() ? b.AlphaRow(y)[x] : std::uint8_t{255};
      p.rgba.insert(p.rgba.end(), {c.R, c.G, c.B, a});
    }
  }
  return p;
}

void WritePam(const Pixels& p, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P7\nWIDTH " << p.width << "\nHEIGHT " << p.height
      << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  out.write(reinterpret_cast<const char*>(p.rgba.data()),
            static_cast<std::streamsize>(p.rgba.size()));
}

// A PAM file (depth 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA; 8 or 16 bits), as RGBA.
Pixels ReadPam(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != "P7") {
    error = "not a PAM file";
    return {};
  }
  int width = 0, height = 0, depth = 0, maxval = 0;
  while (std::getline(in, line) && line != "ENDHDR") {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "WIDTH") words >> width;
    if (key == "HEIGHT") words >> height;
    if (key == "DEPTH") words >> depth;
    if (key == "MAXVAL") words >> maxval;
  }
  const int bytes = maxval > 255 ? 2 : 1;
  if (width <= 0 || height <= 0 || depth < 1 || depth > 4 || maxval < 1 || maxval > 65535) {
    error = "a PAM header that is not understood";
    return {};
  }
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(width) * height * depth * bytes);
  if (!in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()))) {
    error = "a PAM file cut short";
    return {};
  }
  Pixels p{width, height, {}};
  p.rgba.reserve(static_cast<std::size_t>(width) * height * 4);
  auto sample = [&](std::size_t i) {
    const unsigned v = bytes == 2 ? (raw[2 * i] << 8) | raw[2 * i + 1] : raw[i];
    return static_cast<std::uint8_t>((v * 255u + maxval / 2) / maxval);
  };
  for (std::size_t i = 0; i < raw.size() / bytes; i += depth) {
    const bool colour = depth >= 3;
    const std::uint8_t r = sample(i), g = colour ? sample(i + 1) : r,
                       b = colour ? sample(i + 2) : r;
    const std::uint8_t a = depth == 2 || depth == 4 ? sample(i + depth - 1) : 255;
    p.rgba.insert(p.rgba.end(), {r, g, b, a});
  }
  return p;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// ---------------------------------------------------------------------------------------------
// The tools

const std::string kPython = std::string(ZEL_PYTHON) + " " + ZEL_PIL_TOOL;

bool HaveTool(const std::string& tool) {
  if (tool == "pillow") {
    return std::system((std::string(ZEL_PYTHON) + " -c 'import PIL' 2>/dev/null").c_str()) == 0;
  }
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The first tool a shell command runs that is missing ("" when all are there).
std::string MissingTool(const std::string& command) {
  for (const char* tool : {"convert", "ffmpeg", "img2dcm", "JxrEncApp"}) {
    if (command.find(tool) != std::string::npos && !HaveTool(tool)) return tool;
  }
  if (command.find("{py}") != std::string::npos && !HaveTool("pillow")) return "Pillow";
  return {};
}

// Each test's own folder, with the test pictures made once: src.png (colours), srca.png
// (colours and alpha, a quarter fully clear over colours that are not black).
class Conformance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = (fs::temp_directory_path() / ("zelmara-conformance-" + std::to_string(::getpid())))
               .string();
    fs::create_directories(dir_);
    if (HaveTool("pillow")) {
      std::system((kPython + " source " + dir_ + "/src.png").c_str());
      std::system((kPython + " source " + dir_ + "/srca.png alpha").c_str());
    }
  }
  static void TearDownTestSuite() {
    if (std::getenv("ZEL_CONFORMANCE_KEEP") != nullptr) {
      std::printf("fixtures kept in %s\n", dir_.c_str());
      return;
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs a command after putting in the folder's paths; false with the command and its errors
  // in `error` when it fails.
  static bool Run(std::string command, const std::string& out, std::string& error) {
    Replace(command, "{py}", kPython);
    Replace(command, "{src}", dir_ + "/src.png");
    Replace(command, "{srca}", dir_ + "/srca.png");
    Replace(command, "{tmp}", out + ".tmp.bmp");
    Replace(command, "{out}", out);
    const std::string log = out + ".log";
    if (std::system(("(" + command + ") >'" + log + "' 2>&1").c_str()) == 0) return true;
    error = command + "\n" + ReadText(log);
    return false;
  }

  static std::string dir_;
};

std::string Conformance::dir_;

// ---------------------------------------------------------------------------------------------
// Comparison

struct Tolerance {
  int colour = 0;             // largest difference of a colour channel
  double mean = 0;            // largest mean difference of the colour channels (0: not checked)
  bool clear_colours = true;  // compare the colours under fully clear pixels too
  int alpha = 0;              // largest difference of alpha
};

// "" when `ours` matches `reference` within the tolerance, else what differs, and where.
std::string Differences(const Pixels& ours, const Pixels& reference, const Tolerance& tolerance) {
  if (ours.width != reference.width || ours.height != reference.height) {
    return "size " + std::to_string(ours.width) + " x " + std::to_string(ours.height) +
           ", expected " + std::to_string(reference.width) + " x " +
           std::to_string(reference.height);
  }
  int worst = 0;
  std::size_t worst_at = 0;
  double sum = 0;
  std::size_t alpha_at = std::string::npos;
  for (std::size_t i = 0; i < ours.rgba.size(); i += 4) {
    if (std::abs(ours.rgba[i + 3] - reference.rgba[i + 3]) > tolerance.alpha &&
        alpha_at == std::string::npos) {
      alpha_at = i;
    }
    if (!tolerance.clear_colours && reference.rgba[i + 3] == 0) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      const int d = std::abs(ours.rgba[i + c] - reference.rgba[i + c]);
      sum += d;
      if (d > worst) worst = d, worst_at = i;
    }
  }
  auto where = [&](std::size_t i) {
    const std::size_t pixel = i / 4;
    char text[160];
    std::snprintf(text, sizeof text, "at %zu,%zu: ours %d,%d,%d,%d, expected %d,%d,%d,%d",
                  pixel % ours.width, pixel / ours.width, ours.rgba[i], ours.rgba[i + 1],
                  ours.rgba[i + 2], ours.rgba[i + 3], reference.rgba[i], reference.rgba[i + 1],
                  reference.rgba[i + 2], reference.rgba[i + 3]);
    return std::string(text);
  };
  const double mean = sum / (3.0 * ours.width * ours.height);
  std::string out;
  if (alpha_at != std::string::npos) out += "alpha differs " + where(alpha_at) + "; ";
  if (worst > tolerance.colour) {
    out += "colours differ by up to " + std::to_string(worst) + " (tolerance " +
           std::to_string(tolerance.colour) + ") " + where(worst_at) + "; ";
  }
  if (tolerance.mean > 0 && mean > tolerance.mean) {
    out += "mean difference " + std::to_string(mean) + " (tolerance " +
           std::to_string(tolerance.mean) + "); ";
  }
  return out;
}

// The independent decoders, as commands that write {ref} (a PAM file) from {in}.
// ImageMagick, turning the picture upright by its orientation:
const char* const kMagick = "convert '{in}[0]' -auto-orient -colorspace sRGB -depth 8 pam:{ref}";
// Pillow, turning it upright by its Exif orientation:
const char* const kPillow = "{py} decode {in} {ref} orient";
// Pillow, leaving the orientation alone:
const char* const kPillowAsStored = "{py} decode {in} {ref}";
// FFmpeg's own program, the first frame:
const char* const kFfmpeg =
    "ffmpeg -loglevel error -i {in} -frames:v 1 -pix_fmt rgba -c:v pam -f image2 {ref}";
// Pillow on the picture the fixture was made from ({tmp}), for lossless encoders whose only
// decoder is the one we use:
const char* const kPillowOnSource = "{py} decode {tmp} {ref}";

std::string DecodeCommand(std::string reference, const std::string& in, const std::string& ref) {
  Replace(reference, "{in}", in);
  Replace(reference, "{ref}", ref);
  return reference;
}

// ---------------------------------------------------------------------------------------------
// Reading

struct ReadCase {
  const char* name;
  const char* file;       // the fixture's name; its extension selects our reader
  const char* make;       // makes {out}
  const char* reference;  // decodes it into {ref}
  Tolerance tolerance{};
};

const Tolerance kExact{};
// 16-bit samples: the decoders round or cut to 8 bits.
const Tolerance kSixteen{1};
// 5-bit samples: the decoders widen them to 8 bits by rounding or by repeating the high bits.
const Tolerance kFiveBits{1};

// CMYK without a profile: libvips converts through its CMYK profile (a printing press's inks),
// ImageMagick and Pillow by the plain formula R = (255 - C)(255 - K) / 255; measured here up to
// 92 apart, 24 on average.
const Tolerance kCmyk{100, 26.0};
// CIELab: ImageMagick and libvips round and clip differently near the edge of the sRGB gamut;
// measured up to 45 apart, 3.6 on average.
const Tolerance kLab{48, 4.0};

const ReadCase kReadCases[] = {
    // Targa: Pillow writes bottom-left (its default) and top-left; the hand-made ones take every
    // origin, with raw packets that run on past the row ends.
    {"targa_24_bottom_left", "a.tga", "{py} make {src} {out} RGB", kMagick},
    {"targa_24_top_left_rle", "a.tga", "{py} make {src} {out} RGB orientation=1 rle=true", kMagick},
    {"targa_32_alpha_rle", "a.tga", "{py} make {srca} {out} RGBA rle=true", kMagick},
    {"targa_grey", "a.tga", "{py} make {src} {out} L", kMagick},
    {"targa_palette_rle", "a.tga", "{py} make {src} {out} P rle=true", kMagick},
    {"targa_rle_bottom_left", "a.tga", "{py} targa {src} {out} 0x00", kMagick},
    {"targa_rle_bottom_right", "a.tga", "{py} targa {src} {out} 0x10", kMagick},
    {"targa_rle_top_left", "a.tga", "{py} targa {src} {out} 0x20", kMagick},
    {"targa_rle_top_right_alpha", "a.tga", "{py} targa {srca} {out} 0x30", kMagick},
    // Flat areas: run packets that go on past the row ends.
    {"targa_rle_runs_bottom_left", "a.tga",
     "convert -size 23x17 xc:red -fill blue -draw 'rectangle 10,3 22,9' bmp3:{tmp} && "
     "{py} targa {tmp} {out} 0x00",
     kMagick},
    {"targa_rle_runs_bottom_right", "a.tga",
     "convert -size 23x17 xc:red -fill blue -draw 'rectangle 10,3 22,9' bmp3:{tmp} && "
     "{py} targa {tmp} {out} 0x10",
     kMagick},
    {"targa_by_convert_rle", "a.tga", "convert {src} -compress RLE {out}", kPillow},
    {"targa_16", "a.tga", "{py} targa16 {src} {out}", kPillow, kFiveBits},
    // Windows bitmaps.
    {"bmp_24", "a.bmp", "{py} make {src} {out} RGB", kMagick},
    {"bmp_palette", "a.bmp", "{py} make {src} {out} P", kMagick},
    {"bmp_1_bit", "a.bmp", "{py} make {src} {out} 1", kMagick},
    {"bmp_top_down", "a.bmp", "{py} bmp-top-down {src} {out}", kPillow},
    {"bmp_rle8", "a.bmp", "convert {src} -colors 64 -compress RLE bmp3:{out}", kPillow},
    {"bmp_32_alpha", "a.bmp", "convert {srca} bmp:{out}", kPillow},
    // PNG.
    {"png_rgb", "a.png", "{py} make {src} {out} RGB", kMagick},
    {"png_rgba", "a.png", "{py} make {srca} {out} RGBA", kMagick},
    {"png_palette_clear", "a.png", "{py} make {srca} {out} PA", kMagick},
    {"png_grey", "a.png", "{py} make {src} {out} L", kMagick},
    {"png_1_bit", "a.png", "{py} make {src} {out} 1", kMagick},
    {"png_grey_alpha", "a.png", "{py} make {srca} {out} LA", kMagick},
    {"png_48", "a.png", "convert {src} -depth 16 png48:{out}", kPillow, kSixteen},
    {"png_grey_16", "a.png", "convert {src} -colorspace gray -depth 16 png:{out}", kPillow,
     kSixteen},
    {"png_exif_orientation", "a.png", "{py} make {src} {out} RGB exif_orientation=6", kPillow},
    // JPEG, in every Exif orientation.
    {"jpeg_orientation_1", "a.jpg", "{py} make {src} {out} RGB quality=95 exif_orientation=1",
     kMagick},
    {"jpeg_orientation_2", "a.jpg", "{py} make {src} {out} RGB quality=95 exif_orientation=2",
     kMagick},
    {"jpeg_orientation_3", "a.jpg", "{py} make {src} {out} RGB quality=95 exif_orientation=3",
     kMagick},
    {"jpeg_orientation_4", "a.jpg", "{py} make {src} {out} RGB quality=95 exif_orientation=4",
     kMagick},
    {"jpeg_orientation_5", "a.jpg", "{py} make {src} {out} RGB quality=95 exif_orientation=5",
     kMagick},
    {"jpeg_orientation_6", "a.jpg", "{py} make {src} {out} RGB quality=95 exif_orientation=6",
     kMagick},
    {"jpeg_orientation_7", "a.jpg", "{py} make {src} {out} RGB quality=95 exif_orientation=7",
     kMagick},
    {"jpeg_orientation_8", "a.jpg", "{py} make {src} {out} RGB quality=95 exif_orientation=8",
     kMagick},
    {"jpeg_grey", "a.jpg", "{py} make {src} {out} L quality=95", kMagick},
    {"jpeg_progressive", "a.jpg", "convert {src} -interlace JPEG -quality 90 {out}", kPillow},
    {"jpeg_cmyk", "a.jpg", "convert {src} -colorspace CMYK -quality 95 {out}", kPillow, kCmyk},
    // TIFF, in every orientation.
    {"tiff_lzw", "a.tif", "convert {src} -compress lzw {out}", kPillow},
    {"tiff_orientation_2", "a.tif", "{py} make {src} {out} RGB tiff_orientation=2", kMagick},
    {"tiff_orientation_3", "a.tif", "{py} make {src} {out} RGB tiff_orientation=3", kMagick},
    {"tiff_orientation_4", "a.tif", "{py} make {src} {out} RGB tiff_orientation=4", kMagick},
    {"tiff_orientation_5", "a.tif", "{py} make {src} {out} RGB tiff_orientation=5", kMagick},
    {"tiff_orientation_6", "a.tif", "{py} make {src} {out} RGB tiff_orientation=6", kMagick},
    {"tiff_orientation_7", "a.tif", "{py} make {src} {out} RGB tiff_orientation=7", kMagick},
    {"tiff_orientation_8", "a.tif", "{py} make {src} {out} RGB tiff_orientation=8", kMagick},
    {"tiff_16", "a.tif", "convert {src} -depth 16 {out}", kPillow, kSixteen},
    {"tiff_palette", "a.tif", "convert {src} -colors 64 -type palette {out}", kPillow},
    {"tiff_g4", "a.tif", "convert {src} -threshold 50% -compress Group4 {out}", kPillow},
    {"tiff_alpha", "a.tif", "convert {srca} {out}", kPillow},
    {"tiff_cmyk", "a.tif", "convert {src} -colorspace CMYK {out}", kPillow, kCmyk},
    {"tiff_lab", "a.tif", "convert {src} -colorspace Lab {out}", kMagick, kLab},
    // GIF.
    {"gif_palette", "a.gif", "{py} make {src} {out} P", kMagick},
    {"gif_clear", "a.gif", "{py} make {srca} {out} PA", kMagick},
    {"gif_interlaced", "a.gif", "convert {src} -colors 64 -interlace GIF {out}", kPillow},
    // PCX and multipage PCX.
    {"pcx_24", "a.pcx", "{py} make {src} {out} RGB", kMagick},
    {"pcx_palette", "a.pcx", "{py} make {src} {out} P", kMagick},
    {"pcx_1_bit", "a.pcx", "{py} make {src} {out} 1", kMagick},
    {"pcx_by_convert", "a.pcx", "convert {src} -colors 64 {out}", kPillow},
    {"dcx_two_pages", "a.dcx", "convert {src} {srca} -alpha off dcx:{out}", kPillow},
    // Icons and cursors: the largest picture.
    {"ico_png_sizes", "a.ico", "{py} make {srca} {out} RGBA sizes=8x8,16x16,23x23", kPillow},
    {"ico_bmp_sizes", "a.ico",
     "{py} make {srca} {out} RGBA sizes=16x16,23x23,8x8 bitmap_format=bmp", kPillow},
    {"ico_by_convert", "a.ico", "convert {src} \\( {src} -resize 8x8 \\) {out}", kPillow},
    // ImageMagick writes no cursors: an icon with the cursor's type (its hot spot where the icon's
    // planes and bit count are).
    {"cur_from_icon", "a.cur",
     "convert \\( {src} -resize 8x8 \\) {src} ico:{out} && printf '\\002' | "
     "dd of={out} bs=1 seek=2 conv=notrunc",
     kPillow},
    // Portable maps, binary (Pillow) and text (convert).
    {"ppm", "a.ppm", "{py} make {src} {out} RGB", kMagick},
    {"pgm", "a.pgm", "{py} make {src} {out} L", kMagick},
    {"pbm", "a.pbm", "{py} make {src} {out} 1", kMagick},
    {"ppm_text", "a.ppm", "convert {src} -compress none ppm:{out}", kPillow},
    {"pgm_text", "a.pgm", "convert {src} -compress none pgm:{out}", kPillow},
    {"pbm_text", "a.pbm", "convert {src} -compress none pbm:{out}", kPillow},
    {"ppm_16", "a.ppm", "convert {src} -depth 16 ppm:{out}", kMagick, kSixteen},
    {"wbmp", "a.wbmp", "{py} wbmp {src} {out}", kMagick},
    {"fax", "a.fax", "convert {src} -threshold 50% fax:{out}", kMagick},
    // JPEG 2000 (lossless), Photoshop, WebP.
    {"jp2", "a.jp2", "{py} make {src} {out} RGB", kMagick},
    {"jp2_alpha", "a.jp2", "{py} make {srca} {out} RGBA", kMagick},
    {"j2k", "a.j2k", "{py} make {src} {out} RGB", kMagick},
    {"psd", "a.psd", "convert {src} psd:{out}", kPillow},
    {"psd_alpha", "a.psd", "convert {srca} -channel A -threshold 50% +channel psd:{out}", kPillow},
    {"webp_lossless", "a.webp", "{py} make {src} {out} RGB lossless=true", kMagick},
    {"webp_lossless_alpha", "a.webp", "{py} make {srca} {out} RGBA lossless=true exact=true",
     kMagick},
    {"webp_exif_orientation", "a.webp",
     "{py} make {src} {out} RGB lossless=true exif_orientation=6", kPillow},
    // DICOM, from an uncompressed bitmap and from a JPEG.
    {"dicom_rgb", "a.dcm", "convert {src} bmp3:{tmp} && img2dcm -i BMP {tmp} {out}",
     kPillowOnSource},
    {"dicom_jpeg", "a.dcm", "convert {src} -quality 95 jpg:{tmp} && img2dcm {tmp} {out}",
     kPillowOnSource},
    // JPEG XR, lossless.
    {"jxr", "a.jxr", "convert {src} bmp3:{tmp} && JxrEncApp -i {tmp} -o {out} -q 1",
     kPillowOnSource},
    // Videos: lossless in AVI; MPEG and Windows Media are lossy, so the reference is FFmpeg's own
    // program on the same file.
    {"avi_ffv1", "a.avi", "ffmpeg -loglevel error -i {src} -c:v ffv1 -pix_fmt bgr0 {out}",
     kPillowOnSource},
    {"mpeg", "a.mpg",
     "ffmpeg -loglevel error -i {src} -vf scale=24:16 -c:v mpeg2video -q:v 2 -f mpeg {out}",
     kFfmpeg},
    {"wmv", "a.wmv",
     "ffmpeg -loglevel error -i {src} -vf scale=24:16 -c:v wmv2 -q:v 2 -f asf {out}", kFfmpeg},
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class Reading : public Conformance, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(Reading, MatchesAnIndependentDecoder) {
  const ReadCase& c = GetParam();
  std::string make = c.make;
  std::string reference = c.reference;
  if (const std::string missing = MissingTool(make + " " + reference); !missing.empty()) {
    GTEST_SKIP() << missing << " is not installed";
  }
  const std::string out = dir_ + "/" + c.name + "-" + c.file;
  // {tmp} in the reference is the fixture's source picture, where the maker names one.
  Replace(reference, "{tmp}",
          make.find("{tmp}") != std::string::npos ? out + ".tmp.bmp" : dir_ + "/src.png");
  std::string error;
  ASSERT_TRUE(Run(make, out, error)) << "cannot make the fixture: " << error;
  const std::string ref = out + ".ref.pam";
  ASSERT_TRUE(Run(DecodeCommand(reference, out, ref), out, error))
      << "the reference decoder fails: " << error;
  const Pixels expected = ReadPam(ref, error);
  ASSERT_TRUE(error.empty()) << error;

  TIEBitmap picture;
  try {
    ImageFile().LoadFromFile(out, picture);
  } catch (const ImageIOError& e) {
    FAIL() << e.what();
  }
  const Pixels ours = FromBitmap(picture);
  const std::string differences = Differences(ours, expected, c.tolerance);
  if (!differences.empty()) WritePam(ours, out + ".ours.pam");
  EXPECT_EQ(differences, "") << c.file << " made by: " << c.make;
}

INSTANTIATE_TEST_SUITE_P(Files, Reading, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Writing

// The test picture of the writers: 23 x 17, every pixel different; with `few_colours` at most
// 256 colours and alpha only 0 or 255 (for the palette formats), with `grey` R = G = B, with
// `black_white` 0 or 255.
TIEBitmap WriterPicture(bool alpha, bool few_colours, bool grey, bool black_white) {
  TIEBitmap p(23, 17);
  if (alpha) p.AddAlpha(255);
  for (int y = 0; y < 17; ++y) {
    for (int x = 0; x < 23; ++x) {
      std::uint8_t r = static_cast<std::uint8_t>(x * 11), g = static_cast<std::uint8_t>(y * 15),
                   b = static_cast<std::uint8_t>(x * 7 + y * 13);
      if (few_colours) r &= 0xE0, g &= 0xE0, b &= 0xC0;
      if (grey) g = b = r;
      if (black_white) r = g = b = (x + y) % 3 == 0 ? 0 : 255;
      p.Pixel(x, y) = {b, g, r};
      if (alpha) {
        p.AlphaRow(y)[x] = x < 4         ? 0
                           : few_colours ? 255
                                         : static_cast<std::uint8_t>(255 - x * 5 - y);
      }
    }
  }
  return p;
}

struct WriteCase {
  const char* name;
  const char* extension;
  bool alpha = false;
  bool few_colours = false;
  bool grey = false;
  bool black_white = false;
  Tolerance tolerance{};
};

// JPEG at quality 90 and JPEG 2000 at the writer's default (48): within the loss each shows on
// this picture of sharp steps, measured with both decoders.
const Tolerance kJpeg{48, 4.0};
const Tolerance kJpeg2000{40, 3.0, true, 40};
// Under fully clear pixels the colour is the writer's to choose (GIF has none).
const Tolerance kClear{0, 0, false};

const WriteCase kWriteCases[] = {
    {"tiff", "tif"},
    {"tiff_alpha", "tif", true},
    {"gif", "gif", false, true},
    {"gif_alpha", "gif", true, true, false, false, kClear},
    {"jpeg", "jpg", false, false, false, false, kJpeg},
    {"pcx", "pcx"},
    {"bmp", "bmp"},
    {"bmp_alpha", "bmp", true},
    {"png", "png"},
    {"png_alpha", "png", true},
    {"targa", "tga"},
    {"targa_alpha", "tga", true},
    {"pxm", "pxm"},
    {"ppm", "ppm"},
    {"pgm", "pgm", false, false, true},
    {"pbm", "pbm", false, false, false, true},
    {"jp2", "jp2", false, false, false, false, kJpeg2000},
    {"jp2_alpha", "jp2", true, false, false, false, kJpeg2000},
    {"j2k", "j2k", false, false, false, false, kJpeg2000},
    {"dcx", "dcx"},
};

struct WriteRun {
  WriteCase what;
  const char* reader;  // "ImageMagick" or "Pillow"
};

std::vector<WriteRun> WriteRuns() {
  std::vector<WriteRun> runs;
  for (const WriteCase& c : kWriteCases) {
    runs.push_back({c, "ImageMagick"});
    runs.push_back({c, "Pillow"});
  }
  return runs;
}

void PrintTo(const WriteRun& r, std::ostream* os) {
  *os << r.what.name << " read by " << r.reader;
}

class Writing : public Conformance, public ::testing::WithParamInterface<WriteRun> {};

TEST_P(Writing, ReadsBackAsWritten) {
  const WriteCase& c = GetParam().what;
  const bool pillow = std::string(GetParam().reader) == "Pillow";
  if (!HaveTool(pillow ? "pillow" : "convert")) GTEST_SKIP() << GetParam().reader << " is missing";
  const TIEBitmap picture = WriterPicture(c.alpha, c.few_colours, c.grey, c.black_white);
  const std::string out = dir_ + "/written-" + c.name + "-" + GetParam().reader + "." + c.extension;
  ImageFile file;
  if (std::string(c.extension) == "jpg") file.SetQuality(90);
  file.SaveToFile(out, picture);

  const std::string ref = out + ".ref.pam";
  // The picture as stored, whatever orientation a reader might find: we write none.
  std::string error;
  ASSERT_TRUE(Run(DecodeCommand(pillow ? kPillowAsStored : kMagick, out, ref), out, error))
      << GetParam().reader << " cannot read it: " << error;
  const Pixels back = ReadPam(ref, error);
  ASSERT_TRUE(error.empty()) << error;
  const std::string differences = Differences(FromBitmap(picture), back, c.tolerance);
  EXPECT_EQ(differences, "") << c.name << " read back by " << GetParam().reader;
}

INSTANTIATE_TEST_SUITE_P(Files, Writing, ::testing::ValuesIn(WriteRuns()), [](const auto& info) {
  return std::string(info.param.what.name) + "_" + info.param.reader;
});

// The tables keep up with the formats: every format we read or write has its cases (no program
// here makes camera RAW files or metafiles).
TEST(ConformanceTables, CoverEveryFormat) {
  for (const FileFormat& f : Formats()) {
    auto selects = [&](const char* file) { return FormatForExtension(ExtensionOf(file)) == &f; };
    if (f.CanRead() && f.id != "raw" && f.id != "wmf" && f.id != "emf") {
      EXPECT_TRUE(std::any_of(std::begin(kReadCases), std::end(kReadCases),
                              [&](const ReadCase& c) { return selects(c.file); }))
          << "no reading case for " << f.name;
    }
    if (f.CanWrite()) {
      EXPECT_TRUE(std::any_of(
          std::begin(kWriteCases), std::end(kWriteCases),
          [&](const WriteCase& c) { return selects((std::string("a.") + c.extension).c_str()); }))
          << "no writing case for " << f.name;
    }
  }
}

}  // namespace
}  // namespace zel::io

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--dump") {
    try {
      zel::TIEBitmap picture;
      zel::io::ImageFile().LoadFromFile(argv[2], picture);
      zel::io::WritePam(zel::io::FromBitmap(picture), argv[3]);
      return 0;
    } catch (const zel::io::ImageIOError& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
