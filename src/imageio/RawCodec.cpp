// Camera RAW files, developed by LibRaw with the camera's white balance into 8-bit sRGB. LibRaw
// reads the bytes of the file already opened and checked (or the caller's memory); it never
// opens a file by name.
#include <libraw/libraw.h>

#include <memory>
#include <string>
#include <vector>

#include "Codecs.h"
#include "ImageIO.h"
#include "Internal.h"

namespace zel::io::detail {

namespace {

struct ProcessedImageDeleter {
  void operator()(libraw_processed_image_t* p) const { LibRaw::dcraw_clear_mem(p); }
};

// LibRaw's text, with a plainer one where it only says "Input/output error".
std::string Reason(int rc) {
  if (rc == LIBRAW_IO_ERROR) return "the file is cut off or damaged";
  return libraw_strerror(rc);
}

}  // namespace

void ReadCameraRaw(const Source& src, const FormatDecl& /*format*/, const ReadLimits& limits,
                   TIEBitmap& out) {
  const std::string failure = "Cannot read \"" + src.name + "\" as a camera RAW file: ";
  // LibRaw keeps a pointer to the buffer until it is done; `bytes` outlives `raw`.
  std::vector<std::uint8_t> bytes;
  const std::uint8_t* data = src.data;
  if (!src.InMemory()) {
    bytes = ReadWholeSource(src);
    data = bytes.data();
  }
  const std::size_t size = src.InMemory() ? static_cast<std::size_t>(src.size) : bytes.size();
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
  int rc = raw->open_buffer(const_cast<std::uint8_t*>(data), size);
  if (rc != LIBRAW_SUCCESS) throw ImageIOError(failure + Reason(rc));
  CheckPixelLimit(src, raw->imgdata.sizes.width, raw->imgdata.sizes.height, limits);
  raw->imgdata.params.use_camera_wb = 1;
  raw->imgdata.params.output_bps = 8;
  raw->imgdata.params.output_color = 1;  // sRGB
  if ((rc = raw->unpack()) != LIBRAW_SUCCESS) throw ImageIOError(failure + Reason(rc));
  if ((rc = raw->dcraw_process()) != LIBRAW_SUCCESS) {
    throw ImageIOError(failure + Reason(rc));
  }
  std::unique_ptr<libraw_processed_image_t, ProcessedImageDeleter> image(
      raw->dcraw_make_mem_image(&rc));
  if (!image || rc != LIBRAW_SUCCESS) throw ImageIOError(failure + Reason(rc));
  if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 ||
      (image->colors != 1 && image->colors != 3)) {
    throw ImageIOError(failure + "the developed picture has an unexpected layout");
  }
  CheckPixelLimit(src, image->width, image->height, limits);
  const int width = image->width;
  const int height = image->height;
  const int bands = image->colors;
  // dcraw_process has already turned the picture upright.
  RowPlacer placer(out, width, height, 1, false);
  const std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bands);
  if (image->data_size < row_bytes * static_cast<std::size_t>(height)) {
    throw ImageIOError(failure + "the developed picture is smaller than its size says");
  }
  for (int y = 0; y < height; ++y) {
    placer.PutRow(y, image->data + static_cast<std::size_t>(y) * row_bytes, bands);
  }
  placer.Finish();
}

}  // namespace zel::io::detail
