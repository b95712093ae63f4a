// Row conversions between the files' R, G, B order and the bitmap's B, G, R order: plain loops
// that the compiler vectorises, built for each vector unit (Hot.h). Offsets are counted
// in std::size_t, so a row of any width the bitmap allows is addressed without overflow.
#include "Hot.h"
#include "Internal.h"

namespace zel::io::detail {

ZEL_HOT void SwapRedBlue(std::uint8_t* __restrict dst, const std::uint8_t* __restrict src,
                         std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x) {
    dst[3 * x] = src[3 * x + 2];
    dst[3 * x + 1] = src[3 * x + 1];
    dst[3 * x + 2] = src[3 * x];
  }
}

ZEL_HOT void GreyToTriple(std::uint8_t* __restrict dst, const std::uint8_t* __restrict grey,
                          std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x) {
    dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = grey[x];
  }
}

ZEL_HOT void BgrAlphaToRgba(std::uint8_t* __restrict dst, const std::uint8_t* __restrict bgr,
                            const std::uint8_t* __restrict alpha, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x) {
    dst[4 * x] = bgr[3 * x + 2];
    dst[4 * x + 1] = bgr[3 * x + 1];
    dst[4 * x + 2] = bgr[3 * x];
    dst[4 * x + 3] = alpha[x];
  }
}

}  // namespace zel::io::detail
