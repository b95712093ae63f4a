// The Voronoi cell mosaic.
//
// ApplyVoronoi never builds the noisy picture, the mosaic or the edge mask as whole pictures. The
// noise pre-pass reaches the result only through the colours of the grid corners, so only their
// noise is computed (the generator is then advanced past all the other draws at once). The mosaic
// does not depend on any other pixel of the picture, so every following step is a function of a
// few mosaic rows: each band of rows runs the whole chain (nearest seed, edge mask, multiply,
// emboss, smoothing) on a handful of rows kept in small ring buffers and writes its final rows
// once. The stand-alone filters and stages give the same bytes.
//
// A chain can also run on a window of columns: the steps read at most kColumnsLeft columns to the
// left and kColumnsRight to the right, so a window that wide beyond the columns asked for (or
// ending at the picture's border) gives them exactly.
//
// ApplyVoronoi feeds the picture's corner rows to a VoronoiStream and writes its rows back band by
// band. The seeds are made in VoronoiSeeds.cpp, the nearest-seed rows in NearestSeeds.cpp.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Effects.h"
#include "Parallel.h"
#include "Random.h"
#include "RowKernels.h"
#include "Streaming.h"
#include "VoronoiInternal.h"
#include "VoronoiParams.h"
#include "VoronoiStream.h"

namespace zel {

namespace {

// A stage of the chain: rows computed on demand and kept in a small ring, each padded with one
// copy of its edge pixels (or, for the edge flags, one copy of the last flag).
class RingRows {
 public:
  static constexpr int kSlots = 8;
  RingRows(std::size_t row_bytes, std::size_t lead)
      : bytes_(row_bytes), lead_(lead), data_(kSlots * row_bytes), tag_(kSlots, -1) {}
  // The slot of row y and whether it already holds it.
  std::uint8_t* Slot(int y, bool& ready) {
    const auto k = static_cast<std::size_t>(y % kSlots);
    ready = tag_[k] == y;
    tag_[k] = y;
    return data_.data() + k * bytes_ + lead_;
  }

 private:
  std::size_t bytes_, lead_;
  std::vector<std::uint8_t> data_;
  std::vector<int> tag_;
};

// The chain on columns [x_begin, x_end) of a picture `height` rows high; the columns next to a
// border of the window that is not the picture's are wrong (see above).
class MosaicChain {
 public:
  MosaicChain(const NearestSeeds& seeds, int x_begin, int x_end, int height, bool edges,
              bool emboss)
      : seeds_(seeds),
        work_(seeds.MakeWork(x_begin, x_end)),
        w_(x_end - x_begin),
        h_(height),
        edges_(edges),
        emboss_(emboss),
        mosaic_(3 * (static_cast<std::size_t>(w_) + 2), 3),
        white_(static_cast<std::size_t>(w_) + 1, 0),
        overlaid_(3 * (static_cast<std::size_t>(w_) + 2), 3),
        embossed_(3 * (static_cast<std::size_t>(w_) + 2), 3),
        classes_(3 * static_cast<std::size_t>(w_)) {}

  // Writes the final row y (3 bytes for each column of the window).
  void FinalRow(int y, std::uint8_t* out) {
    const std::uint8_t* a = Embossed(y);
    const std::uint8_t* b = Embossed(y + 1);
    rows::Smooth(a, b, out, 3 * static_cast<std::ptrdiff_t>(w_), 0);
  }

 private:
  int Clamp(int y) const { return std::clamp(y, 0, h_ - 1); }

  void Pad(std::uint8_t* row) const {
    const std::size_t n = 3 * static_cast<std::size_t>(w_);
    std::memcpy(row - 3, row, 3);
    std::memcpy(row + n, row + n - 3, 3);
  }

  const std::uint8_t* Mosaic(int y) {
    y = Clamp(y);
    bool ready = false;
    std::uint8_t* row = mosaic_.Slot(y, ready);
    if (!ready) {
      seeds_.Row(y, work_, row, true);
      Pad(row);
    }
    return row;
  }

  const std::uint8_t* White(int y) {
    y = Clamp(y);
    bool ready = false;
    std::uint8_t* row = white_.Slot(y, ready);
    if (!ready) {
      const std::uint8_t* u = Mosaic(y - 1);
      const std::uint8_t* c = Mosaic(y);
      const std::uint8_t* d = Mosaic(y + 1);
      rows::KirschWhite(u, c, d, row, classes_.data(), w_);
      row[w_] = row[w_ - 1];
    }
    return row;
  }

  const std::uint8_t* Overlaid(int y) {
    if (!edges_) return Mosaic(y);
    y = Clamp(y);
    bool ready = false;
    std::uint8_t* row = overlaid_.Slot(y, ready);
    if (!ready) {
      const std::uint8_t* w0 = White(y);
      const std::uint8_t* w1 = White(y + 1);
      const std::uint8_t* m = Mosaic(y);
      rows::MaskMultiply(w0, w1, m, row, w_);
      Pad(row);
    }
    return row;
  }

  const std::uint8_t* Embossed(int y) {
    if (!emboss_) return Overlaid(y);
    y = Clamp(y);
    bool ready = false;
    std::uint8_t* row = embossed_.Slot(y, ready);
    if (!ready) {
      const std::uint8_t* u = Overlaid(y - 1);
      const std::uint8_t* c = Overlaid(y);
      const std::uint8_t* d = Overlaid(y + 1);
      rows::Emboss(u, c, d, row, 3 * static_cast<std::ptrdiff_t>(w_), 0);
      Pad(row);
    }
    return row;
  }

  const NearestSeeds& seeds_;
  NearestSeeds::Work work_;
  int w_, h_;
  bool edges_, emboss_;
  RingRows mosaic_, white_, overlaid_, embossed_;
  std::vector<std::uint8_t> classes_;
};

}  // namespace

void EdgeOverlay(TIEBitmap& bitmap, TIEBitmap& mask) {
  mask.Assign(bitmap);
  DetectEdges(mask, 1, 1);
  Threshold(mask, 1, 0x00FFFFFF, 0);
  Convolve(mask, SmoothKernel, 0);
  MultiplyComposite(mask, bitmap);
}

void ApplyVoronoi(TIEBitmap& Bitmap, std::int32_t CellSize, std::int32_t Randomness, bool AddEdges,
                  bool AddEmboss) {
  ApplyVoronoi(Bitmap, CellSize, Randomness, AddEdges, AddEmboss, VoronoiMethod{});
}

void TableRowsRead(const VoronoiSeeds& t, int height, int y0, int y1, std::int32_t& r0,
                   std::int32_t& r1) {
  auto block_row = [&](std::int64_t y) {
    y = std::clamp<std::int64_t>(y, 0, height - 1);
    return static_cast<std::int32_t>(std::min<std::int64_t>(y / t.cell_size + 1, t.grid_rows - 1));
  };
  r0 = block_row(static_cast<std::int64_t>(y0) - MosaicReach::kRowsAbove) - 1;
  r1 = block_row(static_cast<std::int64_t>(y1) - 1 + MosaicReach::kRowsBelow) + 2;
}

void MosaicRows(const VoronoiSeeds& t, std::int32_t first_row, int width, int height, bool edges,
                bool emboss, const VoronoiMethod& method, int y0, int y1, int x0, int n,
                std::uint8_t* out, std::ptrdiff_t stride) {
  if (y0 >= y1 || n <= 0) return;
  const NearestSeeds seeds(t, width, height, method, first_row);
  const int tile = std::max(1, method.tile_columns);
  std::vector<std::uint8_t> row;
  for (int tx = x0; tx < x0 + n; tx += tile) {
    const int tn = std::min(tile, x0 + n - tx);
    std::uint8_t* tile_out = out + 3 * static_cast<std::ptrdiff_t>(tx - x0);
    const int a = std::max(0, tx - MosaicReach::kColumnsLeft);
    const int b = std::min(width, tx + tn + MosaicReach::kColumnsRight);
    MosaicChain chain(seeds, a, b, height, edges, emboss);
    if (a == tx && b == tx + tn) {
      for (int y = y0; y < y1; ++y)
        chain.FinalRow(y, tile_out + (y - y0) * stride);
      continue;
    }
    row.resize(3 * static_cast<std::size_t>(b - a));
    const std::uint8_t* from = row.data() + 3 * static_cast<std::ptrdiff_t>(tx - a);
    for (int y = y0; y < y1; ++y) {
      chain.FinalRow(y, row.data());
      std::memcpy(tile_out + (y - y0) * stride, from, 3 * static_cast<std::size_t>(tn));
    }
  }
}

void ApplyVoronoiWhole(TIEBitmap& Bitmap, std::int32_t CellSize, std::int32_t Jitter, bool AddEdges,
                       bool AddEmboss, const VoronoiMethod& method) {
  // Every step on whole pictures, as it is defined. A picture without seeds keeps its noise.
  if (AddEdges) AddNoise(Bitmap, 10, false);
  TIEBitmap scratch;
  scratch.Assign(Bitmap);
  const VoronoiSeeds seeds = MakeSeeds(scratch, CellSize, Jitter);
  PaintNearestSeeds(Bitmap, seeds, method);
  if (AddEdges) EdgeOverlay(Bitmap, scratch);
  if (AddEmboss) Convolve(Bitmap, EmbossKernel, 0);
  Convolve(Bitmap, SmoothKernel, 0);
}

void ApplyVoronoi(TIEBitmap& Bitmap, std::int32_t CellSize, std::int32_t Randomness, bool AddEdges,
                  bool AddEmboss, const VoronoiMethod& method) {
  if (!kCellSizeParam.Accepts(CellSize)) {
    throw EffectError(
        "ApplyVoronoi: the cell size must be " + std::to_string(kCellSizeParam.limit_min) +
        " ... " + std::to_string(kCellSizeParam.limit_max) + ", got " + std::to_string(CellSize));
  }
  if (!kRandomnessParam.Accepts(Randomness)) {
    throw EffectError("ApplyVoronoi: the randomness must be " +
                      std::to_string(kRandomnessParam.limit_min) + " ... " +
                      std::to_string(kRandomnessParam.limit_max) + ", got " +
                      std::to_string(Randomness));
  }
  const int w = Bitmap.Width(), h = Bitmap.Height();
  if (CornerCount(w - 1, CellSize) < 2 || CornerCount(h - 1, CellSize) < 2) {
    ApplyVoronoiWhole(Bitmap, CellSize, MulDiv(CellSize, Randomness, 100), AddEdges, AddEmboss,
                      method);
    return;
  }
  // The stream reads the corner rows only; the rows of the result go back in place.
  VoronoiStream stream(w, h, CellSize, Randomness, AddEdges, AddEmboss, method);
  for (int y = 0; y < h; y += CellSize) {
    if (stream.NeedsRow(y)) stream.PushRow(y, Bitmap.Row(y));
  }
  stream.Finish();
  const RowAccess access(Bitmap);
  RunBands(h, BandCount(static_cast<std::int64_t>(w) * h, h),
           [&](int y0, int y1) { stream.Rows(y0, y1, 0, w, access.Row(y0), access.stride); });
}

}  // namespace zel
