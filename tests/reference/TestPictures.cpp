/*
 * Builds reproducible test pictures from a seed with std::mt19937 in a chosen row order. It also
 * copies a picture into another row order and sets or checks the padding bytes after each row's 3
 * * width used bytes. Finally, it reports the first pixel in which two pictures differ. Every
 * generator draws in the order Make visits pixels, so one seed always gives the same picture.
 */
#include "TestPictures.h"

#include <cstring>
#include <random>
#include <sstream>
#include <vector>

namespace zel::test {

namespace {

template <typename Fn>
TIEBitmap Make(int width, int height, RowOrder order, Fn&& fn) {
  // fn is called once per pixel, rows top to bottom and left to right, which fixes the order in
  // which a stateful fn uses its draws.
  TIEBitmap bmp(width, height, order);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      bmp.Pixel(x, y) = fn(x, y);
  }
  return bmp;
}

std::uint8_t Byte(int v) {
  return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

TIEBitmap RandomPicture(int width, int height, RowOrder order, std::uint32_t seed) {
  std::mt19937 rng(seed);
  return Make(width, height, order, [&](int, int) {
    const std::uint32_t v = rng();
    // The low three bytes of each draw become B, G and R.
    return TRGB24{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                  static_cast<std::uint8_t>(v >> 16)};
  });
}

TIEBitmap BlockyPicture(int width, int height, RowOrder order, std::uint32_t seed, int colours) {
  std::mt19937 rng(seed);
  std::vector<TRGB24> palette;
  // colours must be positive because it is used as a modulus below. Entry 0 is white and entry 1
  // has blue 0.
  for (int i = 0; i < colours; ++i) {
    const std::uint32_t v = rng();
    // Include the extremes, where the nudge turns 255 into 254.
    const std::uint8_t base = i == 0 ? 255 : (i == 1 ? 0 : static_cast<std::uint8_t>(v));
    palette.push_back(TRGB24{base, static_cast<std::uint8_t>(i == 0 ? 255 : v >> 8),
                             static_cast<std::uint8_t>(i == 0 ? 255 : v >> 16)});
  }
  // Block size is 1 to 7. The choice grid has width / block + 1 columns so partial blocks at the
  // edge have an entry: width 10 with block 3 gives 4 columns, and x = 9 uses column 3.
  const int block = 1 + static_cast<int>(rng() % 7);
  std::vector<int> choice(static_cast<std::size_t>((width / block + 1) * (height / block + 1)));
  for (auto& c : choice)
    c = static_cast<int>(rng() % static_cast<std::uint32_t>(colours));
  return Make(width, height, order, [&](int x, int y) {
    return palette[static_cast<std::size_t>(
        choice[static_cast<std::size_t>((y / block) * (width / block + 1) + x / block)])];
  });
}

TIEBitmap PhotoLikePicture(int width, int height, RowOrder order, std::uint32_t seed) {
  std::mt19937 rng(seed);
  const int cx = width / 3 + static_cast<int>(rng() % 17);
  const int cy = height / 2 + static_cast<int>(rng() % 13);
  return Make(width, height, order, [&](int x, int y) {
    // Noise in -4..4, one draw per pixel.
    const int noise = static_cast<int>(rng() % 9) - 4;
    const int gx = width > 1 ? x * 255 / (width - 1) : 0;
    const int gy = height > 1 ? y * 255 / (height - 1) : 0;
    const long long dx = x - cx, dy = y - cy;
    // A disc of radius width / 4 around (cx, cy) turns yellow-orange, and one in five diagonal
    // stripes of 37 x 53 blocks halves red and divides green by three.
    const bool disc = dx * dx + dy * dy < static_cast<long long>(width) * width / 16;
    const bool band = (x / 37 + y / 53) % 5 == 0;
    int r = gx, g = (gx + gy) / 2, b = 255 - gy;
    if (disc) r = 230, g = 200, b = 40;
    if (band) r /= 2, g /= 3;
    return TRGB24{Byte(b + noise), Byte(g + noise), Byte(r + noise)};
  });
}

TIEBitmap FlatPicture(int width, int height, RowOrder order, TRGB24 colour) {
  return Make(width, height, order, [&](int, int) { return colour; });
}

TIEBitmap WithRowOrder(const TIEBitmap& source, RowOrder order) {
  TIEBitmap out(source.Width(), source.Height(), order);
  for (int y = 0; y < source.Height(); ++y) {
    // Only the 3 * width used bytes are copied, so out keeps its own padding.
    std::memcpy(out.Scanline(y), source.Scanline(y), 3 * static_cast<std::size_t>(source.Width()));
  }
  if (source.HasAlpha()) {
    out.AddAlpha();
    for (int y = 0; y < source.Height(); ++y) {
      std::memcpy(out.AlphaRow(y), source.AlphaRow(y), static_cast<std::size_t>(source.Width()));
    }
  }
  return out;
}

void FillPadding(TIEBitmap& bmp, std::uint8_t value) {
  // The bytes from 3 * width up to RowBytes in each row.
  const std::size_t used = 3 * static_cast<std::size_t>(bmp.Width());
  for (int y = 0; y < bmp.Height(); ++y)
    std::memset(bmp.Scanline(y) + used, value, bmp.RowBytes() - used);
}

bool PaddingIs(const TIEBitmap& bmp, std::uint8_t value) {
  const std::size_t used = 3 * static_cast<std::size_t>(bmp.Width());
  for (int y = 0; y < bmp.Height(); ++y) {
    for (std::size_t i = used; i < bmp.RowBytes(); ++i) {
      if (bmp.Scanline(y)[i] != value) return false;
    }
  }
  return true;
}

std::string FirstDifference(const TIEBitmap& a, const TIEBitmap& b) {
  std::ostringstream out;
  if (a.Width() != b.Width() || a.Height() != b.Height()) {
    out << "sizes differ: " << a.Width() << "x" << a.Height() << " vs " << b.Width() << "x"
        << b.Height();
    return out.str();
  }
  // An empty string means equal; sizes are compared first, then pixels in raster order, and only
  // the first difference is reported.
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      const TRGB24 p = a.Pixel(x, y), q = b.Pixel(x, y);
      if (!(p == q)) {
        out << "pixel (" << x << ", " << y << ") is (R" << int(p.R) << " G" << int(p.G) << " B"
            << int(p.B) << ") vs (R" << int(q.R) << " G" << int(q.G) << " B" << int(q.B) << ")";
        return out.str();
      }
    }
  }
  return "";
}

bool SamePixels(const TIEBitmap& a, const TIEBitmap& b) {
  return FirstDifference(a, b).empty();
}

}  // namespace zel::test
