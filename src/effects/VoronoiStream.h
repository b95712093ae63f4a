// The mosaic of a picture that is never held whole: the picture's rows go in one by one, from the
// top, and any rectangle of the result comes out, as often as wanted and in any order. The result
// is byte for byte what ApplyVoronoi makes of the whole picture with the same settings and the
// generator standing where it stood when the stream was made (ApplyVoronoi itself runs on a
// stream).
//
// Every pixel of the mosaic is a function of the seeds alone, and the seeds of the picture's pixels
// at the grid corners, so a stream keeps the seeds' colours and, while the rows come, nothing else
// of the picture (a picture too small for a full block of seeds is kept whole: it is at most a few
// cells high or wide). The seed points are drawn again, by jumps of the generator, for the rows
// each call of Rows reads.
//
// Memory: 3 bytes per entry of the seed table, about (width / cell size + 2) * (height / cell
// size + 2) entries (300 MB for 100000 x 100000 pixels at cells of 10), from the start to the end.
// Each call of Rows then holds, while it runs, the table rows it reads (15 bytes per entry, for
// about (y1 - y0 + 5) / cell size + 4 table rows), 4 bytes per picture column, and working rows of
// about 160 bytes per column asked for (plus 6 columns of margin), whatever the number of rows. A
// picture too small for a full block of seeds (at most cell size + 1 rows or columns) is kept
// whole, twice while Finish runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Pixels.h"

namespace zel {

struct VoronoiMethod;

class VoronoiStream {
 public:
  // Refuses the settings that ApplyVoronoi refuses (EffectError), and sizes of zero or above
  // TIEBitmap::kMaxSide. Takes note of the generator's state; draws nothing yet.
  VoronoiStream(int width, int height, std::int32_t CellSize, std::int32_t Randomness,
                bool AddEdges, bool AddEmboss);
  // The same, the mosaic computed by `method` (the same bytes whatever the method).
  VoronoiStream(int width, int height, std::int32_t CellSize, std::int32_t Randomness,
                bool AddEdges, bool AddEmboss, const VoronoiMethod& method);
  ~VoronoiStream();
  VoronoiStream(const VoronoiStream&) = delete;
  VoronoiStream& operator=(const VoronoiStream&) = delete;

  int Width() const noexcept;
  int Height() const noexcept;

  // Whether the result depends on picture row y: the rows of the grid corners (multiples of the
  // cell size), or every row of a picture too small for a full block of seeds. Rows it does not
  // depend on need not be pushed.
  bool NeedsRow(int y) const noexcept;
  // The last picture row that the result's rows [y0, y1) depend on (they depend on every needed
  // row above it too): a reader that is asked only for those rows may stop after it and call
  // FinishPartial. -1 when they depend on none (y0 >= y1 after limiting both to the picture).
  int LastRowNeeded(int y0, int y1) const noexcept;

  // Picture row y: Width() pixels. Rows come in increasing order; rows that NeedsRow says are not
  // needed may be left out. Throws std::logic_error for a row out of order or out of the picture,
  // after Finish, or when a needed row before y was left out.
  void PushRow(int y, const TRGB24* row);

  // Called once, after the last needed row: makes the seeds and leaves the shared generator where
  // ApplyVoronoi on the whole picture would have left it (whatever was drawn since the stream was
  // made). Throws std::logic_error when a needed row is missing.
  void Finish();
  // Finish for a reader that stopped early: every needed row before `end_row` has been pushed, the
  // others never will be. Only rectangles whose rows [y0, y1) have LastRowNeeded(y0, y1) <
  // end_row can be asked for; Rows throws std::logic_error for the others. The generator is left
  // as Finish leaves it.
  void FinishPartial(int end_row);

  // After Finish: the result's rows [y0, y1) and columns [x0, x0 + n) into out, row y0 first,
  // `stride` bytes apart, 3 bytes (B, G, R) a pixel. May be called from several threads at once.
  // Throws std::logic_error before Finish and std::out_of_range for a rectangle that is not
  // inside the picture; an empty one writes nothing.
  void Rows(int y0, int y1, int x0, int n, std::uint8_t* out, std::ptrdiff_t stride) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zel
