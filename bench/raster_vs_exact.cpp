// How the mosaic's raster cells differ from the exact Voronoi regions of the same seeds.
//
// For every pixel of a picture it compares the seed whose colour the nearest-seed pass paints it
// with (the label map: the nine entries of the pixel's block, whole-pixel truncated distances, the
// first of equal ones) with the grid seed nearest to the pixel's centre, and for the pixels that
// differ measures how far the centre lies from the nearest exact border. Each differing pixel is
// put down to one of two causes: the exact seed is not among the block's nine entries at all (the
// block covers grid columns k ... k + 2 and rows likewise, never the ones to the left or above),
// or it is, and the whole-pixel distance with its first-wins ties picked another entry.
//
//   zelmara-raster-vs-exact [WIDTH HEIGHT [SEED]]
//
// prints one line per cell size and randomness. The seeds depend only on the size and the
// generator, so no picture is needed.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "CellGeometry.h"
#include "LabelMap.h"
#include "Outline.h"
#include "Random.h"
#include "TIEBitmap.h"
#include "VoronoiStages.h"

namespace {

using namespace zel;

// The grid seed nearest to (x, y) (the first of equally near ones), searched in a window that
// grows until no seed outside it can be nearer.
std::int32_t ExactOwner(const GridSeeds& g, int x, int y) {
  const std::int32_t ci = std::clamp<std::int32_t>(y / g.cell_size, 0, g.rows - 1);
  const std::int32_t cj = std::clamp<std::int32_t>(x / g.cell_size, 0, g.cols - 1);
  for (std::int32_t r = 2;; ++r) {
    const std::int32_t i0 = std::max(0, ci - r), i1 = std::min(g.rows - 1, ci + r);
    const std::int32_t j0 = std::max(0, cj - r), j1 = std::min(g.cols - 1, cj + r);
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    std::int32_t owner = -1;
    for (std::int32_t i = i0; i <= i1; ++i) {
      for (std::int32_t j = j0; j <= j1; ++j) {
        const SeedPoint p = g.At(i, j);
        const std::int64_t dx = x - static_cast<std::int64_t>(p.X);
        const std::int64_t dy = y - static_cast<std::int64_t>(p.Y);
        const std::int64_t d = dx * dx + dy * dy;
        if (d < best) {
          best = d;
          owner = static_cast<std::int32_t>(g.Index(i, j));
        }
      }
    }
    const double out = g.DistanceOutside(x, y, i0, i1, j0, j1);
    if (out * out > static_cast<double>(best)) return owner;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 2000;
  const int height = argc > 2 ? std::atoi(argv[2]) : 1500;
  const auto seed = static_cast<std::uint32_t>(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1);
  std::printf("%d x %d pixels, generator seed %u\n", width, height, seed);
  std::printf("%5s %5s %10s %10s %10s %8s %8s %8s %8s\n", "cell", "rand", "differ%", "block%",
              "ties%", "d<=1%", "d<=2%", "d<=3%", "max d");
  const TIEBitmap picture(width, height);
  std::vector<std::uint8_t> labels(static_cast<std::size_t>(width));
  for (const int cell : {8, 10, 20, 50}) {
    for (const int randomness : {0, 25, 50, 75, 100}) {
      SetRandomSeed(seed);
      const VoronoiSeeds seeds = MakeSeeds(picture, cell, MulDiv(cell, randomness, 100));
      const GridSeeds grid(seeds, width, height);
      const LabelMap map(seeds, width, height);
      const OutlineCoverage geometry(grid, 1.0);
      LabelMap::Work work = map.MakeWork();
      std::int64_t differ = 0, block = 0, within[3] = {0, 0, 0};
      double max_d = 0;
      for (int y = 0; y < height; ++y) {
        map.Row(y, work, labels.data());
        for (int x = 0; x < width; ++x) {
          const std::size_t entry = map.Entry(x, y, labels[static_cast<std::size_t>(x)]);
          const auto r = static_cast<std::int32_t>(entry / static_cast<std::size_t>(seeds.cols));
          const auto c = static_cast<std::int32_t>(entry % static_cast<std::size_t>(seeds.cols));
          const std::int32_t raster =
              r < grid.rows && c < grid.cols ? static_cast<std::int32_t>(grid.Index(r, c)) : -1;
          const std::int32_t exact = ExactOwner(grid, x, y);
          if (raster == exact) continue;
          ++differ;
          const std::int32_t er = exact / grid.cols, ec = exact % grid.cols;
          const std::int32_t br = map.BlockRow(y), bc = map.BlockCol(x);
          if (er < br || er > br + 2 || ec < bc || ec > bc + 2) ++block;
          const double d = geometry.Distance(x, y);
          for (int k = 0; k < 3; ++k)
            within[k] += d <= k + 1 ? 1 : 0;
          max_d = std::max(max_d, d);
        }
      }
      const double n = static_cast<double>(width) * height;
      const double nd = std::max<double>(static_cast<double>(differ), 1);
      std::printf("%5d %5d %10.3f %10.3f %10.3f %8.2f %8.2f %8.2f %8.2f\n", cell, randomness,
                  100.0 * static_cast<double>(differ) / n, 100.0 * static_cast<double>(block) / n,
                  100.0 * static_cast<double>(differ - block) / n,
                  100.0 * static_cast<double>(within[0]) / nd,
                  100.0 * static_cast<double>(within[1]) / nd,
                  100.0 * static_cast<double>(within[2]) / nd, max_d);
    }
  }
  return 0;
}
