// Plain, literal versions of the effects, written step by step as the effects are defined: row
// tables built from rows 0 and 1, a gathered window per pixel, exact integer arithmetic where the
// definition asks for an exact result. Slow on purpose; the library must match them byte for byte.
//
// The reference stands on its own. Its generator, MulDiv, colour conversion, kernels and square
// roots are written again here from their definitions, on purpose: were it to use the library's,
// a fault in them would be copied into both sides of every comparison and never seen. From the
// library it takes only TIEBitmap, to be handed pictures and to hand them back (its width, height,
// Scanline and Assign).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "TIEBitmap.h"

namespace zel::ref {

// The pseudo-random generator: a 32-bit state; each draw first sets state = state * 134775813 + 1
// (mod 2^32), then yields (state * n) >> 32 for Random(n), n taken as unsigned.
class Generator {
 public:
  explicit Generator(std::uint32_t state) : state_(state) {}
  std::int32_t Random(std::int32_t n);
  std::uint32_t State() const { return state_; }

 private:
  std::uint32_t state_;
};

// a * b / c to the nearest integer, halves away from zero; -1 when c is 0 or the result does not
// fit in 32 bits.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

// The plain value of a colour: 0x00BBGGRR as it is; a negative value names a system colour by its
// low byte.
std::int32_t ColorToRGB(std::int32_t color);

// The largest r with r * r <= s, digit by digit in integers (exact for every 64-bit s).
std::uint64_t IntegerSqrt(std::uint64_t s);

// trunc(sqrt(s) / 1.8) limited to 255, computed exactly as floor(sqrt(25 s)) div 9.
std::int32_t EdgeMagnitude(std::int32_t s);

// The fixed kernels: nine weights (rows y - 1, y, y + 1, columns x - 1, x, x + 1), then the
// divisor.
using Kernel = std::array<std::int32_t, 10>;
extern const Kernel SmoothKernel;
extern const Kernel EmbossKernel;
extern const Kernel KirschNorthKernel;
extern const Kernel KirschWestKernel;

void ApplyVoronoi(TIEBitmap& Bitmap, std::int32_t CellSize, std::int32_t Randomness, bool AddEdges,
                  bool AddEmboss, Generator& generator);
void Convolve(TIEBitmap& Bitmap, std::span<const std::int32_t> Kernel, std::uint8_t Bias);
void DetectEdges(TIEBitmap& Bitmap, std::int32_t Selector1, std::int32_t Selector2);
void Threshold(TIEBitmap& Bitmap, std::int32_t Level, std::int32_t LowColor,
               std::int32_t HighColor);
void AddNoise(TIEBitmap& Bitmap, std::int32_t Range, bool Mono, Generator& generator);
void MultiplyComposite(const TIEBitmap& Mask, TIEBitmap& Bitmap);

// The seed tables of ApplyVoronoi and its nearest-seed pass, to check the library's stages on
// their own (also with seed tables made by hand).
struct Colour {
  std::uint8_t B, G, R;
  friend bool operator==(const Colour&, const Colour&) = default;
};
struct Point {
  std::int32_t X, Y;
};
struct SeedTables {
  std::int32_t cell_size = 1;
  std::int32_t R = 0, C = 0;  // grid rows and columns
  // Indexed [grid row][grid column]: (H1 div cell size + 2) rows of (W1 div cell size + 2).
  std::vector<std::vector<Point>> points;
  std::vector<std::vector<Colour>> colours;
};
// The seed pass and the colour nudge pass on `scratch`, with the jitter J.
SeedTables MakeSeeds(const TIEBitmap& scratch, std::int32_t CellSize, std::int32_t J,
                     Generator& generator);
// The nearest-seed pass: every pixel of `Bitmap` takes the colour of the nearest seed of its block
// (blocks clipped to the tables; nothing is painted when there is no seed).
void NearestSeedPass(TIEBitmap& Bitmap, const SeedTables& seeds);

}  // namespace zel::ref
