// The seeds of the mosaic: one per grid corner, jittered by two draws of the generator, coloured
// from the corner pixel, and neighbouring equal colours nudged apart.
#include <algorithm>

#include "Random.h"
#include "VoronoiInternal.h"

namespace zel {

namespace {

// v + 1 per channel, 255 staying at 254 ... as the nudge defines it.
TRGB24 Bump(TRGB24 c) {
  auto up = [](std::uint8_t v) { return static_cast<std::uint8_t>(v < 255 ? v + 1 : 254); };
  return TRGB24{up(c.B), up(c.G), up(c.R)};
}

// The seed pass: two draws per corner (X first), the colour from corner_colour(gx, gy), which is
// called once per corner in the order of the pass (grid rows from the top, corners from the left).
template <typename CornerColour>
void SeedPass(VoronoiSeeds& t, std::int32_t jitter, std::int32_t w1, std::int32_t h1,
              CornerColour&& corner_colour) {
  const std::int32_t cell_size = t.cell_size;
  const std::int64_t half = cell_size >> 1;
  for (std::int32_t i = 0; i < t.grid_rows; ++i) {
    const std::int64_t gy = static_cast<std::int64_t>(i) * cell_size;
    for (std::int32_t j = 0; j < t.grid_cols; ++j) {
      const std::int64_t gx = static_cast<std::int64_t>(j) * cell_size;
      std::int64_t x = gx + half + 1 - Random(jitter);
      std::int64_t y = gy + half + 1 - Random(jitter);
      x = std::min<std::int64_t>(x, w1);
      y = std::min<std::int64_t>(y, h1);
      t.points[t.At(i, j)] = SeedPoint{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
      t.colors[t.At(i, j)] = corner_colour(static_cast<int>(gx), static_cast<int>(gy));
    }
  }
}

void NudgePass(VoronoiSeeds& t) {
  for (std::int32_t r = 0; r < t.grid_rows; ++r) {
    for (std::int32_t c = 0; c < t.grid_cols; ++c) {
      const TRGB24 a = t.colors[t.At(r, c)];
      for (const std::size_t n : {t.At(r, c + 1), t.At(r + 1, c), t.At(r + 1, c + 1)}) {
        if (t.colors[n] == a) t.colors[n] = Bump(a);
      }
    }
  }
}

template <typename CornerColour>
VoronoiSeeds MakeSeedsWith(int width, int height, std::int32_t CellSize, std::int32_t Jitter,
                           CornerColour&& corner_colour) {
  const std::int32_t w1 = width - 1;
  const std::int32_t h1 = height - 1;
  VoronoiSeeds t;
  t.cell_size = CellSize;
  t.grid_cols = CornerCount(w1, CellSize);
  t.grid_rows = CornerCount(h1, CellSize);
  t.rows = h1 / CellSize + 2;
  t.cols = w1 / CellSize + 2;
  const std::size_t entries = static_cast<std::size_t>(t.rows) * static_cast<std::size_t>(t.cols);
  t.colors.assign(entries, TRGB24{0, 0, 0});
  t.points.assign(entries, SeedPoint{0, 0});
  SeedPass(t, Jitter, w1, h1, corner_colour);
  NudgePass(t);
  return t;
}

// The corner pixels as the noise pre-pass (AddNoise with range 10, three draws per pixel, R, G, B,
// rows from the top) would leave them when the generator stood at `start`. Asked in the order of
// the seed pass; follows the generator from corner to corner by jumps.
class NoisyCorners {
 public:
  NoisyCorners(const TIEBitmap& picture, std::int32_t cell_size, std::uint32_t start)
      : picture_(picture),
        start_(start),
        next_corner_(RandomJump::Steps(3 * static_cast<std::uint64_t>(cell_size))) {}

  TRGB24 operator()(int gx, int gy) {
    if (gx == 0) {
      state_ = RandomJump::Steps(3 * static_cast<std::uint64_t>(gy) *
                                 static_cast<std::uint64_t>(picture_.Width()))(start_);
    } else {
      state_ = next_corner_(state_);
    }
    const TRGB24 p = picture_.Row(gy)[gx];
    std::uint32_t s = state_;
    auto noisy = [&s](std::uint8_t v) { return ClampChannel(v + (DrawFrom(s, 10) - 5)); };
    TRGB24 out;
    out.R = noisy(p.R);
    out.G = noisy(p.G);
    out.B = noisy(p.B);
    return out;
  }

 private:
  const TIEBitmap& picture_;
  std::uint32_t start_;
  RandomJump next_corner_;
  std::uint32_t state_ = 0;
};

}  // namespace

std::int32_t CornerCount(std::int32_t last, std::int32_t cell_size) {
  if (last <= 0) return 0;
  return static_cast<std::int32_t>((static_cast<std::int64_t>(last) + cell_size - 1) / cell_size);
}

VoronoiSeeds MakeSeeds(const TIEBitmap& source, std::int32_t CellSize, std::int32_t Jitter) {
  return MakeSeedsWith(source.Width(), source.Height(), CellSize, Jitter,
                       [&](int gx, int gy) { return source.Row(gy)[gx]; });
}

VoronoiSeeds MakeNoisySeeds(const TIEBitmap& picture, std::int32_t CellSize, std::int32_t Jitter,
                            std::uint32_t start) {
  return MakeSeedsWith(picture.Width(), picture.Height(), CellSize, Jitter,
                       NoisyCorners(picture, CellSize, start));
}

}  // namespace zel
