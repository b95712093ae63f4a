// Reading and writing with libvips: JPEG, PNG, GIF, TIFF, JPEG 2000, the portable maps and WebP;
// and the drawing of SVG documents (the enhanced metafiles' second step). The loader is named by
// the format's declaration; each writer is a function of its own.
#include <fcntl.h>
#include <unistd.h>
#include <vips/vips8>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Codecs.h"
#include "ImageIO.h"
#include "Internal.h"

namespace zel::io::detail {

namespace {

using vips::VError;
using vips::VImage;
using vips::VSource;
using vips::VTarget;

// The last warning libvips logged. Some readers (libpng's among them) report why a file failed only
// as a warning and leave the error buffer empty; the warning then gives the reason.
std::mutex g_warning_mutex;
std::string g_last_warning;

void ForgetWarning() {
  std::lock_guard<std::mutex> lock(g_warning_mutex);
  g_last_warning.clear();
}

std::string TakeWarning() {
  std::lock_guard<std::mutex> lock(g_warning_mutex);
  return std::exchange(g_last_warning, std::string());
}

// libvips is started once, on first use, from whichever thread comes first. Its operation cache
// is switched off: a cached load would hand back the old pixels of a file changed since.
void EnsureVips() {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    if (VIPS_INIT("zelmara") != 0) {
      failure = vips_error_buffer();
      vips_error_clear();
      return;
    }
    // Problems reach the caller as errors with libvips' message; its warnings are kept for an
    // error that comes without one, instead of going to the standard error stream.
    g_log_set_handler(
        "VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
        [](const gchar*, GLogLevelFlags level, const gchar* message, gpointer) {
          if ((level & G_LOG_LEVEL_WARNING) == 0 || message == nullptr) return;
          std::lock_guard<std::mutex> lock(g_warning_mutex);
          g_last_warning = message;
        },
        nullptr);
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    vips_cache_set_max_files(0);
    // One worker per pipeline. With several, libvips (8.14) now and then loses the error of a
    // strip that fails to decode, and a damaged file reads as a whole picture (a PNG with a bad
    // IDAT checksum did so in about 5 reads in 100 on two cores, never with one worker). The
    // decoders and encoders we use work through a file in order anyway; the mosaic has threads of
    // its own.
    vips_concurrency_set(1);
  });
  if (!failure.empty()) throw ImageIOError("Cannot start the image library: " + failure);
}

// libvips' message, cleaned for a person: one line, without its trailing newline. An empty message
// is replaced by the last warning.
std::string Clean(const std::string& given) {
  std::string text = given;
  if (text.find_first_not_of(" \r\n") == std::string::npos) text = TakeWarning();
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
      line.pop_back();
    if (!line.empty()) out += (out.empty() ? "" : "; ") + line;
    start = end + 1;
  }
  return out.empty() ? std::string("the image library reported an unknown error") : out;
}

std::string TakeVipsError() {
  std::string text = vips_error_buffer();
  vips_error_clear();
  return Clean(text);
}

VSource SourceOf(const Source& src, const FormatDecl& format) {
  // Earlier readers may have moved the file's offset; libvips reads from where it stands.
  if (!src.InMemory() && ::lseek(src.fd, 0, SEEK_SET) != 0) {
    throw ImageIOError(CannotReadAs(src, format) + SystemReason(errno));
  }
  return src.InMemory() ? VSource::new_from_memory(src.data, src.size)
                        : VSource::new_from_descriptor(src.fd);
}

VImage OpenWithVips(VSource source, const FormatDecl& format) {
  // Sequential access streams the pixels through once; fail_on makes a cut-off or damaged file
  // an error instead of a picture with a grey remainder. The loaders leave the orientation tag
  // alone (RowPlacer applies it).
  VImage out;
  VImage::call(format.coder, VImage::option()
                                 ->set("source", source)
                                 ->set("out", &out)
                                 ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                 ->set("fail_on", VIPS_FAIL_ON_ERROR));
  return out;
}

// Turns whatever the file holds into 8-bit sRGB with an optional alpha band.
VImage ToSrgb8(VImage in) {
  if (in.get_typeof(VIPS_META_ICC_NAME) != 0) {
    try {
      // The result carries the sRGB profile it was made for; it is dropped so that nothing
      // downstream converts again.
      in = in.icc_transform("srgb", VImage::option()
                                        ->set("embedded", true)
                                        ->set("intent", VIPS_INTENT_RELATIVE)
                                        ->set("depth", 8));
    } catch (const VError&) {
      // A profile that cannot be used: convert by the interpretation instead.
      vips_error_clear();
    }
    in = in.copy();
    in.remove(VIPS_META_ICC_NAME);
  }
  const VipsInterpretation interpretation = in.guess_interpretation();
  if (interpretation != VIPS_INTERPRETATION_sRGB || in.format() != VIPS_FORMAT_UCHAR) {
    try {
      in = in.colourspace(VIPS_INTERPRETATION_sRGB);
    } catch (const VError&) {
      vips_error_clear();
      in = in.cast(VIPS_FORMAT_UCHAR);
    }
  }
  if (in.format() != VIPS_FORMAT_UCHAR) in = in.cast(VIPS_FORMAT_UCHAR);
  if (in.bands() > 4) in = in.extract_band(0, VImage::option()->set("n", 4));
  return in;
}

struct SinkContext {
  RowPlacer* placer;
  int bands;
};

int WriteRows(VipsRegion* region, VipsRect* area, void* a) {
  auto* ctx = static_cast<SinkContext*>(a);
  for (int y = area->top; y < area->top + area->height; ++y) {
    ctx->placer->PutRow(
        y, reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(region, area->left, y)),
        ctx->bands);
  }
  return 0;
}

}  // namespace

void ReadWithVips(const Source& src, const FormatDecl& format, const ReadLimits& limits,
                  TIEBitmap& out) {
  EnsureVips();
  ForgetWarning();
  try {
    VImage image = OpenWithVips(SourceOf(src, format), format);
    CheckPixelLimit(src, static_cast<std::uint64_t>(image.width()),
                    static_cast<std::uint64_t>(image.height()), limits);
    int orientation = 1;
    if (image.get_typeof(VIPS_META_ORIENTATION) != 0) {
      orientation = image.get_int(VIPS_META_ORIENTATION);
    }
    VImage rgb = ToSrgb8(image);
    const int bands = rgb.bands();
    RowPlacer placer(out, rgb.width(), rgb.height(), orientation, bands == 2 || bands == 4);
    SinkContext ctx{&placer, bands};
    if (vips_sink_disc(rgb.get_image(), WriteRows, &ctx) != 0) {
      throw ImageIOError(CannotReadAs(src, format) + TakeVipsError());
    }
    placer.Finish();
  } catch (const VError& e) {
    vips_error_clear();
    throw ImageIOError(CannotReadAs(src, format) + Clean(e.what()));
  }
}

namespace {

// What the generated image hands to libvips, and the band of made rows it keeps: the writers ask
// for a few rows at a time, front to back, and the rows are made in larger bands.
struct RowsState {
  explicit RowsState(const PictureRows* r) : rows(r) {}
  const PictureRows* rows;
  std::mutex mutex;  // guards everything below
  std::vector<std::uint8_t> band;
  int band_top = 0;
  int band_rows = 0;
  int made = 0;         // rows handed out so far (the highest row end)
  std::string failure;  // what went wrong in `make`, for the writer's error
};

constexpr int kBandRows = 64;

// Rows [top, top + height) of the made picture as R, G, B, from the band (made anew when the rows
// are not in it). Called with the mutex held.
void CopyMadeRows(RowsState& state, VipsRegion* out, const VipsRect& r) {
  const PictureRows& rows = *state.rows;
  const std::ptrdiff_t row_bytes = 3 * std::ptrdiff_t{rows.width};
  for (int y = r.top; y < r.top + r.height; ++y) {
    if (y < state.band_top || y >= state.band_top + state.band_rows) {
      const int count = std::min(std::max(kBandRows, r.top + r.height - y), rows.height - y);
      state.band.resize(static_cast<std::size_t>(row_bytes * count));
      rows.make(y, y + count, 0, rows.width, state.band.data(), row_bytes);
      state.band_top = y;
      state.band_rows = count;
    }
    const std::uint8_t* p = state.band.data() + (y - state.band_top) * row_bytes + 3 * r.left;
    SwapRedBlue(reinterpret_cast<std::uint8_t*>(VIPS_REGION_ADDR(out, r.left, y)), p,
                static_cast<std::size_t>(r.width));
  }
}

// Hands the rows to libvips as R, G, B (and A): a bitmap's without copying the whole picture, or
// the rows `make` makes.
int GenerateRows(VipsRegion* out, void* /*seq*/, void* a, void* /*b*/, gboolean* /*stop*/) {
  auto* state = static_cast<RowsState*>(a);
  const PictureRows& rows = *state->rows;
  const VipsRect* r = &out->valid;
  const int w = r->width;
  if (rows.picture != nullptr) {
    for (int y = r->top; y < r->top + r->height; ++y) {
      auto* q = reinterpret_cast<std::uint8_t*>(VIPS_REGION_ADDR(out, r->left, y));
      const std::uint8_t* p = rows.picture->Scanline(y) + 3 * std::ptrdiff_t{r->left};
      if (rows.alpha) {
        BgrAlphaToRgba(q, p, rows.picture->AlphaRow(y) + r->left, w);
      } else {
        SwapRedBlue(q, p, w);
      }
    }
    return 0;
  }
  std::lock_guard<std::mutex> lock(state->mutex);
  try {
    CopyMadeRows(*state, out, *r);
  } catch (const std::bad_alloc&) {
    state->failure = "There is not enough memory to write the picture";
  } catch (const std::exception& e) {
    state->failure = e.what();
  }
  if (!state->failure.empty()) {
    vips_error("zelmara", "%s", state->failure.c_str());
    return -1;
  }
  if (r->top + r->height > state->made) {
    state->made = r->top + r->height;
    if (rows.progress) rows.progress(state->made);
  }
  return 0;
}

VImage ImageOf(RowsState& state) {
  const PictureRows& rows = *state.rows;
  VipsImage* image = vips_image_new();
  vips_image_init_fields(image, rows.width, rows.height, rows.alpha ? 4 : 3, VIPS_FORMAT_UCHAR,
                         VIPS_CODING_NONE, VIPS_INTERPRETATION_sRGB, 1.0, 1.0);
  // Made rows come in strips of several rows, so that they are made a band at a time.
  const VipsDemandStyle style =
      rows.picture != nullptr ? VIPS_DEMAND_STYLE_THINSTRIP : VIPS_DEMAND_STYLE_FATSTRIP;
  if (vips_image_pipelinev(image, style, nullptr) != 0 ||
      vips_image_generate(image, nullptr, GenerateRows, nullptr, &state, nullptr) != 0) {
    g_object_unref(image);
    throw VError();
  }
  return VImage(image);
}

// The code stream inside a JP2 file: the contents of its "jp2c" box.
std::string_view CodeStreamOf(const std::uint8_t* data, std::size_t size) {
  std::size_t pos = 0;
  while (pos + 8 <= size) {
    std::uint64_t length = (std::uint64_t{data[pos]} << 24) | (data[pos + 1] << 16) |
                           (data[pos + 2] << 8) | data[pos + 3];
    std::size_t header = 8;
    if (length == 1) {
      if (pos + 16 > size) break;
      length = 0;
      for (int i = 0; i < 8; ++i)
        length = (length << 8) | data[pos + 8 + i];
      header = 16;
    } else if (length == 0) {
      length = size - pos;
    }
    if (length < header || length > size - pos) break;
    if (std::memcmp(data + pos + 4, "jp2c", 4) == 0) {
      return {reinterpret_cast<const char*>(data + pos + header),
              static_cast<std::size_t>(length - header)};
    }
    pos += static_cast<std::size_t>(length);
  }
  return {};
}

// A binary PBM of the grey picture, dark where the grey is below 128. (libvips 8.14 puts the
// last bits of a row whose width is not a multiple of 8 at the wrong end of the byte.)
void SaveBitmapPbm(VImage grey, int fd) {
  const int width = grey.width();
  const int height = grey.height();
  std::size_t size = 0;
  void* pixels = grey.write_to_memory(&size);
  std::unique_ptr<void, decltype(&g_free)> hold(pixels, &g_free);
  const std::string header = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  const std::size_t row_bytes = (static_cast<std::size_t>(width) + 7) / 8;
  std::string out = header;
  out.resize(header.size() + row_bytes * static_cast<std::size_t>(height), '\0');
  const auto* g = static_cast<const std::uint8_t*>(pixels);
  auto* bits = reinterpret_cast<std::uint8_t*>(out.data() + header.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (g[static_cast<std::size_t>(y) * width + x] < 128) {
        bits[static_cast<std::size_t>(y) * row_bytes + x / 8] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  if (const int error = WriteAll(fd, out.data(), out.size()); error != 0) {
    throw ImageIOError(SystemReason(error));
  }
}

// Where the writer's bytes go: straight to the file, with the kernel asked to start putting each
// few megabytes on the disk as soon as they are written, so that the final flush of a large
// picture waits for little more than its last part.
struct FileSink {
  int fd;
  std::int64_t written = 0;
  std::int64_t flushed = 0;  // bytes whose write-back has been started
  int error = 0;             // errno of the first failed write
};

gint64 WriteToFile(VipsTargetCustom* /*target*/, const void* data, gint64 length, void* a) {
  auto* sink = static_cast<FileSink*>(a);
  if (sink->error != 0) return -1;
  if (const int e = WriteAll(sink->fd, data, static_cast<std::size_t>(length)); e != 0) {
    sink->error = e;
    return -1;
  }
  sink->written += length;
  constexpr std::int64_t kChunk = std::int64_t{8} << 20;
  if (sink->written - sink->flushed >= kChunk) {
    // Only a hint; it fails harmlessly for pipes and devices.
    ::sync_file_range(sink->fd, sink->flushed, sink->written - sink->flushed,
                      SYNC_FILE_RANGE_WRITE);
    sink->flushed = sink->written;
  }
  return length;
}

VTarget TargetFor(FileSink& sink) {
  VipsTargetCustom* custom = vips_target_custom_new();
  g_signal_connect(custom, "write", G_CALLBACK(WriteToFile), &sink);
  return VTarget(VIPS_TARGET(custom), vips::STEAL);
}

// Runs `write` on the rows as a libvips image (with the bitmap's alpha plane where the format
// keeps it) and a target on `fd`. The portable maps are written front to back in one stream and
// go through the sink that starts the write-back early; the other writers may seek and read back,
// which needs the descriptor itself.
template <typename WriteFn>
void WriteVia(const PictureRows& rows, int fd, bool stream, WriteFn&& write) {
  EnsureVips();
  RowsState state(&rows);
  try {
    VImage image = ImageOf(state);
    FileSink sink{fd};
    VTarget target = stream ? TargetFor(sink) : VTarget::new_to_descriptor(fd);
    try {
      write(image, target);
    } catch (const VError&) {
      if (sink.error != 0) {
        vips_error_clear();
        throw ImageIOError(SystemReason(sink.error));
      }
      if (!state.failure.empty()) {
        vips_error_clear();
        throw ImageIOError(state.failure);
      }
      throw;
    }
  } catch (const VError& e) {
    vips_error_clear();
    throw ImageIOError(Clean(e.what()));
  }
}

}  // namespace

namespace {

PictureRows BitmapRows(const TIEBitmap& picture, const FormatDecl& format) {
  PictureRows rows;
  rows.width = picture.Width();
  rows.height = picture.Height();
  rows.picture = &picture;
  rows.alpha = format.keeps_alpha && picture.HasAlpha();
  return rows;
}

}  // namespace

void WriteJpegRows(const PictureRows& rows, const FormatDecl& /*format*/,
                   std::string_view /*extension*/, int quality, int fd) {
  WriteVia(rows, fd, false, [&](VImage image, VTarget target) {
    auto options = VImage::option()->set("strip", true);
    if (quality > 0) options->set("Q", quality);
    image.jpegsave_target(target, options);
  });
}

void WritePngRows(const PictureRows& rows, const FormatDecl& /*format*/,
                  std::string_view /*extension*/, int /*quality*/, int fd) {
  WriteVia(rows, fd, false, [&](VImage image, VTarget target) {
    image.pngsave_target(target, VImage::option()->set("strip", true));
  });
}

void WriteTiffRows(const PictureRows& rows, const FormatDecl& /*format*/,
                   std::string_view /*extension*/, int /*quality*/, int fd) {
  WriteVia(rows, fd, false, [&](VImage image, VTarget target) {
    image.tiffsave_target(target,
                          VImage::option()->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_LZW));
  });
}

void WritePortableMapRows(const PictureRows& rows, const FormatDecl& /*format*/,
                          std::string_view extension, int /*quality*/, int fd) {
  WriteVia(rows, fd, true, [&](VImage image, VTarget target) {
    // strip: no comment with the time of writing, so the same picture always gives the same bytes.
    if (extension == "pgm") {
      image.colourspace(VIPS_INTERPRETATION_B_W)
          .ppmsave_target(
              target,
              VImage::option()->set("format", VIPS_FOREIGN_PPM_FORMAT_PGM)->set("strip", true));
    } else if (extension == "pbm") {
      SaveBitmapPbm(image.colourspace(VIPS_INTERPRETATION_B_W), fd);
    } else {
      image.ppmsave_target(
          target, VImage::option()->set("format", VIPS_FOREIGN_PPM_FORMAT_PPM)->set("strip", true));
    }
  });
}

void WriteJpeg(const TIEBitmap& picture, const FormatDecl& format, std::string_view extension,
               int quality, int fd) {
  WriteJpegRows(BitmapRows(picture, format), format, extension, quality, fd);
}

void WritePng(const TIEBitmap& picture, const FormatDecl& format, std::string_view extension,
              int quality, int fd) {
  WritePngRows(BitmapRows(picture, format), format, extension, quality, fd);
}

void WriteTiff(const TIEBitmap& picture, const FormatDecl& format, std::string_view extension,
               int quality, int fd) {
  WriteTiffRows(BitmapRows(picture, format), format, extension, quality, fd);
}

void WritePortableMap(const TIEBitmap& picture, const FormatDecl& format,
                      std::string_view extension, int quality, int fd) {
  WritePortableMapRows(BitmapRows(picture, format), format, extension, quality, fd);
}

void WriteGif(const TIEBitmap& picture, const FormatDecl& format, std::string_view /*extension*/,
              int /*quality*/, int fd) {
  WriteVia(BitmapRows(picture, format), fd, false, [&](VImage image, VTarget target) {
    image.gifsave_target(target, VImage::option()->set("dither", 0.0));
  });
}

void WriteJp2(const TIEBitmap& picture, const FormatDecl& format, std::string_view /*extension*/,
              int quality, int fd) {
  WriteVia(BitmapRows(picture, format), fd, false, [&](VImage image, VTarget target) {
    auto options = VImage::option();
    if (quality > 0) options->set("Q", quality);
    image.jp2ksave_target(target, options);
  });
}

void WriteJ2k(const TIEBitmap& picture, const FormatDecl& format, std::string_view /*extension*/,
              int quality, int fd) {
  WriteVia(BitmapRows(picture, format), fd, false, [&](VImage image, VTarget /*target*/) {
    // libvips writes the JP2 file format only; the code stream is the inside of its jp2c box.
    auto options = VImage::option();
    if (quality > 0) options->set("Q", quality);
    VipsBlob* blob = image.jp2ksave_buffer(options);
    std::size_t size = 0;
    const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(blob, &size));
    const std::string_view stream = CodeStreamOf(data, size);
    const int error = stream.empty() ? EIO : WriteAll(fd, stream.data(), stream.size());
    vips_area_unref(VIPS_AREA(blob));
    if (stream.empty()) throw ImageIOError("the JPEG 2000 writer made no code stream");
    if (error != 0) throw ImageIOError(SystemReason(error));
  });
}

namespace {

gint64 ReadFromPipe(VipsSourceCustom* /*source*/, void* buffer, gint64 length, void* a) {
  const auto* read = static_cast<const PipeRead*>(a);
  return (*read)(buffer, static_cast<std::size_t>(length));
}

// A file read through its descriptor at an offset of our own. Unlike a plain descriptor source,
// libvips does not map such a source: the file's pages then pass through a small buffer instead of
// all of them being mapped into the process while it is read.
struct FileCursor {
  int fd = -1;
  std::int64_t offset = 0;
  std::int64_t size = 0;
};

gint64 ReadFromFile(VipsSourceCustom* /*source*/, void* buffer, gint64 length, void* a) {
  auto* file = static_cast<FileCursor*>(a);
  const std::int64_t n = ReadAt(file->fd, buffer, static_cast<std::size_t>(length),
                                static_cast<std::uint64_t>(file->offset));
  if (n > 0) file->offset += n;
  return n;
}

gint64 SeekInFile(VipsSourceCustom* /*source*/, gint64 offset, int whence, void* a) {
  auto* file = static_cast<FileCursor*>(a);
  const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->offset : file->size;
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  if (base + offset < 0) return -1;
  file->offset = base + offset;
  return file->offset;
}

}  // namespace

struct VipsRowDecoder::Impl {
  Source src;
  const FormatDecl* format = nullptr;
  PipeRead pipe;      // set for a pipe; kept alive while libvips reads through it
  FileCursor cursor;  // for a file
  VImage image;
  VipsRegion* region = nullptr;
  int bands = 3;
  int next = 0;

  ~Impl() {
    if (region != nullptr) g_object_unref(region);
  }
};

VipsRowDecoder::VipsRowDecoder() : impl_(std::make_unique<Impl>()) {}
VipsRowDecoder::~VipsRowDecoder() = default;

std::unique_ptr<VipsRowDecoder> VipsRowDecoder::Open(const Source& src, const PipeRead* pipe,
                                                     const FormatDecl& format,
                                                     const ReadLimits& limits,
                                                     std::string& why_not) {
  EnsureVips();
  ForgetWarning();
  std::unique_ptr<VipsRowDecoder> decoder(new VipsRowDecoder());
  Impl& d = *decoder->impl_;
  d.src = src;
  d.format = &format;
  VImage image;
  try {
    if (pipe != nullptr) {
      d.pipe = *pipe;
      VipsSourceCustom* custom = vips_source_custom_new();
      g_signal_connect(custom, "read", G_CALLBACK(ReadFromPipe), &d.pipe);
      image = OpenWithVips(VSource(VIPS_SOURCE(custom), vips::STEAL), format);
    } else if (!src.InMemory()) {
      d.cursor = {src.fd, 0, static_cast<std::int64_t>(src.size)};
      VipsSourceCustom* custom = vips_source_custom_new();
      g_signal_connect(custom, "read", G_CALLBACK(ReadFromFile), &d.cursor);
      g_signal_connect(custom, "seek", G_CALLBACK(SeekInFile), &d.cursor);
      image = OpenWithVips(VSource(VIPS_SOURCE(custom), vips::STEAL), format);
    } else {
      image = OpenWithVips(SourceOf(src, format), format);
    }
  } catch (const VError& e) {
    vips_error_clear();
    why_not = CannotReadAs(src, format) + Clean(e.what());
    return nullptr;
  }
  // Over the limit: the error the whole-picture read gives.
  CheckPixelLimit(src, static_cast<std::uint64_t>(image.width()),
                  static_cast<std::uint64_t>(image.height()), limits);
  if (image.get_typeof("interlaced") != 0 && image.get_int("interlaced") != 0) {
    why_not = std::string("the ") + format.name + " file is interlaced or progressive";
    return nullptr;
  }
  if (image.get_typeof(VIPS_META_ORIENTATION) != 0) {
    const int orientation = image.get_int(VIPS_META_ORIENTATION);
    if (orientation >= 2 && orientation <= 8) {
      why_not = "the picture is turned by its orientation tag";
      return nullptr;
    }
  }
  try {
    d.image = ToSrgb8(image);
  } catch (const VError& e) {
    vips_error_clear();
    why_not = CannotReadAs(src, format) + Clean(e.what());
    return nullptr;
  }
  d.bands = d.image.bands();
  if (d.bands == 2 || d.bands == 4) {
    why_not = "the picture has an alpha channel";
    return nullptr;
  }
  if (d.bands != 1 && d.bands != 3) {
    why_not = "the picture has " + std::to_string(d.bands) + " channels";
    return nullptr;
  }
  d.region = vips_region_new(d.image.get_image());
  return decoder;
}

int VipsRowDecoder::Width() const {
  return impl_->image.width();
}
int VipsRowDecoder::Height() const {
  return impl_->image.height();
}

void VipsRowDecoder::Read(int count, std::uint8_t* out, std::ptrdiff_t stride) {
  Impl& d = *impl_;
  if (count <= 0) return;
  if (count > Height() - d.next) throw std::logic_error("VipsRowDecoder: rows past the end");
  VipsRect area{0, d.next, Width(), count};
  if (vips_region_prepare(d.region, &area) != 0) {
    throw ImageIOError(CannotReadAs(d.src, *d.format) + TakeVipsError());
  }
  const auto width = static_cast<std::size_t>(Width());
  for (int i = 0; i < count; ++i, out += stride) {
    const auto* row =
        reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(d.region, 0, d.next + i));
    if (d.bands == 3) {
      SwapRedBlue(out, row, width);
    } else {
      GreyToTriple(out, row, width);
    }
  }
  d.next += count;
}

void RenderSvg(const std::string& svg, int width, int height, const std::string& failure,
               TIEBitmap& out) {
  EnsureVips();
  ForgetWarning();
  try {
    VipsBlob* blob = vips_blob_copy(svg.data(), svg.size());
    VImage image;
    try {
      // The document is drawn at its own size (the caller made it width x height) and its
      // unsafe parts (huge or external references) stay refused.
      image = VImage::svgload_buffer(blob, VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    } catch (...) {
      vips_area_unref(VIPS_AREA(blob));
      throw;
    }
    vips_area_unref(VIPS_AREA(blob));
    if (image.width() != width || image.height() != height) {
      image = image.resize(
          static_cast<double>(width) / image.width(),
          VImage::option()->set("vscale", static_cast<double>(height) / image.height()));
    }
    VImage rgb = ToSrgb8(image);
    const int bands = rgb.bands();
    RowPlacer placer(out, rgb.width(), rgb.height(), 1, bands == 2 || bands == 4);
    SinkContext ctx{&placer, bands};
    if (vips_sink_disc(rgb.get_image(), WriteRows, &ctx) != 0) {
      throw ImageIOError(failure + TakeVipsError());
    }
    placer.Finish();
  } catch (const VError& e) {
    vips_error_clear();
    throw ImageIOError(failure + Clean(e.what()));
  }
}

}  // namespace zel::io::detail
