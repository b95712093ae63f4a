// Reading image files from bytes. The input is "EXT\n" followed by the file's bytes: EXT plays the
// part of the file name's extension (empty, unknown or misleading ones included), so every path
// is reached: the content sniff, each format's reader (DCMTK's DICOM reader, the videos' demuxers
// through their custom I/O, the enhanced metafiles' header and SVG drawing, and the decoding
// helper's answers), the conversion to 24-bit B, G, R. An input that begins with '@'
// ("@png\n...") is written to a file and read by name instead, which takes the descriptor-based
// readers and the sniff of a file's head and tail (and gives a playlist a neighbour to name).
//
// What must hold for every input: the read either gives a picture within the pixel limit, with
// every pixel and alpha value readable, or throws ImageIOError and leaves the target unchanged.
// Anything else (another exception, a crash, a sanitizer report, a leak) is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "ImageIO.h"

namespace {

// Pictures above this are refused before pixel memory is taken, so decompression bombs end in an
// error instead of exhausting the fuzzer's memory.
constexpr std::uint64_t kFuzzMaxPixels = 1u << 22;

std::string g_dir;  // where the by-name reads put their file

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_image_read: %s\n", what);
  std::abort();
}

// Reads every byte of the picture, so that a wrongly sized or uninitialised block shows up under
// the sanitizers, and checks the invariants of a loaded picture.
void CheckPicture(const zel::TIEBitmap& picture) {
  if (picture.Width() <= 0 || picture.Height() <= 0) Fail("a successful read gave no pixels");
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(picture.Width()) * static_cast<std::uint64_t>(picture.Height());
  if (pixels > kFuzzMaxPixels) Fail("a picture above the pixel limit was read");
  unsigned sum = 0;
  for (int y = 0; y < picture.Height(); ++y) {
    const zel::TRGB24* row = picture.Row(y);
    for (int x = 0; x < picture.Width(); ++x)
      sum += row[x].R + row[x].G + row[x].B;
    if (picture.HasAlpha()) {
      const std::uint8_t* a = picture.AlphaRow(y);
      for (int x = 0; x < picture.Width(); ++x)
        sum += a[x];
    }
  }
  // Keeps the loop from being optimised away.
  if (sum == 0xFFFFFFFFu) std::fputc(' ', stderr);
}

bool SameAsMarker(const zel::TIEBitmap& picture) {
  if (picture.Width() != 2 || picture.Height() != 1 || picture.HasAlpha()) return false;
  const zel::TRGB24* row = picture.Row(0);
  return row[0].B == 1 && row[0].G == 2 && row[0].R == 3 && row[1].B == 4 && row[1].G == 5 &&
         row[1].R == 6;
}

zel::TIEBitmap Marker() {
  zel::TIEBitmap picture(2, 1);
  picture.Pixel(0, 0) = zel::TRGB24{1, 2, 3};
  picture.Pixel(1, 0) = zel::TRGB24{4, 5, 6};
  return picture;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // One worker thread and no warnings from the image library; its operation cache is switched
  // off by the reader itself.
  setenv("VIPS_CONCURRENCY", "1", 1);
  setenv("VIPS_WARNING", "1", 1);
  setenv("OMP_NUM_THREADS", "1", 1);
  setenv("MAGICK_THREAD_LIMIT", "1", 1);
  char dir[] = "/tmp/zel-fuzz-read-XXXXXX";
  if (mkdtemp(dir) == nullptr) Fail("cannot make a temporary folder");
  g_dir = dir;
  // The folder is empty between inputs; it goes when the fuzzer ends.
  std::atexit([] { ::rmdir(g_dir.c_str()); });
  // Starts the libraries once, so their start-up is not counted against the first input.
  zel::io::ImageFile warm;
  zel::TIEBitmap picture;
  static const unsigned char kTinyPgm[] = "P5 1 1 255\n\x80";
  try {
    warm.LoadFromMemory(kTinyPgm, sizeof kTinyPgm - 1, "pgm", picture);
    warm.LoadFromMemory(kTinyPgm, sizeof kTinyPgm - 1, "bmp", picture);
  } catch (const zel::io::ImageIOError&) {
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = all.find('\n');
  if (newline == std::string_view::npos || newline > 16) return -1;  // not in the input's form
  std::string_view extension = all.substr(0, newline);
  const bool by_name = !extension.empty() && extension.front() == '@';
  if (by_name) extension.remove_prefix(1);
  if (extension.find('/') != std::string_view::npos ||
      extension.find('\0') != std::string_view::npos) {
    return -1;
  }
  const std::uint8_t* bytes = data + newline + 1;
  const std::size_t count = size - newline - 1;

  zel::io::ImageFile file;
  file.SetMaxPixels(kFuzzMaxPixels);
  zel::TIEBitmap picture = Marker();
  bool loaded = false;
  try {
    if (by_name) {
      const std::string path =
          g_dir + "/picture" + (extension.empty() ? std::string() : "." + std::string(extension));
      FILE* f = std::fopen(path.c_str(), "wb");
      if (f == nullptr) Fail("cannot write the temporary file");
      if (count > 0 && std::fwrite(bytes, 1, count, f) != count) Fail("short temporary write");
      std::fclose(f);
      try {
        file.LoadFromFile(path, picture);
      } catch (...) {
        ::unlink(path.c_str());
        throw;
      }
      ::unlink(path.c_str());
    } else {
      file.LoadFromMemory(bytes, count, extension, picture);
    }
    loaded = true;
  } catch (const zel::io::ImageIOError& e) {
    if (std::strlen(e.what()) == 0) Fail("an error without a message");
  }
  if (loaded) {
    CheckPicture(picture);
    if (file.LastFormatExtension().empty()) Fail("a read without a format");
  } else if (!SameAsMarker(picture)) {
    Fail("a failed read changed the target picture");
  }
  return 0;
}
