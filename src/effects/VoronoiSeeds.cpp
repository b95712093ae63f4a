// The seeds of the mosaic: one per grid corner, jittered by two draws of the generator, coloured
// from the corner pixel, and neighbouring equal colours nudged apart.
#include <algorithm>

#include "Random.h"
#include "VoronoiInternal.h"

namespace zel {

namespace {

// v + 1 per channel, 255 staying at 254 ... as the nudge defines it.
TRGB24 Bump(TRGB24 c) {
  // A channel below 255 goes up by one and 255 goes down to 254, so the result always differs from
  // the input: 254 gives 255, 255 gives 254.
  auto up = [](std::uint8_t v) { return static_cast<std::uint8_t>(v < 255 ? v + 1 : 254); };
  return TRGB24{up(c.B), up(c.G), up(c.R)};
}

// The seeds of grid row i into out[0 ... grid_cols - 1]: two draws per corner (X first) from
// `state`, corners from the left.
void SeedRow(const VoronoiSeeds& t, std::int32_t i, std::int32_t jitter, std::int32_t w1,
             std::int32_t h1, std::uint32_t& state, SeedPoint* out) {
  const std::int32_t cell_size = t.cell_size;
  const std::int64_t half = cell_size >> 1;
  const auto n = static_cast<std::uint32_t>(jitter);
  const std::int64_t gy = static_cast<std::int64_t>(i) * cell_size;
  for (std::int32_t j = 0; j < t.grid_cols; ++j) {
    const std::int64_t gx = static_cast<std::int64_t>(j) * cell_size;
    // Corner plus half a cell plus one, minus one draw bounded by the jitter; X draws before Y, so
    // that order decides which draw each coordinate gets. With cell size 10, corner 20 and a draw
    // of 3: 20 + 5 + 1 - 3 = 23.
    std::int64_t x = gx + half + 1 - DrawFrom(state, n);
    std::int64_t y = gy + half + 1 - DrawFrom(state, n);
    // Only the upper side is limited, to the last column or row index; the sum is kept in 64 bits
    // so it cannot overflow before this.
    x = std::min<std::int64_t>(x, w1);
    y = std::min<std::int64_t>(y, h1);
    out[j] = SeedPoint{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
  }
}

}  // namespace

// Entries are visited row by row, left to right, and each bumps any equal right, lower or
// lower-right neighbour; a bumped neighbour is compared again when its own turn comes, so changes
// travel right and down, never up.
void NudgeColours(VoronoiSeeds& t) {
  for (std::int32_t r = 0; r < t.grid_rows; ++r) {
    for (std::int32_t c = 0; c < t.grid_cols; ++c) {
      const TRGB24 a = t.colors[t.At(r, c)];
      for (const std::size_t n : {t.At(r, c + 1), t.At(r + 1, c), t.At(r + 1, c + 1)}) {
        if (t.colors[n] == a) t.colors[n] = Bump(a);
      }
    }
  }
}

std::int32_t CornerCount(std::int32_t last, std::int32_t cell_size) {
  // A side of one pixel has no corner; otherwise this is last / cell_size rounded up. For example,
  // last 25 and size 10 give 3 corners (0, 10, 20), while last 20 gives 2, since 20 is not
  // strictly below.
  if (last <= 0) return 0;
  return static_cast<std::int32_t>((static_cast<std::int64_t>(last) + cell_size - 1) / cell_size);
}

VoronoiSeeds EmptySeedTable(int width, int height, std::int32_t CellSize, bool points) {
  const std::int32_t w1 = width - 1;
  const std::int32_t h1 = height - 1;
  VoronoiSeeds t;
  t.cell_size = CellSize;
  t.grid_cols = CornerCount(w1, CellSize);
  t.grid_rows = CornerCount(h1, CellSize);
  // Rounded down plus two, so the table is at least one row and one column larger than the grid,
  // and the nudge's neighbours at r + 1 and c + 1 always exist.
  t.rows = h1 / CellSize + 2;
  t.cols = w1 / CellSize + 2;
  const std::size_t entries = static_cast<std::size_t>(t.rows) * static_cast<std::size_t>(t.cols);
  t.colors.assign(entries, TRGB24{0, 0, 0});
  if (points) t.points.assign(entries, SeedPoint{0, 0});
  return t;
}

// Only grid rows get points; the spare entries keep (0, 0).
void PlaceSeeds(VoronoiSeeds& t, int width, int height, std::int32_t Jitter, std::uint32_t& state) {
  // The seed pass: grid rows from the top.
  for (std::int32_t i = 0; i < t.grid_rows; ++i)
    SeedRow(t, i, Jitter, width - 1, height - 1, state, t.points.data() + t.At(i, 0));
  NudgeColours(t);
}

// Rows r0 ... r1 - 1 of colours are copied; At(r1, 0) is only used as the end offset, so r1 may
// equal t.rows.
VoronoiSeeds SeedRows(const VoronoiSeeds& t, int width, int height, std::int32_t Jitter,
                      std::uint32_t start, std::int32_t r0, std::int32_t r1) {
  VoronoiSeeds slice;
  slice.cell_size = t.cell_size;
  slice.grid_rows = t.grid_rows;
  slice.grid_cols = t.grid_cols;
  slice.rows = r1 - r0;
  slice.cols = t.cols;
  slice.colors.assign(t.colors.begin() + static_cast<std::ptrdiff_t>(t.At(r0, 0)),
                      t.colors.begin() + static_cast<std::ptrdiff_t>(t.At(r1, 0)));
  slice.points.assign(slice.colors.size(), SeedPoint{0, 0});
  // Grid row i starts drawing 2 * grid_cols * i draws after `start`.
  const RandomJump next_row = RandomJump::Steps(2 * static_cast<std::uint64_t>(t.grid_cols));
  // The jump lands 2 * grid_cols * r0 draws after `start`, which is where the full pass begins row
  // r0, so the slice's points match the full table's; spare rows past the grid keep zero points.
  std::uint32_t state = RandomJump::Steps(2 * static_cast<std::uint64_t>(r0) *
                                          static_cast<std::uint64_t>(t.grid_cols))(start);
  for (std::int32_t i = r0; i < std::min(r1, t.grid_rows); ++i) {
    // SeedRow advances a copy of the state, and the next row is reached by a fixed jump from the
    // row's own start instead.
    std::uint32_t s = state;
    SeedRow(t, i, Jitter, width - 1, height - 1, s, slice.points.data() + slice.At(i - r0, 0));
    state = next_row(state);
  }
  return slice;
}

void NoisyCornerRow(const TRGB24* row, int width, int gy, const VoronoiSeeds& t,
                    std::uint32_t start, TRGB24* colours) {
  // The pre-pass draws three values per pixel, row by row. Corner j of row gy is pixel gy * width
  // + j * cell_size, so corners along a row are 3 * cell_size draws apart.
  const RandomJump next_corner = RandomJump::Steps(3 * static_cast<std::uint64_t>(t.cell_size));
  std::uint32_t state = RandomJump::Steps(3 * static_cast<std::uint64_t>(gy) *
                                          static_cast<std::uint64_t>(width))(start);
  for (std::int32_t j = 0; j < t.grid_cols; ++j) {
    if (j > 0) state = next_corner(state);
    const TRGB24 p = row[static_cast<std::ptrdiff_t>(j) * t.cell_size];
    std::uint32_t s = state;
    // Each channel is offset by a draw bounded by 10, minus 5, then limited to a byte. R, G and B
    // draw in that order, as in the pre-pass.
    auto noisy = [&s](std::uint8_t v) { return ClampChannel(v + (DrawFrom(s, 10) - 5)); };
    TRGB24 out;
    out.R = noisy(p.R);
    out.G = noisy(p.G);
    out.B = noisy(p.B);
    colours[j] = out;
  }
}

// The corner colours are sampled before the seeds are placed. The generator state is read,
// advanced two draws per corner, and written back, so later draws continue after the seed pass.
VoronoiSeeds MakeSeeds(const TIEBitmap& source, std::int32_t CellSize, std::int32_t Jitter) {
  VoronoiSeeds t = EmptySeedTable(source.Width(), source.Height(), CellSize);
  for (std::int32_t i = 0; i < t.grid_rows; ++i) {
    const TRGB24* row = source.Row(i * CellSize);
    for (std::int32_t j = 0; j < t.grid_cols; ++j)
      t.colors[t.At(i, j)] = row[static_cast<std::ptrdiff_t>(j) * CellSize];
  }
  std::uint32_t state = RandomState();
  PlaceSeeds(t, source.Width(), source.Height(), Jitter, state);
  SetRandomSeed(state);
  return t;
}

}  // namespace zel
