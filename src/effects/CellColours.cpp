/*
 * Finds each cell's colour from the label map. SumCellRows labels picture rows one at a time and
 * adds every pixel into exact sums per table entry, handing a table row's sums out once no later
 * row can reach it. MeasureCells runs that over bands of rows on threads and finishes at once the
 * table rows that a band holds alone. It merges the sums of rows shared with a neighbouring band
 * afterwards, then takes rounded means. NudgeColours separates equal neighbours, and
 * AddCornerNoise replays one pixel's noise by jumping the generator forward.
 */
#include "CellColours.h"

#include <algorithm>
#include <map>
#include <utility>

#include "Parallel.h"
#include "Random.h"
#include "RowKernels.h"

namespace zel {

namespace {

// The table rows that pixel row y reaches: its block's rows, limited to the table.
std::pair<std::int32_t, std::int32_t> ReachedRows(const LabelMap& map, int y) {
  const std::int32_t first = map.BlockRow(y);
  // A pixel row reaches its block row and the next two; at the table's bottom the range is cut at
  // rows - 1.
  return {first, std::min<std::int32_t>(first + 2, map.Seeds().rows - 1)};
}

}  // namespace

TRGB24 MeanOf(const CellSum& s) noexcept {
  // Rounds v / n half up: v = 5, n = 2 gives (10 + 2) / 4 = 3. MeasureCells passes only sums with
  // n > 0.
  auto mean = [&](std::uint64_t v) { return static_cast<std::uint8_t>((2 * v + s.n) / (2 * s.n)); };
  return TRGB24{mean(s.b), mean(s.g), mean(s.r)};
}

void SumCellRows(const LabelMap& map, const TIEBitmap& picture, int y0, int y1,
                 const LabelRowSink& keep,
                 const std::function<void(std::int32_t, std::vector<CellSum>&)>& done) {
  if (!map.HasSeeds() || y0 >= y1) return;
  const int w = map.Width();
  const auto cols = static_cast<std::size_t>(map.Seeds().cols);
  // The sums of the (at most three) table rows still reached, in a ring of four slots: table row
  // r in slot r % 4.
  constexpr std::int32_t kSlots = 4;
  // Four slots for at most three live rows let a row that drops out be finished and cleared before
  // a new row reuses its slot.
  std::vector<CellSum> ring(kSlots * cols);
  std::int32_t tag[kSlots] = {-1, -1, -1, -1};
  auto finish = [&](std::int32_t r) {
    CellSum* slot = ring.data() + static_cast<std::size_t>(r % kSlots) * cols;
    std::vector<CellSum> sums(slot, slot + cols);
    std::fill(slot, slot + cols, CellSum{});
    tag[r % kSlots] = -1;
    done(r, sums);
  };
  std::int32_t next_done = ReachedRows(map, y0).first;  // the first row not yet handed out
  std::vector<std::uint8_t> lab(static_cast<std::size_t>(w));
  LabelMap::Work work = map.MakeWork();
  std::vector<std::int32_t> block_col(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x)
    block_col[static_cast<std::size_t>(x)] = map.BlockCol(x);
  for (int y = y0; y < y1; ++y) {
    const auto [lo, hi] = ReachedRows(map, y);
    for (; next_done < lo; ++next_done) {
      // Rows below lo are reached by no later row of the range; a row whose tag does not match was
      // never reached and is skipped.
      if (tag[next_done % kSlots] == next_done) finish(next_done);
    }
    for (std::int32_t r = lo; r <= hi; ++r)
      tag[r % kSlots] = r;
    map.Row(y, work, lab.data());
    // Label k of pixel x adds to ring[offset[k] + block_col[x]].
    std::size_t offset[9];
    for (int k = 0; k < 9; ++k) {
      // Label k picks table row lo + k / 3 and column block_col + k % 3, so label 4 at block
      // column 7 adds to row lo + 1, column 8.
      offset[k] =
          static_cast<std::size_t>((lo + k / 3) % kSlots) * cols + static_cast<std::size_t>(k % 3);
    }
    const TRGB24* px = picture.Row(y);
    // Runs of pixels with the same entry are summed before they are added to the ring.
    std::size_t run = offset[lab[0]] + static_cast<std::size_t>(block_col[0]);
    std::uint64_t b = 0, g = 0, r = 0, n = 0;
    for (int x = 0; x < w; ++x) {
      const std::size_t key =
          offset[lab[x]] + static_cast<std::size_t>(block_col[static_cast<std::size_t>(x)]);
      // A change of entry flushes the run into the ring; the last run is flushed after the loop.
      if (key != run) {
        CellSum& s = ring[run];
        s.b += b;
        s.g += g;
        s.r += r;
        s.n += n;
        b = g = r = n = 0;
        run = key;
      }
      b += px[x].B;
      g += px[x].G;
      r += px[x].R;
      ++n;
    }
    CellSum& s = ring[run];
    s.b += b;
    s.g += g;
    s.r += r;
    s.n += n;
    if (keep) keep(y, lab.data());
  }
  // Every row still reached is finished here, up to the last table row that row y1 - 1 reaches.
  for (; next_done <= ReachedRows(map, y1 - 1).second; ++next_done) {
    if (tag[next_done % kSlots] == next_done) finish(next_done);
  }
}

CellMeans MeasureCells(const LabelMap& map, const TIEBitmap& picture, const LabelRowSink& keep) {
  const VoronoiSeeds& t = map.Seeds();
  const std::size_t entries = t.colors.size();
  CellMeans out;
  out.mean.assign(entries, TRGB24{0, 0, 0});
  out.owned.assign(entries, 0);
  if (!map.HasSeeds()) return out;
  const int w = map.Width(), h = map.Height();
  const auto cols = static_cast<std::size_t>(t.cols);
  auto finish = [&](std::int32_t r, const std::vector<CellSum>& sums) {
    for (std::size_t c = 0; c < cols; ++c) {
      // An entry with no pixels keeps black and owned 0.
      if (sums[c].n == 0) continue;
      const std::size_t e = static_cast<std::size_t>(r) * cols + c;
      out.mean[e] = MeanOf(sums[c]);
      out.owned[e] = 1;
    }
  };
  const int bands = BandCount(static_cast<std::int64_t>(w) * h, h);
  // Table rows reached by two bands: each band keeps its part, added up at the end.
  std::vector<std::vector<std::pair<std::int32_t, std::vector<CellSum>>>> shared(
      static_cast<std::size_t>(bands));
  std::vector<int> band_first(static_cast<std::size_t>(bands) + 1);
  for (int i = 0; i <= bands; ++i)
    band_first[static_cast<std::size_t>(i)] =
        static_cast<int>(static_cast<std::int64_t>(h) * i / bands);
  RunBands(h, bands, [&](int y0, int y1) {
    const auto b = static_cast<std::size_t>(std::find(band_first.begin(), band_first.end(), y0) -
                                            band_first.begin());
    const std::int32_t above = y0 > 0 ? ReachedRows(map, y0 - 1).second : -1;
    const std::int32_t below = y1 < h ? ReachedRows(map, y1).first : t.rows;
    SumCellRows(map, picture, y0, y1, keep, [&](std::int32_t r, std::vector<CellSum>& sums) {
      // Rows at or above `above` are also reached by the band above, and rows at or below `below`
      // by the band below. Their sums are partial, so they go to this band's own list, which needs
      // no lock.
      if (r <= above || r >= below) {
        shared[b].emplace_back(r, std::move(sums));
      } else {
        finish(r, sums);
      }
    });
  });
  std::map<std::int32_t, std::vector<CellSum>> parts;
  for (auto& list : shared) {
    for (auto& [r, sums] : list) {
      // The first part of a row is moved in; parts from other bands are added to it.
      auto [it, fresh] = parts.try_emplace(r, std::move(sums));
      if (fresh) continue;
      for (std::size_t c = 0; c < cols; ++c) {
        it->second[c].b += sums[c].b;
        it->second[c].g += sums[c].g;
        it->second[c].r += sums[c].r;
        it->second[c].n += sums[c].n;
      }
    }
  }
  for (const auto& [r, sums] : parts)
    finish(r, sums);
  return out;
}

void NudgeColours(std::vector<TRGB24>& colours, const VoronoiSeeds& t) {
  auto bump = [](TRGB24 c) {
    // A channel at 255 goes down to 254, so the bumped colour still differs.
    auto up = [](std::uint8_t v) { return static_cast<std::uint8_t>(v < 255 ? v + 1 : 254); };
    return TRGB24{up(c.B), up(c.G), up(c.R)};
  };
  // Entries are visited from the top left, so a neighbour raised earlier is compared with its new
  // colour.
  for (std::int32_t r = 0; r < t.grid_rows; ++r) {
    for (std::int32_t c = 0; c < t.grid_cols; ++c) {
      const TRGB24 a = colours[t.At(r, c)];
      for (const std::size_t n : {t.At(r, c + 1), t.At(r + 1, c), t.At(r + 1, c + 1)}) {
        if (colours[n] == a) colours[n] = bump(a);
      }
    }
  }
}

TRGB24 AddCornerNoise(TRGB24 colour, std::uint32_t start, int width, int gx, int gy) noexcept {
  // Three draws per pixel come before this one in row order: at width 100, pixel (3, 2) skips 3 *
  // 203 = 609 steps.
  const std::uint64_t before =
      3 * (static_cast<std::uint64_t>(gy) * static_cast<std::uint64_t>(width) +
           static_cast<std::uint64_t>(gx));
  std::uint32_t s = RandomJump::Steps(before)(start);
  auto noisy = [&s](std::uint8_t v) { return ClampChannel(v + (DrawFrom(s, 10) - 5)); };
  TRGB24 out;
  // R, G and B draw in that order, as in the pre-pass.
  out.R = noisy(colour.R);
  out.G = noisy(colour.G);
  out.B = noisy(colour.B);
  return out;
}

}  // namespace zel
