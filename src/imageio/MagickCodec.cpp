// Reading and writing with ImageMagick's coders: BMP, PCX, DCX, Targa, icons, cursors, wireless
// bitmaps, WMF, Photoshop, fax pages and the text portable maps. The coder is always named by the
// format's declaration, never guessed from the file name or the content, and the picture's size
// is taken from a header-only pass ("ping") before any pixel is decoded.
#include <magick/MagickCore.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Codecs.h"
#include "ImageIO.h"
#include "Internal.h"

namespace zel::io::detail {

namespace {

void EnsureMagick() {
  static std::once_flag once;
  std::call_once(once, [] { MagickCoreGenesis("zelmara", MagickFalse); });
}

struct ImageInfoDeleter {
  void operator()(ImageInfo* p) const { DestroyImageInfo(p); }
};
struct ImageDeleter {
  void operator()(Image* p) const { DestroyImageList(p); }
};
struct ExceptionDeleter {
  void operator()(ExceptionInfo* p) const { DestroyExceptionInfo(p); }
};
using InfoPtr = std::unique_ptr<ImageInfo, ImageInfoDeleter>;
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;
using ExceptionPtr = std::unique_ptr<ExceptionInfo, ExceptionDeleter>;

// ImageMagick's reason, without the "`file' @ source position" that it appends.
std::string Describe(const ExceptionInfo* e) {
  std::string text;
  if (e->reason != nullptr) text = e->reason;
  if (e->description != nullptr) text += std::string(text.empty() ? "" : " ") + e->description;
  const std::size_t quote = text.find(" `");
  if (quote != std::string::npos && text.find(" @ ", quote) != std::string::npos) text.erase(quote);
  if (const std::size_t at = text.find(" @ "); at != std::string::npos) text.erase(at);
  return text.empty() ? std::string("the file is damaged or not of this format") : text;
}

// A damaged file is an error, also where the coder only warns (a cut-off file often gives a
// "corrupt image" warning and a partly filled picture).
bool Failed(const ExceptionInfo* e) {
  return e->severity >= ErrorException || e->severity == CorruptImageWarning;
}

}  // namespace

void ReadWithMagick(const Source& src, const FormatDecl& format, const ReadLimits& limits,
                    TIEBitmap& out) {
  ReadWithMagickCoder(src, format, limits, format.coder, out);
}

void ReadWithMagickCoder(const Source& src, const FormatDecl& format, const ReadLimits& limits,
                         const std::string& coder, TIEBitmap& out) {
  EnsureMagick();
  std::vector<std::uint8_t> file;
  const std::uint8_t* data = src.data;
  std::size_t size = static_cast<std::size_t>(src.size);
  if (!src.InMemory()) {
    file = ReadWholeSource(src);
    data = file.data();
    size = file.size();
  }
  const std::string failure = CannotReadAs(src, format);

  InfoPtr info(AcquireImageInfo());
  CopyMagickString(info->magick, coder.c_str(), MaxTextExtent);
  CopyMagickString(info->filename, (coder + ":").c_str(), MaxTextExtent);
  info->scene = 0;
  info->number_scenes = 1;
  ExceptionPtr exception(AcquireExceptionInfo());

  {
    ImagePtr header(PingBlob(info.get(), data, size, exception.get()));
    if (!header || Failed(exception.get())) throw ImageIOError(failure + Describe(exception.get()));
    CheckPixelLimit(src, header->columns, header->rows, limits);
  }
  info->ping = MagickFalse;
  ClearMagickException(exception.get());
  ImagePtr image(BlobToImage(info.get(), data, size, exception.get()));
  if (!image || Failed(exception.get())) throw ImageIOError(failure + Describe(exception.get()));
  Image* first = image.get();
  CheckPixelLimit(src, first->columns, first->rows, limits);
  if (first->colorspace != sRGBColorspace && first->colorspace != RGBColorspace &&
      first->colorspace != GRAYColorspace) {
    if (TransformImageColorspace(first, sRGBColorspace) == MagickFalse) {
      throw ImageIOError(failure + Describe(&first->exception));
    }
  }
  const bool alpha = first->matte != MagickFalse;
  const int width = static_cast<int>(first->columns);
  const int height = static_cast<int>(first->rows);
  // The coders already deliver the rows top-down (a Targa's bottom-up origin included); none of
  // these formats carries a camera's orientation tag.
  const int orientation = 1;
  RowPlacer placer(out, width, height, orientation, alpha);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
  for (int y = 0; y < height; ++y) {
    if (ExportImagePixels(first, 0, y, static_cast<size_t>(width), 1, alpha ? "RGBA" : "RGB",
                          CharPixel, row.data(), exception.get()) == MagickFalse) {
      throw ImageIOError(failure + Describe(exception.get()));
    }
    placer.PutRow(y, row.data(), alpha ? 4 : 3);
  }
  placer.Finish();
}

namespace {

void WriteWithCoder(const TIEBitmap& picture, const std::string& coder, bool alpha, int quality,
                    int fd) {
  EnsureMagick();
  InfoPtr info(AcquireImageInfo());
  CopyMagickString(info->magick, coder.c_str(), MaxTextExtent);
  CopyMagickString(info->filename, (coder + ":").c_str(), MaxTextExtent);
  if (quality > 0) info->quality = static_cast<size_t>(quality);
  ExceptionPtr exception(AcquireExceptionInfo());
  ImagePtr image(AcquireImage(info.get()));
  if (!image) throw ImageIOError("there is not enough memory for the picture");
  const std::size_t width = static_cast<std::size_t>(picture.Width());
  const int height = picture.Height();
  if (SetImageExtent(image.get(), width, static_cast<size_t>(height)) == MagickFalse) {
    throw ImageIOError(Describe(&image->exception));
  }
  if (alpha && SetImageAlphaChannel(image.get(), ActivateAlphaChannel) == MagickFalse) {
    throw ImageIOError(Describe(&image->exception));
  }
  std::vector<std::uint8_t> row(width * 4);
  for (int y = 0; y < height; ++y) {
    const TRGB24* p = picture.Row(y);
    const std::uint8_t* a = alpha ? picture.AlphaRow(y) : nullptr;
    std::uint8_t* q = row.data();
    for (std::size_t x = 0; x < width; ++x) {
      *q++ = p[x].R;
      *q++ = p[x].G;
      *q++ = p[x].B;
      if (a != nullptr) *q++ = a[x];
    }
    if (ImportImagePixels(image.get(), 0, y, width, 1, alpha ? "RGBA" : "RGB", CharPixel,
                          row.data()) == MagickFalse) {
      throw ImageIOError(Describe(&image->exception));
    }
  }
  CopyMagickString(image->magick, coder.c_str(), MaxTextExtent);
  size_t length = 0;
  void* blob = ImageToBlob(info.get(), image.get(), &length, exception.get());
  if (blob == nullptr || Failed(exception.get())) {
    if (blob != nullptr) RelinquishMagickMemory(blob);
    throw ImageIOError(Describe(exception.get()));
  }
  const int error = WriteAll(fd, blob, length);
  RelinquishMagickMemory(blob);
  if (error != 0) throw ImageIOError(SystemReason(error));
}

}  // namespace

void WriteWithMagick(const TIEBitmap& picture, const FormatDecl& format,
                     std::string_view /*extension*/, int quality, int fd) {
  WriteWithCoder(picture, format.coder, format.keeps_alpha && picture.HasAlpha(), quality, fd);
}

void WriteBmp(const TIEBitmap& picture, const FormatDecl& format, std::string_view /*extension*/,
              int quality, int fd) {
  const bool alpha = format.keeps_alpha && picture.HasAlpha();
  WriteWithCoder(picture, alpha ? format.coder : std::string("BMP3"), alpha, quality, fd);
}

}  // namespace zel::io::detail
