// VoronoiStream: while the rows come, the colours of the grid corners go straight into a table of
// seed colours (with edges, the noisy colours the noise pre-pass would give them, found by jumping
// the generator from the state noted at the start); Finish nudges them and notes where the seed
// pass starts drawing. The seed points are not kept: each call of Rows draws again, by jumps, the
// points of the few table rows it reads, and runs the chain on them.
#include "VoronoiStream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "EffectError.h"
#include "Effects.h"
#include "Random.h"
#include "TIEBitmap.h"
#include "VoronoiInternal.h"
#include "VoronoiParams.h"

namespace zel {

struct VoronoiStream::State {
  int width = 0, height = 0;
  std::int32_t cell_size = 1, jitter = 0;
  bool edges = false, emboss = false;
  VoronoiMethod method;
  std::uint32_t start = 0;  // the generator's state when the stream was made
  // Too small for a full block of seeds: the picture is kept whole, then its result.
  bool whole = false;
  TIEBitmap picture;
  // Otherwise the seed colours (a table without points), filled while the rows come, and the
  // generator's state where the seed pass starts.
  VoronoiSeeds table;
  std::uint32_t seed_start = 0;
  int next_row = 0;   // rows before it have been pushed or skipped
  int known_end = 0;  // after Finish: the rows pushed or skipped
  bool finished = false;

  // The first needed row at or after y, or `height` when there is none.
  int NextNeeded(int y) const {
    if (whole || y <= 0) return std::max(y, 0);
    const std::int64_t gy = (static_cast<std::int64_t>(y) + cell_size - 1) / cell_size * cell_size;
    const std::int64_t last = static_cast<std::int64_t>(table.grid_rows - 1) * cell_size;
    return gy <= last ? static_cast<int>(gy) : height;
  }
};

VoronoiStream::VoronoiStream(int width, int height, std::int32_t CellSize, std::int32_t Randomness,
                             bool AddEdges, bool AddEmboss)
    : VoronoiStream(width, height, CellSize, Randomness, AddEdges, AddEmboss, VoronoiMethod{}) {}

VoronoiStream::VoronoiStream(int width, int height, std::int32_t CellSize, std::int32_t Randomness,
                             bool AddEdges, bool AddEmboss, const VoronoiMethod& method)
    : state_(std::make_unique<State>()) {
  if (width <= 0 || height <= 0 || width > TIEBitmap::kMaxSide || height > TIEBitmap::kMaxSide) {
    throw EffectError("VoronoiStream: no picture of " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels");
  }
  if (!kCellSizeParam.Accepts(CellSize) || !kRandomnessParam.Accepts(Randomness)) {
    throw EffectError("VoronoiStream: cell size " + std::to_string(CellSize) + " or randomness " +
                      std::to_string(Randomness) + " out of range");
  }
  State& s = *state_;
  s.width = width;
  s.height = height;
  s.cell_size = CellSize;
  s.jitter = MulDiv(CellSize, Randomness, 100);
  s.edges = AddEdges;
  s.emboss = AddEmboss;
  s.method = method;
  s.start = RandomState();
  s.whole = CornerCount(width - 1, CellSize) < 2 || CornerCount(height - 1, CellSize) < 2;
  if (s.whole) {
    s.picture.Allocate(width, height, RowOrder::TopDown);
  } else {
    s.table = EmptySeedTable(width, height, CellSize, false);
  }
}

VoronoiStream::~VoronoiStream() = default;

int VoronoiStream::Width() const noexcept {
  return state_->width;
}
int VoronoiStream::Height() const noexcept {
  return state_->height;
}

bool VoronoiStream::NeedsRow(int y) const noexcept {
  const State& s = *state_;
  if (y < 0 || y >= s.height) return false;
  return s.NextNeeded(y) == y;
}

int VoronoiStream::LastRowNeeded(int y0, int y1) const noexcept {
  const State& s = *state_;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, s.height);
  if (y0 >= y1) return -1;
  if (s.whole) return s.height - 1;
  // The last table row that the final rows read, and the corner rows its colours depend on: the
  // nudge carries colours down the table, never up, so table row r depends on corner rows 0 ... r
  // alone (the spare row below the grid on the last).
  std::int32_t r0 = 0, r1 = 0;
  TableRowsRead(s.table, s.height, y0, y1, r0, r1);
  const std::int64_t r = std::min(r1 - 1, s.table.grid_rows - 1);
  return static_cast<int>(r * s.cell_size);
}

void VoronoiStream::PushRow(int y, const TRGB24* row) {
  State& s = *state_;
  if (s.finished || y < s.next_row || y >= s.height)
    throw std::logic_error("VoronoiStream: row " + std::to_string(y) + " out of order");
  const int needed = s.NextNeeded(s.next_row);
  if (needed < y) {
    throw std::logic_error("VoronoiStream: row " + std::to_string(needed) +
                           " is needed but was left out");
  }
  s.next_row = y + 1;
  if (s.whole) {
    std::memcpy(s.picture.Row(y), row, 3 * static_cast<std::size_t>(s.width));
    return;
  }
  if (y % s.cell_size != 0 || needed != y) return;
  const std::int32_t i = y / s.cell_size;
  TRGB24* colours = s.table.colors.data() + s.table.At(i, 0);
  if (s.edges) {
    NoisyCornerRow(row, s.width, y, s.table, s.start, colours);
  } else {
    for (std::int32_t j = 0; j < s.table.grid_cols; ++j)
      colours[j] = row[static_cast<std::ptrdiff_t>(j) * s.cell_size];
  }
}

void VoronoiStream::Finish() {
  FinishPartial(state_->height);
}

void VoronoiStream::FinishPartial(int end_row) {
  State& s = *state_;
  if (s.finished) throw std::logic_error("VoronoiStream: finished twice");
  end_row = std::clamp(end_row, 0, s.height);
  const int needed = s.NextNeeded(s.next_row);
  if (needed < end_row) {
    throw std::logic_error("VoronoiStream: row " + std::to_string(needed) +
                           " is needed but was not pushed");
  }
  if (s.whole) {
    SetRandomSeed(s.start);
    ApplyVoronoiWhole(s.picture, s.cell_size, s.jitter, s.edges, s.emboss, s.method);
  } else {
    // The draws of ApplyVoronoi: the noise pre-pass (three per pixel), then the seed pass (two per
    // grid corner).
    s.seed_start = s.start;
    if (s.edges) {
      s.seed_start = RandomJump::Steps(3 * static_cast<std::uint64_t>(s.width) *
                                       static_cast<std::uint64_t>(s.height))(s.start);
    }
    NudgeColours(s.table);
    const std::uint64_t corners = static_cast<std::uint64_t>(s.table.grid_rows) *
                                  static_cast<std::uint64_t>(s.table.grid_cols);
    SetRandomSeed(RandomJump::Steps(2 * corners)(s.seed_start));
  }
  s.known_end = end_row;
  s.finished = true;
}

void VoronoiStream::Rows(int y0, int y1, int x0, int n, std::uint8_t* out,
                         std::ptrdiff_t stride) const {
  const State& s = *state_;
  if (!s.finished) throw std::logic_error("VoronoiStream: rows asked before Finish");
  if (y0 < 0 || y1 < y0 || y1 > s.height || x0 < 0 || n < 0 || n > s.width - x0) {
    throw std::out_of_range("VoronoiStream: rows [" + std::to_string(y0) + ", " +
                            std::to_string(y1) + ") columns [" + std::to_string(x0) + ", +" +
                            std::to_string(n) + ") outside the picture");
  }
  if (y0 == y1 || n == 0) return;
  if (LastRowNeeded(y0, y1) >= s.known_end) {
    throw std::logic_error("VoronoiStream: rows [" + std::to_string(y0) + ", " +
                           std::to_string(y1) + ") need picture rows that were not pushed");
  }
  if (s.whole) {
    for (int y = y0; y < y1; ++y, out += stride)
      std::memcpy(out, s.picture.Row(y) + x0, 3 * static_cast<std::size_t>(n));
    return;
  }
  std::int32_t r0 = 0, r1 = 0;
  TableRowsRead(s.table, s.height, y0, y1, r0, r1);
  const VoronoiSeeds slice = SeedRows(s.table, s.width, s.height, s.jitter, s.seed_start, r0, r1);
  MosaicRows(slice, r0, s.width, s.height, s.edges, s.emboss, s.method, y0, y1, x0, n, out, stride);
}

}  // namespace zel
