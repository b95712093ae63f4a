// ImageFile: the choice of the reader (extension first, then content), the shared checks of a
// read, and the placing of decoded rows into the bitmap.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "DicomCodec.h"
#include "EffectError.h"
#include "Hot.h"
#include "ImageIO.h"
#include "Internal.h"

namespace zel::io {

namespace detail {

std::string SystemReason(int error_number) {
  char buffer[256];
  // The GNU variant returns the text, which may or may not be in `buffer`.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : "Error " + std::to_string(error_number);
}

int WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

std::vector<std::uint8_t> ReadWholeFile(const Source& src) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(src.size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pread(src.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      throw ImageIOError("Cannot read \"" + src.name + "\": " + SystemReason(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

void CheckPixelLimit(const Source& src, std::uint64_t width, std::uint64_t height,
                     const ReadLimits& limits) {
  if (width == 0 || height == 0) {
    throw ImageIOError("Cannot read \"" + src.name + "\": the picture has no pixels");
  }
  const bool over_limit = limits.max_pixels != 0 && width * height > limits.max_pixels;
  // TIEBitmap counts in signed 32-bit sizes.
  const bool over_size = width > 0x7FFFFFFFu || height > 0x7FFFFFFFu;
  if (over_limit || over_size) {
    throw ImageIOError("Cannot read \"" + src.name + "\": the picture is " + std::to_string(width) +
                       " x " + std::to_string(height) + " pixels, more than the limit of " +
                       (over_size ? std::string("2147483647 pixels a side")
                                  : std::to_string(limits.max_pixels) + " pixels"));
  }
}

ZEL_HOT void SwapRedBlue(std::uint8_t* __restrict dst, const std::uint8_t* __restrict src,
                         int pixels) {
  for (int x = 0; x < pixels; ++x) {
    dst[3 * x] = src[3 * x + 2];
    dst[3 * x + 1] = src[3 * x + 1];
    dst[3 * x + 2] = src[3 * x];
  }
}

ZEL_HOT void GreyToTriple(std::uint8_t* __restrict dst, const std::uint8_t* __restrict grey,
                          int pixels) {
  for (int x = 0; x < pixels; ++x) {
    dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = grey[x];
  }
}

ZEL_HOT void BgrAlphaToRgba(std::uint8_t* __restrict dst, const std::uint8_t* __restrict bgr,
                            const std::uint8_t* __restrict alpha, int pixels) {
  for (int x = 0; x < pixels; ++x) {
    dst[4 * x] = bgr[3 * x + 2];
    dst[4 * x + 1] = bgr[3 * x + 1];
    dst[4 * x + 2] = bgr[3 * x];
    dst[4 * x + 3] = alpha[x];
  }
}

namespace {

// The pixel block of a large picture is new, untouched memory; backed by 2 MiB pages it is
// filled with a few hundred page faults instead of one for every 4 KiB.
void AskForLargePages(std::uint8_t* block, std::size_t bytes) {
  constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
  if (block == nullptr || bytes < 4 * kLarge) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (begin + kLarge - 1) & ~(kLarge - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kLarge - 1);
  if (last > first) {
    // Only a hint: without large pages the block works the same.
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
}

}  // namespace

RowPlacer::RowPlacer(TIEBitmap& out, int width, int height, int orientation, bool has_alpha)
    : out_(out),
      width_(width),
      height_(height),
      orientation_(orientation >= 1 && orientation <= 8 ? orientation : 1),
      has_alpha_(has_alpha) {
  const bool swap = orientation_ >= 5;
  out_.Allocate(swap ? height : width, swap ? width : height);
  if (has_alpha_) out_.AddAlpha(255);
  AskForLargePages(out_.Bits(), out_.ByteCount());
}

void RowPlacer::PutRow(int y, const std::uint8_t* row, int bands) {
  const int w = width_;
  const int h = height_;
  int dx0 = 0, dy0 = 0, sx = 1, sy = 0;
  switch (orientation_) {
    case 2:
      dx0 = w - 1, dy0 = y, sx = -1, sy = 0;
      break;
    case 3:
      dx0 = w - 1, dy0 = h - 1 - y, sx = -1, sy = 0;
      break;
    case 4:
      dx0 = 0, dy0 = h - 1 - y, sx = 1, sy = 0;
      break;
    case 5:
      dx0 = y, dy0 = 0, sx = 0, sy = 1;
      break;
    case 6:
      dx0 = h - 1 - y, dy0 = 0, sx = 0, sy = 1;
      break;
    case 7:
      dx0 = h - 1 - y, dy0 = w - 1, sx = 0, sy = -1;
      break;
    case 8:
      dx0 = y, dy0 = w - 1, sx = 0, sy = -1;
      break;
    default:
      dx0 = 0, dy0 = y, sx = 1, sy = 0;
      break;
  }
  if (orientation_ == 1 && !has_alpha_ && (bands == 3 || bands == 1)) {
    // The common case, an upright picture without alpha: one tight loop the compiler vectorises.
    if (bands == 3) {
      SwapRedBlue(out_.Scanline(y), row, w);
    } else {
      GreyToTriple(out_.Scanline(y), row, w);
    }
    return;
  }
  std::uint8_t* p = out_.Scanline(dy0) + 3 * static_cast<std::ptrdiff_t>(dx0);
  const std::ptrdiff_t dp = 3 * sx + sy * out_.Stride();
  std::uint8_t* a = nullptr;
  std::ptrdiff_t da = 0;
  if (has_alpha_) {
    a = out_.AlphaRow(dy0) + dx0;
    da = sx + sy * static_cast<std::ptrdiff_t>(out_.Width());
  }
  const bool src_alpha = bands == 2 || bands == 4;
  const bool grey = bands <= 2;
  std::uint8_t lowest = 255;
  for (int x = 0; x < w; ++x, row += bands) {
    if (grey) {
      p[0] = p[1] = p[2] = row[0];
    } else {
      p[0] = row[2];
      p[1] = row[1];
      p[2] = row[0];
    }
    if (a != nullptr) {
      const std::uint8_t alpha = src_alpha ? row[bands - 1] : 255;
      *a = alpha;
      if (alpha < lowest) lowest = alpha;
      a += da;
    }
    p += dp;
  }
  if (lowest < 255) translucent_ = true;
}

void RowPlacer::Finish() {
  if (has_alpha_ && !translucent_) out_.RemoveAlpha();
}

}  // namespace detail

namespace {

using detail::Source;

std::string CannotOpen(const std::string& path, int error_number) {
  return "Cannot open file \"" + path + "\". " + detail::SystemReason(error_number);
}

// Opens a file for reading; the message for a person when it cannot be read.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path) {
    src_.name = path;
    src_.path = path;
    if (path.empty()) throw ImageIOError("Cannot open file \"\". No file name was given");
    // Non-blocking, so that a named pipe without a writer cannot hang the caller; it is refused
    // below as not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw ImageIOError(CannotOpen(path, errno));
    src_.fd = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int e = errno;
      ::close(fd);
      throw ImageIOError(CannotOpen(path, e));
    }
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      throw ImageIOError(CannotOpen(path, EISDIR));
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      throw ImageIOError("Cannot open file \"" + path + "\". It is not a regular file");
    }
    src_.size = static_cast<std::uint64_t>(st.st_size);
  }
  ~OpenFile() {
    if (src_.fd >= 0) ::close(src_.fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  const Source& source() const { return src_; }

 private:
  Source src_;
};

// The first bytes of the source (all of it when small) and, for a file, its last bytes, which
// together decide the format by content.
const FileFormat* SniffSource(const Source& src) {
  if (src.InMemory()) return detail::FormatForBytes({src.data, src.size, true});
  std::vector<std::uint8_t> head(4096);
  ssize_t n;
  do {
    n = ::pread(src.fd, head.data(), head.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return nullptr;
  head.resize(static_cast<std::size_t>(n));
  if (static_cast<std::uint64_t>(n) == src.size) {
    return detail::FormatForBytes({head.data(), head.size(), true});
  }
  if (const FileFormat* f = detail::FormatForBytes({head.data(), head.size(), false})) return f;
  // A Targa version 2 footer: the file's last 26 bytes, seen as the whole of a short file.
  std::uint8_t tail[44] = {};
  if (src.size >= sizeof tail &&
      ::pread(src.fd, tail, sizeof tail, static_cast<off_t>(src.size - sizeof tail)) ==
          static_cast<ssize_t>(sizeof tail)) {
    const FileFormat* f = detail::FormatForBytes({tail, sizeof tail, true});
    if (f != nullptr && f->id == "targa") return f;
  }
  return nullptr;
}

// The first two bytes of the source ("" when it is shorter).
std::string Magic2(const Source& src) {
  char magic[2] = {};
  if (src.InMemory()) {
    if (src.size < 2) return {};
    std::memcpy(magic, src.data, 2);
  } else if (::pread(src.fd, magic, 2, 0) != 2) {
    return {};
  }
  return std::string(magic, 2);
}

// The width and height in a portable map's header, or false when the header is damaged. (libvips
// takes a width of 0 as 1.) For the binary forms also the number of bytes the header and the pixels
// take, so that a file that stops short can be told from a complete one.
bool PnmSize(const Source& src, std::uint64_t& width, std::uint64_t& height,
             std::uint64_t& needed_bytes) {
  std::uint8_t head[1024] = {};
  std::size_t n = 0;
  if (src.InMemory()) {
    n = static_cast<std::size_t>(std::min<std::uint64_t>(src.size, sizeof head));
    std::memcpy(head, src.data, n);
  } else {
    const ssize_t got = ::pread(src.fd, head, sizeof head, 0);
    if (got <= 0) return false;
    n = static_cast<std::size_t>(got);
  }
  std::size_t pos = 2;
  const char kind = n >= 2 ? static_cast<char>(head[1]) : '0';
  std::uint64_t values[3] = {0, 0, 255};
  const int count = kind == '1' || kind == '4' ? 2 : 3;
  for (int i = 0; i < count; ++i) {
    std::uint64_t& value = values[i];
    value = 0;
    // White space and comments, then the digits of one number.
    while (pos < n && (std::isspace(head[pos]) || head[pos] == '#')) {
      if (head[pos] == '#') {
        while (pos < n && head[pos] != '\n' && head[pos] != '\r')
          ++pos;
      } else {
        ++pos;
      }
    }
    const std::size_t start = pos;
    while (pos < n && std::isdigit(head[pos]) && value < (1ull << 40)) {
      value = value * 10 + static_cast<std::uint64_t>(head[pos++] - '0');
    }
    if (pos == start || (pos < n && !std::isspace(head[pos]) && head[pos] != '#')) return false;
  }
  width = values[0];
  height = values[1];
  // One white space character ends the header; the pixels follow.
  // Sizes up to 2^40 each way: the product is formed in 128 bits and saturated.
  using Wide = unsigned __int128;
  const Wide header = pos + 1;
  const Wide sample = values[2] > 255 ? 2 : 1;
  Wide needed = 0;
  if (kind == '4') needed = header + Wide{(width + 7) / 8} * height;
  if (kind == '5') needed = header + Wide{width} * height * sample;
  if (kind == '6') needed = header + Wide{width} * height * sample * 3;
  needed_bytes = needed > Wide{UINT64_MAX} ? UINT64_MAX : static_cast<std::uint64_t>(needed);
  return true;
}

void Decode(const Source& src, const FileFormat& format, const detail::ReadLimits& limits,
            TIEBitmap& out) {
  if (src.fd >= 0) ::lseek(src.fd, 0, SEEK_SET);
  try {
    // libvips reads a portable map in text form that stops short as complete, with a black
    // remainder; ImageMagick's reader refuses it.
    if (format.id == "pnm") {
      std::uint64_t width = 0, height = 0, needed = 0;
      if (!PnmSize(src, width, height, needed)) {
        throw ImageIOError("Cannot read \"" + src.name + "\" as " + format.name +
                           ": the header is damaged");
      }
      detail::CheckPixelLimit(src, width, height, limits);
      // libvips does not always notice binary pixels that stop short; the size tells.
      if (src.size < needed) {
        throw ImageIOError("Cannot read \"" + src.name + "\" as " + format.name +
                           ": the file is cut off");
      }
      const std::string magic = Magic2(src);
      if (magic == "P1" || magic == "P2" || magic == "P3") {
        detail::LoadWithMagick(src, format, limits, out);
        return;
      }
    }
    // Uncompressed DICOM is read by our own reader; other transfer syntaxes go to ImageMagick.
    if (format.id == "dicom" && detail::LoadUncompressedDicom(src, limits, out)) return;
    switch (format.read) {
      case ReadVia::kVips:
        detail::LoadWithVips(src, format, limits, out);
        return;
      case ReadVia::kMagick:
        detail::LoadWithMagick(src, format, limits, out);
        return;
      case ReadVia::kCameraRaw:
        detail::LoadCameraRaw(src, limits, out);
        return;
      case ReadVia::kVideo:
        detail::LoadVideoFrame(src, limits, out);
        return;
      case ReadVia::kJpegXr:
        detail::LoadJpegXr(src, limits, out);
        return;
      case ReadVia::kNone:
        break;
    }
  } catch (const std::bad_alloc&) {
    throw ImageIOError("Cannot read \"" + src.name + "\": there is not enough memory for it");
  } catch (const EffectError& e) {
    throw ImageIOError("Cannot read \"" + src.name + "\": " + e.what());
  }
  throw ImageIOError("Cannot read \"" + src.name + "\": " + format.name +
                     " files are not supported" +
                     (format.note.empty() ? std::string() : " (" + format.note + ")"));
}

// The pnm family keeps the variant of the file for a later save under a name without a format.
std::string FormatExtension(const FileFormat& format, const Source& src) {
  if (format.id == "pnm") {
    const std::string magic = Magic2(src);
    if (magic == "P1" || magic == "P4") return "pbm";
    if (magic == "P2" || magic == "P5") return "pgm";
    return "ppm";
  }
  return format.extensions.front();
}

// Extension first; when its reader fails or it selects none, the content. A format whose files
// carry no signature (fax, wireless bitmap, mostly Targa) would read almost anything, so when the
// content names another format, that one is tried first.
void LoadSource(const Source& src, std::string_view extension, std::uint64_t max_pixels,
                TIEBitmap& picture, std::string& last_format) {
  if (src.size == 0) throw ImageIOError("Cannot read \"" + src.name + "\": the file is empty");
  const detail::ReadLimits limits{max_pixels};
  const FileFormat* by_extension = FormatForExtension(extension);
  const FileFormat* by_content = SniffSource(src);
  if (by_content == by_extension) by_content = nullptr;

  // Targa files only sometimes carry their footer, so a Targa reader is as easily fooled.
  const bool weak_extension =
      by_extension != nullptr && (by_extension->content.empty() || by_extension->id == "targa");
  std::vector<const FileFormat*> order;
  if (weak_extension && by_content != nullptr) {
    order = {by_content, by_extension};
  } else {
    if (by_extension != nullptr) order.push_back(by_extension);
    if (by_content != nullptr) order.push_back(by_content);
  }
  if (order.empty()) {
    throw ImageIOError("Cannot read \"" + src.name +
                       "\": it is not in any image format that can be read here");
  }

  std::optional<ImageIOError> error;
  for (const FileFormat* format : order) {
    TIEBitmap result;
    try {
      Decode(src, *format, limits, result);
    } catch (const ImageIOError& e) {
      // The content's verdict is the better guess: keep its error. A camera RAW file is a TIFF
      // file to the content check, so there the RAW reader's error says more.
      const bool raw_as_tiff = by_extension != nullptr && by_extension->id == "raw" &&
                               format == by_content && format->id == "tiff";
      if (!error || (format == by_content && !raw_as_tiff)) error = e;
      continue;
    }
    picture = std::move(result);
    last_format = FormatExtension(*format, src);
    return;
  }
  throw *error;
}

}  // namespace

ImageFile::ImageFile() = default;

void ImageFile::LoadFromFile(const std::string& path, TIEBitmap& picture) {
  OpenFile file(path);
  LoadSource(file.source(), ExtensionOf(path), max_pixels_, picture, last_format_);
}

void ImageFile::LoadFromMemory(const void* bytes, std::size_t size, std::string_view extension_hint,
                               TIEBitmap& picture) {
  Source src;
  src.name = "picture in memory";
  src.data = static_cast<const std::uint8_t*>(bytes);
  src.size = bytes == nullptr ? 0 : size;
  // "photo.png" and ".png" carry their extension; a bare "png" is the extension itself.
  std::string extension;
  if (!extension_hint.empty() && extension_hint.front() == '.') {
    extension = ExtensionOf(std::string("x").append(extension_hint));
  } else if (extension_hint.find_first_of("./") == std::string_view::npos) {
    extension = ExtensionOf(std::string("x.").append(extension_hint));
  } else {
    extension = ExtensionOf(extension_hint);
  }
  LoadSource(src, extension, max_pixels_, picture, last_format_);
}

}  // namespace zel::io
