#include "DrawablePixels.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

namespace zel::gimp {

namespace {

// Rows handed to GEGL at a time when writing: small enough to keep the staging buffer small.
constexpr int kBandRows = 64;

struct BufferUnref {
  void operator()(GeglBuffer* buffer) const noexcept { g_object_unref(buffer); }
};
using Buffer = std::unique_ptr<GeglBuffer, BufferUnref>;

// A babl format of the given name in the drawable's colour space.
const Babl* FormatOf(gint32 drawable, const char* name) {
  return babl_format_with_space(name, gimp_drawable_get_format(drawable));
}

// Interleaved R'G'B'A with components of type T: u8 for 8-bit drawables, double for the higher
// precisions, which holds their alpha exactly (16- and 32-bit integers, half and single floats).
template <typename T>
struct Rgba;
template <>
struct Rgba<std::uint8_t> {
  static constexpr const char* kFormat = "R'G'B'A u8";
  static std::uint8_t FromByte(std::uint8_t v) { return v; }
};
template <>
struct Rgba<double> {
  static constexpr const char* kFormat = "R'G'B'A double";
  static double FromByte(std::uint8_t v) { return v / 255.0; }
};

// The drawable's pixels over `area` with the mosaic's colour and their own alpha, into `out`.
template <typename T>
void ComposeArea(GeglBuffer* source, gint32 drawable, const TIEBitmap& mosaic,
                 const GeglRectangle& area, T* out) {
  gegl_buffer_get(source, &area, 1.0, FormatOf(drawable, Rgba<T>::kFormat), out,
                  GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
  for (int y = 0; y < area.height; ++y) {
    const TRGB24* row = mosaic.Row(area.y + y) + area.x;
    T* px = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(area.width) * 4;
    for (int x = 0; x < area.width; ++x, px += 4) {
      px[0] = Rgba<T>::FromByte(row[x].R);
      px[1] = Rgba<T>::FromByte(row[x].G);
      px[2] = Rgba<T>::FromByte(row[x].B);
    }
  }
}

// Writes `area` band by band into `target`.
template <typename T>
void WriteArea(GeglBuffer* source, GeglBuffer* target, gint32 drawable, const TIEBitmap& mosaic,
               const GeglRectangle& area) {
  const int band_rows = std::min(kBandRows, area.height);
  std::vector<T> band(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(band_rows) *
                      4);
  for (int y = area.y; y < area.y + area.height; y += band_rows) {
    const GeglRectangle rows{area.x, y, area.width, std::min(band_rows, area.y + area.height - y)};
    ComposeArea(source, drawable, mosaic, rows, band.data());
    gegl_buffer_set(target, &rows, 0, FormatOf(drawable, Rgba<T>::kFormat), band.data(),
                    GEGL_AUTO_ROWSTRIDE);
  }
}

}  // namespace

TIEBitmap ReadColour(gint32 drawable) {
  const int width = gimp_drawable_width(drawable);
  const int height = gimp_drawable_height(drawable);
  TIEBitmap picture(width, height, RowOrder::TopDown);
  if (picture.Empty()) return picture;
  const Buffer buffer(gimp_drawable_get_buffer(drawable));
  const GeglRectangle whole{0, 0, width, height};
  gegl_buffer_get(buffer.get(), &whole, 1.0, FormatOf(drawable, "R'G'B' u8"), picture.Bits(),
                  static_cast<gint>(picture.RowBytes()), GEGL_ABYSS_NONE);
  // GEGL gives R, G, B; the bitmap holds B, G, R.
  for (int y = 0; y < height; ++y) {
    TRGB24* row = picture.Row(y);
    for (int x = 0; x < width; ++x)
      std::swap(row[x].R, row[x].B);
  }
  return picture;
}

void WriteMosaic(gint32 drawable, const TIEBitmap& mosaic) {
  gint x = 0, y = 0, width = 0, height = 0;
  if (!gimp_drawable_mask_intersect(drawable, &x, &y, &width, &height)) return;
  const GeglRectangle area{x, y, width, height};
  {
    const Buffer source(gimp_drawable_get_buffer(drawable));
    const Buffer shadow(gimp_drawable_get_shadow_buffer(drawable));
    const bool eight_bit =
        babl_format_get_type(gimp_drawable_get_format(drawable), 0) == babl_type("u8");
    if (eight_bit) {
      WriteArea<std::uint8_t>(source.get(), shadow.get(), drawable, mosaic, area);
    } else {
      WriteArea<double>(source.get(), shadow.get(), drawable, mosaic, area);
    }
    gegl_buffer_flush(shadow.get());
  }
  gimp_drawable_merge_shadow(drawable, TRUE);
  gimp_drawable_update(drawable, x, y, width, height);
}

PreviewPixels MosaicPreview(gint32 drawable, const TIEBitmap& mosaic, const GeglRectangle& area) {
  const std::size_t count =
      static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height);
  std::vector<std::uint8_t> rgba(count * 4);
  {
    const Buffer source(gimp_drawable_get_buffer(drawable));
    ComposeArea(source.get(), drawable, mosaic, area, rgba.data());
  }
  const Babl* layout =
      babl_format_with_space(babl_get_name(gimp_drawable_get_thumbnail_format(drawable)),
                             gimp_drawable_get_format(drawable));
  const int bpp = babl_format_get_bytes_per_pixel(layout);
  PreviewPixels pixels{std::vector<guchar>(count * static_cast<std::size_t>(bpp)),
                       area.width * bpp};
  babl_process(babl_fish(FormatOf(drawable, Rgba<std::uint8_t>::kFormat), layout), rgba.data(),
               pixels.bytes.data(), static_cast<long>(count));
  return pixels;
}

}  // namespace zel::gimp
