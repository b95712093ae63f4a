// How the effects share their rows among threads. An effect that uses threads splits the picture
// into bands of whole rows, runs one band on the calling thread and the others on threads of its
// own, and returns only when all are done; the result is the same for any split.
#pragma once

#include <cstdint>
#include <functional>

namespace zel {

struct ThreadingOptions {
  // Number of bands; 0 means one per processor the system reports (at most 8).
  int threads = 0;
  // Pictures with fewer pixels than this are done on the calling thread alone.
  std::int64_t min_pixels = 1 << 18;
};

// The options in force for every effect from now on (one setting for the whole process; set it
// while no effect runs).
void SetThreadingOptions(const ThreadingOptions& options) noexcept;
ThreadingOptions GetThreadingOptions() noexcept;

// The number of bands an effect uses for a picture of `pixels` pixels and `rows` rows.
int BandCount(std::int64_t pixels, int rows) noexcept;

// Calls band(first_row, end_row) for `bands` consecutive bands covering rows 0 ... rows - 1, each
// on its own thread except the first, which runs on the calling thread; returns when all are done.
// An exception thrown by any band is rethrown here after every band has finished.
void RunBands(int rows, int bands, const std::function<void(int, int)>& band);

}  // namespace zel
