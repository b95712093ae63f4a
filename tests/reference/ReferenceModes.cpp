/*
 * Rebuilds the mosaic with its cell-colour and outline looks in plain integer tables. The picture
 * is read into Pixel3 rows and optionally noised. Seeds are laid on a jittered grid, and each
 * pixel is given the table entry of its nearest seed. Cells are coloured by a sample or a mean,
 * equal neighbour colours are nudged apart, and edges, outline, emboss and a final smoothing
 * follow before the table is written back. One Generator threads through every draw, so order
 * matters: noise draws come first, then X and Y per seed, row by row. GridSeeds and RasterOwners
 * expose the seed and owner stages alone.
 */
#include "ReferenceModes.h"

#include <cmath>
#include <limits>

namespace zel::ref {

namespace {

using Extended = long double;

// The shared generator: state = state * 134775813 + 1 (mod 2^32); Random(n) = (state * n) >> 32.
struct Generator {
  std::uint32_t state;
  // The state update does not depend on n, so Random(0) still advances the state and returns 0;
  // GridSeeds relies on this to skip draws. From state 0, Random(10) sets the state to 1 and
  // returns (1 * 10) >> 32 = 0.
  std::int32_t Random(std::int32_t n) {
    state = state * 134775813u + 1u;
    return static_cast<std::int32_t>(
        (static_cast<std::uint64_t>(state) * static_cast<std::uint32_t>(n)) >> 32);
  }
};

// a * b / c to the nearest integer, halves away from zero, for the non-negative values used here.
std::int32_t MulDivPlain(std::int32_t a, std::int32_t b, std::int32_t c) {
  // The product is taken in 64 bits, and adding c / 2 before the truncating division rounds halves
  // up for non-negative values: cell 7 at randomness 50 gives (350 + 50) / 100 = 4 for 3.5. c must
  // not be 0; the only caller passes 100.
  const std::int64_t p = static_cast<std::int64_t>(a) * b;
  return static_cast<std::int32_t>((p + c / 2) / c);
}

// Brings negative or overflowing channel values back into 0..255; Write and the filters store
// through it.
std::uint8_t Clamp(std::int64_t v) {
  return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Repeats the border outward: with last = 9, -1 reads index 0 and 10 reads index 9. last must be
// at least 0.
int ClampIndex(int v, int last) {
  return v < 0 ? 0 : (v > last ? last : v);
}

template <typename T>
using Table = std::vector<std::vector<T>>;

// Signed ints rather than bytes, so offsets, kernel sums and products can leave 0..255 until a
// Clamp.
struct Pixel3 {
  std::int32_t c[3];  // B, G, R
};

// A picture as plain values, top row first.
Table<Pixel3> Read(const TIEBitmap& b) {
  Table<Pixel3> t(static_cast<std::size_t>(b.Height()),
                  std::vector<Pixel3>(static_cast<std::size_t>(b.Width())));
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      const TRGB24 p = b.Pixel(x, y);
      t[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = Pixel3{{p.B, p.G, p.R}};
    }
  }
  return t;
}

void Write(const Table<Pixel3>& t, TIEBitmap& b) {
  // Walks the bitmap's own size, so the table must be at least that large; every channel is
  // clamped on the way out.
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      const Pixel3& p = t[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      b.Pixel(x, y) = TRGB24{Clamp(p.c[0]), Clamp(p.c[1]), Clamp(p.c[2])};
    }
  }
}

// A 3 x 3 kernel over a window with the border repeated outward, divided truncating toward zero.
Table<Pixel3> Convolve3(const Table<Pixel3>& in, const int (&k)[9], int divisor) {
  const int h = static_cast<int>(in.size());
  const int w = h > 0 ? static_cast<int>(in[0].size()) : 0;
  // A copy only for its shape; every entry is overwritten below, and an empty table gives an empty
  // result.
  Table<Pixel3> out = in;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        std::int32_t sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            sum +=
                k[(dy + 1) * 3 + dx + 1] * in[static_cast<std::size_t>(ClampIndex(y + dy, h - 1))]
                                             [static_cast<std::size_t>(ClampIndex(x + dx, w - 1))]
                                                 .c[ch];
          }
        }
        // C++ division truncates toward zero, so an emboss sum of -7 over 4 gives -1, which then
        // clamps to 0.
        out[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)].c[ch] = Clamp(sum / divisor);
      }
    }
  }
  return out;
}

// Weights the pixel and its right, lower and lower-right neighbours equally; with divisor 4 it
// averages that 2 x 2 block.
constexpr int kSmooth[9] = {0, 0, 0, 0, 1, 1, 0, 1, 1};
// The weights add up to 4, so with divisor 4 a flat area keeps its value.
constexpr int kEmboss[9] = {-1, -1, 0, -1, 4, 1, 0, 1, 1};
// Each Kirsch kernel sums to 0, so a flat area gives no gradient.
constexpr int kKirschNorth[9] = {5, 5, 5, -3, 0, -3, -3, -3, -3};
constexpr int kKirschWest[9] = {5, -3, -3, 5, 0, -3, 5, -3, -3};

// "Add Edges": edge magnitudes, threshold at level 1 (white below, black otherwise), smoothed,
// multiplied into the mosaic (product shifted right by 8).
void EdgeOverlay(Table<Pixel3>& pic) {
  const int h = static_cast<int>(pic.size());
  const int w = h > 0 ? static_cast<int>(pic[0].size()) : 0;
  Table<Pixel3> mask = pic;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The sum of the three channels' capped magnitudes; the pixel turns white only when they add
      // up to at most 2.
      std::int32_t total = 0;
      for (int ch = 0; ch < 3; ++ch) {
        std::int32_t g1 = 0, g2 = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const std::int32_t v = pic[static_cast<std::size_t>(ClampIndex(y + dy, h - 1))]
                                      [static_cast<std::size_t>(ClampIndex(x + dx, w - 1))]
                                          .c[ch];
            g1 += kKirschNorth[(dy + 1) * 3 + dx + 1] * v;
            g2 += kKirschWest[(dy + 1) * 3 + dx + 1] * v;
          }
        }
        // g1 and g2 stay within 15 * 255 in size, so the sum of squares fits in 32 bits; the root
        // is taken in long double and truncated toward zero.
        const Extended m = std::sqrt(static_cast<Extended>(g1 * g1 + g2 * g2)) / 1.8L;
        const auto t = static_cast<std::int64_t>(m);
        total += t > 255 ? 255 : static_cast<std::int32_t>(t);
      }
      const std::int32_t v = total < 3 ? 255 : 0;
      mask[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = Pixel3{{v, v, v}};
    }
  }
  // After the 2 x 2 average the mask holds only 0, 63, 127, 191 or 255.
  mask = Convolve3(mask, kSmooth, 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        std::int32_t& p = pic[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)].c[ch];
        // The shift by 8 divides by 256, so even a white mask darkens a little: 200 * 255 >> 8 =
        // 199.
        p = (p * mask[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)].c[ch]) >> 8;
      }
    }
  }
}

struct Point {
  std::int64_t x, y;
};

// A table entry: row and column.
struct Entry {
  std::int32_t r, c;
};

// The seed tables of the mosaic.
struct Tables {
  // rows and cols add one spare row and column past the grid, so Nudge and the 3 x 3 search can
  // reach r + 1 and c + 1. Spare entries keep point (0, 0) and stay black unless the mean mode
  // fills them.
  std::int32_t rows = 0, cols = 0;  // table rows and columns (with the spare ones)
  std::int32_t R = 0, C = 0;        // grid rows and columns
  Table<Point> points;
  Table<Pixel3> colours;
};

Tables SeedPass(int width, int height, std::int32_t cell, std::int32_t randomness, Generator& gen,
                const Table<Pixel3>* picture) {
  Tables t;
  const std::int32_t W1 = width - 1, H1 = height - 1;
  // J is the jitter span; with J = 0 each Random(0) still consumes a draw and returns 0.
  const std::int32_t J = MulDivPlain(cell, randomness, 100);
  const std::int32_t half = cell >> 1;
  t.rows = H1 / cell + 2;
  t.cols = W1 / cell + 2;
  t.points.assign(static_cast<std::size_t>(t.rows),
                  std::vector<Point>(static_cast<std::size_t>(t.cols), Point{0, 0}));
  t.colours.assign(static_cast<std::size_t>(t.rows),
                   std::vector<Pixel3>(static_cast<std::size_t>(t.cols), Pixel3{{0, 0, 0}}));
  // R counts multiples of cell below H1. Height 25 with cell 10 gives H1 = 24 and grid rows at 0,
  // 10 and 20, so R = 3 and rows = 24 / 10 + 2 = 4. A height or width of 1 gives no grid at all.
  for (std::int32_t gy = 0; gy < H1; gy += cell)
    ++t.R;
  for (std::int32_t gx = 0; gx < W1; gx += cell)
    ++t.C;
  for (std::int32_t i = 0; i < t.R; ++i) {
    for (std::int32_t j = 0; j < t.C; ++j) {
      const std::int64_t gx = static_cast<std::int64_t>(j) * cell;
      const std::int64_t gy = static_cast<std::int64_t>(i) * cell;
      // Two draws per seed, X before Y, seeds row by row. Each seed lies up to J - 1 left of or
      // above gx + half + 1 and is capped at the last pixel.
      std::int64_t X = gx + half + 1 - gen.Random(J);
      std::int64_t Y = gy + half + 1 - gen.Random(J);
      if (X > W1) X = W1;
      if (Y > H1) Y = H1;
      t.points[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = Point{X, Y};
      // The colour is the picture's pixel at the cell's top-left corner, which lies inside because
      // gx < W1 and gy < H1.
      if (picture != nullptr) {
        t.colours[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
            (*picture)[static_cast<std::size_t>(gy)][static_cast<std::size_t>(gx)];
      }
    }
  }
  return t;
}

void Nudge(Tables& t) {
  auto same = [](const Pixel3& a, const Pixel3& b) {
    return a.c[0] == b.c[0] && a.c[1] == b.c[1] && a.c[2] == b.c[2];
  };
  // Entries are visited in raster order and a is read at that moment, so a colour already bumped
  // by an earlier neighbour is compared as bumped. Each right, lower or lower-right entry equal to
  // a gets every channel raised by 1, with 255 going to 254: (255, 0, 10) becomes (254, 1, 11).
  // These neighbours may be spare entries.
  for (std::int32_t r = 0; r < t.R; ++r) {
    for (std::int32_t c = 0; c < t.C; ++c) {
      const Pixel3 a = t.colours[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      Pixel3 bumped = a;
      for (int ch = 0; ch < 3; ++ch)
        bumped.c[ch] = a.c[ch] < 255 ? a.c[ch] + 1 : 254;
      const int nr[3] = {r, r + 1, r + 1}, nc[3] = {c + 1, c, c + 1};
      for (int n = 0; n < 3; ++n) {
        Pixel3& p = t.colours[static_cast<std::size_t>(nr[n])][static_cast<std::size_t>(nc[n])];
        if (same(p, a)) p = bumped;
      }
    }
  }
}

// The nearest-seed pass: the table entry whose colour each pixel takes.
Table<Entry> NearestEntries(int width, int height, std::int32_t cell, const Tables& t) {
  Table<Entry> owner(static_cast<std::size_t>(height),
                     std::vector<Entry>(static_cast<std::size_t>(width), Entry{-1, -1}));
  // With no grid seed every pixel keeps the owner (-1, -1).
  if (t.R == 0 || t.C == 0) return owner;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // cx is floor(x / cell) + 1 capped at C - 1, and the search covers columns cx - 1 to cx + 1,
      // clipped to the table. With cell 10 and C = 3, x = 25 gives cx = 3, capped to 2, so columns
      // 1, 2 and the spare column 3 are tried.
      std::int32_t cx = static_cast<std::int32_t>(std::floor(static_cast<Extended>(x) / cell)) + 1;
      std::int32_t cy = static_cast<std::int32_t>(std::floor(static_cast<Extended>(y) / cell)) + 1;
      if (cx > t.C - 1) cx = t.C - 1;
      if (cy > t.R - 1) cy = t.R - 1;
      Entry win{cy, cx};
      // Distances are truncated to integers before comparing, and only a strictly smaller one
      // wins. Among seeds equally far after truncation, the first in scan order keeps the pixel; a
      // pixel with no seed nearer than 9999 keeps entry (cy, cx).
      std::int64_t best = 9999;
      for (std::int32_t r = cy - 1; r <= cy + 1; ++r) {
        if (r < 0 || r >= t.rows) continue;
        for (std::int32_t c = cx - 1; c <= cx + 1; ++c) {
          if (c < 0 || c >= t.cols) continue;
          const Point p = t.points[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
          const Extended dx = static_cast<Extended>(x - p.x), dy = static_cast<Extended>(y - p.y);
          const auto d = static_cast<std::int64_t>(std::sqrt(dx * dx + dy * dy));
          if (d < best) {
            best = d;
            win = Entry{r, c};
          }
        }
      }
      owner[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = win;
    }
  }
  return owner;
}

// Flattens the grid entries row by row at index i * C + j, leaving out the spare ones.
std::vector<GridPoint> GridOf(const Tables& t) {
  std::vector<GridPoint> g;
  for (std::int32_t i = 0; i < t.R; ++i) {
    for (std::int32_t j = 0; j < t.C; ++j) {
      const Point p = t.points[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      g.push_back(GridPoint{p.x, p.y});
    }
  }
  return g;
}

// The share of a pixel that a line of width w covers at distance d, a pixel-wide box across it:
// the length of [d - w/2, d + w/2] within [-1/2, 1/2], which for d >= 0 is min(w, 1, w/2 + 1/2 - d)
// (or nothing).
std::int32_t LineAlpha(double d, double w) {
  // Example: w = 1 at d = 0.25 gives c = 0.75 and alpha floor(191.25 + 0.5) = 191. w = 0.5 at d =
  // 0 is capped by w to 0.5, giving 128. Any d of at least w / 2 + 1 / 2 gives 0.
  double c = w / 2 + 0.5 - d;
  if (c > 1.0) c = 1.0;
  if (c > w) c = w;
  if (c < 0.0) c = 0.0;
  const double v = std::floor(255 * c + 0.5);
  return v > 255 ? 255 : static_cast<std::int32_t>(v);
}

}  // namespace

std::int32_t NearestSeed(const std::vector<GridPoint>& seeds, std::int64_t x, std::int64_t y) {
  std::int32_t best = -1;
  std::int64_t best_d = std::numeric_limits<std::int64_t>::max();
  // Squared distances are compared exactly in 64 bits; the strict < keeps the lowest index among
  // ties, and an empty list leaves -1.
  for (std::size_t k = 0; k < seeds.size(); ++k) {
    const std::int64_t dx = x - seeds[k].x, dy = y - seeds[k].y;
    const std::int64_t d = dx * dx + dy * dy;
    if (d < best_d) {
      best_d = d;
      best = static_cast<std::int32_t>(k);
    }
  }
  return best;
}

double BorderDistance(const std::vector<GridPoint>& seeds, std::int64_t x, std::int64_t y) {
  const std::int32_t a = NearestSeed(seeds, x, y);
  double best = 1e300;
  if (a < 0) return best;
  const GridPoint pa = seeds[static_cast<std::size_t>(a)];
  const std::int64_t da = (x - pa.x) * (x - pa.x) + (y - pa.y) * (y - pa.y);
  // For each other seed n, the distance to the bisector of pa and n is (|p - n|^2 - |p - pa|^2) /
  // (2 |n - pa|): pa = (0, 0), n = (10, 0), p = (2, 0) gives (64 - 4) / 20 = 3. Seeds at pa's own
  // position, pa included, are skipped, so with no distinct second seed the result stays 1e300.
  for (const GridPoint& n : seeds) {
    const std::int64_t l = (n.x - pa.x) * (n.x - pa.x) + (n.y - pa.y) * (n.y - pa.y);
    if (l == 0) continue;
    const std::int64_t num = (x - n.x) * (x - n.x) + (y - n.y) * (y - n.y) - da;
    best = std::min(best, static_cast<double>(num) / (2.0 * std::sqrt(static_cast<double>(l))));
  }
  return best;
}

std::vector<GridPoint> GridSeeds(int width, int height, std::int32_t cell_size,
                                 std::int32_t randomness, std::uint32_t state, std::uint64_t skip,
                                 std::int32_t* rows, std::int32_t* cols) {
  Generator gen{state};
  // Skipping by Random(0) advances the state as any draw would, so skip = 3 * width * height lands
  // on the state that the mosaic's noise pre-pass leaves.
  for (std::uint64_t k = 0; k < skip; ++k)
    gen.Random(0);
  // No picture is passed, so only points are drawn; rows and cols must point to writable ints.
  const Tables t = SeedPass(width, height, cell_size, randomness, gen, nullptr);
  *rows = t.R;
  *cols = t.C;
  return GridOf(t);
}

std::vector<std::int32_t> RasterOwners(int width, int height, std::int32_t cell_size,
                                       const std::vector<GridPoint>& seeds, std::int32_t rows,
                                       std::int32_t cols) {
  Tables t;
  t.R = rows;
  t.C = cols;
  // The table sizes are derived as in SeedPass, so owners match the mosaic's for the same seeds;
  // seeds must hold at least rows * cols points.
  t.rows = (height - 1) / cell_size + 2;
  t.cols = (width - 1) / cell_size + 2;
  t.points.assign(static_cast<std::size_t>(t.rows),
                  std::vector<Point>(static_cast<std::size_t>(t.cols), Point{0, 0}));
  for (std::int32_t i = 0; i < rows; ++i) {
    for (std::int32_t j = 0; j < cols; ++j) {
      const GridPoint p = seeds[static_cast<std::size_t>(i * cols + j)];
      t.points[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = Point{p.x, p.y};
    }
  }
  const Table<Entry> owner = NearestEntries(width, height, cell_size, t);
  std::vector<std::int32_t> out;
  for (const auto& row : owner) {
    for (const Entry& e : row)
      out.push_back(e.r >= 0 && e.r < rows && e.c < cols ? e.r * cols + e.c : -1);
  }
  return out;
}

std::uint32_t ApplyVoronoiModes(TIEBitmap& bitmap, std::int32_t cell_size, std::int32_t randomness,
                                bool add_edges, bool add_emboss, const CellModes& modes,
                                std::uint32_t state) {
  Generator gen{state};
  const int W = bitmap.Width(), H = bitmap.Height();
  const Table<Pixel3> original = Read(bitmap);
  // The noise pre-pass, three draws per pixel, R, G, B, rows from the top; its offsets are kept.
  Table<Pixel3> noisy = original, offsets = original;
  if (add_edges) {
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        Pixel3& o = offsets[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        Pixel3& p = noisy[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        // Channels are drawn R, G, B. Each offset is Random(10) - 5, in -5..4, and is kept
        // unclamped while the noisy value is clamped.
        for (const int ch : {2, 1, 0}) {
          o.c[ch] = gen.Random(10) - 5;
          p.c[ch] = Clamp(p.c[ch] + o.c[ch]);
        }
      }
    }
  }
  const bool mean = modes.colour == CellColour::Mean;
  // Sampled colours come from the noisy picture; the seeds are the same either way.
  Tables t = SeedPass(W, H, cell_size, randomness, gen, &noisy);
  const Table<Entry> owner = NearestEntries(W, H, cell_size, t);
  // Without seeds the noise stays, and edges, emboss and smoothing still run; no outline is drawn.
  if (t.R == 0 || t.C == 0) {
    // No seed: the picture keeps its noise.
    Table<Pixel3> pic = noisy;
    if (add_edges) EdgeOverlay(pic);
    if (add_emboss) pic = Convolve3(pic, kEmboss, 4);
    Write(Convolve3(pic, kSmooth, 4), bitmap);
    return gen.state;
  }
  // Every owner is a valid entry here, since (cy, cx) lies inside the table once R and C are
  // positive. The sums come from the original picture, not the noisy one.
  if (mean) {
    // Sums of the picture as given, per table entry.
    Table<std::int64_t> n(static_cast<std::size_t>(t.rows),
                          std::vector<std::int64_t>(static_cast<std::size_t>(t.cols), 0));
    std::vector<std::vector<std::vector<std::int64_t>>> sum(
        static_cast<std::size_t>(t.rows),
        std::vector<std::vector<std::int64_t>>(static_cast<std::size_t>(t.cols),
                                               std::vector<std::int64_t>(3, 0)));
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const Entry e = owner[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        ++n[static_cast<std::size_t>(e.r)][static_cast<std::size_t>(e.c)];
        for (int ch = 0; ch < 3; ++ch) {
          sum[static_cast<std::size_t>(e.r)][static_cast<std::size_t>(e.c)]
             [static_cast<std::size_t>(ch)] +=
              original[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)].c[ch];
        }
      }
    }
    for (std::int32_t r = 0; r < t.rows; ++r) {
      for (std::int32_t c = 0; c < t.cols; ++c) {
        const auto rr = static_cast<std::size_t>(r), cc = static_cast<std::size_t>(c);
        const bool grid = r < t.R && c < t.C;
        Pixel3 colour{{0, 0, 0}};
        // (2s + n) / (2n) rounds halves up: s = 5 over n = 2 gives 12 / 4 = 3.
        if (n[rr][cc] > 0) {
          // Rounded to nearest, halves up.
          for (int ch = 0; ch < 3; ++ch)
            colour.c[ch] = static_cast<std::int32_t>(
                (2 * sum[rr][cc][static_cast<std::size_t>(ch)] + n[rr][cc]) / (2 * n[rr][cc]));
        } else if (grid) {
          // A grid cell that owns no pixel falls back to the original top-left sample; a spare
          // entry with no pixels stays black.
          colour = original[static_cast<std::size_t>(r * cell_size)]
                           [static_cast<std::size_t>(c * cell_size)];
        }
        // Adding the stored offset of the top-left pixel makes an empty grid cell equal to the
        // noisy sample, and shifts each mean by that same offset.
        if (grid && add_edges) {
          const Pixel3& o = offsets[static_cast<std::size_t>(r * cell_size)]
                                   [static_cast<std::size_t>(c * cell_size)];
          for (int ch = 0; ch < 3; ++ch)
            colour.c[ch] = Clamp(colour.c[ch] + o.c[ch]);
        }
        t.colours[rr][cc] = colour;
      }
    }
  }
  // The nudge runs in both colour modes, after the colours are final.
  Nudge(t);
  Table<Pixel3> pic = original;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const Entry e = owner[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      pic[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
          t.colours[static_cast<std::size_t>(e.r)][static_cast<std::size_t>(e.c)];
    }
  }
  // Edges are found on the painted mosaic before the outline is drawn, so the edge mask never
  // darkens the outline.
  if (add_edges) EdgeOverlay(pic);
  if (modes.HasOutline()) {
    const std::vector<GridPoint> grid = GridOf(t);
    const std::int32_t colour[3] = {modes.outline_colour.B, modes.outline_colour.G,
                                    modes.outline_colour.R};
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        // Alpha comes from the distance to the nearest border between grid seeds; spare entries
        // take no part.
        const std::int32_t a = LineAlpha(BorderDistance(grid, x, y), modes.outline_width);
        Pixel3& p = pic[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        for (int ch = 0; ch < 3; ++ch)
          p.c[ch] = (p.c[ch] * (255 - a) + colour[ch] * a + 127) / 255;
      }
    }
  }
  if (add_emboss) pic = Convolve3(pic, kEmboss, 4);
  Write(Convolve3(pic, kSmooth, 4), bitmap);
  // The final state lets a caller compare it or continue the same sequence.
  return gen.state;
}

}  // namespace zel::ref
