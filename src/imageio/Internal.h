// Shared between the parts of the image-file layer; not part of its interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ImageIO.h"

namespace zel::io::detail {

// A run of bytes: a file's beginning, or all of it (`whole`).
struct ByteView {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool whole = false;
};

const FileFormat* FormatForBytes(ByteView bytes);
const FileFormat* FormatById(std::string_view id);

// What is read: an open file or a block of memory.
struct Source {
  std::string name;  // the path, or a description of the memory block, for messages
  std::string path;  // "" for memory
  int fd = -1;       // open file descriptor, or -1 for memory
  const std::uint8_t* data = nullptr;
  std::uint64_t size = 0;  // bytes in the file or the block

  bool InMemory() const { return fd < 0; }
};

// Limits and settings of one read.
struct ReadLimits {
  std::uint64_t max_pixels = 0;  // 0: no limit
};

// Throws when width x height exceeds the limit (checked before any pixel memory is taken).
void CheckPixelLimit(const Source& src, std::uint64_t width, std::uint64_t height,
                     const ReadLimits& limits);

// The decoders. Each fills `out` (a new bitmap) or throws ImageIOError.
void LoadWithVips(const Source& src, const FileFormat& format, const ReadLimits& limits,
                  TIEBitmap& out);
void LoadWithMagick(const Source& src, const FileFormat& format, const ReadLimits& limits,
                    TIEBitmap& out);
void LoadCameraRaw(const Source& src, const ReadLimits& limits, TIEBitmap& out);
void LoadVideoFrame(const Source& src, const ReadLimits& limits, TIEBitmap& out);
void LoadJpegXr(const Source& src, const ReadLimits& limits, TIEBitmap& out);

// The encoders: write the picture in `format` (variant chosen by `extension`) to the open file
// descriptor `fd`, or throw ImageIOError with the reason only (the caller adds the file name).
void SaveWithVips(const TIEBitmap& picture, const FileFormat& format, std::string_view extension,
                  int quality, int fd);
void SaveWithMagick(const TIEBitmap& picture, const FileFormat& format, std::string_view extension,
                    int quality, int fd);

// Writes all of `data` to `fd`; returns 0 or the errno of the failure.
int WriteAll(int fd, const void* data, std::size_t size);

// Row conversions between the files' R, G, B order and the bitmap's B, G, R order, compiled for
// the vector units the processor has. `dst` and `src` must not overlap.
// Three bytes a pixel: swaps the first and the third byte (R, G, B <-> B, G, R).
void SwapRedBlue(std::uint8_t* dst, const std::uint8_t* src, int pixels);
// One grey byte a pixel into three equal bytes.
void GreyToTriple(std::uint8_t* dst, const std::uint8_t* grey, int pixels);
// B, G, R pixels and their alpha bytes into R, G, B, A.
void BgrAlphaToRgba(std::uint8_t* dst, const std::uint8_t* bgr, const std::uint8_t* alpha,
                    int pixels);

// Puts decoded rows into a bitmap, turning the picture upright by its orientation tag (1 ... 8,
// as in Exif) and keeping alpha only when some pixel is not opaque.
class RowPlacer {
 public:
  // Allocates `out` for a source picture of width x height pixels.
  RowPlacer(TIEBitmap& out, int width, int height, int orientation, bool has_alpha);
  // Source row y, `bands` bytes per pixel: 1 grey, 2 grey + alpha, 3 R G B, 4 R G B A.
  void PutRow(int y, const std::uint8_t* row, int bands);
  // Drops an alpha plane that is opaque everywhere.
  void Finish();

 private:
  TIEBitmap& out_;
  int width_;
  int height_;
  int orientation_;
  bool has_alpha_;
  bool translucent_ = false;
};

// Text for a person from the system's error number.
std::string SystemReason(int error_number);

// Every byte of a file source (read with pread from the start; a shorter file gives fewer bytes).
std::vector<std::uint8_t> ReadWholeFile(const Source& src);

}  // namespace zel::io::detail
