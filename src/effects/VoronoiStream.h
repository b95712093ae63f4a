// The mosaic of a picture that is never held whole: the picture's rows go in one by one, from the
// top, and any rectangle of the result comes out, as often as wanted and in any order. The result
// is byte for byte what ApplyVoronoi makes of the whole picture with the same settings and the
// generator standing where it stood when the stream was made.
//
// Every pixel of the mosaic is a function of the seeds alone, and the seeds of the picture's pixels
// at the grid corners, so a stream keeps the seed table and, while the rows come, nothing else of
// the picture (a picture too small for a full block of seeds is kept whole: it is at most a few
// cells high or wide).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Pixels.h"

namespace zel {

class VoronoiStream {
 public:
  // Refuses the settings that ApplyVoronoi refuses (EffectError), and sizes of zero or above
  // TIEBitmap::kMaxSide. Takes note of the generator's state; draws nothing yet.
  VoronoiStream(int width, int height, std::int32_t CellSize, std::int32_t Randomness,
                bool AddEdges, bool AddEmboss);
  ~VoronoiStream();
  VoronoiStream(const VoronoiStream&) = delete;
  VoronoiStream& operator=(const VoronoiStream&) = delete;

  int Width() const noexcept;
  int Height() const noexcept;

  // Whether the result depends on picture row y. Rows it does not depend on need not be pushed.
  bool NeedsRow(int y) const noexcept;
  // The last picture row that the result's rows [y0, y1) depend on: a reader that is asked only for
  // those rows may stop after it. -1 when they depend on none.
  int LastRowNeeded(int y0, int y1) const noexcept;

  // Picture row y: Width() pixels. Rows come in increasing order; rows that NeedsRow says are not
  // needed may be left out.
  void PushRow(int y, const TRGB24* row);

  // Called once, after the last needed row: makes the seeds and leaves the shared generator where
  // ApplyVoronoi on the whole picture would have left it. Throws std::logic_error when a needed
  // row is missing.
  void Finish();

  // After Finish: the result's rows [y0, y1) and columns [x0, x0 + n) into out, row y0 first,
  // `stride` bytes apart, 3 bytes (B, G, R) a pixel. May be called from several threads at once.
  void Rows(int y0, int y1, int x0, int n, std::uint8_t* out, std::ptrdiff_t stride) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zel
