// The readers and writers of the codec files, as the format declarations name them. Each takes
// the format's declaration, so that a codec serving several formats finds there what differs
// (its name for messages, the library's coder name, whether the alpha plane is kept).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Internal.h"

namespace zel::io::detail {

// VipsCodec.cpp: libvips' loader named by the declaration's coder ("jpegload_source").
void ReadWithVips(const Source& src, const FormatDecl& format, const ReadLimits& limits,
                  TIEBitmap& out);
void WriteJpeg(const TIEBitmap& picture, const FormatDecl& format, std::string_view extension,
               int quality, int fd);
void WritePng(const TIEBitmap& picture, const FormatDecl& format, std::string_view extension,
              int quality, int fd);
void WriteTiff(const TIEBitmap& picture, const FormatDecl& format, std::string_view extension,
               int quality, int fd);
void WriteGif(const TIEBitmap& picture, const FormatDecl& format, std::string_view extension,
              int quality, int fd);
void WriteJp2(const TIEBitmap& picture, const FormatDecl& format, std::string_view extension,
              int quality, int fd);
void WriteJ2k(const TIEBitmap& picture, const FormatDecl& format, std::string_view extension,
              int quality, int fd);
// .pgm a grey map, .pbm a bitmap (threshold 128), anything else a colour pixmap.
void WritePortableMap(const TIEBitmap& picture, const FormatDecl& format,
                      std::string_view extension, int quality, int fd);
// The same writers for rows made on demand: they go front to back and hold a band of rows.
void WriteJpegRows(const PictureRows& rows, const FormatDecl& format, std::string_view extension,
                   int quality, int fd);
void WritePngRows(const PictureRows& rows, const FormatDecl& format, std::string_view extension,
                  int quality, int fd);
void WriteTiffRows(const PictureRows& rows, const FormatDecl& format, std::string_view extension,
                   int quality, int fd);
void WritePortableMapRows(const PictureRows& rows, const FormatDecl& format,
                          std::string_view extension, int quality, int fd);

// Bytes read front to back from a pipe: up to `size` bytes into `buffer`; the count, 0 at the end,
// -1 on failure.
using PipeRead = std::function<std::int64_t(void* buffer, std::size_t size)>;

// libvips' loader named by the declaration's coder, read row by row from the top: the rows
// ReadWithVips would give, for the files that need no turning and carry no alpha channel.
class VipsRowDecoder {
 public:
  // Reads the header from `src`, or through `pipe` when it is given (`src` then only names it).
  // Null with the reason in `why_not` when the file is not one to read row by row, or libvips
  // refuses it; throws ImageIOError when the picture is over the pixel limit.
  static std::unique_ptr<VipsRowDecoder> Open(const Source& src, const PipeRead* pipe,
                                              const FormatDecl& format, const ReadLimits& limits,
                                              std::string& why_not);
  ~VipsRowDecoder();
  int Width() const;
  int Height() const;
  // The next `count` rows as B, G, R pixels, `stride` bytes apart. Throws ImageIOError.
  void Read(int count, std::uint8_t* out, std::ptrdiff_t stride);

 private:
  VipsRowDecoder();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Draws an SVG document at width x height pixels into `out` (librsvg through libvips).
void RenderSvg(const std::string& svg, int width, int height, const std::string& failure,
               TIEBitmap& out);

// GifCodec.cpp: libvips' reader, with the transparent index's own colour under the clear pixels.
void ReadGif(const Source& src, const FormatDecl& format, const ReadLimits& limits, TIEBitmap& out);

// PnmCodec.cpp: the portable maps' own checks and their variants.
void CheckPortableMap(const Source& src, const FormatDecl& format, const ReadLimits& limits);
void ReadPortableMap(const Source& src, const FormatDecl& format, const ReadLimits& limits,
                     TIEBitmap& out);
std::string PortableMapVariant(const Source* src, std::string_view extension);

// MagickCodec.cpp: ImageMagick's coder named by the declaration's coder ("PCX").
void ReadWithMagick(const Source& src, const FormatDecl& format, const ReadLimits& limits,
                    TIEBitmap& out);
// The same with a coder of the codec's choosing.
void ReadWithMagickCoder(const Source& src, const FormatDecl& format, const ReadLimits& limits,
                         const std::string& coder, TIEBitmap& out);
void WriteWithMagick(const TIEBitmap& picture, const FormatDecl& format, std::string_view extension,
                     int quality, int fd);
// An icon or cursor file's largest picture (of those alike in size, the one with the most colours).
void ReadIcon(const Source& src, const FormatDecl& format, const ReadLimits& limits,
              TIEBitmap& out);
// A Targa file, bottom row first under a bottom-left origin.
void WriteTarga(const TIEBitmap& picture, const FormatDecl& format, std::string_view extension,
                int quality, int fd);
// A Windows bitmap: version 3 (40-byte header) when opaque, with alpha the coder's own version.
void WriteBmp(const TIEBitmap& picture, const FormatDecl& format, std::string_view extension,
              int quality, int fd);

// RawCodec.cpp: camera RAW files, developed by LibRaw.
void ReadCameraRaw(const Source& src, const FormatDecl& format, const ReadLimits& limits,
                   TIEBitmap& out);

// VideoCodec.cpp: the first frame, through FFmpeg's demuxers named by the declaration's coder.
void ReadVideoFrame(const Source& src, const FormatDecl& format, const ReadLimits& limits,
                    TIEBitmap& out);

// JxrCodec.cpp: HD Photo / JPEG XR, decoded by jxrlib in the helper process.
void ReadJpegXr(const Source& src, const FormatDecl& format, const ReadLimits& limits,
                TIEBitmap& out);

// DicomCodec.cpp: DICOM, through DCMTK.
void ReadDicom(const Source& src, const FormatDecl& format, const ReadLimits& limits,
               TIEBitmap& out);

// EmfCodec.cpp: enhanced metafiles, turned into SVG by libemf2svg in the helper process and
// drawn by librsvg.
void ReadEnhancedMetafile(const Source& src, const FormatDecl& format, const ReadLimits& limits,
                          TIEBitmap& out);

}  // namespace zel::io::detail
