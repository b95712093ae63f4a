/*
 * Keeps each picture in one block of padded B, G, R rows, with an optional alpha plane of width ×
 * height bytes, both released with std::free. Allocate and the copying Assign check sizes and take
 * all new memory before they change any field, so a throw leaves the old picture as it was. Assign
 * copies into the existing blocks when their sizes already match. Scanline turns a row counted
 * from the top into a byte offset that depends on the row order.
 */
#include "TIEBitmap.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "EffectError.h"

namespace zel {

namespace {

// Largest block we ever ask for: addresses inside it, and differences between them, must fit a
// signed pointer difference.
constexpr std::size_t kMaxBlock =
    static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max() / 2);

}  // namespace

std::size_t TIEBitmap::RowBytesFor(int width) noexcept {
  if (width < 0) return 0;
  // Pixel bits are rounded up to whole 32-bit words. For example, width 5 gives (120 + 31) div 32
  // = 4 words, which is 16 bytes: 15 pixel bytes and 1 byte of padding. Width 0 gives 0.
  return ((static_cast<std::size_t>(width) * 24 + 31) / 32) * 4;
}

TIEBitmap::Block TIEBitmap::AllocateBlock(std::size_t bytes, bool zeroed) {
  // A size of zero gives an empty block without calling the allocator. A null result from the
  // allocator becomes std::bad_alloc.
  if (bytes == 0) return Block();
  void* p = zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
  if (p == nullptr) throw std::bad_alloc();
  return Block(static_cast<std::uint8_t*>(p));
}

TIEBitmap::TIEBitmap(int width, int height, RowOrder order) {
  Allocate(width, height, order);
}

TIEBitmap::TIEBitmap(TIEBitmap&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      order_(other.order_),
      row_bytes_(std::exchange(other.row_bytes_, 0)),
      pixels_(std::move(other.pixels_)),
      alpha_(std::move(other.alpha_)) {}

TIEBitmap& TIEBitmap::operator=(TIEBitmap&& other) noexcept {
  if (this != &other) {
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    order_ = other.order_;
    row_bytes_ = std::exchange(other.row_bytes_, 0);
    pixels_ = std::move(other.pixels_);
    alpha_ = std::move(other.alpha_);
  }
  return *this;
}

void TIEBitmap::Allocate(int width, int height, RowOrder order) {
  if (width < 0 || height < 0) {
    throw EffectError("Cannot make a bitmap of " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels: sizes must not be negative");
  }
  if (width > kMaxSide || height > kMaxSide) {
    throw EffectError("Cannot make a bitmap of " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels: the largest width and height are " +
                      std::to_string(kMaxSide) + " pixels");
  }
  if (width == 0 || height == 0) {
    Free();
    order_ = order;
    return;
  }
  const std::size_t row_bytes = RowBytesFor(width);
  // The limit is divided by the height instead of multiplying row_bytes by it, so the test itself
  // cannot overflow. The height is at least 1 here.
  if (row_bytes > kMaxBlock / static_cast<std::size_t>(height)) {
    throw EffectError("Cannot make a bitmap of " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels: it does not fit in memory");
  }
  // calloc makes the picture black. The fields are set only after this call succeeds.
  Block block = AllocateBlock(row_bytes * static_cast<std::size_t>(height), true);
  width_ = width;
  height_ = height;
  order_ = order;
  row_bytes_ = row_bytes;
  pixels_ = std::move(block);
  alpha_.reset();
}

void TIEBitmap::Assign(const TIEBitmap& source) {
  if (this == &source) return;
  if (source.Empty()) {
    Free();
    order_ = source.order_;
    return;
  }
  const std::size_t bytes = source.ByteCount();
  const std::size_t alpha_size =
      static_cast<std::size_t>(source.width_) * static_cast<std::size_t>(source.height_);
  const std::size_t own_alpha_size =
      alpha_ ? static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) : 0;
  // own_alpha_size is 0 when this bitmap has no alpha, and alpha_size is never 0 for a non-empty
  // source. So a source with alpha and a target without alpha always takes the allocating path.
  // Equal byte counts can come from different widths and heights, which is why every size field is
  // copied below.
  if (pixels_ && ByteCount() == bytes && (!source.alpha_ || own_alpha_size == alpha_size)) {
    // The same amount of memory: copy into the blocks this bitmap already has (nothing can fail).
    std::memcpy(pixels_.get(), source.pixels_.get(), bytes);
    if (source.alpha_) {
      std::memcpy(alpha_.get(), source.alpha_.get(), alpha_size);
    } else {
      alpha_.reset();
    }
    width_ = source.width_;
    height_ = source.height_;
    order_ = source.order_;
    row_bytes_ = source.row_bytes_;
    return;
  }
  // Both new blocks are made and filled before any member changes. A bad_alloc from the second
  // block frees the first one through its Block.
  Block pixels = AllocateBlock(bytes, false);
  Block alpha;
  const std::size_t alpha_bytes =
      static_cast<std::size_t>(source.width_) * static_cast<std::size_t>(source.height_);
  if (source.alpha_) alpha = AllocateBlock(alpha_bytes, false);
  std::memcpy(pixels.get(), source.pixels_.get(), bytes);
  if (alpha) std::memcpy(alpha.get(), source.alpha_.get(), alpha_bytes);
  width_ = source.width_;
  height_ = source.height_;
  order_ = source.order_;
  row_bytes_ = source.row_bytes_;
  pixels_ = std::move(pixels);
  alpha_ = std::move(alpha);
}

void TIEBitmap::Free() noexcept {
  width_ = 0;
  height_ = 0;
  row_bytes_ = 0;
  pixels_.reset();
  alpha_.reset();
}

std::uint8_t* TIEBitmap::Scanline(int row) noexcept {
  return const_cast<std::uint8_t*>(std::as_const(*this).Scanline(row));
}

const std::uint8_t* TIEBitmap::Scanline(int row) const noexcept {
  if (!pixels_) return nullptr;
  // Computed on integers: Scanline(1) of a one-row bitmap stored bottom-up lies just before the
  // block, an address that is handed out for its difference only.
  const auto base = reinterpret_cast<std::uintptr_t>(pixels_.get());
  // In bottom-up order row 0 is the last row in memory. With height 3, row 0 starts at 2 ×
  // row_bytes and row 2 at 0. For row 1 of a one-row picture, height - 1 - row is -1. Converted to
  // size_t it wraps, and the unsigned sum works out to base - row_bytes.
  const std::size_t offset = order_ == RowOrder::TopDown
                                 ? static_cast<std::size_t>(row) * row_bytes_
                                 : static_cast<std::size_t>(height_ - 1 - row) * row_bytes_;
  return reinterpret_cast<const std::uint8_t*>(base + offset);
}

void TIEBitmap::AddAlpha(std::uint8_t value) {
  if (Empty()) return;
  const std::size_t bytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  // An existing plane is kept and refilled. Memory is taken only when there is no plane yet.
  if (!alpha_) alpha_ = AllocateBlock(bytes, false);
  std::memset(alpha_.get(), value, bytes);
}

}  // namespace zel
