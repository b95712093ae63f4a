// Placing decoded rows into the bitmap: each source row lands where the picture's orientation tag
// (1 ... 8, as in Exif) puts it, so that the picture stands upright; an alpha plane is kept only
// when some pixel is not opaque. Byte offsets are computed in std::ptrdiff_t.
#include <sys/mman.h>

#include <cstddef>

#include "Internal.h"

namespace zel::io::detail {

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
    // Only a hint: without large pages the block works the same, so its failure is of no
    // consequence.
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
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
  // Top-down, the order the window shows and every writer reads in: no copy to turn it over.
  out_.Allocate(swap ? height : width, swap ? width : height, RowOrder::TopDown);
  if (has_alpha_) out_.AddAlpha(255);
  AskForLargePages(out_.Bits(), out_.ByteCount());
}

void RowPlacer::PutRow(int y, const std::uint8_t* row, int bands) {
  const std::ptrdiff_t w = width_;
  const std::ptrdiff_t h = height_;
  // Where the row's first pixel goes (column dx0 of row dy0) and the step to the next pixel.
  std::ptrdiff_t dx0 = 0, dy0 = y, sx = 1, sy = 0;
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
      break;
  }
  if (orientation_ == 1 && !has_alpha_ && (bands == 3 || bands == 1)) {
    // The common case, an upright picture without alpha: one tight loop the compiler vectorises.
    if (bands == 3) {
      SwapRedBlue(out_.Scanline(y), row, static_cast<std::size_t>(w));
    } else {
      GreyToTriple(out_.Scanline(y), row, static_cast<std::size_t>(w));
    }
    return;
  }
  std::uint8_t* p = out_.Scanline(static_cast<int>(dy0)) + 3 * dx0;
  const std::ptrdiff_t dp = 3 * sx + sy * out_.Stride();
  std::uint8_t* a = nullptr;
  std::ptrdiff_t da = 0;
  if (has_alpha_) {
    a = out_.AlphaRow(static_cast<int>(dy0)) + dx0;
    da = sx + sy * static_cast<std::ptrdiff_t>(out_.Width());
  }
  const bool src_alpha = bands == 2 || bands == 4;
  const bool grey = bands <= 2;
  std::uint8_t lowest = 255;
  for (std::ptrdiff_t x = 0; x < w; ++x, row += bands) {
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

}  // namespace zel::io::detail
