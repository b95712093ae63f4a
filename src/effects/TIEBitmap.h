// The working picture of every effect: 24-bit B, G, R pixels in one block of memory, each row
// padded to a multiple of 4 bytes, stored top-down (positive stride) or bottom-up (negative
// stride), with an optional 8-bit alpha plane that is copied along but never touched by an effect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "Pixels.h"

namespace zel {

// Order of the rows in memory.
enum class RowOrder {
  TopDown,   // row 0 first: positive stride
  BottomUp,  // last row first: negative stride (the usual layout of device-independent bitmaps)
};

class TIEBitmap {
 public:
  // The largest width and the largest height, 2^28 pixels: every byte offset inside a row (up to
  // four bytes a pixel, under 2^30) fits in an int, and every offset inside the picture (under
  // 2^58 bytes) in std::ptrdiff_t. Larger sizes are refused whatever memory there is.
  static constexpr int kMaxSide = 1 << 28;

  // A new, empty bitmap: width 0, height 0, no pixels, no alpha.
  TIEBitmap() = default;
  // A black picture of width x height pixels; see Allocate.
  TIEBitmap(int width, int height, RowOrder order = RowOrder::BottomUp);
  ~TIEBitmap() = default;

  TIEBitmap(const TIEBitmap& other) { Assign(other); }
  TIEBitmap& operator=(const TIEBitmap& other) {
    Assign(other);
    return *this;
  }
  TIEBitmap(TIEBitmap&& other) noexcept;
  TIEBitmap& operator=(TIEBitmap&& other) noexcept;

  // Replaces the content by a black picture of width x height pixels, without alpha. A width or
  // height of 0 gives an empty bitmap. Throws EffectError for negative sizes, sizes above kMaxSide
  // or sizes whose byte count does not fit in memory addresses (before any memory is taken),
  // std::bad_alloc when the memory cannot be had; in either
  // case the bitmap keeps its old content.
  void Allocate(int width, int height, RowOrder order = RowOrder::BottomUp);

  // Makes this bitmap an independent copy of source: size, row order, pixels and alpha plane (or
  // none). Completes the copy or throws and leaves this bitmap unchanged.
  void Assign(const TIEBitmap& source);

  // Releases the pixels and the alpha plane; the bitmap becomes empty.
  void Free() noexcept;

  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  bool Empty() const noexcept { return width_ == 0 || height_ == 0; }
  RowOrder Order() const noexcept { return order_; }

  // Bytes per row including the padding: ((width * 24 + 31) div 32) * 4.
  std::size_t RowBytes() const noexcept { return row_bytes_; }
  // Signed distance in bytes from the start of row 0 to the start of row 1.
  std::ptrdiff_t Stride() const noexcept {
    return order_ == RowOrder::TopDown ? static_cast<std::ptrdiff_t>(row_bytes_)
                                       : -static_cast<std::ptrdiff_t>(row_bytes_);
  }

  // Address of the first byte of row `row` (row 0 is the top row). Rows 0 ... Height() - 1 are
  // pixels; Scanline(1) of a one-row picture is where row 1 would begin and must not be
  // dereferenced. For a bitmap without pixels the result is null and is not to be used.
  std::uint8_t* Scanline(int row) noexcept;
  const std::uint8_t* Scanline(int row) const noexcept;

  // The pixel row as an array of TRGB24 (row 0 is the top row).
  PRGBArray Row(int row) noexcept { return reinterpret_cast<PRGBArray>(Scanline(row)); }
  const TRGB24* Row(int row) const noexcept {
    return reinterpret_cast<const TRGB24*>(Scanline(row));
  }
  TRGB24& Pixel(int x, int y) noexcept { return Row(y)[x]; }
  const TRGB24& Pixel(int x, int y) const noexcept { return Row(y)[x]; }

  // The whole pixel block (lowest address first) and its size in bytes.
  std::uint8_t* Bits() noexcept { return pixels_.get(); }
  const std::uint8_t* Bits() const noexcept { return pixels_.get(); }
  std::size_t ByteCount() const noexcept { return row_bytes_ * static_cast<std::size_t>(height_); }

  // The optional alpha plane: Width() bytes per row, rows top-down, 255 = opaque.
  bool HasAlpha() const noexcept { return alpha_ != nullptr; }
  // Adds an alpha plane filled with `value` (or refills the existing one).
  void AddAlpha(std::uint8_t value = 255);
  void RemoveAlpha() noexcept { alpha_.reset(); }
  std::uint8_t* AlphaRow(int row) noexcept {
    return alpha_.get() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_);
  }
  const std::uint8_t* AlphaRow(int row) const noexcept {
    return alpha_.get() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_);
  }

  // Bytes per row for a picture `width` pixels wide, or 0 when the row cannot be addressed.
  static std::size_t RowBytesFor(int width) noexcept;

 private:
  struct FreeDeleter {
    void operator()(std::uint8_t* p) const noexcept { std::free(p); }
  };
  using Block = std::unique_ptr<std::uint8_t[], FreeDeleter>;

  static Block AllocateBlock(std::size_t bytes, bool zeroed);

  int width_ = 0;
  int height_ = 0;
  RowOrder order_ = RowOrder::BottomUp;
  std::size_t row_bytes_ = 0;
  Block pixels_;
  Block alpha_;
};

}  // namespace zel
