// Reading and writing with ImageMagick's coders: BMP, PCX, DCX, Targa, icons, cursors, wireless
// bitmaps, WMF, Photoshop, fax pages and the text portable maps. The coder is always named by the
// format's declaration, never guessed from the file name or the content, and the picture's size
// is taken from a header-only pass ("ping") before any pixel is decoded.
#include <magick/MagickCore.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

namespace {

// Which picture of the file to take, from the pictures' sizes (a header-only pass over every
// picture); null: the first.
using SceneChoice = std::size_t (*)(const std::vector<std::uint8_t>& file,
                                    const std::vector<const Image*>& pictures);

void ReadScene(const Source& src, const FormatDecl& format, const ReadLimits& limits,
               const std::string& coder, SceneChoice choose, TIEBitmap& out) {
  EnsureMagick();
  std::vector<std::uint8_t> file;
  const std::uint8_t* data = src.data;
  std::size_t size = static_cast<std::size_t>(src.size);
  if (!src.InMemory() || choose != nullptr) {
    file = ReadWholeSource(src);
    data = file.data();
    size = file.size();
  }
  const std::string failure = CannotReadAs(src, format);

  InfoPtr info(AcquireImageInfo());
  CopyMagickString(info->magick, coder.c_str(), MaxTextExtent);
  CopyMagickString(info->filename, (coder + ":").c_str(), MaxTextExtent);
  info->scene = 0;
  // Every picture when one is to be chosen among them, else only the first.
  info->number_scenes = choose != nullptr ? 0 : 1;
  ExceptionPtr exception(AcquireExceptionInfo());

  std::size_t scene = 0;
  {
    ImagePtr header(PingBlob(info.get(), data, size, exception.get()));
    if (!header || Failed(exception.get())) throw ImageIOError(failure + Describe(exception.get()));
    std::vector<const Image*> pictures;
    for (const Image* p = header.get(); p != nullptr; p = p->next)
      pictures.push_back(p);
    if (choose != nullptr) scene = std::min(choose(file, pictures), pictures.size() - 1);
    CheckPixelLimit(src, pictures[scene]->columns, pictures[scene]->rows, limits);
  }
  if (choose != nullptr) {
    // Only the chosen picture is decoded.
    info->scene = scene;
    info->number_scenes = 1;
  }
  info->ping = MagickFalse;
  ClearMagickException(exception.get());
  ImagePtr image(BlobToImage(info.get(), data, size, exception.get()));
  if (!image || Failed(exception.get())) throw ImageIOError(failure + Describe(exception.get()));
  Image* first = image.get();
  if (choose != nullptr && first->scene != scene) {
    // A coder that ignores the scene asked for delivers them all.
    Image* chosen = GetImageFromList(first, static_cast<ssize_t>(scene));
    if (chosen == nullptr) throw ImageIOError(failure + "the file's directory is damaged");
    first = chosen;
  }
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
  // The coders deliver the rows in the order the file stores them and say where that order
  // starts (a Targa's bottom-left or right-hand origin); the values are those of the Exif
  // orientation tag, which the placer applies.
  const int orientation =
      first->orientation >= TopLeftOrientation && first->orientation <= LeftBottomOrientation
          ? static_cast<int>(first->orientation)
          : 1;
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

std::uint32_t Le16(const std::uint8_t* p) {
  return p[0] | (p[1] << 8);
}

// The bits per pixel of an icon's or cursor's picture number `index`, from the header of its
// data (a Windows bitmap header or a PNG file); 0 when the directory or the data is damaged. The
// directory's own bit count is not used: a cursor's directory holds its hot spot there.
int IconBits(const std::vector<std::uint8_t>& file, std::size_t index) {
  const std::size_t entry = 6 + 16 * index;
  if (file.size() < entry + 16) return 0;
  const std::uint64_t offset =
      Le16(&file[entry + 12]) | (std::uint64_t{Le16(&file[entry + 14])} << 16);
  if (offset + 26 > file.size()) return 0;
  const std::uint8_t* d = &file[offset];
  if (std::memcmp(d, "\x89PNG", 4) == 0) {
    // IHDR: bit depth at 24, colour type at 25.
    const int depth = d[24];
    switch (d[25]) {
      case 0:  // grey
      case 3:  // palette
        return depth;
      case 2:
        return 3 * depth;
      case 4:
        return 2 * depth;
      case 6:
        return 4 * depth;
      default:
        return 0;
    }
  }
  return static_cast<int>(Le16(d + 14));  // biBitCount
}

// The largest picture; of those alike in size, the one with the most colours (the most bits per
// pixel); of those, the first. Picture viewers open icons this way.
std::size_t LargestIcon(const std::vector<std::uint8_t>& file,
                        const std::vector<const Image*>& pictures) {
  std::size_t best = 0;
  std::uint64_t best_area = 0;
  int best_bits = -1;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const std::uint64_t area = std::uint64_t{pictures[i]->columns} * pictures[i]->rows;
    const int bits = IconBits(file, i);
    if (area > best_area || (area == best_area && bits > best_bits)) {
      best = i;
      best_area = area;
      best_bits = bits;
    }
  }
  return best;
}

}  // namespace

void ReadWithMagick(const Source& src, const FormatDecl& format, const ReadLimits& limits,
                    TIEBitmap& out) {
  ReadScene(src, format, limits, format.coder, nullptr, out);
}

void ReadWithMagickCoder(const Source& src, const FormatDecl& format, const ReadLimits& limits,
                         const std::string& coder, TIEBitmap& out) {
  ReadScene(src, format, limits, coder, nullptr, out);
}

void ReadIcon(const Source& src, const FormatDecl& format, const ReadLimits& limits,
              TIEBitmap& out) {
  ReadScene(src, format, limits, format.coder, LargestIcon, out);
}

namespace {

// Hands the rows to the coder top row first, or with `bottom_up` bottom row first under a
// bottom-left origin, for the coders that store the rows in the order they are given and the
// origin in the header (Targa).
void WriteWithCoder(const TIEBitmap& picture, const std::string& coder, bool alpha, int quality,
                    int fd, bool bottom_up = false) {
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
    if (ImportImagePixels(image.get(), 0, bottom_up ? height - 1 - y : y, width, 1,
                          alpha ? "RGBA" : "RGB", CharPixel, row.data()) == MagickFalse) {
      throw ImageIOError(Describe(&image->exception));
    }
  }
  if (bottom_up) image->orientation = BottomLeftOrientation;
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

void WriteTarga(const TIEBitmap& picture, const FormatDecl& format, std::string_view /*extension*/,
                int quality, int fd) {
  // Bottom row first under a bottom-left origin: the order most programs write and every reader
  // knows.
  WriteWithCoder(picture, format.coder, format.keeps_alpha && picture.HasAlpha(), quality, fd,
                 true);
}

}  // namespace zel::io::detail
