// A first VoronoiStream that keeps the whole picture and runs ApplyVoronoi on it in Finish: the
// same results as the bounded one, used until that one is in place.
#include "VoronoiStream.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "EffectError.h"
#include "Effects.h"
#include "TIEBitmap.h"
#include "VoronoiParams.h"

namespace zel {

struct VoronoiStream::State {
  std::int32_t cell_size, randomness;
  bool edges, emboss;
  TIEBitmap picture;
  int next_row = 0;
  bool finished = false;
};

VoronoiStream::VoronoiStream(int width, int height, std::int32_t CellSize, std::int32_t Randomness,
                             bool AddEdges, bool AddEmboss)
    : state_(std::make_unique<State>()) {
  if (width <= 0 || height <= 0 || width > TIEBitmap::kMaxSide || height > TIEBitmap::kMaxSide) {
    throw EffectError("VoronoiStream: no picture of " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels");
  }
  if (!kCellSizeParam.Accepts(CellSize) || !kRandomnessParam.Accepts(Randomness)) {
    throw EffectError("VoronoiStream: cell size " + std::to_string(CellSize) + " or randomness " +
                      std::to_string(Randomness) + " out of range");
  }
  state_->cell_size = CellSize;
  state_->randomness = Randomness;
  state_->edges = AddEdges;
  state_->emboss = AddEmboss;
  state_->picture.Allocate(width, height, RowOrder::TopDown);
}

VoronoiStream::~VoronoiStream() = default;

int VoronoiStream::Width() const noexcept {
  return state_->picture.Width();
}
int VoronoiStream::Height() const noexcept {
  return state_->picture.Height();
}
bool VoronoiStream::NeedsRow(int) const noexcept {
  return true;
}
int VoronoiStream::LastRowNeeded(int, int) const noexcept {
  return Height() - 1;
}

void VoronoiStream::PushRow(int y, const TRGB24* row) {
  if (state_->finished || y < state_->next_row || y >= Height())
    throw std::logic_error("VoronoiStream: row " + std::to_string(y) + " out of order");
  std::memcpy(state_->picture.Row(y), row, 3 * static_cast<std::size_t>(Width()));
  state_->next_row = y + 1;
}

void VoronoiStream::Finish() {
  if (state_->finished) throw std::logic_error("VoronoiStream: finished twice");
  if (state_->next_row != Height()) throw std::logic_error("VoronoiStream: rows missing");
  ApplyVoronoi(state_->picture, state_->cell_size, state_->randomness, state_->edges,
               state_->emboss);
  state_->finished = true;
}

void VoronoiStream::Rows(int y0, int y1, int x0, int n, std::uint8_t* out,
                         std::ptrdiff_t stride) const {
  if (!state_->finished) throw std::logic_error("VoronoiStream: rows asked before Finish");
  for (int y = y0; y < y1; ++y, out += stride)
    std::memcpy(out, state_->picture.Row(y) + x0, 3 * static_cast<std::size_t>(n));
}

}  // namespace zel
